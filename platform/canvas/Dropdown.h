#pragma once
// A drop-down list of text options: the options' captions, the selected index and the listeners
// told when the selection changes. A node carries it as Node::DropdownComponent; its caption node
// (Node::DropdownCaption, a node with a text) shows the selected option's caption, empty with no
// options, each time the canvas is drawn.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VORN::Platform::Canvas {

class Node;

class Dropdown {
 public:
  using Listener = std::function<void(int)>;
  using ListenerId = std::uint64_t;

  bool Interactable = true;

  const std::vector<std::string>& Options() const noexcept { return m_options; }
  void ClearOptions();
  void AddOption(std::string caption);

  int Value() const noexcept { return m_value; }
  // Selects an option, clamped into the options (0 with none); tells the listeners, in the
  // order added, when the index changed. This is what picking an option from the list does.
  void SetValue(int index);
  // The same without telling the listeners (a value set by code, not by the user).
  void SetValueWithoutNotify(int index);

  ListenerId AddListener(Listener listener);
  bool RemoveListener(ListenerId id);
  std::size_t ListenerCount() const noexcept { return m_listeners.size(); }

  // The caption the list shows now: the selected option's, or empty.
  std::string ShownCaption() const;

  // The copy a clone gets: options, selection and settings, no run-time listeners.
  Dropdown CloneForTemplate() const;

 private:
  int Clamp(int index) const noexcept;
  struct Entry {
    ListenerId Id = 0;
    Listener Call;
  };
  std::vector<std::string> m_options;
  int m_value = 0;
  std::vector<Entry> m_listeners;
  ListenerId m_nextId = 1;
};

// Shows the node's drop-down caption in its caption node's text (nothing without either).
void ShowDropdownCaption(Node& node);

}  // namespace VORN::Platform::Canvas
