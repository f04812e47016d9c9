// The lobby link: line framing of the lobby's messages, the command texts, and the manager's
// routines against the loopback lobby and relay, including the ways they fail.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "platform/routines/Routine.h"
#include "tests/Engine/Simulation/MultiplayerLoopback.h"

namespace VORN::Engine::Multiplayer {
namespace {

// Test fixture that turns a GameServerClient's callbacks into plain text, so that a test compares
// one list of strings instead of many fields. The lobby writes to log and seen through lambdas
// that hold this, so both lists stand before it and are built first and destroyed last, and a
// Framing must not be copied or moved.
struct Framing {
  std::vector<std::string> log;
  std::vector<std::string> seen;
  GameServerClient lobby{[this](const std::string& line) { log.push_back(line); }};
  Framing() {
    lobby.OnGameServerConnected = [this](const std::string& id) { seen.push_back("connected " + id); };
    lobby.OnJoinRoom = [this](const std::string& id) { seen.push_back("joined " + id); };
    lobby.OnRoomInfoUpdate = [this](const RoomInfo& room) {
      // The id is optional, so a room without one shows as "-". A room r2 for four with two
      // players in it becomes "room r2 4 2".
      seen.push_back("room " + room.roomId.value_or("-") + " " + std::to_string(room.maxPlayers) + " " +
                     std::to_string(room.players.size()));
    };
    lobby.OnGameLaunch = [this](const std::string& game, const std::string& ip, std::int32_t port, const std::vector<PlayerInfo>& p) {
      seen.push_back("launch " + game + " " + ip + ":" + std::to_string(port) + " " + std::to_string(p.size()));
    };
  }
  // Hands over each read as the socket would deliver it and pumps once after the last, so a case
  // sees the outcome of all its reads together.
  void Feed(const std::vector<std::string>& reads) {
    for (const std::string& read : reads) lobby.HandleTcpJsonMessage(read);
    lobby.PumpMessages();
  }
};

// A line ends only at CR LF, wherever the reads happen to cut it. In the bare LF case both objects
// therefore form a single line, which is no valid JSON, and neither callback fires.
TEST(LobbyFraming, LinesAcrossReads) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> seen;
  };
  const std::string a = R"({"code":"gameServerConnected","playerId":"p1"})";
  const std::string b = R"({"code":"joinRoom","roomId":"r1"})";
  const Case cases[] = {
      {"two in one read", {a + "\r\n" + b + "\r\n"}, {"connected p1", "joined r1"}},
      {"split over two reads", {a.substr(0, 10), a.substr(10) + "\r\n"}, {"connected p1"}},
      {"CR and LF in different reads", {a + "\r", "\n" + b + "\r\n"}, {"connected p1", "joined r1"}},
      {"empty line between", {a + "\r\n\r\n" + b + "\r\n"}, {"connected p1", "joined r1"}},
      {"no CR LF yet", {a}, {}},
      {"bare LF is not an end", {a + "\n" + b + "\r\n"}, {}},
      {"one byte per read", {}, {"connected p1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new client for each case: the unfinished line of "no CR LF yet" would otherwise run into
    // the first read of the next case.
    Framing f;
    std::vector<std::string> reads = c.reads;
    // Empty reads mark the last case, whose reads are built here: the message and its CR LF, cut
    // into strings of one character.
    if (reads.empty()) {
      for (const char ch : a + "\r\n") reads.emplace_back(1, ch);
    }
    f.Feed(reads);
    EXPECT_EQ(f.seen, c.seen);
  }
}

TEST(LobbyFraming, MessagesAndTheirFailures) {
  Framing f;
  // Member names match in any case (ROOMID, ID), a null name and the unknown member x are
  // accepted, and the port may be text or a number.
  f.Feed({R"({"code":"roomInfo","gameName":"g","ROOMID":"r2","maxPlayers":4,"players":[{"ID":"a","name":null},{"id":"b"}],"x":1})"
          "\r\n",
          R"({"code":"launchGame","gameId":"g1","ip":"127.0.0.1","port":"4100","players":[{"id":"a"}]})"
          "\r\n",
          R"({"code":"launchGame","gameId":"g2","ip":"127.0.0.1","port":4101,"players":[]})"
          "\r\n"});
  EXPECT_EQ(f.seen, (std::vector<std::string>{"room r2 4 2", "launch g1 127.0.0.1:4100 1", "launch g2 127.0.0.1:4101 0"}));
  EXPECT_TRUE(f.log.empty());

  // Unparseable lines and bad members are logged with the player ids masked; the next line is
  // still handled. An unknown code is logged (masked) too, a known one without a callback dropped.
  f.seen.clear();
  // Of these eight lines the first five fail: broken JSON, a port with a letter, a port above
  // 65535, a number as room id, and an array instead of an object. The unknown code adds the sixth
  // log line, stopGame adds none, and the last line shows that reading goes on.
  f.Feed({"{\"playerId\":\"secret\" broken\r\n",
          R"({"code":"launchGame","gameId":"g","ip":"1.2.3.4","port":"80x","players":[]})"
          "\r\n",
          R"({"code":"launchGame","gameId":"g","ip":"1.2.3.4","port":70000,"players":[]})"
          "\r\n",
          R"({"code":"joinRoom","roomId":5})"
          "\r\n",
          "[1,2]\r\n",
          R"({"code":"surprise","playerId":"secret2"})"
          "\r\n",
          R"({"code":"stopGame"})"
          "\r\n",
          R"({"code":"joinRoom","roomId":"ok"})"
          "\r\n"});
  EXPECT_EQ(f.seen, (std::vector<std::string>{"joined ok"}));
  // Has to stop the test on a mismatch, since the checks below index the log up to 5.
  ASSERT_EQ(f.log.size(), 6u);
  // rfind with position 0 tests for a prefix: it can match nowhere but at the start.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.log[i].rfind("failed parsing tcp ", 0), 0u) << f.log[i];
  // This line never parsed, so the masking has to work on the raw text and cannot rely on a parsed
  // object.
  EXPECT_EQ(f.log[0].find("secret"), std::string::npos) << f.log[0];
  EXPECT_EQ(f.log[5], R"({"code":"surprise","playerId":"***"})");
}

// An endless line must neither grow the buffer without bound nor fill the log: it is logged once
// and skipped up to its CR LF, after which the next line counts again.
TEST(LobbyFraming, ALineWithoutEndIsCapped) {
  Framing f;
  const std::string chunk(1500, 'x');
  // With the limit of 65536 bytes that the log names, the loop runs until 196608 bytes are
  // reached: 132 chunks, 198000 bytes, without a single line end.
  for (std::size_t sent = 0; sent < 3 * GameServerClient::MaxLineBytes; sent += chunk.size()) f.lobby.HandleTcpJsonMessage(chunk);
  f.Feed({"tail of the long line\r\n" R"({"code":"joinRoom","roomId":"after"})" "\r\n"});
  EXPECT_EQ(f.seen, (std::vector<std::string>{"joined after"}));
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_NE(f.log[0].find("longer than 65536 bytes"), std::string::npos) << f.log[0];
  // A whole over-long line in one read is dropped as well.
  f.log.clear();
  f.seen.clear();
  // One byte over the limit, the shortest line that is too long. Here the end arrives in the same
  // read, so the length has to be checked on complete lines too.
  f.Feed({std::string(GameServerClient::MaxLineBytes + 1, 'y') + "\r\n" R"({"code":"joinRoom","roomId":"next"})" "\r\n"});
  EXPECT_EQ(f.seen, (std::vector<std::string>{"joined next"}));
  EXPECT_EQ(f.log.size(), 1u);
}

// The texts are compared whole, so the order of the fields counts as well. A field that is not set
// is written as null and not left out, while an empty tag stays "".
TEST(LobbyCommands, EveryFieldIsWritten) {
  RoomCmd room;
  room.cmd = "create";
  room.gameName = "Level";
  room.roomName = "caf\xc3\xa9";
  room.maxPlayers = 4;
  EXPECT_EQ(room.Serialize(),
            R"({"cmdCategory":"room","cmd":"create","roomId":null,"maxPlayers":4,"playerId":null,"gameName":"Level","roomName":"caf??"})");
  MatchmakeCmd ticket;
  ticket.cmd = "addTicket";
  ticket.poolName = ticket.gameName = "L";
  ticket.matchmakingTag = "";
  ticket.numPlayers = 2;
  ticket.players = {PlayerInfo{"p", std::nullopt}};
  EXPECT_EQ(ticket.Serialize(),
            R"({"cmdCategory":"matchmake","cmd":"addTicket","poolName":"L","gameName":"L","matchmakingTag":"","numPlayers":2,)"
            R"("players":[{"id":"p","name":null}]})");
  MetaCmd meta;
  meta.cmd = "initConnection";
  EXPECT_EQ(meta.Serialize(), R"({"cmdCategory":"meta","cmd":"initConnection","playerId":null})");
}

// Pumps the runner (one rendered frame each) until `done` or two minutes of wall-clock time,
// which only catch a hang.
template <class Done>
void PumpUntil(Platform::RoutineRunner& runner, Done done, std::chrono::milliseconds bound = std::chrono::milliseconds(120000)) {
  const auto end = std::chrono::steady_clock::now() + bound;
  // Running out of time is not reported here, so the caller has to check the condition or its
  // effects afterwards. The condition is tested before the first pump and once per round, and may
  // do work of its own.
  while (!done() && std::chrono::steady_clock::now() < end) {
    runner.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

using Testing::Loopback;

// Keeps what a routine reports at its end. The callback holds this, so an Outcome must stay in
// place until the routine has called it.
struct Outcome {
  // Tells a routine that is still waiting from one that has failed; success is false in both
  // cases.
  bool called = false;
  bool success = false;
  std::string reason;
  MultiplayerManager::ResultCallback Callback() {
    return [this](bool ok, const std::string& why) {
      called = true;
      success = ok;
      reason = why;
    };
  }
};

TEST(LobbyLoopback, RoomGameWithTwoPlayers) {
  Testing::LoopbackRelay relay;
  Testing::LoopbackLobby lobby;
  lobby.RelayPort = relay.Port();
  MultiplayerManager host(Loopback(lobby));
  MultiplayerManager guest(Loopback(lobby));
  std::vector<RoomInfo> rooms;
  Outcome hostResult, guestResult;
  Platform::RoutineRunner runner;
  runner.Start(host.ConnectAndPlay(nullptr, nullptr, nullptr, hostResult.Callback()));
  // The client and its player id come only with the lobby's answer, so the room is created after
  // both are there.
  PumpUntil(runner, [&] { return host.Client() && !host.Client()->PlayerId.empty(); });
  host.CreateRoom("Level", "Room", 2);
  PumpUntil(runner, [&] { return !host.Client()->RoomId.empty(); });
  EXPECT_TRUE(host.IsGameHost());

  runner.Start(guest.ConnectAndPlay([&](const std::vector<RoomInfo>& list) { rooms = list; }, nullptr, nullptr,
                                    guestResult.Callback()));
  PumpUntil(runner, [&] { return !rooms.empty(); });
  // Guards the access to rooms[0] below, which would be out of range if the wait had timed out.
  ASSERT_EQ(rooms.size(), 1u);
  guest.JoinRoom(*rooms[0].roomId);
  PumpUntil(runner, [&] { return !guest.Client()->RoomId.empty(); });
  EXPECT_FALSE(guest.IsGameHost());
  host.StartGame();
  // The callbacks report the launch, not the joining of a room, so both stay uncalled until the
  // host starts the game.
  PumpUntil(runner, [&] { return hostResult.called && guestResult.called; });
  ASSERT_TRUE(hostResult.success) << hostResult.reason;
  ASSERT_TRUE(guestResult.success) << guestResult.reason;
  EXPECT_EQ(host.PlayerPosition(), 1);
  EXPECT_EQ(guest.PlayerPosition(), 2);  // launched with the port as text
  EXPECT_EQ(host.GameId(), guest.GameId());
  EXPECT_TRUE(guest.Started());
  // A successful launch does not mean that the relay has already read the clients' datagrams, so
  // their arrival is waited for separately.
  PumpUntil(runner, [&] { return relay.ClientCount() == 2; });
  EXPECT_EQ(relay.ClientCount(), 2);

  // Finish sends exactly one "stop"; the lobby's "stopGame" appends the finishing frame.
  runner.Start(host.Finish());
  // The condition itself pumps the host's messages, so that "stopGame" is handled. No relay frame
  // is emitted in this test, so the finishing frame lands at the front, as frame 0.
  PumpUntil(runner, [&] {
    host.PumpMessages();
    for (int k = 0; k < 2; ++k) {
      Simulation::FrameInput frame;
      if (host.Client()->TryGetFrameInput(k, frame)) return true;
    }
    return false;
  });
  int stops = 0;
  for (const Json& command : lobby.Received()) stops += command["cmd"] == "stop";
  EXPECT_EQ(stops, 1);
  Simulation::FrameInput finishing;
  ASSERT_TRUE(host.Client()->TryGetFrameInput(0, finishing));
  // Only the host finished, so the set holds its position 1 and not the guest's 2.
  EXPECT_EQ(finishing.FinishedPlayers, (std::set<std::int32_t>{1}));
  // Every command carried every field of its kind.
  for (const Json& command : lobby.Received()) {
    const std::string category = command["cmdCategory"];
    // Fields that are null count too, because they are written. The room and matchmake commands
    // have seven fields each, the meta command three.
    const std::size_t fields = category == "room" ? 7u : category == "meta" ? 3u : 7u;
    EXPECT_EQ(command.size(), fields) << command.dump();
  }
}

TEST(LobbyLoopback, MatchmakingAndReconnect) {
  Testing::LoopbackRelay relay;
  Testing::LoopbackLobby lobby;
  lobby.RelayPort = relay.Port();
  MultiplayerManager a(Loopback(lobby));
  MultiplayerManager b(Loopback(lobby));
  a.OverridingLevel = b.OverridingLevel = [] { return std::optional<std::string>("Level"); };
  Outcome ra, rb;
  Platform::RoutineRunner runner;
  runner.Start(a.Matchmake(nullptr, ra.Callback()));
  runner.Start(b.Matchmake(nullptr, rb.Callback()));
  PumpUntil(runner, [&] { return ra.called && rb.called; });
  ASSERT_TRUE(ra.success) << ra.reason;
  ASSERT_TRUE(rb.success) << rb.reason;
  EXPECT_EQ(a.GameId(), "game-match");
  // The ticket went out only after the player id had arrived.
  const auto received = lobby.Received();
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (received[i]["cmd"] != "addTicket") continue;
    // An id that was not yet known would have been written as null.
    EXPECT_TRUE(received[i]["players"][0]["id"].is_string());
    EXPECT_EQ(received[i]["poolName"], "Level");
    EXPECT_EQ(received[i]["numPlayers"], 2);
  }

  const std::string id = a.Client()->PlayerId;
  MultiplayerManager again(Loopback(lobby));
  Outcome rr;
  // A third manager takes up the first one's player id and has to get the same position in the
  // running game.
  runner.Start(again.Reconnect(true, id, nullptr, rr.Callback()));
  PumpUntil(runner, [&] { return rr.called; });
  EXPECT_TRUE(rr.success) << rr.reason;
  EXPECT_EQ(again.PlayerPosition(), a.PlayerPosition());
}

TEST(LobbyLoopback, RoutinesReportFailureInsteadOfWaiting) {
  Platform::RoutineRunner runner;
  {  // nothing listens
    // A lobby is opened only to learn a free port and is destroyed at once, which leaves a port
    // where nobody listens.
    std::uint16_t closedPort = 0;
    {
      Testing::LoopbackLobby gone;
      closedPort = gone.Port();
    }
    LobbySettings settings;
    settings.Production = {"127.0.0.1", closedPort};
    MultiplayerManager manager(settings);
    Outcome result;
    runner.Start(manager.ConnectAndPlay(nullptr, nullptr, nullptr, result.Callback()));
    // No pump comes before this check: Start already runs the routine to its first wait, and a
    // refused connection is reported before that.
    EXPECT_TRUE(result.called);
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.reason.find("Cannot connect to the lobby"), std::string::npos) << result.reason;
  }
  {  // no lobby host set
    MultiplayerManager manager;
    Outcome result;
    runner.Start(manager.Matchmake(nullptr, result.Callback()));
    EXPECT_TRUE(result.called);
    EXPECT_EQ(result.reason, "No lobby host is set.");
  }
  {  // a lobby that never answers: the player id does not come within the time-out
    Testing::LoopbackLobby lobby;
    lobby.Silent = true;
    MultiplayerManager manager(Loopback(lobby));
    // The manager reads this variable as its clock, so the time-out is tested without waiting for
    // it. At 0 the five pumps must not end the routine; at 100 the 15 seconds are over.
    double now = 0;
    manager.Clock = [&] { return now; };
    Outcome result;
    runner.Start(manager.Matchmake(nullptr, result.Callback()));
    for (int i = 0; i < 5 && !result.called; ++i) runner.Pump();
    EXPECT_FALSE(result.called);
    now = 100;
    runner.Pump();
    EXPECT_TRUE(result.called);
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.reason.find("gave no player id within 15 seconds"), std::string::npos) << result.reason;
  }
  {  // the lobby hangs up while the room waits for its launch
    Testing::LoopbackLobby lobby;
    MultiplayerManager manager(Loopback(lobby));
    Outcome result;
    runner.Start(manager.ConnectAndPlay(nullptr, nullptr, nullptr, result.Callback()));
    // Hanging up before the player id has arrived would test a failed connection instead of a lost
    // one.
    PumpUntil(runner, [&] { return !manager.Client()->PlayerId.empty(); });
    lobby.Hangup();
    PumpUntil(runner, [&] { return result.called; });
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.reason.find("closed the connection"), std::string::npos) << result.reason;
  }
  {  // launched without this player
    Testing::LoopbackLobby lobby;
    MultiplayerManager manager(Loopback(lobby));
    Outcome result;
    runner.Start(manager.Reconnect(false, "stranger", nullptr, result.Callback()));
    PumpUntil(runner, [&] { return !manager.Client()->PlayerId.empty(); });
    // Calls the launch callback directly, without the lobby, with a list that names only
    // "someone", so that "stranger" finds no position of its own.
    manager.Client()->OnGameLaunch("g", "127.0.0.1", 4000, {PlayerInfo{"someone", std::nullopt}});
    PumpUntil(runner, [&] { return result.called; });
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.reason, "The launched game does not list this player.");
  }
}

}  // namespace
}  // namespace VORN::Engine::Multiplayer
