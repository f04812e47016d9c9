/*
 * Hosts the launch scene: builds its objects, wraps the hand-over to the scripts and drives
 * everything from one per-frame call. The constructor loads the language source, registers the two
 * scene builders and builds the launch scene at once; after that the caller repeats Frame. The
 * registered builder and the hand-over wrapper capture this host, so it must stay at one address
 * while the world can still call them.
 */
#include "Shell/Launch/LaunchHost.h"

#include "Shell/Launch/GameLaunchDiagnoser.h"
#include "Shell/Launch/RestartManager.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/assets/RemoteContent.h"
#include "platform/device/Device.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "math/Utilities/LocalizationUtil.h"

namespace VORN::BrackMoor {

// Parsing runs with exceptions off, so malformed text comes back as a discarded value and ends in
// the same runtime_error as valid JSON that is not an object, such as [1].
HotUpdateConfig ReadHotUpdateConfig(std::string_view json) {
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) throw std::runtime_error("HotUpdateConfig: not a JSON object");
  HotUpdateConfig config;
  // A missing key keeps the struct's default, while a present key of another type, such as 1 or
  // "true", throws.
  if (const auto offline = parsed.find("AllowOfflineMode"); offline != parsed.end()) {
    if (!offline->is_boolean()) throw std::runtime_error("HotUpdateConfig: \"AllowOfflineMode\" must be true or false");
    config.AllowOfflineMode = offline->get<bool>();
  }
  return config;
}

LaunchHost::LaunchHost(LaunchEnvironment environment, Platform::AssetCatalog* catalog, bool fakeInput)
    : m_catalog(catalog), m_content(environment.Content), m_environment(std::move(environment)), m_fakeInput(fakeInput) {
  if (m_catalog != nullptr) {
    m_currentCatalog.emplace(*m_catalog);
    Platform::RoutineRunner runner;
    runner.Start(LocalizationUtil::LoadLanguageSource(nullptr));
    // No frames run yet, so the loop pumps the catalogue itself, before the routine that waits on
    // it. It gives up after 100 passes, and construction then goes on with the load unfinished.
    for (int pump = 0; pump < 100 && runner.RunningCount() > 0; ++pump) {
      m_catalog->Pump();
      runner.Pump();
    }
  }
  // Seen by the component's hand-over so that a test or the command learns of it after the
  // scripts have destroyed the component.
  auto handOver = std::move(m_environment.HandOver);
  m_environment.HandOver = [this, handOver](std::function<Platform::SceneObjectId()> startLoadingPage,
                                            std::function<void(Platform::SceneObjectId)> afterLoadingPage) {
    m_handedOver = true;
    if (handOver) {
      handOver(std::move(startLoadingPage), std::move(afterLoadingPage));
    } else {
      GameLaunch::StartScripts(std::move(startLoadingPage), std::move(afterLoadingPage));
    }
  };
  m_world.RegisterScene(std::string(RestartManager::LaunchScene), [this](Platform::SceneWorld& world) { BuildLaunchScene(world); });
  m_world.RegisterScene(std::string(RestartManager::LoadingScene),
                        [](Platform::SceneWorld& world) { world.CreateObject(std::string(RestartManager::LoadingScene)); });
  // The app starts in the launch scene: its first build runs now, not a frame later.
  BuildLaunchScene(m_world);
}

void LaunchHost::BuildLaunchScene(Platform::SceneWorld& world) {
  // Cleared on every build, so a return to the launch scene doesn't report the previous hand-over.
  m_handedOver = false;
  const Platform::SceneObjectId uiRoot = world.CreateObject("UIRoot");
  world.CreateObject("LoadingLayer", uiRoot);
  const Platform::SceneObjectId page = world.CreateObject("StartPage");
  world.AddComponent<UiCanvas>(page);
  world.CreateObject("Bg", page);
  world.CreateObject("Logo", page);
  const Platform::SceneObjectId bar = world.CreateObject("LoadingBar", page);
  const Platform::SceneObjectId tapParent = world.CreateObject("TapToContinue", page);
  const Platform::SceneObjectId tapText = world.CreateObject("TapToContinueText", tapParent);
  m_tapImage = &world.AddComponent<UiImage>(tapText);
  m_popup = &LaunchPagePopup::Create(world, page);
  m_launchObject = world.CreateObject("GameLaunch");
  // The environment is passed as an lvalue and stays intact here for the next build. The parts are
  // filled by position and must follow the field order of LaunchPageParts.
  world.AddComponent<GameLaunch>(m_launchObject, m_environment,
                                 LaunchPageParts{page, bar, tapParent, m_tapImage, m_popup, m_fakeInput});
}

LaunchHost::~LaunchHost() = default;

GameLaunch* LaunchHost::Launch() const { return m_world.GetComponent<GameLaunch>(m_launchObject); }

// The world runs last, so its routines see this frame's time and whatever the content and
// catalogue pumps have just finished.
void LaunchHost::Frame(float deltaTime) {
  Platform::Device::AdvanceFrame(deltaTime);
  if (m_content != nullptr) m_content->Pump();
  if (m_catalog != nullptr) m_catalog->Pump();
  if (GameLaunchDiagnoser* diagnoser = GameLaunchDiagnoser::Get()) diagnoser->Update();
  m_world.Frame();
}

}  // namespace VORN::BrackMoor
