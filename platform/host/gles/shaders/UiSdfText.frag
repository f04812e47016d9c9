#version 300 es
// "UI/SdfText": glyphs from a single-channel distance atlas (the red channel, 0..1, rising
// inwards). The face covers smoothstep(face - softness, face + softness, d) in the vertex tint,
// its edge u_faceInset inside the glyph's; an outline reaches u_outlineWidth beyond the face in
// u_outlineColor beneath it, its outer edge softened by u_outlineSoftness more; an underlay, the
// outline's shape grown by u_underlayDilate, sampled u_underlayOffset screen pixels away and
// softened further, lies beneath both.
precision highp float;
uniform sampler2D u_texture;
uniform float u_edge;
uniform float u_softness;
uniform float u_faceInset;
uniform float u_outlineWidth;
uniform float u_outlineSoftness;
uniform vec4 u_outlineColor;
uniform vec2 u_underlayOffset;
uniform float u_underlaySoftness;
uniform float u_underlayDilate;
uniform vec4 u_underlayColor;
in vec2 v_uv;
in vec4 v_color;
out vec4 fragColor;

float Coverage(float d, float edge, float softness) {
  // smoothstep is undefined for equal edges: keep the band a sliver wide at least.
  float s = max(softness, 1.0e-4);
  return smoothstep(edge - s, edge + s, d);
}

// `top` over `bottom`, both with straight alpha; the result premultiplied.
vec4 Over(vec4 top, vec4 bottomPremultiplied) {
  return vec4(top.rgb * top.a, top.a) + bottomPremultiplied * (1.0 - top.a);
}

void main() {
  float d = texture(u_texture, v_uv).r;
  // The screen-pixel offset in uv: the uv's change per pixel along x and y.
  vec2 shift = u_underlayOffset.x * dFdx(v_uv) + u_underlayOffset.y * dFdy(v_uv);
  float du = texture(u_texture, v_uv - shift).r;

  float faceEdge = u_edge + u_faceInset;
  float outlineEdge = faceEdge - u_outlineWidth;
  vec4 color = vec4(0.0);
  if (u_underlayColor.a > 0.0) {
    float underlay = Coverage(du, outlineEdge - u_underlayDilate, u_softness + u_underlaySoftness);
    color = Over(vec4(u_underlayColor.rgb, u_underlayColor.a * underlay), color);
  }
  if (u_outlineWidth > 0.0) {
    float outline = Coverage(d, outlineEdge, u_softness + u_outlineSoftness);
    color = Over(vec4(u_outlineColor.rgb, u_outlineColor.a * outline), color);
  }
  float face = Coverage(d, faceEdge, u_softness);
  color = Over(vec4(v_color.rgb, face), color);
  // Straight alpha for the frame's blending; the vertex alpha fades every layer alike.
  float alpha = color.a;
  vec3 rgb = alpha > 0.0 ? color.rgb / alpha : vec3(0.0);
  fragColor = vec4(rgb, alpha * v_color.a);
}
