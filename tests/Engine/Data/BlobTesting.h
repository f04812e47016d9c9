// Helpers for the blob record tests.
#pragma once

#include <cstddef>

namespace VORN::Test {

// True when every byte of the record is zero (a slot or sub-record that building left alone).
template <class T>
bool AllZero(const T& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

}  // namespace VORN::Test
