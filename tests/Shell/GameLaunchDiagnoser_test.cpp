/*
 * Drives the launch diagnoser with a hand-stepped clock and a transport that records requests,
 * then parses the sent bodies to check them. States and properties go into a queue; a sender,
 * advanced by Update, joins what is queued into one payload and posts it. The first send happens
 * during construction, so clock, connection and transport must be ready by then. Later sends are
 * about five seconds apart, a failed payload is retried unchanged after growing delays, and Finish
 * or the launch timeout ends the sender.
 */
#include "Shell/Launch/GameLaunchDiagnoser.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

namespace VORN::BrackMoor {
namespace {

using Json = nlohmann::ordered_json;

// A diagnoser on a stepped clock against the recording transport.
struct SteppedDiagnoser {
  // The clocks, the online flag and the transport are declared before the diagnoser because its
  // constructor already uses them. The environment holds this and a pointer to the transport, so
  // the object must not be copied or moved.
  float seconds = 0.0f;
  std::chrono::system_clock::time_point utc = std::chrono::system_clock::from_time_t(1767225600);  // 2026-01-01
  bool online = true;
  RecordingDiagnosticsTransport transport;
  GameLaunchDiagnoser diagnoser;

  // Failure and connection state are constructor arguments because the first attempt is made
  // during construction; setting them afterwards would be too late for it.
  explicit SteppedDiagnoser(bool failing = false, bool startOnline = true)
      : online(startOnline),
        transport(failing),
        diagnoser(
            DiagnoserEnvironment{&transport, "https://diagnostics.example/", [this] { return seconds; },
                                 [this] { return utc; }, [this] { return online; }},
            LaunchFacts{"vorn.test", "TestPlayer", "1.4.2", "Bench", "TestOS 1"}) {}

  // Runs frames of 0.1 s for `duration` seconds.
  void Run(float duration) {
    // Adding 0.5 rounds to the nearest frame count, so float error cannot lose a frame: 0.1 s
    // gives 1.5 and so 1 frame, 0.5 s gives 5.5 and so 5.
    for (int frame = 0, frames = static_cast<int>(duration * 10.0f + 0.5f); frame < frames; ++frame) {
      seconds += 0.1f;
      utc += std::chrono::milliseconds(100);
      diagnoser.Update();
    }
  }

  // The times (on the stepped clock) of the requests whose body is `body`.
  std::vector<Json> Bodies() const {
    // Parses the body of each request in sending order, failed attempts included; a body that is
    // not valid JSON throws and fails the test.
    std::vector<Json> bodies;
    for (const auto& request : transport.Requests()) bodies.push_back(Json::parse(request.Body));
    return bodies;
  }
};

// The state of every record a body holds, in order ("property:<key>" for properties).
std::vector<std::string> States(const Json& body) {
  std::vector<std::string> states;
  const auto add = [&states](const Json& record) {
    if (record.at("type") == "event") states.push_back(record.at("event").at("state").get<std::string>());
    if (record.at("type") == "property") states.push_back("property:" + record.at("property").at("key").get<std::string>());
  };
  if (body.at("type") == "batch") {
    // The elements of a batch are strings that themselves hold JSON, so each one needs a second
    // parse.
    for (const Json& element : body.at("batch")) add(Json::parse(element.get<std::string>()));
  } else {
    add(body);
  }
  return states;
}

// Gives the members in the order they were written, which works only because Json is ordered_json;
// the plain json type sorts its keys.
std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(GameLaunchDiagnoser, RecordsHaveTheirMembersInOrder) {
  SteppedDiagnoser run;
  // 12.5 has an exact binary form, so the time passes from float to double and through the JSON
  // text without rounding.
  run.seconds = 12.5f;
  const Json state = Json::parse(run.diagnoser.ConvertStateToEvent("Loading 20%"));
  EXPECT_EQ(Keys(state), (std::vector<std::string>{"key", "time", "type", "event"}));
  EXPECT_EQ(state["key"], run.diagnoser.Key());
  EXPECT_EQ(state["time"], "2026-01-01 00:00:00Z");
  EXPECT_EQ(state["type"], "event");
  EXPECT_EQ(Keys(state["event"]), (std::vector<std::string>{"time", "state"}));
  EXPECT_TRUE(state["event"]["time"].is_number());
  EXPECT_DOUBLE_EQ(state["event"]["time"].get<double>(), 12.5);
  EXPECT_EQ(state["event"]["state"], "Loading 20%");

  const Json property = Json::parse(run.diagnoser.ConvertPropertyToEvent("version", "1.4.2"));
  EXPECT_EQ(Keys(property), (std::vector<std::string>{"key", "time", "type", "property"}));
  EXPECT_EQ(property["type"], "property");
  EXPECT_EQ(property["property"], (Json{{"key", "version"}, {"value", "1.4.2"}}));
  EXPECT_EQ(Keys(property["property"]), (std::vector<std::string>{"key", "value"}));

  // Written compactly, and the key is a GUID in its usual form.
  const std::string compact = run.diagnoser.ConvertStateToEvent("A");
  // Parsing and dumping again without indentation must give the same text, which rules out extra
  // white space.
  EXPECT_EQ(compact, Json::parse(compact).dump());
  EXPECT_TRUE(std::regex_match(run.diagnoser.Key(), std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
  SteppedDiagnoser other;
  EXPECT_NE(other.diagnoser.Key(), run.diagnoser.Key());
}

TEST(GameLaunchDiagnoser, CombinePayloadSendsOneBareAndSeveralAsABatchOfStrings) {
  std::deque<std::string> one{R"({"type":"event"})"};
  EXPECT_EQ(GameLaunchDiagnoser::CombinePayload(one), R"({"type":"event"})");
  EXPECT_TRUE(one.empty());

  // The second record contains escaped quotes, so it survives only if the batch escapes the whole
  // record once more and does not paste it in raw.
  std::deque<std::string> three{R"({"a":1})", R"({"b":"\"q\""})", R"({"c":3})"};
  const std::string payload = GameLaunchDiagnoser::CombinePayload(three);
  EXPECT_TRUE(three.empty());
  const Json batch = Json::parse(payload);
  EXPECT_EQ(Keys(batch), (std::vector<std::string>{"type", "batch"}));
  EXPECT_EQ(batch["type"], "batch");
  ASSERT_EQ(batch["batch"].size(), 3u);
  for (const Json& element : batch["batch"]) EXPECT_TRUE(element.is_string());
  EXPECT_EQ(batch["batch"][1].get<std::string>(), R"({"b":"\"q\""})");
  EXPECT_EQ(batch["batch"][2].get<std::string>(), R"({"c":3})");
}

TEST(GameLaunchDiagnoser, CreationSendsThePropertiesAndAwakeThenSingleRecordsBare) {
  SteppedDiagnoser run;
  run.Run(0.5f);
  ASSERT_EQ(run.transport.Requests().size(), 1u);
  const auto& first = run.transport.Requests()[0];
  // The configured base address ends in a slash, and the joined address must not have two.
  EXPECT_EQ(first.Url, "https://diagnostics.example/api/events");
  EXPECT_EQ(first.ContentType, "application/json");
  EXPECT_EQ(first.TimeoutSeconds, 0);
  EXPECT_EQ(States(Json::parse(first.Body)),
            (std::vector<std::string>{"property:identifier", "property:platform", "property:version", "property:deviceName",
                                      "property:operatingSystem", "Awake"}));
  // Element 3 is the fourth property, deviceName; the outer parse yields a string and the inner
  // one the record.
  EXPECT_EQ(Json::parse(Json::parse(first.Body)["batch"][3].get<std::string>())["property"]["value"], "Bench");

  run.diagnoser.UpdateState("Start");
  // Together with the 0.5 s before, this passes the wait after the first delivery, so the queued
  // state goes out exactly once.
  run.Run(5.0f);
  ASSERT_EQ(run.transport.Requests().size(), 2u);
  const Json bare = Json::parse(run.transport.Requests()[1].Body);
  EXPECT_EQ(bare["type"], "event");
  EXPECT_EQ(bare["event"]["state"], "Start");

  // Three states in one frame: one batch holding three strings in order.
  run.diagnoser.UpdateState("Loading 10%");
  run.diagnoser.UpdateState("Loading 20%");
  run.diagnoser.UpdateState("LoadingCompleted");
  run.Run(5.0f);
  ASSERT_EQ(run.transport.Requests().size(), 3u);
  EXPECT_EQ(States(Json::parse(run.transport.Requests()[2].Body)),
            (std::vector<std::string>{"Loading 10%", "Loading 20%", "LoadingCompleted"}));
}

TEST(GameLaunchDiagnoser, IdleSecondsRepeatTheLastStateWithFreshTimes) {
  SteppedDiagnoser run;
  ASSERT_EQ(run.transport.Requests().size(), 1u);  // the creation batch
  // Each repeat follows 5 s after the previous delivery ended (one frame here).
  run.Run(21.0f);
  // 21 s hold four waits of 5 s with a second to spare for the frames each delivery takes, so one
  // creation batch and four repeats are expected.
  const auto bodies = run.Bodies();
  ASSERT_EQ(bodies.size(), 5u);
  std::vector<std::string> times;
  for (std::size_t i = 1; i < bodies.size(); ++i) {
    EXPECT_EQ(States(bodies[i]), (std::vector<std::string>{"Awake"}));
    times.push_back(bodies[i]["time"].get<std::string>());
  }
  // The times are written in whole seconds, which hides the few tenths by which each repeat may
  // drift.
  EXPECT_EQ(times, (std::vector<std::string>{"2026-01-01 00:00:05Z", "2026-01-01 00:00:10Z", "2026-01-01 00:00:15Z",
                                             "2026-01-01 00:00:20Z"}));
}

TEST(GameLaunchDiagnoser, NothingIsRecordedAfterFinishAndTheSenderEnds) {
  SteppedDiagnoser run;
  run.Run(0.2f);
  run.diagnoser.UpdateState("AfterLoadingPage");
  run.diagnoser.Finish();
  run.diagnoser.UpdateState("Late");
  run.diagnoser.SetProperty("late", "x");
  EXPECT_TRUE(run.diagnoser.IsFinished());
  // LastState must not take "Late" either, since the idle repeat sends the last state again.
  EXPECT_EQ(run.diagnoser.LastState(), "Finish");
  run.Run(30.0f);
  const auto bodies = run.Bodies();
  // An active sender would have repeated its state several times in these 30 s; two bodies show
  // that it stopped after delivering what was still queued.
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(States(bodies[1]), (std::vector<std::string>{"AfterLoadingPage", "Finish"}));
  EXPECT_FALSE(run.diagnoser.IsSending());
}

TEST(GameLaunchDiagnoser, AnUnfinishedLaunchTimesOutOnce) {
  SteppedDiagnoser run;
  run.Run(400.0f);
  const auto bodies = run.Bodies();
  std::vector<float> timeouts;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // Stores the index of the body, not a time. Only a body whose sole record is Timeout matches.
    if (States(bodies[i]) == std::vector<std::string>{"Timeout"}) timeouts.push_back(static_cast<float>(i));
  }
  ASSERT_EQ(timeouts.size(), 1u);
  // Being the last body, with the run going on to 400 s, it shows that nothing is repeated after
  // the timeout.
  const Json& timeout = bodies.back();
  EXPECT_EQ(States(timeout), (std::vector<std::string>{"Timeout"}));
  // This is the time inside the record, not that of the request. The upper bound allows one wait
  // of 5 s past the 300 s limit, plus half a second.
  const double sentAt = timeout["event"]["time"].get<double>();
  EXPECT_GT(sentAt, 300.0);
  EXPECT_LE(sentAt, 305.5);
  EXPECT_TRUE(run.diagnoser.IsFinished());
  EXPECT_FALSE(run.diagnoser.IsSending());
  run.diagnoser.UpdateState("After");
  EXPECT_EQ(run.diagnoser.QueuedCount(), 0u);
}

TEST(GameLaunchDiagnoser, AFailingServiceSeesTheSamePayloadAfterGrowingDelays) {
  SteppedDiagnoser run(true);
  std::vector<float> sentAt{0.0f};  // the first attempt is made at creation
  std::size_t seen = 1;
  // 3000 frames make 300 s, enough for the 10 + 20 + 40 + 60 + 60 = 190 s that the first five gaps
  // take.
  for (int frame = 0; frame < 3000; ++frame) {
    run.Run(0.1f);
    // Stepping one frame at a time dates each attempt to within 0.1 s.
    if (run.transport.Requests().size() != seen) {
      seen = run.transport.Requests().size();
      sentAt.push_back(run.seconds);
    }
  }
  ASSERT_GE(sentAt.size(), 6u);
  std::vector<int> gaps;
  // Rounds to whole seconds, so the frame or so that an attempt itself takes does not spoil the
  // comparison. The delay doubles from 10 s and stays at 60 s once it gets there.
  for (std::size_t i = 1; i < 6; ++i) gaps.push_back(static_cast<int>(sentAt[i] - sentAt[i - 1] + 0.5f));
  EXPECT_EQ(gaps, (std::vector<int>{10, 20, 40, 60, 60}));
  // The payload is built once and kept for the retries; rebuilding it would change the record
  // times or mix in newer records.
  for (const auto& request : run.transport.Requests()) EXPECT_EQ(request.Body, run.transport.Requests()[0].Body);

  // Records queued meanwhile follow in the next batch, once the pending payload is delivered.
  run.diagnoser.UpdateState("DoStartLoading");
  run.transport.SetFailing(false);
  // Longer than the largest gap of 60 s, so a retry is sure to fall within this run.
  run.Run(61.0f);
  const auto delivered = run.transport.DeliveredBodies();
  ASSERT_GE(delivered.size(), 2u);
  EXPECT_EQ(delivered[0], run.transport.Requests()[0].Body);
  EXPECT_EQ(States(Json::parse(delivered[1])), (std::vector<std::string>{"DoStartLoading"}));
}

TEST(GameLaunchDiagnoser, NothingIsLostWithoutInternetAccess) {
  SteppedDiagnoser run(false, false);
  run.diagnoser.UpdateState("Start");
  run.Run(30.0f);
  run.diagnoser.UpdateState("LoadLanguage");
  run.Run(30.0f);
  EXPECT_TRUE(run.transport.Requests().empty());
  run.online = true;
  // Long enough for the waiting sender to notice the connection and deliver what was queued during
  // the minute offline.
  run.Run(11.0f);
  std::vector<std::string> states;
  for (const Json& body : run.Bodies()) {
    for (const std::string& state : States(body)) states.push_back(state);
  }
  ASSERT_GE(states.size(), 8u);
  // Entries 0 to 4 are the five launch properties, so the states begin at 5. The size check above
  // keeps the iterators in range.
  EXPECT_EQ(std::vector<std::string>(states.begin() + 5, states.begin() + 8),
            (std::vector<std::string>{"Awake", "Start", "LoadLanguage"}));
}

TEST(GameLaunchDiagnoser, WithoutAServerAddressNothingIsSentOrDropped) {
  RecordingDiagnosticsTransport transport;
  float seconds = 0;
  GameLaunchDiagnoser diagnoser(DiagnoserEnvironment{&transport, "", [&seconds] { return seconds; }, {}, {}}, {});
  for (int frame = 0; frame < 100; ++frame) {
    seconds += 1.0f;
    diagnoser.Update();
  }
  EXPECT_TRUE(transport.Requests().empty());
  // The sender is still waiting after 100 s and has not ended.
  EXPECT_TRUE(diagnoser.IsSending());
}

TEST(GameLaunchDiagnoser, OnePerRunSurvivesUntilReset) {
  // The instance is static, so one left by another test in the same process has to go first.
  GameLaunchDiagnoser::ResetForTests();
  EXPECT_EQ(GameLaunchDiagnoser::Get(), nullptr);
  RecordingDiagnosticsTransport transport;
  // Must come before GetOrCreate, which builds the instance from this environment and makes its
  // first request at once.
  GameLaunchDiagnoser::Configure(DiagnoserEnvironment{&transport, "https://d.example", {}, {}, {}}, LaunchFacts::Detect());
  GameLaunchDiagnoser& first = GameLaunchDiagnoser::GetOrCreate();
  const std::string key = first.Key();
  EXPECT_EQ(&GameLaunchDiagnoser::GetOrCreate(), &first);
  EXPECT_EQ(GameLaunchDiagnoser::Get(), &first);
  EXPECT_EQ(GameLaunchDiagnoser::Get()->Key(), key);
  ASSERT_EQ(transport.Requests().size(), 1u);  // the sender's first step runs at creation
  // The instance holds a pointer to the local transport, so it must be gone before this test
  // returns. The reference first dangles from here on.
  GameLaunchDiagnoser::ResetForTests();
  EXPECT_EQ(GameLaunchDiagnoser::Get(), nullptr);
}

TEST(GameLaunchDiagnoser, HostileStatesStayValidJson) {
  SteppedDiagnoser run;
  // 0xC3 opens a two-byte UTF-8 sequence, but a quote follows, so the byte is invalid on its own.
  // The zero byte is added as a counted string because a literal would end at it.
  const std::string broken = std::string("caf\xC3") + "\"\\\n" + std::string(1, '\0') + std::string(10000, 'x');
  run.diagnoser.UpdateState(broken);
  run.diagnoser.SetProperty(broken, broken);
  run.Run(5.5f);
  ASSERT_EQ(run.transport.Requests().size(), 2u);
  const Json batch = Json::parse(run.transport.Requests()[1].Body);
  ASSERT_EQ(batch.at("batch").size(), 2u);
  const Json state = Json::parse(batch["batch"][0].get<std::string>());
  // The replacement character takes 3 bytes in UTF-8 where 1 stood: 4 + 3 + 1 + 10000 = 10008
  // bytes go in and 10010 come out, so the long text is not cut either.
  EXPECT_EQ(state["event"]["state"].get<std::string>().size(), broken.size() + 2);  // U+FFFD for the lone byte
}

}  // namespace
}  // namespace VORN::BrackMoor
