#pragma once
// What the unit filters read of a candidate: its components, by entity. The sort of a filter
// reads its keys through this view at every comparison; the validator job reads the rest of
// the unit state through the view that extends it (BlobJobWorld).
//
// Each reader gives null (or nothing) when the entity lacks the component; the pointers stay
// valid while no structural change of the world happens, which is as long as a sort or a
// validator run lasts.

#include <optional>

#include "Engine/Simulation/Components/Components.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Data {

class UnitFilterWorld {
 public:
  using Entity = Platform::Ecs::Entity;
  using FP = Common::FixedPointMath::FP;

  virtual ~UnitFilterWorld() = default;

  virtual const Simulation::Components::UnitComponent* Unit(Entity e) const = 0;
  virtual const Simulation::Components::UnitStatsComponent* Stats(Entity e) const = 0;
  virtual const Simulation::Components::PositionComponent* Position(Entity e) const = 0;
  virtual const Simulation::Components::UnitHealthComponent* Health(Entity e) const = 0;
  virtual const Simulation::Components::UnitShieldComponent* Shield(Entity e) const = 0;
  // The unit's gold cost (UnitValueComponent); nothing without the component.
  virtual std::optional<FP> UnitCost(Entity e) const = 0;
  // The distance left along the unit's route; nothing for a unit that walks no route.
  virtual std::optional<FP> RemainingDistance(Entity e) const = 0;
  // The engage status of the unit's behaviour component (None 0, Engaged 1, DisEngaged 2);
  // nothing for a unit without one.
  virtual std::optional<std::int32_t> EngageStatus(Entity e) const = 0;
};

}  // namespace VORN::Engine::Data
