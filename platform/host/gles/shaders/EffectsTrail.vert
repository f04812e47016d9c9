#version 300 es
// "Effects/Trail": a ribbon laid as a triangle strip in world space, each vertex carrying the
// colour of its point's age. Per-instance values are vertex attributes when drawn instanced
// (INSTANCING_ON), uniforms otherwise.
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv0;
layout(location = 4) in vec4 a_color;
PER_INSTANCE mat4 worldMatrix;
out vec2 v_uv;
out vec4 v_color;

void main() {
  v_uv = a_uv0;
  v_color = a_color;
  gl_Position = u_viewProjection * (worldMatrix * vec4(a_position, 1.0));
}
