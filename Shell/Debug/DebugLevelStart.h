#pragma once
// DebugLevelStart: the app-level scripts under a level played on its own. It reads the shell's
// bundled content as one catalogue (the content's own catalogue and the scripts' catalogue in
// its "Lua" folder), builds a scene holding the debug starter and runs that scene's frames, with
// this catalogue current, until the starter has built the kernel and its services and handed the
// level source's debug save, creep level and map pairs to the scripts. The scripts then enter the
// level as after a start from their own menus (LevelPlay.Enter: the level's scene object becomes
// their current scene), so the level's game controller reaches them for every command, its end
// and a restart. The level then starts as it would alone; Frame() keeps the kernel's scene
// running beside it, again with its own catalogue current, so that neither side sees the other's
// assets. Main thread only.

#include <filesystem>
#include <functional>
#include <memory>

#include "Engine/Host/GameController/LevelGameController.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

class DebugLevelStart {
 public:
  // The starter's frames before it counts as stuck: the services start over a few dozen.
  static constexpr int MaxStartFrames = 1200;
  static constexpr const char* SceneName = "DebugLevelStart";

  // Reads `shellContent`/catalog.json and `shellContent`/Lua/catalog.json; throws
  // Platform::CatalogError naming the entry at fault.
  explicit DebugLevelStart(const std::filesystem::path& shellContent);
  ~DebugLevelStart();
  DebugLevelStart(const DebugLevelStart&) = delete;
  DebugLevelStart& operator=(const DebugLevelStart&) = delete;

  // What the scripts' scene loads mean to the level started on its own, which has no level scene
  // and no home page in the kernel's world: loading their level scene again (a restart) calls
  // `replay`, loading their home scene (the level's end or a quit) calls `leave`. Either may be
  // empty (that load then does nothing).
  void SetLevelRoads(std::function<void()> replay, std::function<void()> leave);

  // Runs the starter's scene to its end, then lets the scripts enter the level of the overriding
  // level source: true once the scripts have their data and the level's scene object; false when
  // the starter stopped or the scripts could not enter the level (the error is in the log), or
  // the starter did not end within MaxStartFrames.
  bool Start();
  // One frame of the kernel's scene (its services' routines and the scripts' routines).
  void Frame();

  // What the level's game controller reaches of the started shell: the scripts' Lua environment
  // (their card and upgrade hooks, the map save data) and the advertisement service (the level's
  // rewarded ads); either is missing when the kernel did not make it.
  static Scenes::LevelPlayer::AppShell LevelAppShell();

  Platform::SceneWorld& World() noexcept { return m_world; }
  Platform::AssetCatalog& Catalog() noexcept { return *m_catalog; }

 private:
  std::unique_ptr<Platform::AssetCatalog> m_catalog;
  Platform::SceneWorld m_world;
  Platform::SceneObjectId m_starter;
  std::function<void()> m_replay;
  std::function<void()> m_leave;

  bool EnterLevel();
};

}  // namespace VORN::BrackMoor
