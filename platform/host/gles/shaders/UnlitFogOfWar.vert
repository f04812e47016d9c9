#version 300 es
// "Unlit/FogOfWar": a drawn region's quad lying flat over the ground. The instance matrix scales
// the unit ground quad to the region's sizes; the fragment shader draws its outline.
// Per-instance values are vertex attributes when drawn instanced (INSTANCING_ON), uniforms
// otherwise.
#ifdef INSTANCING_ON
#define PER_INSTANCE in
#else
#define PER_INSTANCE uniform
#endif
uniform mat4 u_viewProjection;
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv0;
PER_INSTANCE mat4 worldMatrix;
out vec2 v_uv;
out vec2 v_size;

void main() {
  v_uv = a_uv0;
  // The quad's extents along its own x and z in world units.
  v_size = vec2(length(worldMatrix[0].xyz), length(worldMatrix[2].xyz));
  gl_Position = u_viewProjection * (worldMatrix * vec4(a_position, 1.0));
}
