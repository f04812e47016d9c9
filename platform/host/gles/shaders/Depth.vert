#version 300 es
// "Effect/Depth": the shadow pass. Each caster's depth along the pass's view, as a fraction of
// the far plane.
uniform mat4 u_viewProjection;
uniform mat4 u_view;
uniform mat4 u_model;
uniform float u_oneOverFarPlane;
layout(location = 0) in vec3 a_position;
out float v_depth;

void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  v_depth = (u_view * world).z * u_oneOverFarPlane;
  gl_Position = u_viewProjection * world;
}
