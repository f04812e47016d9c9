#version 300 es
// "UI/Default", "UI/Grey" and "UI/SdfText": screen-space triangles in pixels from the
// bottom-left corner, each vertex with its uv (v = 0 at the image's bottom row) and its tint.
uniform vec2 u_screenSize;
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;

void main() {
  // Texture rows are stored from the image's top: t = 0 is the top row.
  v_uv = vec2(a_uv.x, 1.0 - a_uv.y);
  v_color = a_color;
  gl_Position = vec4(a_position / u_screenSize * 2.0 - 1.0, 0.0, 1.0);
}
