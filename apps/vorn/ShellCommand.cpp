// `vorn shell [--deployment FILE] [--config FILE] [--headless --frames N] [--input FILE]
// [--screenshot FILE] [--report] [--store-answer buy|cancel|fail] [--arcade [LINK]] [--level-steps N]`: runs the
// app from its launch scene (with --arcade, from the arcade entry scene first, or with a "vorn://"
// link from the map entry's, which takes the project to play from it and ends the command with
// exit 1 when the link is unusable): the launch page (content/shell/scenes/Launch.xml) in a
// window, or headless (EGL, a fake clock at 60 frames a second, input from a timeline), the hot
// update against the deployment's servers (`vorn serve` writes the file), the loading, the
// version text and the looping "tap to continue", the hand-over to the app-level scripts at the
// first tap, then the scripts' pages (apps/vorn/ShellHome.h): their loading page and the home
// page with its menus, until --frames run out or the window closes.
//
// --config reads the app configuration (a Configuration message as protobuf JSON); without it
// the build has none, so the launch runs the hot update. The data folder (preferences, the
// downloaded content) is VORN_DATA_DIR, else the user's data folder. --report prints, after the
// run, the services ledger's calls as `vorn serve --ledger` does. A level the scripts play is
// drawn as `vorn play` draws it (its terrain, units and HUD, from the install's assets folder),
// under the scripts' canvas; in a window the player calls its waves with the HUD's button, and
// headless each wave is called as soon as it waits and the game is seeded with 0, as `vorn simulate`
// seeds it (in a window, by the local time). --level-steps N (headless, N > 1) runs N
// fixed steps of such a level per frame, undrawn. The screen starts portrait (540 x 960); a
// published level that asks for the other orientation turns it (the sides swap) before it is
// played, and the shell's pages follow the current size from then on.
//
// Standard output: one line per launch state ("state: ...") and per analytics event
// ("event: ..."), in order, "hand-over" when the scripts take over, the end of each game the
// scripts play as `vorn play` prints it ("ticks run: ", "game ended: ", "checkpoint hash: ",
// "state hash: ", and for a match "multiplayer game: " and "match result: "), and "home page" at
// the end when the run ended on it. Exit 0 when the run ended after the hand-over; 1 with the reason
// when the launch stops (the low-memory notice, a popup still open after the last frame, no
// hand-over within the frames) or a file cannot be read or written; 2 for usage errors.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <CLI/CLI.hpp>
#include <google/protobuf/util/json_util.h>

#include "Engine/Host/Debug/PerformanceOverlay.h"
#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/HudPresenter.h"
#include "Engine/Host/ResourceCollection.h"
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "Shell/Debug/DebugOverlays.h"
#include "Shell/Launch/App.h"
#include "Shell/Launch/ArcadeEntry.h"
#include "Shell/Launch/BuildInfo.h"
#include "Shell/Launch/GameLaunchDiagnoser.h"
#include "Shell/Launch/LaunchHost.h"
#include "Shell/Launch/WebDiagnosticsTransport.h"
#include "Shell/Levels/LevelLaunch.h"
#include "Shell/Levels/PlatformManager.h"
#include "Shell/Services/Application.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/SimulationManager.h"
#include "Shell/Services/QuarneManager.h"
#include "Shell/Services/UISoundManager.h"
#include "Shell/Store/PurchaseDialog.h"
#include "Shell/Store/RewardedAdOverlay.h"
#include "Shell/Net/RpcClient.h"
#include "Shell/Net/RpcKeepAlive.h"
#include "Shell/Lua/BindNet.h"
#include "apps/vorn/BundledFolder.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/GameSummary.h"
#include "apps/vorn/LevelView.h"
#include "apps/vorn/Pictures.h"
#include "apps/vorn/ServicesLedger.h"
#include "apps/vorn/ShellHome.h"
#include "apps/vorn/ShellLevelPresenter.h"
#include "apps/vorn/ShellScene.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/assets/RemoteContent.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/CanvasXml.h"
#include "platform/canvas/EventSystem.h"
#include "platform/deployment/Deployment.h"
#include "platform/device/Device.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/InputTimeline.h"
#include "platform/http/HttpRemoteFetch.h"
#include "platform/http/WebClient.h"
#include "platform/log/LogText.h"
#include "platform/prefs/PersistentData.h"
#include "platform/services/LedgerServices.h"
#include "platform/services/ShellServiceCalls.h"
#include "platform/services/StoreCalls.h"
#include "platform/services/AdsCalls.h"
#if VORN_HAVE_EGL
#include "platform/host/egl/EglBackend.h"
#endif

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
namespace Host = Platform::Host;
namespace Canvas = Platform::Canvas;
using BrackMoor::LaunchHost;

// The shell starts portrait; a published level that wants the other orientation turns it.
constexpr Host::ScreenSize kScreen{540, 960};
constexpr std::uintmax_t kMaxConfigBytes = 1u << 20;

struct ShellOptions {
  std::string deployment;
  std::string config;
  bool headless = false;
  std::int32_t frames = 0;
  std::string input;
  std::string screenshot;
  std::string storeAnswer = "buy";  // the local store's answer to every purchase
  // --arcade [LINK]: start from the arcade entry scene (the map entry's with a link).
  bool arcade = false;
  std::string arcadeLink;
  // --report: print the services ledger's calls after the run.
  bool report = false;
  // --dev: the levels the scripts play are in developer mode (the HUD's debug panel and its
  // switches, the text commands, the camera's debug bounds).
  bool dev = false;
  // --notification ID: the app starts as opened from the notification ID.
  std::optional<std::int32_t> notification;
  // ---- --level-steps N: a played level's fixed steps per frame (headless; the sample's whole
  // game in a fraction of its frames).
  std::int32_t levelSteps = 1;
  // ---- end of --level-steps
};

int Fail(const std::string& reason) {
  std::fflush(stdout);
  std::fprintf(stderr, "vorn shell: %s\n", reason.c_str());
  return 1;
}

int Usage(const std::string& reason) {
  std::fprintf(stderr, "vorn shell: %s\n", reason.c_str());
  return 2;
}

std::optional<std::string> ReadText(const fs::path& path, std::uintmax_t limit) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size > limit) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shell's screen turned for a level: portrait (taller than wide) or landscape. A phone
// turning its screen swaps the sides, and so does the shell's window or picture; a backend that
// cannot resize stays as it is.
void TurnScreen(Host::HostBackend& backend, bool portrait) {
  const Host::ScreenSize size = backend.Size();
  if ((size.Height > size.Width) == portrait) return;
  if (!backend.Resize({size.Height, size.Width}))
    std::fprintf(stderr, "vorn shell: the screen cannot turn to %s\n", portrait ? "portrait" : "landscape");
}

// The launch page drawn on a canvas: the node tree of Launch.xml, kept in step with the launch
// component's page every frame, its two popup buttons clicking the popup's.
class LaunchPageCanvas {
 public:
  LaunchPageCanvas(Canvas::Canvas& canvas, const std::string& xml, LaunchHost& host)
      : m_host(&host), m_page(&Canvas::ReadNodeTree(xml, canvas.Root())) {
    m_bar = &Need("LoadingBar");
    m_fill = &Need("LoadingBar/Fill");
    m_loadingText = &Need("LoadingBar/LoadingText");
    m_tap = &Need("TapToContinue");
    m_tapText = &Need("TapToContinue/TapToContinueText");
    m_version = &Need("VersionText");
    m_popup = &Need("LaunchPagePopup");
    m_content = &Need("LaunchPagePopup/Panel/Content");
    m_left = &Need("LaunchPagePopup/Panel/LeftButton");
    m_right = &Need("LaunchPagePopup/Panel/RightButton");
    if (!m_fill->ImageComponent || !m_loadingText->TextComponent || !m_tapText->TextComponent || !m_tap->Group ||
        !m_version->TextComponent || !m_content->TextComponent || !m_left->ButtonComponent || !m_right->ButtonComponent ||
        !m_left->Find("Label") || !m_right->Find("Label") || !m_left->Find("Label")->TextComponent ||
        !m_right->Find("Label")->TextComponent)
      throw std::runtime_error("the launch page lacks one of its components");
    m_left->ButtonComponent->AddListener([this] { m_host->Popup().ClickLeft(); });
    m_right->ButtonComponent->AddListener([this] { m_host->Popup().ClickRight(); });
    // The launch page's canvas adjustment, made for a screen taller than wide: the whole of the
    // portrait reference stays in view on a turned screen too, so every page keeps its buttons.
    Canvas::CanvasScaler scaler;
    scaler.ReferenceResolution = Canvas::PortraitReference;
    scaler.Mode = Canvas::ScreenMatchMode::Expand;
    canvas.SetScaler(scaler);
    Sync();
  }

  // Past the hand-over: the scripts' pages take the screen (the launch page's objects go with
  // the launch scene, so the page no longer follows them).
  void Hide() {
    if (m_page->ActiveSelf()) m_page->SetActive(false);
  }

  void Sync() {
    // A soft restart brings the launch scene back: the page shows again.
    if (!m_page->ActiveSelf()) m_page->SetActive(true);
    Platform::SceneWorld& world = m_host->World();
    BrackMoor::LaunchPagePopup& popup = m_host->Popup();
    const BrackMoor::GameLaunch* launch = m_host->Launch();
    if (launch != nullptr) {
      m_bar->SetActive(world.IsActiveInHierarchy(launch->LoadingBar));
      m_fill->ImageComponent->FillAmount = std::clamp(launch->LoadingBarFill, 0.0f, 1.0f);
      m_loadingText->TextComponent->Value = launch->LoadingText.text;
      m_version->TextComponent->Value = launch->VersionText.text;
      m_tap->SetActive(world.IsActiveInHierarchy(launch->TapToContinueParent));
      m_tap->Group->Alpha = std::clamp(launch->TapToContinueAlpha(), 0.0f, 1.0f);
    }
    if (const auto tapTerm = Platform::LocalizationManager::GetTranslation("ui/general/tap_to_continue"))
      m_tapText->TextComponent->Value = *tapTerm;
    m_popup->SetActive(popup.IsOpen());
    m_content->TextComponent->Value = popup.Content.text;
    m_left->SetActive(world.IsActiveInHierarchy(popup.LeftButton));
    m_right->SetActive(world.IsActiveInHierarchy(popup.RightButton));
    m_left->Find("Label")->TextComponent->Value = popup.LeftButtonText.text;
    m_right->Find("Label")->TextComponent->Value = popup.RightButtonText.text;
  }

 private:
  Canvas::Node& Need(std::string_view path) {
    Canvas::Node* node = m_page->Find(path);
    if (node == nullptr) throw std::runtime_error("the launch page has no node " + std::string(path));
    return *node;
  }

  LaunchHost* m_host;
  Canvas::Node* m_page;
  Canvas::Node* m_bar = nullptr;
  Canvas::Node* m_fill = nullptr;
  Canvas::Node* m_loadingText = nullptr;
  Canvas::Node* m_tap = nullptr;
  Canvas::Node* m_tapText = nullptr;
  Canvas::Node* m_version = nullptr;
  Canvas::Node* m_popup = nullptr;
  Canvas::Node* m_content = nullptr;
  Canvas::Node* m_left = nullptr;
  Canvas::Node* m_right = nullptr;
};

// One frame: the device's pointer events reach the page's buttons, the launch advances, the
// page follows, a level played from the scripts is drawn under the canvas, the canvas is drawn.
class ShellHandler final : public Host::FrameHandler {
 public:
  ShellHandler(Host::FrameLoop*& loop, LaunchHost*& host, LaunchPageCanvas*& page, Canvas::EventSystem& events,
               Engine::QVBridge::HudPresenter& presenter, ShellHome*& home)
      : m_loop(&loop), m_host(&host), m_page(&page), m_events(&events), m_presenter(&presenter), m_home(&home) {}

  void OnUpdate() override {
    const Host::InputState& input = (*m_loop)->Input();
    if (input.GetMouseButtonDown(0)) m_events->PointerDown(Canvas::MousePointerId, input.MousePosition());
    if (input.GetMouseButtonUp(0)) m_events->PointerUp(Canvas::MousePointerId, input.MousePosition());
    for (int i = 0; i < input.TouchCount(); ++i) {
      const Host::Touch& touch = input.GetTouch(i);
      if (touch.Phase == Host::TouchPhase::Began) m_events->PointerDown(touch.FingerId, touch.Position);
      if (touch.Phase == Host::TouchPhase::Ended || touch.Phase == Host::TouchPhase::Canceled)
        m_events->PointerUp(touch.FingerId, touch.Position);
    }
    const float deltaTime = static_cast<float>((*m_loop)->Time().DeltaTime);
    m_events->Update(deltaTime);
    // ---- Typed text reaches the focused input field (the settings menu's debug command line);
    // while a field has the keyboard, its keys are the field's, Escape ending the edit.
    bool typing = false;
    if (keyboard != nullptr) {
      const bool focused = m_events->FocusedInput() != nullptr;
      keyboard->SetTextInput(focused);
      // An open drop-down list takes Escape (it closes) as a focused field does.
      if (focused || m_events->TakesKeys()) {
        m_events->TextInput(keyboard->TypedText());
        for (const Host::KeyCode key : {Host::KeyCode::Backspace, Host::KeyCode::Return, Host::KeyCode::KeypadEnter,
                                        Host::KeyCode::Escape}) {
          if (input.GetKeyDown(key)) typing = m_events->KeyDown(key) || typing;
        }
      }
    }
    // ---- end of the typed text
    // ---- Past the hand-over the scripts' pages replace the launch page; Escape is the back key.
    // The launch page's objects may be gone from the hand-over's own frame on, so the page
    // stops following them then.
    // While a level is drawn, Escape is its HUD's back button; a simple world (the scripts'
    // preview) binds no HUD, so there it stays the back key.
    if ((*m_host)->HandedOver() && !typing && (Level() == nullptr || !Level()->HudTakesBack()) &&
        input.GetKeyDown(Host::KeyCode::Escape)) {
      if (BrackMoor::QuarneManager* lua = BrackMoor::QuarneManager::Instance()) lua->OnBackKeyDown();
    }
    (*m_host)->Frame(deltaTime);
    // The scripts' pages follow their objects on every frame, so that a soft restart's removal
    // of the app-level UI root takes its nodes off the relaunched launch page.
    if (*m_home != nullptr) {
      (*m_home)->Frame(input, deltaTime);
      if (const auto camera = (*m_home)->CurrentCamera()) (*m_loop)->MainCamera() = *camera;
    }
    // The terrain and weather the scripts loaded into the shell's scene, unless a level is drawn.
    if (sceneDrawing != nullptr) sceneDrawing->Frame((*m_host)->World(), Level() == nullptr);
    // The level the scripts play: its HUD and the game take the input unless the store's dialog
    // or an ad is up over it.
    if (LevelView* view = Level()) {
      const bool covered = (purchaseDialog != nullptr && purchaseDialog->IsOpen()) || (adOverlay != nullptr && adOverlay->IsShowing());
      const Platform::ScopedAssetCatalog art(level->Art());
      view->Update(headless, !covered);
      level->UpdateOverlays();
    }
    if ((*m_host)->HandedOver()) {
      (*m_page)->Hide();
      // The scripts' pages buy and show ads past the hand-over too: the dialog and the
      // countdown go on there.
      if (purchaseDialog != nullptr) purchaseDialog->Update();
      if (adOverlay != nullptr) adOverlay->Update(static_cast<float>((*m_loop)->Time().UnscaledDeltaTime));
      return;
    }
    // ---- end of the scripts' pages
    (*m_page)->Sync();
    // ---- The store's purchase dialog and the ads' countdown over the page.
    if (purchaseDialog != nullptr) purchaseDialog->Update();
    if (adOverlay != nullptr) adOverlay->Update(static_cast<float>((*m_loop)->Time().UnscaledDeltaTime));
    // ---- end of the dialog and the countdown
  }
  void OnFixedStep() override {
    if (LevelView* view = Level(); view != nullptr && level->TicksLevel()) view->FixedStep();
  }
  void OnPump() override {
    if (LevelView* view = Level()) view->Pump(false);  // the level scene pumps the level's routines
  }
  void OnLateUpdate() override {
    if (LevelView* view = Level()) {
      const Platform::ScopedAssetCatalog art(level->Art());
      view->LateUpdate();
    }
  }
  void OnPreCameraRender(Host::Renderer&) override {
    if (LevelView* view = Level()) view->PreCameraRender();
  }
  void OnPostCameraRender(Host::Renderer&) override {
    if (LevelView* view = Level()) view->PostCameraRender();
  }
  void OnPostRender(Host::ImmediateLines& lines) override {
    if (LevelView* view = Level()) view->PostRender(lines);
  }
  void OnRender(Host::Renderer& renderer) override {
    if (*m_home != nullptr) (*m_home)->Draw(renderer);
  }
  // The level's HUD, then the shell's canvas over it, both at the screen's current size.
  void OnGui(Host::Renderer&) override {
    if (LevelView* view = Level()) view->Gui();
    const Host::ScreenSize size = (*m_loop)->Backend().Size();
    m_presenter->Render(size.Width, size.Height);
  }

 private:
  Host::FrameLoop** m_loop;
  LaunchHost** m_host;
  LaunchPageCanvas** m_page;
  Canvas::EventSystem* m_events;
  Engine::QVBridge::HudPresenter* m_presenter;
  ShellHome** m_home;

 public:
  BrackMoor::PurchaseDialog* purchaseDialog = nullptr;
  BrackMoor::RewardedAdOverlay* adOverlay = nullptr;
  Host::HostBackend* keyboard = nullptr;  // typed text for the input fields
  ShellLevelPresenter* level = nullptr;   // what draws the scripts' levels (none: they run undrawn)
  ShellSceneDrawing* sceneDrawing = nullptr;  // the terrain and weather of the shell's own scene
  bool headless = false;

 private:
  LevelView* Level() const { return level != nullptr ? level->Drawn() : nullptr; }
};

// The arcade build's entry scene: it marks arcade mode (the map entry also takes the project and
// its token from the link) and loads the launch scene, which the launch host below runs. Returns
// false when the map entry found no usable link and quit.
bool EnterArcade(const ShellOptions& options) {
  bool quit = false;
  BrackMoor::ArcadeEntryHost::CommandLine.clear();
  if (!options.arcadeLink.empty()) BrackMoor::ArcadeEntryHost::CommandLine.push_back(options.arcadeLink);
  BrackMoor::ArcadeEntryHost::Quit = [&quit] { quit = true; };
  Platform::SceneWorld entry;
  entry.RegisterScene("ArcadeEntry", [](Platform::SceneWorld& w) { w.AddComponent<BrackMoor::ArcadeEntry>(w.CreateObject("ArcadeEntry")); });
  entry.RegisterScene("ArcadeMapEntry",
                      [](Platform::SceneWorld& w) { w.AddComponent<BrackMoor::ArcadeMapEntry>(w.CreateObject("ArcadeMapEntry")); });
  entry.RegisterScene(BrackMoor::ArcadeEntry::LaunchScene, [](Platform::SceneWorld&) {});
  entry.LoadSceneAsync(options.arcadeLink.empty() ? "ArcadeEntry" : "ArcadeMapEntry");
  for (int frame = 0; frame < 3 && !quit && entry.ActiveSceneName() != BrackMoor::ArcadeEntry::LaunchScene; ++frame) entry.Frame();
  BrackMoor::ArcadeEntryHost::Clear();
  if (const auto& project = BrackMoor::QuarneManager::ArcadeProject) {
    std::printf("arcade project: %d (%s), token %s\n", project->Id, Platform::LogText(project->Name.value_or("no name"), 200).c_str(),
                BrackMoor::QuarneManager::ArcadeProjectToken ? "present" : "absent");
  }
  return !quit && entry.ActiveSceneName() == BrackMoor::ArcadeEntry::LaunchScene;
}

int RunShell(const ShellOptions& options) {
  if (options.headless && options.frames <= 0) return Usage("--headless needs --frames N (N > 0)");
  if (!options.headless && !options.input.empty()) return Usage("--input needs --headless");
  if (!options.screenshot.empty() && options.frames <= 0) return Usage("--screenshot needs --frames N (N > 0)");
  if (options.levelSteps != 1 && !options.headless) return Usage("--level-steps needs --headless");
  const std::optional<Platform::LocalStore::Answer> storeAnswer = Platform::LocalStore::ParseAnswer(options.storeAnswer);
  if (!storeAnswer) return Usage("--store-answer must be buy, cancel or fail");
  if (options.arcade && !EnterArcade(options)) return Fail("the arcade map entry found no usable link and quit");

  const std::optional<fs::path> bundled = FindBundledFolder(fs::path("content") / "shell");
  if (!bundled) return Fail("the bundled shell content (content/shell) was not found");
  const std::optional<std::string> pageXml = ReadText(*bundled / "scenes" / "Launch.xml", Canvas::MaxCanvasXmlBytes);
  const std::optional<std::string> hotUpdateJson = ReadText(*bundled / "HotUpdateConfig.json", kMaxConfigBytes);
  if (!pageXml || !hotUpdateJson) return Fail("the bundled shell content is incomplete");

  // ---- The level launch: the scripts' levels are the install's (levels/, with packages/).
  {
    BrackMoor::LevelSceneOptions& levels = BrackMoor::SimulationManager::LevelSceneDefaults();
    levels.LevelsFolder = FindBundledFolder("levels");
    if (const std::optional<fs::path> packages = FindBundledFolder("packages")) levels.PackagesFolder = packages->string();
    // Headless nobody presses the HUD's call-wave button: each wave is called as soon as it
    // waits (as `vorn simulate` calls them). In a window the player calls them.
    levels.CallWaves = options.headless;
    // A player's game in a window is seeded by the local time, as every single-player game is.
    // Headless the program plays alone: its game is seeded as `vorn simulate` seeds it, so that
    // the same run plays the same game, whenever and however fast it runs.
    if (options.headless) levels.RandomSeed = 0;
    levels.StepsPerFrame = options.levelSteps;
    levels.DeveloperMode = options.dev;
    // The end of each game the scripts play, as `vorn play` prints it (a match's result too), so
    // that the players of one match can be seen to end on the same game.
    levels.OnGameEnded = [](Engine::Simulation::HeadlessGame& game, const Engine::Multiplayer::MultiplayerManager* match) {
      PrintGameEnd(game);
      if (match != nullptr) {
        std::printf("multiplayer game: player %d of %zu\n", match->PlayerPosition(), match->Players().size());
        std::printf("match result: %s\n", MatchResultText(match->GameResult).c_str());
      }
      std::fflush(stdout);
    };
  }
  // ---- end of the level launch

  BrackMoor::LaunchEnvironment environment;
  try {
    environment.HotUpdate = BrackMoor::ReadHotUpdateConfig(*hotUpdateJson);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }

  // The app configuration, when one is given.
  if (!options.config.empty()) {
    const std::optional<std::string> text = ReadText(options.config, kMaxConfigBytes);
    if (!text) return Fail(options.config + " cannot be read (or is larger than 1 MiB)");
    auto app = std::make_shared<Platform::App>();
    app->Configuration.emplace();
    const auto status = google::protobuf::util::JsonStringToMessage(*text, &*app->Configuration);
    if (!status.ok()) return Fail(options.config + ": " + std::string(status.message()));
    environment.AppConfiguration = std::move(app);
  }

  Platform::DeploymentSettings deployment;
  try {
    std::optional<fs::path> given;
    if (!options.deployment.empty()) given = options.deployment;
    deployment = Platform::Deployment::Resolve(given, Platform::PersistentData::Folder(),
                                               Platform::Device::Facts().IsDevelopmentBuild);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  BrackMoor::GameKernel::ApplyDeployment(deployment);
  if (deployment.AnalyticsProjectKey) Platform::EventLogger::ProjectKey = *deployment.AnalyticsProjectKey;

  Host::InputTimeline timeline;
  if (!options.input.empty()) {
    try {
      timeline = Host::InputTimeline::Load(options.input);
    } catch (const std::exception& error) {
      return Fail(error.what());
    }
  }

  // ---- The levels' art (the install's assets folder): without it the scripts' levels run undrawn.
  // A fast-forwarded level (--level-steps above 1) is not drawn.
  std::unique_ptr<Platform::AssetCatalog> art;
  const std::optional<fs::path> assets = options.levelSteps == 1 ? FindBundledFolder("assets") : std::nullopt;
  if (assets) {
    LevelView::RegisterAssetTypes();
    std::error_code missing;
    if (fs::is_regular_file(*assets / Platform::AssetCatalog::CatalogFileName, missing)) {
      try {
        art = Platform::AssetCatalog::FromFolder(*assets);
      } catch (const std::exception& error) {
        return Fail(std::string("the levels' asset catalogue: ") + error.what());
      }
    }
  }
  // ---- end of the levels' art

  std::unique_ptr<Platform::AssetCatalog> catalog;
  try {
    catalog = Platform::AssetCatalog::FromFolder(*bundled);
    // ---- The app-level scripts (content/shell/Lua, its own catalogue) join the bundled one.
    const fs::path scripts = *bundled / "Lua";
    const std::unique_ptr<Platform::AssetCatalog> scriptCatalog = Platform::AssetCatalog::FromFolder(scripts);
    for (Platform::CatalogEntry entry : scriptCatalog->Entries()) {
      entry.File = (fs::path("Lua") / (entry.File.empty() ? entry.Address : entry.File)).generic_string();
      catalog->Add(std::move(entry));
    }
    // ---- end of the app-level scripts
  } catch (const std::exception& error) {
    return Fail(std::string("the bundled catalogue: ") + error.what());
  }

  Platform::Http::WebClient client(
      Platform::Http::WebClientOptions{deployment.CaCertificate ? deployment.CaCertificate->string() : std::string()});
  Platform::Http::HttpRemoteFetch fetch(client);
  std::unique_ptr<Platform::RemoteContent> content;
  // The content host's place: the deployment's until the game server names one (the launch
  // hands the asset system GameKernel::ResPath before it starts).
  if (deployment.ContentPublicKey) {
    content = std::make_unique<Platform::RemoteContent>(
        fetch, Platform::RemoteContentSettings{deployment.ContentUrl.value_or(std::string()), *deployment.ContentPublicKey,
                                               Platform::PersistentData::Folder() / "fetchables"});
  }

  BrackMoor::WebDiagnosticsTransport transport(client);
  BrackMoor::DiagnoserEnvironment diagnostics;
  if (deployment.DiagnosticsUrl) {
    diagnostics.Transport = &transport;
    diagnostics.ServerAddress = *deployment.DiagnosticsUrl;
  }
  BrackMoor::GameLaunchDiagnoser::Configure(std::move(diagnostics), BrackMoor::LaunchFacts::Detect());

  // The outside services of a real game: every call written into the data folder's ledger (the
  // SDK facades and the shell's own services: sign-in, translation, notifications, social
  // login, crash reporting, the performance tuner).
  std::unique_ptr<Platform::LedgerShellServices> ledger;
  try {
    Platform::ShellServiceCalls::Settings shellServices = Platform::ShellServiceCalls::FromServiceSettings(deployment.Services);
    shellServices.OpenedFromNotification = options.notification;
    // A notification shows as a line of its own (a device shows it over the app).
    shellServices.OnNotificationShown = [](const Platform::PendingNotification& shown) {
      std::printf("notification: %s: %s\n", Platform::LogText(shown.Title, 200).c_str(), Platform::LogText(shown.Body, 400).c_str());
    };
    ledger = std::make_unique<Platform::LedgerShellServices>(std::move(shellServices));
  } catch (const std::exception& error) {
    return Fail(std::string("the services ledger: ") + error.what());
  }
  // The store: the local store with the bundled product list, its calls written into the same
  // ledger, its open purchases kept in the data folder.
  std::unique_ptr<Platform::LocalStore> store;
  try {
    const std::optional<std::string> productsJson = ReadText(*bundled / "Store" / "products.json", kMaxConfigBytes);
    if (!productsJson) return Fail("the bundled shell content has no Store/products.json");
    Platform::LocalStore::Settings storeSettings;
    storeSettings.Products = Platform::LocalStore::ParseProducts(*productsJson);
    storeSettings.TransactionsFile = Platform::PersistentData::Folder() / std::string(Platform::LocalStore::FileName);
    storeSettings.PurchaseAnswer = *storeAnswer;
    storeSettings.ReceiptKeyFile = deployment.StoreReceiptKey;
    store = std::make_unique<Platform::LocalStore>(&ledger->Ledger(), std::move(storeSettings));
  } catch (const std::exception& error) {
    return Fail(std::string("the local store: ") + error.what());
  }
  const Platform::ScopedStoreFacades storeInstalled(store->Facades());

  // The rewarded-ads SDK: the local one, its calls written into the same ledger.
  Platform::AdsCalls ads(&ledger->Ledger(), Platform::AdsCalls::FromServiceSettings(deployment.Services));
  const Platform::ScopedRewardedAds adsInstalled(ads);
  // The RPC client's keep-alive road for "http://" game servers: the process's socket service.
  BrackMoor::Rpc::RpcClient::DefaultConnectionFactory = BrackMoor::Rpc::KeepAliveConnectionFactory();
  // The scripts' RPC clients trust the deployment's certificate authority for HTTPS.
  BrackMoor::Lua::ScriptRpcEnvironment().caCertificatePath = deployment.CaCertificate ? deployment.CaCertificate->string() : std::string();

  Platform::EventLogger::SetSink([](const Platform::AnalyticsReport& report) {
    using Kind = Platform::AnalyticsReport::Kind;
    if (report.Type != Kind::Event && report.Type != Kind::EventJson) return;
    // Names and types may come from the scripts or a server: escaped, one line each.
    std::string line = "event: " + Platform::LogText(report.Name, 200);
    if (const auto type = report.Parameters.find("type"); type != report.Parameters.end()) {
      if (const auto* text = std::get_if<std::string>(&type->second)) line += " (" + Platform::LogText(*text, 200) + ")";
    }
    std::printf("%s\n", line.c_str());
  });

  std::unique_ptr<Host::HostBackend> backend;
  try {
    if (options.headless) {
#if VORN_HAVE_EGL
      backend = Host::EglBackend::Create({kScreen, std::move(timeline), std::nullopt});
#else
      return Fail("this build has no headless GL backend");
#endif
    } else {
      backend = OpenDisplay(false, kScreen, "VORN - shell");
    }
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  // The UI sounds play through the window's (or the headless) mixer while the app runs.
  BrackMoor::UISoundManager::SetMixer(&backend->GetMixer());
  struct MixerRelease {
    ~MixerRelease() { BrackMoor::UISoundManager::SetMixer(nullptr); }
  } mixerRelease;
  // A published level turns the screen to the orientation it wants before it is played.
  BrackMoor::PlatformManager::OnScreenOrientation = [screen = backend.get()](bool portrait) { TurnScreen(*screen, portrait); };
  struct OrientationRelease {
    ~OrientationRelease() { BrackMoor::PlatformManager::OnScreenOrientation = nullptr; }
  } orientationRelease;

  Host::FrameLoop* loopSlot = nullptr;
  LaunchHost* hostSlot = nullptr;
  LaunchPageCanvas* pageSlot = nullptr;
  // ---- The hand-over: the scripts' loading page is there before GameMain.Start shows it.
  ShellHome* homeSlot = nullptr;
  environment.HandOver = [&homeSlot](std::function<Platform::SceneObjectId()> startLoadingPage,
                                     std::function<void(Platform::SceneObjectId)> afterLoadingPage) {
    std::printf("hand-over\n");
    if (homeSlot != nullptr) homeSlot->AddLoadingPage();
    BrackMoor::GameLaunch::StartScripts(std::move(startLoadingPage), std::move(afterLoadingPage));
  };
  // ---- end of the hand-over
  environment.Web = &client;
  environment.Content = content.get();
  environment.Offline = deployment.IsOffline();
  if (environment.Offline) std::printf("offline: no deployment settings name a server\n");
  environment.AppVersion = BrackMoor::Application::Version();
  environment.PlatformName = BrackMoor::BuildInfo::Platform();
  environment.TapThisFrame = [&loopSlot] {
    const Host::InputState& input = loopSlot->Input();
    return input.GetMouseButtonDown(0) || input.TouchCount() > 0;
  };
  environment.MaybeShowPerformanceStats = [] {
    Engine::QVBridge::PerformanceStatsOverlay::MaybeShow(Platform::PersistentData::Folder());
  };
  environment.OnState = [](std::string_view state) {
    // The scripts record states of their own (QuarneManager.UpdateLaunchState): one line each.
    std::printf("state: %s\n", Platform::LogText(state, 200).c_str());
  };

  int result = 0;
  std::string png;
  {
    const Host::ScreenSize screen = backend->Size();
    Canvas::Canvas canvas(Platform::Vector2{static_cast<float>(screen.Width), static_cast<float>(screen.Height)});
    Canvas::EventSystem events(canvas);
    Engine::QVBridge::HudPresenter presenter(backend->GetRenderer(), &canvas);
    ShellHandler handler(loopSlot, hostSlot, pageSlot, events, presenter, homeSlot);
    Host::FakeClock fakeClock;
    Host::SteadyClock steadyClock;
    const Host::Clock& clock = options.headless ? static_cast<const Host::Clock&>(fakeClock) : steadyClock;
    Host::FrameLoop loop(*backend, clock, handler);
    loop.SetClearColor({0.0f, 0.0f, 0.0f, 1.0f});
    loop.MainCamera().PixelWidth = screen.Width;
    loop.MainCamera().PixelHeight = screen.Height;
    loopSlot = &loop;
    // Made before the launch host's world, so that the world's weather hosts go first.
    ShellSceneDrawing sceneDrawing(loop);
    handler.sceneDrawing = &sceneDrawing;

    // ---- The scripts' levels drawn in the window (the presenter outlives the scenes it draws).
    std::optional<ShellLevelPresenter> levelPresenter;
    if (art) {
      levelPresenter.emplace(*backend, loop, *art, options.headless, canvas, options.dev);
      BrackMoor::SimulationManager::LevelSceneDefaults().Presenter = &*levelPresenter;
      handler.level = &*levelPresenter;
    }
    handler.headless = options.headless;
    struct PresenterRelease {
      ~PresenterRelease() { BrackMoor::SimulationManager::LevelSceneDefaults().Presenter = nullptr; }
    } presenterRelease;
    // ---- end of the drawn levels
    LaunchHost host(std::move(environment), catalog.get());
    hostSlot = &host;
    std::optional<LaunchPageCanvas> page;
    try {
      page.emplace(canvas, *pageXml, host);
    } catch (const std::exception& error) {
      return Fail(std::string("the launch page: ") + error.what());
    }
    pageSlot = &*page;
    // ---- The local store's purchase dialog and the local ads' countdown, drawn over the page:
    // headless, the dialog gives --store-answer's buy or cancel and an ad the deployment's result
    // ("fail" and "failed" stay the SDKs' own failures, without either on the screen).
    BrackMoor::PurchaseDialog purchaseDialog(canvas.Root());
    BrackMoor::RewardedAdOverlay adOverlay(canvas.Root());
    if (*storeAnswer != Platform::LocalStore::Answer::Fail) {
      store->Configure().AskPurchase = purchaseDialog.Asker();
      if (options.headless) purchaseDialog.AutoAnswer = *storeAnswer;
    }
    if (ads.Configure().Result != Platform::AdResult::Failed) {
      ads.Configure().PlayAd = adOverlay.Player();
      if (options.headless && ads.Configure().Result == Platform::AdResult::Skipped) adOverlay.SkipAfterSeconds = 1.0f;
    }
    handler.purchaseDialog = &purchaseDialog;
    handler.adOverlay = &adOverlay;
    handler.keyboard = backend.get();
    struct DialogRelease {
      Platform::LocalStore& store;
      Platform::AdsCalls& ads;
      ~DialogRelease() {
        store.Configure().AskPurchase = nullptr;
        ads.Configure().PlayAd = nullptr;
      }
    } dialogRelease{*store, ads};
    // ---- end of the dialog and the countdown
    std::optional<ShellHome> home;
    try {
      home.emplace(host.World(), canvas, events, *catalog, *backend);
    } catch (const std::exception& error) {
      return Fail(std::string("the home page: ") + error.what());
    }
    homeSlot = &*home;

    bool captured = false;
    auto nextFrame = std::chrono::steady_clock::now();
    for (std::int64_t frame = 0;; ++frame) {
      const bool last = options.frames > 0 && frame + 1 == options.frames;
      const bool capture = !options.screenshot.empty() && last;
      if (capture) {
        const auto keep = [&png](const Host::Image& image) { png = Host::EncodePng(Host::View(image)); };
        // A drawn level's own screenshots share the frame's one capture.
        if (levelPresenter && levelPresenter->Drawn() != nullptr) levelPresenter->Drawn()->RequestCapture(keep);
        else loop.RequestCapture(keep);
      }
      loop.RunFrame();
      if (options.headless) {
        // The servers answer in real time: headless frames keep to it too, so that a timeline's
        // frame numbers mean the same time on every machine.
        fakeClock.Advance(1.0 / 60.0);
        nextFrame += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(nextFrame);
      }
      if (capture) captured = true;
      if (last || loop.Input().QuitRequested()) break;
      const BrackMoor::GameLaunch* launch = host.Launch();
      if (launch != nullptr && launch->Stopped()) {
        // The launch goes no further: one more frame shows the notice, then the reason.
        if (!options.screenshot.empty() && !captured) continue;
        break;
      }
    }
    std::fflush(stdout);
    const BrackMoor::GameLaunch* launch = host.Launch();
    if (host.HandedOver()) {
      if (home->OnHomePage()) std::printf("home page\n");
    } else if (launch != nullptr && launch->Stopped()) {
      result = Fail("the launch stopped at the low-memory notice: " + host.Popup().Content.text);
    } else if (host.Popup().IsOpen()) {
      result = Fail("a popup is still open after the last frame: " + host.Popup().Content.text);
    } else {
      result = Fail("the launch did not reach the hand-over");
    }
    pageSlot = nullptr;
    homeSlot = nullptr;
  }
  Platform::EventLogger::SetSink(nullptr);
  if (!options.screenshot.empty()) {
    if (png.empty()) return Fail("no frame was captured for " + options.screenshot);
    if (!WriteFileBytes(options.screenshot, png)) return Fail(options.screenshot + " cannot be written");
  }
  // ---- --report: what the outside stand-ins received, as `vorn serve --ledger` prints it.
  if (options.report) {
    std::fflush(stdout);
    if (PrintServicesLedger(std::string()) != 0 && result == 0) result = 1;
  }
  // ---- end of --report
  std::fflush(stdout);
  return result;
}

}  // namespace

Command AddShellCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("shell", "Run the app from its launch scene to the home page");
  parser->footer(
      "Shows the launch page, runs the hot update against the deployment's servers (vorn serve\n"
      "writes deployment.json), loads, shows the version text and the looping \"tap to continue\",\n"
      "and hands over to the app-level scripts at the first tap: their loading page, then the home\n"
      "page (drag the scene; its buttons open menus; Escape closes one). Runs until --frames run\n"
      "out or the window closes. Prints the launch states and the analytics events in order. Exit 0\n"
      "when the run ended after the hand-over, 1 when the launch stops (the reason on standard\n"
      "error), 2 for usage errors.");
  auto options = std::make_shared<ShellOptions>();
  parser->add_option("--deployment", options->deployment, "The deployment settings (default: deployment.json in the data folder)");
  parser->add_option("--config", options->config, "The app configuration, a Configuration message as protobuf JSON");
  parser->add_flag("--headless", options->headless, "Run without a window (EGL), on a fake clock at 60 frames a second");
  parser->add_option("--frames", options->frames, "Stop after this many frames");
  parser->add_option("--input", options->input, "Headless: device input from a timeline (JSON)");
  parser->add_option("--screenshot", options->screenshot, "Write the last frame as PNG (needs --frames)");
  parser->add_flag("--report", options->report, "After the run, print the calls the outside services' stand-ins received");
  parser->add_option("--store-answer", options->storeAnswer, "The local store's answer to purchases: buy (default), cancel or fail");
  parser->add_flag("--dev", options->dev,
                   "Developer mode for the levels the scripts play: the HUD's debug panel, its switches and text commands");
  parser->add_option("--notification", options->notification, "Start as opened from the app's notification with this id")
      ->check(CLI::NonNegativeNumber);
  // ---- --level-steps
  parser->add_option("--level-steps", options->levelSteps, "Headless: a played level's fixed steps per frame (default 1)")
      ->check(CLI::Range(1, 64));
  // ---- end of --level-steps
  CLI::Option* arcade = parser->add_option("--arcade", options->arcadeLink,
                                           "Start from the arcade entry scene; with a vorn:// link, the map entry's (the project to play)")
                            ->expected(0, 1);
  return {parser, [options, arcade] {
            options->arcade = arcade->count() > 0;
            return RunShell(*options);
          }};
}

}  // namespace VORN::App
