#pragma once
// Reads and writes a canvas node tree as XML (format in README.md): one <Node> element per
// node with its rect transform and components as child elements, children as nested <Node>s.
// The reader is for outside input: it bounds the file size, the depth and the node count,
// refuses unknown elements and attributes, bad numbers and bad UTF-8, and reports the line of
// the fault. On any error nothing is added to the canvas.

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Platform::Canvas {

inline constexpr std::size_t MaxCanvasXmlBytes = 64u << 20;

class CanvasXmlError : public std::runtime_error {
 public:
  CanvasXmlError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), m_line(line) {}
  int Line() const noexcept { return m_line; }

 private:
  int m_line;
};

// Finds a sprite by name; null when there is none (the reader then fails naming the sprite).
using SpriteResolver = std::function<std::shared_ptr<const UiSprite>(std::string_view name)>;

// Reads a document whose root element is a <Node> and adds its tree as the last child of
// `parent`. Throws CanvasXmlError naming the line of the first fault.
Node& ReadNodeTree(std::string_view xml, Node& parent, const SpriteResolver& sprites = {});

// Writes a node and its subtree (settings that differ from the defaults; sprites by name; a
// button's target as a path inside the button's own subtree, when it is one).
std::string WriteNodeTree(const Node& node);

}  // namespace VORN::Platform::Canvas
