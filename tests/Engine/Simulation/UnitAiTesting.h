// Fixture of the unit AI tests: the combat fixture with tower-defence units, lane and movement
// records, a command buffer for the structural changes of the AI, and the actions and movement
// requests the routines send out.
#pragma once

#include <string>
#include <vector>

#include "CombatTesting.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"
#include "platform/ecs/EntityCommandBuffer.h"

namespace VORN::Engine::Simulation::Testing {

namespace pb = ::vorn::engine::proto;

struct MoveRequest {
  Entity Unit;
  FVector Target;
  bool Pathing = false;
};

struct UnitAiFixture : CombatFixture {
  explicit UnitAiFixture(const std::string& json) : CombatFixture(json) { Env.Manager = &Manager; }

  UnitAi::Environment Env;
  std::vector<Action> Queued;
  std::vector<MoveRequest> Moves;
  bool AcceptMoves = true;
  Platform::Ecs::EntityCommandBuffer Commands;

  // A tower-defence unit of `type`, enabled, with the named weapons.
  Entity Td(std::int32_t team, FVector p, pb::BehaviorComponent_BehaviorType type, const std::vector<std::string>& weapons = {},
            double radius = 0) {
    const Entity e = Unit(team, p, weapons, radius);
    TdBehaviorComponent b;
    b.Enabled = true;
    b.TdBehaviorType = type;
    SetBehavior(e, b);
    return e;
  }

  // A context that records queued actions and movement requests (accepted while AcceptMoves).
  ContextData AiContext(std::uint32_t random = 1) {
    ContextData context = Context(random);
    context.EntityCommandBuffer = &Commands;
    context.ActionHandle = [this](const Action& action) { Queued.push_back(action); };
    context.MoveToLocationHandle = [this](Entity unit, FVector target, bool pathing) {
      Moves.push_back({unit, target, pathing});
      return AcceptMoves;
    };
    return context;
  }
  // Applies the recorded structural changes and starts a new recording.
  void Playback() {
    Commands.Playback(Manager);
    Commands = Platform::Ecs::EntityCommandBuffer();
    WorldView::InvalidateCache();
  }
  std::int32_t QueuedOf(ActionType type) const {
    std::int32_t n = 0;
    for (const Action& a : Queued)
      if (a.Type == type) ++n;
    return n;
  }

  Movement::MovementComponent Movement(Entity e) { return Manager.GetComponentData<Movement::MovementComponent>(e); }
  void SetMovement(Entity e, const Movement::MovementComponent& m) { Manager.SetComponentData(e, m); }
  Movement::WaypointsMoveComponent Lane(Entity e) { return Manager.GetComponentData<Movement::WaypointsMoveComponent>(e); }
  void SetLane(Entity e, const Movement::WaypointsMoveComponent& w) { Manager.SetComponentData(e, w); }
  void Face(Entity e, double degrees) {
    Manager.SetComponentData(e, Components::RotationComponent(FQuaternion::AngleAxis(D(degrees), FVector::up())));
  }
};

}  // namespace VORN::Engine::Simulation::Testing
