#pragma once
// ControllableAi: units that follow the player's commands (controllable units and heroes) and the
// ship's scripted move commands.
//
// A controllable unit consumes its command buffer at the start of its update (each processed
// element becomes an empty command), then acts by its behaviour state: walking to an ordered
// point, chasing an ordered target, fighting its way to a point, casting an ordered ability,
// following a unit, or guarding. A generic controllable unit guards a leash around the last
// point it was sent to; a tower-defence controllable unit or hero guards its defence area,
// engages its targets one to one and carries its children's defence centre and rally point
// along. A hero ordered onto an idle troop of a barracks joins that barracks' formation.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct ControllableAi {
  // --- Tower-defence controllable units, heroes and summoned troops
  static void UpdateTdGenericControllable(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior,
                                          bool isHero);
  static void ProcessTdGenericInputCmd(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);
  // The move and attack commands of the ship's buffer (the buffer is left as it is).
  static void ProcessShipMoveCmd(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior);

  // --- Generic controllable units
  static void UpdateGenericControllable(const Environment& env, ContextData& context, Entity unit,
                                        GenericControllableUnitBehavior& behavior);
  static void ProcessGenericInputCmd(const Environment& env, ContextData& context, Entity unit, GenericControllableUnitBehavior& behavior);

  // --- Heroes leading a barracks' troops
  // The hero ordered onto `troop` takes the lead of the troop's barracks when the troop is idle,
  // the barracks is not already its partner and has at least two troops: the troops' slots move
  // outward to make room for the hero, the previous lead ends, and `goal` becomes the troops'
  // post. Otherwise nothing changes.
  static void JoinBarracksFormation(const Environment& env, ContextData& context, Entity hero, TdBehaviorComponent& behavior, Entity troop,
                                    FVector& goal);
};

}  // namespace VORN::Engine::Simulation::UnitAi
