// The baked pose of a vertex, spliced into the animated vertex shaders where they say
// "// @skinning". The bone texture holds, per frame, a block of _boneTextureBlockHeight rows
// starting at row frame x _boneTextureBlockHeight, and per joint _boneTextureBlockWidth (3)
// texels: rows 0, 1 and 2 of the joint's skinning matrix (row 3 is 0 0 0 1). A vertex follows
// one joint rigidly: its index is the x of the second texture coordinate set.
uniform highp sampler2D _boneTexture;
uniform int _boneTextureWidth;
uniform int _boneTextureHeight;
uniform int _boneTextureBlockWidth;
uniform int _boneTextureBlockHeight;

mat4 BoneMatrix(float frame, float joint) {
  int x = int(joint + 0.5) * max(_boneTextureBlockWidth, 3);
  int y = int(frame + 0.5) * max(_boneTextureBlockHeight, 1);
  ivec2 last = ivec2(max(_boneTextureWidth - 1, 0), max(_boneTextureHeight - 1, 0));
  vec4 r0 = texelFetch(_boneTexture, min(ivec2(x, y), last), 0);
  vec4 r1 = texelFetch(_boneTexture, min(ivec2(x + 1, y), last), 0);
  vec4 r2 = texelFetch(_boneTexture, min(ivec2(x + 2, y), last), 0);
  // GLSL matrices are built column by column.
  return mat4(r0.x, r1.x, r2.x, 0.0, r0.y, r1.y, r2.y, 0.0, r0.z, r1.z, r2.z, 0.0, r0.w, r1.w, r2.w, 1.0);
}

// The skinning matrix of the instance's frame, blended towards the next frame when there is
// one (ANIM_BLENDING).
mat4 SkinMatrix(float joint, float frame, float nextFrame, float transition) {
  mat4 pose = BoneMatrix(frame, joint);
#ifdef ANIM_BLENDING
  if (nextFrame >= 0.0) {
    mat4 next = BoneMatrix(nextFrame, joint);
    float t = clamp(transition, 0.0, 1.0);
    pose = pose * (1.0 - t) + next * t;
  }
#endif
  return pose;
}
