#version 300 es
// "Effects/QuadSprite": one cell of a sprite sheet on a quad. The sheet is "_ColCount" cells
// wide and "_RowCount" high, cell 0 at the image's top left, counted along rows. With Animated the cell
// is the instance's "_FrameIndex", otherwise cell 0. Per-instance values are vertex attributes
// when drawn instanced (INSTANCING_ON), uniforms otherwise.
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
#endif
out vec2 v_uv;
out vec4 v_tint;

void main() {
  int columns = max(_ColCount, 1);
  int rows = max(_RowCount, 1);
  int cell = 0;
#ifdef Animated
  cell = clamp(int(floor(_FrameIndex + 0.5)), 0, columns * rows - 1);
#endif
  // Textures keep their first row (the image's top) at t = 0, while the quad's v grows upwards.
  vec2 origin = vec2(float(cell % columns), float(cell / columns + 1));
  v_uv = vec2(origin.x + a_uv0.x, origin.y - a_uv0.y) / vec2(float(columns), float(rows));
  v_tint = tintColor;
  gl_Position = u_viewProjection * (worldMatrix * vec4(a_position, 1.0));
}
