/*
 * Puts two parsed expression trees under the `expressions` key of a level's Validator.json; they
 * are assigned by name, so an entry already there is replaced and repeating the edit adds no
 * duplicates.
 */
#include "tests/Engine/Ui/InGame/UnitPathTesting.h"

#include <nlohmann/json.hpp>

#include "tests/LevelCopy.h"

namespace VORN::Engine::Ui::PathTesting {

void AddFormulas(const std::filesystem::path& folder) {
  VORN::Testing::EditJsonFile(folder / "Validator.json", [](nlohmann::json& j) {
    j["expressions"]["Power"] = nlohmann::json::parse(
        R"({"add":{"expressions":[{"value":{"constant":{"int32Value":2}}},{"value":{"constant":{"int32Value":3}}}]}})");
    j["expressions"]["Roll"] = nlohmann::json::parse(R"({"value":{"random":{"int32Value":{"min":1,"max":1000000}}}})");
  });
}

}  // namespace VORN::Engine::Ui::PathTesting
