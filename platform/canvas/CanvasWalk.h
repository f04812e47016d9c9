#pragma once
// The one walk over a canvas tree that drawing, button tints and pointer hits share: active
// nodes in drawing order (a parent before its children, earlier siblings before later ones,
// so later ones lie on top), each with its local → screen transform, its rectangle and what the
// canvas groups above it say. Transforms are composed on the way down, once per node; the stack
// is the caller's and keeps its storage, so a steady tree walks without allocating.

#include <vector>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Platform::Canvas::Walk {

struct Visit {
  Node* At = nullptr;
  Affine2D ToScreen;
  Rect Local;
  float Alpha = 1.0f;         // product of the group alphas at and above the node
  bool Interactable = true;   // every group at and above the node interactable
  bool BlocksRaycasts = true; // every group at and above the node blocks raycasts
};

struct Frame {
  Node* At;
  Affine2D ParentToScreen;
  Rect ParentRect;
  float Alpha;
  bool Interactable;
  bool BlocksRaycasts;
};

// Calls visit(const Visit&) for every active node; a false answer skips the node's subtree.
template <class Visitor>
void ForEachActive(Canvas& canvas, std::vector<Frame>& stack, Visitor&& visit) {
  stack.clear();
  Node& root = canvas.Root();
  if (!root.ActiveSelf()) return;
  stack.push_back({&root, Affine2D{}, Rect{}, 1.0f, true, true});
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    Node& node = *frame.At;
    if (!node.ActiveSelf()) continue;
    Visit v;
    v.At = &node;
    if (node.Parent() == nullptr) {
      v.ToScreen = node.LocalToScreen();
      v.Local = node.LocalRect();
    } else {
      v.ToScreen = frame.ParentToScreen * node.Transform.LocalToParent(frame.ParentRect);
      v.Local = node.Transform.RectIn({frame.ParentRect.Width, frame.ParentRect.Height});
    }
    v.Alpha = frame.Alpha;
    v.Interactable = frame.Interactable;
    v.BlocksRaycasts = frame.BlocksRaycasts;
    if (node.Group) {
      v.Alpha *= node.Group->Alpha;
      v.Interactable = v.Interactable && node.Group->Interactable;
      v.BlocksRaycasts = v.BlocksRaycasts && node.Group->BlocksRaycasts;
    }
    if (!visit(static_cast<const Visit&>(v))) continue;
    for (std::size_t i = node.ChildCount(); i-- > 0;) {
      stack.push_back({&node.Child(i), v.ToScreen, v.Local, v.Alpha, v.Interactable, v.BlocksRaycasts});
    }
  }
}

}  // namespace VORN::Platform::Canvas::Walk
