#pragma once
// Images and sounds a module brings: decoded textures, sprites made from them, and audio clips.
// Images are PNG or JPEG (told apart by their first bytes); sounds are WAV, Ogg Vorbis or MP3.
// Decoders bound what they produce (MediaLimits.h): an image of at most MaxImageSide pixels a
// side and MaxImagePixels pixels, a sound of at most MaxAudioSamples samples; a level's own media
// are decoded against a MediaBudget as well.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Engine/Data/Loading/MediaLimits.h"
#include "platform/assets/Asset.h"

namespace VORN::Engine::QVBridge {

// What a decoder throws: the text says what is wrong with the data.
class MediaDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A file refused for one of the bounds of MediaLimits.h, which the text names.
class MediaBoundError : public MediaDecodeError {
 public:
  using MediaDecodeError::MediaDecodeError;
};

// What one level's own media may still decode to (MaxCustomMediaDecodedBytes in all). A decoder
// takes its share before it decodes, from the size the file's header gives, and a sound again as
// its samples come (a compressed stream's length is an estimate). Not shared between threads:
// the loader decodes one file at a time.
class MediaBudget {
 public:
  explicit MediaBudget(std::size_t bytes = MaxCustomMediaDecodedBytes) noexcept : m_left(bytes) {}
  std::size_t Left() const noexcept { return m_left; }
  // Throws MediaBoundError naming the bound when `bytes` more do not fit; takes nothing.
  void Check(std::size_t bytes) const;
  // Takes `bytes`; throws as Check when they do not fit.
  void Take(std::size_t bytes);
  // Takes whatever `bytes` of already decoded media there are (all of it, or down to nothing).
  void TakeDecoded(std::size_t bytes) noexcept { m_left = bytes < m_left ? m_left - bytes : 0; }

 private:
  std::size_t m_left;
};

// How an image is bounded beyond the decoders' own limits: its side, and the level's budget.
struct ImageBounds {
  int MaxSide = MaxImageSide;
  MediaBudget* Budget = nullptr;  // none: only the side and MaxImagePixels
};
// The bounds of a level's own image (MaxCustomImageSide, the level's budget).
inline ImageBounds LevelImageBounds(MediaBudget& budget) { return {MaxCustomImageSide, &budget}; }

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

// Decodes PNG or JPEG bytes. Throws MediaDecodeError (MediaBoundError for a bound), before the
// pixels are decoded when the header shows the image is too large.
std::shared_ptr<Texture2D> DecodeImage(std::string_view bytes, ImageBounds bounds = {});
// Sets the filter to trilinear; the sprite covers the whole texture, pivot at its centre, 100
// pixels a world unit.
std::shared_ptr<Sprite> ConvertCustomImageToSprite(std::shared_ptr<Texture2D> texture);

// ".wav", ".ogg" and ".mp3", compared exactly; none for any other extension.
std::optional<AudioType> AudioTypeFromExtension(std::string_view extension);
// Decodes sound bytes. With `expected`, the stream must be of that type. Samples are taken from
// `budget` when one is given. A sample that is not a finite number refuses the sound; finite
// samples outside [-1, 1] (a float WAV may hold any) are clamped. Throws MediaDecodeError
// (MediaBoundError for a bound).
std::shared_ptr<AudioClip> DecodeAudio(std::string_view bytes, std::optional<AudioType> expected,
                                       MediaBudget* budget = nullptr);
// The decoded bytes a loaded image or sound holds (its pixels or samples).
std::size_t DecodedBytes(const Texture2D& texture) noexcept;
std::size_t DecodedBytes(const AudioClip& clip) noexcept;

// A custom image or sound, once loaded, and the name and kind a level's custom media are held by.
using CustomAsset = std::variant<std::shared_ptr<Sprite>, std::shared_ptr<AudioClip>>;
using CustomAssetMap = std::map<std::string, CustomAsset>;

enum class CustomAssetType { Image, Audio };
struct CustomAssetKey {
  std::string Name;
  CustomAssetType Type = CustomAssetType::Image;
  friend auto operator<=>(const CustomAssetKey&, const CustomAssetKey&) = default;
};

}  // namespace VORN::Engine::QVBridge
