#pragma once
// LevelSource: what whoever starts a level tells the level host about it: the level path, data
// that replaces its modules' files, a data context for its scripts, simulation switches for
// platform services, a replay to play, font overrides and test switches. A plain value record;
// copies are independent. It reaches the host through the static slot
// VORNPlayer::OverridingLevelSource (VORNPlayer.h), which the host never clears.
//
// Level paths are outside input (scripts can name the next level): every writer checks them
// with IsSafeLevelPath, and every reader joins them under a root with JoinUnderRoot.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Data/Loading/LoaderNames.h"

namespace VORN::Engine::Simulation {
class SharedData;
}

namespace VORN::Engine::QVBridge {

// Where a level came from. Only our own code sets it (no script, data file or replay can): a
// downloaded level is untrusted, and the account, platform, URL, developer and cheat functions
// refuse it.
enum class LevelOrigin {
  Bundled,     // a level of our own install (the default)
  Downloaded,  // from outside: a published package, a shared folder, a level named by a user
  Trusted,     // from outside, trusted by the user's explicit choice (`vorn play --trusted`)
};

using DataContextMap = std::map<std::string, nlohmann::ordered_json>;

struct LevelSource {
  // Defined out of line: DataContext holds JSON values and ModifiedPackageInfo schema messages,
  // and only LevelSource.cpp needs the whole JSON library and the data schema to make, copy and
  // destroy them.
  LevelSource();
  ~LevelSource();
  LevelSource(const LevelSource&);
  LevelSource(LevelSource&&) noexcept;
  LevelSource& operator=(const LevelSource&);
  LevelSource& operator=(LevelSource&&) noexcept;

  std::string LevelName;
  std::string Level;
  bool LoadLevelFromDisk = false;
  std::string DiskLevelPath;
  std::string PackagesDiskPath;
  std::map<std::string, PackageInfo> ModifiedPackageInfo;
  std::map<std::string, std::string> ResolvedModuleVersions;
  std::map<std::string, std::string> ModifiedDataModules;
  std::map<std::string, std::string> ModifiedTriggerData;
  std::map<std::string, std::string> ModifiedUiXmlData;
  std::string ModifiedTerrainData;
  std::string ModifiedGameEntityData;
  std::string ModifiedWaypointsData;
  std::string ModifiedPathingData;
  std::map<CustomAssetKey, std::string> CustomAssetsRawData;
  std::map<std::string, ScriptList> AdditionalScriptData;
  std::map<std::string, std::string> ModuleDiskPaths;
  std::map<std::string, std::string> PatchFiles;
  std::optional<DataContextMap> DataContext;
  std::int32_t ModifiedCreepLevel = 0;
  std::string ModifiedSaveData;
  std::vector<std::pair<std::string, std::string>> ModifiedMapSaveData;
  bool NoBrackMoor = false;
  bool DisableNavmeshObstaclesInRvo = false;
  bool SimulateOnline = false;
  bool SimulateAds = false;
  std::optional<std::int32_t> SimulateGems;
  bool SimulateServerTime = false;
  bool SimulateLeaderBoard = false;
  std::optional<std::string> SimulateUserId;  // null: "" through the accessor
  double SimulateLeaderBoardTopScore = 0;
  std::int32_t SimulateLeaderBoardGroup = 0;
  std::string BaseLevelEntry;
  std::string ReplayFilePath;
  std::string Multiplayer;
  bool PortraitMode = false;
  std::optional<std::vector<std::pair<std::string, std::string>>> OverrideFontData;  // (language, font name)
  bool ThrowTriggerErrorAsException = false;
  std::function<void(const std::string& level, Simulation::SharedData& data)> OnAfterDataLoad;
  float OverrideUpdateFrequency = 0.0f;
  bool SimulateTouchInputWithMouseInput = false;

  // Not fields scripts see: set by the code that fills the record.
  LevelOrigin Origin = LevelOrigin::Bundled;
  // The developer's own switch (`vorn play --dev`). "IsDev" in DataContext alone, which level
  // content can carry (a published project, a level game controller rewriting the source), never
  // turns developer mode on; see IsDeveloperMode.
  bool DevSwitch = false;
};

// The data-context key that asks for developer mode (the debug panel, text commands).
inline constexpr std::string_view IsDevKey = "IsDev";

// Developer mode of a level: the record's DevSwitch is on and its DataContext holds "IsDev" as
// the boolean true. Whoever shows developer tools reads it here, never the key alone.
bool IsDeveloperMode(const LevelSource& source) noexcept;
// Turns developer mode on: DevSwitch and "IsDev": true in DataContext (made when absent).
void EnableDeveloperMode(LevelSource& source);

// True for a level path that stays inside the folder it is joined to: relative, made of
// non-empty segments joined by "/", none of them "." or "..", no backslash, colon or NUL.
bool IsSafeLevelPath(std::string_view path) noexcept;
// IsSafeLevelPath for a path a request hands in (a script asking for another level): when it is
// not safe, an error naming `request` and the path is logged, and the caller refuses the request.
bool AcceptRequestedLevelPath(std::string_view request, std::string_view path);
// `root`/`path` for a safe path; nullopt otherwise. The result never leaves `root`.
std::optional<std::filesystem::path> JoinUnderRoot(const std::filesystem::path& root, std::string_view path);

// ---- The host's trust filter for what a level's scripts ask of the app ----
// Whether a level of `origin` may send the host command `command` from its scripts. A bundled or
// trusted level may send any; a downloaded one only the commands that reach neither the player's
// account nor the device outside the app: "IsOnline", "ShowSettings" and "GetServerTime". Items,
// gems, scores, the user's name and id, mail, saved data, notifications, SMS, reviews, the
// restart and analytics ("LogEvent") are refused.
bool IsHostCommandAllowed(LevelOrigin origin, std::string_view command) noexcept;
// Whether a level of `origin` may ask the browser to open `url`: a bundled or trusted level any
// http or https address (the device refuses the rest); a downloaded one only an https address,
// and only once the host agrees (`hostAgrees` asks the player; none: refused).
bool IsUrlAllowed(LevelOrigin origin, std::string_view url, const std::function<bool(std::string_view url)>& hostAgrees);
// ---- end of the trust filter ----

// How `vorn simulate`, `vorn replay` and `vorn play` describe a level folder on disk (stand-alone
// play): the folder's name is the level ("level" when the name is not a plain folder name), its
// parent the levels folder, the packages folder as given (none: the loader's default).
LevelSource StandAloneSource(const std::filesystem::path& levelFolder, const std::optional<std::string>& packagesFolder,
                             LevelOrigin origin);

}  // namespace VORN::Engine::QVBridge
