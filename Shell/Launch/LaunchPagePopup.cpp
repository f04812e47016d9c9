/*
 * Runs the launch page's message box on a scene object whose active flag is its open state.
 * Callers chain Open with the setters; Open has to come first because it clears what the setters
 * fill in. A click goes through a UiButton handler to OnButton, which runs the stored action and
 * uses the count of Open calls to decide whether to close.
 */
#include "Shell/Launch/LaunchPagePopup.h"

#include "Shell/Launch/LaunchUi.h"

namespace VORN::BrackMoor {

LaunchPagePopup& LaunchPagePopup::Create(Platform::SceneWorld& world, Platform::SceneObjectId parent) {
  const Platform::SceneObjectId object = world.CreateObject("LaunchPagePopup", parent);
  world.SetActive(object, false);
  return world.AddComponent<LaunchPagePopup>(object);
}

void LaunchPagePopup::Awake() {
  Platform::SceneWorld& world = World();
  LeftButton = world.CreateObject("LeftButton", Object());
  RightButton = world.CreateObject("RightButton", Object());
  world.SetActive(LeftButton, false);
  world.SetActive(RightButton, false);
  // The handlers read the action when the click comes, so a later setter takes effect.
  world.AddComponent<UiButton>(LeftButton).AddClickHandler([this] { OnButton(m_leftCallback); });
  world.AddComponent<UiButton>(RightButton).AddClickHandler([this] { OnButton(m_rightCallback); });
}

void LaunchPagePopup::OnButton(const Action& action) {
  // The active flag could not show a reopening, since the popup stays shown while its action runs.
  // With a count of 3, an action that calls Open leaves 4 and the popup stays; if it is still 3,
  // the popup closes.
  const std::uint64_t opened = m_opened;
  if (action) {
    const Action run = action;  // the action may replace itself by reopening the popup
    // The action may also destroy this component, so IsDestroyed is tested before the count is
    // read again.
    run();
  }
  // An action that opened the popup for its next message keeps it open.
  if (!IsDestroyed() && m_opened == opened) Close();
}

LaunchPagePopup& LaunchPagePopup::Open() {
  ++m_opened;
  World().SetActive(Object(), true);
  Content.text.clear();
  m_leftCallback = nullptr;
  m_rightCallback = nullptr;
  // The old button texts stay, unseen until a setter replaces them and shows the button.
  World().SetActive(LeftButton, false);
  World().SetActive(RightButton, false);
  return *this;
}

LaunchPagePopup& LaunchPagePopup::SetContent(std::string_view content) {
  Content.text = std::string(content);
  return *this;
}

LaunchPagePopup& LaunchPagePopup::SetRightButton(std::string_view text, Action callback) {
  World().SetActive(RightButton, true);
  RightButtonText.text = std::string(text);
  m_rightCallback = std::move(callback);
  return *this;
}

LaunchPagePopup& LaunchPagePopup::SetLeftButtion(std::string_view text, Action callback) {
  World().SetActive(LeftButton, true);
  LeftButtonText.text = std::string(text);
  m_leftCallback = std::move(callback);
  return *this;
}

void LaunchPagePopup::Close() { World().SetActive(Object(), false); }

// A hidden parent also makes the popup read as closed.
bool LaunchPagePopup::IsOpen() const { return World().IsActiveInHierarchy(Object()); }

bool LaunchPagePopup::ClickLeft() {
  auto* button = World().GetComponent<UiButton>(LeftButton);
  return button != nullptr && button->Click();
}

bool LaunchPagePopup::ClickRight() {
  auto* button = World().GetComponent<UiButton>(RightButton);
  return button != nullptr && button->Click();
}

}  // namespace VORN::BrackMoor
