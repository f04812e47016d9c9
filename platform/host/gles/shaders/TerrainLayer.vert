#version 300 es
// "Terrain/Layer": the tile map's combined mesh (in world space) painted with up to four layer
// textures over a base colour, lit from straight above and shadowed by the static shadow map.
// The vertex colour carries each layer's encoded corner mask and variation (channel x 256),
// decoded here: every vertex of a tile has the same paint. The second uv set is the vertex's
// place in its tile, (0, 0) at its corner 0 and (1, 1) at corner 2. The world position and normal
// go on for the cliff faces, which are textured by a projection from the side.
uniform mat4 u_viewProjection;
uniform vec3 u_ambientLight;  // the scene's ambient light: all a shadowed face gets
uniform mat4 worldMatrix;
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv0;
layout(location = 3) in vec2 a_uv1;
layout(location = 4) in vec4 a_color;
// Per layer: its painted corners of the tile (bit 0 corner 1, bit 1 corner 0, bit 2 corner 2,
// bit 3 corner 3; 15 for a full tile), and its turned uv.
flat out ivec4 v_corners;
out vec2 v_place;
out vec4 v_uv01;
out vec4 v_uv23;
out vec3 v_ambient;
out float v_sun;
out vec3 v_world;
out vec3 v_normal;

// @static-shadow-vertex

int Decode(float channel) { return int(floor(clamp(channel, 0.0, 1.0) * 256.0 + 0.5)); }

// The mask permutations of a quarter turn (each corner's paint one corner onward) and of the
// mirror (corners 0 and 1, and 2 and 3, swapped).
int TurnOnce(int m) { return ((m >> 1) & 1) | (((m >> 3) & 1) << 1) | ((m & 1) << 2) | (((m >> 2) & 1) << 3); }
int Mirror(int m) { return ((m >> 1) & 1) | ((m & 1) << 1) | (((m >> 3) & 1) << 2) | (((m >> 2) & 1) << 3); }

// The painted corners of a channel value: its low four bits are the turned (and maybe mirrored)
// mask with its two halves swapped, bit 4 the mirror and bits 5 and 6 the turn, undone here by
// the quarter turns that complete it to four.
int Corners(int value) {
  if (value <= 0) return 0;
  if (value == 15 || value == 31) return 15;
  value = value & 127;
  int m = ((value & 3) << 2) | ((value >> 2) & 3);
  int phase = (value >> 5) & 3;
  for (int k = 0; k < 3; ++k)
    if (k < ((4 - phase) & 3)) m = TurnOnce(m);
  return ((value >> 4) & 1) == 1 ? Mirror(m) : m;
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
  v_world = world.xyz;
  v_normal = length2 > 1e-10 ? normal * inversesqrt(length2) : vec3(0.0, 1.0, 0.0);
  ivec4 value = ivec4(Decode(a_color.r), Decode(a_color.g), Decode(a_color.b), Decode(a_color.a));
  v_corners = ivec4(Corners(value.x), Corners(value.y), Corners(value.z), Corners(value.w));
  v_place = a_uv1;
  v_uv01 = vec4(LayerUv(value.x), LayerUv(value.y));
  v_uv23 = vec4(LayerUv(value.z), LayerUv(value.w));
  v_shadow = StaticShadowPoint(world);
  gl_Position = u_viewProjection * world;
}
