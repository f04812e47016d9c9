#pragma once
// The bounds images and sounds are decoded within. A level's own media (the files under its
// folder's Assets/Images and Assets/Sounds, or the raw media a package hands over) come from
// outside: each file is bounded, and so is what all of one level's media decode to together, so
// that a few small files that decode to gigabytes are refused before they are decoded. What a
// real level brings is a few icons and portraits and a few short sounds: some tens of MiB decoded.

#include <cstddef>

namespace VORN::Engine::QVBridge {

// Any image or sound the decoders read (the catalogue's own as well).
inline constexpr int MaxImageSide = 16384;
inline constexpr std::size_t MaxImagePixels = std::size_t{64} << 20;
inline constexpr std::size_t MaxAudioSamples = std::size_t{256} << 20;
// Scans of a progressive JPEG: an encoder writes about ten; each scan passes over the whole image.
inline constexpr int MaxJpegScans = 64;

// A level's own media, per file: an image file's bytes and its side in pixels, a sound file's bytes.
inline constexpr std::size_t MaxCustomImageBytes = std::size_t{16} << 20;
inline constexpr int MaxCustomImageSide = 4096;
inline constexpr std::size_t MaxCustomSoundBytes = std::size_t{64} << 20;
// All of one level's media together, decoded: 4 bytes a pixel, 4 bytes a sample (four 4096 x
// 4096 images, or 25 minutes of stereo sound at 44.1 kHz).
inline constexpr std::size_t MaxCustomMediaDecodedBytes = std::size_t{256} << 20;

}  // namespace VORN::Engine::QVBridge
