// The offline migration of level folders to the newer form of the units' tower-defence settings.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/LoaderSteps.h"
#include "Engine/Data/Loading/SharedDataLoader.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace fs = std::filesystem;
using vorn::engine::proto::BehaviorComponent;

// Moves the older form (a behaviour type beside the components' battle data) into td_types.
// False when the unit needs no change.
bool MigrateUnit(vorn::engine::proto::Unit& unit) {
  if (!unit.has_components()) return false;
  auto& components = *unit.mutable_components();
  if (!components.has_behavior() && !components.has_unit_battle_data()) return false;
  const bool hadBehavior = components.has_behavior();
  const BehaviorComponent old = components.behavior();
  if (hadBehavior && old.oneof_behavior_type_case() != BehaviorComponent::ONEOF_BEHAVIOR_TYPE_NOT_SET) return false;
  BehaviorComponent migrated;
  auto* tdTypes = migrated.mutable_td_types();
  *tdTypes->mutable_unit_battle_data() = components.unit_battle_data();  // an empty one when absent
  if (hadBehavior && old.behavior_type() != BehaviorComponent::DO_NOTHING) tdTypes->set_behavior_type(old.behavior_type());
  *components.mutable_behavior() = std::move(migrated);
  components.clear_unit_battle_data();
  return true;
}

// Writes `text` beside `path` and moves it over `path`, so that a failed write leaves the old
// file whole.
void ReplaceFile(const fs::path& path, const std::string& text) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw LevelLoadError("Cannot write " + temporary.generic_string());
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    throw LevelLoadError("Cannot replace " + path.generic_string());
  }
}

}  // namespace

void SharedDataLoader::UpdateBehavior(const std::string& baseDir) {
  std::vector<std::string> folders;
  CollectLevelDirectoriesRecursively(baseDir, folders);
  for (const std::string& folder : folders) {
    const fs::path file = fs::path(folder) / "Unit.json";
    std::string text;
    if (!Detail::ReadDiskFile(folder, "Unit.json", text)) continue;
    DataFile data;
    const Proto::JsonResult parsed = Proto::ParseJson(text, data);
    if (!parsed) {
      // A file that does not read is left as it is.
      Platform::Log::Error("Cannot update " + file.generic_string() + ": " + parsed.message);
      continue;
    }
    for (auto& entry : *data.mutable_units()) MigrateUnit(*entry.mutable_value());
    Proto::JsonWriteOptions options;
    options.enumsAsIntegers = true;
    options.omitDefaults = true;
    const std::string json = Proto::ToJson(data, options);
    ReplaceFile(file, nlohmann::ordered_json::parse(json).dump(4));
  }
}

}  // namespace VORN::Engine::QVBridge
