#pragma once
// Images and sounds a module brings: decoded textures, sprites made from them, and audio clips.
// Images are PNG or JPEG (told apart by their first bytes); sounds are WAV, Ogg Vorbis or MP3.
// Decoders bound what they produce: an image of at most MaxImageSide pixels a side and
// MaxImagePixels pixels, a sound of at most MaxAudioSamples samples.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"

namespace VORN::Engine::QVBridge {

inline constexpr int MaxImageSide = 16384;
inline constexpr std::size_t MaxImagePixels = std::size_t{64} << 20;
inline constexpr std::size_t MaxAudioSamples = std::size_t{256} << 20;

// What a decoder throws: the text says what is wrong with the data.
class MediaDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class FilterMode { Point, Bilinear, Trilinear };

struct Texture2D {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // RGBA, 8 bits a channel, rows from the top
  FilterMode Filter = FilterMode::Bilinear;
};

struct SpriteRect {
  float X = 0, Y = 0, Width = 0, Height = 0;
};

// Registered as the asset type "Sprite": a listed sprite asset is an image file.
class Sprite : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "Sprite";
  static constexpr std::string_view BaseTypeName = "Object";
  std::shared_ptr<Texture2D> Texture;
  SpriteRect Rect;
  float PivotX = 0.5f, PivotY = 0.5f;  // relative to the rectangle
  float PixelsPerUnit = 100.0f;

  float WorldWidth() const { return Rect.Width / PixelsPerUnit; }
  float WorldHeight() const { return Rect.Height / PixelsPerUnit; }

  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

enum class AudioType { Wav, OggVorbis, Mpeg };

// Registered as the asset type "AudioClip": a listed clip is a sound file of any of the types.
class AudioClip : public Platform::Asset {
 public:
  static constexpr std::string_view TypeName = "AudioClip";
  static constexpr std::string_view BaseTypeName = "Object";
  AudioType Type = AudioType::Wav;
  int Channels = 0;
  int Frequency = 0;
  std::vector<float> Samples;  // interleaved, in [-1, 1]

  std::size_t FrameCount() const { return Channels > 0 ? Samples.size() / static_cast<std::size_t>(Channels) : 0; }

  static std::shared_ptr<Platform::Asset> FromFile(std::string contents);
};

// Makes the asset system know "Sprite" and "AudioClip" (idempotent).
void RegisterMediaAssetTypes();

// Decodes PNG or JPEG bytes. Throws MediaDecodeError.
std::shared_ptr<Texture2D> DecodeImage(std::string_view bytes);
// Sets the filter to trilinear; the sprite covers the whole texture, pivot at its centre, 100
// pixels a world unit.
std::shared_ptr<Sprite> ConvertCustomImageToSprite(std::shared_ptr<Texture2D> texture);

// ".wav", ".ogg" and ".mp3", compared exactly; none for any other extension.
std::optional<AudioType> AudioTypeFromExtension(std::string_view extension);
// Decodes sound bytes. With `expected`, the stream must be of that type. Throws MediaDecodeError.
std::shared_ptr<AudioClip> DecodeAudio(std::string_view bytes, std::optional<AudioType> expected);

}  // namespace VORN::Engine::QVBridge
