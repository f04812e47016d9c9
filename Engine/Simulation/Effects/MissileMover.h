#pragma once
// The narrow seam between missile launches and the movers that fly them.
//
// A launch fills one MissileLaunch and hands it to MissileMover::Launch, which replaces the
// flying entity's mover component with one built from it (the mover definition's constructor
// when MoverId is not 0, the straight flight at Speed otherwise). While it flies the mover
// queues ActionSystem::EnqueueLaunchMissileSearchEffect each tick that it has an area-search
// effect; the search reads the flight back through Search and ends the flight early through
// SetAreaSearchHit. On arrival the mover queues the impact, lifts the launch's suppression and
// kills the missile when it dies on impact (MoverSystem).
//
// The default mover flies nothing: a launch still resolves, creates its missile and applies its
// launch effects, but nothing arrives.

#include <cstdint>
#include <optional>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "math/FP.h"
#include "math/FRandom.h"
#include "math/FVector.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Simulation {

// Everything a mover component is built from.
struct MissileLaunch {
  EffectCaster Caster;
  EffectSource Source;
  FVector StartLocation;
  FVector LaunchOffset;
  Simulation::Target Target;   // type Unit (the impact unit) or Location (the impact location)
  FVector LastTargetLocation;  // impact point plus impact offset
  FVector TargetOffset;        // the impact offset
  std::int32_t LaunchEffectId = 0;
  std::int32_t ImpactEffectId = 0;      // 0: none
  std::int32_t AreaSearchEffectId = 0;  // 0: none
  ::vorn::engine::proto::EffectLaunchMissile::MissileDeathType DeathType = ::vorn::engine::proto::EffectLaunchMissile::IMPACT;
  std::int32_t MoverId = 0;  // mover definition; 0: straight flight at Speed
  FP Speed;                  // the flying entity's original move speed
  bool UnitOrLocation = false;  // the impact role falls back to the arrival point when its unit is gone
  bool ArriveOnSearchHit = false;
  bool DynamicSearchArea = false;
};

class MissileMover {
 public:
  virtual ~MissileMover() = default;

  // Whether the entity is flying now (its mover component's motion type is not None).
  virtual bool IsFlying(const EntityManager& /*manager*/, Entity /*e*/) { return false; }
  // The entity's movement height and original move speed; the defaults read its movement
  // component and give 0 without one.
  virtual FP Height(const EntityManager& manager, Entity e);
  virtual FP OriginalMoveSpeed(const EntityManager& manager, Entity e);
  // Replaces the flying entity's mover component. `random` is the simulation's generator, for
  // mover definitions that draw.
  virtual void Launch(Entity /*flying*/, const Data::EffectLaunchMissile& /*effect*/, const MissileLaunch& /*launch*/,
                      Common::FixedPointMath::FRandom& /*random*/) {}

  // The flight as the search effect reads it; empty for an entity that does not fly.
  struct SearchState {
    bool DynamicSearchArea = false;
    bool ArriveOnSearchHit = false;
    FVector NewLocation;   // where the missile is after this tick's move
    FVector LastLocation;  // where it was before it
  };
  virtual std::optional<SearchState> Search(Entity /*missile*/) { return std::nullopt; }
  // The search found units and the missile arrives at its next update.
  virtual void SetAreaSearchHit(Entity /*missile*/) {}
};

}  // namespace VORN::Engine::Simulation
