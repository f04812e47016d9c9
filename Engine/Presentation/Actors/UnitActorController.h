#pragma once
// UnitActorController: the controller of a unit actor, the visible body of a unit type. It adds
// to the model actor controller the unit's own events: removal destroys the actor (unless the
// definition preserves it through a plain UnitRemove), and standing and walking set the model's
// walk state and put it back on its base clip.

#include "Engine/Presentation/Actors/ModelActorController.h"

namespace VORN::Engine::Presentation {

class UnitActorController : public ModelActorController {
 public:
  using ModelActorController::ModelActorController;

  // Whether the definition's unit actor part keeps the actor through UnitRemove.
  bool PreserveOnUnitRemove() const;

  // UnitRemove (unless preserved) and UnitRemoveImmediately: destroys the node and returns true.
  // UnitStand: base state Stand, the walk speed offset kept. UnitWalk: base state Walk with the
  // offset e.UnitWalkSpeed / the definition's walk animation speed - 1 in FP (a speed of 0
  // divides to -1, so the offset is -2). Both then reset the animation command. Every event but
  // the two removals returns false.
  bool OnEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e) override;
};

}  // namespace VORN::Engine::Presentation
