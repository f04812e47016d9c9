#pragma once
// AnimatedElement: what the HUD's animation presets move on one HUD object: its transform's local
// scale and position, whether it is active, its direct children by name, and, where the object
// carries them, an image colour, a text colour and a canvas group's alpha. The HUD adapts its
// canvas nodes to this in a few lines; tests use a plain fake.
//
// The presets key their tweens on the element's address, so an element must stay at one address
// and outlive its tweens: stop its tweens (TweenEngine::Kill) before destroying it.

#include <string_view>

#include "platform/host/HostMath.h"

namespace VORN::Engine::QVBridge {

using Platform::Vector3;
using Platform::Host::Color;

class AnimatedElement {
 public:
  virtual ~AnimatedElement() = default;

  // ---- Transform ----
  virtual Vector3 LocalScale() const = 0;
  virtual void SetLocalScale(Vector3 scale) = 0;
  virtual Vector3 LocalPosition() const = 0;
  virtual void SetLocalPosition(Vector3 position) = 0;
  virtual bool IsActive() const = 0;
  virtual void SetActive(bool active) = 0;
  // The direct child named `name`, or null.
  virtual AnimatedElement* FindChild(std::string_view name) = 0;

  // ---- Optional parts: without the part, getters give defaults and setters do nothing ----
  virtual bool HasImage() const { return false; }
  virtual Color ImageColor() const { return {}; }
  virtual void SetImageColor(Color) {}
  virtual bool HasText() const { return false; }
  virtual Color TextColor() const { return {}; }
  virtual void SetTextColor(Color) {}
  virtual bool HasCanvasGroup() const { return false; }
  virtual float GroupAlpha() const { return 1.0f; }  // 0 transparent to 1 opaque
  virtual void SetGroupAlpha(float) {}
};

}  // namespace VORN::Engine::QVBridge
