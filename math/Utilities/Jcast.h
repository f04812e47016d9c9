#pragma once
// Jcast: lenient typed readers of JSON values (level files, map data, project metadata).
//
// Each reader accepts every JSON kind that can sensibly stand for its target and converts it;
// any other kind is reported to the engine log at error level and read as zero, false, the
// empty text or the zero vector, so that loading goes on. The conversions decide what a level's
// numbers become in the simulation:
//   * a number written with a decimal point or an exponent is a Double, any other number an Int
//     when it fits in 32 bits, else a Long (integers beyond the signed 64-bit range are read as
//     Doubles);
//   * Int and Long become FP through single precision, a Double through double precision;
//   * a Double is truncated toward zero for integer targets and saturates at the target's
//     limits (NaN reads 0); for FP, numbers beyond FP's range saturate to the int64 limits.
// The readers work on nlohmann::json and nlohmann::ordered_json values. Stateless; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "math/FP.h"
#include "platform/types/Vector.h"

#include "math/FVector2.h"
#include "math/FVector.h"
#include "math/FVector4.h"
#include "math/FQuaternion.h"

namespace VORN::Engine::Common {

// The kinds of JSON value; their names appear in the messages.
enum class JsonType { None, Object, Array, String, Int, Long, Double, Boolean };

std::string_view ToString(JsonType type) noexcept;

template <class Json>
JsonType GetJsonType(const Json& value) noexcept;

struct FRangeInterval {
  FixedPointMath::FP Min;
  FixedPointMath::FP Max;
};

template <class T>
struct RangeInterval {
  T Min{};
  T Max{};
};

// Fixed-point vector types that Jcast reads from arrays of numbers. A specialisation gives
// Count (array length), Name (as the messages name the type) and FromArray (components in
// order; zeros for the zero vector). The engine's vector types specialise it below.
template <class V>
struct FixedVectorTraits;

template <class V>
concept FixedVector = requires {
  { FixedVectorTraits<V>::Count } -> std::convertible_to<std::size_t>;
  FixedVectorTraits<V>::Name;
};

struct Jcast {
  using FPType = FixedPointMath::FP;

  // ---- Scalars ----
  template <class Json> static std::uint8_t Byte(const Json& data);
  template <class Json> static std::int32_t Int32(const Json& data);
  template <class Json> static std::uint32_t Uint32(const Json& data);
  template <class Json> static std::int64_t Int64(const Json& data);
  template <class Json> static std::uint64_t Uint64(const Json& data);
  template <class Json> static float Float(const Json& data);
  template <class Json> static double Double(const Json& data);
  template <class Json> static bool Bool(const Json& data);
  template <class Json> static std::string String(const Json& data);
  template <class Json> static FPType FP(const Json& data);

  // ---- Keyed forms: the default when `data` is not an object, lacks `key`, or holds null there ----
  template <class Json> static std::int32_t Int32(const Json& data, std::string_view key, std::int32_t defaultValue);
  template <class Json> static std::string String(const Json& data, std::string_view key, std::string defaultValue);
  template <class Json> static FPType FP(const Json& data, std::string_view key, FPType defaultValue);

  // ---- Arrays of an exact count ----
  // N FP values read from an array; `typeName` names the target in the messages.
  template <std::size_t N, class Json> static std::array<FPType, N> FpArray(const Json& data, std::string_view typeName);
  template <std::size_t N, class Json> static std::array<float, N> FloatArray(const Json& data, std::string_view typeName);

  template <FixedVector V, class Json>
  static V ReadFixedVector(const Json& data) {
    using Traits = FixedVectorTraits<V>;
    return Traits::FromArray(FpArray<Traits::Count>(data, Traits::Name));
  }

  template <class Json> static FixedPointMath::FVector2 FVector2(const Json& data) {
    return ReadFixedVector<FixedPointMath::FVector2>(data);
  }
  template <class Json> static FixedPointMath::FVector FVector(const Json& data) {
    return ReadFixedVector<FixedPointMath::FVector>(data);
  }
  template <class Json> static FixedPointMath::FVector4 FVector4(const Json& data) {
    return ReadFixedVector<FixedPointMath::FVector4>(data);
  }
  template <class Json> static FixedPointMath::FQuaternion FQuaternion(const Json& data) {
    return ReadFixedVector<FixedPointMath::FQuaternion>(data);
  }

  template <class Json> static Common::FRangeInterval FRangeInterval(const Json& data);
  template <class Json> static RangeInterval<std::int32_t> IntRangeInterval(const Json& data);
  template <class Json> static Platform::Vector2 Vector2(const Json& data);
  template <class Json> static Platform::Vector3 Vector3(const Json& data);
  template <class Json> static Platform::Vector4 Vector4(const Json& data);

  // The FP readings of items 0, 1, ... of an array, at most `maxCount` of them unless it is
  // negative; nullopt (after an error) when `jsonArray` is not an array.
  template <class Json> static std::optional<std::vector<FPType>> FpList(const Json& jsonArray, std::int32_t maxCount);
};

// Readers of one member of a JSON object that say whether it was there and of the right kind.
// `json` may be null. They log nothing.
struct NorvikExtensions {
  // When `json` is an object with the member `key`: value = that member, and the result is
  // whether it is not null. Otherwise value = nullptr and false.
  template <class Json>
  static bool TryGetValue(const Json* json, std::string_view key, const Json*& value);
  template <class Json>
  static bool TryGetString(const Json* json, std::string_view key, std::optional<std::string>& value);
  // An Int (as is), a Long (low 32 bits) or a Double (truncated, saturating).
  template <class Json>
  static bool TryGetInt(const Json* json, std::string_view key, std::int32_t& value);
  template <class Json>
  static std::optional<std::string> GetString(const Json* json, std::string_view key);
  template <class Json>
  static std::int32_t GetInt(const Json* json, std::string_view key);
};

namespace Detail {
// Double to integer: truncated toward zero, saturating at the limits of I; NaN gives 0.
template <class I>
I TruncateSaturating(double value) noexcept;
}  // namespace Detail

// ---- The engine's fixed-point vector types ----
template <>
struct FixedVectorTraits<FixedPointMath::FVector2> {
  static constexpr std::size_t Count = 2;
  static constexpr std::string_view Name = "FVector2";
  static FixedPointMath::FVector2 FromArray(const std::array<FixedPointMath::FP, 2>& v) { return {v[0], v[1]}; }
};
template <>
struct FixedVectorTraits<FixedPointMath::FVector> {
  static constexpr std::size_t Count = 3;
  static constexpr std::string_view Name = "FVector3";
  static FixedPointMath::FVector FromArray(const std::array<FixedPointMath::FP, 3>& v) { return {v[0], v[1], v[2]}; }
};
template <>
struct FixedVectorTraits<FixedPointMath::FVector4> {
  static constexpr std::size_t Count = 4;
  static constexpr std::string_view Name = "FVector4";
  static FixedPointMath::FVector4 FromArray(const std::array<FixedPointMath::FP, 4>& v) {
    return {v[0], v[1], v[2], v[3]};
  }
};
template <>
struct FixedVectorTraits<FixedPointMath::FQuaternion> {
  static constexpr std::size_t Count = 4;
  static constexpr std::string_view Name = "FQuaternion";
  static FixedPointMath::FQuaternion FromArray(const std::array<FixedPointMath::FP, 4>& v) {
    return {v[0], v[1], v[2], v[3]};
  }
};

}  // namespace VORN::Engine::Common
