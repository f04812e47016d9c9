#include "Shell/Debug/DebugLevelStart.h"

#include "Shell/Debug/IngameDebugStarter.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Services/AdvertisementManager.h"
#include "Shell/Services/QuarneManager.h"

namespace VORN::BrackMoor {

DebugLevelStart::DebugLevelStart(const std::filesystem::path& shellContent)
    : m_catalog(Platform::AssetCatalog::FromFolder(shellContent)) {
  // The scripts' catalogue names its files from its own folder: the same entries, one folder down.
  const std::unique_ptr<Platform::AssetCatalog> scripts = Platform::AssetCatalog::FromFolder(shellContent / "Lua");
  for (Platform::CatalogEntry entry : scripts->Entries()) {
    entry.File = "Lua/" + entry.File;
    m_catalog->Add(std::move(entry));
  }
  m_world.RegisterScene(SceneName, [this](Platform::SceneWorld& world) {
    m_starter = world.CreateObject("IngameDebugStarter");
    world.AddComponent<IngameDebugStarter>(m_starter);
  });
}

DebugLevelStart::~DebugLevelStart() = default;

bool DebugLevelStart::Start() {
  const Platform::ScopedAssetCatalog current(*m_catalog);
  m_world.LoadSceneAsync(SceneName);
  for (int frame = 0; frame < MaxStartFrames; ++frame) {
    m_catalog->Pump();
    m_world.Frame();
    if (frame == 0) continue;  // the scene is built during the first frame
    if (!m_world.IsAlive(m_starter)) return true;
    const auto* starter = m_world.GetComponent<IngameDebugStarter>(m_starter);
    if (starter == nullptr || starter->RunningRoutines() == 0) return false;
  }
  return false;
}

Scenes::LevelPlayer::AppShell DebugLevelStart::LevelAppShell() {
  Scenes::LevelPlayer::AppShell shell;
  if (const QuarneManager* quarne = QuarneManager::Instance(); quarne != nullptr && quarne->LuaEnv() != nullptr)
    shell.LuaEnv = quarne->LuaEnv()->State();
  shell.Ads = AdvertisementManager::Instance();
  return shell;
}

void DebugLevelStart::Frame() {
  const Platform::ScopedAssetCatalog current(*m_catalog);
  m_catalog->Pump();
  m_world.Frame();
}

}  // namespace VORN::BrackMoor
