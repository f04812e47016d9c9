#version 300 es
// "Effects/Line": the beam's texel (blended towards the next cell) times the tint; texels whose
// alpha is below "_Cutoff" (one half when the material sets none) are cut out.
precision mediump float;
uniform sampler2D _MainTex;
uniform float _Cutoff;
in vec2 v_uv;
in vec2 v_nextUv;
in float v_blend;
in vec4 v_tint;
out vec4 o_color;

void main() {
  vec4 color = mix(texture(_MainTex, v_uv), texture(_MainTex, v_nextUv), v_blend) * v_tint;
  float cutoff = _Cutoff > 0.0 ? _Cutoff : 0.5;
  if (color.a < cutoff) discard;
  o_color = color;
}
