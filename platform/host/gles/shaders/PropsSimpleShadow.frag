#version 300 es
// "Props/SimpleShadow": black, fading out towards the quad's rim.
precision mediump float;
in vec2 v_uv;
out vec4 o_color;

void main() {
  float distance = length(v_uv * 2.0 - 1.0);
  o_color = vec4(0.0, 0.0, 0.0, 0.5 * (1.0 - smoothstep(0.6, 1.0, distance)));
}
