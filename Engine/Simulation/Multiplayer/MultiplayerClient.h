#pragma once
// MultiplayerClient: one player's side of a lockstep game. The player's commands are uploaded
// to the relay, the relay returns the commands of all players per frame, and the simulation
// consumes exactly the frames received, in order, so every client replays the same inputs.
//
// Frames come from the network and are checked: a frame id is accepted only from 0 up to
// MaxFrameLead past the next frame to consume, and player keys only for the launched players.
// An upload that carries commands is kept until a received frame shows it (its player key,
// frame and timestamp; each upload's timestamp is unique) and sent again while it is missing,
// so a lost datagram loses no command. A launch that does not list this player fails.
//
// Threads: the relay's receive thread stores frames under the client's lock (OnGameUpdate);
// everything else runs on the main thread. No send happens while the lock is held.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Simulation/Input/FrameInput.h"
#include "Engine/Simulation/Multiplayer/GameServerClient.h"
#include "Engine/Simulation/Multiplayer/MultiplayerServerClient.h"
#include "Engine/Simulation/Replay/ReplayRecordNames.h"


namespace VORN::Engine::Multiplayer {

using Simulation::FrameInput;
using Simulation::OneInput;
using Simulation::ReplayRecord;

class MultiplayerClient {
 public:
  static constexpr std::int32_t MaxFrameLead = 10000;
  static constexpr std::int32_t MaxPlayers = 16;
  static constexpr std::size_t MaxPendingUploads = 1024;

  explicit MultiplayerClient(LogMessage logMessage, GameServerClient::Settings lobby = {});
  ~MultiplayerClient();
  MultiplayerClient(const MultiplayerClient&) = delete;
  MultiplayerClient& operator=(const MultiplayerClient&) = delete;

  GameServerClient& Lobby() noexcept { return *m_gameServerClient; }
  MultiplayerServerClient& Relay() noexcept { return *m_multiplayerServerClient; }

  std::string PlayerId;
  std::string RoomId;
  std::string GameId;
  std::int32_t PlayerPosition = 0;
  bool IsGameHost = false;
  std::vector<PlayerInfo> Players;
  bool Started = false;
  bool IsMultiplayerServerConnected = false;
  // Why the launch failed, when it did.
  std::optional<std::string> LaunchFailure;

  void StartGame();
  void StopGame();
  void RecordInput(const OneInput& input) { m_localInputBuffer.push_back(input); }
  bool InputBufferIsEmpty() const noexcept { return m_localInputBuffer.empty(); }
  // Uploads the buffered commands stamped with the next frame id.
  void UploadLocalInput(const std::optional<std::vector<std::int64_t>>& inputLatencies,
                        const std::optional<std::vector<LossRecord>>& packetLossTracker);
  // Sends again every upload with commands that no received frame has shown for ResendAfterMs.
  void ResendPendingUploads();
  std::size_t PendingUploadCount();

  // The frame to consume next, copied out; valid until the next call.
  bool NextFrame(FrameInput*& frame);
  bool TryGetFrameInput(std::int32_t frameId, FrameInput& frame);
  // The local player's latencies in `frame` (milliseconds from each of its upload times to now,
  // without the times 0 and those ElapsedSince gives none for); null when the frame holds no
  // uploads of the local player.
  std::optional<std::vector<std::int64_t>> GetPlayerInputLatencies(const FrameInput& frame) const;
  // A "gameUpdates" datagram (the receive thread).
  void OnGameUpdate(const Json& message);
  float FrameRateMultiplier();
  ReplayRecord CreateReplayRecord(const ::vorn::engine::proto::ReplayRecord_MapData& mapData);
  void Dispose();

  // The lobby's launch and stop messages (bound at construction; public for tests).
  void OnGameLaunch(const std::string& gameId, const std::string& ip, std::int32_t port, const std::vector<PlayerInfo>& players);
  void OnGameStop();

  std::int32_t NextFrameId();
  std::int32_t BufferedLatestFrameId();
  std::vector<LossRecord> LossRecords();

  // Milliseconds since the Unix epoch; replaceable for tests (also the relay link's clock).
  std::function<std::int64_t()> Now;
  std::int64_t ResendAfterMs = 200;

 private:
  struct PendingUpload {
    std::int32_t Frame = 0;
    std::int64_t Timestamp = 0;
    std::int64_t LastSent = 0;
    std::string Data;
  };
  void UploadAt(std::int32_t frameId, std::int32_t buffered, const std::optional<std::vector<std::int64_t>>& inputLatencies,
                const std::optional<std::vector<LossRecord>>& packetLossTracker);
  FrameInput FrameFromJson(const Json& frame, std::vector<std::pair<std::int32_t, std::int64_t>>& shown) const;
  bool ValidPlayerKey(std::int32_t key) const noexcept;

  LogMessage m_logMessage;
  std::unique_ptr<GameServerClient> m_gameServerClient;
  std::unique_ptr<MultiplayerServerClient> m_multiplayerServerClient;

  std::mutex m_lock;  // guards everything below it but the local buffer and the current frame
  std::int32_t m_nextFrameId = 0;
  std::int32_t m_bufferedLatestFrameId = 0;
  std::vector<std::optional<FrameInput>> m_frameInputs;
  // The finishing frame's id once the lobby stopped the game: the relay's frames from it on are
  // frames still on their way, dropped so that the finishing frame stays the game's last.
  std::optional<std::int32_t> m_finishingFrameId;
  std::vector<LossRecord> m_gameUpdateLossTracker;
  std::vector<PendingUpload> m_pendingUploads;
  std::int32_t m_localPlayerKey = -1;  // PlayerPosition - 1 once launched
  std::int32_t m_playerCount = 0;      // launched players

  std::vector<OneInput> m_localInputBuffer;  // main thread
  std::int64_t m_lastTimestamp = 0;          // main thread
  FrameInput m_currentFrame;                 // main thread
};

}  // namespace VORN::Engine::Multiplayer
