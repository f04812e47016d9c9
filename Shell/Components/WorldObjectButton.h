#pragma once
// WorldObjectButton: makes a 3D object of the home-page scene act as a button. It listens to the
// scene's HomepageInputController: a press that starts on this object (not over the UI) and is
// released on it plays the click sound and invokes onClick. "On this object" means that the
// nearest collider under the screen position, by a ray from the main camera, sits on this very
// object (a collider on a child does not count). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Shell/Home/HomepageInput.h"
#include "Shell/Services/UISoundManager.h"

namespace VORN::BrackMoor {

class WorldObjectButton final : public Platform::SceneComponent {
 public:
  using InputEvent = HomepageInputController::InputEvent;
  static constexpr std::string_view NoControllerMessage = "Cannot find input controller.";
  static constexpr std::string_view ListenerMethod = "OnInputEvent";

  // `isPointerOverUi` is the UI event system's question (none: nothing is over the UI).
  explicit WorldObjectButton(std::function<bool(std::int32_t pointerId)> isPointerOverUi = {})
      : m_isPointerOverUi(std::move(isPointerOverUi)) {}

  // The click listeners, in the order added.
  struct ClickEvent {
    std::vector<std::function<void()>> Listeners;
    void AddListener(std::function<void()> listener) { Listeners.push_back(std::move(listener)); }
    void Invoke() const;
  } onClick;
  std::shared_ptr<AudioClip> SoundClip;  // may be none

  void OnInputEvent(const InputEvent& inputEvent);
  // Whether `screen` hits this object.
  bool HitTest(Platform::Vector2 screen) const;
  bool Registered() const noexcept { return !m_controllerObject.IsNone(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  Platform::Routine StartStep();
  HomepageInputController* Controller() const;
  void PlayClickSound() const;

  std::function<bool(std::int32_t)> m_isPointerOverUi;
  bool m_touchBeginValid = false;
  Platform::SceneObjectId m_controllerObject;
};

}  // namespace VORN::BrackMoor
