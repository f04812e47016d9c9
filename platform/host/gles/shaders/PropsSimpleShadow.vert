#version 300 es
// "Props/SimpleShadow": a soft dark disc on the flat quad under a unit, as wide as the model is
// high (1 when unset), at the unit's shadow height plus the material's offset.
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
uniform float _modelHeight;
uniform float _shadowHeightOffset;
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv0;
PER_INSTANCE mat4 worldMatrix;
PER_INSTANCE float shadowHeight;
out vec2 v_uv;

void main() {
  float size = _modelHeight > 0.0 ? _modelHeight : 1.0;
  vec4 world = worldMatrix * vec4(a_position.x * size, 0.0, a_position.z * size, 1.0);
  world.y = shadowHeight + _shadowHeightOffset;
  v_uv = a_uv0;
  gl_Position = u_viewProjection * world;
}
