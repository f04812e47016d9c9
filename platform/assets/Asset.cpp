/*
 * Keeps two process-wide tables, each behind its own mutex: asset types by name with their base
 * type and factory, and the objects held across scene changes. Creating an asset looks up the
 * factory by type name and hands it the file's contents; the built-in factories turn those into a
 * text asset or an object template. Type tests walk the same table from base to base. A type has
 * to be registered first, since an unregistered name matches only itself and yields no asset.
 */
#include "platform/assets/Asset.h"

#include <stdexcept>

#include "platform/assets/ObjectTemplate.h"
#include "platform/log/Log.h"

namespace VORN::Platform {
namespace {

struct TypeEntry {
  std::string baseTypeName;
  AssetTypes::Factory factory;
};

struct TypeRegistry {
  std::mutex mutex;
  // The transparent comparator lets a string_view be looked up without building a string.
  std::map<std::string, TypeEntry, std::less<>> types;

  TypeRegistry() {
    // The root has neither base nor factory: an empty base ends the walk in IsAssignable, and a
    // missing factory makes Create return nullptr.
    types.emplace(std::string(Asset::TypeName), TypeEntry{});
    types.emplace(std::string(TextAsset::TypeName), TypeEntry{std::string(TextAsset::BaseTypeName), &TextAsset::FromFile});
    types.emplace(std::string(ObjectTemplate::TypeName),
                  TypeEntry{std::string(ObjectTemplate::BaseTypeName), &ObjectTemplate::FromFile});
  }
};

TypeRegistry& Registry() {
  static TypeRegistry registry;
  return registry;
}

struct KeptList {
  std::mutex mutex;
  std::vector<std::shared_ptr<ObjectTemplate>> objects;
};

KeptList& Kept() {
  static KeptList kept;
  return kept;
}

}  // namespace

std::shared_ptr<Asset> TextAsset::FromFile(std::string contents) {
  auto asset = std::make_shared<TextAsset>();
  asset->Text = std::move(contents);
  return asset;
}

std::shared_ptr<Asset> ObjectTemplate::FromFile(std::string contents) {
  // With exceptions off, malformed text gives a discarded value, which is not an object, so it
  // takes the same throw as a wrong root.
  nlohmann::ordered_json root = nlohmann::ordered_json::parse(contents, nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) throw std::runtime_error("an object template must be a JSON object");
  auto asset = std::make_shared<ObjectTemplate>();
  if (auto name = root.find("name"); name != root.end()) {
    if (!name->is_string()) throw std::runtime_error("the \"name\" of an object template must be a string");
    asset->Name = name->get<std::string>();
  }
  if (auto components = root.find("components"); components != root.end()) {
    if (!components->is_object()) throw std::runtime_error("the \"components\" of an object template must be an object");
    asset->Components = std::move(*components);
  }
  return asset;
}

void ObjectTemplate::LogComponentError(std::string_view component, std::string_view error) const {
  Log::Error("Component " + std::string(component) + " of object template " + Name + " is malformed: " +
             std::string(error));
}

void Scene::KeepAcrossSceneChanges(std::shared_ptr<ObjectTemplate> object) {
  if (!object) return;
  KeptList& kept = Kept();
  std::lock_guard lock(kept.mutex);
  // Duplicates are told by pointer, so two templates with equal contents are both kept.
  for (const auto& existing : kept.objects) {
    if (existing == object) return;
  }
  kept.objects.push_back(std::move(object));
}

std::vector<std::shared_ptr<ObjectTemplate>> Scene::KeptObjects() {
  auto& kept = Kept();
  std::lock_guard lock(kept.mutex);
  // Returns a copy made under the lock; the caller shares ownership and can iterate while the list
  // changes.
  return kept.objects;
}

void Scene::ClearKeptObjects() {
  auto& kept = Kept();
  std::lock_guard lock(kept.mutex);
  kept.objects.clear();
}

void AssetTypes::Register(std::string typeName, std::string baseTypeName, Factory factory) {
  TypeRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.types[std::move(typeName)] = TypeEntry{std::move(baseTypeName), std::move(factory)};
}

bool AssetTypes::IsAssignable(std::string_view typeName, std::string_view targetTypeName) {
  TypeRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  std::string_view current = typeName;
  // The chain is bounded by the number of types, so a registration cycle cannot loop forever.
  for (std::size_t steps = 0; steps <= registry.types.size(); ++steps) {
    // Compared before the look-up. For "TextAsset" against "Object", the first step fails and
    // moves to the base "Object", and the second returns true.
    if (current == targetTypeName) return true;
    auto it = registry.types.find(current);
    if (it == registry.types.end() || it->second.baseTypeName.empty()) return false;
    // This view points into the registry's own string, so it is valid only while the lock is held.
    current = it->second.baseTypeName;
  }
  return false;
}

bool AssetTypes::IsKnown(std::string_view typeName) {
  TypeRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  return registry.types.find(typeName) != registry.types.end();
}

std::shared_ptr<Asset> AssetTypes::Create(std::string_view typeName, std::string contents) {
  Factory factory;
  {
    TypeRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.types.find(typeName);
    if (it == registry.types.end() || !it->second.factory) return nullptr;
    // Copied so that the factory runs after the lock is released; a factory that calls AssetTypes
    // would otherwise block on the non-recursive mutex.
    factory = it->second.factory;
  }
  return factory(std::move(contents));
}

}  // namespace VORN::Platform
