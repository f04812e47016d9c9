#version 300 es
// "AnimationInstancing/Mobile_VertLit": a baked-animation mesh posed from the bone texture, lit
// from above, textured, tinted and team-coloured like "Props/MobileDiffuse" (whose fragment
// shader it shares). Per-instance values are vertex attributes when drawn instanced
// (INSTANCING_ON), uniforms otherwise.
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
uniform vec3 u_ambientLight;  // the scene's ambient light
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv0;
layout(location = 3) in vec2 a_uv1;
layout(location = 4) in vec4 a_color;
PER_INSTANCE mat4 worldMatrix;
PER_INSTANCE float frameIndex;
PER_INSTANCE float nextFrameIndex;
PER_INSTANCE float transitionProgress;
PER_INSTANCE vec4 tintColor;
PER_INSTANCE vec4 teamColor;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_teamColor;
out vec3 v_light;

// @skinning

void main() {
  mat4 skin = SkinMatrix(a_uv1.x, frameIndex, nextFrameIndex, transitionProgress);
  mat4 model = worldMatrix * skin;
  vec3 normal = mat3(model) * a_normal;
  float length2 = dot(normal, normal);
  float facing = length2 > 1e-10 ? max(normal.y * inversesqrt(length2), 0.0) : 1.0;
  v_light = u_ambientLight + vec3(0.4 * facing);
  v_uv = a_uv0;
  v_color = a_color * tintColor;
  v_teamColor = teamColor;
  gl_Position = u_viewProjection * (model * vec4(a_position, 1.0));
}
