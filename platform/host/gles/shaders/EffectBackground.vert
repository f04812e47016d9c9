#version 300 es
// "Effect/Background": the background quad (corners at +-0.5 in its own xy plane) spread over
// the whole screen at the far plane, whatever its matrix, so the scene draws in front of it.
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv0;
out vec2 v_uv;

void main() {
  v_uv = a_uv0;
  gl_Position = vec4(a_position.xy * 2.0, 1.0, 1.0);
}
