#pragma once
// The multiplayer lobby and relay stand-ins together, as `vorn serve` and the tests start them:
// the lobby launches its games on the relay and stops their players there, and forgets the games
// the relay closed. Every call from one to the other is a post to the other's thread, through a
// link that destruction cuts first, so neither ever calls into the other once it goes.

#include <functional>
#include <memory>
#include <string>

#include "platform/servers/LobbyServer.h"
#include "platform/servers/RelayServer.h"

namespace VORN::Platform::Servers {

class MultiplayerServers {
 public:
  // `relay` gives the relay's clock, loss and reordering (its observers are replaced);
  // `onEvent` gets both servers' lines for a person. Throws std::runtime_error when either cannot
  // listen.
  explicit MultiplayerServers(RelayServerOptions relay = {}, std::function<void(const std::string&)> onEvent = {});
  ~MultiplayerServers();
  MultiplayerServers(const MultiplayerServers&) = delete;
  MultiplayerServers& operator=(const MultiplayerServers&) = delete;

  LobbyServer& Lobby() { return *m_lobby; }
  RelayServer& Relay() { return *m_relay; }

 private:
  struct Link;
  std::shared_ptr<Link> m_link;
  std::unique_ptr<RelayServer> m_relay;
  std::unique_ptr<LobbyServer> m_lobby;
};

}  // namespace VORN::Platform::Servers
