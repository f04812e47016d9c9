#pragma once
// VORNPlayer: the level host. It decides where the level comes from (a replay file, the
// overriding level source, or its own settings), loads the level's data and art, creates the
// game (HeadlessGame: both worlds, with the managers the scene has) and the level's scripts
// (LevelScriptHost), drives the fixed-step and per-frame loops, starts the music and tears the
// level down again. Every command that plays a level goes through it: `vorn simulate`, `vorn
// replay` and the digest headless (no scene pieces), `vorn play` in a frame loop.
//
// One host per process: Instance is set at Start and cleared by the destructor. The host owns
// its routines (loading, terrain, music, preload), the game and the scripts; the scene pieces
// (HostScene) belong to the caller and must outlive the host. Loading runs as routines pumped
// once per rendered frame (PumpRoutines; a headless caller pumps until IsRunning or LoadFailed).
// Main thread only.
//
// Failure: a load that cannot go on (the data, the terrain or the replay cannot be read) ends the
// loading routine with LoadFailed() true and LoadError saying why; nothing half-loaded runs.

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Loading/LoaderNames.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/CustomIapWorld.h"
#include "Engine/Host/Debug/LoadTimeData.h"
#include "Engine/Host/HostSeams.h"
#include "Engine/Host/LevelDebugView.h"
#include "Engine/Host/LevelProps.h"
#include "Engine/Host/FocusChangeNotice.h"
#include "Engine/Host/LevelSource.h"
#include "Engine/Host/LevelTileMap.h"
#include "Engine/Host/ResourceCollection.h"
#include "Engine/Simulation/Replay/ReplayFileLimits.h"
#include "Terrain/Props/TerrainChunkService.h"
#include "platform/routines/Routine.h"

namespace VORN::Platform::Host {
struct FrameTime;
class HostBackend;
class Renderer;
}
namespace VORN::Engine::Presentation {
class SoundManager;
class DebugDrawer;
class LineRenderingManager;
class RegionRenderingManager;
class DotRenderingManager;
}  // namespace VORN::Engine::Presentation
namespace VORN::Engine::Simulation {
class HeadlessGame;
class InputProxy;
class FixedStepPlatform;
class SharedData;
class SnapshotFormat;
}  // namespace VORN::Engine::Simulation
namespace VORN::Engine::Ui {
class HudEventRelay;
class InGameUi;
}
namespace VORN::Engine::Scripting {
class LevelScriptHost;
class ScriptLocalPlayer;
class ScriptDevice;
}  // namespace VORN::Engine::Scripting
namespace VORN::Engine::Multiplayer {
class MultiplayerManager;
struct PlayerInfo;
}

namespace VORN::ZQ_AnimationSystem {
class GpuAnimationManager;
class LineAnimationManager;
class ParticleManager;
class PropModelManager;
class SpriteManager;
}

namespace VORN::Engine::Terrain {
class TerrainIo;
}
namespace VORN::ZQ_WeatherSystem {
class WeatherManager;
}

namespace VORN::Engine::QVBridge {

class ActorPresentation;
class LocalPlayerControls;
struct DrawnUnitManagers;
class HostWeatherScene;
class LevelWeather;
class LevelScriptPlatform;
class LevelScriptEnvironment;

// What the level scene offers the host; each piece may be null (all are, headless).
struct HostScene {
  const Platform::Host::FrameTime* Time = nullptr;      // the frame loop's time
  Simulation::FixedStepPlatform* Platform = nullptr;    // the frame loop's clock; null: headless
  Presentation::SoundManager* Sound = nullptr;
  Presentation::DebugDrawer* Debug = nullptr;
  CameraRig* Camera = nullptr;
  TerrainLoader* Terrain = nullptr;
  WeatherSetup* Weather = nullptr;
  InputControl* Input = nullptr;
  LevelHud* Hud = nullptr;
  Multiplayer::MultiplayerManager* Multiplayer = nullptr;
  // The local player's side that scripts reach (the UI hub, local input and the game controller
  // fill its operations); none: the functions that need it change nothing.
  Scripting::ScriptLocalPlayer* LocalPlayer = nullptr;
  // The device the app runs on as scripts reach it (the screen-sleep switch: BackendDevice over
  // the frame loop's backend); none: SetScreenSleep changes nothing.
  Scripting::ScriptDevice* Device = nullptr;
  // The drawing manager of the GPU-animated unit models (it outlives the host, so the models it
  // loaded serve the next level too); none: those models go to a recording manager. The host
  // loads the level's models into it, draws it each rendered frame, and clears its units when
  // it goes (not in editor mode).
  ZQ_AnimationSystem::GpuAnimationManager* GpuAnimation = nullptr;
  // The scene overlays, initialised by their owner: script lines and grids, the drawn regions'
  // quads and the minimap's dots. A drawn game hands them to world creation and the host draws
  // them every rendered frame, and empties them when it goes; none: scripts' lines go nowhere
  // and regions are not drawn.
  Presentation::LineRenderingManager* Lines = nullptr;
  Presentation::RegionRenderingManager* Regions = nullptr;
  Presentation::DotRenderingManager* Dots = nullptr;
  // The terrain's owner of the scene (its loads go through Terrain, a LevelTerrainIo over it);
  // world creation hands it to the game's services. None: no scene terrain.
  Terrain::TerrainIo* TerrainIo = nullptr;
  // The drawing managers of the other unit kinds, each like GpuAnimation (outliving the host,
  // loading the level's names during the load, drawn each rendered frame, its units cleared
  // when the host goes unless in editor mode); none: that kind goes to a recording manager.
  ZQ_AnimationSystem::LineAnimationManager* Beams = nullptr;
  ZQ_AnimationSystem::ParticleManager* Particles = nullptr;
  ZQ_AnimationSystem::PropModelManager* Props = nullptr;
  ZQ_AnimationSystem::SpriteManager* Sprites = nullptr;
  // The level's weather and time of day (see HostWeatherScene.h): the scene's weather manager,
  // else, in a drawn game, one the host makes over WeatherScene; neither: no weather. The host
  // runs its loading routine with the level's weather settings, pumps it every rendered frame
  // and hands it to the world's services and the scripts.
  ZQ_WeatherSystem::WeatherManager* WeatherManager = nullptr;
  HostWeatherScene* WeatherScene = nullptr;
  // The backend whose cursor follows the local player's targeting (see LocalPlayerControls.h);
  // none: the cursor is left alone.
  Platform::Host::HostBackend* Backend = nullptr;
  // The renderer the level's own images are uploaded to, so that a sprite unit named after one
  // shows it; none: the level's images stay off the sprite manager.
  Platform::Host::Renderer* Renderer = nullptr;
};

// The art and sounds a level's load brought (the shared data's used clips and sprites).
struct LevelResources {
  std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> UsedSoundClips;
  std::map<std::string, std::shared_ptr<Sprite>> LoadedSprites;
  std::map<std::string, std::shared_ptr<Platform::Asset>> UsedAtlases;
  std::map<std::string, std::shared_ptr<Platform::Asset>> UsedFontAssets;
  std::map<std::string, std::shared_ptr<Platform::Asset>> UsedFontMaterials;
};

class VORNPlayer {
 public:
  // ---- Constants
  static constexpr std::string_view WorldName = "VORN Player";
  static constexpr std::string_view DefaultMusic = "Battle1";
  static constexpr float LOADING_WEIGHT_MANAGERS = 0.05f;
  static constexpr float LOADING_BEFORE_GAME_DATA = 0.05f;
  static constexpr float LOADING_WEIGHT_DATA = 0.3f;
  static constexpr float LOADING_TERRAIN = 0.3f;
  static constexpr float LOADING_ART_ASSETS = 0.3f;
  static constexpr float LOADING_ART_STAGE = 0.075f;
  static constexpr float LOADING_WEIGHT_ECS = 0.0f;
  static constexpr float TerrainWarningSeconds = 10.0f;

  // ---- Settings of the component
  bool CreateWorldOnStart = true;
  bool IsEditorMode = false;
  std::string Level = "Campaign/World02/Level01";
  bool LoadLevelFromDisk = true;
  std::string DiskLevelPath;
  std::string ReplayFilePath;
  const ResourceCollection* Resources = nullptr;  // the catalogue's names (none: nothing to load)

  // ---- Options of this program's commands
  // The seed of the loader in place of the clock's (single player) or the game id's hash.
  std::optional<std::int32_t> RandomSeed;
  // The local proxy streams the game into a replay (spools beside RecordPath, or in the
  // persistent data folder's Replays/ without one); saved by SaveReplay.
  bool RecordReplay = false;
  std::optional<std::filesystem::path> RecordPath;
  bool CallWaves = false;
  // A drawn game's mouse clicks act as touches (as the level source's touch simulation does).
  bool TouchSimulation = false;
  // The loading-time file while the loading diagnostics are on; the headless commands, whose
  // runs are tools' runs, leave it off so that no run leaves a file behind.
  bool WriteLoadingTimeFile = true;
  Simulation::ReplayFileLimits ReplayLimits;
  std::filesystem::path ReplayDumpFolder;  // a replay's checkpoint dumps; empty: none
  std::function<std::shared_ptr<const Simulation::SnapshotFormat>(std::shared_ptr<Simulation::SharedData>)> ReplaySnapshotFormat;
  // A game drawn on a frame loop (HostScene::Time) writes, for its first TraceActorFrames
  // rendered frames, each actor event and renderer call to OnActorTrace, one line each (see
  // ActorPresentation.h). 0 or no sink: no trace.
  std::int32_t TraceActorFrames = 0;
  std::function<void(std::string_view line)> OnActorTrace;
  // Called once the game and its scripts exist and the host has set them up, just before the
  // loops start (so before the first tick).
  std::function<void(Simulation::HeadlessGame&, Scripting::LevelScriptHost&)> OnWorldCreated;
  // The prop templates of the level's props (a drawn game's carry what to draw); none: read from
  // the asset catalogue with nothing to draw, as every headless game does.
  TileSystem::PropTemplateLoader PropTemplates;

  // ---- Loading state
  float LoadingProgress = 0.0f;  // raw sum of the weights: a full load reaches 1.075
  std::string LoadingStatus;
  bool LoadComplete = false;
  bool BlockLoading = false;
  // Why the load stopped; empty while it goes on or once it succeeded.
  std::string LoadError;
  bool LoadFailed() const noexcept { return !LoadError.empty(); }
  // LoadingProgress as a progress bar shows it: at most 1.
  float DisplayedLoadingProgress() const noexcept { return LoadingProgress < 1.0f ? LoadingProgress : 1.0f; }

  // ---- Hooks (each may be null)
  std::function<std::vector<std::string>()> OnBeforeLoad;
  std::function<std::vector<std::string>()> OnBeforePreload;
  std::function<void(DataFile&)> OnDataFileLoaded;
  std::function<std::optional<Platform::Routine>(DataFile&)> OnDataFilePreloaded;
  std::function<std::string(const std::string& key)> OnGetMapSaveData;
  std::function<void(const std::string& key, const std::string& text)> OnSetMapSaveData;
  std::function<void(const std::string& key, const std::string& entry)> OnSetMapEntry;
  std::function<bool()> OnIsAdsReady;
  std::function<void(std::function<void(bool)>, bool)> OnShowAds;
  // The level's script opens a store of its own: the running world (held weakly: it expires when
  // the host disposes the world), the level's products and the handler of the store's
  // initialisation results (none when the script gave no callback). Unset: nobody sells them.
  std::function<void(std::weak_ptr<CustomIapWorld>, const std::vector<Simulation::CustomIapProduct>&, std::function<void(bool)>)>
      OnInitializeInAppPurchase;
  // The level's store commands ("PurchaseIapProduct", "GetIapProductLocalizedPrice") with the
  // product id: the app's answer as text, none when it gives none. Unset: the level's store sells
  // nothing.
  std::function<std::optional<std::string>(const std::string& command, const std::string& productId)> OnStoreCommand;
  // ---- The scripts' platform functions
  // Asks the player whether a downloaded level may open an https address (OpenUrl); none: such
  // requests are refused.
  std::function<bool(std::string_view url)> OnConfirmOpenUrl;
  // ---- end of the scripts' platform functions

  // ---- Static members
  static inline VORNPlayer* Instance = nullptr;
  static inline std::optional<LevelSource> OverridingLevelSource;
  static inline std::optional<LevelSource> PreloadLevelSource;
  static inline bool PreloadBigheadAssets = false;
  static inline bool PreloadMusicAssets = false;
  static inline bool UseGridGraph = false;
  static inline std::function<void(const std::string&, const std::string&)> OnSetMapSaveDataEditor;
  static inline std::optional<std::vector<std::string>> m_transitionMapPaths;
  static inline std::function<void(std::int32_t)> OnTransitionMapsTraverseProgressCallback;
  // Called by the level's game controller when a level played without the app's layer restarts,
  // before the scene reloads (an editor's hook); none: nothing.
  static inline std::function<void()> OnRestartEditor;
  // Seconds between a level of the transition traversal loading and the next one being played.
  static constexpr float TransitionMapDelaySeconds = 3.0f;

  // Turns on the traversal of the level's transition maps: after each normal load the level is
  // crossed off, `progressCallback` gets the number still to visit, and the first of them is
  // played through the UI hub 3 seconds later; once none remain it gets 0 and the traversal ends.
  static void SetTraversingTransitionMaps(std::function<void(std::int32_t)> progressCallback) {
    OnTransitionMapsTraverseProgressCallback = std::move(progressCallback);
  }

  // ---- Accessors of the overriding level source (defaults without one)
  static bool NoBrackMoor();
  static bool DisableNavmeshObstaclesInRvo();
  static bool SimulateOnline();
  static bool SimulateAds();
  static bool SimulateServerTime();
  static bool SimulateLeaderBoard();
  static bool SimulateTouchInputWithMouseInput();
  static bool ThrowTriggerErrorAsException();
  static std::optional<std::int32_t> SimulateGems();
  static std::string SimulateUserId();
  static double SimulateLeaderBoardTopScore();
  static std::int32_t SimulateLeaderBoardGroup();
  static const std::optional<DataContextMap>* TriggerContext();
  static float OverrideUpdateFrequency();
  // False unless an overriding source says the level is ours or trusted: a downloaded level
  // gets no cheat, developer, URL or account function.
  static bool IsTrustedLevel();
  // What the level's game controller does when it starts: Build::OutputDebugLog from the
  // preference "GameController.EnableDebugLog" and Build::EnableCheat from
  // "GameController.EnableCheat" (each on when not 0; defaults on in a development build). Cheats
  // change the simulation outside the recorded input, so they stay off for a level that is not
  // trusted and in a multiplayer game.
  void ApplyGameControllerPreferences() const;
  static double GetLevelLoadingTime();

  explicit VORNPlayer(HostScene scene = {});
  ~VORNPlayer();  // the host teardown
  VORNPlayer(const VORNPlayer&) = delete;
  VORNPlayer& operator=(const VORNPlayer&) = delete;

  // ---- Start-up
  // Raises std::logic_error "Multiple VORNPlayer instances are not supported." when another host
  // is Instance; otherwise becomes Instance and, with CreateWorldOnStart, starts the load.
  void Start();
  // The managers and controllers of the scene. A drawn host without a camera rig cannot take the
  // player's input: the error is logged, LoadError says why and false stops the start-up there.
  bool InitManagersAndControllers();
  SharedDataLoaderBuilder NewSharedDataLoaderBuilder(const LevelSource& source) const;
  std::unique_ptr<SharedDataLoader> NewSharedDataLoader() const;
  // What NewSharedDataLoader builds, before it is built.
  SharedDataLoaderBuilder HostLoaderBuilder() const;
  bool IsSinglePlayerGame() const;

  // ---- Loops
  // One rendered frame's routines (loading, terrain, music, chunk moves) after the asset catalogue's
  // pump, then the end of the props' scene frame (what was destroyed at its end goes).
  void PumpRoutines();
  // The fixed step (only while running): the simulation group; true when a tick was admitted,
  // after which the scripts' timers have run.
  bool OnFixedStep();
  // The rendered frame's presentation update (only while running), inside the check that the
  // presentation leaves the simulation's state as it found it (development builds); then, in
  // every rendered frame, the scene's GPU animation manager's update (loading and drawing).
  void OnPresentationUpdate();
  // Headless: the routines, then one fixed step of its own rendered frame; true on a tick.
  bool StepHeadless();
  void StopPlayerLoop() noexcept { m_running = false; }
  // ---- The small operations the app's scripts call
  // The UI hub's back button and music switches (nothing without a hub).
  void OnBackButton();
  void UpdateMusicState();
  // Clears every GPU-animated unit, particle effect, prop-model animator and sprite animator of
  // the scene's managers (not the beams); their loaded models stay.
  void ClearAnimationManagers();
  // Lets go of what the scene's GPU animation, particle, beam and prop-model managers hold of the
  // level (every unit; the managers are the scene's and stay) and silences the sound manager
  // (SoundManager::StopAll), so that a new set-up starts from nothing.
  void DestoryManagersAndControllers();
  // The multiplayer manager's players; none without a manager.
  std::optional<std::vector<Multiplayer::PlayerInfo>> GetMultiplayerGamePlayersInfo() const;
  bool IsRunning() const noexcept { return m_running; }
  // Whether a routine of the host (loading, terrain, music, preload) is still going.
  bool IsLoading() const noexcept { return m_routines.RunningCount() > 0; }
  void RemoveWorld();
  void CleanUpWorld();

  // ---- The simple world: the light load path of the app's scripts (a level as a backdrop or a
  // unit preview). Loads the level's data as the normal path does, with `additionalUsedUnits` in
  // place of the data context's used units, then builds the reduced world (the simulation's clock,
  // actions, interpolation and grid; no waves, combat, movement, tags or end of game) for player 1
  // of 1. No terrain, weather, trigger resources, camera settings, path finding, UI XML, fonts, UI
  // hub or music. Both run on the host's routines (PumpRoutines) and end with IsRunning() or
  // LoadFailed(); a world the host already holds is cleaned up first. Either switches the
  // developer switches to editor mode (DebugToggle::IsEditorMode).
  // `shouldClearAnimationManagers`: the scene's animation managers are cleared first
  // (ClearAnimationManagers).
  void LoadAndCreateSimpleWorld(std::vector<std::string> additionalUsedUnits, bool shouldClearAnimationManagers);
  // A preview: the full world of the level with `previewUnitName` (when given) among the trigger
  // settings' used units, for player 1 of 1, on the host's routines. A world the host holds is
  // cleaned up first; the scene's managers let go of the level's units, and a frame later the
  // set-up runs again (a drawn host without a camera rig stops there), then the level's data
  // loads as the normal path loads it.
  void CreatePreviewWorld(std::optional<std::string> previewUnitName);
  // The reduced world over data already loaded.
  void CreateSimpleWorld(std::shared_ptr<Simulation::SharedData> sharedData, std::unique_ptr<Simulation::InputProxy> inputProxy,
                         std::int32_t playerId, std::int32_t playerCount);
  // The reduced world over the level `level` of the host's levels folder (LevelsFolder()), loaded
  // as the host loads its level (the hooks, the packages of the level being played), with a local
  // proxy over its map data, for `playerId` of `playerCount`. Checked before anything starts:
  // std::invalid_argument, saying why, for a path that is not a safe level path, a host that
  // reads no levels from a folder, a level that folder does not hold, or players outside
  // 1 <= playerId <= playerCount <= ReplayLimits.MaxPlayers.
  void CreateSimpleWorld(const std::string& level, std::int32_t playerId, std::int32_t playerCount);
  // The folder the host reads its levels from: the overriding source's DiskLevelPath when it
  // loads from disk, else the host's own; none when the level does not come from a folder.
  std::optional<std::filesystem::path> LevelsFolder() const;
  // Plays the replay file `replayFilePath` in place of a level (the replay load path) on the
  // host's routines; the world the host holds is cleaned up first, at the next routine step. A
  // file that cannot be read stops the load with LoadFailed() and the reason.
  void PlayReplay(std::string replayFilePath);
  // Saves the game the local proxy recorded (RecordReplay): at RecordPath, else in the
  // persistent data folder's Replays/; nothing when the end of the game (the proxy's finish)
  // saved it already. Throws when it cannot be written.
  void SaveReplay();

  // ---- What the host holds
  Simulation::HeadlessGame* Game() noexcept { return m_game.get(); }
  // The running world for the app's store: a purchase announced through it enters the game as
  // the local player's recorded input. Expired when there is no world, and once the world goes.
  std::weak_ptr<CustomIapWorld> CustomIapWorldHandle();
  // The level's placed props (their scene and the controller path finding reads).
  LevelProps& Props() noexcept { return m_levelProps; }
  // The level's chunk and prop-layer operations over Props(): its placement and its chunks, in every
  // game (headless too, since unloading a layer changes the tag table path finding reads). Made
  // afresh at each terrain load; null before the first. Smooth moves step on the host's routines
  // by the rendered frame's time (headless: one fixed step a frame). No shadow camera exists here,
  // so the shadow refresh does nothing.
  TileSystem::TerrainChunkService* TerrainChunks() noexcept { return m_terrainChunks.get(); }
  Scripting::LevelScriptHost* Scripts() noexcept { return m_scripts.get(); }
  Simulation::InputProxy* Proxy() noexcept { return m_inputProxy.get(); }
  const std::shared_ptr<Simulation::SharedData>& LevelData() const noexcept { return m_sharedData; }
  const LoadTimeData& LoadTime() const noexcept { return m_loadTimeData; }
  const LevelResources& LoadedResources() const noexcept { return m_resources; }
  // The actors' renderers and dispatch of a game drawn on a frame loop; null headless and
  // before world creation.
  ActorPresentation* Actors() noexcept { return m_actorPresentation.get(); }
  // The local player's controls of a game drawn on a frame loop; null headless and before world
  // creation.
  LocalPlayerControls* Controls() noexcept { return m_controls.get(); }
  // The app's focus changes: the program raises it from the window's focus events; the scripts'
  // focus triggers (through the controls) and the HUD subscribe. Lives as long as the host.
  FocusChangeNotice& FocusChange() noexcept { return m_focusChange; }
  // The level's weather manager (see HostScene); null without one (headless).
  ZQ_WeatherSystem::WeatherManager* Weather() const noexcept;
  // The level path of the load (the loader's), for the loading-time file and the HUD.
  const std::string& LevelPath() const noexcept { return m_levelPath; }
  // The checkpoints a replay being played holds.
  std::int64_t ReplayCheckPoints() const noexcept { return m_replayCheckPoints; }
  // Presentation updates the write check ran around (0 without the check).
  std::int64_t CheckedPresentationUpdates() const noexcept { return m_checkedUpdates; }
  // Whether this build checks by default (debug builds, or VORN_CHECK_PRESENTATION_WRITES).
  static bool ChecksPresentationWrites() noexcept;
  // The check around each presentation update: the simulation's state hashes before and after
  // must be equal, else the update throws. Costs two hashes a frame, so off in release builds
  // unless turned on here (as the tests of the check do).
  bool CheckPresentationWrites = ChecksPresentationWrites();

 private:
  // The developer panel's god mode, win and lose switches as the game's next tick sees them
  // (DebugToggle::ApplyToGame): refused in a multiplayer game; acting, they mark the recording.
  void ApplyDebugSwitches();
  void UpdateGamePresentation();
  // The scene's drawing managers of units.
  DrawnUnitManagers DrawnUnits() const noexcept;
  friend class VORNPlayerTesting;
  using Clock = std::chrono::steady_clock;

  // ---- Loading (VORNPlayer.cpp)
  Platform::Routine Guarded(Platform::Routine inner);
  // The before-load and data-file hooks, as the loader calls them.
  void SetLoadHooks(SharedDataLoaderBuilder& builder) const;
  Platform::Routine LoadDataAndCreateWorld();
  Platform::Routine LoadReplayAndCreateWorld(std::string replayFilePath);
  Platform::Routine LoadWorldData(SharedDataLoader& loader, LoaderMapData& replayData);
  Platform::Routine ProcessMapTransition(SharedDataLoader& loader);
  // Waits `delay` seconds (of the frame loop's time; headless, of the steady clock), then asks the
  // UI hub, when there is one, to play `path`.
  Platform::Routine PlayLevelWithDelay(std::string path, float delay);
  Platform::Routine PreloadLevel(LevelSource source);
  void AddProgress(float amount) noexcept { LoadingProgress += amount; }
  // A progress callback (0..1) that adds its advance times `weight` to LoadingProgress.
  std::function<void(float)> WeightedProgressOf(float weight) {
    return [this, weight, last = 0.0f](float value) mutable {
      LoadingProgress += (value - last) * weight;
      last = value;
    };
  }
  // ---- World creation (WorldCreation.cpp)
  Platform::Routine LoadAndCreateWorld(std::string level, std::shared_ptr<Simulation::SharedData> sharedData,
                                       std::unique_ptr<Simulation::InputProxy> inputProxy, std::int32_t playerId,
                                       std::int32_t playerCount);
  Platform::Routine LoadTerrain(std::shared_ptr<Simulation::SharedData> sharedData);
  Platform::Routine LoadPathfinding(const Simulation::SharedData& sharedData);
  Platform::Routine PlayLevelMusic();
  void CreateGame(const std::shared_ptr<Simulation::SharedData>& sharedData, bool simple);
  void CreateScripts();
  // ---- The simple world and the preview (SimpleWorld.cpp)
  Platform::Routine PreviewWorldSteps(std::optional<std::string> previewUnitName);
  Platform::Routine LoadSimpleWorldData(std::vector<std::string> additionalUsedUnits);
  Platform::Routine LoadLevelSimpleWorld(LevelSource source, std::int32_t playerId, std::int32_t playerCount);
  Platform::Routine ReplayWorldSteps(std::string replayFilePath);
  Platform::Routine CreateSimpleWorldSteps(std::shared_ptr<Simulation::SharedData> sharedData,
                                           std::unique_ptr<Simulation::InputProxy> inputProxy, std::int32_t playerId,
                                           std::int32_t playerCount);
  // ---- Resources (ResourceLoading.cpp)
  Platform::Routine LoadResourcesUsedByTriggers(const Simulation::SharedData& sharedData);
  void LoadCustomImageSprites(const Simulation::SharedData& sharedData);
  void LoadSpritesFromFetchable(const Simulation::SharedData& sharedData);
  Platform::Routine LoadUsedResources(Simulation::SharedData& sharedData, Clock::time_point& stopwatch);
  Platform::Routine LoadOverrideFontSettings();
  Platform::Routine PreloadBigheadAssetsForBuildPipeline(const Simulation::SharedData& sharedData);
  Platform::Routine PreloadMusicAssetsForBuildPipeline(const Simulation::SharedData& sharedData);
  TimeSpan Record(Clock::time_point& stopwatch) const;
  // Whether the game's input comes from a multiplayer match (LevelLoading.cpp).
  bool PlaysMatch() const;
  // Leaves the UI.xml documents that do not parse out of `xmls`; true when it left one out
  // (WorldLoading.cpp, beside the rest of the script-built UI's set-up).
  static bool LeaveOutUnparsedUiXmls(std::vector<std::string>& xmls);

  HostScene m_scene;
  Platform::RoutineRunner m_routines;
  // The loader is deleted where its type is complete (LevelLoading.cpp), so that the sources
  // building or destroying a host need not parse the loader's headers.
  struct LoaderDeleter {
    LoaderDeleter() noexcept = default;
    LoaderDeleter(std::default_delete<SharedDataLoader>) noexcept {}  // NOLINT: from the loader's own unique_ptr
    void operator()(SharedDataLoader* loader) const noexcept;
  };
  std::unique_ptr<SharedDataLoader, LoaderDeleter> m_loader;
  std::shared_ptr<Simulation::SharedData> m_sharedData;
  std::string m_levelPath;
  std::unique_ptr<Simulation::InputProxy> m_inputProxy;
  // Declared before the game, whose evaluators keep a pointer to it: destroyed after the game.
  LevelTileMap m_tileMap;
  // Declared before the game, whose path finding keeps a pointer to its prop controller.
  LevelProps m_levelProps;
  // Holds the props' scene and placement, so it goes before them.
  std::unique_ptr<TileSystem::TerrainChunkService> m_terrainChunks;
  // Declared before the game: its worlds' systems keep pointers to the renderers it holds, so it
  // is destroyed after them.
  std::unique_ptr<ActorPresentation> m_actorPresentation;
  // Declared before the game and the scripts, which keep pointers to the manager and to this.
  std::unique_ptr<LevelWeather> m_weather;
  // Declared before the controls, which unsubscribe from it when they go.
  FocusChangeNotice m_focusChange;
  // Declared before the game: its local-player systems read the controls' local input.
  std::unique_ptr<LocalPlayerControls> m_controls;
  std::unique_ptr<Simulation::HeadlessGame> m_game;
  // The running world as the app's store holds it (weakly), made when the level opens its store
  // and dropped before the world goes.
  std::shared_ptr<CustomIapWorld> m_customIapWorld;
  // The script-built UI of a game without a HUD (made on first need, kept like a HUD's): frames
  // and layout with the deterministic measurer, nothing drawn. Declared before the scripts,
  // which keep a pointer to it.
  std::unique_ptr<Ui::InGameUi> m_standaloneUi;
  // The scripts' host app and environment (HostScriptPlatform.h), made with the scripts; declared
  // before them, which keep pointers to them.
  std::unique_ptr<LevelScriptPlatform> m_scriptPlatform;
  std::unique_ptr<LevelScriptEnvironment> m_scriptEnvironment;
  std::unique_ptr<Scripting::LevelScriptHost> m_scripts;
  std::unique_ptr<Ui::HudEventRelay> m_hudEvents;  // drawn games only
  LoadTimeData m_loadTimeData;
  LevelResources m_resources;
  bool m_running = false;
  bool m_terrainLoaded = false;
  std::exception_ptr m_terrainFailure;  // what ended the terrain routine, if anything
  bool m_started = false;
  std::int64_t m_checkedUpdates = 0;
  std::int64_t m_replayCheckPoints = 0;
  SideFileTerrain m_ownTerrain;  // the terrain loader of a scene without one
  AreaSearchDrawing m_areaSearchDrawing;  // the grid's searches on the scene's debug drawer
  TerrainLoader* m_terrain = nullptr;
};

}  // namespace VORN::Engine::QVBridge
