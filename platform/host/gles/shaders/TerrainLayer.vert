#version 300 es
// "Terrain/Layer": the tile map's combined mesh (in world space) painted with up to four layer
// textures over a base colour, lit from straight above and shadowed by the static shadow map.
// The vertex colour carries each layer's encoded corner mask and variation (channel x 256).
uniform mat4 u_viewProjection;
uniform vec3 u_ambientLight;  // the scene's ambient light: all a shadowed face gets
uniform mat4 worldMatrix;
// The static shadow map's matrices: world to the light's view, and to the map (y negated).
uniform mat4 _ShadowVMatrix;
uniform mat4 _ShadowVPMatrix;
uniform float _OneOverFarPlane;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv0;
layout(location = 4) in vec4 a_color;
out vec2 v_uv;
flat out vec4 v_paint;
out vec3 v_ambient;
out float v_sun;
out vec3 v_shadow;  // the point in the shadow map (uv) and its own depth as the map stores it

void main() {
  vec4 world = worldMatrix * vec4(a_position, 1.0);
  vec3 normal = mat3(worldMatrix) * a_normal;
  float length2 = dot(normal, normal);
  float facing = length2 > 1e-10 ? max(normal.y * inversesqrt(length2), 0.0) : 1.0;
  v_ambient = u_ambientLight;
  v_sun = 0.4 * facing;
  v_uv = a_uv0;
  v_paint = a_color;
  vec4 q = _ShadowVPMatrix * world;
  float w = abs(q.w) > 1e-6 ? q.w : 1.0;
  v_shadow = vec3(vec2(q.x, -q.y) / w * 0.5 + 0.5, 1.0 - (_ShadowVMatrix * world).z * _OneOverFarPlane);
  gl_Position = u_viewProjection * world;
}
