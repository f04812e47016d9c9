#version 300 es
// "Effects/QuadSprite": the sheet's texel times the tint; fully clear texels are dropped so
// that they leave the depth buffer alone.
precision mediump float;
uniform sampler2D _MainTex;
in vec2 v_uv;
in vec4 v_tint;
out vec4 o_color;

void main() {
  vec4 color = texture(_MainTex, v_uv) * v_tint;
  if (color.a < 0.004) discard;
  o_color = color;
}
