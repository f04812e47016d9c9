/*
 * Each entry component works entirely in its Awake: it sizes the window, fills QuarneManager's
 * static arcade fields and asks for the launch scene last, so the code in that scene finds the
 * arcade state already set.
 */
#include "Shell/Launch/ArcadeEntry.h"

#include <memory>

#include "Shell/Launch/ArcadeLink.h"
#include "Shell/Levels/PlatformManager.h"
#include "Shell/Services/Application.h"
#include "Shell/Services/QuarneManager.h"

namespace VORN::BrackMoor {

namespace {

void SetArcadeWindow() {
  if (Application::Platform() == RuntimePlatform::WindowsPlayer && ArcadeEntryHost::SetResolution) {
    ArcadeEntryHost::SetResolution(1600, 900, false);
  }
}

}  // namespace

void ArcadeEntryHost::Clear() {
  CommandLine.clear();
  SetResolution = nullptr;
  Quit = nullptr;
}

void ArcadeEntry::Awake() {
  SetArcadeWindow();
  QuarneManager::ArcadeMode = true;
  World().LoadSceneAsync(LaunchScene);
}

void ArcadeMapEntry::Awake() {
  SetArcadeWindow();
  const std::optional<ArcadeLink> link = FirstArcadeLink(ArcadeEntryHost::CommandLine);
  // Without a usable link the arcade fields stay untouched and no scene is loaded, whether or not
  // a Quit hook is set.
  if (!link) {
    if (ArcadeEntryHost::Quit) ArcadeEntryHost::Quit();
    return;
  }
  auto project = std::make_shared<PlatformManager::Project>(std::string(), link->Id);
  project->Name = link->Name;
  QuarneManager::ArcadeProject = std::move(project);
  QuarneManager::ArcadeProjectToken = link->Token;
  QuarneManager::ArcadeMode = true;
  World().LoadSceneAsync(ArcadeEntry::LaunchScene);
}

}  // namespace VORN::BrackMoor
