#pragma once
// SystemConfigurator: applies a JSON configuration document to class-wide settings.
//
//   {"Namespace": "VORN.Engine.Common",
//    "SystemList": [{"ClassName": "PathSettings", "Fields": {"MaxSteps": 64, "Scale": 1.5}}]}
//
// Only classes in an explicit registry take part, and only the class-wide variables they
// register, in registration (declaration) order; a document cannot reach anything else. Values
// convert by their JSON kind (Jcast), the field's type choosing only between fixed-point and
// float vectors for arrays and between FP and float for numbers with a fraction part. Problems
// are logged (errors and warnings) with the descriptions of the underlying failures on standard
// output, and the rest of the document is still applied.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "math/Utilities/FieldStore.h"
#include "math/Utilities/Jcast.h"

namespace VORN::Engine::Common {

class SystemConfigurator;

// A configurable class-wide variable: its name and how a JSON value is applied to it.
struct ConfigurableField {
  enum class Outcome { Stored, Skipped };

  std::string Name;
  bool IsByte = false;
  bool IsUniversal = false;  // a std::any variable: not supported
  // Applies a value (not called for byte and universal fields): converts by the table and
  // stores; returns Skipped when nothing is stored (objects, arrays of a wrong length, already
  // logged) and throws when the value cannot be stored.
  std::function<Outcome(const nlohmann::ordered_json& value, const std::string& fullName)> Apply;
  std::function<void(std::uint8_t)> StoreByte;
};

// Describes a class-wide variable of type M.
template <class M>
ConfigurableField StaticField(std::string name, M* variable);

// The registry of configurable classes, by full name ("VORN.Engine.Common.PathSettings").
class ConfigurableClasses {
 public:
  // The registry that a default SystemConfigurator uses.
  static ConfigurableClasses& Global();

  // Registers (or replaces) a class with its variables in declaration order.
  void Register(std::string fullName, std::vector<ConfigurableField> fields);
  const std::vector<ConfigurableField>* Find(std::string_view fullName) const;

 private:
  std::vector<std::pair<std::string, std::vector<ConfigurableField>>> m_classes;
};

class SystemConfigurator {
 public:
  static constexpr std::string_view DefaultNamespace = "VORN.Engine.Common";

  SystemConfigurator() : m_registry(&ConfigurableClasses::Global()) {}
  explicit SystemConfigurator(const ConfigurableClasses& registry) : m_registry(&registry) {}

  void ConfigAllSystems(const nlohmann::ordered_json& fileData) const;

 private:
  const ConfigurableClasses* m_registry;
};

namespace Detail {

[[noreturn]] void ThrowCannotStore(const std::string& error);
void LogInvalidArrayLength(std::size_t length, const std::string& fieldName, const std::string& fullName);
// The number of elements of a JSON array (kept out of line so that this header needs only the
// library's forward declarations).
std::size_t ArrayLength(const nlohmann::ordered_json& value);

template <class M>
ConfigurableField::Outcome ApplyConfigValue(M& variable, const nlohmann::ordered_json& value, const std::string& name,
                                            const std::string& fullName) {
  using Outcome = ConfigurableField::Outcome;
  StoredValue produced;
  switch (GetJsonType(value)) {
    case JsonType::Array: {
      const std::size_t length = ArrayLength(value);
      if (length < 2 || length > 4) {
        LogInvalidArrayLength(length, name, fullName);
        return Outcome::Skipped;
      }
      // Only the fixed-point vectors take the fixed-point reading; a quaternion gets the engine's
      // float vector like any other type, which it cannot hold.
      if constexpr (FixedVector<M> && !std::is_same_v<M, FixedPointMath::FQuaternion>) {
        if (FixedVectorTraits<M>::Count == length) {
          variable = Jcast::ReadFixedVector<M>(value);
          return Outcome::Stored;
        }
      }
      if (length == 2) produced = Jcast::Vector2(value);
      if (length == 3) produced = Jcast::Vector3(value);
      if (length == 4) produced = Jcast::Vector4(value);
      break;
    }
    case JsonType::String: produced = Jcast::String(value); break;
    case JsonType::Int: produced = Jcast::Int32(value); break;
    case JsonType::Long: produced = Jcast::Int64(value); break;
    case JsonType::Double:
      if constexpr (std::is_same_v<M, FixedPointMath::FP>) {
        produced = Jcast::FP(value);
      } else {
        produced = Jcast::Float(value);
      }
      break;
    case JsonType::Boolean: produced = Jcast::Bool(value); break;
    case JsonType::Object: return Outcome::Skipped;
    case JsonType::None: ThrowCannotStore("The value of field <" + name + "> is null.");
  }
  std::string error;
  if (!TryStore(variable, produced, error)) ThrowCannotStore(error);
  return Outcome::Stored;
}

}  // namespace Detail

template <class M>
ConfigurableField StaticField(std::string name, M* variable) {
  ConfigurableField field;
  field.Name = std::move(name);
  if constexpr (std::is_same_v<M, std::uint8_t>) {
    field.IsByte = true;
    field.StoreByte = [variable](std::uint8_t value) { *variable = value; };
  } else if constexpr (std::is_same_v<M, std::any>) {
    field.IsUniversal = true;
  } else {
    field.Apply = [variable, fieldName = field.Name](const nlohmann::ordered_json& value, const std::string& fullName) {
      return Detail::ApplyConfigValue(*variable, value, fieldName, fullName);
    };
  }
  return field;
}

}  // namespace VORN::Engine::Common
