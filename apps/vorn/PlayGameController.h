#pragma once
// The stand-alone game controller of `vorn play`: the level player's controller, which also
// tells the command the level's result (the victory or defeat call of the HUD's end-of-game
// sequence) and shows it on the command's end screen. In-process tests that play a level as
// the command does use it too.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Engine/Host/GameController/LevelGameController.h"
#include "apps/vorn/PlayEndScreen.h"

namespace VORN::App {

class PlayGameController final : public Engine::QVBridge::GameController {
 public:
  // `shell`: what the controller reaches of the app's shell (--shell: the scripts and the ads).
  PlayGameController(Engine::QVBridge::SceneManager& scenes, std::optional<bool>& result, Scenes::LevelPlayer::AppShell shell = {})
      : m_inner(scenes, std::move(shell)), m_result(result) {}
  Scenes::LevelPlayer::GameController& Inner() noexcept { return m_inner; }
  void Restart(const Engine::QVBridge::GameStats& stats) override { m_inner.Restart(stats); }
  void Quit(const Engine::QVBridge::GameStats& stats) override { m_inner.Quit(stats); }
  ScriptObject OnCommand(const std::string& command, const std::vector<ScriptObject>& args) override {
    return m_inner.OnCommand(command, args);
  }
  void OnCommandWithIntResult(const std::string& command, const std::vector<ScriptObject>& args,
                              IntResultHandler handler) override {
    m_inner.OnCommandWithIntResult(command, args, std::move(handler));
  }
  void OnCommandWithTextResult(const std::string& command, const std::vector<ScriptObject>& args,
                               TextResultHandler handler) override {
    m_inner.OnCommandWithTextResult(command, args, std::move(handler));
  }
  void OnDefeated(const Engine::QVBridge::GameStats& stats, bool showReplayHelper) override {
    m_result = false;
    m_inner.OnDefeated(stats, showReplayHelper);
    if (m_endScreen != nullptr) m_endScreen->Show(false, stats);
  }
  void OnVictory(const Engine::QVBridge::GameStats& stats, bool showContinueHelper) override {
    m_result = true;
    m_inner.OnVictory(stats, showContinueHelper);
    if (m_endScreen != nullptr) m_endScreen->Show(true, stats);
  }
  // A stand-alone game shows the result on the command's own end screen (none: nothing shown).
  void SetEndScreen(PlayEndScreen* screen) noexcept { m_endScreen = screen; }
  void SetButtonClickSound(const void* ui, const std::string& clip) override { m_inner.SetButtonClickSound(ui, clip); }
  void PlayLevel(const std::string& base, const std::string& path, const std::string& name) override { m_inner.PlayLevel(base, path, name); }
  void PlayLevelWithData(const std::string& base, const std::string& path, const std::string& name, const std::string& data,
                         const std::vector<std::string>& usedUnits) override {
    m_inner.PlayLevelWithData(base, path, name, data, usedUnits);
  }
  void EnterMultiplayerLevel(const std::string& level, const std::string& data) override { m_inner.EnterMultiplayerLevel(level, data); }
  void ExitMultiplayerLevel(const std::string& result) override { m_inner.ExitMultiplayerLevel(result); }

 private:
  Scenes::LevelPlayer::GameController m_inner;
  std::optional<bool>& m_result;
  PlayEndScreen* m_endScreen = nullptr;
};

}  // namespace VORN::App
