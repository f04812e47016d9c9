#pragma once
// The missile mover: the record a missile unit carries while it flies (MoverComponent), how a
// launch builds it, and the records of one mover update (pending impacts and kills, in-flight
// searches, navigation-mesh proposals).

#include <cstdint>
#include <string>

#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Movement/MissileFlight.h"
#include "math/FRandom.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/Entity.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Data {
class EffectLaunchMissile;
class MoverInfo;
}  // namespace VORN::Engine::Data

namespace VORN::Platform::Ecs {
class EntityManager;
}

namespace VORN::Engine::Simulation::Movement {

using Common::Bool;
using Common::FixedPointMath::FRandom;

// The flight model; the motion case of the mover definition. None: the mover is inactive.
enum class MoverType : std::int32_t { None = 0, Guidance = 1, Ballistic = 2, SineWave = 3, Orbiting = 4 };

using MissileDeathType = ::vorn::engine::proto::EffectLaunchMissile_MissileDeathType;

struct MoverComponent {
  MoverType Type = MoverType::None;
  EffectCaster Caster;  // caster of the launch, of the impact and of the searches
  EffectSource Source;  // source of the launch (the orbit centre follows its unit)
  Simulation::Target Target;
  std::int32_t LaunchEffect = 0;      // the launch effect's own id
  std::int32_t ImpactEffect = 0;      // applied on arrival; 0 = none
  std::int32_t AreaSearchEffect = 0;  // run every tick of flight; 0 = none
  MissileDeathType DeathType = ::vorn::engine::proto::EffectLaunchMissile_MissileDeathType_IMPACT;
  FVector StartPosition;       // launch point (sine-wave base line)
  FVector LastStartPosition;   // orbit centre
  FVector LaunchOffset;        // added to the source unit's position to give the orbit centre
  FVector MoverLocation;       // the flight position the next step starts from
  FVector LastTargetLocation;  // destination: the target unit's last known point + offset, or the location
  FVector TargetOffset;        // added to the target unit's position
  MoverParameters Parameters;
  Bool UnitOrLocation;  // a unit target gone or dead at impact becomes a location target
  FVector NewLocation;  // computed by this tick's flight step
  FVector LastLocation; // the unit's position at the start of this tick
  Bool HitTarget;       // set in the tick of arrival
  FP TraveledDistance;  // along the sine-wave base line
  Bool ArriveOnSearchHit;
  Bool AreaSearchHit;      // set by the search action when such a search found a unit
  Bool DynamicSearchArea;  // the search area's length is the distance flown this tick
  Bool DestroyIfOrphan;    // kill the missile, without impact, when its unit target is gone

  bool IsActive() const noexcept { return Type != MoverType::None; }

  // The mover of a launch whose effect names a mover definition. The definition's random
  // spreads draw from `random`; its formulas are evaluated against `entityManager`. A
  // definition without a motion logs an error and gives a guided mover of speed 1.
  static MoverComponent New(const Data::EffectLaunchMissile& effect, const EffectCaster& caster, const EffectSource& source,
                            FVector startLocation, FVector launchOffset, Simulation::Target target, FVector lastTargetLocation,
                            FVector targetOffset, std::int32_t impactEffect, std::int32_t areaSearchEffect,
                            MissileDeathType deathType, const Data::MoverInfo& moverInfo, FRandom& random, bool unitOrLocation,
                            bool arriveOnSearchHit, bool dynamicSearchArea, Platform::Ecs::EntityManager& entityManager);
  // A guided mover of constant speed (a launch that names no mover definition).
  static MoverComponent New(const EffectCaster& caster, FVector startLocation, FVector launchOffset, Simulation::Target target,
                            const EffectSource& source, FVector lastTargetLocation, FVector targetOffset, std::int32_t launchEffect,
                            std::int32_t impactEffect, std::int32_t areaSearchEffect, MissileDeathType deathType, FP speed,
                            bool unitOrLocation, bool arriveOnSearchHit, bool dynamicSearchArea);
};

// What one mover update hands to the action queue once its flight jobs are done.
enum class PendingEffectType : std::int32_t { Impact = 0, Kill = 1 };

struct PendingEffect {
  PendingEffectType Type = PendingEffectType::Impact;
  std::int32_t LaunchEffect = 0;
  std::int32_t ImpactEffect = 0;
  EffectCaster Caster;
  Platform::Ecs::Entity Source;  // the missile unit
  Simulation::Target Target;
  Bool UnitOrLocation;
  FVector TargetLocation;  // where the missile arrived

  static PendingEffect Kill(Platform::Ecs::Entity missile) noexcept {
    PendingEffect kill;
    kill.Type = PendingEffectType::Kill;
    kill.Source = missile;
    return kill;
  }
};

struct AreaSearchEffect {
  std::int32_t EffectId = 0;
  EffectCaster Caster;
  Platform::Ecs::Entity Source;  // the missile unit
  Simulation::Target Target;
};

struct PointQueryData {
  FVector OriginalPosition;
  FVector UpdatedPosition;
};

}  // namespace VORN::Engine::Simulation::Movement
