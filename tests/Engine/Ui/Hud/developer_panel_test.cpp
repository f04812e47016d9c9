// The HUD's developer panel in a drawn game of the sample level: its toggles and buttons reach
// the game only while the panel's node is active (developer mode), god mode keeps the ship
// alive and marks the recorded replay, win and lose are refused in a multiplayer game, the
// pause button drives the clock, the drawing switches reach the debug drawer and the debug HUD
// text shows in the panel.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Animation/Effects/ParticleManager.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/Debug/DebugToggle.h"
#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/canvas/CanvasWalk.h"
#include "platform/canvas/EventSystem.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"
#include "tests/Engine/Ui/Hud/HudDataTesting.h"
#include "tests/platform/host/MeshFixtures.h"

namespace VORN::Engine::QVBridge {
namespace {

using Switches = Simulation::DebugToggle;

// The sample drawn in a frame loop with the hub over the loop's camera rig and a particle
// manager in the scene, as `vorn play` sets them up; each frame queues one model draw, as the
// scene's drawing managers do in their updates.
struct ScenePlay final : Platform::Host::FrameHandler {
  ScenePlay() {
    particles.Init();
    VORNPlayer::OverridingLevelSource = Testing::SampleSource();
    StartLevel(*hud.hub);
  }
  // A level's host over the scene pieces, with `levelHud` as its HUD; the previous level's host
  // goes first (as `vorn play` builds each level it plays, over the same drawing managers).
  void StartLevel(UiManager& levelHud) {
    host.reset();
    playedHud = &levelHud;
    HostScene scene;
    scene.Time = &loop.Time();
    scene.Platform = &platform;
    scene.Device = &device;
    scene.Hud = &levelHud;
    scene.Camera = &rig;
    scene.Particles = &particles;
    host = std::make_unique<VORNPlayer>(scene);
    host->RandomSeed = 5;
    host->WriteLoadingTimeFile = false;
    host->Start();
    while (!host->LoadFailed() && !host->IsRunning()) Frames(1);
  }
  ~ScenePlay() override {
    host.reset();
    VORNPlayer::OverridingLevelSource.reset();
  }
  void OnFixedStep() override { host->OnFixedStep(); }
  void OnUpdate() override {
    host->OnPresentationUpdate();
    backend.GetRenderer().DrawMesh(quad, material, Platform::Host::DrawPass::Main, Platform::Host::Matrix4{}, {});
  }
  void OnPump() override {
    Platform::AssetCatalog::Current().Pump();
    host->PumpRoutines();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      loop.RunFrame();
      clock.Advance(1.0 / 60.0);
      playedHud->LateUpdate();
    }
  }
  // The main camera's model passes of the last frame and the draws they drew.
  std::size_t MainCameraDraws() {
    std::size_t draws = 0;
    for (const auto& pass : backend.Recorder().ModelPasses())
      if (pass.Target == 0) draws += pass.DrawCount;
    return draws;
  }

  Platform::Host::RecordingBackend backend;
  Platform::Host::FakeClock clock;
  Platform::Host::FrameLoop loop{backend, clock, *this};
  FrameLoopPlatform platform{loop};
  BackendDevice device{backend};
  Host::CameraController rig{&loop.MainCamera(), &loop.Time()};
  ZQ_AnimationSystem::ParticleManager particles{backend.GetRenderer(), &loop.Time(), {}};
  Platform::Host::MeshId quad = backend.GetRenderer().CreateMesh(Platform::Host::Testing::GroundQuad());
  Platform::Host::Material material{"Props/MobileDiffuse"};
  HubTesting::Hud hud{{1334.0f, 750.0f}, nullptr, {}, &rig};
  UiManager* playedHud = nullptr;  // the running level's HUD
  std::unique_ptr<VORNPlayer> host;
};

// The sample played with the hub, its frames `step` seconds apart (a third of a second runs a
// few ticks a frame); the game records its replay into the HUD's data folder.
struct PanelPlay {
  // `seed` 0: the level's own seed, as `vorn simulate` plays it.
  explicit PanelPlay(double frameStep = 1.0 / 60.0, std::int32_t seed = 5) : step(frameStep) {
    drawer.Awake();
    VORNPlayer::OverridingLevelSource = Testing::SampleSource();
    play.host->RandomSeed = seed;
    play.host->CallWaves = true;
    play.host->WriteLoadingTimeFile = false;
    play.host->RecordReplay = true;
    play.host->RecordPath = hud.folder.Path() / "game.replay";
    play.host->Start();
    while (!play.host->LoadFailed() && !play.host->IsRunning()) Frames(1);
  }
  ~PanelPlay() {
    play.host.reset();
    VORNPlayer::OverridingLevelSource.reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      play.loop.RunFrame();
      play.clock.Advance(step);
      hud.hub->LateUpdate();
    }
  }
  Simulation::HeadlessGame& Game() { return *play.host->Game(); }
  std::int32_t Ticks() { return Game().Input().FrameCount(); }
  Platform::Canvas::Node& Panel() { return hud.At("InGamePage/DebugPanel"); }
  bool On(std::string_view toggle) { return hud.At("InGamePage/DebugPanel/Toggles/" + std::string(toggle) + "/Box/On").ActiveSelf(); }
  std::string PanelText() { return hud.At("InGamePage/DebugPanel/HudText/Viewport/Content/text").TextComponent->Value; }
  bool ReplayMarked() {
    play.host->SaveReplay();
    const std::optional<bool> marked = HubTesting::ReplayHasCheatsCheckPoint(hud.folder.Path() / "game.replay");
    EXPECT_TRUE(marked.has_value());
    return marked.value_or(false);
  }

  double step;
  HubTesting::Hud hud;
  Presentation::DebugDrawer drawer;  // its queue is never drawn: Awake empties it
  Testing::FramePlay play{60, [this] {
    HostScene scene;
    scene.Hud = hud.hub.get();
    scene.Debug = &drawer;
    return scene;
  }()};
};

// The panel's toggles are canvas toggles: a tap through the HUD's event system flips one,
// shows its mark, sets its switch and stores its state; a tap on its label counts for it.
TEST(DeveloperPanel, ATapOnAToggleFlipsItsSwitchAndStoresIt) {
  HubTesting::Hud hud;
  hud.At("InGamePage").SetActive(true);
  hud.At("InGamePage/DebugPanel").SetActive(true);
  Platform::Canvas::EventSystem events(hud.canvas);
  Platform::Canvas::Node& toggle = hud.At("InGamePage/DebugPanel/Toggles/DrawWaypoints");
  ASSERT_TRUE(toggle.ToggleComponent.has_value());
  const auto tap = [&events](const Platform::Canvas::Node& node) {
    const Platform::Canvas::UiClip box = Platform::Canvas::Walk::ScreenBounds(node.LocalToScreen(), node.LocalRect());
    const Platform::Vector2 centre{box.X + box.Width / 2, box.Y + box.Height / 2};
    events.PointerDown(0, centre);
    events.PointerUp(0, centre);
  };
  const auto mark = [&toggle] { return toggle.Find("Box/On")->ActiveSelf(); };
  ASSERT_FALSE(mark());
  tap(toggle);
  hud.hub->LateUpdate();
  EXPECT_TRUE(mark());
  EXPECT_TRUE(Switches::DrawWaypoints);
  EXPECT_EQ(hud.preferences.GetInt("DebugToggle/DrawWaypoints"), 1);
  tap(*toggle.Find("Label"));
  hud.hub->LateUpdate();
  EXPECT_FALSE(mark());
  EXPECT_FALSE(Switches::DrawWaypoints);
  EXPECT_EQ(hud.preferences.GetInt("DebugToggle/DrawWaypoints"), 0);
}

TEST(DeveloperPanel, ActsOnlyWhileItsNodeIsActiveAndKeepsItsToggles) {
  PanelPlay p;
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  ASSERT_NE(p.hud.hub->DeveloperPanel(), nullptr);
  EXPECT_FALSE(p.Panel().ActiveSelf()) << "not in developer mode";
  // The host's debug view: its toggle starts on, and it draws only once the panel is shown.
  EXPECT_TRUE(p.On("DrawDebugView"));
  EXPECT_FALSE(Switches::DrawDebugView);
  EXPECT_FALSE(p.hud.hub->ClickDeveloperControl("NoSuchToggle"));
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("DrawAllAreaSearch"));
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("ShowDamageNumber"));
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("GodMode"));
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("Dev"));
  p.Frames(2);
  EXPECT_TRUE(p.On("DrawAllAreaSearch"));
  EXPECT_FALSE(Switches::DrawAllAreaSearch);
  EXPECT_FALSE(Switches::ShowDamageNumber);
  EXPECT_FALSE(Switches::GodMode);
  EXPECT_EQ(Switches::DevCounter, 0);
  EXPECT_EQ(p.hud.preferences.GetInt("DebugToggle/DrawAllAreaSearch"), 1);
  EXPECT_FALSE(p.hud.preferences.HasKey("DebugToggle/GodMode")) << "god mode is never stored";

  // Developer mode shows the panel: the stored switches act from the next pass on.
  p.Panel().SetActive(true);
  p.Frames(1);
  EXPECT_TRUE(Switches::DrawDebugView);
  EXPECT_TRUE(Switches::DrawAllAreaSearch);
  EXPECT_TRUE(Switches::ShowDamageNumber) << "the HUD's damage numbers read this switch";
  EXPECT_EQ(Switches::DevCounter, 1);
  // God mode reaches the game before its next tick; the game's searches reach the debug drawer.
  p.drawer.Awake();
  p.Frames(120);
  EXPECT_TRUE(Switches::GodMode);
  EXPECT_FALSE(Presentation::DebugDrawer::Meshes().empty());
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("ShowDamageNumber"));
  EXPECT_FALSE(p.On("ShowDamageNumber"));
  EXPECT_FALSE(Switches::ShowDamageNumber);
  p.Panel().SetActive(false);
  p.Frames(120);
  EXPECT_FALSE(Switches::DrawAllAreaSearch);
  EXPECT_FALSE(Switches::GodMode);

  // The next HUD over the same preferences: a new panel resets the switches, then the stored
  // toggles come back (god mode does not), acting once that panel is shown.
  Platform::Canvas::Canvas canvas({1334.0f, 750.0f});
  const std::unique_ptr<HudAsset> asset = HudAsset::Load(HubTesting::SampleCatalog(), canvas.Root());
  Animation::Tweening::TweenEngine tweens;
  UiManager::Setup setup;
  setup.Canvas = &canvas;
  setup.Asset = asset.get();
  setup.Tweens = &tweens;
  setup.Preferences = &p.hud.preferences;
  UiManager next(setup);
  const auto on = [&asset](const char* toggle) {
    return asset->Find("InGamePage/DebugPanel/Toggles/" + std::string(toggle) + "/Box/On")->ActiveSelf();
  };
  EXPECT_TRUE(on("DrawAllAreaSearch"));
  EXPECT_FALSE(on("ShowDamageNumber"));
  EXPECT_FALSE(on("GodMode"));
  EXPECT_TRUE(on("DrawDebugView")) << "the debug view is not kept: every game starts with it";
  EXPECT_EQ(DebugToggle::Instance(), next.DeveloperPanel());
  asset->Find("InGamePage/DebugPanel")->SetActive(true);
  next.LateUpdate();
  EXPECT_TRUE(Switches::DrawAllAreaSearch);
  EXPECT_FALSE(DebugToggle::Get(DebugToggle::Switch::GodMode));
  EXPECT_EQ(Switches::DevCounter, 0);
  next.ClickDeveloperControl("DrawAllAreaSearch");
  EXPECT_FALSE(Switches::DrawAllAreaSearch);
  EXPECT_TRUE(Switches::DrawDebugView);
  next.ClickDeveloperControl("DrawDebugView");
  EXPECT_FALSE(Switches::DrawDebugView);
  EXPECT_FALSE(p.hud.preferences.HasKey("DebugToggle/DrawDebugView"));
}

TEST(DeveloperPanel, GodModeKeepsTheShipAliveAndMarksTheReplay) {
  // The sample as `vorn simulate` plays it loses its ship at tick 4,222; with god mode from the
  // panel the ship lasts until the waves are over, and the recording is marked.
  for (const bool godMode : {false, true}) {
    PanelPlay p(1.0 / 3.0, 0);
    ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
    p.Panel().SetActive(true);
    if (godMode) {
      ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("GodMode"));
    }
    while (p.Ticks() < 8000 && !p.Game().EndGame().GameEnded()) p.Frames(1);
    ASSERT_TRUE(p.Game().EndGame().GameEnded()) << godMode;
    if (godMode) {
      EXPECT_EQ(p.Game().EndGame().EndReason(), "waves finished, no enemy left");
      EXPECT_GT(p.Ticks(), 4222);
    } else {
      EXPECT_EQ(p.Game().EndGame().EndReason(), "ship lost");
      EXPECT_EQ(p.Ticks(), 4222);
    }
    EXPECT_EQ(p.ReplayMarked(), godMode);
  }
}

TEST(DeveloperPanel, WinIsRefusedInAMultiplayerGameAndEndsASinglePlayerOne) {
  PanelPlay p;
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  p.Panel().SetActive(true);
  p.Frames(5);
  Testing::CapturedLog log;
  p.Game().Level().IsMultiplayer = true;
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("Win"));
  p.Frames(30);
  EXPECT_FALSE(p.Game().EndGame().GameEnded());
  EXPECT_TRUE(log.Has("Warning: " + std::string(DebugToggle::MultiplayerRefusal)));
  p.Game().Level().IsMultiplayer = false;
  p.Frames(10);
  ASSERT_TRUE(p.Game().EndGame().GameEnded());
  EXPECT_EQ(p.Game().EndGame().EndReason(), "debug win");
  EXPECT_TRUE(p.ReplayMarked());
}

TEST(DeveloperPanel, ThePauseButtonDrivesTheClockByChangesOnly) {
  PanelPlay p;
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  p.Panel().SetActive(true);
  p.Frames(5);
  const auto scale = [&p] { return p.Game().Input().TimeScales().TimeScale(); };
  ASSERT_GT(scale(), 0.0f);
  // Two presses in one frame: no change for the clock.
  p.hud.hub->ClickDeveloperControl("Pause");
  p.hud.hub->ClickDeveloperControl("Pause");
  p.Frames(10);
  EXPECT_GT(scale(), 0.0f);
  // One press pauses; the ticks stop; a step lets one more run; a second press resumes.
  p.hud.hub->ClickDeveloperControl("Pause");
  p.Frames(10);
  EXPECT_EQ(scale(), 0.0f);
  const std::int32_t paused = p.Ticks();
  p.Frames(30);
  EXPECT_EQ(p.Ticks(), paused);
  p.hud.hub->ClickDeveloperControl("Step");
  p.Frames(30);
  EXPECT_EQ(p.Ticks(), paused + 1);
  p.hud.hub->ClickDeveloperControl("Pause");
  p.Frames(30);
  EXPECT_GT(scale(), 0.0f);
  EXPECT_GT(p.Ticks(), paused + 1);
}

TEST(DeveloperPanel, DrawingSwitchesReachTheDebugDrawer) {
  PanelPlay p;
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  p.Panel().SetActive(true);
  p.Frames(120);
  EXPECT_TRUE(Presentation::DebugDrawer::Meshes().empty()) << "every switch off";
  p.hud.hub->ClickDeveloperControl("DrawUnitRadius");
  p.hud.hub->ClickDeveloperControl("DrawWeaponRange");
  p.Frames(1);
  // One-frame circles of 40 segments: blue unit radii and magenta weapon ranges.
  int blue = 0, magenta = 0;
  for (const Presentation::DebugMesh& mesh : Presentation::DebugDrawer::Meshes()) {
    if (mesh.Mesh.empty()) continue;
    const Platform::Host::Color c = mesh.Mesh.front().Color;
    if (c.r == 0.0f && c.g == 0.0f && c.b == 1.0f) ++blue;
    if (c.r == 1.0f && c.g == 0.0f && c.b == 1.0f) ++magenta;
  }
  EXPECT_GT(blue, 0);
  EXPECT_GT(magenta, 0) << "the towers' and units' weapons";
  p.hud.hub->ClickDeveloperControl("DrawUnitRadius");
  p.hud.hub->ClickDeveloperControl("DrawWeaponRange");
  p.drawer.Awake();
  p.Frames(2);
  EXPECT_TRUE(Presentation::DebugDrawer::Meshes().empty());
  p.Panel().SetActive(false);
}

TEST(DeveloperPanel, TheDebugHudWritesItsSectionsIntoThePanel) {
  PanelPlay p;
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  p.Panel().SetActive(true);
  p.Frames(60);
  EXPECT_EQ(p.PanelText(), "");
  // Switching a section on asks for a rebuild at the next update.
  p.hud.hub->ClickDeveloperControl("HudFps");
  p.hud.hub->ClickDeveloperControl("HudSceneObjectStatus");
  p.Frames(1);
  const std::string text = p.PanelText();
  EXPECT_EQ(text.rfind("\nFPS(Render): <color=#", 0), 0u) << text;
  EXPECT_NE(text.find("FPS(Simulation): "), std::string::npos);
  EXPECT_NE(text.find("Custom UI Count: "), std::string::npos);
  EXPECT_NE(text.find("\nUnit : <color=#"), std::string::npos);
  EXPECT_NE(text.find("\nMissile : "), std::string::npos);
  EXPECT_NE(text.find("\nStructure : "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
  // The other sections, their headers verbatim.
  p.hud.hub->ClickDeveloperControl("HudMemoryUsage");
  p.hud.hub->ClickDeveloperControl("HudSceneBehaviorStatus");
  p.hud.hub->ClickDeveloperControl("HudSceneActorStatus");
  p.Frames(1);
  const std::string all = p.PanelText();
  EXPECT_NE(all.find("Memory: \n - Tamso Used: <color=#"), std::string::npos) << all;
  EXPECT_NE(all.find(" - Tamso Heap Reserved: "), std::string::npos);
  EXPECT_NE(all.find(" - Tweens: "), std::string::npos);
  EXPECT_NE(all.find("Behaviors with Disable Validators: \n"), std::string::npos);
  EXPECT_NE(all.find("\nBehaviors with Remove Validators: \n"), std::string::npos);
  EXPECT_NE(all.find("Actor : <color=#"), std::string::npos);
  // Then the text waits 3 seconds of frame time before it is rebuilt.
  Ui::DebugOverlays& overlays = Ui::FindUiStateSystem(p.Game().World())->Debug();
  overlays.HudSources.FrameDeltaTime = [] { return 1.0f / 60.0f; };
  EXPECT_FLOAT_EQ(overlays.Cooldown(), Ui::DebugOverlays::HudRefreshSeconds);
  p.Frames(60);
  EXPECT_LT(overlays.Cooldown(), 2.5f);
  EXPECT_GT(overlays.Cooldown(), 1.5f);
  // Every section off clears the panel at once.
  for (const char* section : {"HudFps", "HudSceneObjectStatus", "HudMemoryUsage", "HudSceneBehaviorStatus", "HudSceneActorStatus"})
    p.hud.hub->ClickDeveloperControl(section);
  p.Frames(1);
  EXPECT_EQ(p.PanelText(), "");
}

// The two panel actions on the scene: the main camera draws nothing of the scene while its
// rendering is off (the frame's draws are dropped, not kept for a later frame), and new effects
// of the bound game spawn at a level of detail that hides them, on the manager the host handed
// the game's world.
TEST(DeveloperPanel, CameraRenderingAndNewEffectsActOnTheScenesCameraAndParticleManager) {
  ScenePlay p;
  ASSERT_TRUE(p.host->IsRunning()) << p.host->LoadError;
  p.hud.At("InGamePage/DebugPanel").SetActive(true);
  p.Frames(3);
  EXPECT_EQ(p.MainCameraDraws(), 1u);
  const auto on = [&p](const char* toggle) {
    return p.hud.At("InGamePage/DebugPanel/Toggles/" + std::string(toggle) + "/Box/On").ActiveSelf();
  };

  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("DisableCameraRendering"));
  EXPECT_TRUE(on("DisableCameraRendering"));
  EXPECT_EQ(p.loop.MainCamera().CullingMask, 0);
  p.Frames(3);
  EXPECT_EQ(p.MainCameraDraws(), 0u);
  EXPECT_TRUE(p.backend.GetRenderer().QueuedModelDraws().empty());
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("DisableCameraRendering"));
  EXPECT_EQ(p.loop.MainCamera().CullingMask, -1);
  p.Frames(1);
  EXPECT_EQ(p.MainCameraDraws(), 1u) << "only this frame's draw";

  EXPECT_EQ(p.particles.CurrentLod(), 0);
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("HideNewParticle"));
  EXPECT_EQ(p.particles.CurrentLod(), 2);
  p.Frames(30);
  EXPECT_EQ(p.particles.CurrentLod(), 2);
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("HideNewParticle"));
  EXPECT_EQ(p.particles.CurrentLod(), 0);
  // Neither is kept for the next panel: each acts on the scene it was clicked in.
  EXPECT_FALSE(p.hud.preferences.HasKey("DebugToggle/DisableCameraRendering"));
  EXPECT_FALSE(p.hud.preferences.HasKey("DebugToggle/HideNewParticle"));
  p.hud.At("InGamePage/DebugPanel").SetActive(false);
}

// The particle manager outlives each level's host: effects hidden by the panel in one level are
// not hidden in the next, whose panel shows the switch off, and its switch acts from there.
TEST(DeveloperPanel, NewEffectsHiddenInOneLevelAreShownInTheNextLevel) {
  ScenePlay p;
  ASSERT_TRUE(p.host->IsRunning()) << p.host->LoadError;
  p.hud.At("InGamePage/DebugPanel").SetActive(true);
  p.Frames(2);
  ASSERT_TRUE(p.hud.hub->ClickDeveloperControl("HideNewParticle"));
  ASSERT_EQ(p.particles.CurrentLod(), 2);
  p.hud.At("InGamePage/DebugPanel").SetActive(false);

  HubTesting::Hud next{{1334.0f, 750.0f}, nullptr, {}, &p.rig};
  p.StartLevel(*next.hub);
  ASSERT_TRUE(p.host->IsRunning()) << p.host->LoadError;
  next.At("InGamePage/DebugPanel").SetActive(true);
  p.Frames(2);
  const Platform::Canvas::Node& mark = next.At("InGamePage/DebugPanel/Toggles/HideNewParticle/Box/On");
  EXPECT_FALSE(mark.ActiveSelf());
  EXPECT_EQ(p.particles.CurrentLod(), 0);
  ASSERT_TRUE(next.hub->ClickDeveloperControl("HideNewParticle"));
  EXPECT_TRUE(mark.ActiveSelf());
  EXPECT_EQ(p.particles.CurrentLod(), 2);
  next.At("InGamePage/DebugPanel").SetActive(false);
  p.host.reset();  // before the level's HUD goes
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
