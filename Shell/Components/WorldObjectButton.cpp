/*
 * Turns the input controller's down and up events into clicks on one scene object. A routine
 * started by Awake registers the listener a frame later and keeps the controller's object id,
 * through which hit tests and deregistration find the controller again. The down event decides
 * whether a touch may click; the up event tests its own position before sound and listeners run.
 */
#include "Shell/Components/WorldObjectButton.h"

#include "Shell/Services/GameKernel.h"
#include "platform/log/Log.h"
#include "platform/scene/SceneCollider.h"

namespace VORN::BrackMoor {

void WorldObjectButton::ClickEvent::Invoke() const {
  // Adding to the vector during the loop could move its elements; a listener added now first runs
  // at the next Invoke.
  const auto listeners = Listeners;  // a listener may add another
  for (const auto& listener : listeners) {
    if (listener) listener();
  }
}

void WorldObjectButton::Awake() { StartRoutine(StartStep()); }

// Before the first frame: find the controller and listen to it.
Platform::Routine WorldObjectButton::StartStep() {
  co_await Platform::NextFrame{};
  HomepageInputController* controller = World().FindComponent<HomepageInputController>();
  if (controller == nullptr) {
    Platform::Log::Error(NoControllerMessage);
    co_return;
  }
  m_controllerObject = controller->Object();
  // The callback captures this, so OnDestroy must deregister with the same object and method name.
  controller->RegisterInputListener(
      {Object(), std::string(ListenerMethod), [this](const InputEvent& inputEvent) { OnInputEvent(inputEvent); }});
}

HomepageInputController* WorldObjectButton::Controller() const {
  if (m_controllerObject.IsNone()) return nullptr;
  return World().GetComponent<HomepageInputController>(m_controllerObject);
}

bool WorldObjectButton::HitTest(Platform::Vector2 screen) const {
  const HomepageInputController* controller = Controller();
  if (controller == nullptr) return false;
  const auto hit = Platform::Raycast(World(), controller->MainCamera().ScreenPointToRay(screen));
  return hit && hit->Object == Object();
}

void WorldObjectButton::OnInputEvent(const InputEvent& inputEvent) {
  if (IsDestroyed()) return;
  if (inputEvent.InputPhase == InputEvent::Phase::Down) {
    const bool overUi = m_isPointerOverUi && m_isPointerOverUi(inputEvent.FingerId);
    m_touchBeginValid = !overUi && HitTest(inputEvent.Position);
  } else if (inputEvent.InputPhase == InputEvent::Phase::Up) {
    // Only the two end points count: a finger that slides off and returns before release still
    // clicks.
    if (m_touchBeginValid && HitTest(inputEvent.Position)) {
      PlayClickSound();
      onClick.Invoke();
    }
  }
}

void WorldObjectButton::PlayClickSound() const {
  // The sound setting is asked only when a kernel exists; without one the click is audible.
  if (GameKernel::Instance() != nullptr && !GameKernel::IsPlaySound()) return;
  UISoundManager* sounds = UISoundManager::Instance();
  if (sounds == nullptr || !SoundClip) return;
  sounds->PlaySound(SoundClip->Name, SoundClip);
}

void WorldObjectButton::OnDestroy() {
  if (HomepageInputController* controller = Controller()) {
    controller->DeregisterInputListener(Object(), ListenerMethod);
  }
  m_controllerObject = {};
}

}  // namespace VORN::BrackMoor
