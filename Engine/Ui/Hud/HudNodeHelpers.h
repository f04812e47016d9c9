#pragma once
// Small helpers of the HUD's views over the canvas nodes they hold: handles that may be empty,
// children found by name, and the fills and texts they set. Every helper does nothing for an empty
// handle or a node without the component. Main thread only.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::QVBridge::HudNodes {

using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;

inline NodeHandle HandleOf(Node* node) { return node != nullptr ? node->Handle() : NodeHandle(); }

// The first node named `name` below `root` (depth first, in child order, inactive ones too).
inline Node* FindPart(Node* root, std::string_view name) {
  if (root == nullptr) return nullptr;
  Node* found = nullptr;
  root->ForEachInChildren(true, [&](Node& node) {
    if (&node != root && node.Name() == name) found = &node;
    return found == nullptr;
  });
  return found;
}

// The direct child named `name`; none without a node.
inline Node* ChildNamed(Node* node, std::string_view name) {
  if (node == nullptr) return nullptr;
  for (std::size_t i = 0; i < node->ChildCount(); ++i)
    if (node->Child(i).Name() == name) return &node->Child(i);
  return nullptr;
}

// Shows or hides the node when the handle holds one.
inline void SetShown(const NodeHandle& node, bool shown) {
  if (Node* target = node.Get()) target->SetActive(shown);
}

inline void SetText(const NodeHandle& node, std::string text) {
  if (Node* target = node.Get(); target != nullptr && target->TextComponent) target->TextComponent->Value = std::move(text);
}

// A unit without maxima divides by zero (FP gives -1): the share is kept within the bar.
inline void SetFill(const NodeHandle& node, float fraction) {
  if (Node* target = node.Get(); target != nullptr && target->ImageComponent)
    target->ImageComponent->FillAmount = std::clamp(std::isfinite(fraction) ? fraction : 0.0f, 0.0f, 1.0f);
}

// The first text at or below the node (inactive ones too) takes `text`.
inline void SetFirstText(const NodeHandle& node, std::string text) {
  if (Node* target = node.Get())
    if (Platform::Canvas::Text* label = target->FirstTextInChildren(true)) label->Value = std::move(text);
}

// A sprite the HUD's look-up owns for the hub's life, borrowed by an image (none stays none).
inline std::shared_ptr<const Platform::Canvas::UiSprite> BorrowedSprite(const Platform::Canvas::UiSprite* sprite) {
  return sprite != nullptr ? std::shared_ptr<const Platform::Canvas::UiSprite>(std::shared_ptr<void>(), sprite) : nullptr;
}

}  // namespace VORN::Engine::QVBridge::HudNodes
