#pragma once
// The HUD's system controls: the built-in pause menu (resume, restart, quit, the music and
// sound switches, the level's title and enemy information, and the hidden gesture that opens the
// shop), the system menu (pause, fast-forward and help buttons), the notification line and the
// objective banner. The hub makes each once and drives the pause flow (UiManager's pause
// section); every node is optional: a HUD asset without one leaves that part out. Main thread
// only.

#include <cstdint>
#include <string>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Platform::Canvas {
struct UiSprite;
}

namespace VORN::Engine::QVBridge {

class UiManager;

class PauseMenuController {
 public:
  // The hidden gesture: since the menu was last hidden, both switches pressed and the two
  // together pressed at least SecretClicks times.
  struct SecretCounter {
    bool MusicClicked = false;
    bool SoundClicked = false;
    std::int32_t ClickCount = 0;
  };
  static constexpr std::int32_t SecretClicks = 10;

  // Binds the hub's "m_pauseMenu" (its buttons call the hub's Quit, Restart and HidePauseMenu and
  // the switches), shows both switches and hides the menu; reads the level source's enemy
  // information.
  explicit PauseMenuController(UiManager& manager);
  PauseMenuController(const PauseMenuController&) = delete;
  PauseMenuController& operator=(const PauseMenuController&) = delete;

  // The title shows the level's name (translated) and the menu pops in; Hide pops it out and
  // runs the gesture check.
  void Show();
  void Hide();
  // The switches: toggle the "PlayMusic" / "PlaySound" preference (1, the default, is on) and
  // count towards the gesture.
  void ClickMusic();
  void ClickSound();
  // The translation key of the enemy level's text, with the parameter "LEVEL".
  static constexpr char EnemyLevelKey[] = "ui/pause/enemy_level";
  // The switch's text ("ui/general/on" or "ui/general/off") and sprite ("btn_blue" or
  // "btn_red"); the music switch also pauses or resumes the level's music.
  void UpdateMusicState();
  void UpdateSoundState();
  // The quit and restart buttons stop taking clicks.
  void DisableQuitButton();

  const SecretCounter& Counter() const noexcept { return m_counter; }
  Platform::Canvas::Node* Menu() const noexcept { return m_pauseMenu.Get(); }

 private:
  void CheckSecret();
  void ShowSwitch(const Platform::Canvas::NodeHandle& button, const Platform::Canvas::NodeHandle& text, bool on);
  void ShowEnemyInfo();

  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_pauseMenu, m_quitButton, m_restartButton, m_resumeButton, m_musicButton, m_soundButton;
  Platform::Canvas::NodeHandle m_musicText, m_soundText, m_title;
  const Platform::Canvas::UiSprite* m_buttonOnImage = nullptr;
  const Platform::Canvas::UiSprite* m_buttonOffImage = nullptr;
  SecretCounter m_counter;
};

// The top bar's pause, fast-forward and help buttons and the fast-forward switch.
class SystemMenuController {
 public:
  explicit SystemMenuController(UiManager& manager);
  SystemMenuController(const SystemMenuController&) = delete;
  SystemMenuController& operator=(const SystemMenuController&) = delete;

  // Stores the switch, sets the clock's fast-forward, shows "btn_on" while on and plays the
  // button's animation.
  void SetTurbo(bool turbo);
  bool Turbo() const noexcept { return m_turbo; }
  void HidePauseButton();
  void HideFastForwardButton();

 private:
  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_speedOn;
  bool m_turbo = false;
};

// The notification line: the parent of the hub's "m_messageText" pops in with the text.
class NotificationController {
 public:
  explicit NotificationController(UiManager& manager);
  void ShowNotification(const std::string& text);

 private:
  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_text;
};

// The objective banner "InGamePage/Top/Island": a text and an image by sprite name.
class ObjectiveController {
 public:
  explicit ObjectiveController(UiManager& manager);
  void ShowObjective(const std::string& text, const std::string& image);
  void HideObjective();
  Platform::Canvas::Node* Island() const noexcept { return m_island.Get(); }

 private:
  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_island, m_islandText, m_islandImage;
};

}  // namespace VORN::Engine::QVBridge
