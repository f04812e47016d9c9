#version 300 es
// 1 - depth / far plane: the clear value 0 reads "no caster", nearer casters are brighter.
precision highp float;
in float v_depth;
out vec4 fragColor;

void main() {
  fragColor = vec4(clamp(1.0 - v_depth, 0.0, 1.0), 0.0, 0.0, 1.0);
}
