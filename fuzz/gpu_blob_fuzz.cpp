// The baked animation blob reader on arbitrary bytes: it reads a blob or refuses it with a
// BlobFormatError, never reads past the end, and never allocates for a count the bytes cannot
// hold. What it reads is consistent: one start frame, loop flag and event list per clip, and
// every event id below the number of events.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Animation/Gpu/AnimationBlob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace VORN::ZQ_AnimationSystem;
  const std::span<const std::uint8_t> bytes(data, size);
  for (const bool textureHeld : {false, true}) {
    try {
      const AnimationBlob blob = ReadAnimationBlob(bytes, "fuzz", {}, "fuzz_anim", textureHeld);
      const AnimationInfo& info = blob.Info;
      const auto clips = static_cast<std::size_t>(info.ClipCount);
      if (clips == 0 || info.ClipStartFrame.size() != clips || info.IsLoopClip.size() != clips ||
          info.EventList.size() != clips || info.DynamicAttachmentMatList.size() != clips ||
          info.ClipRealIdDict.size() != clips) {
        __builtin_trap();
      }
      for (const auto& [name, entry] : info.EventDict) {
        if (entry.first < 0 || static_cast<std::size_t>(entry.first) >= info.EventDict.size()) __builtin_trap();
      }
      if (blob.Texture.has_value() == textureHeld) __builtin_trap();
      if (blob.Texture && blob.Texture->Texels.size() !=
                              static_cast<std::size_t>(blob.Texture->Width) * static_cast<std::size_t>(blob.Texture->Height) * 8) {
        __builtin_trap();
      }
    } catch (const BlobFormatError&) {
      // Refused: the expected answer to most inputs.
    }
  }
  return 0;
}
