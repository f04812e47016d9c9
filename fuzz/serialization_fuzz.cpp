// Byte images read from replay data: any bytes at any offset either read cleanly or are refused
// with std::out_of_range, and whatever was read images back to a stable canonical form.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <vector>

#include "math/Utilities/Blittable/BlittableArray.h"
#include "math/Utilities/Blittable/BlittableNullable.h"
#include "math/Utilities/Blittable/Serialization.h"
#include "platform/types/Vector.h"

namespace {

using VORN::Engine::Common::BlittableArray4;
using VORN::Engine::Common::BlittableArray8;
using VORN::Engine::Common::BlittableNullable;
using VORN::Engine::Common::Bool;
using VORN::Engine::Common::Serialization;
using VORN::Engine::Common::FixedPointMath::FP;

// The fixed underlying type makes every int32 a valid Kind, so arbitrary bytes may hold values
// with no enumerator.
enum class Kind : std::int32_t { A = 1 };

struct Record {
  std::int32_t Id;
  FP Value;
  bool Flag;
  FP After;
  Bool Small;
  std::int16_t Short;
  Kind Type;
};
// The pointer is unnamed and only selects the overload by type; the tuple names every field of
// Record in declaration order.
constexpr auto RawFields(const Record*) {
  return std::tuple{&Record::Id, &Record::Value, &Record::Flag, &Record::After, &Record::Small, &Record::Short,
                    &Record::Type};
}

struct Waypoint {
  FP x, y, z;
};
constexpr auto RawFields(const Waypoint*) { return std::tuple{&Waypoint::x, &Waypoint::y, &Waypoint::z}; }

// A refusal is accepted only for a negative offset, or an end past the buffer or past the int32
// maximum; refusing a value that fits aborts.
template <class T>
void Check(std::span<const std::uint8_t> bytes, std::int32_t offset) {
  T value{};
  try {
    Serialization::ParseFrom(bytes, offset, value);
  } catch (const std::out_of_range&) {
    // A negative offset wraps here: -4 plus a 4-byte size gives 0, which looks as if it fits, so
    // the sign test below is needed too.
    const std::size_t end = static_cast<std::size_t>(offset) + Serialization::SizeOf<T>();
    const bool fits = end <= bytes.size() && end <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    if (offset >= 0 && fits) std::abort();
    return;
  }
  // The image is compared with its own second round, not with the input bytes, so the input need
  // not be canonical.
  std::vector<std::uint8_t> image = Serialization::ToByteArray(value);
  T again = Serialization::FromByteArray<T>(image);
  if (!Serialization::Equals(value, again) || Serialization::ToByteArray(again) != image) std::abort();
  // The hash must depend on the image bytes alone.
  if (Serialization::GetSerializedHashCode(value) != Serialization::HashBytes(image)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly four bytes pass, leaving an empty span to read from.
  if (size < 4) return 0;
  std::int32_t offset;
  // Copied because data need not be aligned for an int32.
  std::memcpy(&offset, data, 4);
  std::span<const std::uint8_t> bytes(data + 4, size - 4);
  // Mostly small offsets, sometimes the raw (possibly negative or huge) value.
  std::int32_t small = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) % 64u);
  // The unsigned remainder keeps the first offset in 0 to 63: -1 becomes 4294967295, then 63.
  for (std::int32_t at : {small, offset}) {
    Check<bool>(bytes, at);
    Check<std::int32_t>(bytes, at);
    Check<float>(bytes, at);
    Check<VORN::Platform::Vector3>(bytes, at);
    Check<Record>(bytes, at);
    Check<BlittableArray8<Waypoint>>(bytes, at);
    Check<BlittableArray4<Record>>(bytes, at);
    Check<BlittableNullable<Waypoint>>(bytes, at);
  }
  return 0;
}
