#include "math/Utilities/PerfettoHelper.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "platform/trace/TraceRecorder.h"

namespace {

using VORN::Platform::TraceArgument;
using VORN::Platform::TraceEvent;
using VORN::Platform::TraceEventKind;
using VORN::Platform::TraceRecorder;
using VORN::Platform::TraceTrack;

class PerfettoHelperTest : public ::testing::Test {
 protected:
  PerfettoHelperTest() {
    TraceRecorder::Instance().Clear();
    PerfettoHelper::PerfettoStartTracing(1024);
  }
  ~PerfettoHelperTest() override {
    PerfettoHelper::PerfettoStopTracing("");
    TraceRecorder::Instance().Clear();
  }
};

TEST_F(PerfettoHelperTest, StaticNamesAreRegisteredInOrder) {
  const TraceRecorder& recorder = TraceRecorder::Instance();
  EXPECT_EQ(recorder.NameOf(PerfettoHelper::Frame()), "Frame");
  EXPECT_EQ(recorder.NameOf(PerfettoHelper::Time()), "Time");
  EXPECT_EQ(recorder.NameOf(PerfettoHelper::Fps()), "FPS");
  EXPECT_EQ(recorder.NameOf(PerfettoHelper::DeltaTime()), "DeltaTime");
  EXPECT_EQ(PerfettoHelper::Time(), PerfettoHelper::Frame() + 1);
  EXPECT_EQ(PerfettoHelper::DeltaTime(), PerfettoHelper::Frame() + 3);
}

TEST_F(PerfettoHelperTest, AMarkerScopeOpensAndClosesOneSimulationSlice) {
  PerfettoHelper::SimulationProfilerMarker marker("MoveSystem.OnDeterministicUpdate");
  EXPECT_EQ(marker.m_vivideProfilerMarker.Name, "MoveSystem.OnDeterministicUpdate");
  {
    auto scope = marker.Auto();
    EXPECT_EQ(TraceRecorder::Instance().OpenSlices(TraceTrack::Simulation), 1);
    auto moved = std::move(scope);  // still one end
  }
  std::vector<TraceEvent> events = TraceRecorder::Instance().Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, TraceEventKind::Begin);
  EXPECT_EQ(events[0].track, TraceTrack::Simulation);
  EXPECT_EQ(events[0].name, marker.m_name);
  EXPECT_EQ(events[1].kind, TraceEventKind::End);
  EXPECT_EQ(events[1].track, TraceTrack::Simulation);
  EXPECT_EQ(TraceRecorder::Instance().UnmatchedEnds(), 0);

  auto early = marker.Auto();
  early.Dispose();
  early.Dispose();
  EXPECT_EQ(TraceRecorder::Instance().Events().size(), 4u);
}

TEST_F(PerfettoHelperTest, CallbackArgumentsLandOnOneEventAndTheCallbackIsThenUnreachable) {
  const std::int32_t name = PerfettoHelper::PerfettoRegisterName("Spawn");
  std::intptr_t seenContext = 0;
  PerfettoHelper::PerfettoPresentationEventInstantWith(name, [&](std::intptr_t context) {
    seenContext = context;
    EXPECT_EQ(PerfettoHelper::LiveCallbackCount(), 1u);
    PerfettoHelper::PerfettoEventAddInteger(context, PerfettoHelper::Frame(), 12);
    PerfettoHelper::PerfettoEventAddString(context, PerfettoHelper::Time(), "wave 3");
  });
  EXPECT_EQ(PerfettoHelper::LiveCallbackCount(), 0u);
  std::vector<TraceEvent> events = TraceRecorder::Instance().Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].track, TraceTrack::Presentation);
  EXPECT_EQ(events[0].arguments, (std::vector<TraceArgument>{{PerfettoHelper::Frame(), std::int32_t{12}},
                                                             {PerfettoHelper::Time(), std::string("wave 3")}}));
  EXPECT_THROW(PerfettoHelper::PerfettoEventCallbackImplementation(1, seenContext), std::bad_cast);

  PerfettoHelper::PerfettoSimulationEventBeginWithInteger(name, PerfettoHelper::Frame(), 5);
  PerfettoHelper::PerfettoPresentationCounter(PerfettoHelper::DeltaTime(), 0.016);
  PerfettoHelper::PerfettoSimulationEventEnd();
  EXPECT_EQ(TraceRecorder::Instance().OpenSlices(TraceTrack::Simulation), 0);
  EXPECT_EQ(TraceRecorder::Instance().Events().size(), 4u);
}

}  // namespace
