#pragma once
// What the validator job reads of the running world beyond the unit filters' components: the
// combat-AI state, buffers and movement of a unit, the spatial search, the lane test and the
// two point queries. The simulation implements it over its world view and systems; tests
// implement it over a table of units.
//
// Readers give nothing when the unit lacks the component or buffer concerned; that is never an
// error, the validator or value then takes its fallback. Implementations read and change
// nothing in the world.

#include <cstdint>
#include <optional>
#include <vector>

#include "Engine/Simulation/Evaluation/UnitFilterWorld.h"
#include "math/FVector.h"

namespace VORN::Engine::Data {

class BlobJobWorld : public UnitFilterWorld {
 public:
  using FVector = Common::FixedPointMath::FVector;

  // The combat-AI behaviour component of a unit.
  struct BehaviorState {
    std::int32_t TdBehaviorType = 0;  // BehaviorComponent.BehaviorType
    std::int32_t EngageStatus = 0;    // None 0, Engaged 1, DisEngaged 2
  };
  // The first element of a unit's ability buffer with a given ability id.
  struct AbilityState {
    FP Cooldown;
    FP PeriodModified;
  };
  // The first element of a unit's passive-behaviour buffer with a given behaviour id.
  struct PassiveBehaviorState {
    std::int32_t StackCount = 0;
    FP Progress;
    FP Duration;
  };

  virtual const Simulation::Components::UnitManaComponent* Mana(Entity e) const = 0;
  virtual std::optional<BehaviorState> Behavior(Entity e) const = 0;
  std::optional<std::int32_t> EngageStatus(Entity e) const override {
    const auto behavior = Behavior(e);
    return behavior ? std::optional<std::int32_t>(behavior->EngageStatus) : std::nullopt;
  }
  // Whether the unit's movement component has a move type other than idle; nothing without one.
  virtual std::optional<bool> IsMoving(Entity e) const = 0;
  // Nothing without an ability buffer or without an element of that id.
  virtual std::optional<AbilityState> Ability(Entity e, std::int32_t abilityId) const = 0;
  // Nothing without a passive-behaviour buffer or without an element of that id.
  virtual std::optional<PassiveBehaviorState> PassiveBehavior(Entity e, std::int32_t behaviorId) const = 0;
  // How many entries of `tagId` of effect tree `effectTreeId` the unit's tag buffer holds;
  // nothing without a tag buffer.
  virtual std::optional<std::int32_t> TagCount(Entity e, std::int32_t tagId, std::int32_t effectTreeId) const = 0;
  // Appends the unit's children to `out`; false (and nothing appended) without a children buffer.
  virtual bool Children(Entity e, std::vector<Entity>& out) const = 0;
  // Appends the units within `radius` of `center` under `distanceCheckMode`
  // (DistanceCheckModes), in the spatial partition's order.
  virtual void GetUnitsInCircle(FVector center, FP radius, std::int32_t distanceCheckMode,
                                std::vector<Entity>& out) const = 0;
  // Whether (x, z) lies on a lane of the level's routes.
  virtual bool IsInWaypoint(FP x, FP z, bool ignoreRallyDisabledLanes) const = 0;
  virtual bool PointOnNavmesh(FVector position) const = 0;
  virtual bool PointOnCliff(FVector position) const = 0;
};

}  // namespace VORN::Engine::Data
