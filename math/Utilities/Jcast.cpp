/*
 * Converts nlohmann JSON values into numbers, strings, intervals, vectors and lists, for both json
 * and ordered_json. The numeric casts first classify the value with GetJsonType and then read it
 * through AsInt64 or AsDouble, so it does not matter how the library stored the number. In Jcast a
 * value of an unsuitable type is logged and replaced by a zero, false or empty result, or by
 * nullopt for a list. The NorvikExtensions lookups report failure through their result instead and
 * log nothing. The template bodies live here, so the macro at the end has to instantiate them for
 * both JSON types.
 */
#include "math/Utilities/Jcast.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

namespace VORN::Engine::Common {

using FixedPointMath::FP;

std::string_view ToString(JsonType type) noexcept {
  switch (type) {
    case JsonType::None: return "None";
    case JsonType::Object: return "Object";
    case JsonType::Array: return "Array";
    case JsonType::String: return "String";
    case JsonType::Int: return "Int";
    case JsonType::Long: return "Long";
    case JsonType::Double: return "Double";
    case JsonType::Boolean: return "Boolean";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return "None";
}

// Sorts numbers by size, not by storage: 2147483647 is Int, 2147483648 is Long, and
// 9223372036854775808, one past the int64 maximum, is Double.
template <class Json>
JsonType GetJsonType(const Json& value) noexcept {
  switch (value.type()) {
    case nlohmann::json::value_t::object: return JsonType::Object;
    case nlohmann::json::value_t::array: return JsonType::Array;
    case nlohmann::json::value_t::string: return JsonType::String;
    case nlohmann::json::value_t::boolean: return JsonType::Boolean;
    // Signed storage holds parsed negative numbers, but also positive ones that code put in as
    // signed integers, so both limits are tested.
    case nlohmann::json::value_t::number_integer: {
      auto v = value.template get<std::int64_t>();
      return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()
                 ? JsonType::Int
                 : JsonType::Long;
    }
    // The parser stores non-negative integers as unsigned, so this is the usual path for them.
    case nlohmann::json::value_t::number_unsigned: {
      auto v = value.template get<std::uint64_t>();
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return JsonType::Int;
      if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return JsonType::Long;
      // Calling these Double keeps AsInt64 away from values it would turn negative; the Double
      // branches then round or saturate them.
      return JsonType::Double;
    }
    case nlohmann::json::value_t::number_float: return JsonType::Double;
    // Null, binary and discarded values all end up here.
    default: return JsonType::None;
  }
}

namespace Detail {

template <class I>
I TruncateSaturating(double value) noexcept {
  static_assert(std::is_integral_v<I>);
  // NaN fails both range comparisons below and would otherwise reach the final cast.
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(value);
  // The limits of I as doubles: lowest is exact (0 or -2^(n-1)), and 2^n or 2^(n-1) is the
  // first value past the top.
  constexpr double lowest = static_cast<double>(std::numeric_limits<I>::lowest());
  // Built from halves so the result is exact: for uint32, max / 2 is 2147483647, plus 1 is 2^31,
  // doubled is 2^32. For int32 it is simply 2^31. The maximum itself would not do for int64, as it
  // rounds up to 2^63 when converted to double.
  constexpr double pastTop = std::is_signed_v<I> ? -lowest : 2.0 * (static_cast<double>(std::numeric_limits<I>::max() / 2) + 1.0);
  if (truncated >= pastTop) return std::numeric_limits<I>::max();
  if (truncated < lowest) return std::numeric_limits<I>::lowest();
  return static_cast<I>(truncated);
}

// Code outside this file can link only against the types listed here.
template std::int32_t TruncateSaturating<std::int32_t>(double) noexcept;
template std::int64_t TruncateSaturating<std::int64_t>(double) noexcept;
template std::uint32_t TruncateSaturating<std::uint32_t>(double) noexcept;
template std::uint64_t TruncateSaturating<std::uint64_t>(double) noexcept;

}  // namespace Detail

namespace {

// The numeric value of an Int, Long or Double, whatever nlohmann stored it as.
template <class Json>
std::int64_t AsInt64(const Json& data) {
  // Callers come here only after GetJsonType gave Int or Long, so an unsigned value is at most the
  // int64 maximum and the cast keeps it.
  if (data.is_number_unsigned()) return static_cast<std::int64_t>(data.template get<std::uint64_t>());
  return data.template get<std::int64_t>();
}

template <class Json>
double AsDouble(const Json& data) {
  // Must come before the next test, because is_number_integer is also true for unsigned storage;
  // read as int64, 2^63 would come out negative.
  if (data.is_number_unsigned()) return static_cast<double>(data.template get<std::uint64_t>());
  if (data.is_number_integer()) return static_cast<double>(data.template get<std::int64_t>());
  return data.template get<double>();
}

void LogInvalidType(JsonType type, std::string_view target) {
  Platform::Log::Error(fmt::format("Jcast error: Invalid JsonType <{0}> to cast to {1}.", ToString(type), target));
}

// The placeholders are numbered because the text names the target before the count: three elements
// for a Vector2 read "Invalid array size to cast to Vector2. Given 3".
void LogInvalidSize(std::size_t count, std::string_view target) {
  Platform::Log::Error(fmt::format("Jcast error: Invalid array size to cast to {1}. Given {0}", count, target));
}

// A negative Double is truncated as a signed number of the same width and reinterpreted;
// anything else is truncated as unsigned.
template <class U>
U UnsignedFromDouble(double value) {
  using S = std::make_signed_t<U>;
  // For uint32, -1.5 becomes -1 and then 4294967295, the same result as the integer -1. A value
  // below the signed range saturates first, so -3e9 gives 2147483648. NaN is not below 0 and reads
  // 0 on the other path.
  if (value < 0) return static_cast<U>(Detail::TruncateSaturating<S>(value));
  return Detail::TruncateSaturating<U>(value);
}

// Treats a non-object, a missing key and a JSON null alike, returning nullptr without logging.
// Otherwise the pointer leads into data, so it lasts only while data lives and is not changed.
template <class Json>
const Json* Member(const Json& data, std::string_view key) {
  if (!data.is_object()) return nullptr;
  auto it = data.find(key);
  if (it == data.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

// ---- Scalars ----

template <class Json>
std::uint8_t Jcast::Byte(const Json& data) {
  // Integers keep their low 8 bits, so 300 gives 44 and -1 gives 255. A Double saturates to int32
  // first and is then cut the same way: 300.7 also gives 44, while 1e12 becomes 2147483647 and
  // gives 255.
  switch (JsonType type = GetJsonType(data)) {
    case JsonType::Int:
    case JsonType::Long: return static_cast<std::uint8_t>(AsInt64(data));
    case JsonType::Double: return static_cast<std::uint8_t>(Detail::TruncateSaturating<std::int32_t>(AsDouble(data)));
    case JsonType::Boolean: return data.template get<bool>() ? 1 : 0;
    default: LogInvalidType(type, "byte"); return 0;
  }
}

template <class Json>
std::int32_t Jcast::Int32(const Json& data) {
  // Long and Double differ outside the int32 range: the integer 4294967297 keeps its low 32 bits
  // and gives 1, but 4294967297.0 saturates to 2147483647.
  switch (JsonType type = GetJsonType(data)) {
    case JsonType::Int:
    case JsonType::Long: return static_cast<std::int32_t>(AsInt64(data));
    case JsonType::Double: return Detail::TruncateSaturating<std::int32_t>(AsDouble(data));
    case JsonType::Boolean: return data.template get<bool>() ? 1 : 0;
    default: LogInvalidType(type, "int32"); return 0;
  }
}

template <class Json>
std::uint32_t Jcast::Uint32(const Json& data) {
  // Negative numbers wrap in both forms: -1 and -1.0 each give 4294967295. Above the range, an
  // integer wraps while a Double stops at the maximum.
  switch (JsonType type = GetJsonType(data)) {
    case JsonType::Int:
    case JsonType::Long: return static_cast<std::uint32_t>(AsInt64(data));
    case JsonType::Double: return UnsignedFromDouble<std::uint32_t>(AsDouble(data));
    case JsonType::Boolean: return data.template get<bool>() ? 1 : 0;
    default: LogInvalidType(type, "uint32"); return 0;
  }
}

template <class Json>
std::int64_t Jcast::Int64(const Json& data) {
  // An integer too large for int64 is classed as Double, so 9223372036854775808 saturates to
  // 9223372036854775807 instead of turning negative.
  switch (JsonType type = GetJsonType(data)) {
    case JsonType::Int:
    case JsonType::Long: return AsInt64(data);
    case JsonType::Double: return Detail::TruncateSaturating<std::int64_t>(AsDouble(data));
    case JsonType::Boolean: return data.template get<bool>() ? 1 : 0;
    default: LogInvalidType(type, "long"); return 0;
  }
}

template <class Json>
std::uint64_t Jcast::Uint64(const Json& data) {
  // Integers above the int64 maximum take the Double path and lose low digits: 9223372036854775809
  // gives 9223372036854775808. The uint64 maximum rounds up to 2^64 and saturates back to itself.
  switch (JsonType type = GetJsonType(data)) {
    case JsonType::Int:
    case JsonType::Long: return static_cast<std::uint64_t>(AsInt64(data));
    case JsonType::Double: return UnsignedFromDouble<std::uint64_t>(AsDouble(data));
    case JsonType::Boolean: return data.template get<bool>() ? 1 : 0;
    default: LogInvalidType(type, "ulong"); return 0;
  }
}

template <class Json>
float Jcast::Float(const Json& data) {
  // Integers beyond 2^24 may be rounded: 16777217 gives 16777216.
  switch (JsonType type = GetJsonType(data)) {
    case JsonType::Int:
    case JsonType::Long: return static_cast<float>(AsInt64(data));
    case JsonType::Double: return static_cast<float>(AsDouble(data));
    case JsonType::Boolean: return data.template get<bool>() ? 1.0f : 0.0f;
    default: LogInvalidType(type, "float"); return 0.0f;
  }
}

template <class Json>
double Jcast::Double(const Json& data) {
  // Integers stay exact up to 2^53; 9007199254740993 gives 9007199254740992.
  switch (JsonType type = GetJsonType(data)) {
    case JsonType::Int:
    case JsonType::Long: return static_cast<double>(AsInt64(data));
    case JsonType::Double: return AsDouble(data);
    case JsonType::Boolean: return data.template get<bool>() ? 1.0 : 0.0;
    default: LogInvalidType(type, "double"); return 0.0;
  }
}

template <class Json>
bool Jcast::Bool(const Json& data) {
  switch (JsonType type = GetJsonType(data)) {
    case JsonType::Int:
    case JsonType::Long: return AsInt64(data) != 0;
    case JsonType::Double: {
      // Above the engine's float epsilon, the smallest positive single (denormals are kept).
      const float single = static_cast<float>(AsDouble(data));
      // The comparison is strict and made after narrowing: 1e-50 becomes 0 as a float and reads
      // false, as does the smallest denormal itself, while -0.5 reads true. NaN compares false.
      return std::fabs(single) > std::numeric_limits<float>::denorm_min();
    }
    case JsonType::Boolean: return data.template get<bool>();
    default: LogInvalidType(type, "bool"); return false;
  }
}

template <class Json>
std::string Jcast::String(const Json& data) {
  // Only real strings are accepted; a number such as 5 is not turned into text but logged, and the
  // result is empty.
  if (data.is_string()) return data.template get<std::string>();
  LogInvalidType(GetJsonType(data), "string");
  return {};
}

template <class Json>
FP Jcast::FP(const Json& data) {
  switch (JsonType type = GetJsonType(data)) {
    case JsonType::Int:
    // Integers pass through float on the way, so beyond 2^24 they may be rounded before FP sees
    // them: 16777217 arrives as 16777216.
    case JsonType::Long: return FPType::FromFloat(static_cast<float>(AsInt64(data)));
    case JsonType::Double: {
      // FP's double conversion turns a product that overflows to +infinity into the most
      // negative value; clamping first to +-2^32 (already beyond FP's range, so those values
      // saturate to the int64 limits) keeps huge numbers in a level from flipping sign. Every
      // smaller value converts exactly as before; NaN still reads 0.
      const double value = std::clamp(AsDouble(data), -4294967296.0, 4294967296.0);
      return FPType(value);
    }
    case JsonType::Boolean: return data.template get<bool>() ? FPType::One : FPType::Zero;
    default: LogInvalidType(type, "FP"); return FPType::Zero;
  }
}

// ---- Keyed forms ----

template <class Json>
std::int32_t Jcast::Int32(const Json& data, std::string_view key, std::int32_t defaultValue) {
  // The default covers only an absent or null member, or data that is no object. A member of the
  // wrong type, such as {"n": "x"}, is logged by the unkeyed form and gives 0, not defaultValue.
  const Json* member = Member(data, key);
  return member ? Int32(*member) : defaultValue;
}

template <class Json>
std::string Jcast::String(const Json& data, std::string_view key, std::string defaultValue) {
  const Json* member = Member(data, key);
  // By the same rule, a number under this key gives an empty string and a log entry, not the
  // default.
  return member ? String(*member) : defaultValue;
}

template <class Json>
FP Jcast::FP(const Json& data, std::string_view key, FPType defaultValue) {
  const Json* member = Member(data, key);
  // FP(...) here calls the unkeyed method of this class, not a constructor; FPType is the name
  // used for the type inside Jcast.
  return member ? FP(*member) : defaultValue;
}

// ---- Arrays ----

template <std::size_t N, class Json>
std::array<FP, N> Jcast::FpArray(const Json& data, std::string_view typeName) {
  // These initial values are what the caller gets back when the checks below refuse the data, so a
  // refused array cannot be told from the result alone.
  std::array<FPType, N> values{};
  if (!data.is_array()) {
    LogInvalidType(GetJsonType(data), typeName);
    return values;
  }
  // The length must match exactly; [1, 2, 3] with N = 2 is refused as a whole, not cut to its
  // first two elements.
  if (data.size() != N) {
    LogInvalidSize(data.size(), typeName);
    return values;
  }
  // A bad element does not stop the loop: it is logged under the name FP, gives FPType::Zero, and
  // the rest are still read.
  for (std::size_t i = 0; i < N; ++i) values[i] = FP(data[i]);
  return values;
}

// Follows the same steps as FpArray with float elements.
template <std::size_t N, class Json>
std::array<float, N> Jcast::FloatArray(const Json& data, std::string_view typeName) {
  std::array<float, N> values{};
  if (!data.is_array()) {
    LogInvalidType(GetJsonType(data), typeName);
    return values;
  }
  if (data.size() != N) {
    LogInvalidSize(data.size(), typeName);
    return values;
  }
  // With N = 2, [1, "x"] gives 1.0 and 0.0 and one log entry for the string.
  for (std::size_t i = 0; i < N; ++i) values[i] = Float(data[i]);
  return values;
}

template <class Json>
FRangeInterval Jcast::FRangeInterval(const Json& data) {
  // The name is passed along so that log entries show the interval rather than a bare array.
  auto v = FpArray<2>(data, "FRangeInterval");
  return {v[0], v[1]};
}

template <class Json>
RangeInterval<std::int32_t> Jcast::IntRangeInterval(const Json& data) {
  // Checks the shape itself instead of using FloatArray, whose float elements would round integers
  // beyond 2^24.
  constexpr std::string_view name = "RangeInterval<int>";
  if (!data.is_array()) {
    LogInvalidType(GetJsonType(data), name);
    return {};
  }
  if (data.size() != 2) {
    LogInvalidSize(data.size(), name);
    return {};
  }
  // The elements are passed on in array order; nothing compares them.
  return {Int32(data[0]), Int32(data[1])};
}

template <class Json>
Platform::Vector2 Jcast::Vector2(const Json& data) {
  // A refused array gives the zero vector, because FloatArray then returns zeros.
  auto v = FloatArray<2>(data, "Vector2");
  return {v[0], v[1]};
}

template <class Json>
Platform::Vector3 Jcast::Vector3(const Json& data) {
  auto v = FloatArray<3>(data, "Vector3");
  return {v[0], v[1], v[2]};
}

template <class Json>
Platform::Vector4 Jcast::Vector4(const Json& data) {
  auto v = FloatArray<4>(data, "Vector4");
  return {v[0], v[1], v[2], v[3]};
}

template <class Json>
std::optional<std::vector<FP>> Jcast::FpList(const Json& jsonArray, std::int32_t maxCount) {
  // nullopt is kept for data that is not an array; an empty array gives an empty list, so callers
  // can tell the two apart.
  if (!jsonArray.is_array()) {
    LogInvalidType(GetJsonType(jsonArray), "FP list");
    return std::nullopt;
  }
  std::size_t count = jsonArray.size();
  // A negative maxCount means no limit, and 0 gives an empty list. With five elements and maxCount
  // 2, only the first two are converted, so bad elements after them are not logged.
  if (maxCount >= 0 && static_cast<std::size_t>(maxCount) < count) count = static_cast<std::size_t>(maxCount);
  std::vector<FPType> values;
  values.reserve(count);
  // A bad element becomes FPType::Zero instead of being skipped, so list positions still match
  // array positions.
  for (std::size_t i = 0; i < count; ++i) values.push_back(FP(jsonArray[i]));
  return values;
}

// ---- NorvikExtensions ----

template <class Json>
bool NorvikExtensions::TryGetValue(const Json* json, std::string_view key, const Json*& value) {
  // Cleared first, so no early return leaves the caller with an old pointer.
  value = nullptr;
  if (!json || !json->is_object()) return false;
  auto it = json->find(key);
  if (it == json->end()) return false;
  value = &*it;
  // A JSON null returns false, yet value already points at it; a caller can therefore tell a null
  // member from a missing one, for which value stays nullptr.
  return !it->is_null();
}

template <class Json>
bool NorvikExtensions::TryGetString(const Json* json, std::string_view key, std::optional<std::string>& value) {
  // Empties the result first, so it holds text only when the method returns true.
  value.reset();
  const Json* member = nullptr;
  if (!TryGetValue(json, key, member) || !member->is_string()) return false;
  value = member->template get<std::string>();
  return true;
}

template <class Json>
bool NorvikExtensions::TryGetInt(const Json* json, std::string_view key, std::int32_t& value) {
  // Overwrites the caller's value with 0 even when the lookup fails, so a default set before the
  // call does not survive.
  value = 0;
  const Json* member = nullptr;
  if (!TryGetValue(json, key, member)) return false;
  switch (GetJsonType(*member)) {
    case JsonType::Int:
    // Keeps the low 32 bits, like Jcast::Int32, so 4294967297 succeeds with 1.
    case JsonType::Long: value = static_cast<std::int32_t>(AsInt64(*member)); return true;
    case JsonType::Double: value = Detail::TruncateSaturating<std::int32_t>(AsDouble(*member)); return true;
    // Booleans end up here too: true is a failure, whereas Jcast::Int32 turns it into 1.
    default: return false;
  }
}

template <class Json>
std::optional<std::string> NorvikExtensions::GetString(const Json* json, std::string_view key) {
  std::optional<std::string> value;
  // The returned bool can be ignored, because each failure leaves value empty.
  TryGetString(json, key, value);
  return value;
}

template <class Json>
std::int32_t NorvikExtensions::GetInt(const Json* json, std::string_view key) {
  std::int32_t value = 0;
  // A missing key, an unsuitable type and a stored 0 all give 0; use TryGetInt where the
  // difference matters.
  TryGetInt(json, key, value);
  return value;
}

// ---- Instantiations for both JSON value types ----

#define VORN_JCAST_INSTANTIATE(Json)                                                                     \
  template JsonType GetJsonType<Json>(const Json&) noexcept;                                            \
  template std::uint8_t Jcast::Byte<Json>(const Json&);                                                 \
  template std::int32_t Jcast::Int32<Json>(const Json&);                                                \
  template std::uint32_t Jcast::Uint32<Json>(const Json&);                                              \
  template std::int64_t Jcast::Int64<Json>(const Json&);                                                \
  template std::uint64_t Jcast::Uint64<Json>(const Json&);                                              \
  template float Jcast::Float<Json>(const Json&);                                                       \
  template double Jcast::Double<Json>(const Json&);                                                     \
  template bool Jcast::Bool<Json>(const Json&);                                                         \
  template std::string Jcast::String<Json>(const Json&);                                                \
  template FP Jcast::FP<Json>(const Json&);                                                             \
  template std::int32_t Jcast::Int32<Json>(const Json&, std::string_view, std::int32_t);                \
  template std::string Jcast::String<Json>(const Json&, std::string_view, std::string);                 \
  template FP Jcast::FP<Json>(const Json&, std::string_view, FPType);                                     \
  template std::array<FP, 2> Jcast::FpArray<2, Json>(const Json&, std::string_view);                    \
  template std::array<FP, 3> Jcast::FpArray<3, Json>(const Json&, std::string_view);                    \
  template std::array<FP, 4> Jcast::FpArray<4, Json>(const Json&, std::string_view);                    \
  template std::array<float, 2> Jcast::FloatArray<2, Json>(const Json&, std::string_view);              \
  template std::array<float, 3> Jcast::FloatArray<3, Json>(const Json&, std::string_view);              \
  template std::array<float, 4> Jcast::FloatArray<4, Json>(const Json&, std::string_view);              \
  template FRangeInterval Jcast::FRangeInterval<Json>(const Json&);                                     \
  template RangeInterval<std::int32_t> Jcast::IntRangeInterval<Json>(const Json&);                      \
  template Platform::Vector2 Jcast::Vector2<Json>(const Json&);                                         \
  template Platform::Vector3 Jcast::Vector3<Json>(const Json&);                                         \
  template Platform::Vector4 Jcast::Vector4<Json>(const Json&);                                         \
  template std::optional<std::vector<FP>> Jcast::FpList<Json>(const Json&, std::int32_t);               \
  template bool NorvikExtensions::TryGetValue<Json>(const Json*, std::string_view, const Json*&);       \
  template bool NorvikExtensions::TryGetString<Json>(const Json*, std::string_view, std::optional<std::string>&); \
  template bool NorvikExtensions::TryGetInt<Json>(const Json*, std::string_view, std::int32_t&);        \
  template std::optional<std::string> NorvikExtensions::GetString<Json>(const Json*, std::string_view); \
  template std::int32_t NorvikExtensions::GetInt<Json>(const Json*, std::string_view);

// A new template method, or an array length other than 2, 3 or 4, needs its own entry in the
// macro; without one, callers in other files compile but do not link.
VORN_JCAST_INSTANTIATE(nlohmann::json)
VORN_JCAST_INSTANTIATE(nlohmann::ordered_json)

#undef VORN_JCAST_INSTANTIATE

}  // namespace VORN::Engine::Common
