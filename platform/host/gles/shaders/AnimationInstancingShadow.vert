#version 300 es
// "AnimationInstancing/Shadow": the posed mesh flattened onto the plane at the unit's shadow
// height plus the material's offset, along the overhead sun leaned by the material's light
// offset, as "Props/Shadow" (whose fragment shader it shares) does for still meshes.
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
uniform float _shadowHeightOffset;
uniform float _shadowLightOffset;
layout(location = 0) in vec3 a_position;
layout(location = 3) in vec2 a_uv1;
PER_INSTANCE mat4 worldMatrix;
PER_INSTANCE float frameIndex;
PER_INSTANCE float nextFrameIndex;
PER_INSTANCE float transitionProgress;
PER_INSTANCE float shadowHeight;

// @skinning

void main() {
  mat4 skin = SkinMatrix(a_uv1.x, frameIndex, nextFrameIndex, transitionProgress);
  vec4 world = worldMatrix * (skin * vec4(a_position, 1.0));
  float ground = shadowHeight + _shadowHeightOffset;
  float above = max(world.y - ground, 0.0);
  world.xz -= vec2(above * _shadowLightOffset);
  world.y = ground;
  gl_Position = u_viewProjection * world;
}
