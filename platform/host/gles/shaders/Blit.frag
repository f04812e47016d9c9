#version 300 es
// "Hidden/BlitCopy" and the two passes of "Custom/SuperBlurPostEffect": a copy when u_step is
// zero, else a nine-tap Gaussian along u_step (the source's texel size along x or y, times
// "_Radius").
precision highp float;
uniform sampler2D u_source;
uniform vec2 u_step;
in vec2 v_uv;
out vec4 fragColor;

void main() {
  if (u_step == vec2(0.0)) {
    fragColor = texture(u_source, v_uv);
    return;
  }
  const float weights[5] = float[5](0.2270270, 0.1945946, 0.1216216, 0.0540540, 0.0162162);
  vec4 sum = texture(u_source, v_uv) * weights[0];
  for (int i = 1; i < 5; ++i) {
    vec2 offset = u_step * float(i);
    sum += texture(u_source, v_uv + offset) * weights[i];
    sum += texture(u_source, v_uv - offset) * weights[i];
  }
  fragColor = sum;
}
