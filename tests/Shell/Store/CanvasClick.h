#pragma once
// A click on a canvas node as a player makes it: the pointer goes down and up over the node's
// centre (found on the screen), through the canvas's event system.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/EventSystem.h"

namespace VORN::BrackMoor::Testing {

// The middle of the screen points inside `node`; none when it is not on the screen.
inline std::optional<Platform::Vector2> PointOn(const Platform::Canvas::Node& node, Platform::Vector2 screen) {
  float xMin = screen.x, yMin = screen.y, xMax = -1, yMax = -1;
  for (float y = 0.5f; y < screen.y; y += 2.0f)
    for (float x = 0.5f; x < screen.x; x += 2.0f) {
      if (!Platform::Canvas::RectangleContainsScreenPoint(node, {x, y})) continue;
      xMin = std::min(xMin, x), xMax = std::max(xMax, x), yMin = std::min(yMin, y), yMax = std::max(yMax, y);
    }
  if (xMax < 0) return std::nullopt;
  return Platform::Vector2{(xMin + xMax) / 2, (yMin + yMax) / 2};
}

inline void Click(Platform::Canvas::Canvas& canvas, Platform::Canvas::EventSystem& events, const Platform::Canvas::Node& node) {
  const std::optional<Platform::Vector2> point = PointOn(node, canvas.ScreenSize());
  ASSERT_TRUE(point) << "the node is not on the screen";
  events.PointerDown(0, *point);
  events.Update(0.0f);
  events.PointerUp(0, *point);
  events.Update(0.0f);
}

}  // namespace VORN::BrackMoor::Testing
