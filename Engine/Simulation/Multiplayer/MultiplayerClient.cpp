/*
 * Runs the client from launch to replay around m_frameInputs, a list of optional frames indexed by
 * frame id. OnGameLaunch finds the local player, connects to the relay and joins the game;
 * OnGameUpdate then parses datagrams into the list, possibly leaving holes. NextFrame takes the
 * frame at m_nextFrameId, answers with an upload of the buffered commands and resends those still
 * unconfirmed. OnGameStop appends a last frame, and CreateReplayRecord turns the stored frames
 * into a replay.
 */
#include "Engine/Simulation/Multiplayer/MultiplayerClient.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <stdexcept>
#include <utility>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/PublishedMedia.h"
#include "Engine/Simulation/Replay/Base64.h"
#include "Engine/Simulation/Replay/ReplayFile.h"

namespace VORN::Engine::Multiplayer {

namespace {

using InputDataEvent = ::vorn::engine::proto::InputDataEvent;

// A decimal integer key of at most ten digits that fits 32 bits; none otherwise.
std::optional<std::int32_t> DecimalKey(const std::string& text) {
  // The length check comes before stoll, so the largest text converted is 9999999999, which fits a
  // long long. Signs and spaces are refused, but leading zeros pass: "007" is 7.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const long long value = std::stoll(text);
  if (value > 2147483647LL) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// Puts `value` under `key` of an insertion-ordered list of pairs, replacing what was there.
template <class T>
void StoreUnder(std::vector<std::pair<std::int32_t, T>>& pairs, std::int32_t key, T value) {
  // Different texts can give the same key, such as "1" and "01"; the later one then replaces the
  // earlier, so a key occurs once in the list.
  for (auto& [k, stored] : pairs) {
    if (k == key) {
      stored = std::move(value);
      return;
    }
  }
  pairs.emplace_back(key, std::move(value));
}

// to_chars writes the shortest text that reads back as the same float: 1.3f gives "1.3".
std::string ShortFloat(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

MultiplayerClient::MultiplayerClient(LogMessage logMessage, GameServerClient::Settings lobby)
    : m_logMessage(std::move(logMessage)) {
  if (!m_logMessage) m_logMessage = [](const std::string& line) { std::fprintf(stdout, "%s\n", line.c_str()); };
  Now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  };
  m_gameServerClient = std::make_unique<GameServerClient>(m_logMessage, std::move(lobby));
  m_multiplayerServerClient = std::make_unique<MultiplayerServerClient>(m_logMessage);
  // Calls through to this client's Now instead of copying it, so a clock put in after construction
  // reaches the relay link too.
  m_multiplayerServerClient->Now = [this] { return Now(); };
  m_multiplayerServerClient->OnGameUpdate = [this](const Json& message) { OnGameUpdate(message); };

  GameServerClient& lobbyClient = *m_gameServerClient;
  lobbyClient.OnGameServerConnected = [this](const std::string& playerId) { PlayerId = playerId; };
  lobbyClient.OnCreateRoom = [this](const std::string& roomId) {
    IsGameHost = true;
    // The host enters its own room like any other player; RoomId is set when the join is reported,
    // not here.
    m_gameServerClient->JoinRoom(roomId);
  };
  lobbyClient.OnJoinRoom = [this](const std::string& roomId) { RoomId = roomId; };
  lobbyClient.OnGameLaunch = [this](const std::string& gameId, const std::string& ip, std::int32_t port,
                                    const std::vector<PlayerInfo>& players) { OnGameLaunch(gameId, ip, port, players); };
  lobbyClient.OnGameStop = [this] { OnGameStop(); };
}

MultiplayerClient::~MultiplayerClient() { Dispose(); }

void MultiplayerClient::StartGame() { m_gameServerClient->StartGame(RoomId); }
void MultiplayerClient::StopGame() { m_gameServerClient->StopGame(PlayerId, RoomId); }

// Sets the launch data step by step and returns early with LaunchFailure set when something does
// not fit. Started and IsMultiplayerServerConnected change only after the relay address was
// accepted, so after a failed first launch NextFrame keeps returning false.
void MultiplayerClient::OnGameLaunch(const std::string& gameId, const std::string& ip, std::int32_t port,
                                     const std::vector<PlayerInfo>& players) {
  GameId = gameId;
  Players = players;
  const auto self = std::find_if(players.begin(), players.end(), [&](const PlayerInfo& p) { return p.id && *p.id == PlayerId; });
  if (self == players.end() || players.size() > static_cast<std::size_t>(MaxPlayers)) {
    PlayerPosition = 0;
    LaunchFailure = self == players.end() ? "The launched game does not list this player."
                                          : "The launched game lists more than " + std::to_string(MaxPlayers) + " players.";
    m_logMessage("Multiplayer launch failed: " + *LaunchFailure);
    return;
  }
  // Positions count from 1 and relay keys from 0: the second player listed has position 2 and key
  // 1.
  PlayerPosition = static_cast<std::int32_t>(self - players.begin()) + 1;
  {
    // The receive thread reads both values while it parses frames, so they are written under the
    // lock and before the connection is opened.
    std::lock_guard lock(m_lock);
    m_localPlayerKey = PlayerPosition - 1;
    m_playerCount = static_cast<std::int32_t>(players.size());
  }
  if (!m_multiplayerServerClient->Connect(ip, port)) {
    LaunchFailure = "The multiplayer server address " + ip + ":" + std::to_string(port) + " cannot be used.";
    m_logMessage("Multiplayer launch failed: " + *LaunchFailure);
    return;
  }
  m_multiplayerServerClient->JoinGame(GameId, PlayerId);
  Started = true;
  IsMultiplayerServerConnected = true;
  // Called last, so that the handler finds the position, the player list and the connection flags
  // already set.
  if (m_gameServerClient->OnGameStart) m_gameServerClient->OnGameStart();
}

// Ends the game with a made-up frame behind all slots so far: with ids 0 to 99 in the list it gets
// id 100. Holes below that id can still be filled by late frames, and a second stop message
// changes nothing.
void MultiplayerClient::OnGameStop() {
  FrameInput frame;
  frame.Ready = true;
  frame.FinishedPlayers.insert(PlayerPosition);
  std::lock_guard lock(m_lock);
  if (m_finishingFrameId) return;
  m_finishingFrameId = static_cast<std::int32_t>(m_frameInputs.size());
  m_frameInputs.emplace_back(std::move(frame));
}

bool MultiplayerClient::ValidPlayerKey(std::int32_t key) const noexcept {
  // Before a launch has set the player count, the limit falls back to MaxPlayers.
  return key >= 0 && key < (m_playerCount > 0 ? m_playerCount : MaxPlayers);
}

// Reads m_playerCount and m_localPlayerKey, so the caller must hold the lock, as OnGameUpdate
// does. Throws on the first malformed part, and `shown` collects frame and timestamp of the local
// player's uploads.
FrameInput MultiplayerClient::FrameFromJson(const Json& object, std::vector<std::pair<std::int32_t, std::int64_t>>& shown) const {
  FrameInput frame;
  frame.Ready = true;
  frame.PlayerCount = m_playerCount;
  // Null is a frame in which nobody uploaded anything. It still counts as ready, so the game moves
  // on.
  if (object.is_null()) return frame;
  if (!object.is_object()) throw std::invalid_argument("a frame is not an object");
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::optional<std::int32_t> key = DecimalKey(it.key());
    if (!key || !ValidPlayerKey(*key)) throw std::invalid_argument("player key " + it.key() + " is not a player of the game");
    if (!it.value().is_array()) throw std::invalid_argument("the uploads of player " + it.key() + " are not a list");
    std::vector<OneInput> inputs;
    std::vector<std::int64_t> timestamps;
    for (const Json& text : it.value()) {
      if (!text.is_string()) throw std::invalid_argument("an upload is not a text");
      const std::optional<std::string> bytes = QVBridge::DecodeBase64(text.get_ref<const std::string&>());
      if (!bytes) throw std::invalid_argument("an upload is not base64");
      InputDataEvent event;
      if (!event.ParseFromString(*bytes)) throw std::invalid_argument("an upload is not an input event");
      // A player may have several uploads in one frame; their commands are joined in the order of
      // the list, while the timestamps keep one entry per upload.
      inputs.insert(inputs.end(), event.inputs().begin(), event.inputs().end());
      timestamps.push_back(event.timestamp());
      if (*key == m_localPlayerKey) shown.emplace_back(event.frame(), event.timestamp());
    }
    StoreUnder(frame.PlayerInputs, *key, std::move(inputs));
    StoreUnder(frame.PlayerInputTimestamps, *key, std::move(timestamps));
  }
  return frame;
}

void MultiplayerClient::OnGameUpdate(const Json& message) {
  std::lock_guard lock(m_lock);
  // Parsed first, one frame after the other: a frame that cannot be read ends the update there,
  // and the frames before it are stored.
  std::vector<std::pair<std::int32_t, FrameInput>> frames;
  std::vector<std::pair<std::int32_t, std::int64_t>> shown;
  const std::int32_t maxFrame = m_nextFrameId + MaxFrameLead;
  try {
    const auto found = message.find("data");
    if (found == message.end()) throw std::invalid_argument("no \"data\"");
    Json parsed;
    const Json* data = &*found;
    // The frames may come as an object or as a string holding JSON text. `parsed` is declared
    // outside this block because `data` points to it during the loop.
    if (data->is_string()) {
      parsed = Json::parse(data->get_ref<const std::string&>());
      data = &parsed;
    }
    if (!data->is_object()) throw std::invalid_argument("\"data\" is not an object");
    for (auto it = data->begin(); it != data->end(); ++it) {
      const std::optional<std::int32_t> id = DecimalKey(it.key());
      // An id out of range skips just this frame and the loop goes on. The key comes from the
      // network, so the log shows at most 16 characters of it.
      if (!id || *id > maxFrame) {
        m_logMessage("dropped relay frame " + it.key().substr(0, 16) + ": frame ids run from 0 to " + std::to_string(maxFrame));
        continue;
      }
      frames.emplace_back(*id, FrameFromJson(it.value(), shown));
    }
  } catch (const std::exception& error) {
    m_logMessage("failed parsing game update message : " + DescribeReadError(error));
  }
  if (m_finishingFrameId) std::erase_if(frames, [&](const auto& frame) { return frame.first >= *m_finishingFrameId; });
  if (frames.empty()) return;

  // This is the slot count, one more than the highest id stored. With ids 0 to 9 stored it is 10,
  // so a newest id of 12 lies 2 beyond it and a loss is recorded.
  const auto lastReceived = static_cast<std::int32_t>(m_frameInputs.size());
  std::int32_t nowReceived = 0;
  for (const auto& frame : frames) nowReceived = std::max(nowReceived, frame.first);
  if (nowReceived - lastReceived > 1) m_gameUpdateLossTracker.push_back({m_nextFrameId, lastReceived, nowReceived});
  for (auto& [id, frame] : frames) {
    // Growing the list leaves empty slots for the ids that were jumped over; NextFrame waits at
    // such a slot until a later update fills it. A frame that arrives again overwrites the stored
    // one.
    if (static_cast<std::size_t>(id) >= m_frameInputs.size()) m_frameInputs.resize(static_cast<std::size_t>(id) + 1);
    m_frameInputs[static_cast<std::size_t>(id)] = std::move(frame);
  }
  // Moves on to the last frame before the first hole. With 0, 1, 2 and 4 stored it stays at 2;
  // once 3 arrives it goes to 4. Uploads report this value to the relay.
  while (static_cast<std::size_t>(m_bufferedLatestFrameId) + 1 < m_frameInputs.size() &&
         m_frameInputs[static_cast<std::size_t>(m_bufferedLatestFrameId) + 1]) {
    ++m_bufferedLatestFrameId;
  }
  if (!shown.empty()) {
    // Frame and timestamp must both match, since several uploads can carry the same frame id.
    std::erase_if(m_pendingUploads, [&](const PendingUpload& pending) {
      return std::find(shown.begin(), shown.end(), std::pair{pending.Frame, pending.Timestamp}) != shown.end();
    });
  }
}

bool MultiplayerClient::TryGetFrameInput(std::int32_t frameId, FrameInput& frame) {
  if (!IsMultiplayerServerConnected || frameId < 0) return false;
  std::lock_guard lock(m_lock);
  if (static_cast<std::size_t>(frameId) >= m_frameInputs.size() || !m_frameInputs[static_cast<std::size_t>(frameId)]) return false;
  frame = *m_frameInputs[static_cast<std::size_t>(frameId)];
  return true;
}

// The result can be an empty list, when the player has uploads but none with a usable time; that
// differs from nullopt, which means no entry for the player.
std::optional<std::vector<std::int64_t>> MultiplayerClient::GetPlayerInputLatencies(const FrameInput& frame) const {
  const std::int32_t key = PlayerPosition - 1;
  for (const auto& [k, timestamps] : frame.PlayerInputTimestamps) {
    if (k != key) continue;
    std::vector<std::int64_t> latencies;
    const std::int64_t now = Now();
    for (const std::int64_t t : timestamps) {
      // 0 is no time; a time the relay made up (in the future, absurdly old) is unknown too.
      if (t == 0) continue;
      if (const std::optional<std::int64_t> latency = ElapsedSince(now, t)) latencies.push_back(*latency);
    }
    return latencies;
  }
  return std::nullopt;
}

// Returns false without side effects while the next frame is missing, so the caller can simply try
// again. On success it also does the network work of the frame, which ties uploads to the pace of
// the simulation.
bool MultiplayerClient::NextFrame(FrameInput*& frame) {
  frame = nullptr;
  if (!IsMultiplayerServerConnected) return false;
  std::int32_t frameId = 0;
  std::int32_t buffered = 0;
  std::vector<LossRecord> losses;
  {
    std::lock_guard lock(m_lock);
    const auto index = static_cast<std::size_t>(m_nextFrameId);
    if (index >= m_frameInputs.size() || !m_frameInputs[index]) return false;
    // Copied because the receive thread can grow the list and move its elements once the lock is
    // released; the pointer handed out refers to this copy.
    m_currentFrame = *m_frameInputs[index];
    // Empties the tracker, so a loss record goes out with one upload and is not reported again.
    losses.swap(m_gameUpdateLossTracker);
    frameId = m_nextFrameId++;
    buffered = m_bufferedLatestFrameId;
  }
  const auto latencies = GetPlayerInputLatencies(m_currentFrame);
  UploadAt(frameId, buffered, latencies, losses);  // carries the id of the frame just handed out
  ResendPendingUploads();
  // Ids count from 0, so the pings follow frames 79, 159, 239 and so on.
  if ((frameId + 1) % 80 == 0) m_multiplayerServerClient->PingMultiplayerServer();
  frame = &m_currentFrame;
  return true;
}

// Uses the id of the frame not yet consumed and does not advance it; the upload inside NextFrame
// carries the id of the frame just taken.
void MultiplayerClient::UploadLocalInput(const std::optional<std::vector<std::int64_t>>& inputLatencies,
                                         const std::optional<std::vector<LossRecord>>& packetLossTracker) {
  std::int32_t frameId = 0;
  std::int32_t buffered = 0;
  {
    std::lock_guard lock(m_lock);
    frameId = m_nextFrameId;
    buffered = m_bufferedLatestFrameId;
  }
  UploadAt(frameId, buffered, inputLatencies, packetLossTracker);
}

void MultiplayerClient::UploadAt(std::int32_t frameId, std::int32_t buffered,
                                 const std::optional<std::vector<std::int64_t>>& inputLatencies,
                                 const std::optional<std::vector<LossRecord>>& packetLossTracker) {
  InputDataEvent event;
  event.set_frame(frameId);
  // Unique per upload, so that a received frame shows which uploads it carries.
  const std::int64_t timestamp = std::max(Now(), m_lastTimestamp + 1);
  // Two uploads within millisecond 5000 get 5000 and 5001, and a system clock that is set back
  // still gives rising values.
  m_lastTimestamp = timestamp;
  event.set_timestamp(timestamp);
  for (const OneInput& input : m_localInputBuffer) *event.add_inputs() = input;
  // From here on the commands exist only in `event` and its encoded copy, so the next upload
  // starts empty.
  m_localInputBuffer.clear();
  std::string bytes;
  event.SerializeToString(&bytes);
  const std::string data = Simulation::EncodeBase64(bytes);
  // An upload without commands is not kept, since losing it loses no input. The entry is stored
  // before the send below; otherwise the frame that shows it could arrive first and find nothing
  // to remove.
  if (event.inputs_size() > 0) {
    std::lock_guard lock(m_lock);
    // At the limit the oldest entry makes room and is no longer sent again.
    if (m_pendingUploads.size() >= MaxPendingUploads) m_pendingUploads.erase(m_pendingUploads.begin());
    m_pendingUploads.push_back({frameId, timestamp, timestamp, data});
  }
  m_multiplayerServerClient->UploadLocalGameUpdates(GameId, PlayerPosition - 1, frameId, buffered, inputLatencies,
                                                    packetLossTracker, data);
}

// Picks the due uploads under the lock and sends copies after releasing it. Each goes out with its
// first frame id and unchanged data, so its timestamp still matches when a frame finally shows it.
void MultiplayerClient::ResendPendingUploads() {
  const std::int64_t now = Now();
  std::vector<PendingUpload> due;
  std::int32_t buffered = 0;
  {
    std::lock_guard lock(m_lock);
    buffered = m_bufferedLatestFrameId;
    for (PendingUpload& pending : m_pendingUploads) {
      if (now - pending.LastSent < ResendAfterMs) continue;
      // Restarts the wait: with the default of 200 ms an upload that stays missing goes out at
      // most once per 200 ms.
      pending.LastSent = now;
      due.push_back(pending);
    }
  }
  for (const PendingUpload& pending : due) {
    m_multiplayerServerClient->UploadLocalGameUpdates(GameId, PlayerPosition - 1, pending.Frame, buffered, std::nullopt,
                                                      std::nullopt, pending.Data);
  }
}

std::size_t MultiplayerClient::PendingUploadCount() {
  std::lock_guard lock(m_lock);
  return m_pendingUploads.size();
}

// Speeds the game up as the backlog grows. With 50 slots and next id 35 the backlog is 15, which
// gives 4; 31 or more gives 10. Empty slots count too, since the list size is used.
float MultiplayerClient::FrameRateMultiplier() {
  std::int64_t unconsumed = 0;
  {
    std::lock_guard lock(m_lock);
    unconsumed = static_cast<std::int64_t>(m_frameInputs.size()) - m_nextFrameId;
  }
  float multiplier = 1.05f;
  if (unconsumed > 30) {
    multiplier = 10.0f;
  } else if (unconsumed > 10) {
    multiplier = 4.0f;
  } else if (unconsumed > 2) {
    multiplier = 1.3f;
  } else if (unconsumed > 1) {
    // The two lowest steps return here and below without a log line, so a game that keeps up does
    // not fill the log.
    return 1.15f;
  } else {
    return 1.05f;
  }
  m_logMessage("unconsumed buffer " + std::to_string(unconsumed) + " with multiplier " + ShortFloat(multiplier));
  return multiplier;
}

// Player key and index in the record are the same number, which is why one input list per player
// is added before any event. Holes in the received frames are skipped, but the events after them
// keep their own frame ids.
ReplayRecord MultiplayerClient::CreateReplayRecord(const ReplayRecord::MapData& mapData) {
  ReplayRecord record;
  *record.mutable_map_data() = mapData;
  for (std::size_t i = 0; i < Players.size(); ++i) record.add_inputs();
  std::lock_guard lock(m_lock);
  std::int64_t lastFrame = -1;     // the last received frame
  std::int64_t lastRecorded = -1;  // the last frame that produced an event
  for (std::size_t i = 0; i < m_frameInputs.size(); ++i) {
    if (!m_frameInputs[i]) continue;
    lastFrame = static_cast<std::int64_t>(i);
    for (const auto& [key, inputs] : m_frameInputs[i]->PlayerInputs) {
      if (key < 0 || key >= record.inputs_size()) continue;
      auto* event = record.mutable_inputs(key)->add_events();
      event->set_frame(static_cast<std::int32_t>(i));
      for (const OneInput& input : inputs) *event->add_inputs() = input;
      lastRecorded = lastFrame;
    }
  }
  // A replay is as long as its last event. When the game's last frames carried no upload from
  // anybody, an empty event of the first player marks the last frame, so that the replay plays
  // every frame the game played instead of stopping at the last command.
  if (lastFrame > lastRecorded && record.inputs_size() > 0) {
    // If the last command came in frame 115 and the last frame is 120, this event carries 120.
    // With no frames received both values are -1 and nothing is added.
    record.mutable_inputs(0)->add_events()->set_frame(static_cast<std::int32_t>(lastFrame));
  }
  return record;
}

std::int32_t MultiplayerClient::NextFrameId() {
  std::lock_guard lock(m_lock);
  return m_nextFrameId;
}
std::int32_t MultiplayerClient::BufferedLatestFrameId() {
  std::lock_guard lock(m_lock);
  return m_bufferedLatestFrameId;
}
// Returns a copy and leaves the tracker filled; NextFrame is what empties it.
std::vector<LossRecord> MultiplayerClient::LossRecords() {
  std::lock_guard lock(m_lock);
  return m_gameUpdateLossTracker;
}

// The destructor calls this as well, so after an explicit call both clients are disposed a second
// time.
void MultiplayerClient::Dispose() {
  m_gameServerClient->Dispose();
  m_multiplayerServerClient->Dispose();
}

}  // namespace VORN::Engine::Multiplayer
