#version 300 es
// "Terrain/Layer": each layer whose keyword is on ("USE_LAYER_0_ON".."USE_LAYER_3_ON") samples
// its texture ("_Layer0".."_Layer3") at the tile's uv, mirrored and turned by the variation the
// channel encodes, and covers the colour below it by its share of the tile (a quarter per
// painted corner, all of it for a full tile), over "_BaseColor". A point the static shadow map
// sees behind a nearer caster gets the ambient light only; without a published map
// ("_OneOverFarPlane" 0) nothing is shadowed.
precision highp float;
uniform vec4 _BaseColor;
uniform sampler2D _Layer0;
uniform sampler2D _Layer1;
uniform sampler2D _Layer2;
uniform sampler2D _Layer3;
uniform sampler2D _ShadowMap;
uniform float _OneOverFarPlane;
flat in vec4 v_share;
in vec4 v_uv01;
in vec4 v_uv23;
in vec3 v_ambient;
in float v_sun;
in vec3 v_shadow;
out vec4 o_color;

// The nearer-caster margin: one and a half steps of the 8-bit map.
const float ShadowBias = 1.5 / 255.0;

vec3 Cover(vec3 below, sampler2D layer, float share, vec2 uv) {
  if (share <= 0.0) return below;
  return mix(below, texture(layer, uv).rgb, share);
}

float Lit() {
  if (_OneOverFarPlane <= 0.0) return 1.0;
  if (any(lessThan(v_shadow.xy, vec2(0.0))) || any(greaterThan(v_shadow.xy, vec2(1.0)))) return 1.0;
  return texture(_ShadowMap, v_shadow.xy).r > v_shadow.z + ShadowBias ? 0.0 : 1.0;
}

void main() {
  vec3 color = _BaseColor.rgb;
#ifdef USE_LAYER_0_ON
  color = Cover(color, _Layer0, v_share.x, v_uv01.xy);
#endif
#ifdef USE_LAYER_1_ON
  color = Cover(color, _Layer1, v_share.y, v_uv01.zw);
#endif
#ifdef USE_LAYER_2_ON
  color = Cover(color, _Layer2, v_share.z, v_uv23.xy);
#endif
#ifdef USE_LAYER_3_ON
  color = Cover(color, _Layer3, v_share.w, v_uv23.zw);
#endif
  o_color = vec4(color * (v_ambient + vec3(v_sun * Lit())), 1.0);
}
