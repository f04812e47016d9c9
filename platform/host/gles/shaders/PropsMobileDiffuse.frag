#version 300 es
// "Props/MobileDiffuse": the texture times the vertex colour and tint, lit. TEAM_RECOLOR
// paints the team colour where the texture's alpha is below 1; CUT_OUT drops texels whose
// alpha is below one half. RECEIVE_SHADOWS (the vertex shader's too): points the static shadow
// map sees behind a nearer caster lose the sun's share of the light.
precision mediump float;
uniform sampler2D _MainTex;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_teamColor;
in vec3 v_light;
out vec4 o_color;
#ifdef RECEIVE_SHADOWS
in float v_sun;
// @static-shadow-fragment
#endif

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
  vec3 light = v_light;
#ifdef RECEIVE_SHADOWS
  light -= vec3(v_sun * (1.0 - StaticShadowLit()));
#endif
  o_color = vec4(color.rgb * light, color.a);
}
