/*
 * Relays game input over UDP: players send base64 uploads, and a fixed-rate clock gathers them
 * into numbered frames that go back to the players. Receive passes datagrams to Handle, which ties
 * addresses to players, stores uploads and resends missing frames; Tick starts games, closes a
 * frame in each started one and removes those that are over. Game state belongs to one thread, so
 * calls from the lobby are posted to it, and only the counters are shared under the mutex.
 * Datagrams can vanish, so frames are kept for the whole game and can be sent again.
 */
#include "platform/servers/RelayServer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <utility>

#include <asio.hpp>
#include <nlohmann/json.hpp>

namespace VORN::Platform::Servers {

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using Endpoint = asio::ip::udp::endpoint;

// How many uploads of one player are remembered to take a resent one only once.
constexpr std::size_t RememberedUploads = 4096;

// Checks the alphabet only, not the length or where = stands. An empty text passes, so Handle
// tests for that itself.
bool IsBase64(const std::string& text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") == std::string::npos;
}

std::optional<std::int64_t> DatagramInteger(const Json& message, const char* key) {
  const auto found = message.find(key);
  if (found == message.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

}  // namespace

struct RelayServer::Impl {
  struct Player {
    std::string id;
    // Unset until the player connects, and again when another player takes over its address. When
    // set, endpoints holds the entry that leads back here.
    std::optional<Endpoint> endpoint;
    bool stopped = false;
    std::int32_t reported = -1;            // the highest "bufferedFrameId" it sent
    std::vector<std::string> open;         // its uploads for the frame being collected
    std::unordered_set<std::size_t> seen;  // hashes of its last uploads
    std::deque<std::size_t> seenOrder;
    std::string held;                      // a frame datagram held back (Reorder)
  };
  struct Game {
    std::string id;
    std::vector<Player> players;
    Clock::time_point opened;
    std::optional<Clock::time_point> firstConnect;
    std::optional<Clock::time_point> started;
    Clock::time_point lastHeard;
    std::vector<std::string> frames;  // each closed frame's JSON text
  };

  explicit Impl(RelayServerOptions relayOptions) : options(std::move(relayOptions)), socket(io), timer(io) {
    random = options.lossSeed * 6364136223846793005ull + 1442695040888963407ull;
    // Rates of 0 or less count as 1 per second, which avoids a division by zero; 20 gives 50 ms.
    period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / std::max(1, options.ticksPerSecond)));
  }

  void Event(const std::string& line) {
    if (options.onEvent) options.onEvent(line);
  }

  // ---- Receiving

  void Receive() {
    // Errors other than a cancelled receive are passed over and the loop goes on. The next receive
    // starts after Handle because it overwrites buffer and sender.
    socket.async_receive_from(asio::buffer(buffer), sender, [this](const asio::error_code& error, std::size_t size) {
      if (error == asio::error::operation_aborted || !socket.is_open()) return;
      if (!error) Handle(std::string(buffer.data(), size), sender);
      Receive();
    });
  }

  void Drop() {
    std::lock_guard lock(mutex);
    ++dropped;
  }

  // Draws one number per call unless loss is off. At 20 percent, results 0 to 19 lose the datagram
  // and 20 to 99 let it through. Takes the mutex itself, so a caller must not hold it.
  bool Lost() {
    if (options.lossPercent <= 0) return false;
    random = random * 6364136223846793005ull + 1442695040888963407ull;
    if ((random >> 33) % 100 >= static_cast<std::uint64_t>(options.lossPercent)) return false;
    std::lock_guard lock(mutex);
    ++lost;
    return true;
  }

  void Handle(const std::string& text, const Endpoint& from) {
    // With exceptions off, broken JSON gives a discarded value, which is not an object and so is
    // dropped by the next test.
    const Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) return Drop();
    const auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return Drop();
    const std::string& name = cmd->get_ref<const std::string&>();
    if (name == "connect") return Connect(message, from);
    const auto known = endpoints.find(from);
    if (known == endpoints.end()) return Drop();
    const auto game = games.find(known->second.first);
    if (game == games.end()) return Drop();
    Game& g = game->second;
    Player& player = g.players[known->second.second];
    // Set before the command is checked, so even a datagram that is dropped further down keeps the
    // game from idling out.
    g.lastHeard = Clock::now();
    if (name == "ping") {
      const auto timestamp = message.find("timestamp");
      if (timestamp == message.end() || !timestamp->is_number_integer()) return Drop();
      return SendTo(from, Json{{"cmd", "ping"}, {"timestamp", *timestamp}}.dump());
    }
    if (name != "update") return Drop();
    const auto data = message.find("data");
    const auto gameId = message.find("gameId");
    if (data == message.end() || !data->is_string() || gameId == message.end() || !gameId->is_string() || *gameId != g.id)
      return Drop();
    const std::string& upload = data->get_ref<const std::string&>();
    if (upload.empty() || upload.size() > MaxUploadBytes || !IsBase64(upload)) return Drop();
    // Simulated loss comes after the checks, so an upload counts as dropped or as lost, not both.
    // A lost one takes its bufferedFrameId with it.
    if (Lost()) return;
    const std::size_t hash = std::hash<std::string>{}(upload);
    // An upload that finds the frame full is not remembered, so a resend can still get into a
    // later frame. For a repeated one, the bufferedFrameId below still counts.
    if (!player.seen.contains(hash) && player.open.size() < MaxUploadsPerFrame) {
      player.seen.insert(hash);
      player.seenOrder.push_back(hash);
      if (player.seenOrder.size() > RememberedUploads) {
        player.seen.erase(player.seenOrder.front());
        player.seenOrder.pop_front();
      }
      player.open.push_back(upload);
    }
    // The frames it lacks, a few at a time.
    if (const auto buffered = DatagramInteger(message, "bufferedFrameId"); buffered && *buffered >= -1) {
      // Limited while still 64-bit, so a huge number cannot wrap in the narrower type.
      const std::int32_t reported = static_cast<std::int32_t>(std::min<std::int64_t>(*buffered, MaxFrames));
      player.reported = std::max(player.reported, reported);
      const std::int32_t last = static_cast<std::int32_t>(g.frames.size()) - 1;
      // Goes by this datagram's own report: with frames 0 to 9 closed and 3 reported, the range
      // starts at 4 and ends at 9 or after MaxResendFrames frames, whichever comes first.
      if (!player.stopped && reported < last) {
        SendFrames(g, player, reported + 1, std::min(last, reported + MaxResendFrames), false);
      }
    }
  }

  void Connect(const Json& message, const Endpoint& from) {
    const auto gameId = message.find("gameId");
    const auto playerId = message.find("playerId");
    if (gameId == message.end() || !gameId->is_string() || playerId == message.end() || !playerId->is_string()) return Drop();
    const auto game = games.find(gameId->get<std::string>());
    if (game == games.end()) return Drop();
    Game& g = game->second;
    for (std::size_t position = 0; position < g.players.size(); ++position) {
      Player& player = g.players[position];
      if (player.id != playerId->get_ref<const std::string&>()) continue;
      // A player that comes back from another address (a reconnect) leaves the old one.
      if (player.endpoint) endpoints.erase(*player.endpoint);
      // The address may belong to another player, even in another game. That player must give it
      // up, or frames for both would go to one address while endpoints knew only one of them.
      if (const auto other = endpoints.find(from); other != endpoints.end() && other->second != std::pair{g.id, position}) {
        // The address spoke for another player: it now speaks for this one.
        if (auto previous = games.find(other->second.first); previous != games.end())
          previous->second.players[other->second.second].endpoint.reset();
      }
      player.endpoint = from;
      endpoints[from] = {g.id, position};
      g.lastHeard = Clock::now();
      if (!g.firstConnect) g.firstConnect = g.lastHeard;
      return;
    }
    Drop();
  }

  // ---- Sending

  void SendTo(const Endpoint& to, const std::string& text) {
    asio::error_code ignored;
    socket.send_to(asio::buffer(text), to, 0, ignored);
  }

  // Frames `first` to `last` of `game` to `player`, as many of the newest as fit one datagram.
  void SendFrames(Game& game, Player& player, std::int32_t first, std::int32_t last, bool mayHold) {
    if (!player.endpoint || first > last) return;
    // The wrapper text takes 31 characters, within the 40; the 16 per frame cover the quotes,
    // colon, comma and up to 12 digits of the frame number.
    std::size_t size = 40;
    std::int32_t from = last + 1;
    while (from > first) {
      const std::size_t more = game.frames[static_cast<std::size_t>(from - 1)].size() + 16;
      // The second test lets the newest frame in whatever its size, so a datagram always carries
      // at least one.
      if (size + more > MaxDatagramBytes && from <= last) break;
      size += more;
      --from;
    }
    std::string text = "{\"cmd\":\"gameUpdates\",\"data\":{";
    for (std::int32_t k = from; k <= last; ++k) {
      if (k > from) text += ',';
      text += '"' + std::to_string(k) + "\":" + game.frames[static_cast<std::size_t>(k)];
    }
    text += "}}";
    if (Lost()) return;
    // Swaps datagrams in pairs: the first waits in held and the next goes out ahead of it, so A B
    // C D leave as B A D C. One lost above takes no part.
    if (mayHold && options.reorder) {
      if (player.held.empty()) {
        player.held = std::move(text);
        return;
      }
      SendTo(*player.endpoint, text);
      SendTo(*player.endpoint, player.held);
      player.held.clear();
      return;
    }
    SendTo(*player.endpoint, text);
  }

  // ---- The clock

  void Arm() {
    // Counted from the previous deadline rather than from now, so the time a tick takes does not
    // add up to drift.
    nextTick += period;
    timer.expires_at(nextTick);
    timer.async_wait([this](const asio::error_code& error) {
      // A wait that had already expired when the server stopped runs without an error: the
      // closed socket ends the clock, or it would re-arm and keep the server's thread alive.
      if (error || !socket.is_open()) return;
      Tick();
      Arm();
    });
  }

  void Tick() {
    const Clock::time_point now = Clock::now();
    // A late timer catches up a few frames at most; the clients' clocks follow the frames.
    if (now - nextTick > 4 * period) nextTick = now;
    // Collected first because CloseGame erases from games, which would invalidate the loop's
    // iterator.
    std::vector<std::string> closed;
    for (auto& [id, game] : games) {
      if (!game.started) {
        const bool all = std::all_of(game.players.begin(), game.players.end(), [](const Player& p) { return p.endpoint.has_value(); });
        // Until someone connects, waiting does not start a game; idleSeconds, counted from its
        // opening, then limits its life.
        const bool waited = game.firstConnect && now - *game.firstConnect > Seconds(options.startWaitSeconds);
        if (all || waited) {
          game.started = now;
          Event("relay: game " + id + " started");
        }
      }
      if (game.started) CloseFrame(game);
      const char* reason = nullptr;
      if (std::all_of(game.players.begin(), game.players.end(), [](const Player& p) { return p.stopped; })) {
        reason = "every player stopped";
      } else if (now - game.lastHeard > Seconds(options.idleSeconds)) {
        reason = "no player was heard from";
      } else if (static_cast<std::int32_t>(game.frames.size()) >= MaxFrames) {
        reason = "the longest game ended";
      }
      if (reason != nullptr) {
        Event("relay: game " + id + " closed after " + std::to_string(game.frames.size()) + " frames (" + reason + ")");
        closed.push_back(id);
      }
    }
    for (const std::string& id : closed) CloseGame(id);
  }

  static Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  // Turns the uploads gathered since the last tick into one frame keyed by player position:
  // uploads from 0 and 2 give {"0":["QUJD"],"2":["REVG"]}. A tick without uploads still adds {},
  // since frame numbers advance with the clock.
  void CloseFrame(Game& game) {
    Json frame = Json::object();
    for (std::size_t position = 0; position < game.players.size(); ++position) {
      Player& player = game.players[position];
      if (player.open.empty()) continue;
      frame[std::to_string(position)] = std::move(player.open);
      // A moved-from vector has no promised content, so it is emptied explicitly for the next
      // frame.
      player.open.clear();
    }
    game.frames.push_back(frame.dump());
    {
      std::lock_guard lock(mutex);
      ++frameCount;
    }
    const std::int32_t last = static_cast<std::int32_t>(game.frames.size()) - 1;
    // With last 100 and redundancy 3, a player that reported 99 gets 97 to 100, one that reported
    // 90 gets 91 to 100, and one that reported 50 gets 84 to 100, the reach back being capped at
    // 16 frames.
    for (Player& player : game.players) {
      if (player.stopped) continue;
      // From the first frame the player has not reported, so that one that missed frames gets
      // them with the next datagram that arrives.
      const std::int32_t first = std::max({0, std::min(last - options.redundancy, player.reported + 1), last - 16});
      SendFrames(game, player, first, last, true);
    }
  }

  // The id must not refer to the game's own string, as it is still used after the erase; Tick
  // passes copies.
  void CloseGame(const std::string& id) {
    const auto game = games.find(id);
    if (game == games.end()) return;
    for (const Player& player : game->second.players) {
      if (player.endpoint) endpoints.erase(*player.endpoint);
    }
    games.erase(game);
    if (options.onGameClosed) options.onGameClosed(id);
  }

  // ---- From the lobby

  void OpenGame(const std::string& id, const std::vector<std::string>& players) {
    if (games.contains(id)) return;
    // In Tick an empty player list would count as all connected and all stopped at once.
    if (games.size() >= MaxGames || players.empty()) {
      Event("relay: game " + id + " refused");
      return;
    }
    Game game;
    game.id = id;
    for (const std::string& player : players) game.players.push_back(Player{player});
    game.opened = Clock::now();
    game.lastHeard = game.opened;
    games.emplace(id, std::move(game));
  }

  // Only sets the flag: frames stop going to the player, its uploads are still taken, and Tick
  // closes the game once every player has it.
  void StopPlayer(const std::string& id, std::size_t position) {
    const auto game = games.find(id);
    if (game == games.end() || position >= game->second.players.size()) return;
    game->second.players[position].stopped = true;
  }

  template <class Job>
  auto OnRelayThread(Job job) {
    std::packaged_task<decltype(job())()> task(std::move(job));
    auto result = task.get_future();
    // The caller blocks until the relay thread has run the job, so a call from that thread, for
    // instance in an observer, would wait forever.
    asio::post(io, [&task] { task(); });
    return result.get();
  }

  RelayServerOptions options;
  asio::io_context io;
  asio::ip::udp::socket socket;
  asio::steady_timer timer;
  Clock::duration period{};
  Clock::time_point nextTick;
  std::thread thread;
  // Relay thread only.
  std::array<char, 65536> buffer{};
  Endpoint sender;
  std::map<std::string, Game> games;
  std::map<Endpoint, std::pair<std::string, std::size_t>> endpoints;  // connected address to game and position
  std::uint64_t random = 0;
  // Any thread, under the mutex.
  mutable std::mutex mutex;
  std::int64_t frameCount = 0;
  std::int64_t dropped = 0;
  std::int64_t lost = 0;
};

RelayServer::RelayServer(RelayServerOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {
  try {
    const Endpoint endPoint(asio::ip::address_v4::loopback(), 0);
    m_impl->socket.open(endPoint.protocol());
    m_impl->socket.bind(endPoint);
    m_port = m_impl->socket.local_endpoint().port();
  } catch (const std::system_error& error) {
    throw std::runtime_error(std::string("relay cannot bind on loopback: ") + error.what());
  }
  // Receive and Arm come before the thread starts, since they touch state that belongs to it. They
  // also give run pending work, without which it would return at once.
  m_impl->Receive();
  m_impl->nextTick = Clock::now();
  m_impl->Arm();
  m_impl->thread = std::thread([impl = m_impl.get()] { impl->io.run(); });
}

RelayServer::~RelayServer() {
  // Posted because the socket and the timer are used on the relay thread. Once neither has a wait
  // pending, run can return and the join finishes.
  asio::post(m_impl->io, [impl = m_impl.get()] {
    asio::error_code ignored;
    impl->timer.cancel();
    impl->socket.close(ignored);
  });
  m_impl->thread.join();
}

std::string RelayServer::Address() const { return "127.0.0.1:" + std::to_string(m_port); }

// Returns before the game exists; a refusal shows only through onEvent.
void RelayServer::OpenGame(const std::string& gameId, const std::vector<std::string>& players) {
  asio::post(m_impl->io, [impl = m_impl.get(), gameId, players] { impl->OpenGame(gameId, players); });
}

void RelayServer::StopPlayer(const std::string& gameId, std::size_t position) {
  asio::post(m_impl->io, [impl = m_impl.get(), gameId, position] { impl->StopPlayer(gameId, position); });
}

// The game count is read on the relay thread and the rest afterwards under the mutex, so a tick in
// between can make them belong to slightly different moments.
RelayServer::Counts RelayServer::Count() const {
  Counts counts;
  counts.games = m_impl->OnRelayThread([impl = m_impl.get()] { return impl->games.size(); });
  std::lock_guard lock(m_impl->mutex);
  counts.frames = m_impl->frameCount;
  counts.dropped = m_impl->dropped;
  counts.lost = m_impl->lost;
  return counts;
}

}  // namespace VORN::Platform::Servers
