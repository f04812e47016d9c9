#version 300 es
// "Weather/Particle": one particle of a rain, snow or ripple effect, drawing the effect's whole
// scatter of drops (triangles) or flakes and ripples (quads) at the particle's matrix, in the
// particle's colour ("tintColor"). Per-instance values are vertex attributes when drawn
// instanced (INSTANCING_ON), uniforms otherwise.
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv0;
PER_INSTANCE mat4 worldMatrix;
PER_INSTANCE vec4 tintColor;
out vec2 v_uv;
out vec4 v_color;

void main() {
  v_uv = a_uv0;
  v_color = tintColor;
  gl_Position = u_viewProjection * (worldMatrix * vec4(a_position, 1.0));
}
