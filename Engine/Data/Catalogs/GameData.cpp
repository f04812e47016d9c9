/*
 * Reports failed catalog lookups and turns names into ids that follow culture order. NumberNames
 * relies on SortNames for that order.
 */
#include "Engine/Data/Catalogs/GameData.h"

#include "Engine/Data/CultureCompare.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

namespace Detail {

void LogInvalidId(std::int64_t id, std::string_view typeName) {
  Platform::Log::Error("Get Data Error: Invalid ID <" + std::to_string(id) + "> to get " + std::string(typeName) + ".");
}

void LogInvalidName(std::string_view name, std::string_view typeName) {
  Platform::Log::Error("Get Data Error: Invalid name <" + std::string(name) + "> to get " + std::string(typeName) + ".");
}

}  // namespace Detail

std::vector<std::string> SortNames(std::vector<std::string> names) {
  SortCultureAware(names);
  return names;
}

std::map<std::string, std::int32_t, std::less<>> NumberNames(const std::set<std::string, std::less<>>& names) {
  std::map<std::string, std::int32_t, std::less<>> ids;
  std::int32_t id = 1;
  // The resulting map iterates in byte order, so only the number keeps the culture order. Names a
  // and b get 1 and 2, and an empty set gives an empty map.
  for (std::string& name : SortNames(std::vector<std::string>(names.begin(), names.end()))) ids.emplace(std::move(name), id++);
  return ids;
}

}  // namespace VORN::Engine::Data
