#version 300 es
// "Terrain/Layer": each layer whose keyword is on ("USE_LAYER_0_ON".."USE_LAYER_3_ON") samples
// its texture ("_Layer0".."_Layer3") at the tile's uv, mirrored and turned by the variation the
// channel encodes, and covers the colour below it by its weight at the point: its painted
// corners interpolated across the tile (all of it for a full tile), over "_BaseColor". A point
// the static shadow map sees behind a nearer caster gets the ambient light only.
precision highp float;
uniform vec4 _BaseColor;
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
  o_color = vec4(color * (v_ambient + vec3(v_sun * StaticShadowLit())), 1.0);
}
