/*
 * Drives a multiplayer session from the first lobby connection to the end of the game, using
 * coroutines that yield once per frame. Each connect operation replaces the client with a new one,
 * opens the lobby link and then polls until the relay is joined or a failure or time-out goes to
 * the result callback. Queued lobby messages run only when pumped, so the waiting loops and the
 * upload loop pump them on the calling thread. The in-game calls forward to the client and give a
 * neutral answer while there is none.
 */
#include "Engine/Simulation/Multiplayer/MultiplayerManager.h"

#include <chrono>

#include "Engine/Simulation/Replay/ReplayFile.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Multiplayer {

MultiplayerManager::MultiplayerManager(LobbySettings lobby) : m_lobby(std::move(lobby)) {
  // A steady clock keeps the time-outs right when the system time is changed during a wait.
  Clock = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
  Log = [](const std::string& line) { Platform::Log::Info(line); };
}

MultiplayerManager::~MultiplayerManager() {
  // Runs while the manager's members are still alive; the game-start callback installed in the
  // client captures this manager.
  if (m_client) m_client->Dispose();
}

// A failure is logged even when no callback was given, so an empty callback is allowed.
void MultiplayerManager::Report(const ResultCallback& callback, bool success, const std::string& reason) {
  if (!success) Platform::Log::Error("Multiplayer: " + reason);
  if (callback) callback(success, reason);
}

// ---- Game start: the new client's lobby link calls the manager's callback as it stands then.
void MultiplayerManager::ForwardGameStart() {
  // Needs a client in place, so callers run it right after creating one and before connecting; a
  // game start then always finds its handler.
  m_client->Lobby().OnGameStart = [this] {
    if (OnGameStart) OnGameStart();
  };
}
// ---- end of game start

bool MultiplayerManager::OpenClient(bool useTestEnv, const std::optional<std::string>& playerId, const ResultCallback& resultCallback) {
  // The old session is ended explicitly first, because the assignment below builds the new client
  // before it destroys the old one.
  if (m_client) m_client->Dispose();
  m_client = std::make_unique<MultiplayerClient>(Log, m_lobby);
  ForwardGameStart();
  try {
    m_client->Lobby().Connect(useTestEnv, playerId);
  } catch (const std::exception& error) {
    // The lobby signals a failed connection by throwing; here that becomes a report and a false
    // answer. The unconnected client stays in m_client until the next connect operation.
    Report(resultCallback, false, error.what());
    return false;
  }
  return true;
}

bool MultiplayerManager::Connect(RoomListCallback onRoomListUpdate, RoomInfoCallback onRoomInfoUpdate,
                                 StatusCallback statusUpdateCallback, ResultCallback resultCallback) {
  m_statusUpdateCallback = std::move(statusUpdateCallback);
  m_resultCallback = resultCallback;
  if (m_client) m_client->Dispose();
  m_client = std::make_unique<MultiplayerClient>(Log, m_lobby);
  // The room callbacks are installed before connecting, so that no update can arrive without a
  // listener.
  m_client->Lobby().OnRoomListUpdate = std::move(onRoomListUpdate);
  m_client->Lobby().OnRoomInfoUpdate = std::move(onRoomInfoUpdate);
  ForwardGameStart();
  try {
    m_client->Lobby().Connect(false, std::nullopt);
  } catch (const std::exception& error) {
    Report(resultCallback, false, error.what());
    return false;
  }
  m_client->Lobby().ListRooms();
  return true;
}

Platform::Routine MultiplayerManager::WaitForLaunch(ResultCallback resultCallback) {
  // The deadline is fixed once for the whole wait: at clock 100 with a limit of 600 it is 700, and
  // the first check after 700 gives up. A client must exist when this starts.
  const double deadline = Clock() + Limits.Launch;
  for (;;) {
    // Pumping comes first so the checks see this frame's messages. Success is tested before the
    // failures, so a launch still counts when the lobby closes in the same frame.
    PumpMessages();
    if (m_client->IsMultiplayerServerConnected) {
      Report(resultCallback, true, "");
      co_return;
    }
    if (m_client->LaunchFailure) {
      Report(resultCallback, false, *m_client->LaunchFailure);
      co_return;
    }
    if (m_client->Lobby().ReceiveEnded()) {
      Report(resultCallback, false, "The lobby closed the connection before the game was launched.");
      co_return;
    }
    if (Clock() > deadline) {
      Report(resultCallback, false, "No game was launched within " + std::to_string(static_cast<int>(Limits.Launch)) + " seconds.");
      co_return;
    }
    co_await Platform::NextFrame{};
  }
}

Platform::Routine MultiplayerManager::ConnectAndPlay(RoomListCallback onRoomListUpdate, RoomInfoCallback onRoomInfoUpdate,
                                                     StatusCallback statusUpdateCallback, ResultCallback resultCallback) {
  // Connect has already reported the failure, so a second report here would call the callback
  // twice.
  if (!Connect(std::move(onRoomListUpdate), std::move(onRoomInfoUpdate), std::move(statusUpdateCallback), resultCallback)) {
    co_return;
  }
  Log("Multiplayer: Connected to game server");
  co_await WaitForLaunch(resultCallback);
}

Platform::Routine MultiplayerManager::Matchmake(StatusCallback, ResultCallback resultCallback) {
  if (!OpenClient(false, std::nullopt, resultCallback)) co_return;
  const double deadline = Clock() + Limits.Connect;
  while (m_client->PlayerId.empty()) {
    if (m_client->Lobby().ReceiveEnded()) {
      Report(resultCallback, false, "The lobby closed the connection before it gave a player id.");
      co_return;
    }
    if (Clock() > deadline) {
      Report(resultCallback, false, "The lobby gave no player id within " + std::to_string(static_cast<int>(Limits.Connect)) +
                                        " seconds.");
      co_return;
    }
    // Yielding before pumping means the id is tested again straight after each pump.
    co_await Platform::NextFrame{};
    PumpMessages();
  }
  // Asked for only once the player id is there, so a level chosen during the wait still counts. An
  // unset function and an empty answer both end as "no level".
  std::optional<std::string> level;
  if (OverridingLevel) level = OverridingLevel();
  if (!level) {
    Report(resultCallback, false, "No level is set for matchmaking.");
    co_return;
  }
  Log("Multiplayer: matchmaking for " + *level);
  PlayerInfo self;
  self.id = m_client->PlayerId;
  m_client->Lobby().Matchmake(*level, *level, 2, {self}, "");
  co_await WaitForLaunch(resultCallback);
}

// `playerId` is taken by value so that the coroutine owns it and does not depend on the caller's
// string across suspensions.
Platform::Routine MultiplayerManager::Reconnect(bool useTestEnv, std::string playerId, StatusCallback, ResultCallback resultCallback) {
  if (!OpenClient(useTestEnv, playerId, resultCallback)) co_return;
  m_client->Lobby().ReconnectToGame();
  co_await WaitForLaunch(resultCallback);
}

Platform::Routine MultiplayerManager::Finish() {
  if (m_client) m_client->StopGame();
  co_await Platform::NextFrame{};
}

Platform::Routine MultiplayerManager::UploadLooper() {
  for (;;) {
    // Tested anew each frame, because connect operations may create or replace the client while
    // this loop runs.
    if (m_client) {
      PumpMessages();
      // An upload is made only when commands are waiting, but resending runs every frame, since
      // earlier uploads may still be pending when nothing new was recorded.
      if (!m_client->InputBufferIsEmpty()) m_client->UploadLocalInput(std::nullopt, std::nullopt);
      m_client->ResendPendingUploads();
    }
    co_await Platform::NextFrame{};
  }
}

void MultiplayerManager::PumpMessages() {
  if (m_client) m_client->Lobby().PumpMessages();
}

void MultiplayerManager::CreateRoom(const std::string& gameName, const std::string& roomName, std::int32_t maxPlayers) {
  if (m_client) m_client->Lobby().CreateRoom(gameName, roomName, maxPlayers);
}
void MultiplayerManager::JoinRoom(const std::string& roomId) {
  if (m_client) m_client->Lobby().JoinRoom(roomId);
}
void MultiplayerManager::ListRooms() {
  if (m_client) m_client->Lobby().ListRooms();
}
void MultiplayerManager::LeaveRoom(const std::string& roomId) {
  if (m_client) m_client->Lobby().LeaveRoom(roomId);
}
void MultiplayerManager::StartGame() {
  if (m_client) m_client->StartGame();
}

bool MultiplayerManager::NextFrame(Simulation::FrameInput*& frame) {
  // Cleared first, so the caller never keeps a stale frame pointer when there is no client.
  frame = nullptr;
  return m_client && m_client->NextFrame(frame);
}
float MultiplayerManager::FrameRateMultiplier() { return m_client ? m_client->FrameRateMultiplier() : 1.0f; }
void MultiplayerManager::RecordInput(const Simulation::OneInput& input) {
  if (m_client) m_client->RecordInput(input);
}
ReplayRecord MultiplayerManager::CreateReplayRecord(const ReplayRecord::MapData& mapData) {
  if (!m_client) {
    // With no client there are no frames to save, so the record holds the map data alone.
    ReplayRecord record;
    *record.mutable_map_data() = mapData;
    return record;
  }
  return m_client->CreateReplayRecord(mapData);
}

void MultiplayerManager::EndGame(Simulation::PlayerEndResults results) {
  GameResult = std::move(results);
  Finished = true;
}
void MultiplayerManager::Quit() {
  // Finished is set by EndGame too; PlayerQuit tells the two endings apart. GameResult is left as
  // it was.
  PlayerQuit = true;
  Finished = true;
}

}  // namespace VORN::Engine::Multiplayer
