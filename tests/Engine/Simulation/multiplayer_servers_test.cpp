// The multiplayer client against the lobby and relay stand-ins that `vorn serve` runs (the relay
// on its own clock): matchmaking and rooms, a full room, frames that carry every player's
// commands exactly once through a lossy, reordering relay, a player who leaves, and what the
// servers do with bytes that are not their protocol.
#include <gtest/gtest.h>

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"
#include "platform/routines/Routine.h"
#include "platform/servers/MultiplayerServers.h"

namespace VORN::Engine::Multiplayer {
namespace {

using Platform::Servers::MultiplayerServers;
using Platform::Servers::RelayServerOptions;

// Two minutes of real time only catch a hang: a loaded machine answers late, never wrongly.
bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

LobbySettings LobbyOf(MultiplayerServers& servers) { return *LobbySettings::FromAddress(servers.Lobby().Address()); }

// Managers that matchmake through the servers, their routines pumped by one runner.
struct Players {
  explicit Players(MultiplayerServers& servers, int count) {
    for (int i = 0; i < count; ++i) {
      managers.push_back(std::make_unique<MultiplayerManager>(LobbyOf(servers)));
      managers.back()->Log = [this](const std::string& line) { log.push_back(line); };
      managers.back()->OverridingLevel = [] { return std::optional<std::string>("duel"); };
    }
  }
  void Matchmake() {
    for (auto& manager : managers) {
      runner.Start(manager->Matchmake(nullptr, [this](bool ok, const std::string& why) {
        EXPECT_TRUE(ok) << why;
        ++launched;
      }));
    }
  }
  bool Pump(const std::function<bool()>& done) {
    return WaitUntil([&] {
      runner.Pump();
      return done();
    });
  }
  MultiplayerClient& Client(int i) { return *managers[static_cast<std::size_t>(i)]->Client(); }

  std::vector<std::unique_ptr<MultiplayerManager>> managers;
  std::vector<std::string> log;
  Platform::RoutineRunner runner;
  int launched = 0;
};

// Consumes frames as a game would, recording each player's text commands as the frames show them.
struct Consumer {
  explicit Consumer(MultiplayerClient& c) : client(c) {}
  void Drain() {
    Simulation::FrameInput* frame = nullptr;
    while (client.NextFrame(frame)) {
      std::string line;
      for (const auto& [key, inputs] : frame->PlayerInputs) {
        for (const auto& input : inputs) line += std::to_string(key) + ":" + input.text_command().command() + " ";
      }
      frames.push_back(line);
    }
  }
  MultiplayerClient& client;
  std::vector<std::string> frames;  // per consumed frame, the commands it carried
};

void Say(MultiplayerClient& client, const std::string& text) {
  Simulation::OneInput input;
  input.mutable_text_command()->set_command(text);
  client.RecordInput(input);
  client.UploadLocalInput(std::nullopt, std::nullopt);
}

TEST(MultiplayerServers, AMatchOfTwoRunsOnTheRelaysClockThroughLossAndReordering) {
  struct Case {
    const char* name;
    int lossPercent;
    bool reorder;
  };
  for (const Case c : {Case{"a good network", 0, false}, Case{"loss and reordering", 25, true}}) {
    SCOPED_TRACE(c.name);
    RelayServerOptions relay;
    relay.lossPercent = c.lossPercent;
    relay.reorder = c.reorder;
    MultiplayerServers servers(relay);
    Players players(servers, 2);
    players.Matchmake();
    ASSERT_TRUE(players.Pump([&] { return players.launched == 2; }));
    MultiplayerClient& first = players.Client(0);
    MultiplayerClient& second = players.Client(1);
    ASSERT_EQ(first.GameId, second.GameId);
    EXPECT_EQ(first.GameId.rfind("game-", 0), 0u);
    EXPECT_NE(first.PlayerId, second.PlayerId);
    EXPECT_EQ(first.PlayerPosition + second.PlayerPosition, 3);
    for (MultiplayerClient* client : {&first, &second}) client->ResendAfterMs = 30;

    // Each says ten things while both consume frames; every frame the relay closed reaches both
    // the same, and every command shows in exactly one frame, for both.
    Consumer a(first), b(second);
    for (int i = 0; i < 10; ++i) {
      Say(first, "a" + std::to_string(i));
      Say(second, "b" + std::to_string(i));
      const std::int32_t until = first.NextFrameId() + 3;
      ASSERT_TRUE(WaitUntil([&] {
        a.Drain();
        b.Drain();
        first.ResendPendingUploads();
        second.ResendPendingUploads();
        return first.NextFrameId() >= until;
      }));
    }
    ASSERT_TRUE(WaitUntil([&] {
      a.Drain();
      b.Drain();
      first.ResendPendingUploads();
      second.ResendPendingUploads();
      return first.PendingUploadCount() == 0 && second.PendingUploadCount() == 0 && b.frames.size() >= a.frames.size();
    }));
    ASSERT_TRUE(WaitUntil([&] {
      a.Drain();
      b.Drain();
      return a.frames.size() == b.frames.size();
    }));
    ASSERT_GE(a.frames.size(), 30u);
    EXPECT_EQ(a.frames, b.frames);
    std::string all;
    for (const std::string& frame : a.frames) all += frame;
    for (int i = 0; i < 10; ++i) {
      for (const std::string said : {"a" + std::to_string(i), "b" + std::to_string(i)}) {
        const std::string key = std::to_string((said[0] == 'a' ? first : second).PlayerPosition - 1) + ":" + said + " ";
        const auto at = all.find(key);
        ASSERT_NE(at, std::string::npos) << said;
        EXPECT_EQ(all.find(key, at + 1), std::string::npos) << said << " came twice";
      }
    }
    if (c.lossPercent > 0) EXPECT_GT(servers.Relay().Count().lost, 0);
  }
}

TEST(MultiplayerServers, RoomsTakeTheirPlayersAndAFullRoomSendsAThirdToAnother) {
  MultiplayerServers servers;
  // Each joins the first room of the game with a seat, else creates one for two, as the shell's
  // automatic room choice does; the host starts the game once its room is full.
  struct Peer {
    explicit Peer(LobbySettings lobby) : manager(std::move(lobby)) {}
    MultiplayerManager manager;
    std::vector<RoomInfo> lastList;
    int lists = 0;  // room lists received
    std::size_t roomPlayers = 0;
    bool started = false;
  };
  std::vector<std::unique_ptr<Peer>> peers;
  Platform::RoutineRunner runner;
  std::vector<std::string> log;
  // `choose`: the automatic room choice on each list; `start`: the host starts a full room.
  auto connect = [&](bool choose, bool start) {
    auto peer = std::make_unique<Peer>(LobbyOf(servers));
    Peer* p = peer.get();
    p->manager.Log = [&log](const std::string& line) { log.push_back(line); };
    runner.Start(p->manager.ConnectAndPlay(
        [p, choose](const std::vector<RoomInfo>& rooms) {
          p->lastList = rooms;
          ++p->lists;
          if (!choose) return;
          for (const RoomInfo& room : rooms) {
            if (room.gameName == "duel" && static_cast<std::int32_t>(room.players.size()) < room.maxPlayers) {
              p->manager.JoinRoom(*room.roomId);
              return;
            }
          }
          p->manager.CreateRoom("duel", "test", 2);
        },
        [p, start](const RoomInfo& room) {
          p->roomPlayers = room.players.size();
          if (start && static_cast<std::int32_t>(room.players.size()) == room.maxPlayers && p->manager.IsGameHost())
            p->manager.StartGame();
        },
        nullptr, [p](bool ok, const std::string&) { p->started = ok; }));
    peers.push_back(std::move(peer));
    return p;
  };
  auto pump = [&](const std::function<bool()>& done) {
    return WaitUntil([&] {
      runner.Pump();
      return done();
    });
  };
  Peer* host = connect(true, true);
  ASSERT_TRUE(pump([&] { return !host->manager.Client()->RoomId.empty(); }));
  Peer* guest = connect(true, true);
  ASSERT_TRUE(pump([&] { return host->started && guest->started; }));
  EXPECT_EQ(host->manager.GameId(), guest->manager.GameId());
  EXPECT_TRUE(host->manager.IsGameHost());
  EXPECT_FALSE(guest->manager.IsGameHost());

  // A launched room is gone from the list: a third player finds none and makes its own, which a
  // fourth fills (its host does not start it yet).
  Peer* third = connect(true, false);
  ASSERT_TRUE(pump([&] { return !third->manager.Client()->RoomId.empty(); }));
  EXPECT_TRUE(third->lastList.empty());
  EXPECT_TRUE(third->manager.IsGameHost());
  Peer* fourth = connect(true, false);
  ASSERT_TRUE(pump([&] { return third->roomPlayers == 2 && fourth->roomPlayers == 2; }));

  // A fifth who asks for the full room is refused and gets the list again, the room full in it;
  // the room and its game are untouched.
  const std::size_t lines = log.size();
  Peer* fifth = connect(false, false);
  // The list it asks for on connecting comes after its player id: wait for it, so that the list
  // the refusal sends is told apart from it.
  ASSERT_TRUE(pump([&] { return fifth->lists == 1; }));
  fifth->lastList.clear();
  fifth->manager.JoinRoom(third->manager.Client()->RoomId);
  ASSERT_TRUE(pump([&] { return fifth->lists == 2; }));
  bool refused = false;
  for (std::size_t i = lines; i < log.size(); ++i) refused |= log[i].find("The room is full.") != std::string::npos;
  EXPECT_TRUE(refused);
  ASSERT_EQ(fifth->lastList.size(), 1u);
  EXPECT_EQ(fifth->lastList[0].players.size(), 2u);
  EXPECT_TRUE(fifth->manager.Client()->RoomId.empty());
  EXPECT_EQ(third->roomPlayers, 2u);
  third->manager.StartGame();
  ASSERT_TRUE(pump([&] { return third->started && fourth->started; }));
  EXPECT_FALSE(fifth->started);
}

// Raw sockets that speak anything at all.
struct Raw {
  asio::io_context io;
  asio::ip::tcp::socket tcp{io};
  asio::ip::udp::socket udp{io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  // The next `lines` answers (each ended by CR LF), or what came of them within `limit` (a hang
  // guard: the answers end the wait).
  std::string Read(int lines = 1, std::chrono::milliseconds limit = std::chrono::milliseconds(120000)) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto complete = [&] {
      int ends = 0;
      for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++ends;
      return ends >= lines;
    };
    tcp.non_blocking(true);
    while (std::chrono::steady_clock::now() < deadline && !complete()) {
      char chunk[1];
      std::error_code ec;
      const std::size_t size = tcp.read_some(asio::buffer(chunk), ec);
      if (ec == asio::error::would_block) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (ec) break;
      text.append(chunk, size);
    }
    return text;
  }
  void Write(const std::string& text) { asio::write(tcp, asio::buffer(text)); }
};

TEST(MultiplayerServers, BytesThatAreNotTheProtocolAreDroppedAndEveryoneElsePlaysOn) {
  MultiplayerServers servers;
  const std::uint16_t lobbyPort = servers.Lobby().Port();
  Raw raw;
  raw.tcp.connect({asio::ip::make_address("127.0.0.1"), lobbyPort});
  // Before a player id, every command is refused; garbage, broken JSON and bytes that are not
  // ASCII are dropped up to the next object, which is handled.
  raw.Write(R"({"cmdCategory":"room","cmd":"list"})");
  EXPECT_NE(raw.Read().find("\"code\":\"error\""), std::string::npos);
  raw.Write("hello \xff\xfe {\"cmd\": tru} \x01 ]]]" R"({"cmdCategory":"meta","cmd":"initConnection","playerId":null})");
  const std::string connected = raw.Read();
  EXPECT_NE(connected.find("\"code\":\"gameServerConnected\""), std::string::npos) << connected;
  // A table of refused commands; each answers an error line (a refused join the room list after
  // it), and the connection stays.
  struct Refused {
    const char* command;
    const char* after;  // the answer after the error, if any
  };
  for (const Refused refused : {Refused{R"({"cmdCategory":"room","cmd":"create","gameName":"g","roomName":"r","maxPlayers":0})"},
                                Refused{R"({"cmdCategory":"room","cmd":"create","gameName":null,"roomName":"r","maxPlayers":2})"},
                                Refused{R"({"cmdCategory":"room","cmd":"create","gameName":"g\u0001","roomName":"r","maxPlayers":2})"},
                                Refused{R"({"cmdCategory":"room","cmd":"join","roomId":"room-404"})", "\"code\":\"listRoom\""},
                                Refused{R"({"cmdCategory":"room","cmd":"start","roomId":"room-404"})"},
                                Refused{R"({"cmdCategory":"matchmake","cmd":"addTicket","poolName":"p","gameName":"g","numPlayers":1})"},
                                Refused{R"({"cmdCategory":"matchmake","cmd":"addTicket","poolName":"p","gameName":"g","numPlayers":99999})"},
                                Refused{R"({"cmdCategory":"meta","cmd":"reconnect"})"},
                                Refused{R"({"cmdCategory":"meta","cmd":"initConnection"})"}, Refused{R"({"cmdCategory":"x","cmd":"y"})"}}) {
    SCOPED_TRACE(refused.command);
    raw.Write(refused.command);
    const std::string answer = raw.Read(refused.after ? 2 : 1);
    EXPECT_EQ(answer.rfind("{\"code\":\"error\"", 0), 0u) << answer;
    if (refused.after) EXPECT_NE(answer.find(refused.after), std::string::npos) << answer;
  }
  // A given player id must be plain; one held by a connected player is refused.
  Raw other;
  other.tcp.connect({asio::ip::make_address("127.0.0.1"), lobbyPort});
  other.Write(R"({"cmdCategory":"meta","cmd":"initConnection","playerId":"../../etc"})");
  EXPECT_NE(other.Read().find("\"code\":\"error\""), std::string::npos);
  const std::string id = connected.substr(connected.find("\"playerId\":\"") + 12, 32);
  other.Write(R"({"cmdCategory":"meta","cmd":"initConnection","playerId":")" + id + "\"}");
  EXPECT_NE(other.Read().find("\"code\":\"error\""), std::string::npos);

  // A command that never ends closes its connection at the bound, not the lobby's memory. The
  // lobby may not have taken the connection yet when the writes end, so the wait is for the
  // refusal as well as for the two connections left.
  const std::size_t refusedBefore = servers.Lobby().Count().refused;
  Raw endless;
  endless.tcp.connect({asio::ip::make_address("127.0.0.1"), lobbyPort});
  const std::string open = "{\"a\":\"" + std::string(8192, 'x');
  std::error_code ec;
  for (std::size_t sent = 0; sent < 2 * Platform::Servers::LobbyServer::MaxCommandBytes && !ec; sent += open.size()) {
    asio::write(endless.tcp, asio::buffer(open), ec);
  }
  ASSERT_TRUE(WaitUntil([&] {
    const auto count = servers.Lobby().Count();
    return count.refused > refusedBefore && count.connections == 2;
  }));

  // The relay drops datagrams that are not JSON objects, name no game, or come from an address
  // that never connected (even when they name a game).
  const asio::ip::udp::endpoint relay(asio::ip::make_address("127.0.0.1"), servers.Relay().Port());
  for (const std::string datagram : {std::string("\xff\x00garbage", 9), std::string("[1,2,3]"), std::string(R"({"cmd":5})"),
                                     std::string(R"({"cmd":"connect","gameId":"game-x","playerId":"p"})"),
                                     std::string(R"({"cmd":"update","gameId":"game-x","playerPos":0,"data":"AA=="})"),
                                     std::string(R"({"cmd":"ping","timestamp":1})")}) {
    raw.udp.send_to(asio::buffer(datagram), relay);
  }
  ASSERT_TRUE(WaitUntil([&] { return servers.Relay().Count().dropped == 6; }));

  // And a match still launches and runs for the players who speak the protocol.
  Players players(servers, 2);
  players.Matchmake();
  ASSERT_TRUE(players.Pump([&] { return players.launched == 2; }));
  Consumer a(players.Client(0));
  ASSERT_TRUE(WaitUntil([&] {
    a.Drain();
    return a.frames.size() >= 5;
  }));
}

TEST(MultiplayerServers, APlayerWhoLeavesHoldsUpNoOneAndAStoppedPlayerGetsNoMoreFrames) {
  MultiplayerServers servers;
  Players players(servers, 2);
  players.Matchmake();
  ASSERT_TRUE(players.Pump([&] { return players.launched == 2; }));
  Consumer stays(players.Client(0));
  ASSERT_TRUE(WaitUntil([&] {
    stays.Drain();
    return stays.frames.size() >= 5;
  }));
  // The second player's connections go (a crash, a lost network): the first one's frames go on.
  players.managers[1].reset();
  const std::size_t before = stays.frames.size();
  ASSERT_TRUE(WaitUntil([&] {
    stays.Drain();
    return stays.frames.size() >= before + 20;
  }));
  EXPECT_EQ(servers.Relay().Count().games, 1u);

  // The first one stops its game ("stop", as the end of a game does): it hears "stopGame", which
  // appends its finishing frame, and the relay sends it nothing more.
  MultiplayerManager& manager = *players.managers[0];
  players.runner.Start(manager.Finish());
  Simulation::FrameInput* frame = nullptr;
  bool finished = false;
  ASSERT_TRUE(players.Pump([&] {
    manager.PumpMessages();
    while (!finished && players.Client(0).NextFrame(frame)) finished = !frame->FinishedPlayers.empty();
    return finished;
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(players.Client(0).NextFrame(frame)) << "a frame came after the stop";
}

}  // namespace
}  // namespace VORN::Engine::Multiplayer
