/*
 * Lets the base model controller see each event first, then turns unit removal into destruction
 * and standing or walking into a new walk state.
 */
#include "Engine/Presentation/Actors/UnitActorController.h"

namespace VORN::Engine::Presentation {

bool UnitActorController::PreserveOnUnitRemove() const {
  return Data.Proto != nullptr && Data.Proto->has_unit_actor() && Data.Proto->unit_actor().preserve_on_unit_remove();
}

bool UnitActorController::OnEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e) {
  using Type = Simulation::ActorSystem::ActorEventType;
  // An event the base class reports as handled stops here.
  if (ModelActorController::OnEvent(scope, node, e)) return true;
  if ((e.Type == Type::UnitRemove && !PreserveOnUnitRemove()) || e.Type == Type::UnitRemoveImmediately) {
    Destroy(scope, node);
    return true;
  }
  if (e.Type != Type::UnitStand && e.Type != Type::UnitWalk) return false;
  ModelActorWalkState state = WalkState(node);
  if (e.Type == Type::UnitStand) {
    state.BaseState = ModelActorBaseState::Stand;
  } else {
    state.BaseState = ModelActorBaseState::Walk;
    // A unit walking at 3 with an animation speed of 2 gets 3 / 2 - 1 = 0.5.
    state.WalkAnimationSpeedOffset = e.UnitWalkSpeed / Data.UnitActorWalkAnimationSpeed - FP::One;
  }
  SetWalkState(node, state);
  ResetAnimationCommand(node);
  return false;
}

}  // namespace VORN::Engine::Presentation
