#version 300 es
// "Props/MobileDiffuse": a static mesh under an overhead sun, textured and tinted. Per-instance
// values are vertex attributes when drawn instanced (INSTANCING_ON), uniforms otherwise.
// RECEIVE_SHADOWS: the sun's share is taken away where the static shadow map sees a nearer caster.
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
layout(location = 4) in vec4 a_color;
PER_INSTANCE mat4 worldMatrix;
PER_INSTANCE vec4 tintColor;
PER_INSTANCE vec4 teamColor;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_teamColor;
out vec3 v_light;
#ifdef RECEIVE_SHADOWS
out float v_sun;  // the sun's share of v_light
// @static-shadow-vertex
#endif

void main() {
  vec3 normal = mat3(worldMatrix) * a_normal;
  float length2 = dot(normal, normal);
  // Lit from straight above: the ambient light, plus the sun's share on faces turned up.
  float facing = length2 > 1e-10 ? max(normal.y * inversesqrt(length2), 0.0) : 1.0;
  v_light = u_ambientLight + vec3(0.4 * facing);
  v_uv = a_uv0;
  v_color = a_color * tintColor;
  v_teamColor = teamColor;
  vec4 world = worldMatrix * vec4(a_position, 1.0);
#ifdef RECEIVE_SHADOWS
  v_sun = 0.4 * facing;
  v_shadow = StaticShadowPoint(world);
#endif
  gl_Position = u_viewProjection * world;
}
