// The developer panel's switches: off unless the panel is active, the stored toggles, the debug
// HUD sections, the camera actions and the game switches' refusal in a multiplayer game.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/Debug/DebugToggle.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "platform/host/Camera.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {
namespace {

using Switch = DebugToggle::Switch;
using Switches = Simulation::DebugToggle;

struct DebugToggleTest : ::testing::Test {
  ~DebugToggleTest() override {
    DebugToggle::ResetAllValues();
    Switches::IsEditorMode = false;
    Switches::GodMode = Switches::WinFlag = Switches::LoseFlag = false;
    DebugToggle::Publish();
  }
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
};

TEST_F(DebugToggleTest, EverySwitchReadsOffUntilThePanelIsActive) {
  DebugToggle panel(&preferences);
  for (std::size_t i = 0; i < DebugToggle::SwitchCount; ++i) DebugToggle::Set(static_cast<Switch>(i), true);
  DebugToggle::WinButton();
  DebugToggle::DevButton();
  DebugToggle::DevButton();
  for (std::size_t i = 0; i < DebugToggle::SwitchCount; ++i)
    EXPECT_FALSE(DebugToggle::Get(static_cast<Switch>(i))) << DebugToggle::Name(static_cast<Switch>(i));
  EXPECT_EQ(DebugToggle::DevCounter(), 0);
  EXPECT_FALSE(DebugToggle::Any());
  // What the rest of the system reads is off too.
  EXPECT_FALSE(Switches::DrawWaypoints);
  EXPECT_FALSE(Switches::DrawAllAreaSearch);
  EXPECT_FALSE(Switches::ShowDamageNumber);
  EXPECT_FALSE(Switches::RestartFlag);
  EXPECT_FALSE(Switches::DebugPauseFlag);
  EXPECT_EQ(Switches::DevCounter, 0);
  EXPECT_FALSE(Ui::UiDebugToggle::ShowDamageStats);
  EXPECT_FALSE(Ui::UiDebugToggle::CustomUiInspector);

  // Activating the panel shows the stored values; deactivating hides them again.
  panel.SetActive(true);
  for (std::size_t i = 0; i < DebugToggle::SwitchCount; ++i)
    EXPECT_TRUE(DebugToggle::Get(static_cast<Switch>(i))) << DebugToggle::Name(static_cast<Switch>(i));
  EXPECT_EQ(DebugToggle::DevCounter(), 2);
  EXPECT_TRUE(DebugToggle::Any());
  EXPECT_TRUE(Switches::DrawWaypoints && Switches::DrawAllAreaSearch && Switches::ShowDamageNumber && Switches::RestartFlag);
  EXPECT_EQ(Switches::DevCounter, 2);
  EXPECT_TRUE(Ui::UiDebugToggle::ShowDamageStats);
  panel.SetActive(false);
  EXPECT_FALSE(Switches::DrawWaypoints);
  EXPECT_EQ(Switches::DevCounter, 0);

  // Editor mode reads the stored values without an active panel.
  Switches::IsEditorMode = true;
  EXPECT_TRUE(DebugToggle::Get(Switch::DrawHitRay));
  Switches::IsEditorMode = false;

  // A new panel resets every switch; the old one going leaves the new one in place.
  {
    DebugToggle second(&preferences);
    second.SetActive(true);
    for (std::size_t i = 0; i < DebugToggle::SwitchCount; ++i) EXPECT_FALSE(DebugToggle::Get(static_cast<Switch>(i)));
    EXPECT_EQ(DebugToggle::Instance(), &second);
  }
  EXPECT_EQ(DebugToggle::Instance(), nullptr);
  EXPECT_FALSE(DebugToggle::DebugToggleEnabled());
}

TEST_F(DebugToggleTest, PauseAndStepActOnChangesOnly) {
  DebugToggle panel(&preferences);
  panel.SetActive(true);
  // Two presses within one frame leave nothing for the clock to see.
  DebugToggle::PausedButton();
  DebugToggle::PausedButton();
  EXPECT_FALSE(Switches::DebugPauseFlag);
  DebugToggle::PausedButton();
  EXPECT_TRUE(Switches::DebugPauseFlag);
  DebugToggle::StepButton();
  EXPECT_TRUE(Switches::DebugStepFlag);
  DebugToggle::StepButton();
  EXPECT_FALSE(Switches::DebugStepFlag);
  // The one-shot switches stay on until a reset.
  DebugToggle::RestartButton();
  DebugToggle::RestartButton();
  EXPECT_TRUE(DebugToggle::Get(Switch::RestartFlag));
  DebugToggle::ResetAllValues();
  EXPECT_FALSE(DebugToggle::Get(Switch::RestartFlag));
  EXPECT_FALSE(DebugToggle::Get(Switch::DebugPauseFlag));
}

TEST_F(DebugToggleTest, TrackedTogglesComeBackFromTheirPreferences) {
  {
    DebugToggle panel(&preferences);
    std::vector<bool> calls;
    // Nothing stored: a toggle that starts off stays off and its operation is not run.
    EXPECT_FALSE(panel.RestoreTrackedToggle("DrawUnitRadius", false, [&calls](bool on) { calls.push_back(on); }));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(preferences.HasKey("DebugToggle/DrawUnitRadius")) << "restoring writes nothing back";
    panel.StoreTrackedToggle("DrawUnitRadius", true);
  }
  EXPECT_EQ(preferences.GetInt("DebugToggle/DrawUnitRadius"), 1);
  DebugToggle panel(&preferences);
  panel.SetActive(true);
  std::vector<bool> calls;
  EXPECT_TRUE(panel.RestoreTrackedToggle("DrawUnitRadius", false, [&calls](bool on) {
    calls.push_back(on);
    DebugToggle::Set(Switch::DrawUnitRadius, on);
  }));
  EXPECT_EQ(calls, std::vector<bool>{true});
  EXPECT_TRUE(Switches::DrawUnitRadius);
  // A toggle that starts on in the scene and is stored as 0 goes off (a value of 2 counts as on).
  preferences.SetInt("DebugToggle/DrawHitRay", 0);
  EXPECT_FALSE(panel.RestoreTrackedToggle("DrawHitRay", true, [](bool) {}));
  preferences.SetInt("DebugToggle/DrawHitRay", 2);
  EXPECT_TRUE(panel.RestoreTrackedToggle("DrawHitRay", false, [](bool) {}));
}

TEST_F(DebugToggleTest, TheLastHudSectionOffClearsTheTextAtOnce) {
  DebugToggle::SetHudText("before any panel");  // nothing without a panel
  DebugToggle panel(&preferences);
  panel.SetActive(true);
  EXPECT_EQ(panel.HudText(), "");
  Switches::HudNeedUpdate = false;
  panel.SetHudSection(DebugToggle::HudSection::Fps, true);
  panel.SetHudSection(DebugToggle::HudSection::SceneActorStatus, true);
  EXPECT_TRUE(Switches::HudNeedUpdate);
  EXPECT_TRUE(DebugToggle::HudEnabled());
  EXPECT_TRUE(Switches::HudShowFps && Switches::HudShowSceneActorStatus && Switches::HudEnabled());
  DebugToggle::SetHudText("FPS 60");
  const auto revision = panel.HudTextRevision();
  panel.SetHudSection(DebugToggle::HudSection::Fps, false);
  EXPECT_EQ(panel.HudText(), "FPS 60") << "a section is still on";
  panel.SetHudSection(DebugToggle::HudSection::SceneActorStatus, false);
  EXPECT_EQ(panel.HudText(), "");
  EXPECT_GT(panel.HudTextRevision(), revision);
  EXPECT_FALSE(Switches::HudEnabled());
  // Sections read off while the panel is inactive.
  panel.SetHudSection(DebugToggle::HudSection::MemoryUsage, true);
  panel.SetActive(false);
  EXPECT_FALSE(DebugToggle::HudShow(DebugToggle::HudSection::MemoryUsage));
  EXPECT_FALSE(Switches::HudShowMemoryUsage);
}

TEST_F(DebugToggleTest, CameraActionsNeedARigAndStoreTheProjection) {
  DebugToggle panel(&preferences);
  panel.SetOrthographicCamera(true, nullptr);  // no rig: nothing
  EXPECT_FALSE(preferences.HasKey("PerspectiveCamera"));
  Platform::Host::Camera camera;
  Host::CameraController rig(&camera, nullptr);
  panel.SetOrthographicCamera(true, &rig);
  EXPECT_EQ(preferences.GetInt("PerspectiveCamera", -1), 0);
  EXPECT_TRUE(camera.Orthographic);
  panel.SetOrthographicCamera(false, &rig);
  EXPECT_EQ(preferences.GetInt("PerspectiveCamera", -1), 1);
  EXPECT_FALSE(camera.Orthographic);
  DebugToggle::SetUnlockCameraBounds(true, &rig);
  EXPECT_TRUE(rig.DisablePanClip);
  DebugToggle::SetUnlockCameraBounds(false, &rig);
  EXPECT_FALSE(rig.DisablePanClip);
  DebugToggle::SetUnlockCameraBounds(true, nullptr);
  DebugToggle::SetHideNewParticle(true, nullptr);
  DebugToggle::DisableCameraRendering(true, nullptr);
  DebugToggle::DisableCameraRendering(true, &rig);
  EXPECT_EQ(camera.CullingMask, 0);
  DebugToggle::DisableCameraRendering(false, &rig);
  EXPECT_EQ(camera.CullingMask, -1);
}

TEST_F(DebugToggleTest, GameSwitchesAreRefusedInAMultiplayerGameAndMarkTheReplayOtherwise) {
  struct Captured : Platform::LogSink {
    void Write(Platform::LogLevel, std::string_view message) override { lines.emplace_back(message); }
    std::vector<std::string> lines;
  };
  Simulation::EndGameSystem endGame;
  DebugToggle panel(&preferences);
  int marks = 0;
  const auto mark = [&marks] { ++marks; };
  // Nothing on: nothing acts, nothing is marked.
  DebugToggle::ApplyToGame(endGame, false, mark);
  EXPECT_EQ(marks, 0);
  EXPECT_FALSE(endGame.DebugWin || endGame.DebugLose || Switches::GodMode);

  DebugToggle::Set(Switch::GodMode, true);
  DebugToggle::LoseButton();
  DebugToggle::ApplyToGame(endGame, false, mark);
  EXPECT_FALSE(Switches::GodMode) << "the panel is inactive";
  EXPECT_EQ(marks, 0);
  panel.SetActive(true);
  DebugToggle::ApplyToGame(endGame, false, mark);
  EXPECT_TRUE(Switches::GodMode);
  EXPECT_TRUE(Switches::LoseFlag);
  EXPECT_TRUE(endGame.DebugLose);
  EXPECT_FALSE(endGame.DebugWin);
  EXPECT_EQ(marks, 1);

  // Multiplayer: every game switch off, one warning however many ticks, no mark.
  Simulation::EndGameSystem peerGame;
  Captured log;
  Platform::Log::SetSink(&log);
  for (int tick = 0; tick < 3; ++tick) DebugToggle::ApplyToGame(peerGame, true, mark);
  Platform::Log::SetSink(nullptr);
  EXPECT_FALSE(Switches::GodMode || Switches::LoseFlag || peerGame.DebugLose || peerGame.DebugWin);
  EXPECT_EQ(marks, 1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], DebugToggle::MultiplayerRefusal);

  // The end-of-game switches have other writers (the cheat keys): the panel never clears them.
  DebugToggle::ResetAllValues();
  Simulation::EndGameSystem cheated;
  cheated.DebugWin = true;
  DebugToggle::ApplyToGame(cheated, false, mark);
  EXPECT_TRUE(cheated.DebugWin);
  EXPECT_FALSE(Switches::GodMode);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
