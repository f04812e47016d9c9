#pragma once
// StoreOverlay: what the store's full-screen canvas overlays (the purchase dialog, the rewarded
// ad, each built from XML text) share: their parts found by path, their buttons hooked to an
// action, and their texts in the current language. Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "platform/canvas/CanvasTree.h"

namespace VORN::BrackMoor::StoreOverlay {

// The node at `path` below `root`; std::logic_error naming `overlay` when it has none.
Platform::Canvas::Node& Need(Platform::Canvas::Node& root, std::string_view path, std::string_view overlay);
// The button node at `path` below `root` (as Need; also when the node has no button), its clicks
// running `onClick`.
Platform::Canvas::Node& HookButton(Platform::Canvas::Node& root, std::string_view path, std::string_view overlay,
                                   std::function<void()> onClick);

// The term's text in the current language; `english` when the language sources have no text
// for it (no source loaded, a language they lack, an empty text).
std::string Term(std::string_view term, std::string_view english);
// Puts the text on the node's text element in the current language's reading direction (a
// right-to-left language is shaped and rendered from the right).
void SetText(Platform::Canvas::Node& node, std::string text);

}  // namespace VORN::BrackMoor::StoreOverlay
