#pragma once
// Storing a converted JSON value into a field of a statically typed object, with the rules of
// the reflection-based setters the configuration formats were written for: a value goes into a
// field of its own type, into a std::any field (the universal object type), or into a wider
// numeric field (a 32-bit integer into a 64-bit integer, float or double; a 64-bit integer into
// a float or double; a float into a double). Anything else cannot be stored.

#include <any>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "math/FP.h"
#include "math/Utilities/TypeName.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Common::Detail {

using StoredValue = std::variant<std::string, std::int32_t, std::int64_t, FixedPointMath::FP, bool, float,
                                 std::uint8_t, Platform::Vector2, Platform::Vector3, Platform::Vector4>;

template <class Field, class Value>
constexpr bool CanStore() {
  if constexpr (std::is_same_v<Field, Value> || std::is_same_v<Field, std::any>) {
    return true;
  } else if constexpr (std::is_same_v<Value, std::int32_t>) {
    return std::is_same_v<Field, std::int64_t> || std::is_same_v<Field, float> || std::is_same_v<Field, double>;
  } else if constexpr (std::is_same_v<Value, std::int64_t>) {
    return std::is_same_v<Field, float> || std::is_same_v<Field, double>;
  } else if constexpr (std::is_same_v<Value, float>) {
    return std::is_same_v<Field, double>;
  } else if constexpr (std::is_same_v<Value, std::uint8_t>) {
    return std::is_same_v<Field, std::int32_t> || std::is_same_v<Field, std::int64_t> ||
           std::is_same_v<Field, std::uint32_t> || std::is_same_v<Field, float> || std::is_same_v<Field, double>;
  } else {
    return false;
  }
}

// The message of a value that the field cannot hold.
std::string CannotStoreMessage(const std::string& valueType, const std::string& fieldType);

// Stores `value` into `field`; returns false (and leaves the field) when the field cannot hold it,
// with the reason in `error`.
template <class Field>
bool TryStore(Field& field, const StoredValue& value, std::string& error) {
  return std::visit(
      [&](const auto& v) {
        using Value = std::decay_t<decltype(v)>;
        if constexpr (CanStore<Field, Value>()) {
          if constexpr (std::is_same_v<Field, std::any>) {
            field = std::any(v);
          } else {
            field = static_cast<Field>(v);
          }
          return true;
        } else {
          error = CannotStoreMessage(ReadableTypeName<Value>(), ReadableTypeName<Field>());
          return false;
        }
      },
      value);
}

}  // namespace VORN::Engine::Common::Detail
