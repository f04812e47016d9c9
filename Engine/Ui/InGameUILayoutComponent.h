#pragma once
// The layout side of a frame of script-built UI as the scripting interface's animations reach
// it: the frame's offsets from its laid-out place and, for a scrolling frame, its scroll
// position. The frame component of the script-built UI implements it.

#include "Engine/Scripting/Runtime/ScriptingSystem.h"

namespace VORN::Engine::Ui {

class InGameUILayoutComponent {
 public:
  virtual ~InGameUILayoutComponent() = default;

  // Offsets added to the frame's laid-out position, in layout units.
  float HorizontalOffset = 0;
  float VerticalOffset = 0;

  // Asks for the frame's layout again at the next layout pass; `force` lays it out even when
  // nothing it depends on changed.
  virtual void MarkDirty(bool force) = 0;

  // The scroll position along the frame's scroll axis, and both axes of a frame scrolling in two.
  virtual float GetScrollPosition() const = 0;
  virtual void SetScrollPosition(float position) = 0;
  virtual Scripting::ScriptingSystem::Float2 GetScrollPosition2D() const = 0;
  virtual void SetScrollPosition2D(float x, float y) = 0;
};

}  // namespace VORN::Engine::Ui
