#include "tests/Engine/Ui/InGame/UnitPathTesting.h"

#include <fstream>

#include <nlohmann/json.hpp>


namespace VORN::Engine::Ui::PathTesting {

void AddFormulas(const std::filesystem::path& folder) {
  std::ifstream in(folder / "Validator.json");
  nlohmann::json j = nlohmann::json::parse(in);
  in.close();
  j["expressions"]["Power"] = nlohmann::json::parse(
      R"({"add":{"expressions":[{"value":{"constant":{"int32Value":2}}},{"value":{"constant":{"int32Value":3}}}]}})");
  j["expressions"]["Roll"] = nlohmann::json::parse(R"({"value":{"random":{"int32Value":{"min":1,"max":1000000}}}})");
  std::ofstream(folder / "Validator.json") << j.dump(2);
}

}  // namespace VORN::Engine::Ui::PathTesting
