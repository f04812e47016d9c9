// World creation: the game over the scene's pieces (its worlds, the presentation systems a
// drawn game adds, the local player's controls and the minimap). The steps around it (the load
// that calls it, the scripts, the terrain) are in WorldLoading.cpp; what reads the schema's
// messages (the level's music, the side file's terrain) in WorldCreationData.cpp.
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Animation/Lines/DotRenderingManager.h"
#include "Animation/Lines/LineRenderingManager.h"
#include "Animation/Regions/RegionRenderingManager.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/ActorPresentation.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/HostWeatherScene.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Host/MiniMapSystem.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Presentation/Interpolation/InterpolationInitializationSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "Engine/Simulation/Movement/PathfindingSystem.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/State/HudEventRelay.h"
#include "Engine/Ui/State/UiStateSystem.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Simulation;

TimeSpan VORNPlayer::Record(Clock::time_point& stopwatch) const {
  const Clock::time_point now = Clock::now();
  const TimeSpan span = std::chrono::duration_cast<TimeSpan>(now - stopwatch);
  stopwatch = now;
  return span;
}

// The game over the scene's pieces and the host's input proxy: the full worlds of world creation
// or the simple world's reduced ones.
void VORNPlayer::CreateGame(const std::shared_ptr<Sim::SharedData>& sharedData, bool simple) {
  Sim::HeadlessGame::Setup setup;
  setup.Services.SoundManager = m_scene.Sound;
  if (m_scene.Debug != nullptr) setup.Services.AreaSearchDebugDraw = &m_areaSearchDrawing;
  setup.Services.UseGridGraph = UseGridGraph;
  setup.Services.Terrain = &m_tileMap;
  setup.Services.TerrainIo = m_scene.TerrainIo;
  setup.Services.WeatherManager = m_weather->Manager();  // none headless
  setup.Services.NoBrackMoor = NoBrackMoor();
  setup.Services.DisableNavmeshObstaclesInRvo = DisableNavmeshObstaclesInRvo();
  // A game drawn on a frame loop interpolates its units between ticks. The snapshot writes only
  // the simulation's unhashed start flag, so the game's hashes stay those of a headless game;
  // headless commands (no frame loop) keep the placeholders.
  // Its actor events become renderer calls: the renderers exist before the game, whose
  // presentation systems are built with them, and the dispatch is installed once it exists.
  // A game still held (it goes when the new one replaces it) keeps its renderers until then.
  // The HUD's relay leaves the old game's event chains while that game still exists.
  m_hudEvents.reset();
  if (m_actorPresentation) m_actorPresentation->Uninstall();
  if (!m_game) m_actorPresentation.reset();
  if (m_controls) m_controls->Detach();
  if (m_scene.Time != nullptr) {
    const Platform::Host::FrameTime* time = m_scene.Time;
    auto* cameraRig = dynamic_cast<Engine::Host::CameraController*>(m_scene.Camera);
    setup.Services.CameraController = cameraRig;
    if (!m_actorPresentation) m_actorPresentation = std::make_unique<ActorPresentation>(m_scene.Sound, DrawnUnits());
    setup.Services.BeamAnimationManager = m_scene.Beams;
    setup.Services.ParticleAnimationManager = m_scene.Particles;
    setup.Services.PropModelManager = m_scene.Props;
    setup.Services.SpriteManager = m_scene.Sprites;
    // The level's shadow setting reaches the GPU manager when the shared data system is initialised.
    if (m_scene.GpuAnimation != nullptr) {
      setup.Services.GpuAnimationManager = m_scene.GpuAnimation;
      Sim::SharedDataSystem::SetShadowMode([](ZQ_AnimationSystem::GpuAnimationManager& manager, bool useSimpleShadows) {
        manager.IsSimpleShadowDevice = useSimpleShadows;
        manager.UpdateShadowType(false);
      });
    }
    // The scene overlays the simulation writes to (scripts' lines, region quads, minimap dots).
    setup.Services.LineRenderingManager = m_scene.Lines;
    setup.Services.RegionRenderingManager = m_scene.Regions;
    setup.Services.DotRenderingManager = m_scene.Dots;
    if (TraceActorFrames > 0 && OnActorTrace) m_actorPresentation->TraceFrames(TraceActorFrames, OnActorTrace);
    setup.Services.SlotFactories = {
        Sim::Bootstrap::FillSlot<Sim::InterpolationInitializationSystem>(
            [] { return std::make_unique<Presentation::InterpolationInitializationSystem>(); }),
        Sim::Bootstrap::FillSlot<Sim::InterpolationSystem>([time] {
          return std::make_unique<Presentation::InterpolationSystem>([time] {
            // The frame's time on the clock the input clock reads at each tick.
            return Presentation::FrameTiming{static_cast<float>(time->Time()), time->DeltaTime};
          });
        })};
    m_actorPresentation->AppendSlotFactories(setup.Services.SlotFactories);
    // The HUD's model: a drawn game's UI state system (a headless game keeps the placeholder).
    setup.Services.SlotFactories.push_back(
        Sim::Bootstrap::FillSlot<Sim::UiStateSystem>([] { return std::make_unique<Ui::UiStateSystem>(); }));
    // The minimap's dots: a drawn game's minimap system, drawing the HUD's sprites (a headless
    // game keeps the placeholder). It writes no simulation state.
    setup.Services.SlotFactories.push_back(Sim::Bootstrap::FillSlot<Sim::MiniMapSystem>(
        [dots = m_scene.Dots, sprites = dynamic_cast<Scripting::ScriptingSystem::ImageFinder*>(m_scene.Hud)] {
          return std::make_unique<Engine::Host::MiniMapSystem>(dots, sprites);
        }));
    if (!m_controls) m_controls = std::make_unique<LocalPlayerControls>(m_scene.Backend, cameraRig);
    // The developer keys read the scene's keyboard; their cheats mark the replay being recorded.
    m_controls->AppendSlots(setup.Services.SlotFactories, [time] { return time->UnscaledDeltaTime; },
                            dynamic_cast<const LocalPlayerInput*>(m_scene.Input), [this] {
                              if (auto* local = dynamic_cast<Sim::LocalInputProxy*>(m_inputProxy.get())) local->MarkCheats();
                            });
    setup.Services.SelectionController = &m_controls->Selection();
  }
  setup.Platform = m_scene.Platform;
  setup.Proxy = m_inputProxy.get();
  setup.CallWaves = CallWaves;
  setup.WorldName = std::string(WorldName);
  setup.Simple = simple;
  m_game = std::make_unique<Sim::HeadlessGame>(sharedData, sharedData->RandomSeed, std::move(setup));
  if (m_controls) m_controls->SetHud(m_scene.Hud);
  if (m_controls && m_scene.Time != nullptr) m_controls->Attach(*m_game, TouchSimulation || SimulateTouchInputWithMouseInput());
  // The scripts read the HUD's level from the source the level was started with.
  if (m_controls && OverridingLevelSource) m_controls->SetLevel(OverridingLevelSource->Level, OverridingLevelSource->LevelName);
  if (m_controls) m_controls->SetFocusNotice(&m_focusChange);
  if (m_controls) m_controls->SetScriptJoysticks(m_scene.Hud != nullptr ? m_scene.Hud->ScriptJoysticks() : nullptr);
  // The actions' camera shakes move the scene's camera rig (none: they move nothing); the rig's
  // timed moves on game time read the presentation clock.
  auto* cameraRig = dynamic_cast<Engine::Host::CameraController*>(m_scene.Camera);
  if (m_actorPresentation) m_actorPresentation->Install(*m_game, {&m_resources.UsedSoundClips, cameraRig});
  // The minimap system hears the units put on and taken off the minimap.
  if (auto* miniMap = dynamic_cast<Engine::Host::MiniMapSystem*>(m_game->World().GetExistingSimulationSystem<Sim::MiniMapSystem>());
      miniMap != nullptr && m_game->Services() != nullptr)
    m_game->Services()->SetMiniMapListener(miniMap, miniMap);
  if (cameraRig != nullptr)
    cameraRig->SetInputSystem(dynamic_cast<Presentation::InterpolationSystem*>(
        m_game->World().GetExistingPresentationSystem<Sim::InterpolationSystem>()));
  // The static-obstacle switches of the level source reach path finding before anything can use
  // the graphs (a level script's first lines may), since the obstacles are made at that first use.
  if (auto* pathfinding = m_game->World().GetExistingSimulationSystem<Sim::PathfindingSystem>()) {
    pathfinding->SetNoBrackMoor(NoBrackMoor());
    pathfinding->SetDisableNavmeshObstaclesInRvo(DisableNavmeshObstaclesInRvo());
  }
  // The feedback texts of the local player's refused casts go through the HUD's translation.
  // They are display text only (the notification they feed never reaches the simulation), so
  // drawn and headless games resolve them alike; a missing text shows empty.
  if (auto* abilities = m_game->World().GetExistingSimulationSystem<Sim::AbilitySystem>()) {
    Sim::AbilityServices& services = abilities->Services();
    if (!services.Translate)
      services.Translate = [](const std::string& key) {
        return Ui::Hud::HudTranslations::GetTranslationResolvingReferences(key).value_or(std::string());
      };
  }
}

}  // namespace VORN::Engine::QVBridge
