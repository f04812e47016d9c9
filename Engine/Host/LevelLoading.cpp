// The level host's load paths: the loader it builds for a level source, the load of the level's
// data (from its source, a replay file or a map transition) before world creation, the
// background preload of the next level, and the saving of the replay of the game played.
#include "Engine/Host/VORNPlayer.h"

#include <ctime>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/SharedDataLoader.h"
#include "Engine/Data/Shared/LevelLoad.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Debug/HostJson.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Multiplayer/MultiplayerInputProxy.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Engine/Simulation/Replay/ReplayFile.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Simulation/Replay/ReplayReader.h"
#include "Engine/Simulation/Replay/ReplayRecorder.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/build/Build.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Simulation;

namespace {

// A borrowed pointer, good only while OverridingLevelSource keeps its value. LoadWorldData
// therefore asks for it after its last suspension. Null means that the host's own level fields
// apply.
const LevelSource* Source() { return VORNPlayer::OverridingLevelSource ? &*VORNPlayer::OverridingLevelSource : nullptr; }

// The low 32 bits of the local time in 100-nanosecond ticks since the year 1.
std::int32_t LocalTimeTicksSeed() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  constexpr std::int64_t TicksToUnixEpoch = 621355968000000000LL;
  // The clock counts in UTC, so the zone's offset in seconds is added as ticks: two hours east is
  // 7200 x 10,000,000 = 72,000,000,000.
  const std::int64_t ticks = std::chrono::duration_cast<TimeSpan>(now.time_since_epoch()).count() +
                             static_cast<std::int64_t>(local.tm_gmtoff) * 10'000'000LL + TicksToUnixEpoch;
  // The cast to unsigned cuts the count to its low 32 bits, which repeat about every 429 seconds
  // (2^32 ticks). The seed may come out negative.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ticks) & 0xffffffffu));
}

// FNV-1a over the bytes of the game id: every peer of one game derives the same seed.
std::int32_t GameIdSeed(std::string_view gameId) {
  std::uint32_t hash = 2166136261u;
  for (const char c : gameId) {
    // Plain char is signed on some platforms and unsigned on others. Without this cast a byte such
    // as 0xC3 would be sign-extended on some peers only, and their seeds would differ for the same
    // id.
    hash ^= static_cast<unsigned char>(c);
    // Unsigned arithmetic wraps modulo 2^32, which the hash relies on; the xor must come before
    // the multiplication.
    hash *= 16777619u;
  }
  return static_cast<std::int32_t>(hash);
}

// All or nothing: ["A", 3] gives no value because one item is not a string, while [] gives an
// empty list, which the callers still hand to the builder.
std::optional<std::vector<std::string>> UsedUnitsOf(const std::optional<DataContextMap>& context) {
  if (!context) return std::nullopt;
  const auto found = context->find("PlayLevelUsedUnits");
  if (found == context->end() || !found->second.is_array()) return std::nullopt;
  std::vector<std::string> units;
  for (const auto& item : found->second) {
    if (!item.is_string()) return std::nullopt;
    units.push_back(item.get<std::string>());
  }
  return units;
}

// The map hands out its keys sorted and the ordered object keeps that order, so equal members give
// equal text. The dump throws on a string that is not valid UTF-8.
std::string CompactJson(const std::map<std::string, nlohmann::ordered_json>& members) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [key, value] : members) object[key] = value;
  return object.dump();
}

// The map save of `text`: an object's members; an empty map for anything else, with the error
// and the exception logged when the text does not parse.
std::map<std::string, nlohmann::ordered_json> ParseMapSave(const std::string& text) {
  // No saved text is an ordinary case and returns before the parser could report an error.
  if (text.empty()) return {};
  try {
    if (auto members = ParseHostJsonObject(text)) return std::move(*members);
  } catch (const std::exception& error) {
    Platform::Log::Error("Failed to parse map save data.");
    Platform::Log::Exception(error);
  }
  return {};
}

}  // namespace

// The level source's data context (its values are JSON, parsed here with the loader's).
const std::optional<DataContextMap>* VORNPlayer::TriggerContext() { return Source() ? &Source()->DataContext : nullptr; }

void VORNPlayer::SetLoadHooks(SharedDataLoader::Builder& builder) const {
  // Hooks that are not set leave the builder's own in place.
  if (OnBeforeLoad) builder.OnBeforeLoad = OnBeforeLoad;
  if (OnDataFileLoaded)
    builder.OnDataFileLoaded = [hook = OnDataFileLoaded](DataFile& data) -> std::optional<Platform::Routine> {
      // The host's hook is a plain call, while the builder's may answer a routine; the empty
      // answer says there is none. The hook was copied, so replacing the member later does not
      // affect a builder already made.
      hook(data);
      return std::nullopt;
    };
}

SharedDataLoader::Builder VORNPlayer::NewSharedDataLoaderBuilder(const LevelSource& source) const {
  SharedDataLoader::Builder builder(source.Level);
  if (source.LoadLevelFromDisk) builder.LoadFromDisk(source.DiskLevelPath, source.ModuleDiskPaths);
  SetLoadHooks(builder);
  // From here on an empty member is not forwarded and the builder keeps its own value, so a source
  // cannot clear something by leaving it empty.
  if (!source.PackagesDiskPath.empty()) builder.PackagesDiskPath = source.PackagesDiskPath;
  if (!source.ModifiedPackageInfo.empty()) builder.ModifiedPackageInfo = source.ModifiedPackageInfo;
  if (!source.ResolvedModuleVersions.empty()) builder.ResolvedModuleVersions = source.ResolvedModuleVersions;
  if (!source.ModifiedDataModules.empty()) builder.ModifiedDataModules = source.ModifiedDataModules;
  if (!source.ModifiedTriggerData.empty()) builder.ModifiedTriggerData = source.ModifiedTriggerData;
  if (!source.ModifiedUiXmlData.empty()) builder.ModifiedUiXmlData = source.ModifiedUiXmlData;
  if (!source.ModifiedGameEntityData.empty()) builder.ModifiedGameEntityData = source.ModifiedGameEntityData;
  if (!source.ModifiedWaypointsData.empty()) builder.ModifiedWaypointsData = source.ModifiedWaypointsData;
  if (!source.ModifiedTerrainData.empty()) builder.ModifiedTerrainData = source.ModifiedTerrainData;
  if (!source.ModifiedPathingData.empty()) builder.ModifiedPathingData = source.ModifiedPathingData;
  if (!source.PatchFiles.empty()) builder.PatchFiles = source.PatchFiles;
  if (!source.CustomAssetsRawData.empty()) builder.CustomAssetsRawData = source.CustomAssetsRawData;
  if (!source.AdditionalScriptData.empty()) builder.AdditionalScriptData = source.AdditionalScriptData;
  if (auto units = UsedUnitsOf(source.DataContext)) builder.AdditionalUsedUnits = std::move(units);
  // An explicit seed wins in every kind of game. Otherwise a single-player game is seeded by the
  // clock, and a multiplayer game by its id, since peers do not share a clock reading. The last
  // branch needs the scene's multiplayer manager to be present.
  if (RandomSeed) builder.SetRandomSeed(*RandomSeed);
  else if (IsSinglePlayerGame()) builder.SetRandomSeed(LocalTimeTicksSeed());
  else builder.SetRandomSeed(GameIdSeed(m_scene.Multiplayer->GameId()));
  return builder;
}

// A level source, when set, replaces the host's own fields altogether. Without one, only an
// explicit seed is passed on; neither the clock nor the game id is used.
SharedDataLoader::Builder VORNPlayer::HostLoaderBuilder() const {
  if (const LevelSource* source = Source()) return NewSharedDataLoaderBuilder(*source);
  SharedDataLoader::Builder builder(Level);
  if (LoadLevelFromDisk) builder.LoadFromDisk(DiskLevelPath, std::nullopt);
  SetLoadHooks(builder);
  if (RandomSeed) builder.SetRandomSeed(*RandomSeed);
  return builder;
}

std::unique_ptr<SharedDataLoader> VORNPlayer::NewSharedDataLoader() const { return HostLoaderBuilder().Build(); }

// ---- The load paths

Platform::Routine VORNPlayer::LoadDataAndCreateWorld() {
  // Lives in the coroutine's frame across every suspension below. LoadWorldData fills it, and only
  // then is it given to the input proxy, so that the recording describes the level as loaded.
  SharedDataLoader::MapData mapData;
  co_await Platform::NextFrame{};  // the level's game controller installs the hooks meanwhile
  AddProgress(LOADING_BEFORE_GAME_DATA);
  LoadingStatus = "Loading game data...";
  VivideUtil::LogTiming("====> Load shared data");
  // Set before the loader is built, as the replay and preload paths do too.
  LevelHostSwitches::NoBrackMoor() = NoBrackMoor();
  m_loader = NewSharedDataLoader();
  co_await LoadWorldData(*m_loader, mapData);
  std::shared_ptr<Sim::SharedData> sharedData = m_loader->SharedData;
  if (IsSinglePlayerGame()) {
    std::unique_ptr<Sim::InputProxy> proxy;
    if (RecordReplay) {
      // The spools go beside the file to be written (a folder that must exist), or into the
      // replays folder, made when missing.
      std::filesystem::path folder = RecordPath ? RecordPath->parent_path() : Platform::PersistentData::Folder() / "Replays";
      if (!RecordPath) std::filesystem::create_directories(folder);
      // A bare file name has an empty parent path, which stands for the working directory.
      if (folder.empty()) folder = ".";
      auto recording = std::make_unique<Sim::LocalInputProxy>(mapData, std::make_unique<Sim::ReplayRecorder>(folder));
      // The end of the game (the proxy's finish) writes the recording where it is asked for.
      recording->SetRecordingPath(RecordPath);
      proxy = std::move(recording);
    } else {
      proxy = std::make_unique<Sim::LocalInputProxy>(mapData, false);
    }
    // A single-player game is position 1 of 1; the multiplayer branch passes the manager's
    // position and player count in the same places.
    co_await LoadAndCreateWorld(m_loader->Level(), sharedData, std::move(proxy), 1, 1);
  } else {
    Multiplayer::MultiplayerManager& manager = *m_scene.Multiplayer;
    // Set before the proxy and the world are created, so both find the data already marked.
    sharedData->IsMultiplayer = true;
    auto proxy = std::make_unique<Multiplayer::MultiplayerInputProxy>(manager, mapData);
    // Asked for a file, the game is streamed into it as played (the checkpoints too, when on).
    if (RecordReplay && RecordPath) {
      const std::filesystem::path folder = RecordPath->parent_path().empty() ? std::filesystem::path(".") : RecordPath->parent_path();
      proxy->StreamRecording(std::make_unique<Sim::ReplayRecorder>(folder), static_cast<std::int32_t>(manager.Players().size()));
    }
    co_await LoadAndCreateWorld(m_loader->Level(), sharedData, std::move(proxy), manager.PlayerPosition(),
                                static_cast<std::int32_t>(manager.Players().size()));
  }
  // Runs only once the world exists; a load that throws never gets this far.
  co_await ProcessMapTransition(*m_loader);
}

Platform::Routine VORNPlayer::LoadWorldData(SharedDataLoader& loader, SharedDataLoader::MapData& replayData) {
  const Clock::time_point start = Clock::now();
  co_await loader.Load(WeightedProgressOf(LOADING_WEIGHT_DATA), &replayData);
  // Custom assets have a figure of their own below, so their share is taken out here: 10 seconds
  // in all with 4 for the assets is stored as 6.
  m_loadTimeData.Data = std::chrono::duration_cast<TimeSpan>(Clock::now() - start) -
                        std::chrono::duration_cast<TimeSpan>(loader.CustomAssetsLoadingTime());
  std::map<std::string, TimeSpan> levels;
  for (const auto& [name, seconds] : loader.LevelLoadingTimes) levels[name] = std::chrono::duration_cast<TimeSpan>(seconds);
  m_loadTimeData.LevelLoadingTimes = std::move(levels);
  m_loadTimeData.CustomAssetsLoadingTime = std::chrono::duration_cast<TimeSpan>(loader.CustomAssetsLoadingTime());

  Sim::SharedData& data = *loader.SharedData;
  // A UI.xml that does not parse is left out of the level before anything records it: the replay
  // holds only what the level uses.
  if (LeaveOutUnparsedUiXmls(data.UiXmls)) {
    // The recorded list is rebuilt from the filtered one, so both hold the same entries in the
    // same order.
    replayData.clear_ui_xmls();
    for (const std::string& xml : data.UiXmls) replayData.add_ui_xmls(xml);
  }
  const LevelSource* source = Source();
  // Runs on the filtered data but before the save and the trigger context are filled in, so
  // whatever it puts into those two is overwritten below.
  if (source && source->OnAfterDataLoad) source->OnAfterDataLoad(loader.Level(), data);
  data.MapSaveData = ParseMapSave(OnGetMapSaveData ? OnGetMapSaveData("") : std::string());
  // Records the members as parsed, not the text received. A save that failed to parse is recorded
  // as an empty object, which is also what this game starts with.
  replayData.set_map_save_data(CompactJson(data.MapSaveData));
  // The closure is stored in the very data it points to, so the plain pointer lasts as long as its
  // owner. `onSet` is fixed at load time, while the editor hook is looked up at each commit.
  data.CommitMapSaveData = [level = &data, onSet = OnSetMapSaveData] {
    const std::string text = CompactJson(level->MapSaveData);
    if (onSet) onSet("", text);
    if (OnSetMapSaveDataEditor) OnSetMapSaveDataEditor("", PrettyPrintJson(std::string_view(text)));
  };
  data.SetMapEntry = [onSet = OnSetMapEntry](const std::string& entry) {
    if (onSet) onSet("", entry);
  };
  // Cleared first, so a source without a context leaves none behind. The record's field then stays
  // unset, and the replay path reads that as no context.
  data.TriggerContext.reset();
  if (source && source->DataContext) {
    data.TriggerContext.emplace(source->DataContext->begin(), source->DataContext->end());
    replayData.set_trigger_context(CompactJson(*data.TriggerContext));
  }
  // Simulated ads are ready at any time and report success inside the call itself, before ShowAds
  // returns.
  if (SimulateAds()) {
    data.IsAdsReady = [] { return true; };
    data.ShowAds = [](std::function<void(bool)> result, bool) {
      if (result) result(true);
    };
  } else {
    data.IsAdsReady = OnIsAdsReady;
    data.ShowAds = OnShowAds;
  }
  // A downloaded level's scripts reach the store no more than the host's other commands: its
  // store stays closed and its purchases and price reads are refused (warned once per command).
  const LevelOrigin origin = source ? source->Origin : LevelOrigin::Downloaded;
  // Shared because `storeAllowed` is copied into several callbacks: with a set in each copy, the
  // same command could be warned about more than once.
  auto storeRefusals = std::make_shared<std::set<std::string>>();
  const auto storeAllowed = [origin, storeRefusals](const char* command) {
    if (IsHostCommandAllowed(origin, command)) return true;
    // The insertion succeeds only the first time a command is refused, which limits the warning to
    // one.
    if (storeRefusals->insert(command).second)
      Platform::Log::Warning(std::string("The level is not trusted: its scripts' store command ") + command + " is refused.");
    return false;
  };
  // Without a host hook the data's callback is not set here. The wrapper tests the hook again when
  // called, since it may have been cleared by then, and it captures this player, which must
  // outlive such calls.
  if (OnInitializeInAppPurchase) {
    data.InitializeInAppPurchase = [this, storeAllowed](const std::vector<Sim::CustomIapProduct>& products,
                                                        std::function<void(bool)> initialized) {
      if (!storeAllowed("InitializeInAppPurchase")) return;
      if (OnInitializeInAppPurchase) OnInitializeInAppPurchase(CustomIapWorldHandle(), products, std::move(initialized));
    };
  }
  if (OnStoreCommand) {
    data.PurchaseIapProduct = [this, storeAllowed](const std::string& productId) {
      if (!storeAllowed("PurchaseIapProduct")) return;
      if (OnStoreCommand) OnStoreCommand("PurchaseIapProduct", productId);
    };
    data.GetIapProductLocalizedPrice = [this, storeAllowed](const std::string& productId) -> std::optional<std::string> {
      if (!storeAllowed("GetIapProductLocalizedPrice")) return std::nullopt;
      // An empty price means either that the command was refused or that no host hook answered.
      return OnStoreCommand ? OnStoreCommand("GetIapProductLocalizedPrice", productId) : std::nullopt;
    };
  }
  data.SimulateOnline = SimulateOnline();
  data.SimulateGems = SimulateGems();
  data.SimulateServerTime = SimulateServerTime();
  data.SimulateLeaderBoard = SimulateLeaderBoard();
  data.SimulateUserId = SimulateUserId();
  data.SimulateLeaderBoardTopScore = SimulateLeaderBoardTopScore();
  data.SimulateLeaderBoardGroup = SimulateLeaderBoardGroup();
}

// The path is taken by value because the routine suspends: a reference could outlive the caller's
// string, and the error messages still need it after the load.
Platform::Routine VORNPlayer::LoadReplayAndCreateWorld(std::string replayFilePath) {
  AddProgress(LOADING_BEFORE_GAME_DATA);
  LoadingStatus = "Loading game data...";
  VivideUtil::LogTiming("====> Load shared data");
  // A replay that cannot be read stops the load with the reader's reason.
  std::optional<Sim::ReplayData> replay = Sim::ReplayReader::ReadFile(replayFilePath, ReplayLimits);
  if (!replay) throw std::runtime_error(replayFilePath + " does not hold a valid replay record");
  if (!replay->HasMapData || !replay->Level.has_data()) throw std::runtime_error(replayFilePath + " has no level data");
  // Taken now because the record is moved into the input proxy further down.
  m_replayCheckPoints = replay->StoredCheckPoints();

  // A context that does not parse is logged and dropped, and the replay still loads, without the
  // units the context would have named.
  std::optional<DataContextMap> context;
  if (!replay->Level.trigger_context().empty()) {
    try {
      if (auto members = ParseHostJsonObject(replay->Level.trigger_context()))
        context.emplace(std::make_move_iterator(members->begin()), std::make_move_iterator(members->end()));
    } catch (const std::exception& error) {
      Platform::Log::Error("Failed to parse trigger context data.");
      Platform::Log::Exception(error);
    }
  }
  SharedDataLoader::Builder builder("replay");
  if (auto units = UsedUnitsOf(context)) builder.AdditionalUsedUnits = std::move(units);
  LevelHostSwitches::NoBrackMoor() = NoBrackMoor();
  m_loader = builder.Build();
  try {
    // The loader gets a pointer into `replay`, which stays in this coroutine's frame until the
    // load has finished.
    co_await m_loader->LoadFromReplay(&replay->Level, WeightedProgressOf(LOADING_WEIGHT_DATA));
  } catch (const std::exception& error) {
    // The reason is kept and the file's name put in front of it.
    throw std::runtime_error("loading the level of " + replayFilePath + " failed: " + error.what());
  }

  Sim::SharedData& data = *m_loader->SharedData;
  data.MapSaveData = ParseMapSave(replay->Level.map_save_data());
  data.TriggerContext.reset();
  if (context) data.TriggerContext.emplace(context->begin(), context->end());
  // Watching a replay must not write to the player's save, so a commit does nothing.
  data.CommitMapSaveData = [] {};
  data.IsAdsReady = [] { return true; };
  data.ShowAds = [](std::function<void(bool)> result, bool) {
    if (result) result(true);
  };
  // Constants where LoadWorldData asks the host: the replayed level sees the same services
  // whatever the host's settings are.
  data.SimulateOnline = true;
  data.SimulateGems = 0;
  data.SimulateServerTime = true;
  data.SimulateLeaderBoard = true;
  data.SimulateUserId = "";
  data.SimulateLeaderBoardTopScore = 0;
  data.SimulateLeaderBoardGroup = 0;
  {
    // The level is the loader's now; of the record's copy only the tick rate is still read.
    Sim::ReplayData::MapData kept;
    // Zero is the field's default and is not copied, so a record without a tick rate stays without
    // one.
    if (replay->Level.frame_rate() != 0) kept.set_frame_rate(replay->Level.frame_rate());
    // Swapping leaves the record with the tick rate alone; the bulky level data moves into `kept`
    // and is freed at the end of this block, before the world is created.
    replay->Level.Swap(&kept);
  }
  // Made from the loaded shared data, so it cannot be built before the load is complete.
  std::shared_ptr<const Sim::SnapshotFormat> format = ReplaySnapshotFormat ? ReplaySnapshotFormat(m_loader->SharedData) : nullptr;
  auto proxy = std::make_unique<Sim::ReplayInputProxy>(std::move(*replay), ReplayDumpFolder, std::move(format));
  // Read on its own line because the next call moves the proxy away in the same argument list.
  const std::int32_t players = proxy->PlayerCount();
  co_await LoadAndCreateWorld(m_loader->Level(), m_loader->SharedData, std::move(proxy), 1, players);
}

Platform::Routine VORNPlayer::ProcessMapTransition(SharedDataLoader& loader) {
  if (!OnTransitionMapsTraverseProgressCallback) co_return;
  // The traversal runs only when there is no list yet; a list kept from an earlier level is used
  // up instead.
  if (!m_transitionMapPaths) {
    std::vector<std::string> levels;
    co_await loader.GetAllTransitionMapsRecursively(&levels);
    m_transitionMapPaths = std::move(levels);
  }
  // Strikes off the level just loaded, duplicates included. If B and C remain after A has loaded,
  // the callback hears 2 and B is started; with B struck off it hears 1 and C is started; after C
  // it hears 0.
  std::erase(*m_transitionMapPaths, loader.Level());
  if (!m_transitionMapPaths->empty()) {
    OnTransitionMapsTraverseProgressCallback(static_cast<std::int32_t>(m_transitionMapPaths->size()));
    // Started as a routine of its own instead of awaited, so the current load can finish while the
    // delay runs.
    m_routines.Start(PlayLevelWithDelay(m_transitionMapPaths->front(), TransitionMapDelaySeconds));
    co_return;
  }
  // The callback and the list are cleared before the last call, so a callback that sets up a new
  // traversal does not have it wiped afterwards. A moved-from function has an unspecified state,
  // hence the explicit null below.
  const auto callback = std::move(OnTransitionMapsTraverseProgressCallback);
  OnTransitionMapsTraverseProgressCallback = nullptr;
  m_transitionMapPaths.reset();
  callback(0);
}

Platform::Routine VORNPlayer::PlayLevelWithDelay(std::string path, float delay) {
  if (m_scene.Time != nullptr) {
    // Counts the scene's frame time, so frames with a delta of 0 do not shorten the wait. A delay
    // of 1 second at 0.4 per frame takes three frames; a delay of 0 takes none.
    for (float waited = 0.0f; waited < delay;) {
      co_await Platform::NextFrame{};
      waited += m_scene.Time->DeltaTime;
    }
  } else {
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::duration<float>(delay)) co_await Platform::NextFrame{};
  }
  // The HUD is looked up after the wait, since it may have gone in the meantime.
  if (m_scene.Hud != nullptr) m_scene.Hud->PlayLevel(path, "");
}

// The source is a copy, because the routine outlasts its caller's statement and reads it only
// after the five-second wait.
Platform::Routine VORNPlayer::PreloadLevel(LevelSource source) {
  const Clock::time_point start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(5)) co_await Platform::NextFrame{};
  VivideUtil::LogTiming("Start background loading level {0}", source.Level);
  SharedDataLoader::Builder builder = NewSharedDataLoaderBuilder(source);
  // Must follow the builder's creation, which installed the hooks of ordinary loads. These replace
  // them even when empty, so a preload does not call the hooks meant for the level being played.
  builder.OnBeforeLoad = OnBeforePreload;
  builder.OnDataFileLoaded = OnDataFilePreloaded;
  builder.BackgroundMode = true;
  LevelHostSwitches::NoBrackMoor() = NoBrackMoor();
  const std::unique_ptr<SharedDataLoader> loader = builder.Build();
  SharedDataLoader::MapData mapData;
  // Progress is discarded, so the loading display does not move. The loader is local and ends with
  // this routine; m_loader is not touched.
  co_await loader->Load([](float) {}, &mapData);
  VivideUtil::LogTiming("Finished background loading.");
}

// Deleting needs the loader's complete type, which this source includes.
void VORNPlayer::LoaderDeleter::operator()(SharedDataLoader* loader) const noexcept { delete loader; }

// The cast of a null proxy gives null, so the answer is false before a game has been created.
bool VORNPlayer::PlaysMatch() const { return dynamic_cast<Multiplayer::MultiplayerInputProxy*>(m_inputProxy.get()) != nullptr; }

void VORNPlayer::SaveReplay() {
  // A multiplayer game: its stream where it was asked for, else the match's replay.
  if (auto* match = dynamic_cast<Multiplayer::MultiplayerInputProxy*>(m_inputProxy.get())) {
    // Without a path, or when nothing was streamed, the match saves its own replay. A stream is
    // written to the path only if that has not been done yet, so saving twice does no harm.
    if (!RecordPath || !match->Streams()) match->SaveReplay();
    else if (!match->RecordingSaved()) match->SaveRecording(*RecordPath);
    return;
  }
  auto* proxy = dynamic_cast<Sim::LocalInputProxy*>(m_inputProxy.get());
  // A replay being watched has a different kind of proxy and ends here too, as does a game played
  // with recording off.
  if (proxy == nullptr || !RecordReplay) throw std::logic_error("The game was not recorded.");
  // The end of the game wrote it already, where it was asked for.
  if (proxy->RecordingSaved()) return;
  // The game stops here, at its last tick (a game cut short, or one that ran on past its end): no
  // tick ran the frame being filled, so the recording ends with the last tick's frame and its
  // replay ends where the game did.
  constexpr bool withCollectingFrame = false;
  // With a path the recording goes exactly there; otherwise SaveToReplaysFolder supplies the path
  // and the lambda writes to it.
  if (RecordPath) proxy->SaveRecording(*RecordPath, withCollectingFrame);
  else
    Sim::ReplayFile::SaveToReplaysFolder([proxy](const std::filesystem::path& path) { proxy->SaveRecording(path, withCollectingFrame); });
}

}  // namespace VORN::Engine::QVBridge
