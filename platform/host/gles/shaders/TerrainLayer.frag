#version 300 es
// "Terrain/Layer": each layer whose keyword is on ("USE_LAYER_0_ON".."USE_LAYER_3_ON") samples
// its texture ("_Layer0".."_Layer3") at the tile's uv, mirrored and turned by the variation the
// channel encodes, and covers the colour below it by its weight at the point: its painted
// corners interpolated across the tile (all of it for a full tile), over "_BaseColor". With
// "USE_CLIFF_ON" a steep face (one leaning more than about 45 degrees) shows rock
// instead: "_CliffColor" broken into strata by a texture projected from the side, onto the
// vertical plane the face looks along most (x-y or z-y), so a wall is never stretched the way
// the tile's own uv would stretch it; the flat layers fade out over the cliff's rounded rim. A
// point the static shadow map sees behind a nearer caster gets the ambient light only.
precision highp float;
uniform vec4 _BaseColor;
uniform vec4 _CliffColor;
uniform sampler2D _Layer0;
uniform sampler2D _Layer1;
uniform sampler2D _Layer2;
uniform sampler2D _Layer3;
flat in ivec4 v_corners;
in vec2 v_place;
in vec4 v_uv01;
in vec4 v_uv23;
in vec3 v_ambient;
in float v_sun;
in vec3 v_world;
in vec3 v_normal;
out vec4 o_color;

// @static-shadow-fragment

// The layer's weight at the point: corner 0 (bit 1) at (0, 0), corner 1 (bit 0) at (1, 0),
// corner 2 (bit 2) at (1, 1), corner 3 (bit 3) at (0, 1), bilinearly between them.
float Weight(int corners) {
  if (corners == 15) return 1.0;
  vec2 p = clamp(v_place, 0.0, 1.0);
  float near = mix(float((corners >> 1) & 1), float(corners & 1), p.x);
  float far = mix(float((corners >> 3) & 1), float((corners >> 2) & 1), p.x);
  return mix(near, far, p.y);
}

vec3 Cover(vec3 below, sampler2D layer, int corners, vec2 uv) {
  if (corners == 0) return below;
  return mix(below, texture(layer, uv).rgb, Weight(corners));
}

#ifdef USE_CLIFF_ON
// A value in [0, 1) per lattice cell of the side plane.
float CellNoise(vec2 cell) { return fract(sin(dot(cell, vec2(127.1, 311.7))) * 43758.5453); }

// The cliff's rock at a point of the side plane (u across the face, y up): horizontal strata a
// quarter of a height step apart, each of its own shade and broken into blocks along the face,
// in 0.8..1 of the cliff colour.
vec3 CliffRock(vec2 side) {
  float stratum = floor(side.y * 4.0);
  float block = floor(side.x * 2.0 + CellNoise(vec2(stratum, 7.0)) * 2.0);
  float shade = 0.8 + 0.12 * CellNoise(vec2(stratum, 0.0)) + 0.08 * CellNoise(vec2(block, stratum));
  return _CliffColor.rgb * shade;
}

// How much of a point is cliff, from the steepness of its normal: none up to 40 degrees from
// level ground, all of it from 50.
float CliffWeight(vec3 normal) {
  float up = normalize(normal).y;
  return 1.0 - smoothstep(0.64, 0.77, up);
}
#endif

void main() {
  vec3 color = _BaseColor.rgb;
#ifdef USE_LAYER_0_ON
  color = Cover(color, _Layer0, v_corners.x, v_uv01.xy);
#endif
#ifdef USE_LAYER_1_ON
  color = Cover(color, _Layer1, v_corners.y, v_uv01.zw);
#endif
#ifdef USE_LAYER_2_ON
  color = Cover(color, _Layer2, v_corners.z, v_uv23.xy);
#endif
#ifdef USE_LAYER_3_ON
  color = Cover(color, _Layer3, v_corners.w, v_uv23.zw);
#endif
#ifdef USE_CLIFF_ON
  vec3 n = normalize(v_normal);
  vec2 side = abs(n.x) > abs(n.z) ? v_world.zy : v_world.xy;
  color = mix(color, CliffRock(side), CliffWeight(n));
#endif
  o_color = vec4(color * (v_ambient + vec3(v_sun * StaticShadowLit())), 1.0);
}
