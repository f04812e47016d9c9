/*
 * Drives the tracing functions and inspects what they leave in the recorder. The recorder is one
 * instance for the whole process, so each test clears it before and after use. Names are
 * registered first and events refer to them by the returned number.
 */
#include "platform/trace/TraceRecorder.h"

#include <gtest/gtest.h>

#include "platform/trace/TraceLibrary.h"

namespace VORN::Platform {
namespace {

using namespace TraceLibrary;

TEST(TraceRecorderTest, RecordsOnlyWhileTracingAndNestsPerTrack) {
  TraceRecorder& recorder = TraceRecorder::Instance();
  recorder.Clear();
  std::int32_t name = PerfettoRegisterName("Update");
  EXPECT_EQ(recorder.NameOf(name), "Update");
  PerfettoSimulationEventBegin(name);  // not tracing yet
  EXPECT_TRUE(recorder.Events().empty());

  PerfettoStartTracing(1024);
  PerfettoSimulationEventBegin(name);
  PerfettoPresentationEventBegin(name);
  PerfettoDynamicEventBegin(7, name);
  EXPECT_EQ(recorder.OpenSlices(TraceTrack::Simulation), 1);
  EXPECT_EQ(recorder.OpenSlices(TraceTrack::Dynamic, 7), 1);
  EXPECT_EQ(recorder.OpenSlices(TraceTrack::Dynamic, 8), 0);
  PerfettoSimulationEventEnd();
  PerfettoPresentationEventEnd();
  PerfettoDynamicEventEnd(7);
  PerfettoDynamicEventEnd(8);  // nothing open there
  PerfettoPresentationCounter(name, 2.5);
  EXPECT_EQ(recorder.OpenSlices(TraceTrack::Simulation), 0);
  EXPECT_EQ(recorder.UnmatchedEnds(), 1);
  std::vector<TraceEvent> events = recorder.Events();
  // Three begins, four ends and one counter make 8. The end on track 7 closes its slice, while the
  // one on track 8 is counted as unmatched and still recorded. The begin issued before tracing
  // started is absent.
  ASSERT_EQ(events.size(), 8u);
  EXPECT_EQ(events.back().kind, TraceEventKind::Counter);
  EXPECT_EQ(events.back().value, 2.5);
  EXPECT_EQ(PerfettoStopTracing(""), 8);
  recorder.Clear();
}

TEST(TraceRecorderTest, CallbacksAddArgumentsToTheirEvent) {
  TraceRecorder& recorder = TraceRecorder::Instance();
  recorder.Clear();
  PerfettoStartTracing(0);
  std::int32_t name = PerfettoRegisterName("Spawn");
  std::int32_t key = PerfettoRegisterName("Wave");
  PerfettoSimulationEventInstantWith(
      name,
      [](std::intptr_t data, std::intptr_t context) {
        // The callback captures nothing, so the key reaches it through data, and context names the
        // event being filled. All three arguments use the same key and must be kept separately, in
        // call order.
        PerfettoEventAddInteger(context, static_cast<std::int32_t>(data), 3);
        PerfettoEventAddBool(context, static_cast<std::int32_t>(data), 1);
        PerfettoEventAddString(context, static_cast<std::int32_t>(data), "boss");
      },
      key);
  std::vector<TraceEvent> events = recorder.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, TraceEventKind::Instant);
  EXPECT_EQ(events[0].arguments,
            (std::vector<TraceArgument>{{key, std::int32_t{3}}, {key, true}, {key, std::string("boss")}}));
  PerfettoStopTracing("");
  recorder.Clear();
}

}  // namespace
}  // namespace VORN::Platform
