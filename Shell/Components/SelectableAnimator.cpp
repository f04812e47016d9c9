/*
 * Lets the HUD's animation presets move a scene object, and starts those presets on pointer
 * events. The element finds its object by id on every call, so no object pointer is kept between
 * frames. Awake fixes the scale that both presets receive, and the tweens are tied to the
 * element's address, by which destruction stops them. Presses forwarded from a tutorial overlay
 * run through the same handlers, so the real button's own conditions still decide.
 */
#include "Shell/Components/SelectableAnimator.h"

#include "Engine/Ui/Hud/Animations/UiAnimations.h"
#include "Shell/Launch/LaunchUi.h"

namespace VORN::BrackMoor {

using Engine::QVBridge::UiAnimations;
using Platform::Vector3;

// ---- The animated transform

Vector3 SelectableAnimator::Element::LocalScale() const {
  const Platform::SceneObject* object = m_owner.World().Graph().Get(m_owner.Object());
  // An object gone from the graph reads as a default vector; the setters drop their write in that
  // case.
  return object != nullptr ? object->LocalScale : Vector3{};
}
void SelectableAnimator::Element::SetLocalScale(Vector3 scale) {
  if (Platform::SceneObject* object = m_owner.World().Graph().Get(m_owner.Object())) object->LocalScale = scale;
}
Vector3 SelectableAnimator::Element::LocalPosition() const {
  const Platform::SceneObject* object = m_owner.World().Graph().Get(m_owner.Object());
  return object != nullptr ? object->LocalPosition : Vector3{};
}
void SelectableAnimator::Element::SetLocalPosition(Vector3 position) {
  if (Platform::SceneObject* object = m_owner.World().Graph().Get(m_owner.Object())) object->LocalPosition = position;
}
bool SelectableAnimator::Element::IsActive() const { return m_owner.World().IsActiveInHierarchy(m_owner.Object()); }
void SelectableAnimator::Element::SetActive(bool active) { m_owner.World().SetActive(m_owner.Object(), active); }

// ---- SelectableAnimator

SelectableAnimator::SelectableAnimator(Animation::Tweening::TweenEngine& tweens, AnimationType type)
    : AniType(type), m_tweens(tweens) {}

void SelectableAnimator::Awake() {
  const Vector3 scale = m_element.LocalScale();
  // Only the sign survives, and zero counts as positive, so no axis is kept as 0: a scale of
  // (-0.8, 0, 2) gives (-1, 1, 1).
  m_originalScale = {scale.x >= 0.0f ? 1.0f : -1.0f, scale.y >= 0.0f ? 1.0f : -1.0f, scale.z >= 0.0f ? 1.0f : -1.0f};
}

bool SelectableAnimator::Enabled() const {
  // The destroyed test comes first, so the world is not asked on behalf of a destroyed component.
  return !IsDestroyed() && World().GetComponent<UiButton>(Object()) != nullptr && World().IsActiveInHierarchy(Object());
}

void SelectableAnimator::OnPointerDown(const PointerEventData&) {
  if (Enabled() && AniType == AnimationType::Enlarge) {
    UiAnimations::OnSelectableEnlargePointDown(m_tweens, m_element, m_originalScale);
  }
}

void SelectableAnimator::OnPointerUp(const PointerEventData&) {
  // Tested anew at release: a button hidden since the press starts no release animation.
  if (Enabled() && AniType == AnimationType::Enlarge) {
    UiAnimations::OnSelectableEnlargePointUp(m_tweens, m_element, m_originalScale);
  }
}

// The tweens hold the element's address: they stop before it goes.
void SelectableAnimator::OnDestroy() { m_tweens.Kill(&m_element); }

// ---- TutorialButton

void TutorialButton::BindButton(Platform::SceneObjectId object) { m_bindedObject = object; }

SelectableAnimator* TutorialButton::BoundAnimator() const {
  // Null covers unbound and destroyed alike, and the handlers below then drop the event.
  if (m_bindedObject.IsNone() || IsDestroyed()) return nullptr;
  return World().GetComponent<SelectableAnimator>(m_bindedObject);
}

void TutorialButton::OnPointerDown(const PointerEventData& eventData) {
  if (SelectableAnimator* animator = BoundAnimator()) animator->OnPointerDown(eventData);
}

void TutorialButton::OnPointerUp(const PointerEventData& eventData) {
  if (SelectableAnimator* animator = BoundAnimator()) animator->OnPointerUp(eventData);
}

}  // namespace VORN::BrackMoor
