#version 300 es
// "Sprites/SpritesMobile": an image on a quad, a region of its texture ("uvRect": u, v of the
// lower-left corner, then width and height, negative to mirror) tinted by "tintColor". With
// "_ZTest" 8 (always) the quad is put on the near plane, so the depth test never hides it; any
// other value draws it depth tested (less or equal). Per-instance values are vertex attributes
// when drawn instanced (INSTANCING_ON), uniforms otherwise.
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
uniform int _ZTest;
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv0;
PER_INSTANCE mat4 worldMatrix;
PER_INSTANCE vec4 tintColor;
PER_INSTANCE vec4 uvRect;
out vec2 v_uv;
out vec4 v_color;

void main() {
  v_uv = uvRect.xy + a_uv0 * uvRect.zw;
  v_color = tintColor;
  vec4 clip = u_viewProjection * (worldMatrix * vec4(a_position, 1.0));
  if (_ZTest == 8) clip.z = -clip.w;
  gl_Position = clip;
}
