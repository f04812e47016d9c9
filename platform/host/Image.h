#pragma once
// RGBA images of 8 bits a channel, rows from the top (as image files store them), and their
// PNG form (libpng).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace VORN::Platform::Host {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend constexpr bool operator==(const Rgba8&, const Rgba8&) = default;
};

struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> Pixels;  // Width * Height * 4 bytes, rows from the top

  // The pixel at column x of row y counted from the top; out-of-range reads give all zeros.
  Rgba8 At(int x, int y) const;
  // The pixel at screen point (x, y), y counted from the bottom as screen points are.
  Rgba8 AtScreen(int x, int y) const { return At(x, Height - 1 - y); }
};

// Borrowed pixels in the same layout.
struct ImageView {
  int Width = 0;
  int Height = 0;
  std::span<const std::uint8_t> Pixels;

  bool IsValid() const noexcept {
    return Width > 0 && Height > 0 &&
           Pixels.size() >= static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) * 4;
  }
};

inline ImageView View(const Image& image) { return {image.Width, image.Height, image.Pixels}; }

// The PNG bytes of an image (8-bit RGBA). Throws HostError for an image without pixels.
std::string EncodePng(const ImageView& image);
// Writes the PNG to `file`, replacing it. Throws HostError with the reason when it cannot.
void WritePng(const std::filesystem::path& file, const ImageView& image);

}  // namespace VORN::Platform::Host
