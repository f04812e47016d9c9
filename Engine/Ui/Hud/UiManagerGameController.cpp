// The hub's side of the game controller: the operations that leave the level, the gold
// accounting's statistics and the end-of-game routine.
#include <chrono>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/LevelSource.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/InGameUILayoutComponent.h"

#include "Engine/Host/SnapshotsCapturer.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::QVBridge {

namespace {

// The hide of the in-game pages, the music's fade and the wait before the result call, in seconds.
constexpr float EndGameHideDuration = 1.0f;
constexpr float EndGameMusicFadeDuration = 1.3f;
constexpr float EndGameWaitSeconds = 1.5f;

nlohmann::json StatJson(const Simulation::EndGameSystem::StatValue& value) {
  using UnitHps = std::vector<Simulation::EndGameSystem::UnitHp>;
  if (const auto* number = std::get_if<std::int32_t>(&value)) return *number;
  if (const auto* real = std::get_if<double>(&value)) return *real;
  if (const auto* flag = std::get_if<bool>(&value)) return *flag;
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* fixed = std::get_if<Common::FixedPointMath::FP>(&value)) return fixed->AsDouble();
  nlohmann::json units = nlohmann::json::array();
  for (const auto& unit : std::get<UnitHps>(value))
    units.push_back({{"Name", unit.Name}, {"CurHealth", unit.CurHealth}, {"MaxHealth", unit.MaxHealth}, {"Location", unit.Location}});
  return units;
}

}  // namespace

GameStats::GameStats(float shipHp, std::int32_t gameTime, std::int32_t wave, std::int32_t goldUsed, std::int32_t goldLeft,
                     const std::map<std::string, Simulation::EndGameSystem::StatValue>& stats, SnapshotsCapturer* snapshots)
    : ShipHp(shipHp), GameTime(gameTime), Wave(wave), GoldUsed(goldUsed), GoldLeft(goldLeft), Snapshots(snapshots) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [name, value] : stats) object[name] = StatJson(value);
  // Texts that are not UTF-8 (a script's names) are written with replacement characters.
  ExtraEventAttributes = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ---- The requests that reach the game controller

Scripting::ScriptObject UiManager::SendCommand(const std::string& command, const std::vector<Scripting::ScriptObject>& args) {
  if (m_gameController == nullptr) {
    Platform::Log::Warning("The HUD has no game controller for the command " + command + ".");
    return {};
  }
  return m_gameController->OnCommand(command, args);
}

void UiManager::PlayLevel(const std::string& path, const std::string& displayName) {
  if (!AcceptRequestedLevelPath("PlayLevel", path)) return;
  if (m_gameController == nullptr) {
    Platform::Log::Warning("The HUD has no game controller to play the level " + path + ".");
    return;
  }
  m_gameController->PlayLevel(m_level, path, displayName);
}

void UiManager::PlayLevelWithData(const std::string& path, const std::string& displayName, const std::string& data,
                                  const std::vector<std::string>& usedUnits) {
  if (!AcceptRequestedLevelPath("PlayLevelWithData", path)) return;
  if (m_gameController == nullptr) {
    Platform::Log::Warning("The HUD has no game controller to play the level " + path + ".");
    return;
  }
  m_gameController->PlayLevelWithData(m_level, path, displayName, data, usedUnits);
}

void UiManager::EnterMultiplayerLevel(const std::string& level, const std::string& data) {
  if (m_gameController == nullptr) {
    Platform::Log::Warning("The HUD has no game controller to enter the multiplayer level " + level + ".");
    return;
  }
  m_gameController->EnterMultiplayerLevel(level, data);
}

void UiManager::ExitMultiplayerLevel(const std::string& result) {
  if (m_gameController == nullptr) {
    Platform::Log::Warning("The HUD has no game controller to leave the multiplayer level.");
    return;
  }
  m_gameController->ExitMultiplayerLevel(result);
}

void UiManager::SetButtonClickSound(const void* ui, const std::string& clip) {
  if (m_gameController != nullptr) m_gameController->SetButtonClickSound(ui, clip);
}

void UiManager::SetScriptButtonClickSound(const Ui::InGameUILayoutComponent& frame, const std::string& clip) {
  SetButtonClickSound(&frame.GetNode(), clip);
}

void UiManager::Restart() {
  const auto* shared = m_gameWorld != nullptr ? m_gameWorld->GetExistingSimulationSystem<Simulation::SharedDataSystem>() : nullptr;
  if (shared != nullptr && shared->SharedData() && shared->SharedData()->IsMultiplayer) return;
  // One restart at a time: the scene reloads once.
  if (m_restarting) return;
  if (m_gameController == nullptr) {
    Platform::Log::Warning("The HUD has no game controller to restart the level.");
    return;
  }
  m_restarting = true;
  m_gameController->Restart(CurrentGameStats());
}

void UiManager::Quit() {
  if (Simulation::InputSystem* input = Input()) input->Quit();
  if (m_gameController == nullptr) {
    Platform::Log::Warning("The HUD has no game controller to quit the level.");
    return;
  }
  m_gameController->Quit(CurrentGameStats());
}

// ---- The statistics

GameStats UiManager::MakeGameStats(float shipHp, std::int32_t gameTime, std::int32_t wave) const {
  static const std::map<std::string, Simulation::EndGameSystem::StatValue> none;
  auto* endGame = m_gameWorld != nullptr ? m_gameWorld->GetExistingSimulationSystem<Simulation::EndGameSystem>() : nullptr;
  return GameStats(shipHp, gameTime, wave, m_goldUsed, m_goldEarned - m_goldUsed, endGame != nullptr ? endGame->GetEndGameStats() : none,
                   m_snapshots.get());
}

GameStats UiManager::CurrentGameStats() const {
  const Simulation::InputSystem* input = Input();
  const auto* endGame = m_gameWorld != nullptr ? m_gameWorld->GetExistingSimulationSystem<Simulation::EndGameSystem>() : nullptr;
  const auto* spawn = m_gameWorld != nullptr ? m_gameWorld->GetExistingSimulationSystem<Simulation::SpawnSystem>() : nullptr;
  return MakeGameStats(endGame != nullptr ? static_cast<float>(endGame->ShipHealthPercentage) : 0.0f,
                       input != nullptr ? input->GetTimeInMilliseconds() : 0, spawn != nullptr ? spawn->GetCurrentWaveId() : 0);
}

// ---- The per-pass duties

void UiManager::UpdateEndOfGame() {
  // A routine of a world that is no longer bound never resumes into the next one.
  if (m_endGameWorld != nullptr && m_endGameWorld != m_gameWorld) {
    m_endGameRoutine.StopAll();
    m_endGameWorld = nullptr;
  }
  m_endGameRoutine.Pump();
  auto* endGame = m_gameWorld->GetExistingSimulationSystem<Simulation::EndGameSystem>();
  if (!m_gameEnded && endGame != nullptr && endGame->GameEnded()) {
    m_gameEnded = true;
    m_endGameWorld = m_gameWorld;
    m_endGameRoutine.Start(EndGame(endGame->GetEndStatusForPlayer(CurrentPlayerId())));
  }
  if (Simulation::DebugToggle::DevCounter != m_lastDevCounter) {
    m_lastDevCounter = Simulation::DebugToggle::DevCounter;
    SendCommand("ShowDev", {});
  }
  if (!m_restarting && Simulation::DebugToggle::RestartFlag) Restart();
}

Platform::Routine UiManager::EndGame(Simulation::EndStatus status) {
  Simulation::Bootstrap::GameWorld* world = m_gameWorld;
  if (Node* inGamePage = m_inGamePage.Get()) m_animations.HideInGameUi(Element(*inGamePage), EndGameHideDuration);
  // The level script's panels stand in and beside the top bar: they go with it (and take no
  // more presses) rather than stay over the end of the game.
  if (Node* scriptUi = m_inGameUi.Get()) {
    if (!scriptUi->Group) scriptUi->Group.emplace();
    scriptUi->Group->BlocksRaycasts = false;
    m_animations.HideScriptUi(Element(*scriptUi), EndGameHideDuration);
  }
  Simulation::InputSystem* input = Input();
  if (!SuppressEndgamePause && input != nullptr) input->SystemPause();
  const std::int32_t gameTime = input != nullptr ? input->GetTimeInMilliseconds() : 0;
  const auto* spawn = world->GetExistingSimulationSystem<Simulation::SpawnSystem>();
  const std::int32_t wave = spawn != nullptr ? spawn->GetCurrentWaveId() : 0;
  // The screenshots stay with the capturer, which the statistics hand to the game controller.
  if (m_snapshots) m_snapshots->DumpSnapshots();
  const auto* shared = world->GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  Presentation::SoundManager* sound = shared != nullptr ? shared->Services().SoundManager : nullptr;
  if (sound != nullptr) sound->FadeMusicVolumeTo(0.0f, EndGameMusicFadeDuration);

  // Engine time: the frames' scaled steps, which the simulation's pause does not stop.
  const auto waitStart = std::chrono::steady_clock::now();
  for (float waited = 0.0f; waited < EndGameWaitSeconds;) {
    co_await Platform::NextFrame{};
    if (EngineDeltaTime) waited += EngineDeltaTime();
    else waited = std::chrono::duration<float>(std::chrono::steady_clock::now() - waitStart).count();
  }

  if (sound != nullptr) sound->StopMusic(false);
  auto* endGame = world->GetExistingSimulationSystem<Simulation::EndGameSystem>();
  // A game that runs on behind the end screen is not finished here: its recording goes on with
  // its ticks, and the level host finishes it when the level stops.
  const bool runsOn = endGame != nullptr && endGame->RunsAfterEnd();
  // A replay that cannot be written is logged; the result is reported all the same.
  try {
    if (input != nullptr && !runsOn) co_await input->Finish();
  } catch (const std::exception& error) {
    Platform::Log::Exception(error);
  }
  const float shipHp = endGame != nullptr ? static_cast<float>(endGame->ShipHealthPercentage) : 0.0f;
  if (m_gameController == nullptr) {
    Platform::Log::Warning("The HUD has no game controller to report the end of the game.");
  } else if (status == Simulation::EndStatus::Victory) {
    m_gameController->OnVictory(MakeGameStats(shipHp, gameTime, wave), m_showVictoryContinueHelper);
  } else {
    // An end status the game does not know for the player is no victory: it grants nothing.
    if (status != Simulation::EndStatus::Defeat)
      Platform::Log::Error("The game ended without a result for player " + std::to_string(CurrentPlayerId()) +
                           "; the level ends as a defeat.");
    m_gameController->OnDefeated(MakeGameStats(0.0f, gameTime, wave), m_showDefeatReplayHelper);
  }
  if (Scripting::ScriptingSystem::EnableTriggerProfiling()) {
    if (auto* actions = world->GetExistingSimulationSystem<Simulation::ActionSystem>())
      actions->DumpTriggerProfiling(Platform::PersistentData::Folder());
  }
}

}  // namespace VORN::Engine::QVBridge
