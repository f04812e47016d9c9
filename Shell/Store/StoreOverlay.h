#pragma once
// StoreOverlay: what the store's full-screen canvas overlays (the purchase dialog, the rewarded
// ad, each built from XML text) share besides the canvas's NeedNode and HookButton: their texts
// in the current language, and their place over every page. Main thread only.

#include <string>
#include <string_view>

#include "platform/canvas/CanvasTree.h"

namespace VORN::BrackMoor::StoreOverlay {

// The term's text in the current language; `english` when the language sources have no text
// for it (no source loaded, a language they lack, an empty text).
std::string Term(std::string_view term, std::string_view english);
// Puts the text on the node's text element in the current language's reading direction (a
// right-to-left language is shaped and rendered from the right).
void SetText(Platform::Canvas::Node& node, std::string text);
// Makes `root` the last child of its parent, drawn over and hit before the pages beside it: the
// scripts add their pages to the same canvas after the overlays are made, and while one shows.
void KeepOnTop(Platform::Canvas::Node& root);

}  // namespace VORN::BrackMoor::StoreOverlay
