#version 300 es
// "Terrain/Layer": the tile map's combined mesh (in world space) painted with up to four layer
// textures over a base colour, lit from straight above and shadowed by the static shadow map.
// The vertex colour carries each layer's encoded corner mask and variation (channel x 256),
// decoded here: every vertex of a tile has the same paint.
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
// Per layer: its share of the tile (the same on every vertex of a tile) and its turned uv.
flat out vec4 v_share;
out vec4 v_uv01;
out vec4 v_uv23;
out vec3 v_ambient;
out float v_sun;
out vec3 v_shadow;  // the point in the shadow map (uv) and its own depth as the map stores it

int Decode(float channel) { return int(floor(clamp(channel, 0.0, 1.0) * 256.0 + 0.5)); }

// A quarter per painted corner, all of the tile for a full one.
float Share(int value) {
  if (value <= 0) return 0.0;
  if (value == 15 || value == 31) return 1.0;
  int corners = (value & 1) + ((value >> 1) & 1) + ((value >> 2) & 1) + ((value >> 3) & 1);
  return float(corners) * 0.25;
}

// The tile's uv mirrored (bit 4) and then turned by the phase (bits 5 and 6) of a partly painted
// tile; a full tile is drawn unturned.
vec2 LayerUv(int value) {
  vec2 uv = a_uv0;
  if (value <= 0 || value == 15 || value == 31) return uv;
  if (((value >> 4) & 1) == 1) uv.x = 1.0 - uv.x;
  int phase = (value >> 5) & 3;
  if (phase == 1) return vec2(1.0 - uv.y, uv.x);
  if (phase == 2) return vec2(1.0 - uv.x, 1.0 - uv.y);
  if (phase == 3) return vec2(uv.y, 1.0 - uv.x);
  return uv;
}

void main() {
  vec4 world = worldMatrix * vec4(a_position, 1.0);
  vec3 normal = mat3(worldMatrix) * a_normal;
  float length2 = dot(normal, normal);
  float facing = length2 > 1e-10 ? max(normal.y * inversesqrt(length2), 0.0) : 1.0;
  v_ambient = u_ambientLight;
  v_sun = 0.4 * facing;
  ivec4 value = ivec4(Decode(a_color.r), Decode(a_color.g), Decode(a_color.b), Decode(a_color.a));
  v_share = vec4(Share(value.x), Share(value.y), Share(value.z), Share(value.w));
  v_uv01 = vec4(LayerUv(value.x), LayerUv(value.y));
  v_uv23 = vec4(LayerUv(value.z), LayerUv(value.w));
  vec4 q = _ShadowVPMatrix * world;
  float w = abs(q.w) > 1e-6 ? q.w : 1.0;
  v_shadow = vec3(vec2(q.x, -q.y) / w * 0.5 + 0.5, 1.0 - (_ShadowVMatrix * world).z * _OneOverFarPlane);
  gl_Position = u_viewProjection * world;
}
