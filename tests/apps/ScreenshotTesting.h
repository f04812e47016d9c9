#pragma once
// What the tests of the commands' headless pictures share: a screenshot file decoded, and its
// pixels read by column and row from the top.

#include <cstddef>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Engine/Data/Loading/CustomMedia.h"
#include "tests/apps/RunVorn.h"

namespace VORN::Testing {

struct Rgb {
  int r, g, b;
};

// A point outside the picture fails the test and reads as black.
inline Rgb At(const Engine::QVBridge::Texture2D& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.Width || y >= image.Height) {
    ADD_FAILURE() << "(" << x << ", " << y << ") lies outside the " << image.Width << " x " << image.Height << " picture";
    return {0, 0, 0};
  }
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) + static_cast<std::size_t>(x)) * 4;
  return {image.Pixels[at], image.Pixels[at + 1], image.Pixels[at + 2]};
}

// Pixels in the rectangle [x0, x1) x [y0, y1) that `match` accepts.
template <class Match>
int Count(const Engine::QVBridge::Texture2D& image, int x0, int y0, int x1, int y1, Match match) {
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) count += match(At(image, x, y)) ? 1 : 0;
  return count;
}

// The picture in `file`, or null when there is none.
inline std::shared_ptr<Engine::QVBridge::Texture2D> Screenshot(const std::filesystem::path& file) {
  const std::string bytes = ReadText(file);
  if (bytes.empty()) return nullptr;
  return Engine::QVBridge::DecodeImage(bytes);
}

}  // namespace VORN::Testing
