// The canvas node-tree reader: arbitrary bytes either are refused with a CanvasXmlError naming a
// line, leaving the canvas as it was, or read into a tree within the depth and node limits whose
// written form reads back to the same written form.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/canvas/CanvasXml.h"

namespace {

using namespace VORN::Platform::Canvas;

std::shared_ptr<const UiSprite> AnySprite(std::string_view name) {
  if (name.size() > 32) return nullptr;
  auto sprite = std::make_shared<UiSprite>();
  sprite->Name = std::string(name);
  return sprite;
}

int Depth(const Node& node) {
  int deepest = 0;
  for (std::size_t i = 0; i < node.ChildCount(); ++i) deepest = std::max(deepest, Depth(node.Child(i)));
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Canvas canvas;
  try {
    Node& top = ReadNodeTree(text, canvas.Root(), AnySprite);
    if (canvas.NodeCount() > MaxTreeNodes + 1 || Depth(top) > MaxNodeDepth) __builtin_trap();
    const std::string written = WriteNodeTree(top);
    Canvas again;
    if (WriteNodeTree(ReadNodeTree(written, again.Root(), AnySprite)) != written) __builtin_trap();
  } catch (const CanvasXmlError& e) {
    if (e.Line() < 1 || canvas.NodeCount() != 1) __builtin_trap();
  }
  return 0;
}
