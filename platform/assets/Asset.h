#pragma once
// Loaded assets and their types.
//
// Every asset derives from Asset. An asset type has a name (the "type" of a catalogue entry) and
// a base type; "is T or derived from T" follows the chain of base types up to "Object", the
// root. Built in: TextAsset (a file's bytes) and ObjectTemplate (a JSON object template with
// named components). Further types register with AssetTypes::Register before they are loaded.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace VORN::Platform {

class Asset {
 public:
  static constexpr std::string_view TypeName = "Object";
  virtual ~Asset() = default;
  std::string Name;  // the object's name; an ObjectTemplate starts with the one in its file
};

// A file's contents, unchanged.
class TextAsset : public Asset {
 public:
  static constexpr std::string_view TypeName = "TextAsset";
  static constexpr std::string_view BaseTypeName = "Object";
  std::string Text;

  static std::shared_ptr<Asset> FromFile(std::string contents);
};

// An object template: a name and named components, read from a JSON file
// {"name": "...", "components": {"<ComponentName>": {...}, ...}}. Components become typed
// objects on first request (GetComponent) and stay with the template.
class ObjectTemplate : public Asset {
 public:
  static constexpr std::string_view TypeName = "ObjectTemplate";
  static constexpr std::string_view BaseTypeName = "Object";
  // The file extension of object templates in asset addresses.
  static constexpr std::string_view FileExtension = ".template";

  nlohmann::ordered_json Components = nlohmann::ordered_json::object();

  static std::shared_ptr<Asset> FromFile(std::string contents);

  // The component named C::ComponentName, built with C::FromJson(const ordered_json&) on first
  // request; nullptr when the template has none or it does not parse (the error is logged).
  template <class C>
  std::shared_ptr<C> GetComponent();

 private:
  void LogComponentError(std::string_view component, std::string_view error) const;
  std::map<std::string, std::shared_ptr<void>, std::less<>> m_componentCache;
};

// Objects kept alive across scene changes (the stand-in keeps them until cleared).
class Scene {
 public:
  static void KeepAcrossSceneChanges(std::shared_ptr<ObjectTemplate> object);
  static std::vector<std::shared_ptr<ObjectTemplate>> KeptObjects();
  static void ClearKeptObjects();
};

class AssetTypes {
 public:
  using Factory = std::function<std::shared_ptr<Asset>(std::string contents)>;

  // Registers (or replaces) a type: T::TypeName derives from T::BaseTypeName and is built by
  // T::FromFile.
  template <class T>
  static void Register() {
    Register(std::string(T::TypeName), std::string(T::BaseTypeName), &T::FromFile);
  }
  static void Register(std::string typeName, std::string baseTypeName, Factory factory);

  // True when `typeName` is `targetTypeName` or derives from it.
  static bool IsAssignable(std::string_view typeName, std::string_view targetTypeName);
  static bool IsKnown(std::string_view typeName);
  // Builds an asset of `typeName` from a file's contents; nullptr when the type has no factory.
  // May throw when the contents are malformed.
  static std::shared_ptr<Asset> Create(std::string_view typeName, std::string contents);
};

template <class C>
std::shared_ptr<C> ObjectTemplate::GetComponent() {
  const std::string_view name = C::ComponentName;
  if (auto cached = m_componentCache.find(name); cached != m_componentCache.end()) {
    return std::static_pointer_cast<C>(cached->second);
  }
  auto member = Components.find(std::string(name));
  if (member == Components.end()) return nullptr;
  std::shared_ptr<C> component;
  try {
    component = C::FromJson(*member);
  } catch (const std::exception& e) {
    LogComponentError(name, e.what());
    return nullptr;
  }
  m_componentCache.emplace(std::string(name), component);
  return component;
}

}  // namespace VORN::Platform
