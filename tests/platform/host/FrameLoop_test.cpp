#include "platform/host/FrameLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/InputTimeline.h"
#include "platform/host/recording/RecordingBackend.h"

namespace VORN::Platform::Host {
namespace {

// Logs each phase and can change the fixed interval from inside a fixed step.
class PhaseLog final : public FrameHandler {
 public:
  explicit PhaseLog(FrameLoop*& loop) : m_loop(loop) {}
  std::vector<std::string> phases;
  std::vector<double> fixedTimes;
  float intervalAfterFirstStep = 0.0f;
  bool drawLine = false;
  bool mouseDownSeen = false;

  void OnFixedStep() override {
    phases.push_back("fixed");
    fixedTimes.push_back(m_loop->Time().Time());
    if (intervalAfterFirstStep > 0.0f && fixedTimes.size() == 1) m_loop->SetFixedDeltaTime(intervalAfterFirstStep);
  }
  void OnUpdate() override {
    phases.push_back("update");
    mouseDownSeen = mouseDownSeen || m_loop->Input().GetMouseButtonDown(0);
  }
  void OnPump() override { phases.push_back("pump"); }
  void OnLateUpdate() override { phases.push_back("late"); }
  void OnRender(Renderer&) override { phases.push_back("render"); }
  void OnPostRender(ImmediateLines& lines) override {
    phases.push_back("post-render");
    if (!drawLine) return;
    const auto material = lines.CreateMaterial(CameraLineShader);
    ASSERT_TRUE(material);
    lines.Begin(*material);
    lines.Color(Colors::Green);
    lines.Vertex({0, 0, 0});
    lines.Vertex({1, 0, 0});
    lines.Vertex({2, 0, 0});  // no partner: dropped
    lines.End();
  }
  void OnGui(Renderer&) override { phases.push_back("gui"); }
  void OnEndOfFrame() override { phases.push_back("end"); }

 private:
  FrameLoop*& m_loop;
};

struct LoopFixture {
  RecordingBackend backend{{320, 200}};
  FakeClock clock;
  FrameLoop* pointer = nullptr;
  PhaseLog handler{pointer};
  FrameLoop loop{backend, clock, handler};
  LoopFixture() { pointer = &loop; }

  // Advances the clock by `seconds` and runs a frame; returns its fixed steps.
  int Frame(double seconds) {
    clock.Advance(seconds);
    handler.phases.clear();
    loop.RunFrame();
    return loop.FixedStepsLastFrame();
  }
};

TEST(FrameLoopTest, PhasesRunInOrderWithFixedStepsFirst) {
  LoopFixture f;
  f.loop.SetFixedDeltaTime(0.02f);
  f.Frame(0.0);
  f.Frame(0.05);  // two steps of 0.02
  EXPECT_EQ(f.handler.phases, (std::vector<std::string>{"fixed", "fixed", "update", "pump", "late", "render",
                                                        "post-render", "gui", "end"}));
  EXPECT_EQ(f.backend.Recorder().FramesEnded(), 2);
  EXPECT_EQ(f.loop.Time().FrameCount, 2);
}

TEST(FrameLoopTest, FixedStepsFollowTheIntervalAtAnyFrameRate) {
  const struct {
    double frameRate;
    float interval;
    int frames;
    int steps;  // over all frames; the first frame has no elapsed time
  } cases[] = {
      {60.0, 1.0f / 16.0f, 61, 15},  // one second at 60 fps: 16 ticks a second, less the remainder
      {30.0, 1.0f / 16.0f, 31, 15},
      {60.0, 0.01f, 61, 99},  // 0.01 s a step while the clock waits for a frame (float steps drift)
      {10.0, 1.0f / 32.0f, 11, 32},
  };
  for (const auto& c : cases) {
    LoopFixture f;
    f.loop.SetFixedDeltaTime(c.interval);
    int steps = f.Frame(0.0);
    int most = 0;
    for (int i = 1; i < c.frames; ++i) {
      const int frameSteps = f.Frame(1.0 / c.frameRate);
      steps += frameSteps;
      most = std::max(most, frameSteps);
    }
    EXPECT_NEAR(steps, c.steps, 1) << c.frameRate << " fps, " << c.interval;
    EXPECT_LE(most, static_cast<int>(1.0 / c.frameRate / c.interval) + 1);
  }
}

TEST(FrameLoopTest, AStallCostsABoundedNumberOfSteps) {
  LoopFixture f;
  f.loop.SetFixedDeltaTime(0.02f);
  f.Frame(0.0);
  EXPECT_EQ(f.Frame(5.0), 16);  // a third of a second at most: 16 steps of 0.02
  EXPECT_FLOAT_EQ(f.loop.Time().DeltaTime, FrameLoop::MaximumDeltaTime);
  EXPECT_EQ(f.Frame(0.0), 0);
  // The interval cannot reach 0.
  f.loop.SetFixedDeltaTime(0.0f);
  EXPECT_FLOAT_EQ(f.loop.Time().FixedDeltaTime, FrameLoop::MinimumFixedDeltaTime);
}

TEST(FrameLoopTest, AStepThatChangesTheIntervalChangesTheNextStep) {
  LoopFixture f;
  f.loop.SetFixedDeltaTime(0.02f);
  f.handler.intervalAfterFirstStep = 0.01f;
  f.Frame(0.0);
  EXPECT_EQ(f.Frame(1.0 / 30.0), 2);  // 0.02 then 0.01 out of 0.0333
  ASSERT_EQ(f.handler.fixedTimes.size(), 2u);
  EXPECT_NEAR(f.handler.fixedTimes[0], 0.02, 1e-6);  // Time() in a step is the fixed clock
  EXPECT_NEAR(f.handler.fixedTimes[1], 0.03, 1e-6);
  EXPECT_NEAR(f.loop.Time().Time(), 1.0 / 30.0, 1e-6);  // and the frame clock outside
}

TEST(FrameLoopTest, LinesAfterTheCameraAreDrawnWithTheMainCamera) {
  LoopFixture f;
  f.handler.drawLine = true;
  PlaceOnRig(f.loop.MainCamera(), CameraRigPose{});
  f.Frame(0.0);
  const RecordingRenderer& recorder = f.backend.Recorder();
  ASSERT_EQ(recorder.Lines().size(), 2u);
  EXPECT_EQ(recorder.Lines()[1].Position, (Vector3{1, 0, 0}));
  EXPECT_EQ(recorder.Lines()[1].Tint, Colors::Green);
  EXPECT_EQ(f.loop.MainCamera().PixelWidth, 320);
  EXPECT_EQ(f.loop.MainCamera().PixelHeight, 200);
  const Matrix4 expected = f.loop.MainCamera().ViewProjection();
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(recorder.LastViewProjection().m[i], expected.m[i]);
  // Without the line shader no material can be made.
  f.backend.Recorder().SetShaders({});
  ImmediateLines lines(&f.backend.GetRenderer());
  EXPECT_FALSE(lines.CreateMaterial(CameraLineShader));
}

TEST(FrameLoopTest, DeviceEventsReachTheFrameAndAudioAdvancesWithIt) {
  LoopFixture f;
  f.backend.QueueEvent({InputEventType::MouseDown, 0, 5, 5, 0});
  f.Frame(0.0);
  EXPECT_TRUE(f.handler.mouseDownSeen);
  for (int i = 0; i < 60; ++i) f.Frame(1.0 / 60.0);
  EXPECT_NEAR(static_cast<double>(f.backend.Device().FramesMixed()), 48000.0, 1.0);
  // A capture of a renderer without pixels never calls back.
  bool called = false;
  f.loop.RequestCapture([&called](const Image&) { called = true; });
  f.Frame(1.0 / 60.0);
  EXPECT_FALSE(called);
}

// Turns the screen from inside an update, as a level that wants the other orientation does, and
// records where each frame's mouse lies and the size each frame is drawn at.
class ScreenTurner final : public FrameHandler {
 public:
  ScreenTurner(RecordingBackend& backend, FrameLoop*& loop) : m_backend(backend), m_loop(loop) {}
  bool turn = false;
  bool turned = false;
  std::vector<Vector2> mouse;
  std::vector<ScreenSize> drawn;
  void OnUpdate() override {
    mouse.push_back(m_loop->Input().MousePosition());
    if (turn) turned = m_backend.Resize({m_backend.Size().Height, m_backend.Size().Width});
    turn = false;
  }
  void OnRender(Renderer&) override { drawn.push_back({m_loop->MainCamera().PixelWidth, m_loop->MainCamera().PixelHeight}); }

 private:
  RecordingBackend& m_backend;
  FrameLoop*& m_loop;
};

TEST(FrameLoopTest, AScreenTurnedDuringTheUpdatesIsDrawnTurnedInTheSameFrame) {
  RecordingBackend backend{{320, 200}};
  FakeClock clock;
  FrameLoop* pointer = nullptr;
  ScreenTurner turner(backend, pointer);
  FrameLoop loop(backend, clock, turner);
  pointer = &loop;
  // The mouse 5 pixels below the top: its height from the bottom depends on the screen's.
  backend.QueueEvent({InputEventType::MouseMove, 0, 10, 5, 0});
  turner.turn = true;
  loop.RunFrame();
  EXPECT_TRUE(turner.turned);
  backend.QueueEvent({InputEventType::MouseMove, 0, 10, 5, 0});
  loop.RunFrame();
  // The first frame's input came on the wide screen, its picture is the tall one.
  ASSERT_EQ(turner.mouse.size(), 2u);
  EXPECT_EQ(turner.mouse[0].y, 194.0f);
  EXPECT_EQ(turner.mouse[1].y, 314.0f);
  EXPECT_EQ(turner.drawn, (std::vector<ScreenSize>{{200, 320}, {200, 320}}));
  // Sides that are not positive are refused, the size kept.
  EXPECT_FALSE(backend.Resize({0, 320}));
  EXPECT_FALSE(backend.Resize({200, -1}));
  EXPECT_EQ(backend.Size(), (ScreenSize{200, 320}));
}

// Records the touches each frame's update sees.
class TouchLog final : public FrameHandler {
 public:
  explicit TouchLog(const FrameLoop*& loop) : m_loop(loop) {}
  std::vector<std::vector<Touch>> frames;
  void OnUpdate() override {
    frames.emplace_back();
    for (int i = 0; i < m_loop->Input().TouchCount(); ++i) frames.back().push_back(m_loop->Input().GetTouch(i));
  }

 private:
  const FrameLoop*& m_loop;
};

TEST(FrameLoopTest, ATouchTimelineDrivesTheTouchesFrameByFrame) {
  // A drag with one finger while a second taps, on a 320x200 window.
  RecordingBackend backend({320, 200}, InputTimeline::Parse(R"({"events": [
      {"frame": 2, "type": "fingerDown", "finger": 0, "x": 100, "y": 50},
      {"frame": 3, "type": "fingerMove", "finger": 0, "x": 130, "y": 40},
      {"frame": 3, "type": "fingerDown", "finger": 1, "x": 10, "y": 199},
      {"frame": 3, "type": "fingerUp", "finger": 1, "x": 10, "y": 199},
      {"frame": 5, "type": "fingerUp", "finger": 0, "x": 140, "y": 40}]})"));
  FakeClock clock;
  const FrameLoop* pointer = nullptr;
  TouchLog log(pointer);
  FrameLoop loop(backend, clock, log);
  pointer = &loop;
  for (int frame = 1; frame <= 7; ++frame) {
    clock.Advance(1.0 / 60.0);
    loop.RunFrame();
  }
  using P = TouchPhase;
  const std::vector<std::vector<std::pair<int, P>>> expected = {
      {}, {{0, P::Began}}, {{0, P::Moved}, {1, P::Began}}, {{0, P::Stationary}, {1, P::Ended}},
      {{0, P::Ended}}, {}, {}};
  ASSERT_EQ(log.frames.size(), expected.size());
  for (std::size_t f = 0; f < expected.size(); ++f) {
    ASSERT_EQ(log.frames[f].size(), expected[f].size()) << "frame " << f + 1;
    for (std::size_t t = 0; t < expected[f].size(); ++t) {
      EXPECT_EQ(log.frames[f][t].FingerId, expected[f][t].first) << "frame " << f + 1;
      EXPECT_EQ(log.frames[f][t].Phase, expected[f][t].second) << "frame " << f + 1;
    }
  }
  EXPECT_EQ(log.frames[1][0].Position, (Vector2{100.0f, 149.0f}));  // y from the bottom
  EXPECT_EQ(log.frames[2][0].DeltaPosition, (Vector2{30.0f, 10.0f}));
  EXPECT_EQ(log.frames[2][1].Position, (Vector2{10.0f, 0.0f}));  // the bottom row
  EXPECT_EQ(log.frames[4][0].Position, (Vector2{140.0f, 159.0f}));
}

}  // namespace
}  // namespace VORN::Platform::Host
