#pragma once
// The object template asset: a JSON object template with named components (see Asset.h for the
// asset types). Apart from Asset.h so that the units that only name assets don't parse the
// whole JSON library.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/assets/Asset.h"

namespace VORN::Platform {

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
