// The camera functions over the played sample level with a camera rig: the setters reach the
// rig with their arguments (ForPlayer forms only on the local player's device), the getters
// pass through the trigger-data log (a replay reads what was recorded, not the live camera),
// and the unit-focus functions queue the HUD's commands.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Scripting/Api/CameraApi.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/LocalInputProxy.h"
#include "SampleGame.h"
#include "vorn/engine/spawn_wave.pb.h"

namespace {
using namespace VORN::Engine::Scripting;
namespace Sim = VORN::Engine::Simulation;
using LuaEngine = VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine;
using VORN::Engine::Host::CameraController;

// A local proxy whose trigger-data log replays the values queued in Replay, by key, and keeps
// the keys logged live; everything else is the local proxy's.
class LogProxy final : public Sim::InputProxy {
 public:
  std::deque<std::pair<std::string, std::vector<std::uint8_t>>> Replay;
  std::vector<std::string> LoggedKeys;
  // Matches only the front entry, so values must be queued in the order the getters will ask for
  // them. An empty queue or another key at the front returns false and leaves both value and queue
  // as they were. A match is popped, so it serves one read: the next read of that key gets false
  // unless another entry was queued.
  bool DequeueTriggerData(const std::string& key, std::vector<std::uint8_t>& value) override {
    if (Replay.empty() || Replay.front().first != key) return false;
    value = Replay.front().second;
    Replay.pop_front();
    return true;
  }
  // The key is noted and the bytes still go on to the inner proxy. Only this byte overload notes
  // keys; the string overloads below bypass both Replay and LoggedKeys.
  void EnqueueTriggerData(const std::string& key, const std::vector<std::uint8_t>& value) override {
    LoggedKeys.push_back(key);
    inner.EnqueueTriggerData(key, value);
  }
  bool DequeueTriggerData(const std::string& key, std::string& value) override { return inner.DequeueTriggerData(key, value); }
  void EnqueueTriggerData(const std::string& key, const std::string& value) override { inner.EnqueueTriggerData(key, value); }
  void RecordOrCheckTriggerFunctionCall(const std::string& name, const std::string* returnValue) override {
    inner.RecordOrCheckTriggerFunctionCall(name, returnValue);
  }
  bool NextFrame(Sim::FrameInput*& frameInput) override { return inner.NextFrame(frameInput); }
  void RecordInput(const Sim::OneInput& oneInput) override { inner.RecordInput(oneInput); }
  void RecordCheckPoint(const std::string& name, std::int32_t value,
                        const std::map<std::int32_t, std::vector<std::uint8_t>>& snapshot) override {
    inner.RecordCheckPoint(name, value, snapshot);
  }
  VORN::Platform::Routine Finish() override { return inner.Finish(); }

 private:
  Sim::LocalInputProxy inner{false};
};

// Copies the float's four bytes in the machine's own order, the form a float value takes in the
// byte log that Replay stands in for.
std::vector<std::uint8_t> FloatBytes(float value) {
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

struct CameraGame : ::testing::Test {
  // The rig keeps no copy made here: it is handed the addresses of camera and time, which are
  // declared before it so that they are built first and destroyed last.
  CameraGame() : rig(&camera, &time) {
    camera.PixelWidth = 1280;
    camera.PixelHeight = 720;
    time.DeltaTime = 1.0f / 60.0f;
    vorn::engine::proto::CameraSettings settings;
    settings.set_focal_point_x(60.0);
    settings.set_focal_point_y(50.0);
    settings.set_pan_area_center_x(60.0);
    settings.set_pan_area_center_y(50.0);
    // Two later expectations start from this length: the bounds width reads back as 120, and the
    // untouched visible height is 120 * 0.6576207.
    settings.set_pan_area_length_x(120.0);
    rig.LoadSettings(&settings);
    rig.SkipIntroSequence = true;
    rig.SetLoadFinished(true);
    host.QueueUiCommand = [this](const CameraFocusCommand& c) { commands.push_back(c); };
    // Current is shared by the whole process, so it must point at this fixture's host before a
    // script calls a camera function, and the destructor has to clear it before the host dies.
    CameraApiHost::Current = &host;
  }
  ~CameraGame() override {
    CameraApiHost::Current = nullptr;
    // LevelScriptHost was built on a reference to the game, so it goes first. Both pointers are
    // still empty if a test never called Start, and resetting them is then harmless.
    scripts.reset();
    game.reset();
  }
  // Must run before Eval, which dereferences scripts and game. The rig and proxy are passed as
  // plain pointers and stay owned by the fixture, so a test can alter them while the game runs.
  void Start() {
    auto level = Testing::SampleLevel();
    // Makes player 1 the local one: in the tests, ForPlayer calls with 1 take effect and those
    // with 2 must change nothing.
    level->CurrentPlayerId = 1;
    // Replaces the sample level's own scripts with one line; the global Tower it sets is the unit
    // the focus test names.
    level->ScriptData = {{"Level", "Tower = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, 'ArrowTower', 6, 18, 0, 1)"}};
    level->GeneratedScriptData.clear();
    Sim::HeadlessGame::Setup setup;
    setup.Services.CameraController = &rig;
    setup.Proxy = &proxy;
    game = std::make_unique<Sim::HeadlessGame>(level, 7, std::move(setup));
    scripts = std::make_unique<LevelScriptHost>(*game);
    // One tick before any Eval, so that the level script has had its turn and Tower exists.
    if (game->Step()) scripts->AfterTick();
  }
  std::string Eval(const std::string& expression) {
    auto& engine = *dynamic_cast<LuaEngine*>(scripts->Runtime().GetScriptingEngine());
    // Results are compared as Lua text: a call without a result gives "nil", and a float keeps its
    // fraction, as in "80.0".
    return Testing::EvaluateAsText(engine, game->EndGame(), expression);
  }

  VORN::Platform::Host::Camera camera;
  VORN::Platform::Host::FrameTime time;
  CameraController rig;
  CameraApiHost host;
  std::vector<CameraFocusCommand> commands;
  LogProxy proxy;
  std::unique_ptr<Sim::HeadlessGame> game;
  std::unique_ptr<LevelScriptHost> scripts;
};

TEST_F(CameraGame, SettersReachTheRigAndForPlayerFormsOnlyTheLocalPlayersDevice) {
  Start();
  struct Case {
    const char* call;
    // A plain function pointer, which the lambdas below can convert to because they capture
    // nothing. Each reduces the rig's state to one float, with flags read as 1 or 0.
    float (*read)(const CameraController&);
    float expected;
  };
  const auto pitch = [](const CameraController& c) { return c.Pitch; };
  const auto yaw = [](const CameraController& c) { return c.Yaw; };
  // The rows share one rig and run in order, so a row for player 2 expects what the earlier row
  // left. Pitch 120 is held to 90, and the call with 30 for player 2 leaves it there; yaw 400 is
  // not wrapped. Focus (3, 4) reads as 3 * 10 + 4 = 34, where an applied (9, 9) would read 99. A
  // largest size of 1 is raised to 2.6, which then caps the requested 100. Moving a row changes
  // what its neighbours prove.
  const Case cases[] = {
      {"VORN.SetCameraPitchSmoothOvertime(120, 0, false)", pitch, 90.0f},
      {"VORN.SetCameraPitchSmoothOvertimeForPlayer(2, 30, 0)", pitch, 90.0f},  // another device's player
      {"VORN.SetCameraPitchSmoothOvertimeForPlayer(1, 30, 0)", pitch, 30.0f},
      {"VORN.SetCameraYawSmoothOvertime(400, 0)", yaw, 400.0f},
      {"VORN.SetCameraYawSmoothOvertimeForPlayer(2, 10, 0)", yaw, 400.0f},
      {"VORN.SetCameraFocus(3, 4, 0)", [](const CameraController& c) { return c.FocalPoint.x * 10 + c.FocalPoint.y; }, 34.0f},
      {"VORN.SetCameraFocusSmoothOvertimeForPlayer(2, 9, 9, 0)",
       [](const CameraController& c) { return c.FocalPoint.x * 10 + c.FocalPoint.y; }, 34.0f},
      {"VORN.SetEnabledCameraClamp(false)", [](const CameraController& c) { return c.DisablePanClip ? 1.0f : 0.0f; }, 1.0f},
      {"VORN.SetEnabledCameraClampForPlayer(1, true)", [](const CameraController& c) { return c.DisablePanClip ? 1.0f : 0.0f; },
       0.0f},
      {"VORN.BlockCameraInput(true)", [](const CameraController& c) { return c.BlockInputControl() ? 1.0f : 0.0f; }, 1.0f},
      {"VORN.BlockCameraInputForPlayer(1, false)", [](const CameraController& c) { return c.BlockInputControl() ? 1.0f : 0.0f; },
       0.0f},
      {"VORN.SetCameraMaxOrthographicSize(1)", [](const CameraController& c) { return c.MaxZoomSize; }, 2.6f},
      {"VORN.SetCameraOrthographicSize(100, 0)", [](const CameraController& c) { return c.GetOrthographicSize(); }, 2.6f},
      {"VORN.SetCameraVisibleAreaCenter(7, 8)", [](const CameraController& c) { return c.VisibleAreaCenter.y; }, 8.0f},
      {"VORN.SetCameraVisibleAreaLengthForPlayer(2, 50)", [](const CameraController& c) { return c.VisibleAreaHeight; },
       120.0f * 0.6576207f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.call);
    EXPECT_EQ(Eval(k.call), "nil");
    EXPECT_NEAR(k.read(rig), k.expected, 1e-3f);
  }
  // The distance is clamped to the rig's limits.
  Eval("VORN.SetCameraDistance(100, 0)");
  EXPECT_EQ(rig.Distance, rig.MaxDistance);
  // The visible-area width updates the largest distance unless told not to.
  rig.MaxDistance = 99.0f;
  // The 99 set just above is a marker: with false the width changes but the marker must survive,
  // and the next call, leaving the flag out, must replace it.
  Eval("VORN.SetCameraVisibleAreaWidth(200, false)");
  EXPECT_EQ(rig.VisibleAreaWidth, 200.0f);
  EXPECT_EQ(rig.MaxDistance, 99.0f);
  Eval("VORN.SetCameraVisibleAreaWidth(200)");
  EXPECT_EQ(rig.MaxDistance, rig.GetTargetPointMaxDistance(rig.VisibleAreaCenter));
}

TEST_F(CameraGame, GettersAreLoggedAndAReplayReadsTheRecordedValue) {
  Start();
  // Differs from the 51 queued next, so the text returned tells which source the getter used.
  rig.Pitch = 80.0f;  // the viewer turned the camera
  proxy.Replay.push_back({"GetCameraPitch", FloatBytes(51.0f)});
  EXPECT_EQ(Eval("VORN.GetCameraPitch()"), "51.0");
  // A replayed read must not be logged again.
  EXPECT_TRUE(proxy.LoggedKeys.empty());
  // Live once the log has nothing for the key, and logged.
  EXPECT_EQ(Eval("VORN.GetCameraPitch()"), "80.0");
  rig.FocalPoint = {12.5f, 7.0f};
  // Calls the getter once for each coordinate, which is why its key appears twice in the list
  // below.
  EXPECT_EQ(Eval("VORN.GetCameraCurrentFocalPoint().x .. ',' .. VORN.GetCameraCurrentFocalPoint().y"), "12.5,7.0");
  EXPECT_EQ(Eval("VORN.GetCameraBoundsWidth()"), "120.0");
  EXPECT_EQ(Eval("VORN.GetMousePosition2D().x"), "0.0");  // no target picking on this device
  // Checks order as well as content. GetCameraPitch appears once although it was read twice, since
  // the first read came from Replay.
  EXPECT_EQ(proxy.LoggedKeys, (std::vector<std::string>{"GetCameraPitch", "GetCameraCurrentFocalPoint",
                                                         "GetCameraCurrentFocalPoint", "GetCameraBoundsWidth",
                                                         "GetMousePosition2D"}));
}

TEST_F(CameraGame, UnitFocusQueuesTheHudsCommandsOnTheLocalPlayersDeviceOnly) {
  Start();
  // The calls for player 2 come first, while the list is still empty, so any command they queued
  // would show.
  Eval("VORN.SetCameraFocusUnitForPlayer(2, Tower, 0.5, 1, 2)");
  Eval("VORN.ClearCameraFocusUnitForPlayer(2)");
  EXPECT_TRUE(commands.empty());
  Eval("VORN.SetCameraFocusUnit(Tower, 0.5, 1, 2)");
  Eval("VORN.ClearCameraFocusUnitForPlayer(1)");
  // Stops the test here on a wrong count, because the lines below index both entries.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].CommandType, CameraFocusCommand::Type::SetCameraFocusUnit);
  EXPECT_FALSE(commands[0].BindingEntity == VORN::Platform::Ecs::Entity::Null());
  EXPECT_EQ(commands[0].Duration, 0.5f);
  EXPECT_EQ(commands[0].OffsetX, 1.0f);
  // The last two arguments, 1 and 2, land in X and Z; the script gives no height, so Y stays 0.
  EXPECT_EQ(commands[0].OffsetY, 0.0f);
  EXPECT_EQ(commands[0].OffsetZ, 2.0f);
  EXPECT_EQ(commands[1].CommandType, CameraFocusCommand::Type::ClearCameraFocusUnit);
  // A unit that is gone is ignored.
  Eval("VORN.RemoveUnit(Tower)");
  // A tick passes between the removal and the focus call, so the case tested is a unit already
  // gone rather than one removed in the same tick.
  if (game->Step()) scripts->AfterTick();
  Eval("VORN.SetCameraFocusUnit(Tower, 0, 0, 0)");
  EXPECT_EQ(commands.size(), 2u);
}

}  // namespace
