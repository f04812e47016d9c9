#include <gtest/gtest.h>

#include <algorithm>

#include "Shell/Launch/LaunchUi.h"
#include "Shell/Launch/RestartManager.h"
#include "platform/device/Device.h"
#include "tests/Shell/ShellTesting.h"

namespace VORN::BrackMoor {
namespace {

using Platform::LogLevel;
using Platform::SceneObjectId;

// Stands in for the launch diagnoser: made once, kept across scene loads, with its own key.
class DiagnoserStandIn final : public Platform::SceneComponent {
 public:
  std::string Key;
};

class RestartTest : public ::testing::Test {
 protected:
  RestartTest() {
    // The launch scene's part that a restart rebuilds: the app-level UI root and the kernel; the
    // diagnoser is made at the first launch only.
    m_world.RegisterScene("Launch", [this](Platform::SceneWorld& world) {
      ++m_launches;
      const SceneObjectId ui = world.CreateObject("UIRoot");
      world.CreateObject("LoadingLayer", ui);
      world.DontDestroyOnLoad(ui);
      GameKernel::Create(world);
      if (world.FindComponent<DiagnoserStandIn>() == nullptr) {
        const SceneObjectId object = world.CreateObject("GameLaunchDiagnoser");
        world.DontDestroyOnLoad(object);
        world.AddComponent<DiagnoserStandIn>(object).Key = "launch-" + std::to_string(m_launches);
      }
    });
    m_world.RegisterScene("Loading", [](Platform::SceneWorld& world) { world.CreateObject("LoadingScreen"); });
    RestartManager::CloudCanvas() = nullptr;
  }
  ~RestartTest() override { RestartManager::CloudCanvas() = nullptr; }

  void StartApp() {
    m_world.LoadSceneAsync("Launch");
    Frame();
  }
  void Frame() {
    m_world.Frame();
    Platform::Device::AdvanceFrame(0.05f);
  }
  // Frames until no restart runs; false when it did not end in 10 seconds of frames.
  bool RunRestart() {
    for (int frame = 0; frame < 200; ++frame) {
      Frame();
      if (m_world.FindActiveByName(RestartManager::ObjectName).IsNone()) return true;
    }
    return false;
  }
  std::vector<std::string> RestartLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : m_shell.log.Messages(LogLevel::Info)) {
      if (line.starts_with("Load ") || line.starts_with("Disabling ") || line.starts_with("Destroying ")) {
        lines.push_back(line);
      }
    }
    return lines;
  }

  // A portrait or landscape cloud canvas with three clouds.
  static RestartManager::CloudCanvasLoader Canvas(float width, float height) {
    return [width, height](Platform::SceneWorld& world, SceneObjectId parent) {
      const SceneObjectId canvas = world.CreateObject("LoadingCloudCanvas", parent);
      UiCanvas& rect = world.AddComponent<UiCanvas>(canvas);
      rect.PixelWidth = width;
      rect.PixelHeight = height;
      const SceneObjectId container = world.CreateObject("LoadingCloud", canvas);
      world.Graph().Get(container)->LocalPosition.x = 300.0f;
      world.SetActive(container, false);
      for (int i = 0; i < 3; ++i) {
        const SceneObjectId cloud = world.CreateObject("Cloud" + std::to_string(i), container);
        world.Graph().Get(cloud)->LocalPosition = {100.0f * static_cast<float>(i), 40.0f, 0.0f};
        world.AddComponent<UiImage>(cloud).Alpha = 0.8f;
      }
      return canvas;
    };
  }

  Testing::ShellFixture m_shell;
  Platform::ScopedDeviceFacts m_device{Platform::DeviceFacts{}};
  Platform::SceneWorld m_world;
  int m_launches = 0;
};

TEST_F(RestartTest, TwoRestartsInOneFrameStartOneThenANewKernelAndTheSameDiagnoser) {
  StartApp();
  GameKernel* first = GameKernel::Create(m_world);  // the app's kernel (logs the error once)
  const SceneObjectId firstKernel = first->Object();
  const std::string key = m_world.FindComponent<DiagnoserStandIn>()->Key;
  m_shell.log.Clear();

  const std::size_t before = m_world.Graph().Count();
  RestartManager::Restart(m_world);
  const std::size_t afterFirst = m_world.Graph().Count();
  RestartManager::Restart(m_world);
  EXPECT_EQ(afterFirst, before + 1);  // the "RestartManager" object
  EXPECT_EQ(m_world.Graph().Count(), afterFirst);
  ASSERT_TRUE(RunRestart());

  EXPECT_EQ(RestartLines(), (std::vector<std::string>{"Load loading scene", "Disabling UIRoot", "Disabling GameKernel",
                                                      "Destroying UIRoot", "Destroying GameKernel",
                                                      "Load launch scene"}));
  EXPECT_EQ(m_launches, 2);
  EXPECT_EQ(m_world.ActiveSceneName(), "Launch");
  EXPECT_TRUE(m_shell.Errors().empty()) << m_shell.Errors().front();
  ASSERT_NE(GameKernel::Instance(), nullptr);
  EXPECT_NE(GameKernel::Instance()->Object(), firstKernel);
  EXPECT_FALSE(m_world.IsAlive(firstKernel));
  EXPECT_EQ(GameKernel::Instance()->Services().size(), 14u);
  EXPECT_EQ(m_world.FindComponent<DiagnoserStandIn>()->Key, key);
  EXPECT_FALSE(m_world.Find("UIRoot/LoadingLayer").IsNone());
  EXPECT_TRUE(m_world.FindActiveByName("LoadingScreen").IsNone());  // the loading scene was replaced

  // The restart object is gone, so the next restart is not refused.
  RestartManager::Restart(m_world);
  ASSERT_TRUE(RunRestart());
  EXPECT_EQ(m_launches, 3);
}

TEST_F(RestartTest, WithoutTheCloudCanvasTheRestartStillReachesLaunchAndEnds) {
  StartApp();
  for (const bool withLoader : {false, true}) {
    SCOPED_TRACE(withLoader);
    // No loader, or one that finds no canvas.
    RestartManager::CloudCanvas() = withLoader ? RestartManager::CloudCanvasLoader(
                                                     [](Platform::SceneWorld&, SceneObjectId) { return SceneObjectId{}; })
                                               : nullptr;
    m_shell.log.Clear();
    const int launches = m_launches;
    RestartManager::Restart(m_world);
    ASSERT_TRUE(RunRestart());
    EXPECT_EQ(m_launches, launches + 1);
    EXPECT_EQ(m_world.ActiveSceneName(), "Launch");
    EXPECT_EQ(m_shell.log.Messages(LogLevel::Warning).size(), 1u);
    EXPECT_TRUE(m_shell.Errors().empty());
  }
}

TEST_F(RestartTest, ACloudTransitionCoversTheSceneChangeAndAPortraitCanvasScalesIt) {
  for (const bool portrait : {true, false}) {
    SCOPED_TRACE(portrait);
    StartApp();
    RestartManager::CloudCanvas() = portrait ? Canvas(750.0f, 1334.0f) : Canvas(1334.0f, 750.0f);
    RestartManager::Restart(m_world);
    Frame();  // the canvas load
    const SceneObjectId container = m_world.FindActiveByName("LoadingCloud");
    ASSERT_FALSE(container.IsNone());
    const float scale = portrait ? 2.5f : 1.0f;
    EXPECT_EQ(m_world.Graph().Get(container)->LocalScale.x, scale);
    EXPECT_EQ(m_world.Graph().Get(container)->LocalScale.z, scale);
    const SceneObjectId cloud = m_world.FindChild(container, "Cloud1");
    EXPECT_GT(m_world.Graph().Get(cloud)->LocalPosition.x, 1000.0f);  // moved out to the right

    // When the loading scene comes, the clouds are back in place and the container has arrived.
    for (int frame = 0; frame < 100 && m_world.ActiveSceneName() != "Loading"; ++frame) Frame();
    ASSERT_EQ(m_world.ActiveSceneName(), "Loading");
    EXPECT_FLOAT_EQ(m_world.Graph().Get(container)->LocalPosition.x, 0.0f);
    for (int i = 0; i < 3; ++i) {
      const SceneObjectId each = m_world.FindChild(container, "Cloud" + std::to_string(i));
      EXPECT_FLOAT_EQ(m_world.Graph().Get(each)->LocalPosition.x, 100.0f * static_cast<float>(i));
      EXPECT_FLOAT_EQ(m_world.Graph().Get(each)->LocalPosition.y, 40.0f);
      EXPECT_FLOAT_EQ(m_world.GetComponent<UiImage>(each)->Alpha, 0.8f);
    }
    ASSERT_TRUE(RunRestart());
    EXPECT_FALSE(m_world.IsAlive(container));  // removed with the restart object
    EXPECT_EQ(m_world.ActiveSceneName(), "Launch");
  }
}

TEST_F(RestartTest, MissingScenesStillEndTheRestart) {
  Platform::SceneWorld bare;  // no scenes registered at all
  RestartManager::Restart(bare);
  bool ended = false;
  for (int frame = 0; frame < 50 && !ended; ++frame) {
    bare.Frame();
    ended = bare.FindActiveByName(RestartManager::ObjectName).IsNone();
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(m_shell.Errors().size(), 2u);  // the two scenes that could not be loaded
}

}  // namespace
}  // namespace VORN::BrackMoor
