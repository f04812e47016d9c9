#version 300 es
// "Weather/Particle": "_MeshType" 0 (rain) fills each drop in the tint; 1 (snow) draws a round
// flake fading to its edge; 2 (ripple) draws a thin ring. Texels outside the shape are dropped.
precision mediump float;
uniform float _MeshType;
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;

void main() {
  float shape = 1.0;
  if (_MeshType > 0.5) {
    float r = length(v_uv - vec2(0.5)) * 2.0;
    if (_MeshType < 1.5) {
      shape = clamp((1.0 - r) * 2.0, 0.0, 1.0);
    } else {
      shape = clamp(1.0 - abs(r - 0.8) * 8.0, 0.0, 1.0);
    }
  }
  vec4 color = vec4(v_color.rgb, v_color.a * shape);
  if (color.a <= 0.0) discard;
  o_color = color;
}
