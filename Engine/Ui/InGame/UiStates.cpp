// UI states and click callbacks: the host forwards every state operation to the scripting
// engine, which holds the states themselves; a state root's frame keeps the engine's handles
// and the bound properties it re-applies when the engine reports the state as modified.
#include "Engine/Ui/InGame/UiStates.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui {

using Scripting::ScriptObject;

// ---- Host forwarders. Without a scripting engine (a host no level runtime drives) a state is
// empty and every operation on it does nothing.

ScriptObject InGameUi::NewState(InGameUILayoutComponent* stateRoot) {
  if (m_scriptingEngine == nullptr || stateRoot == nullptr) return {};
  ScriptObject state = m_scriptingEngine->NewState(stateRoot);
  // The engine reports roots by address; remember which node each address belongs to, so that a
  // report about a root destroyed since is recognised and never followed.
  if (m_stateRoots.size() >= 2 * m_stateRootsPruneAt) {
    std::erase_if(m_stateRoots, [](const auto& entry) {
      return !entry.second.Alive() || InGameUILayoutComponent::Of(entry.second) != entry.first;
    });
    m_stateRootsPruneAt = std::max<std::size_t>(m_stateRoots.size(), 64);
  }
  m_stateRoots[stateRoot] = stateRoot->Handle();
  return state;
}

bool InGameUi::IsLiveStateRoot(const InGameUILayoutComponent* stateRoot) const {
  const auto found = m_stateRoots.find(stateRoot);
  return found != m_stateRoots.end() && found->second.Alive() && InGameUILayoutComponent::Of(found->second) == stateRoot;
}

void InGameUi::SetStateStringValue(const ScriptObject& state, const std::string& name, const std::string& value) {
  if (m_scriptingEngine != nullptr) m_scriptingEngine->SetStateStringValue(state, name, value);
}

void InGameUi::SetStateNumberValue(const ScriptObject& state, const std::string& name, double value) {
  if (m_scriptingEngine != nullptr) m_scriptingEngine->SetStateNumberValue(state, name, value);
}

void InGameUi::SetStateBoolValue(const ScriptObject& state, const std::string& name, bool value) {
  if (m_scriptingEngine != nullptr) m_scriptingEngine->SetStateBoolValue(state, name, value);
}

void InGameUi::GetModifiedStates(std::vector<InGameUILayoutComponent*>& states) {
  if (m_scriptingEngine != nullptr) m_scriptingEngine->GetModifiedStates(states);
}

ScriptObject InGameUi::CreateStateExpression(const ScriptObject& state, const std::string& expression) {
  if (m_scriptingEngine == nullptr) return {};
  return m_scriptingEngine->CreateStateExpression(state, expression);
}

double InGameUi::EvaluateStateExpressionNumberValue(const ScriptObject& expression) {
  return m_scriptingEngine != nullptr ? m_scriptingEngine->EvaluateStateExpressionNumberValue(expression) : 0;
}

std::string InGameUi::EvaluateStateExpressionStringValue(const ScriptObject& expression) {
  return m_scriptingEngine != nullptr ? m_scriptingEngine->EvaluateStateExpressionStringValue(expression) : std::string();
}

bool InGameUi::EvaluateStateExpressionBoolValue(const ScriptObject& expression) {
  return m_scriptingEngine != nullptr && m_scriptingEngine->EvaluateStateExpressionBoolValue(expression);
}

void InGameUi::RunStateStatements(const ScriptObject& statements) {
  if (m_scriptingEngine != nullptr) m_scriptingEngine->RunStateStatements(statements);
}

// ---- The frame's state

const ScriptObject& InGameUILayoutComponent::GetState() const noexcept {
  static const ScriptObject none;
  return m_rare ? m_rare->LuaState : none;
}

ScriptObject InGameUILayoutComponent::GetOrCreateState() {
  if (std::holds_alternative<std::monostate>(GetState()) && m_inGameUi != nullptr) Rare().LuaState = m_inGameUi->NewState(this);
  return GetState();
}

void InGameUILayoutComponent::SetStateValue(const std::string& name, const std::string& value) {
  if (m_inGameUi != nullptr) m_inGameUi->SetStateStringValue(GetOrCreateState(), name, value);
}

void InGameUILayoutComponent::SetStateValue(const std::string& name, double value) {
  if (m_inGameUi != nullptr) m_inGameUi->SetStateNumberValue(GetOrCreateState(), name, value);
}

void InGameUILayoutComponent::SetStateValue(const std::string& name, bool value) {
  if (m_inGameUi != nullptr) m_inGameUi->SetStateBoolValue(GetOrCreateState(), name, value);
}

void InGameUILayoutComponent::AddStateProperty(Node& target, const ScriptObject& function, std::function<void()> setter) {
  if (!m_stateProperties) m_stateProperties = std::make_unique<std::vector<std::shared_ptr<StateProperty>>>();
  m_stateProperties->push_back(std::make_shared<StateProperty>(StateProperty{target.Handle(), function, std::move(setter)}));
}

namespace {
// The target of a running setter: alive when the setter runs (StateUpdate checks it first).
InGameUILayoutComponent::Node& Target(const Platform::Canvas::NodeHandle& handle) {
  InGameUILayoutComponent::Node* node = handle.Get();
  if (node == nullptr) throw std::runtime_error("The bound frame no longer exists.");
  return *node;
}

// Records a bound property on `root`: the expression compiled as "return " + expression in the
// root's state, its value read by `evaluate` and handed to `setter` at every update.
template <class Setter, class Evaluate>
void AddBoundProperty(InGameUILayoutComponent& root, InGameUILayoutComponent::Node& target, const std::string& expression,
                      Setter setter, Evaluate evaluate) {
  InGameUi* host = root.Host();
  if (host == nullptr) return;
  const ScriptObject function = host->CreateStateExpression(root.GetOrCreateState(), "return " + expression);
  root.AddStateProperty(target, function, [host, function, handle = target.Handle(), setter = std::move(setter), evaluate] {
    auto value = evaluate(*host, function);
    setter(Target(handle), value);
  });
}
}  // namespace

void InGameUILayoutComponent::AddStateStringProperty(Node& target, const std::string& expression, StringSetter setter) {
  AddBoundProperty(*this, target, expression, std::move(setter), [](InGameUi& host, const ScriptObject& function) {
    return host.EvaluateStateExpressionStringValue(function);
  });
}

void InGameUILayoutComponent::AddStateNumberProperty(Node& target, const std::string& expression, NumberSetter setter) {
  // The 64-bit result narrowed to the frame's single precision.
  AddBoundProperty(*this, target, expression, std::move(setter), [](InGameUi& host, const ScriptObject& function) {
    return static_cast<float>(host.EvaluateStateExpressionNumberValue(function));
  });
}

void InGameUILayoutComponent::AddStateBoolProperty(Node& target, const std::string& expression, BoolSetter setter) {
  AddBoundProperty(*this, target, expression, std::move(setter), [](InGameUi& host, const ScriptObject& function) {
    return host.EvaluateStateExpressionBoolValue(function);
  });
}

std::function<void()> InGameUILayoutComponent::CreateCallbackFunction(const std::string& statements) {
  if (m_inGameUi == nullptr) return {};
  ScriptObject function = m_inGameUi->CreateStateExpression(GetOrCreateState(), statements);
  InGameUi* host = m_inGameUi;
  return [host, function] { host->RunStateStatements(function); };
}

void InGameUILayoutComponent::StateUpdate() {
  if (!m_stateProperties || m_stateProperties->empty()) return;
  // Held for the walk: a setter may destroy this root's own frame, and the frame's component
  // (this object) lives as long as its node does.
  const std::shared_ptr<Node> keep = m_node->shared_from_this();
  std::vector<std::shared_ptr<StateProperty>>& properties = *m_stateProperties;
  std::size_t w = 0;
  // The length is read again after every entry: a setter may record new properties on this
  // root, and they are applied in the same walk.
  for (std::size_t i = 0; i < properties.size(); ++i) {
    std::shared_ptr<StateProperty> entry = properties[i];
    if (!entry->Target.Alive()) {
      if (m_inGameUi != nullptr && m_inGameUi->GetScriptingEngine() != nullptr)
        m_inGameUi->GetScriptingEngine()->Dispose(entry->LuaFunction);
      continue;
    }
    try {
      entry->Setter();
    } catch (const std::exception& e) {
      Platform::Log::Exception(e);
      Platform::Log::Error("Failed to update UI property.");
    }
    // A destroyed root is never updated again.
    if (m_node->Destroyed()) return;
    if (w != i) properties[w] = std::move(entry);
    ++w;
  }
  properties.resize(w);
}

// ---- Clicks

void InGameUILayoutComponent::SetXMLBindOnClickCallback(std::function<void()> callback) {
  if (callback || m_rare) Rare().XmlBindOnClickCallback = std::move(callback);
}

void InGameUILayoutComponent::SetTriggerApiOnClickCallback(std::function<void()> callback) {
  if (callback || m_rare) Rare().TriggerApiOnClickCallback = std::move(callback);
}

void InGameUILayoutComponent::ButtonOnclickCallback() {
  // Copies: the statements may replace either callback (or destroy the button) while they run.
  if (!m_rare) return;
  const std::function<void()> xmlCallback = m_rare->XmlBindOnClickCallback;
  const std::function<void()> triggerCallback = m_rare->TriggerApiOnClickCallback;
  const std::shared_ptr<Node> keep = m_node->shared_from_this();
  if (xmlCallback) {
    // The statements' errors end the click here: the script's callback runs only after
    // statements that finished.
    try {
      xmlCallback();
    } catch (const std::exception& e) {
      Platform::Log::Exception(e);
      return;
    }
  }
  if (triggerCallback) triggerCallback();
}

// ---- Plain frame operations

std::int32_t InGameUILayoutComponent::GetFrameIndexInParent() const {
  return static_cast<std::int32_t>(m_node->SiblingIndex()) + 1;
}

void InGameUILayoutComponent::SetFrameIndexInParent(std::int32_t index) {
  m_node->SetSiblingIndex(index <= 1 ? 0 : static_cast<std::size_t>(index) - 1);
}

std::int32_t InGameUILayoutComponent::GetChildrenFrameCount() const {
  const bool scroll = m_frameType == FrameType::VScroll || m_frameType == FrameType::HScroll || m_frameType == FrameType::Scroll;
  const Node& node = scroll && m_content != nullptr ? m_content->GetNode() : *m_node;
  return static_cast<std::int32_t>(node.ChildCount());
}

InGameUILayoutComponent::Node* InGameUILayoutComponent::GetParentFrame() const noexcept {
  return m_parent != nullptr ? &m_parent->GetNode() : nullptr;
}

void InGameUILayoutComponent::SetFrameBackgroundImageSizeRatio(float ratio) {
  m_frameBackgroundImageSizeRatio = ratio;
  MarkDirty(false);
}

}  // namespace VORN::Engine::Ui
