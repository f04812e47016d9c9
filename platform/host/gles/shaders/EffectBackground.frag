#version 300 es
// "_MainTex" (the capture) mixed towards "_SecondTex" (its blurred copy) by "_BlendValue".
precision mediump float;
uniform sampler2D _MainTex;
uniform sampler2D _SecondTex;
uniform float _BlendValue;
in vec2 v_uv;
out vec4 o_color;

void main() {
  o_color = mix(texture(_MainTex, v_uv), texture(_SecondTex, v_uv), clamp(_BlendValue, 0.0, 1.0));
}
