#pragma once
// JsonUtil: fills the public fields of an object from a JSON object, member by member.
//
// A type takes part by listing its fields for argument-dependent lookup:
//   constexpr auto JsonFields(const Spawn*) {
//     return std::tuple{JsonField("Interval", &Spawn::Interval), JsonField("Count", &Spawn::Count)};
//   }
// Members are read in the JSON object's order with the Jcast reader of the field's type. An
// enumeration field reads a member name (exact case) and needs an EnumNames(const E*) listing,
// also found by argument-dependent lookup, that returns pairs of (name, value):
//   constexpr auto EnumNames(const Team*) { return std::array{std::pair{"Red", Team::Red}, ...}; }
// A field of any other type takes the value by JSON kind (text, 32-bit or 64-bit integer, FP for
// a Double, boolean) when it can hold it; a std::any field holds anything.
// Lenient: problems are logged and mapping goes on, except an enumeration text that names no
// member, which throws JsonUtilError and leaves the remaining members unmapped.

#include <algorithm>
#include <any>
#include <array>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "math/Utilities/FieldStore.h"
#include "math/Utilities/Jcast.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Common {

class JsonUtilError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

template <class Class, class Member>
struct JsonFieldInfo {
  std::string_view Name;
  Member Class::*Pointer;
};

template <class Class, class Member>
constexpr JsonFieldInfo<Class, Member> JsonField(std::string_view name, Member Class::*pointer) {
  return {name, pointer};
}

namespace Detail {

template <class T>
concept HasJsonFields = requires { JsonFields(static_cast<const T*>(nullptr)); };

template <class E>
concept HasEnumNames = requires { EnumNames(static_cast<const E*>(nullptr)); };

template <class E>
E ParseEnumMember(const std::string& text) {
  static_assert(HasEnumNames<E>, "an enumeration field needs EnumNames(const E*)");
  for (const auto& [name, value] : EnumNames(static_cast<const E*>(nullptr))) {
    if (text == name) return value;
  }
  throw JsonUtilError("Requested value '" + text + "' was not found in " + ReadableTypeName<E>() + ".");
}

}  // namespace Detail

struct JsonUtil {
  // The same as MapObject.
  template <class T, class Json>
  static void ParseFrom(T& instance, const Json& jsonBlockData, const std::vector<std::string>* excludeTags = nullptr) {
    MapObject(instance, jsonBlockData, excludeTags);
  }

  // Maps every member of `jsonBlockData` that is not listed in `excludeTags` onto the field of
  // that exact name; a name that matches no field is logged.
  template <class T, class Json>
  static void MapObject(T& instance, const Json& jsonBlockData, const std::vector<std::string>* excludeTags = nullptr) {
    static_assert(Detail::HasJsonFields<T>, "list the fields of T with JsonFields(const T*)");
    if (!jsonBlockData.is_object()) return;
    constexpr auto fields = JsonFields(static_cast<const T*>(nullptr));
    for (const auto& item : jsonBlockData.items()) {
      const std::string& key = item.key();
      const Json& member = item.value();
      if (excludeTags && std::find(excludeTags->begin(), excludeTags->end(), key) != excludeTags->end()) continue;
      bool found = false;
      auto tryField = [&](const auto& field) {
        if (found || field.Name != key) return;
        found = true;
        MapField(instance.*(field.Pointer), member);
      };
      std::apply([&](const auto&... field) { (tryField(field), ...); }, fields);
      if (!found) Platform::Log::Error("JsonUtil Error: Invalid field name <" + key + ">.");
    }
  }

  // Converts `fieldJsonData` by the field's type and stores it.
  template <class M, class Json>
  static void MapField(M& field, const Json& fieldJsonData) {
    if constexpr (std::is_same_v<M, FixedPointMath::FP>) {
      field = Jcast::FP(fieldJsonData);
    } else if constexpr (std::is_same_v<M, std::int32_t>) {
      field = Jcast::Int32(fieldJsonData);
    } else if constexpr (std::is_same_v<M, std::string>) {
      field = Jcast::String(fieldJsonData);
    } else if constexpr (std::is_same_v<M, bool>) {
      field = Jcast::Bool(fieldJsonData);
    } else if constexpr (FixedVector<M>) {
      field = Jcast::ReadFixedVector<M>(fieldJsonData);
    } else if constexpr (std::is_same_v<M, float>) {
      field = Jcast::Float(fieldJsonData);
    } else if constexpr (std::is_same_v<M, Platform::Vector2>) {
      field = Jcast::Vector2(fieldJsonData);
    } else if constexpr (std::is_same_v<M, Platform::Vector3>) {
      field = Jcast::Vector3(fieldJsonData);
    } else if constexpr (std::is_same_v<M, Platform::Vector4>) {
      field = Jcast::Vector4(fieldJsonData);
    } else if constexpr (std::is_same_v<M, std::uint8_t>) {
      field = Jcast::Byte(fieldJsonData);
    } else if constexpr (std::is_same_v<M, double>) {
      field = Jcast::Double(fieldJsonData);
    } else if constexpr (std::is_same_v<M, std::int64_t>) {
      field = Jcast::Int64(fieldJsonData);
    } else if constexpr (std::is_enum_v<M>) {
      field = Detail::ParseEnumMember<M>(Jcast::String(fieldJsonData));
    } else {
      MapByJsonKind(field, fieldJsonData);
    }
  }

 private:
  template <class M, class Json>
  static void MapByJsonKind(M& field, const Json& data) {
    Detail::StoredValue value;
    switch (GetJsonType(data)) {
      case JsonType::String: value = Jcast::String(data); break;
      case JsonType::Int: value = Jcast::Int32(data); break;
      case JsonType::Long: value = Jcast::Int64(data); break;
      case JsonType::Double: value = Jcast::FP(data); break;
      case JsonType::Boolean: value = Jcast::Bool(data); break;
      default:
        Platform::Log::Error(
            fmt::format("JsonUtil error: Assigning field type <{0}> is not supported.", ReadableTypeName<M>()));
        return;
    }
    std::string error;
    if (!Detail::TryStore(field, value, error)) {
      std::cout << error << std::endl;
      Platform::Log::Error(error);
    }
  }
};

}  // namespace VORN::Engine::Common
