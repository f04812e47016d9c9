// Stand-in bodies, weak so that the real ones replace them, for the UI-state operations of the
// frame component that the UI.xml builder calls and whose file lands separately (State values and
// bind:onClick). Remove this file once UiStates.cpp defines them.
#include "Engine/Ui/InGameUILayoutComponent.h"

namespace VORN::Engine::Ui {

[[gnu::weak]] void InGameUILayoutComponent::SetStateValue(const std::string&, const std::string&) {}
[[gnu::weak]] void InGameUILayoutComponent::SetStateValue(const std::string&, double) {}
[[gnu::weak]] void InGameUILayoutComponent::SetStateValue(const std::string&, bool) {}
[[gnu::weak]] std::function<void()> InGameUILayoutComponent::CreateCallbackFunction(const std::string&) { return {}; }

}  // namespace VORN::Engine::Ui
