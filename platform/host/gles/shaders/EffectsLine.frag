#version 300 es
// "Effects/Line": the beam's texel (blended towards the next cell) times the tint; texels whose
// alpha is below "_Cutoff" (one half when the material sets none) are cut out. With SCRIPT_LINE:
// a script's line cut out of its quad (see the vertex shader), measured in world units, so at
// full precision.
#ifdef SCRIPT_LINE
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D _MainTex;
uniform float _Cutoff;
in vec2 v_uv;
in vec2 v_nextUv;
in float v_blend;
in vec4 v_tint;
out vec4 o_color;
#ifdef SCRIPT_LINE
uniform vec4 _UV_Offset;
in vec3 v_world;
flat in vec3 v_start;
flat in vec3 v_end;
flat in vec3 v_line;

// Whether this pixel of the quad lies on the line, measured in the ground plane.
void main() {
  vec2 p = v_world.xz - v_start.xz;
  vec2 d = v_end.xz - v_start.xz;
  float length2 = dot(d, d);
  float halfWidth = 0.5 * v_line.x;
  float along = length2 > 0.0 ? dot(p, d) / sqrt(length2) : 0.0;  // world units from the start
  float lineLength = sqrt(length2);
  vec2 dir = length2 > 0.0 ? d / lineLength : vec2(1.0, 0.0);
  float across = dot(p, vec2(-dir.y, dir.x));
  if (v_line.y > 0.5) {
    // Round caps: within half the width of the segment.
    vec2 nearest = dir * clamp(along, 0.0, lineLength);
    if (distance(p, nearest) > halfWidth) discard;
  } else {
    // Square caps reach half the width past each end.
    if (abs(across) > halfWidth || along < -halfWidth || along > lineLength + halfWidth) discard;
  }
  vec4 color = v_tint;
  if (_UV_Offset.z != 0.0 && v_line.x > 0.0) {
    vec2 cell = fract(vec2(along / v_line.x * v_line.z, across / v_line.x + 0.5));
    color *= texture(_MainTex, _UV_Offset.xy + cell * _UV_Offset.zw);
    if (color.a < 0.004) discard;
  }
  o_color = color;
}
#else
void main() {
  vec4 color = mix(texture(_MainTex, v_uv), texture(_MainTex, v_nextUv), v_blend) * v_tint;
  float cutoff = _Cutoff > 0.0 ? _Cutoff : 0.5;
  if (color.a < cutoff) discard;
  o_color = color;
}
#endif
