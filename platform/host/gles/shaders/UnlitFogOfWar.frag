#version 300 es
// "Unlit/FogOfWar": the region's outline, a pale band of fixed world width along the quad's
// edges; the inside is left to the ground.
precision mediump float;
in vec2 v_uv;
in vec2 v_size;
out vec4 o_color;

const float Band = 0.15;  // world units

void main() {
  vec2 fromEdge = min(v_uv, 1.0 - v_uv) * v_size;
  if (min(fromEdge.x, fromEdge.y) > Band) discard;
  o_color = vec4(0.95, 0.9, 0.55, 1.0);
}
