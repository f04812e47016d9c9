// The static shadow map, vertex side (spliced where a shader says "// @static-shadow-vertex"):
// the map's matrices, world to the light's view and to the map (y negated), and the point a
// world position has in the map.
uniform highp mat4 _ShadowVMatrix;
uniform highp mat4 _ShadowVPMatrix;
uniform highp float _OneOverFarPlane;
out highp vec3 v_shadow;  // the point in the shadow map (uv) and its own depth as the map stores it

vec3 StaticShadowPoint(vec4 world) {
  vec4 q = _ShadowVPMatrix * world;
  float w = abs(q.w) > 1e-6 ? q.w : 1.0;
  return vec3(vec2(q.x, -q.y) / w * 0.5 + 0.5, 1.0 - (_ShadowVMatrix * world).z * _OneOverFarPlane);
}
