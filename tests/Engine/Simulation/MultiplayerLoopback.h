#pragma once
// A loopback lobby (TCP) and relay (UDP) for the multiplayer tests, on 127.0.0.1 only. They
// speak exactly what the client sends and expects: the lobby reads bare JSON objects one after
// another (split by brace matching that respects strings) and answers with CR LF-terminated
// lines; the relay takes "connect", "update" and "ping" datagrams and sends "gameUpdates".
//
// The relay is driven by the test: EmitFrame closes the next frame with every upload received
// since the last one (an upload it has seen before is not taken again) and sends it, with the
// frames before it, to every client. It can drop and hold back datagrams to imitate loss and
// reordering, and it resends the frames a client reports missing ("bufferedFrameId").
//
// The sockets and the JSON handling live in MultiplayerLoopback.cpp (the test library
// vorn_multiplayer_loopback), so that a test including this header parses neither asio nor the
// JSON library; a test that reads Received() includes <nlohmann/json.hpp> itself.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Engine/Simulation/Multiplayer/GameServerClient.h"

namespace VORN::Engine::Multiplayer::Testing {

using Json = nlohmann::ordered_json;

// The UDP address a relay client sent its datagrams from.
struct RelayClient {
  std::string Address;
  std::uint16_t Port = 0;
};

class LoopbackRelay {
 public:
  // Loss and reordering: one in DropToClientsEvery datagrams to clients and one in
  // DropUploadsEvery received uploads are lost (0: none), picked by a fixed pseudo-random
  // sequence so that the losses do not fall in step with the test's rhythm; with HoldBack every
  // other frame datagram to a client is sent after the next one (resends go out at once).
  int DropToClientsEvery = 0;
  int DropUploadsEvery = 0;
  bool HoldBack = false;
  // How many frames before the new one each datagram repeats.
  int Redundancy = 2;

  LoopbackRelay();
  ~LoopbackRelay();
  LoopbackRelay(const LoopbackRelay&) = delete;
  LoopbackRelay& operator=(const LoopbackRelay&) = delete;

  std::uint16_t Port() const;

  // Closes the next frame and sends it to every client that connected.
  void EmitFrame();
  // Sends every held-back datagram now, as a network that delivers late but delivers.
  void Flush();
  int FrameCount();
  int ClientCount();
  std::vector<Json> Received();
  std::vector<RelayClient> Clients();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

class LoopbackLobby {
 public:
  std::uint16_t RelayPort = 0;
  // launchGame carries the port as text to every second member.
  bool PortAsTextForEveryOther = true;
  // Each line is written in two parts, and two pending lines in one write, to exercise framing.
  bool SplitWrites = true;
  // Accepts connections but never answers (for time-out tests).
  bool Silent = false;

  LoopbackLobby();
  ~LoopbackLobby();
  LoopbackLobby(const LoopbackLobby&) = delete;
  LoopbackLobby& operator=(const LoopbackLobby&) = delete;

  std::uint16_t Port() const;
  std::vector<Json> Received();
  // Closes every client connection.
  void Hangup();

 private:
  class Impl;
  std::unique_ptr<Impl> m_impl;
};

// Lobby settings that reach `lobby` as both the production and the test lobby.
inline LobbySettings Loopback(const LoopbackLobby& lobby) {
  LobbySettings settings;
  settings.Production = {"127.0.0.1", lobby.Port()};
  settings.Test = {"localhost", lobby.Port()};
  settings.ConnectTimeout = std::chrono::milliseconds(2000);
  return settings;
}

}  // namespace VORN::Engine::Multiplayer::Testing
