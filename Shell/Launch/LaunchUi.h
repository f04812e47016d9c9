#pragma once
// The few UI components the launch page's popup and the restart's clouds need: a button that
// runs its click handlers while it is shown, an image's alpha, and a canvas's pixel size.

#include <functional>
#include <utility>
#include <vector>

#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

class UiButton final : public Platform::SceneComponent {
 public:
  void AddClickHandler(std::function<void()> handler) { m_handlers.push_back(std::move(handler)); }
  // A click: runs the handlers in the order added when the button is shown; a hidden button
  // takes no click. Returns whether it was taken.
  bool Click() {
    if (IsDestroyed() || !World().IsActiveInHierarchy(Object())) return false;
    const auto handlers = m_handlers;  // a handler may add another
    for (const auto& handler : handlers) handler();
    return true;
  }

 private:
  std::vector<std::function<void()>> m_handlers;
};

class UiImage final : public Platform::SceneComponent {
 public:
  float Alpha = 1.0f;
};

class UiCanvas final : public Platform::SceneComponent {
 public:
  float PixelWidth = 0.0f;
  float PixelHeight = 0.0f;
};

}  // namespace VORN::BrackMoor
