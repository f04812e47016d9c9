#pragma once
// SelectableAnimator: press feedback for a button (UiButton on the same object): on pointer down
// an Enlarge animator grows the object to 1.1 times its kept scale, on pointer up it bounces back
// (0.9, 1.05, then the kept scale), through the HUD's animation presets. The kept scale is the
// sign of each axis of the object's local scale at creation, so a mirrored button stays
// mirrored. A Shrink animator does nothing. Only while the button exists and is shown.
//
// TutorialButton: a press on a tutorial overlay passed on, with the same event data, to the
// animator of the real button beneath it (BindButton). Main thread only.

#include <cstdint>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Ui/Hud/Animations/AnimatedElement.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

class UiButton;

// What a pointer event carries to the press handlers.
struct PointerEventData {
  std::int32_t PointerId = 0;
  Platform::Vector2 Position;
};

class SelectableAnimator : public Platform::SceneComponent {
 public:
  enum class AnimationType : std::int32_t { Enlarge = 0, Shrink = 1 };

  // `tweens` runs the animations and must outlive the component.
  explicit SelectableAnimator(Animation::Tweening::TweenEngine& tweens, AnimationType type = AnimationType::Enlarge);

  AnimationType AniType = AnimationType::Enlarge;
  // The button exists and is shown.
  bool Enabled() const;
  Platform::Vector3 OriginalScale() const noexcept { return m_originalScale; }

  virtual void OnPointerDown(const PointerEventData& eventData);
  virtual void OnPointerUp(const PointerEventData& eventData);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // The object's transform as the presets move it.
  class Element final : public Engine::QVBridge::AnimatedElement {
   public:
    explicit Element(SelectableAnimator& owner) : m_owner(owner) {}
    Platform::Vector3 LocalScale() const override;
    void SetLocalScale(Platform::Vector3 scale) override;
    Platform::Vector3 LocalPosition() const override;
    void SetLocalPosition(Platform::Vector3 position) override;
    bool IsActive() const override;
    void SetActive(bool active) override;
    AnimatedElement* FindChild(std::string_view) override { return nullptr; }

   private:
    SelectableAnimator& m_owner;
  };

  Animation::Tweening::TweenEngine& m_tweens;
  Element m_element{*this};
  Platform::Vector3 m_originalScale{1.0f, 1.0f, 1.0f};
};

class TutorialButton : public Platform::SceneComponent {
 public:
  // Keeps the animator of `object` (none when it has none or is dead).
  void BindButton(Platform::SceneObjectId object);
  SelectableAnimator* BoundAnimator() const;

  virtual void OnPointerDown(const PointerEventData& eventData);
  virtual void OnPointerUp(const PointerEventData& eventData);

 private:
  Platform::SceneObjectId m_bindedObject;  // the animator is looked up again, so a destroyed one is none
};

}  // namespace VORN::BrackMoor
