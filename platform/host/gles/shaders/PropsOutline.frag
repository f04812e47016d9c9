#version 300 es
// "Props/Outline": the outline colour.
precision mediump float;
in vec4 v_color;
out vec4 o_color;

void main() { o_color = v_color; }
