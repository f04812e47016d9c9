// Placeholder bodies of the host and frame operations the frame functions call, until the
// host's own bodies land (this file goes when they do).
#include <stdexcept>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"

namespace VORN::Engine::Ui {

namespace {
// Being [[noreturn]], this lets the functions below that return a reference or a value end in the
// call without a return statement.
[[noreturn]] void Pending() { throw std::runtime_error("The script-built UI host is not available in this build yet."); }
}  // namespace

// The pointer form of dynamic_cast gives null instead of throwing, both for a node with no
// behaviour and for one whose behaviour is of another type, which keeps the noexcept promise.
// Callers must test the result.
InGameUILayoutComponent* InGameUILayoutComponent::Of(const Node& node) noexcept {
  return dynamic_cast<InGameUILayoutComponent*>(node.Behaviour.get());
}
// A handle that yields no node gives null here, before the overload above dereferences it.
InGameUILayoutComponent* InGameUILayoutComponent::Of(const NodeHandle& node) noexcept {
  const Node* at = node.Get();
  return at != nullptr ? Of(*at) : nullptr;
}
// Forwards to the node without a null check, so m_node must be set before this is called.
void InGameUILayoutComponent::SetActive(bool value) { m_node->SetActive(value); }
// Null is the answer for every component, so callers must test it before using the text element.
Platform::Canvas::Text* InGameUILayoutComponent::GetTextElement() const noexcept { return nullptr; }
void InGameUILayoutComponent::SetText(const std::string&) {}
// The camera setters from here on accept any values and discard them without an error, so
// SetUpMiniMapCamera can run through all its steps.
void InGameUILayoutComponent::SetCameraFrameSize(std::int32_t, std::int32_t, bool) {}
void InGameUILayoutComponent::SetCameraFrameType(bool, bool) {}
void InGameUILayoutComponent::SetCameraOrthographic(bool) {}
void InGameUILayoutComponent::SetCameraFrameCullingMask(std::int32_t) {}
void InGameUILayoutComponent::SetCameraBackgroundColor(Platform::Host::Color) {}
void InGameUILayoutComponent::SetCameraFramePostEffect(Platform::Host::Color, float, float, float) {}
void InGameUILayoutComponent::SetCameraOrthographicSize(float) {}
void InGameUILayoutComponent::SetCameraFramePosition(float, float, float) {}
void InGameUILayoutComponent::SetCameraFrameRotation(float, float, float) {}
// The three animate functions start nothing and return null, so a caller must check the tween
// before configuring or waiting on it.
InGameUILayoutComponent::Tween* InGameUILayoutComponent::AnimateCameraFramePosition(float, float, float, float, std::int32_t) {
  return nullptr;
}
InGameUILayoutComponent::Tween* InGameUILayoutComponent::AnimateCameraFrameRotation(float, float, float, float, std::int32_t) {
  return nullptr;
}
InGameUILayoutComponent::Tween* InGameUILayoutComponent::AnimateCameraFrameOrthographicSize(float, float, std::int32_t) {
  return nullptr;
}

Platform::Canvas::Rect InGameUi::GetRect(bool) const { Pending(); }
InGameUi::Node& InGameUi::GetRootForPlayer(std::int32_t) { Pending(); }
// Unlike its throwing neighbours this one answers, so input checks pass for every node.
bool InGameUi::IsInputBlocked(const Node&) const { return false; }
// Each New function throws before it touches the parent node or the string, so both are unchanged
// when the exception reaches the caller.
InGameUi::Node& InGameUi::NewFrame(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewButton(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewText(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewInput(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewVStack(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewHStack(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewVScroll(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewHScroll(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewScroll(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewMask(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewReverseMask(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewHighlight(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewCamera(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewUserInputText(Node&, std::string&) { Pending(); }
InGameUi::Node& InGameUi::NewGrid(Node&, std::string&) { Pending(); }
// Returns a pointer, yet a failure arrives here as the exception and not as null.
InGameUi::Node* InGameUi::NewUiFromNamedXml(Node&, const std::string&, std::string&) { Pending(); }

}  // namespace VORN::Engine::Ui
