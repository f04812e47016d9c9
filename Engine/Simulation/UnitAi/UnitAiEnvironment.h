#pragma once
// The systems the unit AI routines reach beyond their per-tick context: set once per world by
// the wiring that installs the routines (null members: the system is absent, the step that needs
// it does nothing). Not owned.

namespace VORN::Platform::Ecs {
class EntityManager;
}

namespace VORN::Engine::Common::FixedPointMath {
class FRandom;
}

namespace VORN::Engine::Simulation {

class ActionSystem;
class BehaviorAbilities;
class BehaviorSystem;
class MoveSystem;
class PathfindingSystem;
class TagSystem;
class WeaponSystem;

namespace UnitAi {

struct Environment {
  Platform::Ecs::EntityManager* Manager = nullptr;
  BehaviorSystem* Behaviors = nullptr;
  ActionSystem* Actions = nullptr;
  MoveSystem* Movement = nullptr;
  TagSystem* Tags = nullptr;
  WeaponSystem* Weapons = nullptr;
  const BehaviorAbilities* Abilities = nullptr;
  // Walkable-point and path queries of random destinations.
  PathfindingSystem* Pathfinding = nullptr;
  // The level's shared generator: random destinations draw from it in unit-visit order.
  Common::FixedPointMath::FRandom* SharedRandom = nullptr;
};

}  // namespace UnitAi
}  // namespace VORN::Engine::Simulation
