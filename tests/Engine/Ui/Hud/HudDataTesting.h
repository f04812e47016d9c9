#pragma once
// Helpers of the HUD tests whose bodies need heavy headers (the whole schema, the replay reader,
// the effect services, JSON). Each lives in a source of its own, compiled apart from the test
// files, so that a test file parses only these declarations.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "math/FP.h"

namespace vorn::engine::proto {
class DataFile;
}

namespace VORN::Engine::Simulation {
class HeadlessGame;
}

namespace VORN::Engine::QVBridge {
struct LevelSource;
}

namespace VORN::Engine::QVBridge::HubTesting {

// A data file whose localisation entries are `texts` (key, text), handed to `use`
// (HudDataTestingTexts.cpp).
void WithDataTexts(const std::vector<std::pair<std::string, std::string>>& texts,
                   const std::function<void(const vorn::engine::proto::DataFile&)>& use);

// An empty data file, which the holder may change (HudDataTestingTexts.cpp).
std::shared_ptr<vorn::engine::proto::DataFile> EmptyDataFile();

// Data::IsLanguageCode, whose header holds the whole schema (HudDataTestingTexts.cpp).
bool IsLanguageCode(std::string_view key);

// Whether the replay at `file` holds the cheats check point; none when it does not read
// (HudDataTestingReplay.cpp).
std::optional<bool> ReplayHasCheatsCheckPoint(const std::filesystem::path& file);

// Adds damage dealt by a card to the game's statistics (HudDataTestingEffects.cpp).
void AddCardDamageDealt(Simulation::HeadlessGame& game, std::string_view card, Common::FixedPointMath::FP damage);

// A copy of the sample under `root` whose trigger settings declare sprites and atlases
// (HudDataTestingLevels.cpp).
LevelSource SampleDeclaring(const std::filesystem::path& root, const std::vector<std::string>& sprites,
                            const std::vector<std::string>& atlases);

// Gives the level an empty data context; sets `key` of it (which must be there) to a JSON
// boolean or string (HudDataTestingLevels.cpp).
void ResetDataContext(LevelSource& source);
void SetDataContextEntry(LevelSource& source, const std::string& key, bool value);
void SetDataContextEntry(LevelSource& source, const std::string& key, const char* value);

}  // namespace VORN::Engine::QVBridge::HubTesting
