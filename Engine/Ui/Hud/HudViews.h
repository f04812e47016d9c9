#pragma once
// The views the hub makes per UI frame and the small helpers beside them.
//
// UnitStatusFrameUi and AbilityFrameUi are the bases of every view of a unit status frame and of
// an abilities frame. The hub keys each view by its frame's InstanceId, calls Update once a pass
// while the frame lives (Update first stamps the view with the hub's pass counter) and Remove
// once, in the first pass without the frame, after which it forgets the view. Remove gives back
// everything the view took (pool pieces to their pools).
//
// ClickHelper is the view of click-helper frames: a pointing hand from the hub's pool that
// follows its unit's selection centre. PositionHelperController is the position marker the
// scripts show at a world point. Main thread only.

#include <cstdint>

#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::QVBridge {

class UiManager;

// The base of the views of one kind of frame.
template <class Frame>
class FrameUi {
 public:
  explicit FrameUi(UiManager& manager) : Manager(manager) {}
  virtual ~FrameUi() = default;
  FrameUi(const FrameUi&) = delete;
  FrameUi& operator=(const FrameUi&) = delete;

  virtual void Update(Frame& frame) = 0;
  virtual void Remove() = 0;

  std::int32_t UpdateCounter() const noexcept { return m_updateCounter; }

 protected:
  // Every Update starts with this: the view was seen in the hub's current pass.
  void Stamp() noexcept;

  UiManager& Manager;

 private:
  std::int32_t m_updateCounter = 0;
};

using UnitStatusFrameUi = FrameUi<Ui::UnitStatusFrame>;
using AbilityFrameUi = FrameUi<Ui::AbilitiesFrame>;

class ClickHelper final : public UnitStatusFrameUi {
 public:
  // Takes a hand from the hub's click-helper pool and shows it.
  explicit ClickHelper(UiManager& manager);
  // Moves the hand to the screen point of the unit's selection centre.
  void Update(Ui::UnitStatusFrame& frame) override;
  // Hides the hand and gives it back to the pool.
  void Remove() override;

  Platform::Canvas::Node* Root() const noexcept { return m_root.Get(); }

 private:
  Platform::Canvas::NodeHandle m_root;
};

class PositionHelperController {
 public:
  // Takes the hub's position marker and deactivates it (none in the asset: nothing shows).
  explicit PositionHelperController(UiManager& manager);

  // Shows the marker at a world point (the show animation plays again when already shown).
  void Show(Platform::Vector3 position);
  // While shown, keeps the marker at the stored point's screen position.
  void Update();
  // Hides the marker; nothing while it is not shown.
  void Hide();

  bool Shown() const noexcept { return m_show; }

 private:
  UiManager& m_manager;
  Platform::Canvas::NodeHandle m_root;
  bool m_show = false;
  Platform::Vector3 m_position;
};

}  // namespace VORN::Engine::QVBridge
