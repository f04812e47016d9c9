/*
 * Looks up overlay texts with an English fallback, writes them to canvas nodes in the current
 * reading direction, and moves an overlay's root behind its siblings in child order.
 */
#include "Shell/Store/StoreOverlay.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "Engine/Ui/InGame/RtlText.h"
#include "platform/localization/Localization.h"

namespace VORN::BrackMoor::StoreOverlay {

namespace Canvas = Platform::Canvas;

std::string Term(std::string_view term, std::string_view english) {
  std::optional<std::string> text = Platform::LocalizationManager::GetTranslation(term);
  return text && !text->empty() ? std::move(*text) : std::string(english);
}

void SetText(Canvas::Node& node, std::string text) {
  if (!node.TextComponent) throw std::logic_error("the node " + node.Name() + " has no text");
  Engine::Ui::VivideUiExtensions::SetTextMaybeRightToLeft(*node.TextComponent, std::move(text));
}

void KeepOnTop(Platform::Canvas::Node& root) {
  const Platform::Canvas::Node* parent = root.Parent();
  // A root without a parent is left alone, and one that is already last is not moved: with 3
  // children, index 2 gives 2 + 1 == 3.
  if (parent != nullptr && root.SiblingIndex() + 1 != parent->ChildCount()) root.SetAsLastSibling();
}

}  // namespace VORN::BrackMoor::StoreOverlay
