#pragma once
// Routes pointer presses, drags and releases to the topmost element of a canvas under the
// pointer, and answers what lies under a screen point.
//
// An element is hit when it is active, carries an enabled image or text whose raycast-target
// flag is on, contains the point in its rectangle, and no canvas group above it (or on it) stops
// raycasts or has an alpha of 0. Later siblings and children lie on top of earlier ones.
//
// A press goes to the nearest node at or above the hit element that has a button or pointer
// handlers; the drags of that pointer go to the nearest one with a drag handler, the release to
// the node that took the press. A click is a press and a release on the same button while it is
// interactable (its own flag and every canvas group above it). Pointer ids: MousePointerId for
// the mouse, 0 and up for fingers.
//
// Handlers may change or destroy the tree: the nodes being called are kept alive for the call,
// and a destroyed target simply gets no more events.

#include <vector>

#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/CanvasWalk.h"

namespace VORN::Platform::Canvas {

inline constexpr int MousePointerId = -1;

class EventSystem {
 public:
  explicit EventSystem(Canvas& canvas) : m_canvas(&canvas) {}

  void PointerDown(int pointerId, Vector2 screen);
  // A drag for a pressed pointer; for the mouse, also moves the hover highlight.
  void PointerMove(int pointerId, Vector2 screen);
  void PointerUp(int pointerId, Vector2 screen);

  // Whether the pointer's last position lies over an element: the mouse wherever it last was, a
  // finger while it touches.
  bool IsPointerOverUi(int pointerId = MousePointerId);

  // Every element hit at a screen point, topmost first (hits is cleared first).
  void RaycastAll(Vector2 screen, std::vector<NodeHandle>& hits);
  // The topmost element hit at a screen point, or none.
  Node* Raycast(Vector2 screen);

 private:
  struct Pointer {
    int Id = 0;
    Vector2 Position;
    Vector2 PressPosition;
    bool Down = false;
    NodeHandle Press;  // took the press
    NodeHandle Drag;   // takes the drags
    NodeHandle Hover;  // the mouse's highlighted button
  };
  Pointer& PointerFor(int pointerId, Vector2 screen);
  Pointer* FindPointer(int pointerId) noexcept;
  void SetHover(Pointer& pointer, Node* hit);

  Canvas* m_canvas;
  std::vector<Pointer> m_pointers;
  std::vector<Walk::Frame> m_stack;
};

// Whether a node's button reacts now: the button's own flag, every canvas group at and above the
// node, and the node active in the hierarchy.
bool IsInteractable(const Node& node) noexcept;

}  // namespace VORN::Platform::Canvas
