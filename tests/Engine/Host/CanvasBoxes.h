#pragma once
// Canvas fixtures of the HUD presenter's tests.
#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge::HudTesting {

// A child of `root` anchored at the bottom-left corner, (`x`, `y`) its lower-left corner in
// canvas pixels.
inline Platform::Canvas::Node& Box(Platform::Canvas::Node& root, const char* name, float x, float y, float width,
                                   float height) {
  Platform::Canvas::Node& node = root.CreateChild(name);
  node.Transform.AnchorMin = node.Transform.AnchorMax = node.Transform.Pivot = {0.0f, 0.0f};
  node.Transform.AnchoredPosition = {x, y};
  node.Transform.SizeDelta = {width, height};
  return node;
}

}  // namespace VORN::Engine::QVBridge::HudTesting
