#version 300 es
// "Terrain/Layer": each layer whose keyword is on ("USE_LAYER_0_ON".."USE_LAYER_3_ON") samples
// its texture ("_Layer0".."_Layer3") at the tile's uv, mirrored and turned by the variation the
// channel encodes, and covers the colour below it by its share of the tile (a quarter per
// painted corner, all of it for a full tile), over "_BaseColor". A point the static shadow map
// sees behind a nearer caster gets the ambient light only; without a published map
// ("_OneOverFarPlane" 0) nothing is shadowed.
precision highp float;
precision highp int;
uniform vec4 _BaseColor;
uniform sampler2D _Layer0;
uniform sampler2D _Layer1;
uniform sampler2D _Layer2;
uniform sampler2D _Layer3;
uniform sampler2D _ShadowMap;
uniform float _OneOverFarPlane;
in vec2 v_uv;
flat in vec4 v_paint;
in vec3 v_ambient;
in float v_sun;
in vec3 v_shadow;
out vec4 o_color;

// The nearer-caster margin: one and a half steps of the 8-bit map.
const float ShadowBias = 1.5 / 255.0;

int Decode(float channel) { return int(floor(clamp(channel, 0.0, 1.0) * 256.0 + 0.5)); }

float Share(int value) {
  if (value <= 0) return 0.0;
  if (value == 15 || value == 31) return 1.0;
  int corners = (value & 1) + ((value >> 1) & 1) + ((value >> 2) & 1) + ((value >> 3) & 1);
  return float(corners) * 0.25;
}

// The tile's uv mirrored (bit 4) and then turned by the phase (bits 5 and 6) of a partly painted
// tile; a full tile is drawn unturned.
vec2 LayerUv(int value) {
  vec2 uv = v_uv;
  if (value <= 0 || value == 15 || value == 31) return uv;
  if (((value >> 4) & 1) == 1) uv.x = 1.0 - uv.x;
  int phase = (value >> 5) & 3;
  if (phase == 1) return vec2(1.0 - uv.y, uv.x);
  if (phase == 2) return vec2(1.0 - uv.x, 1.0 - uv.y);
  if (phase == 3) return vec2(uv.y, 1.0 - uv.x);
  return uv;
}

vec3 Cover(vec3 below, sampler2D layer, float channel) {
  int value = Decode(channel);
  float share = Share(value);
  if (share <= 0.0) return below;
  return mix(below, texture(layer, LayerUv(value)).rgb, share);
}

float Lit() {
  if (_OneOverFarPlane <= 0.0) return 1.0;
  if (any(lessThan(v_shadow.xy, vec2(0.0))) || any(greaterThan(v_shadow.xy, vec2(1.0)))) return 1.0;
  return texture(_ShadowMap, v_shadow.xy).r > v_shadow.z + ShadowBias ? 0.0 : 1.0;
}

void main() {
  vec3 color = _BaseColor.rgb;
#ifdef USE_LAYER_0_ON
  color = Cover(color, _Layer0, v_paint.r);
#endif
#ifdef USE_LAYER_1_ON
  color = Cover(color, _Layer1, v_paint.g);
#endif
#ifdef USE_LAYER_2_ON
  color = Cover(color, _Layer2, v_paint.b);
#endif
#ifdef USE_LAYER_3_ON
  color = Cover(color, _Layer3, v_paint.a);
#endif
  o_color = vec4(color * (v_ambient + vec3(v_sun * Lit())), 1.0);
}
