#pragma once
// Fixed arrays stored inline in plain records: BlittableArray4<T> and BlittableArray8<T>.
//
// All slots always exist (there is no count); owners mark an empty slot by a value of their own
// and keep empty slots zero-filled, since every slot takes part in the byte image, equality and
// hash. An index outside the slots raises IndexOutOfRangeException ("Index {0} is out of range
// [0, {1})") and reads or writes nothing; negative indices fail like indices past the end.
// References into an array stay valid while the array stays where it is.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>

#include "math/Utilities/Blittable/Serialization.h"

namespace VORN::Engine::Common {

class IndexOutOfRangeException : public std::out_of_range {
 public:
  IndexOutOfRangeException(std::int32_t index, std::int32_t count)
      : std::out_of_range("Index " + std::to_string(index) + " is out of range [0, " + std::to_string(count) + ")") {}
};

template <class T>
struct BlittableArray4 {
  static constexpr std::int32_t SizeLimit = 4;

  T m_item0{};
  T m_item1{};
  T m_item2{};
  T m_item3{};

  constexpr std::int32_t Length() const noexcept { return SizeLimit; }

  // Slot `index`; read through a const array, read or write through a mutable one.
  T& operator[](std::int32_t index) { return Slot(*this, index); }
  const T& operator[](std::int32_t index) const { return Slot(const_cast<BlittableArray4&>(*this), index); }

 private:
  static T& Slot(BlittableArray4& values, std::int32_t index) {
    switch (static_cast<std::uint32_t>(index)) {
      case 0: return values.m_item0;
      case 1: return values.m_item1;
      case 2: return values.m_item2;
      case 3: return values.m_item3;
      default: throw IndexOutOfRangeException(index, SizeLimit);
    }
  }
};

template <class T>
struct BlittableArray8 {
  static constexpr std::int32_t SizeLimit = 8;

  T m_item0{};
  T m_item1{};
  T m_item2{};
  T m_item3{};
  T m_item4{};
  T m_item5{};
  T m_item6{};
  T m_item7{};

  // A reference to slot `index` of the caller's array: writing through it changes the array in
  // place, so large elements are compared, written and read without copies.
  static T& GetItemReference(BlittableArray8& values, std::int32_t index) {
    switch (static_cast<std::uint32_t>(index)) {
      case 0: return values.m_item0;
      case 1: return values.m_item1;
      case 2: return values.m_item2;
      case 3: return values.m_item3;
      case 4: return values.m_item4;
      case 5: return values.m_item5;
      case 6: return values.m_item6;
      case 7: return values.m_item7;
      default: throw IndexOutOfRangeException(index, SizeLimit);
    }
  }
  static const T& GetItemReference(const BlittableArray8& values, std::int32_t index) {
    return GetItemReference(const_cast<BlittableArray8&>(values), index);
  }

  T& operator[](std::int32_t index) { return GetItemReference(*this, index); }
  const T& operator[](std::int32_t index) const { return GetItemReference(*this, index); }

  // True when every slot, empty ones included, has the same byte image as the slot of `other`
  // at the same index.
  bool Equals(const BlittableArray8& other) const {
    for (std::int32_t i = 0; i < SizeLimit; ++i) {
      if (!Serialization::Equals(GetItemReference(*this, i), GetItemReference(other, i))) return false;
    }
    return true;
  }
  friend bool operator==(const BlittableArray8& a, const BlittableArray8& b) { return a.Equals(b); }
};

template <class T>
constexpr auto RawFields(const BlittableArray4<T>*) {
  using A = BlittableArray4<T>;
  return std::tuple{&A::m_item0, &A::m_item1, &A::m_item2, &A::m_item3};
}

template <class T>
constexpr auto RawFields(const BlittableArray8<T>*) {
  using A = BlittableArray8<T>;
  return std::tuple{&A::m_item0, &A::m_item1, &A::m_item2, &A::m_item3,
                    &A::m_item4, &A::m_item5, &A::m_item6, &A::m_item7};
}

}  // namespace VORN::Engine::Common
