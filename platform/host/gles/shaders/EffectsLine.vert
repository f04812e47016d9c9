#version 300 es
// "Effects/Line": a beam. The instance matrix stretches the unit quad between the beam's ends
// (its x runs along the beam, its y across it at the beam's width), so the texture is laid once
// along the length. The sheet is "_ColCount" x "_RowCount" cells, cell 0 at the image's top left; with
// Animated the instance shows cell "_FrameIndex" blending towards the next one by
// "_TransitionProgress", otherwise cell 0. Per-instance values are vertex attributes when drawn
// instanced (INSTANCING_ON), uniforms otherwise.
//
// With SCRIPT_LINE it draws a script's line instead: the instance matrix lays the unit ground
// quad over the line's rectangle grown by the width, and the fragment shader cuts the line out
// of it from the ends ("_StartPt", "_EndPt"), the width ("_Width": the line is that wide), the
// caps ("_RoundEnd" 1: round) and the texture repeat ("_TexMultiplier" times the length over
// the width), sampling the sprite's rectangle "_UV_Offset" (z = 0: no texture, the tint alone).
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
uniform int _ColCount;
uniform int _RowCount;
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv0;
PER_INSTANCE mat4 worldMatrix;
PER_INSTANCE vec4 tintColor;
#ifdef Animated
PER_INSTANCE float _FrameIndex;
PER_INSTANCE float _TransitionProgress;
#endif
out vec2 v_uv;
out vec2 v_nextUv;
out float v_blend;
out vec4 v_tint;
#ifdef SCRIPT_LINE
PER_INSTANCE vec4 _StartPt;
PER_INSTANCE vec4 _EndPt;
PER_INSTANCE float _Width;
PER_INSTANCE float _RoundEnd;
PER_INSTANCE float _TexMultiplier;
out vec3 v_world;
flat out vec3 v_start;
flat out vec3 v_end;
flat out vec3 v_line;  // width, round end, texture multiplier
#endif

vec2 CellUv(int cell, int columns, int rows) {
  // Textures keep their first row (the image's top) at t = 0, while the quad's v grows upwards.
  vec2 origin = vec2(float(cell % columns), float(cell / columns + 1));
  return vec2(origin.x + a_uv0.x, origin.y - a_uv0.y) / vec2(float(columns), float(rows));
}

void main() {
  int columns = max(_ColCount, 1);
  int rows = max(_RowCount, 1);
  int cells = columns * rows;
  int cell = 0;
  float blend = 0.0;
#ifdef Animated
  cell = clamp(int(floor(_FrameIndex + 0.5)), 0, cells - 1);
  blend = clamp(_TransitionProgress, 0.0, 1.0);
#endif
  v_uv = CellUv(cell, columns, rows);
  v_nextUv = CellUv((cell + 1) % cells, columns, rows);
  v_blend = blend;
  v_tint = tintColor;
  vec4 world = worldMatrix * vec4(a_position, 1.0);
#ifdef SCRIPT_LINE
  v_world = world.xyz;
  v_start = _StartPt.xyz;
  v_end = _EndPt.xyz;
  v_line = vec3(_Width, _RoundEnd, _TexMultiplier);
#endif
  gl_Position = u_viewProjection * world;
}
