#pragma once
// The multiplayer lobby's stand-in: a plain TCP listener on loopback (no transport security, like
// the lobby it stands in for) where players get a player id, list, create and join rooms or file
// a matchmaking ticket, and from which the launched game's players learn the game id, the relay's
// address and the player list.
//
// What it reads: bare JSON objects one after another (no terminator; each ends where its braces
// balance outside strings), each a command with "cmdCategory" and "cmd". What it writes: JSON
// objects each ended by CR LF, the kind under "code": "gameServerConnected", "createRoom",
// "joinRoom", "listRoom", "roomInfo", "launchGame", "stopGame", and "error" (with "reason") for a
// command it refuses, which a client only logs. A refused join is followed by the room list, so
// that a client that picks rooms by the list picks again.
//
// Rules. A command before "initConnection" is refused. A new player gets an unguessable id; a
// player who gives its id (to reconnect) keeps it unless a connected player holds it. Rooms hold
// 1 to MaxPlayers players; a full or launched room takes nobody; "start" is a member's and
// launches the room's members. Matchmaking tickets wait by pool, game name, tag and player count
// (2 to MaxPlayers) and launch as soon as that many wait, in the order they came. A player who
// disconnects leaves its room and drops its ticket; a launched game's player may reconnect
// ("reconnect") and gets the same launch again. "stop" ends the game for that player: it gets
// "stopGame", and the relay stops sending it frames.
//
// Bounds: a command longer than MaxCommandBytes, more than MaxSessions connections, more than
// MaxRooms rooms or running games, and a client that reads its answers slower than
// MaxQueuedBytes, close the connection or refuse the command. Bytes that are not JSON are
// dropped up to the next object.
//
// Ownership: the server listens from construction to destruction on a thread of its own; the
// observers run on that thread. Player ids never reach an observer or a log.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VORN::Platform::Servers {

struct LobbyServerOptions {
  // The relay that the launched games are told to use.
  std::string relayHost = "127.0.0.1";
  std::uint16_t relayPort = 0;
  // A game was launched (its id and its players' ids, in the launch's order); the relay opens it.
  std::function<void(const std::string& gameId, const std::vector<std::string>& players)> onLaunch;
  // A player stopped its game (the game's id and the player's position, from 0).
  std::function<void(const std::string& gameId, std::size_t position)> onStop;
  // A line for a person (launches, stops, refusals), without player ids.
  std::function<void(const std::string& line)> onEvent;
};

class LobbyServer {
 public:
  static constexpr std::size_t MaxCommandBytes = 64 * 1024;
  static constexpr std::size_t MaxSessions = 256;
  static constexpr std::size_t MaxRooms = 256;
  static constexpr std::size_t MaxGames = 256;
  static constexpr std::size_t MaxQueuedBytes = 1 << 20;
  static constexpr std::int32_t MaxPlayers = 16;
  static constexpr std::size_t MaxNameBytes = 64;

  // Listens on 127.0.0.1 at a port the system picks. Throws std::runtime_error when it cannot.
  explicit LobbyServer(LobbyServerOptions options);
  ~LobbyServer();
  LobbyServer(const LobbyServer&) = delete;
  LobbyServer& operator=(const LobbyServer&) = delete;

  std::uint16_t Port() const noexcept { return m_port; }
  // "127.0.0.1:<port>"
  std::string Address() const;

  // What it saw, for tests and the serve command's summary.
  struct Counts {
    std::size_t connections = 0;  // open now
    std::size_t rooms = 0;        // waiting for players
    std::size_t tickets = 0;      // waiting for a match
    std::size_t games = 0;        // launched and not stopped by every player
    std::size_t refused = 0;      // commands refused, garbage dropped and connections closed for a bound
  };
  Counts Count() const;
  // The relay closed the game (its players went silent): it is forgotten, and nobody can
  // reconnect to it any more. Returns at once; the lobby's thread forgets it.
  void EndGame(const std::string& gameId);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::uint16_t m_port = 0;
};

}  // namespace VORN::Platform::Servers
