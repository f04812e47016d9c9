/*
 * Builds a level source from an edited copy of the sample on disk, and edits the data context of a
 * source in memory.
 */
#include "tests/Engine/Ui/Hud/HudDataTesting.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "Engine/Host/LevelSource.h"

namespace VORN::Engine::QVBridge::HubTesting {

LevelSource SampleDeclaring(const std::filesystem::path& root, const std::vector<std::string>& sprites,
                            const std::vector<std::string>& atlases) {
  const std::filesystem::path folder = root / "levels" / "sample";
  std::filesystem::create_directories(folder.parent_path());
  // Existing files are not overwritten but make the copy throw, so each call needs a fresh root.
  std::filesystem::copy(std::filesystem::path(VORN_SAMPLE_LEVELS) / "sample", folder, std::filesystem::copy_options::recursive);
  std::ifstream in(folder / "Settings.json", std::ios::binary);
  nlohmann::ordered_json settings = nlohmann::ordered_json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  in.close();
  settings["triggerSettings"]["usedSpriteAssets"] = sprites;
  settings["triggerSettings"]["usedAtlasAssets"] = atlases;
  // The temporary stream closes at the end of this statement, so the settings are complete on disk
  // before the source is made.
  std::ofstream(folder / "Settings.json") << settings.dump(2);
  return StandAloneSource(folder, std::string(VORN_PACKAGES), LevelOrigin::Bundled);
}

void ResetDataContext(LevelSource& source) { source.DataContext.emplace(); }

void SetDataContextEntry(LevelSource& source, const std::string& key, bool value) { (*source.DataContext)[key] = value; }

// Without this overload a string literal would convert to bool and be stored as true.
void SetDataContextEntry(LevelSource& source, const std::string& key, const char* value) {
  (*source.DataContext)[key] = value;
}

}  // namespace VORN::Engine::QVBridge::HubTesting
