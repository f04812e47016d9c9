#pragma once
// The baked animation blob of a GPU-animated model: reading it into an AnimationInfo and an
// AnimationTexture.
//
// Layout (little-endian; int32 signed; float32 IEEE single; bool one byte, 0 false; a string is
// its UTF-8 byte length as unsigned LEB128 followed by the bytes; a matrix is 16 float32 in row
// order, the translation in m03, m13, m23):
//   clipCount int32 (at least 1), then per clip: name string, animationIndex int32,
//     textureIndex int32, totalFrame int32, fps float32, rootMotion bool, wrapMode int32 (2 loops)
//   eventCount int32, then per event: clipIndex int32, name string, triggerFrame int32,
//     eventType int32
//   attachmentCount int32 (0 or less: none), then per attachment: name string, clipCount int32
//     (the model's clip count), then per clip: n int32 and n matrices
//   extraCount int32 and that many matrices (skipped)
//   blockWidth, blockHeight, width, height, byteCount int32, then byteCount texel bytes
//     (width x height texels of four half floats, so byteCount = width x height x 8)
//
// The blob comes from an asset file, so nothing in it is trusted: every count, string length and
// byte count is checked against what is left of the blob before anything is allocated for it,
// and every failure is a BlobFormatError saying what was wrong where. Nothing reads past the end.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Gpu/AnimationInfo.h"
#include "platform/host/Renderer.h"

namespace VORN::ZQ_AnimationSystem {

class BlobFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bone texture of one blob: the texel bytes as baked and the sizes the shaders need.
struct AnimationTexture {
  std::string Name;  // the blob asset's name
  // The uploaded texture (0 until the host uploads it, or when no upload hook is installed).
  Platform::Host::TextureId BoneTexture = 0;
  std::int32_t BlockWidth = 0;
  std::int32_t BlockHeight = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint8_t> Texels;  // Width x Height x 8 bytes: four half floats per texel
};

// A bounds-checked little-endian cursor over a blob.
class BlobReader {
 public:
  explicit BlobReader(std::span<const std::uint8_t> bytes) noexcept : m_bytes(bytes) {}

  std::size_t Position() const noexcept { return m_position; }
  std::size_t Remaining() const noexcept { return m_bytes.size() - m_position; }

  // Each read names what it reads (`what`) for the error when the blob ends first.
  std::int32_t ReadInt32(std::string_view what);
  float ReadFloat(std::string_view what);
  bool ReadBool(std::string_view what);
  // A LEB128 length (at most five bytes, at most INT32_MAX) and that many bytes of valid UTF-8.
  std::string ReadString(std::string_view what);
  // `count` bytes, unchanged.
  std::span<const std::uint8_t> ReadBytes(std::size_t count, std::string_view what);
  void Skip(std::size_t count, std::string_view what);

  // Refuses a count that is negative or that, at `bytesEach` bytes at least per element, cannot
  // fit in what is left; so a huge count never turns into a huge allocation.
  void CheckCount(std::int32_t count, std::size_t bytesEach, std::string_view what) const;

 private:
  [[noreturn]] void Truncated(std::size_t needed, std::string_view what) const;

  std::span<const std::uint8_t> m_bytes;
  std::size_t m_position = 0;
};

// The fixed clip id of a name ("attack" 0, "idle" 2, "walk" 3, ...), or nothing for a name that
// gets its id from the counter.
std::optional<std::int32_t> FixedClipId(std::string_view clipName) noexcept;
// Unknown clip names get ids from this value up, in clip file order.
inline constexpr std::int32_t FirstCounterClipId = 100;
// Playback runs at this rate whatever a clip's fps says.
inline constexpr float BakedFramesPerSecond = 30.0f;

// The 32-bit hash of model and clip names (FNV-1a).
std::int32_t NameHash(std::string_view name) noexcept;

// Reads the clip, event and attachment records (steps up to the extra matrices).
std::vector<AnimationClipInfo> ReadAnimationInfo(BlobReader& reader);
// Builds the model information from the clips: ids, loop flags, frame counts, events and
// attachment matrices. Throws BlobFormatError for no clips or two clips with one id.
AnimationInfo CreateAnimationInfo(std::vector<AnimationClipInfo> clips, std::string prefabName,
                                  std::vector<Platform::Vector3> attachmentBindpose);
// ClipStartFrame[i] = the frames of clips 0 .. i-1 (their place in the bone texture).
void BuildClipStartFrame(AnimationInfo& info);
// Event ids over all clips in index order; throws BlobFormatError for a repeated event name.
void BuildAnimationEventDict(AnimationInfo& info);
// Reads the extra matrices' count and skips them.
void SkipExtraMatrices(BlobReader& reader);
// Reads the bone texture. When `alreadyHeld` only the block sizes are read and nothing is
// returned (the first texture of a blob stays). Otherwise checks byteCount = width x height x 8.
std::optional<AnimationTexture> ReadTexture(BlobReader& reader, const std::string& blobName, bool alreadyHeld);

struct AnimationBlob {
  AnimationInfo Info;
  std::optional<AnimationTexture> Texture;  // none when the texture was already held
};

// The whole blob, in the order above.
AnimationBlob ReadAnimationBlob(std::span<const std::uint8_t> bytes, std::string prefabName,
                                std::vector<Platform::Vector3> attachmentBindpose, const std::string& blobName,
                                bool textureHeld);

}  // namespace VORN::ZQ_AnimationSystem
