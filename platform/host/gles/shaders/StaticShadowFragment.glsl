// The static shadow map, fragment side (spliced where a shader says "// @static-shadow-fragment"):
// 0 where the map sees a nearer caster on the way to the sun, 1 elsewhere. Outside the map, and
// without a published map ("_OneOverFarPlane" 0), nothing is shadowed.
uniform sampler2D _ShadowMap;
uniform highp float _OneOverFarPlane;
in highp vec3 v_shadow;

// The nearer-caster margin: one and a half steps of the 8-bit map.
const highp float ShadowBias = 1.5 / 255.0;

float StaticShadowLit() {
  if (_OneOverFarPlane <= 0.0) return 1.0;
  if (any(lessThan(v_shadow.xy, vec2(0.0))) || any(greaterThan(v_shadow.xy, vec2(1.0)))) return 1.0;
  return texture(_ShadowMap, v_shadow.xy).r > v_shadow.z + ShadowBias ? 0.0 : 1.0;
}
