#pragma once
// VivideUiExtensions: stateless helpers for putting text into the canvas's text elements in the
// reading direction of the current language, and for getting or adding a component on a node.
//
// In a right-to-left language (the localisation package's flag, read at every call) a text
// element renders from the right, its text is shaped and put in visual order for the left-to-
// right glyph layout (FixRightToLeft), and the logical alignments "start" and "end" mean right
// and left. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Engine::Ui {

class VivideUiExtensions {
 public:
  using Node = Platform::Canvas::Node;
  using Text = Platform::Canvas::Text;

  // The localisation package's flag: the current language is written right to left.
  static bool IsRightToLeft();

  // Sets the content in the current language's direction; a middle-left text becomes middle-
  // right in a right-to-left language and the other way round otherwise. Top and bottom rows
  // and centred texts keep their alignment.
  static void SetTextMaybeRightToLeft(Text& text, std::string content);
  // Sets the content in the given direction: right to left switches the element's right-to-left
  // rendering on and fixes the text (keeping rich-text tags when the element reads them). The
  // element's text keeps its buffer, so a text changed every frame allocates nothing once warm.
  static void SetTextContent(Text& text, std::string_view content, bool rtl);
  // Sets the alignment from a logical name ("top-start", "top", "top-end", "start", "end",
  // "bottom-start", "bottom", "bottom-end", compared exactly); none or another name changes
  // nothing.
  static void SetTextAlignment(Text& text, std::optional<std::string_view> alignment, bool rtl);

  // A logical-order text in the order a left-to-right glyph layout must draw it: Arabic letters
  // take their joined presentation forms, runs are reordered by the bidirectional algorithm
  // (a paragraph without a strong left-to-right letter first reads right to left), mirrored
  // characters are mirrored. With `richText`, tags ("<color=red>", "</color>", "<pos=50%>")
  // come out intact and still enclose the same letters; a tag never closed applies where it
  // stands. Bytes that are not UTF-8 come out as U+FFFD.
  static std::string FixRightToLeft(std::string_view text, bool richText);

  // The component of kind T on the node, added (and initialised) when missing.
  template <class T>
  static T& GetOrAddComponent(Node& node) {
    auto& slot = Slot(node, static_cast<T*>(nullptr));
    if (!slot) {
      slot.emplace();
      InitializeComponent(*slot);
    }
    return *slot;
  }

  // What a component just added gets: an image catches no pointer input until asked to.
  static void InitializeComponent(Platform::Canvas::Image& image) noexcept { image.RaycastTarget = false; }
  template <class T>
  static void InitializeComponent(T&) noexcept {}

 private:
  static auto& Slot(Node& node, Platform::Canvas::Image*) { return node.ImageComponent; }
  static auto& Slot(Node& node, Platform::Canvas::Text*) { return node.TextComponent; }
  static auto& Slot(Node& node, Platform::Canvas::Button*) { return node.ButtonComponent; }
  static auto& Slot(Node& node, Platform::Canvas::CanvasGroup*) { return node.Group; }
  static auto& Slot(Node& node, Platform::Canvas::PointerHandlers*) { return node.Handlers; }
  static auto& Slot(Node& node, Platform::Canvas::RawImage*) { return node.RawImageComponent; }
  static auto& Slot(Node& node, Platform::Canvas::Mask*) { return node.MaskComponent; }
  static auto& Slot(Node& node, Platform::Canvas::ScrollRect*) { return node.ScrollComponent; }
  static auto& Slot(Node& node, Platform::Canvas::InputField*) { return node.InputComponent; }
};

}  // namespace VORN::Engine::Ui
