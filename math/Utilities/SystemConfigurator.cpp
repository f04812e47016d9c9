/*
 * Walks a JSON document's list of classes, finds each one in the registry under its
 * namespace-prefixed name, and applies values to its registered variables. The registry drives the
 * inner loop, so document keys that match no registered field are ignored without a message.
 * Failures are contained by level: a bad namespace falls back to the default, an unusable list
 * ends the run, and a block that throws is dropped while later blocks continue. Classes must be
 * registered before the run, since an unknown one is only logged.
 */
#include "math/Utilities/SystemConfigurator.h"

#include <iostream>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

namespace VORN::Engine::Common {

namespace Detail {

// The exception ends up in the per-block handler of ConfigAllSystems, so one value that cannot be
// stored ends the rest of its block.
void ThrowCannotStore(const std::string& error) { throw std::invalid_argument(error); }

void LogInvalidArrayLength(std::size_t length, const std::string& fieldName, const std::string& fullName) {
  Platform::Log::Error(fmt::format("Config File Error. Invalid array type with length <{0}> ", length) +
                       "for field <" + fieldName + "> in class <" + fullName + ">");
}

std::size_t ArrayLength(const nlohmann::ordered_json& value) { return value.size(); }

}  // namespace Detail

ConfigurableClasses& ConfigurableClasses::Global() {
  static ConfigurableClasses registry;
  return registry;
}

// A repeated name replaces the fields in place and keeps the class's position. Adding a new class
// may move the list, so a pointer from an earlier Find must not be kept across this call.
void ConfigurableClasses::Register(std::string fullName, std::vector<ConfigurableField> fields) {
  for (auto& [name, existing] : m_classes) {
    if (name == fullName) {
      existing = std::move(fields);
      return;
    }
  }
  m_classes.emplace_back(std::move(fullName), std::move(fields));
}

const std::vector<ConfigurableField>* ConfigurableClasses::Find(std::string_view fullName) const {
  for (const auto& [name, fields] : m_classes) {
    if (name == fullName) return &fields;
  }
  return nullptr;
}

namespace {

using Json = nlohmann::ordered_json;

// The member `key` of an object; throws (with a description) when there is none.
const Json& Lookup(const Json& object, std::string_view key) {
  // find() on a non-object also yields end(), so this check serves to give the two cases different
  // messages.
  if (!object.is_object()) throw std::out_of_range("The value is not an object; it has no key '" + std::string(key) + "'.");
  auto it = object.find(key);
  if (it == object.end()) throw std::out_of_range("The given key '" + std::string(key) + "' was not present.");
  return *it;
}

const std::string& RequireString(const Json& value, std::string_view key) {
  if (!value.is_string()) throw std::invalid_argument("The value of '" + std::string(key) + "' is not a string.");
  return value.get_ref<const std::string&>();
}

}  // namespace

void SystemConfigurator::ConfigAllSystems(const Json& fileData) const {
  std::string prefix;
  try {
    // With "Namespace" set to "Game" and a "ClassName" of "Path", the name looked up is
    // "Game.Path".
    prefix = RequireString(Lookup(fileData, "Namespace"), "Namespace") + ".";
  } catch (const std::exception& e) {
    prefix = std::string(DefaultNamespace) + ".";
    Platform::Log::Error("Config File Error. Namespace cannot be found. Using native default.");
    std::cout << e.what() << std::endl;
  }

  const Json* systemList = nullptr;
  try {
    systemList = &Lookup(fileData, "SystemList");
    // Thrown so that a list of the wrong kind shares the handler for a missing one.
    if (!systemList->is_array()) throw std::invalid_argument("The value of 'SystemList' is not an array.");
  } catch (const std::exception& e) {
    Platform::Log::Error("Config File Error. SystemList cannot be found Using native default.");
    std::cout << e.what() << std::endl;
    return;
  }
  if (systemList->size() < 1) return;

  for (std::size_t index = 0; index < systemList->size(); ++index) {
    // The handler sits inside the loop to limit a failure to one block. Nothing is rolled back: if
    // the second of three fields throws, the first keeps its new value and the third is not
    // reached.
    try {
      const Json& block = (*systemList)[index];
      const std::string fullName = prefix + RequireString(Lookup(block, "ClassName"), "ClassName");
      const std::vector<ConfigurableField>* fields = m_registry->Find(fullName);
      if (!fields) {
        Platform::Log::Error("Config Error. Class type of <" + fullName + "> cannot be found.");
        continue;
      }
      const Json& values = Lookup(block, "Fields");
      if (!values.is_object()) throw std::invalid_argument("The value of 'Fields' is not an object.");
      for (const ConfigurableField& field : *fields) {
        auto member = values.find(field.Name);
        if (member == values.end()) {
          Platform::Log::Warning("Config File Error. Missing information in data file for field <" + field.Name +
                                 "> in <" + fullName + ">.");
          std::cout << "The given key '" << field.Name << "' was not present." << std::endl;
          continue;
        }
        // Byte and universal fields must be handled before Apply, which StaticField leaves empty
        // for them; calling it would throw and drop the whole block.
        if (field.IsByte) {
          field.StoreByte(Jcast::Byte(*member));
          continue;
        }
        if (field.IsUniversal) {
          Platform::Log::Warning("Config Error. Unsupported type of field <" + field.Name + "> in class <" + fullName +
                                 ">");
          continue;
        }
        // The outcome can be ignored: a skipped value leaves the variable as it was, and the loop
        // goes on to the next field.
        field.Apply(*member, fullName);
      }
    } catch (const std::exception& e) {
      Platform::Log::Error(fmt::format("Config File Error. Corrupted block skipped. List index: {0}", index));
      std::cout << e.what() << std::endl;
    }
  }
}

}  // namespace VORN::Engine::Common
