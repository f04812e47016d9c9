#version 300 es
// "UI/Grey": the texture's luminance (alpha kept) times the tint.
precision mediump float;
uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
out vec4 fragColor;

void main() {
  vec4 texel = texture(u_texture, v_uv);
  float luminance = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
  fragColor = vec4(vec3(luminance), texel.a) * v_color;
}
