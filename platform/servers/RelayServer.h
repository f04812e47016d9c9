#pragma once
// The multiplayer relay's stand-in: a UDP socket on loopback that runs the launched games in
// lockstep. The lobby opens each game with its players; a player's client joins it with
// "connect" (game id and player id), then uploads its commands with "update" datagrams. On its
// own clock, at TicksPerSecond, the relay closes the next frame of every running game with every
// upload received since the last one (a player key, the zero-based position as decimal text, to
// the list of that player's uploads, each the base64 text as it came), and sends the new frame,
// with the Redundancy frames before it, to each player as a "gameUpdates" datagram. An "update"
// reports the highest frame up to which its client has every frame ("bufferedFrameId"); the frames
// after it (a few at a time) go back at once, so a lost datagram costs a round trip. An upload
// that comes again (a client resends an upload no frame has shown yet) is taken once. "ping" is
// echoed.
//
// A game's clock starts when all its players have connected, or StartWaitSeconds after the
// first one did; it runs whether or not uploads come, so a player who goes silent holds up no
// one. A player who stopped (the lobby says so) gets no more frames; a game closes when every
// player stopped, when none was heard for IdleSeconds, or at MaxFrames.
//
// For tests of a bad network, a share of the game traffic (uploads received and frame datagrams
// sent, never "connect" or "ping") is lost, picked by a seeded pseudo-random sequence, and with
// Reorder every other frame datagram to a client goes out after the next one.
//
// What comes in is outside input: a datagram that is not a JSON object, names an unknown game or
// player, or comes from an address that did not connect is dropped; uploads are bounded in size
// and in number per frame, datagrams out in size.
//
// Ownership: the relay runs from construction to destruction on a thread of its own; the
// observers run on that thread. Public members are thread-safe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VORN::Platform::Servers {

struct RelayServerOptions {
  int ticksPerSecond = 32;
  int redundancy = 2;
  // Per cent of the game traffic lost (0 to 100), and the seed of the losses' sequence.
  int lossPercent = 0;
  std::uint64_t lossSeed = 1;
  bool reorder = false;
  double startWaitSeconds = 10.0;
  double idleSeconds = 30.0;
  // A line for a person (games started and closed), without player ids.
  std::function<void(const std::string& line)> onEvent;
  // A game closed.
  std::function<void(const std::string& gameId)> onGameClosed;
};

class RelayServer {
 public:
  static constexpr std::size_t MaxGames = 256;
  static constexpr std::int32_t MaxFrames = 32 * 3600 * 3;  // three hours at 32 frames a second
  static constexpr std::size_t MaxUploadBytes = 16 * 1024;
  static constexpr std::size_t MaxUploadsPerFrame = 32;      // of one player
  static constexpr std::size_t MaxDatagramBytes = 60000;
  static constexpr std::int32_t MaxResendFrames = 8;         // frames sent back for one report

  // Binds 127.0.0.1 at a port the system picks. Throws std::runtime_error when it cannot.
  explicit RelayServer(RelayServerOptions options);
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  std::uint16_t Port() const noexcept { return m_port; }
  // "127.0.0.1:<port>"
  std::string Address() const;

  // A launched game with its players' ids in position order. A game id open already is left as
  // it is; past MaxGames the game is refused (its players get no frames).
  void OpenGame(const std::string& gameId, const std::vector<std::string>& players);
  // The player at `position` stopped: it gets no more frames.
  void StopPlayer(const std::string& gameId, std::size_t position);

  struct Counts {
    std::size_t games = 0;          // open now
    std::int64_t frames = 0;        // closed, over all games
    std::int64_t dropped = 0;       // datagrams refused as bad or unknown
    std::int64_t lost = 0;          // lost on purpose (lossPercent)
  };
  Counts Count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
  std::uint16_t m_port = 0;
};

}  // namespace VORN::Platform::Servers
