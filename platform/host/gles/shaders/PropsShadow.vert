#version 300 es
// "Props/Shadow": the mesh flattened onto the plane at the unit's shadow height plus the
// material's offset, along the overhead sun leaned by the material's light offset (x and z
// shift per unit of height).
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
uniform float _shadowHeightOffset;
uniform float _shadowLightOffset;
layout(location = 0) in vec3 a_position;
PER_INSTANCE mat4 worldMatrix;
PER_INSTANCE float shadowHeight;

void main() {
  vec4 world = worldMatrix * vec4(a_position, 1.0);
  float ground = shadowHeight + _shadowHeightOffset;
  float above = max(world.y - ground, 0.0);
  world.xz -= vec2(above * _shadowLightOffset);
  world.y = ground;
  gl_Position = u_viewProjection * world;
}
