#version 300 es
// "Props/MobileDiffuse": the texture times the vertex colour and tint, lit. TEAM_RECOLOR
// paints the team colour where the texture's alpha is below 1; CUT_OUT drops texels whose
// alpha is below one half.
precision mediump float;
uniform sampler2D _MainTex;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_teamColor;
in vec3 v_light;
out vec4 o_color;

void main() {
  vec4 base = texture(_MainTex, v_uv);
#ifdef CUT_OUT
  if (base.a < 0.5) discard;
#endif
#ifdef TEAM_RECOLOR
  base.rgb = mix(base.rgb * v_teamColor.rgb, base.rgb, base.a);
  base.a = 1.0;
#endif
  vec4 color = base * v_color;
  o_color = vec4(color.rgb * v_light, color.a);
}
