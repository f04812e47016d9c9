#version 300 es
// "Effects/Trail": the vertex colour times the material's "_Tint" and its texture ("_MainTex";
// none: plain white). Blending and depth writes are the material's.
precision mediump float;
uniform sampler2D _MainTex;
uniform vec4 _Tint;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;

void main() {
  o_color = v_color * _Tint * texture(_MainTex, v_uv);
}
