#pragma once
// Baking a read glTF model into the animation data blob the GPU animator plays: every clip
// sampled at a fixed frame rate into a bone texture, the clip table, the clips' events and the
// per-frame model-space matrices of the attachment nodes.
//
// Blob layout (little-endian; strings are an unsigned LEB128 byte length and UTF-8 bytes;
// matrices 16 float32 in row order, translation in m03, m13, m23):
//   int32 clipCount; per clip: string name, int32 animationIndex (the clip's index), int32
//   textureIndex (0), int32 totalFrame, float32 fps, bool rootMotion (0), int32 wrapMode (2 loops,
//   1 plays once);
//   int32 eventCount; per event: int32 clipIndex, string name, int32 triggerFrame, int32 type (0);
//   int32 attachmentCount; per attachment: string name, int32 clipCount, per clip int32 n and n
//   matrices;
//   int32 extraCount (0);
//   int32 blockWidth, int32 blockHeight, int32 width, int32 height, int32 byteCount, texel bytes.
//
// Bone texture: four half floats (RGBA) per texel, 8 bytes, row after row. Row f (the bytes from
// f x width x 8 on, texel y = f) is texture frame f: the clips' frames one after another in clip order (a clip's first
// row is the sum of the frame counts of the clips before it). Within a row, joint j takes texels
// 3j, 3j+1 and 3j+2: rows 0, 1 and 2 of its skinning matrix (model-space pose times inverse bind
// matrix), the bottom row being (0, 0, 0, 1). So width = 3 x joint count, height = the total
// frame count, blockWidth = 3 (texels per joint) and blockHeight = 1 (rows per frame).
//
// Frames: frame i of a clip is its pose at i / fps seconds. A looping clip of duration d has
// round(d x fps) frames (its last frame is followed by its first), at least 1; a clip that plays
// once has round(d x fps) + 1, so its last frame is its final pose. Keys before the first or after
// the last key time hold the first or last value.
//
// Clip options ride in the animation's extras: {"loop": bool (default false), "events": [{"name":
// string, "time": seconds}, ...]}; an event becomes due at frame round(time x fps), clamped to the
// clip. Attachments are the named nodes that are not joints but lie under one, in node order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Animation/Gltf/GltfModel.h"

namespace VORN::ZQ_AnimationSystem::Gltf {

inline constexpr int BakeFramesPerSecond = 30;
// The largest bone texture side, in texels: the size every GLES 3 device can sample.
inline constexpr std::int64_t MaxBoneTextureSize = 2048;
// The most bytes of attachment matrices in one blob.
inline constexpr std::int64_t MaxAttachmentBytes = std::int64_t{64} << 20;

// A node's local transform at `time` in `clip` (its rest transform where the clip has no keys).
Transform SampleNode(const GltfModel& model, const GltfClip& clip, std::int32_t node, float time);
// Every node's model-space matrix at `time` in `clip`.
std::vector<Matrix> PoseNodeMatrices(const GltfModel& model, const GltfClip& clip, float time);
// The number of frames a clip is baked into (see above).
std::int32_t BakedFrameCount(const GltfClip& clip, bool loop);
// The attachment nodes of the model, in node order.
std::vector<std::int32_t> AttachmentNodes(const GltfModel& model);

// The nearest half float (round to nearest even; overflow to infinity).
std::uint16_t FloatToHalf(float value);

// The blob of the model. Throws GltfError naming the model when it has no skin or no clips, a
// clip's extras are malformed, two clips or two events share a name, the bone texture would be
// larger than MaxBoneTextureSize on a side (682 joints, 2,048 frames in all), or the attachment
// matrices larger than MaxAttachmentBytes.
std::vector<std::byte> BakeAnimationBlob(const GltfModel& model);

}  // namespace VORN::ZQ_AnimationSystem::Gltf
