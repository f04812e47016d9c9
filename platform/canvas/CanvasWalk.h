#pragma once
// The one walk over a canvas tree that drawing, button tints and pointer hits share: active
// nodes in drawing order (a parent before its children, earlier siblings before later ones,
// so later ones lie on top), each with its local → screen transform, its rectangle and what the
// canvas groups above it say, and the clip rectangle of the enabled plain masks above it.
// Transforms are composed on the way down, once per node; the stack is the caller's and keeps
// its storage, so a steady tree walks without allocating.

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
  // The screen rectangle the node is cut to: the intersection of the rectangles (their screen
  // bounding boxes, for rotated ones) of the enabled plain masks above it, not its own.
  UiClip Clip;
};

struct Frame {
  Node* At;
  Affine3D ParentToScreen;  // in 3D: a child turned out of the plane turns in its parent's space
  Rect ParentRect;
  float Alpha;
  bool Interactable;
  bool BlocksRaycasts;
  UiClip Clip;
};

// The part two clips share; a clip of negative width or height is "no clip".
inline UiClip Intersect(const UiClip& a, const UiClip& b) noexcept {
  if (a.Width < 0.0f || a.Height < 0.0f) return b;
  if (b.Width < 0.0f || b.Height < 0.0f) return a;
  const float x0 = a.X > b.X ? a.X : b.X;
  const float y0 = a.Y > b.Y ? a.Y : b.Y;
  const float x1 = a.X + a.Width < b.X + b.Width ? a.X + a.Width : b.X + b.Width;
  const float y1 = a.Y + a.Height < b.Y + b.Height ? a.Y + a.Height : b.Y + b.Height;
  return {x0, y0, x1 > x0 ? x1 - x0 : 0.0f, y1 > y0 ? y1 - y0 : 0.0f};
}

// The screen bounding box of a local rectangle.
inline UiClip ScreenBounds(const Affine2D& toScreen, const Rect& local) noexcept {
  const Vector2 corners[4] = {toScreen.Apply({local.X, local.Y}), toScreen.Apply({local.X + local.Width, local.Y}),
                              toScreen.Apply({local.X, local.Y + local.Height}),
                              toScreen.Apply({local.X + local.Width, local.Y + local.Height})};
  float x0 = corners[0].x, y0 = corners[0].y, x1 = x0, y1 = y0;
  for (const Vector2& c : corners) {
    x0 = c.x < x0 ? c.x : x0;
    y0 = c.y < y0 ? c.y : y0;
    x1 = c.x > x1 ? c.x : x1;
    y1 = c.y > y1 ? c.y : y1;
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

inline bool ClipContains(const UiClip& clip, Vector2 screen) noexcept {
  if (clip.Width < 0.0f || clip.Height < 0.0f) return true;
  return screen.x >= clip.X && screen.x <= clip.X + clip.Width && screen.y >= clip.Y && screen.y <= clip.Y + clip.Height;
}

// Whether the node carries an enabled plain (not reverse) mask.
inline bool ClipsChildren(const Node& node) noexcept {
  return node.MaskComponent && node.MaskComponent->Enabled && !node.MaskComponent->Reverse;
}

// Calls visit(const Visit&) for every active node; a false answer skips the node's subtree.
template <class Visitor>
void ForEachActive(Canvas& canvas, std::vector<Frame>& stack, Visitor&& visit) {
  stack.clear();
  Node& root = canvas.Root();
  if (!root.ActiveSelf()) return;
  stack.push_back({&root, Affine3D{}, Rect{}, 1.0f, true, true, UiClip{}});
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    Node& node = *frame.At;
    if (!node.ActiveSelf()) continue;
    Visit v;
    v.At = &node;
    Affine3D toScreen3D;
    if (node.Parent() == nullptr) {
      v.ToScreen = node.LocalToScreen();
      v.Local = node.LocalRect();
      toScreen3D = Affine3D::FromPlanar(v.ToScreen, canvas.ScaleFactor());
    } else {
      toScreen3D = frame.ParentToScreen * node.Transform.LocalToParent3D(frame.ParentRect);
      v.ToScreen = toScreen3D.Projected();
      v.Local = node.Transform.RectIn({frame.ParentRect.Width, frame.ParentRect.Height});
    }
    v.Alpha = frame.Alpha;
    v.Interactable = frame.Interactable;
    v.BlocksRaycasts = frame.BlocksRaycasts;
    v.Clip = frame.Clip;
    if (node.Group) {
      v.Alpha *= node.Group->Alpha;
      v.Interactable = v.Interactable && node.Group->Interactable;
      v.BlocksRaycasts = v.BlocksRaycasts && node.Group->BlocksRaycasts;
    }
    if (!visit(static_cast<const Visit&>(v))) continue;
    const UiClip childClip = ClipsChildren(node) ? Intersect(v.Clip, ScreenBounds(v.ToScreen, v.Local)) : v.Clip;
    for (std::size_t i = node.ChildCount(); i-- > 0;) {
      stack.push_back({&node.Child(i), toScreen3D, v.Local, v.Alpha, v.Interactable, v.BlocksRaycasts, childClip});
    }
  }
}

}  // namespace VORN::Platform::Canvas::Walk
