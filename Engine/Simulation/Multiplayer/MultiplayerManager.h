#pragma once
// MultiplayerManager: what the app shell and the level host drive a multiplayer game through.
// It owns the MultiplayerClient, runs the routines that connect to the lobby, matchmake,
// reconnect, upload commands and finish the game, and keeps the game's result.
//
// Every routine that waits on the lobby or the relay ends: when the connection cannot be
// opened, when the lobby closes it, when the launch fails (this player not in the launched
// list, an unusable relay address) or when its time-out passes, it calls the result callback
// with false and the reason; on success with true and no text.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Simulation/Flow/EndGameResult.h"
#include "Engine/Simulation/Multiplayer/MultiplayerClient.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Multiplayer {

class MultiplayerManager {
 public:
  using StatusCallback = std::function<void(const std::string&)>;
  using ResultCallback = std::function<void(bool success, const std::string& reason)>;
  using RoomListCallback = std::function<void(const std::vector<RoomInfo>&)>;
  using RoomInfoCallback = std::function<void(const RoomInfo&)>;

  // Seconds a routine waits: for the lobby's player id after connecting, and for the launch.
  struct TimeOuts {
    double Connect = 15.0;
    double Launch = 600.0;
  };

  explicit MultiplayerManager(LobbySettings lobby = {});
  ~MultiplayerManager();
  MultiplayerManager(const MultiplayerManager&) = delete;
  MultiplayerManager& operator=(const MultiplayerManager&) = delete;

  // Connects to the production lobby with no player id and asks for the room list. A lobby that
  // cannot be reached calls `resultCallback` with false and the reason, and answers false.
  bool Connect(RoomListCallback onRoomListUpdate, RoomInfoCallback onRoomInfoUpdate, StatusCallback statusUpdateCallback,
               ResultCallback resultCallback);
  Platform::Routine ConnectAndPlay(RoomListCallback onRoomListUpdate, RoomInfoCallback onRoomInfoUpdate,
                                   StatusCallback statusUpdateCallback, ResultCallback resultCallback);
  Platform::Routine Matchmake(StatusCallback statusUpdateCallback, ResultCallback resultCallback);
  Platform::Routine Reconnect(bool useTestEnv, std::string playerId, StatusCallback statusUpdateCallback,
                              ResultCallback resultCallback);
  // Sends "stop" for this player's room, waits one frame.
  Platform::Routine Finish();
  // Each frame: runs the lobby's queued messages, uploads the commands recorded since the last
  // upload and resends uploads no frame has shown yet. Runs until the manager goes.
  Platform::Routine UploadLooper();
  // Runs the lobby's queued messages on this (the main) thread.
  void PumpMessages();

  void CreateRoom(const std::string& gameName, const std::string& roomName, std::int32_t maxPlayers);
  void JoinRoom(const std::string& roomId);
  void ListRooms();
  void LeaveRoom(const std::string& roomId);
  void StartGame();

  bool NextFrame(Simulation::FrameInput*& frame);
  float FrameRateMultiplier();
  void RecordInput(const Simulation::OneInput& input);
  ReplayRecord CreateReplayRecord(const ::vorn::engine::proto::ReplayRecord_MapData& mapData);

  // Keeps the results of the finished game (GameResult) and marks the game Finished.
  void EndGame(Simulation::PlayerEndResults results);
  void Quit();

  MultiplayerClient* Client() noexcept { return m_client.get(); }
  std::string GameId() const { return m_client ? m_client->GameId : std::string(); }
  std::vector<PlayerInfo> Players() const { return m_client ? m_client->Players : std::vector<PlayerInfo>{}; }
  std::int32_t PlayerPosition() const { return m_client ? m_client->PlayerPosition : 0; }
  bool Started() const { return m_client && m_client->Started; }
  bool IsGameHost() const { return m_client && m_client->IsGameHost; }

  // The results of the finished game by player id, in the order the end of game declared them.
  Simulation::PlayerEndResults GameResult;
  bool PlayerQuit = false;
  bool Finished = false;

  TimeOuts Limits;
  // Seconds on a steady clock; replaceable for tests.
  std::function<double()> Clock;
  // The level chosen for the next game, which matchmaking asks for; none when unset.
  std::function<std::optional<std::string>()> OverridingLevel;
  // Where the links' diagnostics go (the engine's information log by default).
  LogMessage Log;
  // ---- Game start: called once the launched game's relay is joined (from PumpMessages, on the
  // thread that pumps the lobby's messages), by every connect operation's client. Read when the
  // game starts, so it may be set after the connect.
  std::function<void()> OnGameStart;
  // ---- end of game start

 private:
  // Creates the client and opens the lobby connection; on failure reports and answers false.
  bool OpenClient(bool useTestEnv, const std::optional<std::string>& playerId, const ResultCallback& resultCallback);
  // Sets the new client's game-start callback to OnGameStart's.
  void ForwardGameStart();
  // Waits until the relay link is set up, reporting the outcome.
  Platform::Routine WaitForLaunch(ResultCallback resultCallback);
  static void Report(const ResultCallback& callback, bool success, const std::string& reason);

  LobbySettings m_lobby;
  std::unique_ptr<MultiplayerClient> m_client;
  StatusCallback m_statusUpdateCallback;
  ResultCallback m_resultCallback;
};

}  // namespace VORN::Engine::Multiplayer
