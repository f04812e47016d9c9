#pragma once
// Loaded assets and their types.
//
// Every asset derives from Asset. An asset type has a name (the "type" of a catalogue entry) and
// a base type; "is T or derived from T" follows the chain of base types up to "Object", the
// root. Built in: TextAsset (a file's bytes) and ObjectTemplate (a JSON object template with
// named components, in ObjectTemplate.h). Further types register with AssetTypes::Register
// before they are loaded.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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

// Defined in platform/assets/ObjectTemplate.h, which brings in the whole JSON library.
class ObjectTemplate;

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

}  // namespace VORN::Platform
