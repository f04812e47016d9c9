/*
 * Forwards each local input command to the matching Enqueue call of the simulation's input system,
 * one call per command with the arguments unchanged. It keeps no state but the reference to that
 * system, so calls arrive there in the order the caller makes them.
 */
#pragma once
// The local input system's commands recorded through the input system, as every other player
// command is: the input proxy keeps them for the next admitted tick and for the replay.

#include "Engine/Host/Input/LocalInputSeams.h"
#include "Engine/Simulation/Input/InputSystem.h"

namespace VORN::Engine::Host {

class InputSystemCommands final : public Simulation::LocalInputCommands {
 public:
  // The input system is held by reference and not owned, so it must outlive this object.
  explicit InputSystemCommands(Simulation::InputSystem& inputSystem) : m_input(inputSystem) {}
  void SelectUnit(Entity e) override { m_input.EnqueueSelectUnitAction(e); }
  void DeselectUnit(Entity e) override { m_input.EnqueueDeselectUnitAction(e); }
  // The two overloads differ only in the target, an entity here and a location below; the argument
  // type picks the recorded command.
  void StartAbility(std::int32_t id, Entity source, Entity target) override {
    m_input.EnqueueStartAbilityCmd(id, source, target);
  }
  void StartAbility(std::int32_t id, Entity source, FVector location) override {
    m_input.EnqueueStartAbilityCmd(id, source, location);
  }
  void MoveToLocation(Entity e, FVector position) override { m_input.EnqueueCommandMoveToLocationAction(e, position); }
  void ActivateAbility(Entity e, std::int32_t id) override { m_input.EnqueueActivateAbilityEvent(e, id); }
  void DeactivateAbility(Entity e, std::int32_t id) override { m_input.EnqueueDeactivateAbilityEvent(e, id); }
  // Pointer and swipe events carry the player explicitly, while the selection, move and ability
  // commands name only entities.
  void MouseButtonDown(std::int32_t b, Entity e, FVector p, std::int32_t player) override {
    m_input.EnqueueMouseButtonDownEvent(b, e, p, player);
  }
  void MouseButtonUp(std::int32_t b, Entity e, FVector p, std::int32_t player) override {
    m_input.EnqueueMouseButtonUpEvent(b, e, p, player);
  }
  void TouchDown(Entity e, FVector p, std::int32_t player) override { m_input.EnqueueTouchDownEvent(e, p, player); }
  void TouchUp(Entity e, FVector p, std::int32_t player) override { m_input.EnqueueTouchUpEvent(e, p, player); }
  void SwipeTouchDown(FP x, FP y, std::int32_t player) override { m_input.EnqueueSwipeTouchDownEvent(x, y, player); }
  void SwipeTouchUp(FP x, FP y, std::int32_t player) override { m_input.EnqueueSwipeTouchUpEvent(x, y, player); }

 private:
  Simulation::InputSystem& m_input;
};

}  // namespace VORN::Engine::Host
