#include "apps/vorn/LevelView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Animation/Effects/EffectTemplates.h"
#include "Animation/Beams/LineAnimationManager.h"
#include "Animation/Effects/ParticleManager.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Animation/Props/PropModelManager.h"
#include "Animation/Sprites/SpriteManager.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/FrameLoopPlatform.h"
#include "Engine/Host/HostWeatherScene.h"
#include "Engine/Host/HudPresenter.h"
#include "Engine/Host/LevelTerrainIo.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Host/VORNPlayer.h"
#include "Animation/Lines/DotRenderingManager.h"
#include "Animation/Lines/LineRenderingManager.h"
#include "Animation/Regions/RegionRenderingManager.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "apps/vorn/PlayHud.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/HostBackend.h"
#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Props/SceneAssets.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Host/ActorPresentation.h"
#include "Engine/Host/EffectAssets.h"
#include "Engine/Host/GpuModelAssets.h"
#include "Engine/Host/LevelDebugView.h"
#include "Engine/Host/SnapshotsCapturer.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "platform/prefs/Preferences.h"

namespace VORN::App {

namespace Host = Platform::Host;
namespace Sim = Engine::Simulation;
using Engine::QVBridge::VORNPlayer;

// The pieces, and the view's work over them.
struct LevelView::Parts {
  Parts(Host::HostBackend& backend, Host::FrameLoop& loop, Platform::AssetCatalog& catalog,
        const Engine::QVBridge::ResourceCollection& collection, LevelViewOptions options);
  ~Parts();
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  std::unique_ptr<PlayHud> MakeHud();
  Engine::QVBridge::HostScene Scene(PlayHud* hub) const;
  void Attach(Engine::QVBridge::VORNPlayer& host, PlayHud* hub);
  void Detach() noexcept;
  bool HudTakesBack() const noexcept;
  void RequestCapture(std::function<void(const Host::Image&)> done);
  void FixedStep();
  void Update(bool headless, bool takeInput);
  void Pump(bool pumpHost);
  void LateUpdate();
  void PreCameraRender();
  void PostCameraRender();
  void PostRender(Host::ImmediateLines& lines);
  void Gui();

  Platform::Host::HostBackend& m_backend;
  Platform::Host::FrameLoop& m_loop;
  Platform::AssetCatalog& m_catalog;
  const Engine::QVBridge::ResourceCollection& m_collection;
  LevelViewOptions m_options;
  Engine::QVBridge::FrameLoopPlatform m_platform;
  Engine::QVBridge::BackendDevice m_device;
  Engine::Host::CameraController m_rig;
  Engine::Presentation::SoundManager m_sound;
  Engine::Presentation::DebugDrawer m_drawer;
  ZQ_AnimationSystem::GpuAnimationManager m_gpu;
  Engine::Presentation::LineRenderingManager m_lines;
  Engine::Presentation::RegionRenderingManager m_regions;
  Engine::Presentation::DotRenderingManager m_dots;
  Engine::QVBridge::SceneTerrain m_terrain;
  ZQ_AnimationSystem::LineAnimationManager m_beams;
  ZQ_AnimationSystem::ParticleManager m_particles;
  ZQ_AnimationSystem::PropModelManager m_props;
  ZQ_AnimationSystem::SpriteManager m_sprites;
  Engine::QVBridge::HostWeatherScene m_weather;
  Engine::QVBridge::HostScene m_scene;
  Engine::QVBridge::VORNPlayer* m_host = nullptr;
  PlayHud* m_hub = nullptr;
  Engine::QVBridge::LocalPlayerInput m_input;
  Engine::QVBridge::HudPresenter m_hud;
  std::vector<std::function<void(const Platform::Host::Image&)>> m_captures;
  bool m_hasHud = false;
  std::int32_t m_frameCount = 0;  // rendered frames, for the post effects' trace
};

void LevelView::RegisterAssetTypes() {
  Engine::QVBridge::RegisterMediaAssetTypes();
  ZQ_AnimationSystem::RegisterGpuAnimationAssetTypes();
  ZQ_AnimationSystem::RegisterSceneAssetTypes();
  ZQ_AnimationSystem::RegisterEffectTemplateTypes();
}

LevelView::Parts::Parts(Host::HostBackend& backend, Host::FrameLoop& loop, Platform::AssetCatalog& catalog,
                     const Engine::QVBridge::ResourceCollection& collection, LevelViewOptions options)
    : m_backend(backend),
      m_loop(loop),
      m_catalog(catalog),
      m_collection(collection),
      m_options(options),
      m_platform(loop),
      m_device(backend),
      // The level's camera rig drives the main camera; the zoom bounce waits while a touch is down
      // or a key or button is held.
      m_rig(&loop.MainCamera(), &loop.Time(),
            {[&loop] { return loop.Input().TouchCount() > 0 || loop.Input().AnyKey(); }, false, backend.Desktop()}),
      m_sound(backend.GetMixer(), loop.Time(), Platform::Preferences::Shared()),
      // The GPU-animated unit models, drawn with the backend's renderer from the catalogue's files.
      m_gpu(backend.GetRenderer(), &loop.Time(), Engine::QVBridge::CatalogDrawAssets(catalog, backend.GetRenderer())),
      // The scene overlays: script lines and grids, the drawn regions' quads and the minimap's dots.
      m_lines(backend.GetRenderer(), &loop.Time()),
      m_regions(backend.GetRenderer()),
      m_dots(backend.GetRenderer()),
      // The level's terrain, loaded by the host's terrain step and drawn below the units.
      m_terrain(catalog, backend.GetRenderer()),
      // The other unit kinds and the effects, drawn the same way.
      m_beams(backend.GetRenderer(), &loop.Time(), Engine::QVBridge::CatalogEffectMaterials(catalog, backend.GetRenderer())),
      m_particles(backend.GetRenderer(), &loop.Time(), Engine::QVBridge::CatalogEffectMaterials(catalog, backend.GetRenderer()),
                  Engine::QVBridge::CatalogEffectFactories(catalog, backend.GetRenderer(), &loop.Time())),
      m_props(backend.GetRenderer(), Engine::QVBridge::CatalogPropAssets(catalog, backend.GetRenderer())),
      m_sprites(backend.GetRenderer(), Engine::QVBridge::CatalogSpriteAssets(catalog, backend.GetRenderer())),
      // The weather and time of day light the scene and colour the camera's background.
      m_weather(loop),
      // The mouse, the touches and the keys reach the game through the input controller and the
      // local input system the host makes with each game.
      m_input(loop.Input(), m_rig, backend.Desktop(),
              [this]() -> Engine::Host::LocalInputSystem* {
                return m_host != nullptr && m_host->Controls() != nullptr ? m_host->Controls()->LocalInput() : nullptr;
              }),
      m_hud(backend.GetRenderer()) {
  m_rig.DrawDebugLines = options.DebugCameraBounds;
  m_sound.Init(collection.Sounds.Names, collection.Sounds.Addresses);
  m_drawer.Awake();
  m_drawer.SetMainCamera(&loop.MainCamera());
  try {
    m_gpu.Init();
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string("the unit models cannot be drawn: ") + error.what());
  }
  m_lines.Init();
  m_regions.Init();
  m_dots.Init();
  m_beams.Init();
  m_particles.Init();
  m_props.Init(nullptr, Engine::QVBridge::CatalogMeshEffects(catalog));
  m_sprites.Init();
  m_sprites.SetMainCamera(&loop.MainCamera());
  m_particles.SetMainCamera(&loop.MainCamera());  // the trails' ribbons face it
  // The blurred background captures through the level camera's post effects.
  m_weather.FindPostEffects = [this] { return m_terrain.Scene().PostEffects(); };
  m_scene.WeatherScene = &m_weather;
  m_scene.Terrain = &m_terrain.Loader();
  m_scene.TerrainIo = &m_terrain.Io();
  m_scene.GpuAnimation = &m_gpu;
  m_scene.Lines = &m_lines;
  m_scene.Regions = &m_regions;
  m_scene.Dots = &m_dots;
  m_scene.Beams = &m_beams;
  m_scene.Particles = &m_particles;
  m_scene.Props = &m_props;
  m_scene.Sprites = &m_sprites;
  m_scene.Renderer = &backend.GetRenderer();
  m_scene.Time = &loop.Time();
  m_scene.Platform = &m_platform;
  m_scene.Device = &m_device;
  m_scene.Sound = &m_sound;
  m_scene.Debug = &m_drawer;
  m_scene.Camera = &m_rig;
  m_scene.Backend = &backend;
  if (options.DeviceInput) m_scene.Input = &m_input;
  // A pointer over one of the HUD's elements stays out of the level's input.
  m_input.SetHud(&m_hud.Hud());
  // A minimap frame's camera sees the minimap's dots, which the main camera does not.
  m_hud.FrameCameras().QueueMinimapDots = [this](const Host::Camera& camera) {
    if (m_dots.Camera() != nullptr) return;  // already queued for every camera this frame
    m_dots.SetCamera(&camera);
    m_dots.Update();
    m_dots.SetCamera(nullptr);
  };
  m_hasHud = Engine::QVBridge::HudAsset::IsListed(catalog);
}

LevelView::Parts::~Parts() { Detach(); }

void LevelView::Parts::RequestCapture(std::function<void(const Host::Image&)> done) {
  m_captures.push_back(std::move(done));
  m_loop.RequestCapture([this](const Host::Image& image) {
    auto calls = std::move(m_captures);
    m_captures.clear();
    for (auto& call : calls) call(image);
  });
}

std::unique_ptr<PlayHud> LevelView::Parts::MakeHud() {
  const Host::ScreenSize size = m_backend.Size();
  auto hub = std::make_unique<PlayHud>(m_hud, m_backend.GetRenderer(), m_catalog,
                                       Platform::Vector2{static_cast<float>(size.Width), static_cast<float>(size.Height)}, &m_rig,
                                       &m_backend.GetMixer());
  // The end-of-game wait counts the frames' scaled time.
  hub->Hub().EngineDeltaTime = [time = &m_loop.Time()] { return time->DeltaTime; };
  // The level scripts' screenshots: the screen at the end of a frame, kept as textures.
  hub->Hub().Snapshots().Capture = [this](std::function<void(const Host::Image&)> done) { RequestCapture(std::move(done)); };
  hub->Hub().Snapshots().Renderer = &m_backend.GetRenderer();
  // The keyboard's joystick keys and buttons and the developer text command reach the hub.
  m_hud.SetJoystickHud(&hub->Hub().JoystickInputHud());
  hub->Hub().SetTextCommandInput(&m_loop.Input(), &m_hud.Events());
  return hub;
}

Engine::QVBridge::HostScene LevelView::Parts::Scene(PlayHud* hub) const {
  Engine::QVBridge::HostScene scene = m_scene;
  if (hub != nullptr) scene.Hud = &hub->Hub();
  return scene;
}

void LevelView::Parts::Attach(VORNPlayer& host, PlayHud* hub) {
  host.Resources = &m_collection;
  // The game places the level's props; the terrain's scene draws them with their meshes.
  host.PropTemplates = m_terrain.PropTemplates();
  m_terrain.Scene().UseGameProps(&host.Props());
  m_host = &host;
  m_hub = hub;
}

void LevelView::Parts::Detach() noexcept {
  if (m_host == nullptr) return;
  m_terrain.Scene().UseGameProps(nullptr);
  m_hud.SetJoystickHud(nullptr);
  m_host = nullptr;
  m_hub = nullptr;
}

bool LevelView::Parts::HudTakesBack() const noexcept {
  const Engine::Simulation::HeadlessGame* game = m_host != nullptr ? m_host->Game() : nullptr;
  return m_hub != nullptr && (game == nullptr || !game->IsSimple());
}

void LevelView::Parts::FixedStep() {
  if (m_host != nullptr) m_host->OnFixedStep();
}

void LevelView::Parts::Update(bool headless, bool takeInput) {
  if (m_host == nullptr) return;
  const Host::InputState& device = m_loop.Input();
  // The window's focus events reach the host's subscribers (the scripts' focus triggers).
  if (device.FocusChanged()) {
    m_host->FocusChange().Raise(device.HasFocus());
    if (m_hub != nullptr) {
      m_hub->Hub().OnApplicationFocus(device.HasFocus());
      // A window without focus counts as the app in the background: coming back pauses. A
      // headless game has no window to leave: its timeline's focus events reach the scripts only.
      if (!headless) m_hub->Hub().OnApplicationPause(!device.HasFocus());
    }
  }
  if (takeInput) {
    // Escape is the back button, unless a text field or an open drop-down list has the keyboard.
    const bool typing = m_hud.WantsTextInput() || m_hud.Events().TakesKeys() ||
                        (m_hub != nullptr && m_hub->Hub().IsCommandTextInputActive());
    if (HudTakesBack() && !typing && device.GetKeyDown(Host::KeyCode::Escape)) m_hub->Hub().OnBackButton();
    // The canvas takes the pointer before the level's input asks whether it is over the UI.
    // A focused input field takes the typed text; the window types text only meanwhile.
    m_hud.RouteInput(device, m_loop.Time().UnscaledDeltaTime, m_backend.TypedText());
    m_backend.SetTextInput(m_hud.WantsTextInput());
    if (m_scene.Input != nullptr) m_input.Update();
  }
  m_host->OnPresentationUpdate();
  m_rig.Update();
  m_terrain.Draw();
  m_sound.Update();
  m_drawer.Update(m_loop.Time().DeltaTime, Sim::DebugToggle::DrawAllAreaSearch);
  if (m_host->IsRunning())
    Engine::QVBridge::LevelDebugView::Draw(*m_host->Game(), m_host->Actors() != nullptr ? m_host->Actors()->Dispatch() : nullptr);
}

void LevelView::Parts::Pump(bool pumpHost) {
  if (pumpHost && m_host != nullptr) {
    Platform::AssetCatalog::Current().Pump();
    m_host->PumpRoutines();
  }
  m_sound.PumpRoutines();
}

// The hub's pass comes after every per-frame update of the scene.
void LevelView::Parts::LateUpdate() {
  if (m_hub == nullptr) return;
  m_hub->Update(m_loop.Time().UnscaledDeltaTime);
  if (m_host != nullptr) m_hub->LoadingScreen().Update(m_host->IsRunning(), m_host->LoadingStatus, m_host->DisplayedLoadingProgress());
}

void LevelView::Parts::PreCameraRender() {
  if (m_host == nullptr) return;
  // The script-built UI's second cameras draw the queued scene into their textures first.
  m_hud.RenderFrameCameras();
  // The level camera's post effects: the scene into the off-screen target, then copied.
  m_terrain.Scene().OnPreCameraRender(m_backend.Size(), m_frameCount++);
}

void LevelView::Parts::PostCameraRender() {
  if (m_host != nullptr) m_terrain.Scene().OnPostCameraRender();
}

void LevelView::Parts::PostRender(Host::ImmediateLines& lines) {
  if (m_host == nullptr) return;
  m_rig.OnRenderObject(lines);  // the rig's debug bounds (desktop only)
  m_drawer.OnPostRender(lines);
}

void LevelView::Parts::Gui() {
  if (m_host == nullptr) return;
  const Host::ScreenSize size = m_backend.Size();
  m_hud.Render(size.Width, size.Height);
}

LevelView::LevelView(Host::HostBackend& backend, Host::FrameLoop& loop, Platform::AssetCatalog& catalog,
                     const Engine::QVBridge::ResourceCollection& collection, LevelViewOptions options)
    : m_parts(std::make_unique<Parts>(backend, loop, catalog, collection, options)) {}
LevelView::~LevelView() = default;

bool LevelView::HasHud() const noexcept { return m_parts->m_hasHud; }
std::unique_ptr<PlayHud> LevelView::MakeHud() { return m_parts->MakeHud(); }
Engine::QVBridge::HostScene LevelView::Scene(PlayHud* hub) const { return m_parts->Scene(hub); }
void LevelView::Attach(VORNPlayer& host, PlayHud* hub) { m_parts->Attach(host, hub); }
void LevelView::Detach() noexcept { m_parts->Detach(); }
VORNPlayer* LevelView::Attached() const noexcept { return m_parts->m_host; }
PlayHud* LevelView::Hub() const noexcept { return m_parts->m_hub; }
bool LevelView::HudTakesBack() const noexcept { return m_parts->HudTakesBack(); }
Engine::QVBridge::HudPresenter& LevelView::Presenter() noexcept { return m_parts->m_hud; }
Engine::Presentation::SoundManager& LevelView::Sound() noexcept { return m_parts->m_sound; }
Engine::Host::CameraController& LevelView::Camera() noexcept { return m_parts->m_rig; }
Engine::Presentation::LineRenderingManager& LevelView::Lines() noexcept { return m_parts->m_lines; }
void LevelView::RequestCapture(std::function<void(const Host::Image&)> done) { m_parts->RequestCapture(std::move(done)); }
void LevelView::FixedStep() { m_parts->FixedStep(); }
void LevelView::Update(bool headless, bool takeInput) { m_parts->Update(headless, takeInput); }
void LevelView::Pump(bool pumpHost) { m_parts->Pump(pumpHost); }
void LevelView::LateUpdate() { m_parts->LateUpdate(); }
void LevelView::PreCameraRender() { m_parts->PreCameraRender(); }
void LevelView::PostCameraRender() { m_parts->PostCameraRender(); }
void LevelView::PostRender(Host::ImmediateLines& lines) { m_parts->PostRender(lines); }
void LevelView::Gui() { m_parts->Gui(); }

}  // namespace VORN::App
