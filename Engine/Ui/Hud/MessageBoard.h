#pragma once
// The two HUD presenters through which level scripts talk to the player: the message board
// (modal dialogs with a title, a text, a button and up to three images, shown one after the
// other from a queue while the game holds one pause) and the talking head (a portrait, a title
// and a text in coloured boxes; it can hold the game paused until the player taps, or report the
// tap back to the script as a recorded trigger-callback input). Both pause through the input
// clock's system pause, so their pauses nest with the pause menu's. The hub makes each once;
// every node is optional. Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::QVBridge {

class UiManager;

// The nodes of one dialog of the message board.
struct MessageDialog {
  struct ImageArray {
    Platform::Canvas::NodeHandle Container;
    std::vector<Platform::Canvas::NodeHandle> Images;
  };
  // Binds "Frame/banner/text", "Frame/bg/content", the first button under "Frame" and its first
  // text, a copy of the click-helper template (none: no helper) on the button, and the one-, two-
  // and three-image layouts under "Frame/bg/images".
  MessageDialog(Platform::Canvas::Node& dialog, const Platform::Canvas::Node* clickHelperTemplate);

  Platform::Canvas::NodeHandle Root, Title, Text, Button, ButtonText, ButtonClickHelper;
  std::vector<ImageArray> ImageArrays;
};

class MessageBoardController {
 public:
  struct Message {
    std::string Title, Content, ButtonText;
    std::vector<std::string> Images;
  };

  // The hub's "m_messageBoard" with its child "Dialog"; the board and its dialog start hidden.
  explicit MessageBoardController(UiManager& manager);
  MessageBoardController(const MessageBoardController&) = delete;
  MessageBoardController& operator=(const MessageBoardController&) = delete;

  // Queues a message; the first one pauses the game and shows.
  void AddMessage(Message message);
  // The dialog button: logs "Dismiss Popup", then shows the next message or, after the last,
  // resumes the game and hides the board.
  void OnNext();
  void SetShowClickHelper(bool show) noexcept { m_showClickHelper = show; }

  bool Showing() const noexcept { return m_showing; }
  std::size_t PendingCount() const noexcept { return m_pendingMessages.size(); }
  const std::vector<MessageDialog>& Dialogs() const noexcept { return m_dialogs; }

 private:
  void ShowNextMessage();

  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_messageBoard;
  std::vector<MessageDialog> m_dialogs;
  std::deque<Message> m_pendingMessages;
  bool m_showing = false;
  bool m_showClickHelper = false;
  std::string m_title;
};

class BigHeadMessageController {
 public:
  enum class ShowStatus : std::int32_t { NotShow = 0, LoadingImage = 1, Showing = 2 };
  static constexpr double MinimumDelay = 0.1;  // seconds
  // The catalogue address of a portrait: this prefix, the image name and the object-template
  // extension. A portrait template's component "Image" names the HUD sprite it shows.
  static constexpr char PortraitPrefix[] = "Assets/Bundles/UI/Images/TalkingHeads/";

  explicit BigHeadMessageController(UiManager& manager);
  BigHeadMessageController(const BigHeadMessageController&) = delete;
  BigHeadMessageController& operator=(const BigHeadMessageController&) = delete;

  // A new message replaces one loading or shown; the portrait loads in later frames.
  void Show(const std::string& title, const std::string& message, const std::string& image,
            const Scripting::ScriptHud::BigHeadMessage& options);
  void Hide();
  // Once per HUD pass: a tap on the mask after the delay closes a pausing message, or records
  // the dismissal callback's run and takes the mask away.
  void Update();

  ShowStatus Status() const noexcept { return m_status; }
  bool HoldsPause() const noexcept { return m_pause; }
  Platform::Canvas::Node* Mask() const noexcept { return m_mask.Get(); }
  Platform::Canvas::Node* Root() const noexcept { return m_bigHeadMessage.Get(); }

 private:
  Platform::Routine StartShow(std::int32_t serial, std::string title, std::string message, std::string image);
  void Pause();
  void Unpause();
  void SetMaskShown(bool shown);
  // The engine's frame clock, in seconds, advanced once per pass.
  void Tick();

  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_bigHeadMessage, m_title, m_message, m_titleBox, m_messageBox, m_bigHead, m_mask;
  ShowStatus m_status = ShowStatus::NotShow;
  ShowStatus m_previousStatus = ShowStatus::NotShow;
  std::int32_t m_instanceId = -1;
  // Which Show a loading routine belongs to: message ids may repeat (-1), this never does.
  std::int32_t m_serial = 0;
  bool m_autoDismiss = false;
  bool m_pause = false;
  bool m_tapped = false;  // the mask took a press since the last pass
  double m_delay = MinimumDelay;
  double m_showTime = 0.0;
  double m_clock = 0.0;
  Platform::RoutineRunner m_routines;
};

}  // namespace VORN::Engine::QVBridge
