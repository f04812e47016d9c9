#pragma once
// Routes pointer presses, drags and releases to the topmost element of a canvas under the
// pointer, drags scroll views, edits input fields, and answers what lies under a screen point.
//
// An element is hit when it is active, carries an enabled image, raw image or text whose
// raycast-target flag is on, contains the point in its rectangle, lies inside the rectangles of
// the enabled plain masks above it, and no canvas group above it (or on it) stops raycasts or
// has an alpha of 0. Later siblings and children lie on top of earlier ones.
//
// A press goes to the nearest node at or above the hit element that has a button, a toggle, a
// drop-down or press or release handlers; the drags of that pointer go to the nearest node with
// a drag, begin-drag or end-drag handler or an enabled scroll view, the release to the node that
// took the press. A click is a press and a release on the same button while it is interactable
// (its own flag and every canvas group above it), unless the pointer dragged a scroll view, or
// began a drag, further than DragThreshold pixels in between. A click on a toggle flips it.
//
// Drags: Drag is told every move of the pressed pointer. A drag target with a begin-drag or
// end-drag handler is told BeginDrag when the pointer first lies DragThreshold pixels or more
// from the press (before that move's Drag), and EndDrag after the release's Up, wherever the
// release is (or when a second press of the pointer replaces the first).
// Pointer ids: MousePointerId for the mouse, 0 and up for fingers.
//
// Enter and exit: each pointer is over every node at or above its hit element that has an
// enter or exit handler, or a behaviour that takes enter and exit, so a frame is entered while
// the pointer is over it or any of its children. When that set changes, the nodes left are told
// Exit (innermost first), then the nodes newly under the pointer Enter (outermost first); each
// is told by its handler first, then its behaviour. The mouse follows every move; a finger
// enters on its press and exits on its release.
//
// Scroll views: a drag moves the view's content with the pointer along the enabled axes (in the
// content's parent's local units, so a canvas scale of 2 moves it half the pixels), kept within
// its bounds: content larger than the viewport always covers it, smaller content stays inside
// it. Update measures the drag's speed; after the release a view with inertia keeps that
// velocity, multiplied by DecelerationRate every second, until it falls under StopSpeed units a
// second or the content reaches its bounds.
//
// Input fields: a press on a field focuses it; a press anywhere else, focusing another field,
// Escape and (on a single-line field) Return end the edit (OnEndEdit). TextInput appends typed
// text to the focused field, KeyDown edits it; each change calls OnValueChanged. The field's text
// node shows the value and its placeholder is active only while the value is empty.
//
// Drop-downs: a click on one (a press and a release on it while it is interactable) opens its
// option list above the rest of the canvas; see Dropdown.h for what the list then does. While a
// list is open it has the keyboard: Escape closes it.
//
// Handlers may change or destroy the tree: the nodes being called are kept alive for the call,
// and a destroyed target simply gets no more events.

#include <string_view>
#include <vector>

#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/CanvasWalk.h"
#include "platform/host/KeyCode.h"

namespace VORN::Platform::Canvas {

inline constexpr int MousePointerId = -1;

class EventSystem {
 public:
  // How far (screen pixels from the press) a pointer moves before it drags a scroll view or
  // begins a drag.
  static constexpr float DragThreshold = 10.0f;
  // Gliding scroll views stop under this speed (content units a second).
  static constexpr float StopSpeed = 1.0f;

  explicit EventSystem(Canvas& canvas) : m_canvas(&canvas) {}

  void PointerDown(int pointerId, Vector2 screen);
  // A drag for a pressed pointer; for the mouse, also moves the hover highlight and enter/exit.
  void PointerMove(int pointerId, Vector2 screen);
  void PointerUp(int pointerId, Vector2 screen);

  // Once per rendered frame, after the frame's pointer events: `dt` seconds since the last call.
  // Measures dragged views' speed and moves gliding ones.
  void Update(float dt);

  // Text typed into the focused input field (UTF-8). Invalid sequences and control characters
  // are dropped; the field's character limit counts code points. Nothing without a focus.
  void TextInput(std::string_view utf8);
  // A key for the open drop-down list (Escape closes it) or else the focused input field:
  // Backspace removes the last code point, Return (or the keypad's Enter) adds a new line to a
  // multi-line field and ends the edit of a single-line one, Escape ends the edit. True when the
  // list or a focused field took the key.
  bool KeyDown(Host::KeyCode key);
  // Whether the keyboard's editing keys belong to the canvas now: an input field has the focus
  // or a drop-down's list is open (the program then keeps Escape from its other uses).
  bool TakesKeys();
  // The focused input field's node (active and interactable), or null.
  Node* FocusedInput() noexcept;
  // Ends the edit of the focused field, if any (OnEndEdit).
  void EndEdit();
  // Focuses an input field as a press on it would (ending the edit of another); nothing for a
  // node that is no editable field.
  void FocusInput(Node& field) { Focus(field.Handle()); }

  // Whether the pointer's last position lies over an element: the mouse wherever it last was, a
  // finger while it touches.
  bool IsPointerOverUi(int pointerId = MousePointerId);

  // Every element hit at a screen point, topmost first (hits is cleared first).
  void RaycastAll(Vector2 screen, std::vector<NodeHandle>& hits);
  // The topmost element hit at a screen point, or none.
  Node* Raycast(Vector2 screen);

 private:
  struct Pointer {
    int Id = 0;
    Vector2 Position;
    Vector2 PressPosition;
    bool Down = false;
    NodeHandle Press;  // took the press
    NodeHandle Drag;   // takes the drags (a drag handler)
    NodeHandle Hover;  // the mouse's highlighted button
    std::vector<NodeHandle> Over;  // the nodes told Enter and not yet Exit, innermost first
    NodeHandle Scroll;            // the scroll view the press landed in
    Vector2 ContentStart;         // its content's local position at the press
    bool Scrolling = false;       // the drag passed the threshold
    bool Dragging = false;        // the drag target was told BeginDrag and not yet EndDrag
  };
  Pointer& PointerFor(int pointerId, Vector2 screen);
  Pointer* FindPointer(int pointerId) noexcept;
  void SetHover(Pointer& pointer, Node* hit);
  void SetOver(Pointer& pointer, Node* hit, const PointerEvent& event);
  void DragScroll(Pointer& pointer, Vector2 screen);
  void Focus(const NodeHandle& field);

  Canvas* m_canvas;
  std::vector<Pointer> m_pointers;
  std::vector<Walk::Frame> m_stack;
  std::vector<Node*> m_overScratch;  // SetOver's list of the nodes under a pointer, kept for its storage
  NodeHandle m_focus;  // the focused input field
  struct Glide {
    NodeHandle Scroll;
    Vector2 Moved;       // content units since the last Update, while dragged
    Vector2 LastContent; // the content's position at the last Update
  };
  std::vector<Glide> m_glides;  // scroll views being dragged or gliding
};

// Whether a node's button reacts now: the button's own flag, every canvas group at and above the
// node, and the node active in the hierarchy.
bool IsInteractable(const Node& node) noexcept;

// Shows an input field's value in its text node and its placeholder while the value is empty.
void ShowInputFieldValue(const InputField& field);

// The enabled scroll view's content position clamped into its bounds (see EventSystem): the
// offset, in the content's parent's local units, that keeps `offset` added to the content's
// position inside them.
Vector2 ClampScrollOffset(const Node& scrollNode, Vector2 offset);

}  // namespace VORN::Platform::Canvas
