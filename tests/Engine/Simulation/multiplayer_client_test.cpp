// The lockstep client without sockets: relay frames fed straight into OnGameUpdate, frames
// consumed through NextFrame, and the records and texts it produces.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>

#include "Engine/Simulation/Actions/SimulationErrors.h"
#include "Engine/Simulation/Multiplayer/MultiplayerClient.h"
#include "Engine/Simulation/Multiplayer/MultiplayerInputProxy.h"
#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/ReplayInputProxy.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Multiplayer {
namespace {

using Simulation::EncodeBase64;

// One upload of a player, as the relay carries it.
std::string Upload(std::int32_t frame, std::int64_t timestamp, const std::vector<std::string>& commands) {
  ::vorn::engine::proto::InputDataEvent event;
  // The frame number inside the upload is separate from the relay's frame key, and the two may
  // differ, as the replay test shows.
  event.set_frame(frame);
  event.set_timestamp(timestamp);
  // Each command becomes an input of its own, so their order in the list is the order they are
  // read back in.
  for (const auto& c : commands) event.add_inputs()->mutable_text_command()->set_command(c);
  std::string bytes;
  event.SerializeToString(&bytes);
  return EncodeBase64(bytes);
}

Json Frames(std::initializer_list<int> ids) {
  Json data = Json::object();
  // An empty object is a frame in which no player uploaded anything. It still counts as received.
  for (const int id : ids) data[std::to_string(id)] = Json::object();
  return Json{{"cmd", "gameUpdates"}, {"data", data}};
}

// A client launched as the second of two players; its uploads go to a socket nobody reads.
struct ClientFixture {
  asio::io_context io;
  // Port 0 lets the system choose a free port, which the launch below reads back, so test runs
  // side by side do not collide.
  asio::ip::udp::socket sink{io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  // Declared before the client, whose callback writes to it. Members are destroyed in reverse
  // order, so a line logged while the client shuts down still has a live vector.
  std::vector<std::string> log;
  MultiplayerClient client{[this](const std::string& line) { log.push_back(line); }};
  explicit ClientFixture(int players = 2) {
    // A fixed clock makes every elapsed time exact: an upload stamped 999000 is 1000 ms old.
    client.Now = [] { return std::int64_t{1000000}; };
    client.PlayerId = "me";
    // This player comes second, so its position is 2, counted from one. The player keys in relay
    // frames count from zero, so its own uploads are under "1".
    std::vector<PlayerInfo> list = {PlayerInfo{"other", std::nullopt}, PlayerInfo{"me", std::nullopt}};
    for (int i = 2; i < players; ++i) list.push_back(PlayerInfo{"p" + std::to_string(i), std::nullopt});
    client.OnGameLaunch("game", "127.0.0.1", sink.local_endpoint().port(), list);
    EXPECT_EQ(client.PlayerPosition, 2);
    EXPECT_TRUE(client.IsMultiplayerServerConnected);
    // Drops the lines of the launch, so that tests can compare the log as a whole.
    log.clear();
  }
  // Flattens the commands of one zero-based player key in stored order. A key without inputs gives
  // an empty list.
  std::vector<std::string> Commands(const Simulation::FrameInput& frame, int key) {
    std::vector<std::string> out;
    for (const auto& [k, list] : frame.PlayerInputs) {
      if (k != key) continue;
      for (const auto& input : list) out.push_back(input.text_command().command());
    }
    return out;
  }
};

TEST(MultiplayerClient, MultiplierFollowsTheBacklog) {
  struct Case {
    int frames;
    float multiplier;
    const char* line;
  };
  // Nothing is consumed in these cases, so the backlog equals the number of frames fed. The
  // expected line is null for backlogs up to 2, where the client has to stay silent.
  const Case cases[] = {
      {0, 1.05f, nullptr}, {1, 1.05f, nullptr}, {2, 1.15f, nullptr}, {3, 1.3f, "unconsumed buffer 3 with multiplier 1.3"},
      {5, 1.3f, "unconsumed buffer 5 with multiplier 1.3"},          {11, 4.0f, "unconsumed buffer 11 with multiplier 4"},
      {40, 10.0f, "unconsumed buffer 40 with multiplier 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    // A new client for each case, since a backlog left over from the previous one would change the
    // result.
    ClientFixture f;
    Json data = Json::object();
    for (int k = 0; k < c.frames; ++k) data[std::to_string(k)] = Json::object();
    f.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", data}});
    // Cleared right before the call, so the line compared below can only come from
    // FrameRateMultiplier itself.
    f.log.clear();
    EXPECT_FLOAT_EQ(f.client.FrameRateMultiplier(), c.multiplier);
    EXPECT_EQ(f.log, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
  }
}

TEST(MultiplayerClient, GapsAreRecordedAndTheSimulationWaitsForTheMissingFrame) {
  ClientFixture f;
  for (int k = 0; k < 5; ++k) f.client.OnGameUpdate(Frames({k}));
  EXPECT_EQ(f.client.BufferedLatestFrameId(), 4);
  EXPECT_TRUE(f.client.LossRecords().empty());
  // Frames 5 and 6 are skipped. The latest id stays at 4 because it marks the end of the unbroken
  // run, not the highest id received.
  f.client.OnGameUpdate(Frames({7, 8}));
  EXPECT_EQ(f.client.BufferedLatestFrameId(), 4);
  // 5 is the first id missing and 8 the newest one in the update. The five updates before, each
  // following on the last, left no record.
  EXPECT_EQ(f.client.LossRecords(), (std::vector<LossRecord>{{0, 5, 8}}));
  Simulation::FrameInput* frame = nullptr;
  for (int k = 0; k < 5; ++k) ASSERT_TRUE(f.client.NextFrame(frame)) << k;
  EXPECT_FALSE(f.client.NextFrame(frame));  // frame 5 has not arrived
  EXPECT_EQ(f.client.NextFrameId(), 5);
  EXPECT_TRUE(f.client.LossRecords().empty());  // went out with the first consumed frame's upload
  f.client.OnGameUpdate(Frames({5, 6}));
  // Filling the hole moves the latest id from 4 straight to 8: frames 7 and 8 were kept while they
  // waited.
  EXPECT_EQ(f.client.BufferedLatestFrameId(), 8);
  EXPECT_TRUE(f.client.NextFrame(frame));
}

TEST(MultiplayerClient, RelayFramesAreReadAndHostileOnesRefused) {
  ClientFixture f;
  // Keys of both players, two uploads for one player, the data as a JSON text, a repeat that
  // replaces the frame.
  Json data = Json::object();
  // Player 0 has two uploads in this one frame and the local player has one with timestamp 0.
  data["0"] = Json{{"0", Json::array({Upload(0, 5, {"a"}), Upload(0, 6, {"b", "c"})})}, {"1", Json::array({Upload(0, 0, {"mine"})})}};
  f.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", data.dump()}});
  Json again = Json::object();
  again["1"] = Json{{"0", Json::array({Upload(1, 7, {"old"})})}};
  f.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", again}});
  // Frame 1 comes a second time before it is consumed, with other content, so the test can tell
  // replacing from merging.
  again["1"] = Json{{"0", Json::array({Upload(1, 8, {"new"})})}};
  f.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", again}});

  Simulation::FrameInput* frame = nullptr;
  ASSERT_TRUE(f.client.NextFrame(frame));
  // The commands of both uploads are joined in the order of the array.
  EXPECT_EQ(f.Commands(*frame, 0), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(f.Commands(*frame, 1), (std::vector<std::string>{"mine"}));
  // There is one timestamp per upload, not per command: three commands, two timestamps.
  EXPECT_EQ(frame->PlayerInputTimestamps[0].second, (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(f.client.GetPlayerInputLatencies(*frame), std::optional(std::vector<std::int64_t>{}));  // timestamp 0 is skipped
  ASSERT_TRUE(f.client.NextFrame(frame));
  EXPECT_EQ(f.Commands(*frame, 0), (std::vector<std::string>{"new"}));

  // Frame ids outside 0 .. next + MaxFrameLead are dropped with a line, the others kept.
  f.log.clear();
  // Two frames are consumed by now, so this is 2 + MaxFrameLead, the highest id still accepted.
  const int lead = f.client.NextFrameId() + MultiplayerClient::MaxFrameLead;
  Json far = Json::object();
  // Of the eight ids only 2 and lead pass. 99999999999 does not even fit into 32 bits, and lead +
  // 1 is the first id beyond the limit.
  for (const std::string& id : std::vector<std::string>{"2", "-1", "2000000000", "99999999999", "abc", "", std::to_string(lead + 1),
                                                     std::to_string(lead)}) {
    far[id] = Json::object();
  }
  f.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", far}});
  EXPECT_EQ(f.log.size(), 6u);  // one line per dropped id
  EXPECT_TRUE(f.client.NextFrame(frame));  // frame 2 arrived
  Simulation::FrameInput stored;
  // The limit itself is included; the next check shows that one more is out.
  EXPECT_TRUE(f.client.TryGetFrameInput(lead, stored));
  EXPECT_FALSE(f.client.TryGetFrameInput(lead + 1, stored));

  // A frame that cannot be read ends the update there; frames before it stay.
  struct Bad {
    const char* name;
    Json frame;
  };
  // With two players the valid keys are 0 and 1, so "2" is the first one out of range. The other
  // cases break one layer each: the Base64 text, the event inside it, the type of the upload and
  // the type of the frame.
  const Bad bad[] = {
      {"player key of no player", Json{{"2", Json::array()}}},
      {"negative player key", Json{{"-1", Json::array()}}},
      {"not base64", Json{{"0", Json::array({"%%%"})}}},
      {"not an input event", Json{{"0", Json::array({EncodeBase64("\xff\xff\xff")})}}},
      {"upload not a text", Json{{"0", Json::array({7})}}},
      {"frame not an object", Json::array()},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    ClientFixture g;
    Json data2 = Json::object();
    data2["0"] = Json::object();
    // The bad frame sits between two good ones, so the checks can tell what was read before it
    // from what follows.
    data2["1"] = b.frame;
    data2["2"] = Json::object();
    g.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", data2}});
    ASSERT_EQ(g.log.size(), 1u);
    // rfind with position 0 matches only at the start of the line. The rest is the reason, which
    // differs from case to case and is left open.
    EXPECT_EQ(g.log[0].rfind("failed parsing game update message : ", 0), 0u) << g.log[0];
    EXPECT_TRUE(g.client.TryGetFrameInput(0, stored));
    EXPECT_FALSE(g.client.TryGetFrameInput(1, stored));
    // Frame 2 is well formed but is lost with the rest of the update.
    EXPECT_FALSE(g.client.TryGetFrameInput(2, stored));
  }
  // Here the update as a whole is unusable: no data, data that is a number, and a text that does
  // not parse. Each ends in the same single log line, and no exception leaves OnGameUpdate.
  for (const Json& message : {Json{{"cmd", "gameUpdates"}}, Json{{"cmd", "gameUpdates"}, {"data", 5}},
                              Json{{"cmd", "gameUpdates"}, {"data", "{not json"}}}) {
    ClientFixture g;
    g.client.OnGameUpdate(message);
    ASSERT_EQ(g.log.size(), 1u);
    EXPECT_EQ(g.log[0].rfind("failed parsing game update message : ", 0), 0u);
  }
}

// Differences of timestamps the relay hands back: exact within the last hour, unknown in the
// future or further back, and never an overflow (the sanitizer build checks that).
TEST(MultiplayerClient, ElapsedTimeIsKnownOnlyForTheLastHour) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The limit is inclusive: an age of MaxElapsedMs is returned, one millisecond more is unknown.
  // kMax with kMin is the pair whose plain difference does not fit into 64 bits, so the range has
  // to be settled without it. Negative clock values are fine, since only the distance counts: -10
  // and -20 give 10.
  const struct {
    std::int64_t now, timestamp;
    std::optional<std::int64_t> elapsed;
  } cases[] = {
      {1000000, 999400, 600},         {1000000, 1000000, 0},       {1000000, 1000001, std::nullopt},
      {1000000, 1000000 - MaxElapsedMs, MaxElapsedMs},             {1000000, 1000000 - MaxElapsedMs - 1, std::nullopt},
      {1000000, kMin, std::nullopt},  {kMax, kMin, std::nullopt},  {kMin, kMax, std::nullopt},
      {kMax, kMax - 5, 5},            {kMin + 5, kMin, 5},         {-10, -20, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ElapsedSince(c.now, c.timestamp), c.elapsed) << c.now << " " << c.timestamp;
  }
}

// A ping echo gives the round trip only when its timestamp can be one this client sent; a
// forged one leaves the last round trip as it was. The latencies of a frame leave out upload
// times of the local player that cannot be real.
TEST(MultiplayerClient, ForgedRelayTimestampsGiveNoRoundTripOrLatency) {
  ClientFixture f;
  MultiplayerServerClient& relay = f.client.Relay();
  // The clock stands at 1000000, so this echo is 250 ms old.
  relay.HandleUdpDatagram(R"({"cmd":"ping","timestamp":999750})");
  EXPECT_EQ(relay.Latency(), 250);
  EXPECT_EQ(f.log, std::vector<std::string>{"udp round trip lantecy: 250ms"});
  // In order: both ends of the signed 64-bit range, a number that fits only unsigned, one
  // millisecond in the future, and an age of 4600000 ms, above the hour's 3600000.
  for (const char* forged : {"-9223372036854775808", "9223372036854775807", "18446744073709551615", "1000001", "-3600000"}) {
    f.log.clear();
    relay.HandleUdpDatagram(std::string(R"({"cmd":"ping","timestamp":)") + forged + "}");
    EXPECT_EQ(relay.Latency(), 250) << forged;
    // The line repeats the number just as it was sent, even the one too large for a signed 64-bit
    // value.
    EXPECT_EQ(f.log, std::vector<std::string>{std::string("udp round trip unknown: the echoed timestamp ") + forged +
                                              " is in the future or more than an hour old"});
  }

  Json data = Json::object();
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Four uploads under the local player's key, of which only the one at 999000 lies within the
  // last hour.
  data["0"] = Json{{"1", Json::array({Upload(0, kMin, {"a"}), Upload(0, 999000, {"b"}), Upload(0, 2000000, {"c"}),
                                      Upload(0, std::numeric_limits<std::int64_t>::max(), {"d"})})}};
  f.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", data}});
  Simulation::FrameInput* frame = nullptr;
  ASSERT_TRUE(f.client.NextFrame(frame));
  EXPECT_EQ(f.Commands(*frame, 1), (std::vector<std::string>{"a", "b", "c", "d"}));  // the commands all stand
  // Uploads without a usable time are left out, not reported as 0, so one entry of 1000000 -
  // 999000 = 1000 remains.
  EXPECT_EQ(f.client.GetPlayerInputLatencies(*frame), std::optional(std::vector<std::int64_t>{1000}));
}

TEST(MultiplayerClient, StopAppendsTheFinishingFrameAfterTheUnconsumedOnes) {
  ClientFixture f;
  Json data = Json::object();
  for (int k = 0; k < 10; ++k) data[std::to_string(k)] = Json::object();
  f.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", data}});
  // The game stops while all ten frames are still waiting. They have to come out first, unchanged,
  // or the simulation would end early.
  f.client.OnGameStop();
  Simulation::FrameInput* frame = nullptr;
  for (int k = 0; k < 10; ++k) {
    ASSERT_TRUE(f.client.NextFrame(frame));
    EXPECT_TRUE(frame->FinishedPlayers.empty());
  }
  // The eleventh frame never came from the relay; stopping the game added it.
  ASSERT_TRUE(f.client.NextFrame(frame));
  // The number is the player's position, counted from one, and not the zero-based key of the relay
  // frames.
  EXPECT_EQ(frame->FinishedPlayers, (std::set<std::int32_t>{2}));
}

TEST(MultiplayerClient, LaunchWithoutThisPlayerFails) {
  std::vector<std::string> log;
  MultiplayerClient client([&](const std::string& line) { log.push_back(line); });
  client.PlayerId = "me";
  client.OnGameLaunch("g", "127.0.0.1", 4000, {PlayerInfo{"a", std::nullopt}, PlayerInfo{"b", std::nullopt}});
  // Positions start at 1, so 0 means the player was not found.
  EXPECT_EQ(client.PlayerPosition, 0);
  EXPECT_FALSE(client.Started);
  EXPECT_FALSE(client.IsMultiplayerServerConnected);
  // ASSERT, because the next line dereferences the optional and must not run when it is empty.
  ASSERT_TRUE(client.LaunchFailure);
  EXPECT_EQ(*client.LaunchFailure, "The launched game does not list this player.");
  Simulation::FrameInput* frame = nullptr;
  EXPECT_FALSE(client.NextFrame(frame));

  MultiplayerClient badAddress([&](const std::string& line) { log.push_back(line); });
  badAddress.PlayerId = "me";
  // The player is listed this time, so the failure comes from the address: a host name where the
  // other launches pass a numeric one.
  badAddress.OnGameLaunch("g", "relay.example", 4000, {PlayerInfo{"me", std::nullopt}});
  EXPECT_TRUE(badAddress.LaunchFailure);
  EXPECT_FALSE(badAddress.Started);
}

TEST(MultiplayerClient, ReplayRecordHasOnePlayerInputPerPlayerAndPlaysAt32) {
  ClientFixture f(3);
  Json data = Json::object();
  data["0"] = Json{{"2", Json::array({Upload(0, 1, {"c0"})})}};
  data["1"] = Json::object();
  // Frame 2 is left out on purpose, and the uploads in frame 3 carry the number 2 of their own.
  data["3"] = Json{{"0", Json::array({Upload(2, 2, {"a3"})})}, {"1", Json::array({Upload(2, 3, {"b3"})})}};
  f.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", data}});

  MultiplayerManager manager;
  MultiplayerInputProxy proxy(manager, {});
  EXPECT_EQ(proxy.ReplayData().frame_rate(), 32);
  EXPECT_EQ(proxy.GetTargetFrameRate(), 32);
  const ReplayRecord record = f.client.CreateReplayRecord(proxy.ReplayData());
  // One entry per player in the order of the keys, so entry 2 holds the upload of key "2" in frame
  // 0.
  ASSERT_EQ(record.inputs_size(), 3);
  EXPECT_EQ(record.inputs(0).events_size(), 1);
  // The event gets the relay's frame, 3, and not the 2 written in the upload, because the replay
  // has to apply the input when the game did.
  EXPECT_EQ(record.inputs(0).events(0).frame(), 3);
  EXPECT_EQ(record.inputs(2).events(0).frame(), 0);
  Simulation::ReplayInputProxy replay{Simulation::ReplayFile(record), ""};
  EXPECT_EQ(replay.GetTargetFrameRate(), 32);
  // The count is the last frame plus one, 3 + 1 = 4, so the frame that never arrived is counted
  // too.
  EXPECT_EQ(replay.FrameCount(), 4);

  // Frames after the last upload still count: the replay plays them too.
  Json quiet = Json::object();
  quiet["4"] = Json::object();
  quiet["5"] = Json::object();
  f.client.OnGameUpdate(Json{{"cmd", "gameUpdates"}, {"data", quiet}});
  const ReplayRecord longer = f.client.CreateReplayRecord(proxy.ReplayData());
  // Two quiet frames add only one event to player 0. It has no inputs and sits at the last frame,
  // 5, just to carry the length, which gives 5 + 1 = 6 frames.
  ASSERT_EQ(longer.inputs(0).events_size(), 2);
  EXPECT_EQ(longer.inputs(0).events(1).frame(), 5);
  EXPECT_EQ(longer.inputs(0).events(1).inputs_size(), 0);
  EXPECT_EQ(Simulation::ReplayInputProxy(Simulation::ReplayFile(longer), "").FrameCount(), 6);

  // Scripts may not read outside values; saving without a game writes an empty multiplayer replay.
  std::string text;
  EXPECT_THROW(proxy.DequeueTriggerData("k", text), Simulation::SimulationError);
  // Gives the test a data folder of its own, and has to exist before SaveReplay writes into it.
  Platform::ScopedDataFolder folder;
  // The file name is built from this clock, so it is fixed here. tm_year counts from 1900 and
  // tm_mon from 0: 124 and an untouched month become 2024 and 01 in the name.
  proxy.LocalTime = [] {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mday = 2;
    return t;
  };
  proxy.SaveReplay();
  EXPECT_TRUE(std::filesystem::exists(folder.Path() / "Replays" / "Multiplayer" / "20240102T000000.replay"));
}

TEST(MultiplayerTexts, Base64AndMaskedPlayerIds) {
  // Lengths 0 to 4 run through every padding: none, two signs, one, none, and two again in the
  // second group. The last input yields slashes and has a zero byte at its end.
  for (auto [in, out] : {std::pair{"", ""}, std::pair{"f", "Zg=="}, std::pair{"fo", "Zm8="}, std::pair{"foo", "Zm9v"},
                         std::pair{"foob", "Zm9vYg=="}, std::pair{"\xff\xfe\x00", "//4A"}}) {
    // strlen would stop at the zero byte and give 2, so the length of that input is given as 3.
    EXPECT_EQ(EncodeBase64(std::string(in, in[0] == '\xff' ? 3 : std::strlen(in))), out);
  }
  struct Case {
    const char* in;
    const char* out;
  };
  // Masking works on the text and keeps its spacing. Keys match in any letter case, an escaped
  // quote does not end a value, and only text values are replaced, so null and 5 stay. A value cut
  // off in the middle is masked and closed with a quote, while "id" without a colon after it is no
  // key.
  const Case cases[] = {
      {R"({"code":"x","playerId":"secret"})", R"({"code":"x","playerId":"***"})"},
      {R"({"PLAYERID" : "se\"cret","roomId":"r"})", R"({"PLAYERID" : "***","roomId":"r"})"},
      {R"({"players":[{"id":"a","name":"n"},{"id":"b"}]})", R"({"players":[{"id":"***","name":"n"},{"id":"***"}]})"},
      {R"({"playerId":null,"id":5})", R"({"playerId":null,"id":5})"},
      {R"({"playerId":"cut)", R"({"playerId":"***")"},
      {R"(not json "id")", R"(not json "id")"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPlayerIds(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace VORN::Engine::Multiplayer
