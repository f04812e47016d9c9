/*
 * Wires a lobby and a relay together through callbacks that share one locked pair of pointers. The
 * relay is built first because the lobby needs its port, and the pointers are filled in last, so a
 * callback that runs earlier finds null and does nothing. The callbacks hold the link by
 * shared_ptr, which keeps the mutex alive for as long as either server keeps its callback.
 */
#include "platform/servers/MultiplayerServers.h"

#include <mutex>
#include <utility>
#include <vector>

namespace VORN::Platform::Servers {

struct MultiplayerServers::Link {
  std::mutex mutex;
  LobbyServer* lobby = nullptr;
  RelayServer* relay = nullptr;
};

MultiplayerServers::MultiplayerServers(RelayServerOptions relay, std::function<void(const std::string&)> onEvent)
    : m_link(std::make_shared<Link>()) {
  relay.onEvent = onEvent;
  relay.onGameClosed = [link = m_link](const std::string& gameId) {
    std::lock_guard lock(link->mutex);
    if (link->lobby != nullptr) link->lobby->EndGame(gameId);
  };
  m_relay = std::make_unique<RelayServer>(std::move(relay));
  LobbyServerOptions lobby;
  lobby.relayPort = m_relay->Port();
  lobby.onEvent = std::move(onEvent);
  lobby.onLaunch = [link = m_link](const std::string& gameId, const std::vector<std::string>& players) {
    std::lock_guard lock(link->mutex);
    if (link->relay != nullptr) link->relay->OpenGame(gameId, players);
  };
  lobby.onStop = [link = m_link](const std::string& gameId, std::size_t position) {
    std::lock_guard lock(link->mutex);
    if (link->relay != nullptr) link->relay->StopPlayer(gameId, position);
  };
  m_lobby = std::make_unique<LobbyServer>(std::move(lobby));
  std::lock_guard lock(m_link->mutex);
  m_link->lobby = m_lobby.get();
  m_link->relay = m_relay.get();
}

MultiplayerServers::~MultiplayerServers() {
  {
    std::lock_guard lock(m_link->mutex);
    m_link->lobby = nullptr;
    m_link->relay = nullptr;
  }
  // Done after the lock is released: a server's thread may be waiting for that mutex inside a
  // callback.
  m_lobby.reset();
  m_relay.reset();
}

}  // namespace VORN::Platform::Servers
