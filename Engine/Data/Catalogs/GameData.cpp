#include "Engine/Data/Catalogs/GameData.h"

#include <algorithm>
#include <numeric>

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

std::vector<size_t> CultureOrder(const std::vector<std::string_view>& names) {
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // CultureCompare is a total order on distinct byte strings, so the result is unique.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return CultureCompare(names[a], names[b]) < 0; });
  return order;
}

}  // namespace Detail

std::vector<std::string> SortNames(std::vector<std::string> names) {
  SortCultureAware(names);
  return names;
}

}  // namespace VORN::Engine::Data
