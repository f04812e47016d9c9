#version 300 es
// "AnimationInstancing/Outline": the posed mesh pushed out along its normals by the outline
// width (world units), as "Props/Outline" (whose fragment shader it shares) does for still
// meshes; drawn with front faces culled, only the rim around the model shows.
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 3) in vec2 a_uv1;
PER_INSTANCE mat4 worldMatrix;
PER_INSTANCE float frameIndex;
PER_INSTANCE float nextFrameIndex;
PER_INSTANCE float transitionProgress;
PER_INSTANCE float outlineWidth;
PER_INSTANCE vec4 outlineColor;
out vec4 v_color;

// @skinning

void main() {
  mat4 model = worldMatrix * SkinMatrix(a_uv1.x, frameIndex, nextFrameIndex, transitionProgress);
  vec4 world = model * vec4(a_position, 1.0);
  vec3 normal = mat3(model) * a_normal;
  float length2 = dot(normal, normal);
  if (length2 > 1e-10) world.xyz += normal * (inversesqrt(length2) * outlineWidth);
  v_color = outlineColor;
  gl_Position = u_viewProjection * world;
}
