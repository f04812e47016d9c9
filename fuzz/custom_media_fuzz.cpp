// A level's own images and sounds: arbitrary bytes either decode within the bounds of a level's
// media (a side of at most MaxCustomImageSide, every sample a number in [-1, 1], no more than the
// budget) or are refused with a MediaDecodeError saying why; the budget never goes below zero
// and shrinks by exactly what was decoded.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Engine/Data/Loading/CustomMedia.h"

namespace {

using namespace VORN::Engine::QVBridge;

template <class Decode>
void Try(Decode&& decode) {
  try {
    decode();
  } catch (const MediaDecodeError& e) {
    if (*e.what() == '\0') __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A budget small enough that the fuzzer meets it (64 MiB: a 4096 x 4096 image).
  MediaBudget budget(std::size_t{64} << 20);
  Try([&] {
    const std::size_t before = budget.Left();
    const auto texture = DecodeImage(bytes, LevelImageBounds(budget));
    if (texture->Width <= 0 || texture->Height <= 0 || texture->Width > MaxCustomImageSide ||
        texture->Height > MaxCustomImageSide || before - budget.Left() != DecodedBytes(*texture)) {
      __builtin_trap();
    }
  });
  for (const auto type : {AudioType::Wav, AudioType::OggVorbis, AudioType::Mpeg}) {
    Try([&] {
      const std::size_t before = budget.Left();
      const auto clip = DecodeAudio(bytes, type, &budget);
      if (before - budget.Left() != DecodedBytes(*clip)) __builtin_trap();
      for (const float sample : clip->Samples)
        if (!(sample >= -1.0f && sample <= 1.0f)) __builtin_trap();
    });
  }
  return 0;
}
