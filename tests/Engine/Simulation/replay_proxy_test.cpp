/*
 * Checks that playing back a replay record feeds a simulation the recorded inputs and trigger
 * results, and that a run departing from the record is noticed. Many tests build a small record in
 * memory and call ReplayInputProxy directly, where NextFrame must come before the checkpoints of
 * that frame. The last tests run whole games: one fixture records through its own proxy, a second
 * one is switched to a replay proxy and stepped just as often, and the results are compared. A
 * fixture that was switched gets its own proxy back before the replay proxy is destroyed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "Engine/Simulation/Replay/UnitSnapshotFormat.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace fs = std::filesystem;
using Platform::CapturingLogSink;
using Platform::LogLevel;
using Bytes = std::vector<std::uint8_t>;
using Snapshot = std::map<std::int32_t, Bytes>;

// Grows the player list up to the index, so players skipped on the way get empty entries and a
// position in the list is the player number. A second call for the same frame adds another event
// and merges nothing. An empty command list still adds an event, which is how a test makes a
// record longer without any input.
void AddEvent(ReplayRecord& record, int player, int frame, const std::vector<std::string>& commands) {
  while (record.inputs_size() <= player) record.add_inputs();
  auto* event = record.mutable_inputs(player)->add_events();
  event->set_frame(frame);
  for (const auto& command : commands) event->add_inputs()->mutable_text_command()->set_command(command);
}

// A player without an entry in the frame gives an empty list, the same as one with an entry but no
// inputs, so the tests do not tell these two apart.
std::vector<std::string> Commands(const FrameInput& frame, std::int32_t player) {
  std::vector<std::string> out;
  for (const auto& [key, list] : frame.PlayerInputs) {
    if (key != player) continue;
    for (const auto& input : list) out.push_back(input.text_command().command());
  }
  return out;
}

TEST(ReplayProxy, FramesFollowTheRecordedEvents) {
  ReplayRecord record;
  AddEvent(record, 0, 0, {"a"});
  AddEvent(record, 0, 3, {"old"});
  AddEvent(record, 0, 3, {"b", "c"});  // a later event of the same frame replaces the earlier one
  AddEvent(record, 1, 1, {"second player"});
  ReplayInputProxy proxy{ReplayFile(record), ""};
  EXPECT_EQ(proxy.GetTargetFrameRate(), 16);
  // The highest recorded frame is 3 and frames count from 0. Frame 2 has no event for either
  // player and is still played.
  EXPECT_EQ(proxy.FrameCount(), 4);

  std::vector<std::vector<std::string>> player0, player1;
  FrameInput* frame = nullptr;
  while (proxy.NextFrame(frame)) {
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Ready);
    EXPECT_EQ(frame->PlayerCount, 0);
    EXPECT_TRUE(frame->FinishedPlayers.empty());
    player0.push_back(Commands(*frame, 0));
    player1.push_back(Commands(*frame, 1));
  }
  using List = std::vector<std::vector<std::string>>;
  EXPECT_EQ(player0, (List{{"a"}, {}, {}, {"b", "c"}}));
  EXPECT_EQ(player1, (List{{}, {"second player"}, {}, {}}));
  // The end is final.
  EXPECT_FALSE(proxy.NextFrame(frame));
  EXPECT_FALSE(proxy.NextFrame(frame));
  // Four frames were delivered and three calls refused, the one that ended the loop among them. A
  // refused call does not advance the counter.
  EXPECT_EQ(proxy.CurrentFrame(), 4);

  ReplayRecord none;
  ReplayInputProxy empty{ReplayFile(none), ""};
  EXPECT_FALSE(empty.NextFrame(frame));

  // A rate of 0, which is also what an unset protobuf number reads as, falls back to 16.
  for (auto [rate, expected] : {std::pair{0, 16}, std::pair{32, 32}}) {
    ReplayRecord r;
    r.mutable_map_data()->set_frame_rate(rate);
    EXPECT_EQ((ReplayInputProxy{ReplayFile(r), ""}).GetTargetFrameRate(), expected);
  }
}

TEST(ReplayProxy, FrameNumbersOutsideTheRangeAreRefused) {
  // The first value past each bound and both ends of the int range. The lowest int is written as a
  // subtraction because 2147483648 does not fit an int, and the list needs a single element type.
  for (const int frame : {-1, -2147483647 - 1, ReplayInputProxy::MaxFrames, 2147483647}) {
    SCOPED_TRACE(frame);
    ReplayRecord record;
    // Player 0 is in order, so the check has to reach the second player, and the message has to
    // name that player.
    AddEvent(record, 0, 0, {"fine"});
    AddEvent(record, 1, frame, {"bad"});
    try {
      ReplayInputProxy proxy{ReplayFile(record), ""};
      ADD_FAILURE() << "accepted";
    } catch (const ReplayFileError& error) {
      EXPECT_NE(std::string(error.what()).find("frame number " + std::to_string(frame) + " (player 1)"), std::string::npos)
          << error.what();
    }
  }
  // The largest number accepted. The bound excludes the frame number MaxFrames but allows a count
  // of MaxFrames.
  ReplayRecord last;
  AddEvent(last, 0, ReplayInputProxy::MaxFrames - 1, {"late"});
  EXPECT_EQ((ReplayInputProxy{ReplayFile(last), ""}).FrameCount(), ReplayInputProxy::MaxFrames);
}

// Keys and values are parallel lists matched by position. Their lengths may differ, which one case
// uses to make a corrupted log.
ReplayRecord TriggerLog(std::vector<std::string> keys, std::vector<std::string> values) {
  ReplayRecord record;
  auto* data = record.mutable_context_data()->mutable_trigger_data();
  for (const auto& k : keys) data->add_keys(k);
  for (const auto& v : values) data->add_values(v);
  return record;
}

// Each case has a block of its own, so that neither the desync state of a proxy nor captured
// messages carry over to the next.
TEST(ReplayProxy, TriggerDataDesyncCases) {
  {  // keys a, b against the log a, c
    CapturingLogSink log;
    ReplayInputProxy proxy{ReplayFile(TriggerLog({"a", "c"}, {"1", "2"})), ""};
    std::string text;
    EXPECT_TRUE(proxy.DequeueTriggerData("a", text));
    EXPECT_EQ(text, "1");
    // The next key in the log is c, so asking for b is a mismatch: the text is cleared instead of
    // keeping the "1" of the read before, and the proxy enters its desync state.
    EXPECT_FALSE(proxy.DequeueTriggerData("b", text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(proxy.TriggerDataDesync());
    // Filled beforehand so that the clearing shows. The key c is the one the log expects, yet it
    // is refused too, because a desync is final.
    Bytes bytes{9};
    EXPECT_FALSE(proxy.DequeueTriggerData("c", bytes));  // silent from now on
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(log.Messages(LogLevel::Error),
              std::vector<std::string>{"Deterministic issue: unexpected trigger API call with key b (expected c)."});
  }
  {  // a log of two read three times; typed and text reads share the log
    CapturingLogSink log;
    ReplayInputProxy proxy{ReplayFile(TriggerLog({"x", "y"}, {std::string("\x01\x00\x00\x00", 4), "\xc3\xa9"})), ""};
    Bytes bytes;
    EXPECT_TRUE(proxy.DequeueTriggerData("x", bytes));
    EXPECT_EQ(bytes, (Bytes{1, 0, 0, 0}));
    std::string text;
    EXPECT_TRUE(proxy.DequeueTriggerData("y", text));
    EXPECT_EQ(text, "\xc3\xa9");
    // Both entries are used up, so this read reports that the log has run out. The read after it
    // fails as well but adds no second message.
    EXPECT_FALSE(proxy.DequeueTriggerData("z", text));
    EXPECT_FALSE(proxy.DequeueTriggerData("z", text));
    EXPECT_EQ(log.Messages(LogLevel::Error),
              std::vector<std::string>{"Deterministic issue: some trigger APIs are called more times than expected."});
  }
  {  // keys and values of different counts: the log stays empty
    CapturingLogSink log;
    ReplayInputProxy proxy{ReplayFile(TriggerLog({"a", "b"}, {"1"})), ""};
    std::string text;
    EXPECT_FALSE(proxy.DequeueTriggerData("a", text));
    EXPECT_EQ(log.Messages(LogLevel::Error),
              (std::vector<std::string>{"Replay file contains corrupted trigger data.",
                                        "Deterministic issue: some trigger APIs are called more times than expected."}));
  }
  {  // the live side is ignored: enqueued values never join the log
    ReplayInputProxy proxy{ReplayFile(TriggerLog({"a"}, {"1"})), ""};
    proxy.EnqueueTriggerData("a", std::string("live"));
    std::string text;
    EXPECT_TRUE(proxy.DequeueTriggerData("a", text));
    EXPECT_EQ(text, "1");
  }
}

TEST(ReplayProxy, TypedTriggerDataThroughTheInputSystem) {
  Testing::SimulationFixture f;
  // Taken from the serializer, so the test does not depend on how a bool is laid out in bytes.
  const Bytes flagBytes = Common::Serialization::ToByteArray(true);
  ReplayInputProxy proxy{
      ReplayFile(TriggerLog({"flag", "count"}, {std::string(flagBytes.begin(), flagBytes.end()), std::string("\x07\x00", 2)})), ""};
  f.Input.SetInputProxy(&proxy);
  bool flag = false;
  EXPECT_TRUE(f.Input.DequeueTriggerData("flag", flag));
  EXPECT_TRUE(flag);
  // A recorded image too short for its type raises rather than reading past it.
  std::int32_t count = 0;
  EXPECT_ANY_THROW(f.Input.DequeueTriggerData("count", count));
  // The proxy is declared after the fixture and is destroyed first, so the fixture must not keep
  // its address.
  f.Input.SetInputProxy(&f.Proxy);
}

TEST(ReplayProxy, TriggerFunctionCallsAreCheckedInOrder) {
  ReplayRecord record;
  auto* calls = record.mutable_trigger_function_call_data();
  auto* call = calls->add_calls();
  call->set_name("Random");
  call->set_return_value("4,1,6");
  calls->add_calls()->set_name("Now");  // no return value: empty text
  ReplayInputProxy proxy{ReplayFile(record), ""};
  const std::string ret = "4,1,6";
  EXPECT_NO_THROW(proxy.RecordOrCheckTriggerFunctionCall("Random", &ret));
  // A null return value agrees with the empty text in the record.
  EXPECT_NO_THROW(proxy.RecordOrCheckTriggerFunctionCall("Now", nullptr));
  // Calls past the end of the record raise each time, unlike trigger data, which reports once and
  // then fails silently.
  for (int i = 0; i < 2; ++i) {
    try {
      proxy.RecordOrCheckTriggerFunctionCall("Extra", nullptr);
      ADD_FAILURE();
    } catch (const SimulationError& e) {
      EXPECT_STREQ(e.what(), "Deterministic issue: trigger API Extra is called but it's not expected.");
    }
  }
  ReplayInputProxy other{ReplayFile(record), ""};
  const std::string wrong = "5";
  try {
    other.RecordOrCheckTriggerFunctionCall("Random", &wrong);
    ADD_FAILURE();
  } catch (const SimulationError& e) {
    EXPECT_STREQ(e.what(),
                 "Deterministic issue: trigger API Random is called with return value 5 but expected is Random with return "
                 "value 4,1,6.");
  }
  // The failed call still counts: the next one is checked against the second record.
  EXPECT_NO_THROW(other.RecordOrCheckTriggerFunctionCall("Now", nullptr));
}

// The id takes the first byte of four and the value is byte 4, so Unit(2, 3) is 2 0 0 0 3. Ids
// must stay below 256. The expected mismatch report names byte 4 because of this layout.
Bytes Unit(std::int32_t id, std::uint8_t value) { return {static_cast<std::uint8_t>(id), 0, 0, 0, value}; }

// XOR makes the result independent of the order of units, and an empty snapshot gives 0. It has to
// agree with the hash the proxy recalculates from a recorded snapshot, or matching runs would be
// reported.
std::int32_t HashOf(const Snapshot& snapshot) {
  std::int32_t hash = 0;
  for (const auto& [id, bytes] : snapshot) hash ^= SnapshotFormat::RotateXorHash(bytes);
  return hash;
}

std::string Base64(const Bytes& bytes) { return EncodeBase64(std::string(bytes.begin(), bytes.end())); }

// A record with recorded checkpoint "After" for `frames` frames: units 1 and 2, unit 2's value
// being the frame number.
ReplayRecord CheckPointRecord(int frames) {
  ReplayRecord record;
  // Five more input frames than hashes, so that playback can go on past the last recorded
  // checkpoint.
  for (int frame = 0; frame < frames + 5; ++frame) AddEvent(record, 0, frame, {});
  ReplayRecord::CheckPointData data;
  for (int frame = 0; frame < frames; ++frame) {
    const Snapshot snapshot{{1, Unit(1, 0)}, {2, Unit(2, static_cast<std::uint8_t>(frame))}};
    // Hashes and snapshots are matched by position, and the position is the frame number, so each
    // pass must add exactly one of both.
    data.add_frame_hashes(HashOf(snapshot));
    auto* shot = data.add_frame_snapshots();
    for (const auto& [id, bytes] : snapshot) shot->add_entities()->set_data(Base64(bytes));
  }
  auto* entry = record.add_check_points();
  entry->set_key("After");
  *entry->mutable_value() = data;
  return record;
}

// Binary mode keeps line ends as they were written, which the checks on exact positions need. A
// file that cannot be opened reads as empty text.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplayProxy, CheckPointsCompareDumpAndReportTheFirstMismatch) {
  Platform::ScopedDataFolder folder;
  const fs::path frames = folder.Path() / "Frames";
  CapturingLogSink log;
  ReplayInputProxy proxy{ReplayFile(CheckPointRecord(10)), frames};
  EXPECT_TRUE(fs::is_directory(frames));
  FrameInput* frame = nullptr;
  for (int f = 0; f < 3; ++f) {
    ASSERT_TRUE(proxy.NextFrame(frame));
    const Snapshot snapshot{{1, Unit(1, 0)}, {2, Unit(2, static_cast<std::uint8_t>(f))}};
    proxy.RecordCheckPoint("After", HashOf(snapshot), snapshot);
    proxy.RecordCheckPoint("Unknown", 123, snapshot);  // absent from the record: never compared
  }
  EXPECT_EQ(proxy.ComparedCheckPoints(), 3);
  EXPECT_FALSE(proxy.CheckPointDesync());
  EXPECT_TRUE(fs::exists(frames / "2-After.txt"));
  EXPECT_FALSE(fs::exists(frames / "0-Unknown.txt"));
  const std::string dump = ReadText(frames / "1-After.txt");
  EXPECT_EQ(dump.find('\n'), 12u) << dump;  // "# = " and eight hexadecimal digits
  EXPECT_EQ(dump.substr(0, 4), "# = ");
  EXPECT_NE(dump.find("Id = 1\n"), std::string::npos);
  EXPECT_LT(dump.find("Id = 1\n"), dump.find("Id = 2\n"));

  // Frame 3: unit 2 differs, unit 1 is gone and unit 5 is new.
  ASSERT_TRUE(proxy.NextFrame(frame));
  // The record holds units 1 and 2 for this frame, the latter with value 3, so one snapshot covers
  // a changed, a new and a missing unit.
  const Snapshot wrong{{2, Unit(2, 99)}, {5, Unit(5, 0)}};
  proxy.RecordCheckPoint("After", HashOf(wrong), wrong);
  EXPECT_TRUE(proxy.CheckPointDesync());
  ASSERT_TRUE(proxy.FirstMismatch());
  EXPECT_EQ(proxy.FirstMismatch()->Frame, 3);
  EXPECT_EQ(proxy.FirstMismatch()->Name, "After");
  EXPECT_TRUE(fs::exists(frames / "3-After.txt"));
  EXPECT_TRUE(fs::exists(frames / "3-After-old.txt"));
  const Snapshot recorded{{1, Unit(1, 0)}, {2, Unit(2, 3)}};
  const auto errors = log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  // The units of the live snapshot come first, in id order, and the recorded units it lacks
  // follow. Unit 2 has 99 against 3 in byte 4, unit 5 has no recorded partner, and unit 1 is left
  // over.
  EXPECT_EQ(errors[0], "2 differs from 2 on Difference in record byte 4\n5 is new\n1 is gone\n");
  EXPECT_EQ(errors[1], "CheckPoint After failed on frame 3: " + std::to_string(HashOf(wrong)) + " (actual) != " +
                           std::to_string(HashOf(recorded)) + " (expected). " + std::to_string(HashOf(recorded)) + " vs. " +
                           std::to_string(HashOf(wrong)));

  // Nothing is compared or dumped after the first mismatch.
  ASSERT_TRUE(proxy.NextFrame(frame));
  // An empty snapshot lacks both recorded units, so a comparison here would fail and add to the
  // two errors.
  proxy.RecordCheckPoint("After", 0, {});
  EXPECT_FALSE(fs::exists(frames / "4-After.txt"));
  EXPECT_EQ(log.Messages(LogLevel::Error).size(), 2u);
}

TEST(ReplayProxy, FramesPastTheRecordedHashesAndInconsistentHashes) {
  Platform::ScopedDataFolder folder;
  const fs::path frames = folder.Path() / "Frames";
  {
    // The recorded hash does not match its own snapshot: a warning, not a report.
    ReplayRecord record = CheckPointRecord(3);
    auto* data = record.mutable_check_points(0)->mutable_value();
    // Just the number changes, the snapshot beside it stays. The live hash differs from 4242, but
    // recalculating from the recorded snapshot gives the live value, so the number is what
    // disagrees and the run is not counted as a desync.
    data->set_frame_hashes(0, 4242);
    CapturingLogSink log;
    ReplayInputProxy proxy{ReplayFile(record), frames};
    FrameInput* frame = nullptr;
    ASSERT_TRUE(proxy.NextFrame(frame));
    const Snapshot same{{1, Unit(1, 0)}, {2, Unit(2, 0)}};
    proxy.RecordCheckPoint("After", HashOf(same), same);
    EXPECT_TRUE(log.Messages(LogLevel::Error).empty());
    const auto warnings = log.Messages(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string c = std::to_string(HashOf(same));
    EXPECT_EQ(warnings[0], "Snapshot inconsistent hashes:  4242 in snapshot, " + c + " is new calculated, " + c + " and " + c +
                               " is current");
  }
  {
    ReplayInputProxy proxy{ReplayFile(CheckPointRecord(2)), frames};
    FrameInput* frame = nullptr;
    for (int f = 0; f < 4; ++f) {
      ASSERT_TRUE(proxy.NextFrame(frame));
      const Snapshot snapshot{{1, Unit(1, 0)}, {2, Unit(2, static_cast<std::uint8_t>(f))}};
        proxy.RecordCheckPoint("After", f < 2 ? HashOf(snapshot) : 1, snapshot);  // frames 2, 3: no hash recorded
    }
    // The record has 2 + 5 = 7 input frames, so frames 2 and 3 still play. The hash 1 passed for
    // them is neither counted nor reported, and no dump is written.
    EXPECT_EQ(proxy.ComparedCheckPoints(), 2);
    EXPECT_FALSE(fs::exists(frames / "2-After.txt"));
    EXPECT_FALSE(proxy.CheckPointDesync());
  }
}

// A game recorded through the local proxy and played back from its archive replays the same
// commands in the same ticks.
TEST(ReplayProxy, RecordedGamePlaysBackTheSameCommands) {
  std::vector<std::string> recordedCalls;
  std::string archive;
  {
    Testing::SimulationFixture f;
    f.Actions.SetScriptingSystem(&f.Scripts);
    for (int tick = 0; tick < 12; ++tick) {
      // Commands are enqueued at ticks 1, 4, 7 and 10, and the UI action joins the one at tick 7,
      // so two kinds of input are recorded together.
      if (tick % 3 == 1) f.Input.EnqueueTextCommand("cmd " + std::to_string(tick), 1);
      if (tick == 7) f.Input.EnqueueUiAction(4);
      f.Step();
      // The mark after each step separates the calls of one tick from those of the next. Comparing
      // the two lists therefore checks the tick in which a call was made as well as the order.
      f.Scripts.Calls.push_back("tick " + std::to_string(f.Input.FrameCount()));
    }
    recordedCalls = f.Scripts.Calls;
    // Past this block just the archive and the list of calls remain, so the playback cannot draw
    // on any state of the recording game.
    archive = ReplayFile(f.Proxy.CreateReplayRecord()).ToArchive();
  }
  const auto file = ReplayFile::LoadFromMemory(archive, "mem");
  ASSERT_TRUE(file);
  Testing::SimulationFixture g;
  g.Actions.SetScriptingSystem(&g.Scripts);
  ReplayInputProxy proxy{*file, ""};
  g.Input.SetInputProxy(&proxy);
  for (int tick = 0; tick < 12; ++tick) {
    g.Input.EnqueueTextCommand("live commands are ignored", 1);
    g.Step();
    g.Scripts.Calls.push_back("tick " + std::to_string(g.Input.FrameCount()));
  }
  EXPECT_EQ(g.Scripts.Calls, recordedCalls);
  g.Input.SetInputProxy(&g.Proxy);
}

// Turns the determinism checkpoints on for the worlds built while it lives.
struct CheckPointsOn {
  CheckPointsOn() { Platform::Build::EnableDebugDeterministicLog = true; }
  // Sets the global switch to false and does not bring back an earlier value, so the lifetimes of
  // two of these must not overlap; the first to end would turn the checkpoints off for the other.
  ~CheckPointsOn() { Platform::Build::EnableDebugDeterministicLog = false; }
};

// A game of one unit that moves where its commands say, with both checkpoint systems running.
struct MovingUnitGame {
  // Must stay the first member. Members are built in order of declaration, so the switch is on
  // before the fixture builds its world, and it goes off after the fixture is gone.
  CheckPointsOn on;
  Testing::SimulationFixture f;
  Entity unit;
  MovingUnitGame() : unit(f.MakeUnit(10, 1)) {
    // Puts the unit on its target at once, without travel in between, so a changed target shows as
    // a changed position as soon as the action runs.
    f.Actions.SetHandler(ActionType::MoveToLocationCommand, [](ActionSystem& actions, const Action& a) {
      actions.EntityManager().SetComponentData(a.Entity, Components::PositionComponent(a.Target.Location));
    });
  }
  void Run(int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
      // The tick is used as x, so the moves go to (3, 0, 2) and (8, 0, 2), and the second can be
      // found in the record by its x of 8.
      if (tick == 3 || tick == 8) f.Input.EnqueueCommandMoveToLocationAction(unit, FVector(FP(tick), FP(0), FP(2)));
      f.Step();
    }
  }
};

TEST(ReplayProxy, CheckPointsOfARecordedGameMatchAndAChangedInputIsCaught) {
  ReplayRecord record;
  {
    MovingUnitGame game;
    game.Run(12);
    record = game.f.Proxy.CreateReplayRecord();
  }
  ASSERT_EQ(record.check_points_size(), 2);
  for (const auto& entry : record.check_points()) EXPECT_EQ(entry.value().frame_hashes_size(), 12) << entry.key();

  // Run enqueues its own moves here too, but the game reads from the replay proxy, so the moves
  // that count are those in the record. The results are returned by value because the proxy ends
  // with the call.
  const auto replay = [](const ReplayRecord& r) {
    MovingUnitGame game;
    ReplayInputProxy proxy{ReplayFile(r), "", std::make_shared<UnitSnapshotFormat>()};
    game.f.Input.SetInputProxy(&proxy);
    game.Run(12);
    game.f.Input.SetInputProxy(&game.f.Proxy);
    return std::pair{proxy.ComparedCheckPoints(), proxy.FirstMismatch()};
  };
  const auto [compared, mismatch] = replay(record);
  // Two checkpoints in each of the 12 frames.
  EXPECT_EQ(compared, 24);
  EXPECT_FALSE(mismatch);

  // The second move goes elsewhere: the checkpoint after the drain of the tick that runs it
  // fails, with the position as the difference.
  ReplayRecord changed = record;
  int changedFrame = -1;
  for (auto& event : *changed.mutable_inputs(0)->mutable_events()) {
    for (auto& input : *event.mutable_inputs()) {
      // The value 8 is exact in floating point, so plain equality finds it. The whole list is
      // searched because the test does not assume in which frame the command was recorded.
      if (input.has_command_move_to_location() && input.command_move_to_location().location().x() == 8.0f) {
        input.mutable_command_move_to_location()->mutable_location()->set_x(9.0f);
        changedFrame = event.frame();
      }
    }
  }
  ASSERT_GE(changedFrame, 0);
  CapturingLogSink log;
  const auto [comparedChanged, found] = replay(changed);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Frame, changedFrame);
  EXPECT_EQ(found->Name, "AfterActionCheckPointSystem");
  // Each earlier frame adds two comparisons. In the changed frame the first checkpoint still
  // passes and the second fails, and the failing one is counted too: a change in frame 8 would
  // give 18.
  EXPECT_EQ(comparedChanged, 2 * changedFrame + 2);
  const auto errors = log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);  // the report and the failure line
  EXPECT_NE(errors[0].find(" differs from "), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(" on PositionComponent: "), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace VORN::Engine::Simulation
