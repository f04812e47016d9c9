#pragma once
// A drop-down list of text options: the options' captions, the selected index and the listeners
// told when the selection changes. A node carries it as Node::DropdownComponent; its caption node
// (Node::DropdownCaption, a node with a text) shows the selected option's caption, empty with no
// options, each time the canvas is drawn.
//
// The option list: a click on the drop-down (a press and a release on it, as a button clicks)
// opens its list, one row an option in the order of the options, the selected one marked; a
// click on a row selects that option (SetValue: the listeners are told once when the index
// changed) and closes the list; a press anywhere else, Escape, or the drop-down's going away,
// turning inactive or losing its interactability closes the list without a change. The list
// lies above everything else of its canvas: a full-screen blocker that takes the press that
// closes it (nothing under it sees that press), and on it the list, as the last children of
// the canvas's root. A canvas has at most one list open: opening another closes the first.
// The rows take the drop-down's size and image (its sprite, type and colour; the selected row
// multiplied by SelectedTint) and its caption's text style; the list opens below the drop-down
// or, when the room below is too small for it and the room above is larger, above it, and
// scrolls when the room it has is smaller than its rows.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/HostMath.h"

namespace VORN::Platform::Canvas {

class Canvas;
class Node;

class Dropdown {
 public:
  using Listener = std::function<void(int)>;
  using ListenerId = std::uint64_t;

  bool Interactable = true;
  // Multiplies the drop-down's image colour on the selected option's row of the open list.
  Host::Color SelectedTint{0.75f, 0.85f, 1.0f, 1.0f};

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

// Whether the node's drop-down reacts now: its own flag, every canvas group at and above the
// node, and the node active in the hierarchy.
bool IsDropdownInteractable(const Node& node) noexcept;

// Opens the node's option list as a click on it does; a list open elsewhere in its canvas
// closes first. Nothing opens for a node without a drop-down, one that does not react now, one
// without options or one without an area on the screen. True when its list is open afterwards.
bool ShowDropdownList(Node& node);
// Closes the canvas's open list, if any, without a change.
void HideDropdownList(Canvas& canvas);
// The drop-down whose list is open in the canvas, or null.
Node* ExpandedDropdown(Canvas& canvas) noexcept;
// Once a frame, before the canvas is drawn or takes a press: closes the open list when its
// drop-down is gone, inactive or no longer interactable, and keeps the list the last (topmost)
// child of the root when something was put after it.
void KeepDropdownListOnTop(Canvas& canvas);

}  // namespace VORN::Platform::Canvas
