// Lockstep over real sockets: clients against the loopback relay reach the same frame sequence,
// with every command exactly once, also when datagrams to the clients are lost or reordered and
// when uploads are lost on the way to the relay.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "Engine/Simulation/Multiplayer/MultiplayerClient.h"
#include "Engine/Simulation/Replay/Base64.h"
#include "tests/Engine/Simulation/MultiplayerLoopback.h"

namespace VORN::Engine::Multiplayer {
namespace {

// Log lines behind a mutex, so that a client may log from another thread while the test reads.
// Lines returns a copy made under the lock, which the caller can walk through without holding it.
class SharedLog {
 public:
  void Add(const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// A client with its log and what it has consumed. The log stands before the client and so outlives
// it, and the client's callback holds this, so a Player must not move; Game keeps each one behind
// a unique_ptr.
struct Player {
  SharedLog log;
  MultiplayerClient client{[this](const std::string& line) { log.Add(line); }};
  std::vector<std::string> frames;  // one text per consumed frame
  int commandsSent = 0;

  // Takes every frame that is ready, in order, and writes it as text. A frame with the command
  // "0:3" from key 0 becomes "0[0:3,]"; the comma after each command is what CommandsIn counts, so
  // commands must not contain one.
  void Consume() {
    Simulation::FrameInput* frame = nullptr;
    while (client.NextFrame(frame)) {
      std::string text;
      for (const auto& [key, inputs] : frame->PlayerInputs) {
        text += std::to_string(key) + "[";
        for (const auto& input : inputs) text += input.text_command().command() + ",";
        text += "]";
      }
      frames.push_back(text);
    }
  }
};

// Runs one relay and its clients without a lobby: the constructor launches each client directly.
// The relay stands first, so the clients are destroyed before it.
struct Game {
  Testing::LoopbackRelay relay;
  std::vector<std::unique_ptr<Player>> players;

  explicit Game(int count) {
    std::vector<PlayerInfo> list;
    for (int i = 0; i < count; ++i) list.push_back(PlayerInfo{"p" + std::to_string(i), "Player " + std::to_string(i)});
    for (int i = 0; i < count; ++i) {
      auto& player = *players.emplace_back(std::make_unique<Player>());
      player.client.PlayerId = "p" + std::to_string(i);
      // A short delay, so that lost uploads are repeated within a few steps.
      player.client.ResendAfterMs = 20;
      player.client.OnGameLaunch("game", "127.0.0.1", relay.Port(), list);
      EXPECT_EQ(player.client.PlayerPosition, i + 1);
    }
    // A frame emitted before a client is known to the relay might not reach it, so no test starts
    // until all have connected.
    WaitFor([&] { return relay.ClientCount() == count; });
  }

  template <class Done>
  static void WaitFor(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // `rounds` frames with commands from the players in turn, then frames until every client has
  // consumed every frame and seen every command.
  void Play(int rounds) {
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t i = 0; i < players.size(); ++i) {
        Player& p = *players[i];
        // Staggers the senders: player 0 sends in rounds 0, 3, 6, player 1 in rounds 2, 5, 8.
        // Forty rounds with two players give 14 + 13 = 27 commands, and some frames carry none.
        if ((round + static_cast<int>(i)) % 3 == 0) {
          Simulation::OneInput input;
          input.mutable_text_command()->set_command(std::to_string(i) + ":" + std::to_string(round));
          p.client.RecordInput(input);
          ++p.commandsSent;
          p.client.UploadLocalInput(std::nullopt, std::nullopt);
        }
      }
      Step();
    }
    // Each further step closes another frame, so the clients chase a moving count. The steps also
    // keep resending, without which a lost upload would never arrive.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Settled() && std::chrono::steady_clock::now() < end) Step(true);
  }

  // `flush`: held-back datagrams are delivered before the clients look.
  void Step(bool flush = false) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    relay.EmitFrame();
    if (flush) relay.Flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (auto& p : players) {
      p->Consume();
      p->client.ResendPendingUploads();
    }
  }

  int CommandsIn(const Player& p) const {
    int count = 0;
    for (const std::string& frame : p.frames) count += static_cast<int>(std::count(frame.begin(), frame.end(), ','));
    return count;
  }
  bool Settled() {
    int sent = 0;
    for (auto& p : players) sent += p->commandsSent;
    for (auto& p : players) {
      // Tests for too few commands, not for a different number: a command that came twice still
      // settles here and fails the exact count in ExpectIdenticalAndComplete, instead of running
      // into the time limit.
      if (static_cast<int>(p->frames.size()) < relay.FrameCount() || CommandsIn(*p) < sent) return false;
    }
    return true;
  }

  void ExpectIdenticalAndComplete() {
    int total = 0;
    for (auto& p : players) total += p->commandsSent;
    for (auto& p : players) {
      SCOPED_TRACE(testing::Message() << "frames " << p->frames.size() << " of " << relay.FrameCount() << ", commands "
                                      << CommandsIn(*p) << " of " << total << ", pending " << p->client.PendingUploadCount()
                                      << ", next " << p->client.NextFrameId() << ", buffered " << p->client.BufferedLatestFrameId());
      // Does not stop the test, so that each player's trace with its counts is printed before the
      // ASSERT below ends the method.
      EXPECT_TRUE(Settled());
    }
    ASSERT_TRUE(Settled());
    int sent = 0;
    for (auto& p : players) sent += p->commandsSent;
    for (auto& p : players) {
      EXPECT_EQ(p->frames, players[0]->frames);
      EXPECT_EQ(CommandsIn(*p), sent);  // each command exactly once
      // Nothing may be left to resend once every command has shown up in a frame.
      EXPECT_EQ(p->client.PendingUploadCount(), 0u);
    }
  }
};

TEST(MultiplayerLoopback, TwoClientsReachTheSameFrames) {
  Game game(2);
  game.Play(40);
  game.ExpectIdenticalAndComplete();
  // At least 40, because the steps needed to settle add frames of their own.
  EXPECT_GE(game.players[0]->frames.size(), 40u);
}

TEST(MultiplayerLoopback, FourClientsReachTheSameFrames) {
  Game game(4);
  game.Play(40);
  game.ExpectIdenticalAndComplete();
}

TEST(MultiplayerLoopback, LostAndReorderedDatagrams) {
  struct Case {
    const char* name;
    int dropToClients;
    int dropUploads;
    bool holdBack;
  };
  for (const Case c : {Case{"every third frame datagram lost", 3, 0, false}, Case{"frame datagrams reordered", 0, 0, true},
                       Case{"every second upload lost", 0, 2, false}, Case{"all at once", 4, 3, true}}) {
    SCOPED_TRACE(c.name);
    Game game(2);
    // The faults are set after the constructor, so the clients connect undisturbed. Zero turns a
    // kind of loss off.
    game.relay.DropToClientsEvery = c.dropToClients;
    game.relay.DropUploadsEvery = c.dropUploads;
    game.relay.HoldBack = c.holdBack;
    game.Play(30);
    game.ExpectIdenticalAndComplete();
  }
}

TEST(MultiplayerLoopback, PingsEveryEightyFramesAndOnlyTheRelayIsHeard) {
  Game game(2);
  // A datagram from another socket is not the relay: the client never stores its frame.
  {
    asio::io_context io;
    // Port 0 lets the system choose a free port, so the sender's address differs from the relay's.
    asio::ip::udp::socket forger(io, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    ::vorn::engine::proto::InputDataEvent event;
    event.add_inputs()->mutable_text_command()->set_command("forged");
    std::string bytes;
    event.SerializeToString(&bytes);
    // Has the form of a real update, with frame 0, player key 0 and one encoded input, so that
    // only its sender can be the reason to drop it.
    const std::string forged = Json{{"cmd", "gameUpdates"}, {"data", {{"0", {{"0", {Simulation::EncodeBase64(bytes)}}}}}}}.dump();
    for (const auto& client : game.relay.Clients()) {
      forger.send_to(asio::buffer(forged), asio::ip::udp::endpoint(asio::ip::make_address(client.Address), client.Port));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Simulation::FrameInput frame;
    // The relay has not emitted a frame yet, so a frame 0 found here could only be the forged one.
    for (auto& p : game.players) EXPECT_FALSE(p->client.TryGetFrameInput(0, frame));
  }
  for (int i = 0; i < 170; ++i) game.Step();
  Game::WaitFor([&] { return game.players[0]->client.NextFrameId() >= 170; });
  int pings = 0;
  for (const Json& message : game.relay.Received()) pings += message["cmd"] == "ping";
  // The 170 steps pass frames 80 and 160 but not 240: two pings from each of two clients.
  EXPECT_EQ(pings, 4);  // after frames 80 and 160, from each client
  Game::WaitFor([&] {
    for (const auto& line : game.players[0]->log.Lines()) {
      if (line.rfind("udp round trip lantecy: ", 0) == 0) return true;
    }
    return false;
  });
  bool measured = false;
  // Looks again, because WaitFor does not tell whether it ended by success or by time. The
  // spelling has to match what the client logs.
  for (const auto& line : game.players[0]->log.Lines()) measured |= line.rfind("udp round trip lantecy: ", 0) == 0;
  EXPECT_TRUE(measured);
  // The uploads carried the fields the relay reads, in the order the client writes them.
  for (const Json& message : game.relay.Received()) {
    if (message["cmd"] != "update") continue;
    std::vector<std::string> keys;
    for (auto it = message.begin(); it != message.end(); ++it) keys.push_back(it.key());
    // This order is not alphabetical, so the comparison also relies on Json keeping members in the
    // order in which they were written.
    EXPECT_EQ(keys, (std::vector<std::string>{"cmd", "gameId", "frameId", "bufferedFrameId", "playerPos", "lastUdpRtt",
                                              "inputLatencies", "packetLossTracker", "data"}));
    break;
  }
}

}  // namespace
}  // namespace VORN::Engine::Multiplayer
