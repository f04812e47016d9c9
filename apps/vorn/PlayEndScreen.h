#pragma once
// The end screen of `vorn play`'s stand-alone games: when the HUD's end-of-game sequence reports
// the level's result, a panel over the HUD names it ("Victory" or "Defeat"), shows the result
// record (the ship's health, the game time, the wave, the gold) and offers "Play again" and
// "Quit". In the app the shell's scripts show this screen; a level played alone has no app
// around it, so the command shows its own.

#include <functional>

#include "Engine/Ui/Hud/GameController.h"

namespace VORN::Platform::Canvas {
class Node;
}

namespace VORN::App {

class PlayEndScreen {
 public:
  // Builds the hidden panel under `parent` (the HUD's canvas root, after the HUD so that it is
  // drawn over it). The buttons call `playAgain` and `quit` with the result shown.
  PlayEndScreen(Platform::Canvas::Node& parent, std::function<void(const Engine::QVBridge::GameStats&)> playAgain,
                std::function<void(const Engine::QVBridge::GameStats&)> quit);
  ~PlayEndScreen();
  PlayEndScreen(const PlayEndScreen&) = delete;
  PlayEndScreen& operator=(const PlayEndScreen&) = delete;

  void Show(bool victory, const Engine::QVBridge::GameStats& stats);
  bool Shown() const noexcept;

 private:
  void Pressed(const std::function<void(const Engine::QVBridge::GameStats&)>& action);

  Platform::Canvas::Node* m_root;
  Platform::Canvas::Node* m_title;
  Platform::Canvas::Node* m_details;
  std::function<void(const Engine::QVBridge::GameStats&)> m_playAgain;
  std::function<void(const Engine::QVBridge::GameStats&)> m_quit;
  Engine::QVBridge::GameStats m_stats;
  bool m_answered = false;  // a button was pressed: later presses of this screen do nothing
};

}  // namespace VORN::App
