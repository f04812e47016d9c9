#version 300 es
// "UI/Default": screen-space quads in pixels from the bottom-left corner, textured and tinted.
uniform vec2 u_screenSize;
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;

void main() {
  v_uv = a_uv;
  gl_Position = vec4(a_position / u_screenSize * 2.0 - 1.0, 0.0, 1.0);
}
