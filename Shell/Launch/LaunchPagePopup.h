#pragma once
// LaunchPagePopup: the launch page's message box with a text and up to two buttons. Open forgets
// the previous message and actions and hides both buttons; each button is shown again by its
// setter. A click runs the button's action (when it has one) and closes the popup, unless the
// action opened the popup again for a new message. Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "platform/localization/Localization.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

class LaunchPagePopup final : public Platform::SceneComponent {
 public:
  using Action = std::function<void()>;

  // A popup object named "LaunchPagePopup" (hidden) with its content and two buttons, under
  // `parent`.
  static LaunchPagePopup& Create(Platform::SceneWorld& world, Platform::SceneObjectId parent = {});

  Platform::SceneObjectId LeftButton;
  Platform::SceneObjectId RightButton;
  Platform::TextWidget LeftButtonText;
  Platform::TextWidget RightButtonText;
  Platform::TextWidget Content;

  LaunchPagePopup& Open();
  LaunchPagePopup& SetContent(std::string_view content);
  LaunchPagePopup& SetRightButton(std::string_view text, Action callback);
  LaunchPagePopup& SetLeftButtion(std::string_view text, Action callback);
  void Close();
  bool IsOpen() const;
  // A click on a shown button (what a touch on it does). Returns whether it was taken.
  bool ClickLeft();
  bool ClickRight();

 protected:
  void Awake() override;

 private:
  void OnButton(const Action& action);

  Action m_leftCallback;
  Action m_rightCallback;
  std::uint64_t m_opened = 0;  // counts Open calls, to see whether an action reopened the popup
};

}  // namespace VORN::BrackMoor
