// Placeholder bodies until the frame component's set-up and life cycle land.
#include "Engine/Ui/InGameUILayoutComponent.h"

#include "Engine/Ui/InGame/FrameCamera.h"

namespace VORN::Engine::Ui {

InGameUILayoutComponent::InGameUILayoutComponent(Node& node) : m_node(&node), m_rectTransform(&node.Transform) {}
InGameUILayoutComponent::~InGameUILayoutComponent() = default;
void InGameUILayoutComponent::OnEnable() {}
void InGameUILayoutComponent::OnDisable() {}
void InGameUILayoutComponent::OnDestroy() {}
void InGameUILayoutComponent::MarkDirty(bool) {}
float InGameUILayoutComponent::GetScrollPosition() const { return 0; }
void InGameUILayoutComponent::SetScrollPosition(float) {}
InGameUILayoutComponent::Float2 InGameUILayoutComponent::GetScrollPosition2D() const { return {}; }
void InGameUILayoutComponent::SetScrollPosition2D(float, float) {}

}  // namespace VORN::Engine::Ui
