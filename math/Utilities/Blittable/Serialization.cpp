#include "math/Utilities/Blittable/Serialization.h"

namespace VORN::Engine::Common::Detail {

void ThrowRangeOutside(std::int64_t offset, std::size_t size, std::size_t arraySize) {
  const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
  if (offset >= 0 && end <= arraySize) {
    throw std::out_of_range("The byte range [" + std::to_string(offset) + ", " + std::to_string(end) +
                            ") ends beyond the largest 32-bit offset.");
  }
  throw std::out_of_range("The byte range [" + std::to_string(offset) + ", " +
                          std::to_string(offset + static_cast<std::int64_t>(size)) +
                          ") lies outside an array of " + std::to_string(arraySize) + " bytes.");
}

}  // namespace VORN::Engine::Common::Detail
