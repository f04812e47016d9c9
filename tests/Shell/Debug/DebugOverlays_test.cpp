// The log list on a real canvas fed by the engine log, and the frame-rate window.

#include "Shell/Debug/DebugOverlays.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Engine/Simulation/World/DebugToggle.h"
#include "tests/Terrain/Props/PropsTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace Canvas = Platform::Canvas;

struct LogViewerTest : ::testing::Test {
  LogViewerTest() {
    view = &canvas.Root().CreateChild("LogView");
    Canvas::Node& list = view->CreateChild("List");
    line = &list.CreateChild("LogText");
    line->TextComponent.emplace();
    line->SetActive(false);
  }
  // The texts shown, top first (the inactive template is last).
  std::vector<std::string> Lines() const {
    std::vector<std::string> texts;
    const Canvas::Node& list = *line->Parent();
    for (std::size_t i = 0; i < list.ChildCount(); ++i) {
      if (list.Child(i).ActiveSelf()) texts.push_back(list.Child(i).TextComponent->Value);
    }
    return texts;
  }

  Platform::CapturingLogSink outer;  // the sink the viewer replaces: it still gets every entry
  Canvas::Canvas canvas;
  Canvas::Node* view = nullptr;
  Canvas::Node* line = nullptr;
};

TEST_F(LogViewerTest, NewestOnTopEachTextOnceAndAtMostAHundredLines) {
  LogViewer viewer(canvas, *view, *line);
  viewer.Enable();
  Platform::Log::Info("first");
  Platform::Log::Warning("second");
  Platform::Log::Info("first");  // the same text while its line exists: one line
  viewer.Update();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(outer.Entries().size(), 3u);

  for (int i = 0; i < 100; ++i) Platform::Log::Info("line " + std::to_string(i));
  viewer.Update();
  EXPECT_EQ(viewer.LineCount(), 100u);
  const std::vector<std::string> shown = Lines();
  ASSERT_EQ(shown.size(), 100u);
  EXPECT_EQ(shown.front(), "line 99");
  EXPECT_EQ(shown.back(), "line 0");  // "first" and "second" were pushed out
  // Pushed out, a text may come back.
  Platform::Log::Info("first");
  viewer.Update();
  EXPECT_EQ(Lines().front(), "first");
  EXPECT_EQ(viewer.LineCount(), 100u);
  EXPECT_EQ(canvas.Root().Find("LogView/List")->ChildCount(), 101u);  // 100 lines and the template

  viewer.Show(false);
  EXPECT_FALSE(view->ActiveSelf());
  viewer.Disable();
  Platform::Log::Info("while disabled");
  viewer.Enable();
  viewer.Update();
  EXPECT_NE(Lines().front(), "while disabled");
  viewer.Disable();
  Platform::Log::Info("after");
  EXPECT_EQ(outer.Entries().back().message, "after");  // the outer sink is back in place
}

TEST_F(LogViewerTest, MessagesFromOtherThreadsAreShownOnTheNextUpdate) {
  LogViewer viewer(canvas, *view, *line);
  viewer.Enable();
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 20; ++i) Platform::Log::Info("t" + std::to_string(t) + " " + std::to_string(i));
    });
  }
  for (std::thread& writer : writers) writer.join();
  viewer.Update();
  EXPECT_EQ(viewer.LineCount(), 80u);
}

TEST(ScreenStatsTest, CountsTheFramesOfTheLastWholeSecond) {
  Canvas::Canvas canvas;
  Canvas::Node& text = canvas.Root().CreateChild("Text");
  int worldFps = 0;
  ScreenStats stats(text, [&] { return worldFps; });
  const ScreenStats::Screen screen{1920, 1080, 60};
  // Uneven frames: the window closes at the fourth frame (1 s in) and shows the four frames
  // counted in it, whatever their lengths.
  for (float dt : {0.4f, 0.4f, 0.1f}) stats.Update(dt, screen);
  EXPECT_EQ(stats.Fps(), 0);
  stats.Update(0.1f, screen);
  EXPECT_EQ(stats.Fps(), 4);
  worldFps = 30;
  for (int i = 0; i < 30; ++i) stats.Update(1.0f / 30.0f, screen);
  EXPECT_EQ(stats.Fps(), 30);
  EXPECT_EQ(text.TextComponent->Value, "Resolution: 1920 x 1080 @ 60\nTamso FPS: 30\nECS  FPS: 30\n");
}

}  // namespace
}  // namespace VORN::BrackMoor

// The prop-layer overlay over a real placement of layered props.
namespace VORN::BrackMoor {
namespace {

struct PropLayerInfoTest : ::testing::Test {
  ~PropLayerInfoTest() override { Engine::Simulation::DebugToggle::ShowPropLayerInfo = false; }
  Platform::Canvas::Canvas canvas;
  Platform::Canvas::Node& text = canvas.Root().CreateChild("Text");
  std::string Shown() const { return text.TextComponent ? text.TextComponent->Value : "<none>"; }
};

TEST_F(PropLayerInfoTest, ListsTheLoadedLayersWhileTheSwitchIsOn) {
  TileSystem::Testing::PropScene scene;
  const auto data = TileSystem::Testing::ParseProps(R"({
    "PrefabsPath": ["Props/Tree"], "PrefabIds": [0, 0, 0],
    "MatrixData": [)" + TileSystem::Testing::Matrix(1, 0, 1) + "," + TileSystem::Testing::Matrix(2, 0, 2) + "," +
                                                    TileSystem::Testing::Matrix(3, 0, 3) + R"(],
    "LayerSettings": {"L1": {"name": "Forest", "display": true}, "L2": {"name": "Winter", "display": false}},
    "PropLayers": [0, 1, 2]})");
  const TileSystem::PropPlacementControl* terrain = nullptr;  // not found until the level has loaded
  int lookups = 0;
  PropLayerInfo info(text, [&] {
    ++lookups;
    return terrain;
  });

  text.TextComponent.emplace();
  text.TextComponent->Value = "kept";
  info.Update();
  EXPECT_EQ(Shown(), "");  // the switch is off: empty, whatever is loaded
  Engine::Simulation::DebugToggle::ShowPropLayerInfo = true;
  text.TextComponent->Value = "kept";
  info.Update();
  EXPECT_EQ(Shown(), "kept");  // no terrain yet: unchanged, looked up again next frame
  info.Update();
  EXPECT_EQ(lookups, 2);

  scene.Import(&data);
  terrain = scene.Props.get();
  info.Update();
  EXPECT_EQ(Shown(), "Loaded PropLayers: 2\nLayer Default \nLayer Forest \n");  // Winter is not loaded
  EXPECT_EQ(info.Counter(), 2);
  scene.Props->LoadPropLayer("Winter", true, false);
  info.Update();
  EXPECT_EQ(Shown(), "Loaded PropLayers: 3\nLayer Default \nLayer Forest \nLayer Winter \n");
  EXPECT_EQ(lookups, 3);  // found once, kept

  TileSystem::Testing::PropScene empty;
  const TileSystem::PropPlacementControl* none = empty.Props.get();
  PropLayerInfo nothingLoaded(text, [&] { return none; });
  nothingLoaded.Update();
  EXPECT_EQ(Shown(), "Loaded PropLayers: 0\n");
}

}  // namespace
}  // namespace VORN::BrackMoor
