#include "platform/canvas/Dropdown.h"

#include <algorithm>

#include "platform/canvas/CanvasTree.h"

namespace VORN::Platform::Canvas {

void Dropdown::ClearOptions() {
  m_options.clear();
  m_value = Clamp(m_value);
}

void Dropdown::AddOption(std::string caption) { m_options.push_back(std::move(caption)); }

int Dropdown::Clamp(int index) const noexcept {
  if (m_options.empty()) return 0;
  return std::clamp(index, 0, static_cast<int>(m_options.size()) - 1);
}

void Dropdown::SetValueWithoutNotify(int index) { m_value = Clamp(index); }

void Dropdown::SetValue(int index) {
  const int clamped = Clamp(index);
  if (clamped == m_value) return;
  m_value = clamped;
  // A listener may add or remove others: call a snapshot, skipping the ones removed meanwhile.
  const std::vector<Entry> snapshot = m_listeners;
  for (const Entry& entry : snapshot) {
    const bool present = std::any_of(m_listeners.begin(), m_listeners.end(), [&](const Entry& e) { return e.Id == entry.Id; });
    if (present && entry.Call) entry.Call(clamped);
  }
}

Dropdown::ListenerId Dropdown::AddListener(Listener listener) {
  const ListenerId id = m_nextId++;
  m_listeners.push_back({id, std::move(listener)});
  return id;
}

bool Dropdown::RemoveListener(ListenerId id) {
  const auto it = std::find_if(m_listeners.begin(), m_listeners.end(), [id](const Entry& e) { return e.Id == id; });
  if (it == m_listeners.end()) return false;
  m_listeners.erase(it);
  return true;
}

std::string Dropdown::ShownCaption() const {
  if (m_value < 0 || static_cast<std::size_t>(m_value) >= m_options.size()) return {};
  return m_options[static_cast<std::size_t>(m_value)];
}

Dropdown Dropdown::CloneForTemplate() const {
  Dropdown copy;
  copy.Interactable = Interactable;
  copy.m_options = m_options;
  copy.m_value = m_value;
  return copy;
}

void ShowDropdownCaption(Node& node) {
  if (!node.DropdownComponent) return;
  Node* caption = node.DropdownCaption.Get();
  if (caption == nullptr || !caption->TextComponent) return;
  caption->TextComponent->Value = node.DropdownComponent->ShownCaption();
}

}  // namespace VORN::Platform::Canvas
