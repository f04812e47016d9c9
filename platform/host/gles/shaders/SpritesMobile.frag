#version 300 es
// "Sprites/SpritesMobile": the texture times the tint; fully transparent texels are dropped so
// they leave the depth buffer alone.
precision mediump float;
uniform sampler2D _MainTex;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;

void main() {
  vec4 color = texture(_MainTex, v_uv) * v_color;
  if (color.a <= 0.0) discard;
  o_color = color;
}
