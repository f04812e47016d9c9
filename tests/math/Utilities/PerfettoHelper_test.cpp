/*
 * Checks the trace helper through the events that the process-wide TraceRecorder collects:
 * registered names, marker slices, event arguments and counters. The fixture clears the recorder
 * and starts tracing before each test, then stops and clears it again, so event counts start from
 * zero. The global allocation functions are replaced by counting ones, which lets one test measure
 * that marker scopes and slice calls allocate nothing.
 */
#include "math/Utilities/PerfettoHelper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <typeinfo>
#include <vector>

#include "platform/trace/TraceRecorder.h"

// Every allocation of this test program is counted, so that a test can show that a path
// allocates nothing.
namespace {
// Constant initialization makes the counter ready before any dynamic initializer can allocate.
std::atomic<long> g_allocations{0};
}  // namespace

// Out of line, so that no caller sees the malloc and free pair through inlining.
[[gnu::noinline]] void* operator new(std::size_t size) {
  // Relaxed order is enough, since the counter guards no other data.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// The sized form must be replaced too, so that both forms release malloc memory with free.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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
  // Only the distances are checked: if Frame is 5, Time is 6 and DeltaTime is 8. Names registered
  // earlier may shift the start.
  EXPECT_EQ(PerfettoHelper::Time(), PerfettoHelper::Frame() + 1);
  EXPECT_EQ(PerfettoHelper::DeltaTime(), PerfettoHelper::Frame() + 3);
}

TEST_F(PerfettoHelperTest, AMarkerScopeOpensAndClosesOneSimulationSlice) {
  PerfettoHelper::SimulationProfilerMarker marker("MoveSystem.OnDeterministicUpdate");
  EXPECT_EQ(marker.m_vivideProfilerMarker.Name(), "MoveSystem.OnDeterministicUpdate");
  {
    auto scope = marker.Auto();
    EXPECT_EQ(TraceRecorder::Instance().OpenSlices(TraceTrack::Simulation), 1);
    // Both objects are destroyed at the end of the block, but the moved-from one must not close
    // the slice again; a second End would show up in the event count or in UnmatchedEnds().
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

  // The second Dispose() must add nothing: two earlier events plus one Begin and one End make 4.
  auto early = marker.Auto();
  early.Dispose();
  early.Dispose();
  EXPECT_EQ(TraceRecorder::Instance().Events().size(), 4u);
}

TEST_F(PerfettoHelperTest, MarkerScopesAndSliceCallsAllocateNothing) {
  {  // the counting replacement is the one in use
    // Calls the operator functions directly, because a compiler may remove a matching new and
    // delete expression pair altogether. Without this check, a count of zero below could just mean
    // that the counter is not in use.
    const long before = g_allocations.load();
    ::operator delete(::operator new(16));
    ASSERT_EQ(g_allocations.load() - before, 1);
  }
  PerfettoHelper::SimulationProfilerMarker marker("PathSystem.OnDeterministicUpdate");
  PerfettoHelper::SimulationProfilerMarker same("PathSystem.OnDeterministicUpdate");
  EXPECT_EQ(marker.m_vivideProfilerMarker.Name(), same.m_vivideProfilerMarker.Name());
  // The vector and the name id are obtained before counting starts, so this set-up does not appear
  // in the result.
  std::vector<PerfettoHelper::SimulationProfilerMarker> markers(8, marker);
  const std::int32_t frame = PerfettoHelper::Frame();

  auto countWhile = [&](bool tracing) {
    if (!tracing) PerfettoHelper::PerfettoStopTracing("");
    // Read after tracing has stopped, so whatever stopping allocates is left out.
    const long before = g_allocations.load();
    for (int i = 0; i < 1000; ++i) {
      for (const auto& each : markers) {
        auto scope = each.Auto();
        PerfettoHelper::SimulationProfilerMarker copy = each;  // a plain value copy
        auto inner = copy.Auto();
      }
      // These calls run only in the untraced pass, which keeps the number of recorded events in
      // the traced pass a plain product.
      if (!tracing) {
        PerfettoHelper::PerfettoSimulationEventBeginWithInteger(frame, frame, i);
        PerfettoHelper::PerfettoSimulationEventEnd();
        PerfettoHelper::PerfettoPresentationCounter(frame, 0.5);
      }
    }
    return g_allocations.load() - before;
  };
  EXPECT_EQ(countWhile(false), 0);
  // While recording, only the recorder's own event list grows; the scopes still copy no text.
  PerfettoHelper::PerfettoStartTracing(1024);
  EXPECT_EQ(TraceRecorder::Instance().OpenSlices(TraceTrack::Simulation), 0);
  // Doubling from one slot up to 32768 takes 16 allocations, whereas one allocation per scope
  // would give 16000.
  EXPECT_LT(countWhile(true), 100);  // the event list doubles its capacity a few times
  EXPECT_EQ(TraceRecorder::Instance().OpenSlices(TraceTrack::Simulation), 0);
  // Two scopes per marker, two events per scope, 8 markers and 1000 rounds make 32000.
  EXPECT_EQ(TraceRecorder::Instance().Events().size(), 2u * 2u * 8u * 1000u);
}

TEST_F(PerfettoHelperTest, CallbackArgumentsLandOnOneEventAndTheCallbackIsThenUnreachable) {
  const std::int32_t name = PerfettoHelper::PerfettoRegisterName("Spawn");
  // The context is kept past the call in order to show below that it no longer leads to a
  // callback.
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
  // The callback was dropped when the event was finished, so using the old context throws instead
  // of calling into a dead closure.
  EXPECT_THROW(PerfettoHelper::PerfettoEventCallbackImplementation(1, seenContext), std::bad_cast);

  PerfettoHelper::PerfettoSimulationEventBeginWithInteger(name, PerfettoHelper::Frame(), 5);
  PerfettoHelper::PerfettoPresentationCounter(PerfettoHelper::DeltaTime(), 0.016);
  PerfettoHelper::PerfettoSimulationEventEnd();
  EXPECT_EQ(TraceRecorder::Instance().OpenSlices(TraceTrack::Simulation), 0);
  // The instant, the Begin, the counter and the End make 4; the counter between Begin and End does
  // not affect slice matching.
  EXPECT_EQ(TraceRecorder::Instance().Events().size(), 4u);
}

}  // namespace
