#pragma once
// DefenseArea: guarding a defence area (a centre on the ground and a radius). Heroes, tower
// troops, hero pets and jungle creeps fight what comes into their area, chase within limits and
// walk back to their post (the centre plus their own formation slot) when they strayed or have
// nothing to do. The guarding step runs while the unit is in RandomAttack and leaves it only
// toward ResetPosition, which the caller's routine then walks home.

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/UnitAi/UnitAiEnvironment.h"

namespace VORN::Engine::Simulation::UnitAi {

struct DefenseArea {
  // Tolerance on the squared reset radius (0.01).
  static FP ResetRadiusToleranceSq() noexcept { return FP::FromRaw(42949672); }
  // The grace time after the last action on a target before an idle unit walks home.
  static FP ResetPeriod() noexcept { return FP::One; }

  // One guarding step. `searchInDefArea` searches around the defence centre within the defence
  // radius; otherwise searches run around the unit and a success moves the centre to it.
  static void DefendArea(const Environment& env, ContextData& context, Entity unit, TdBehaviorComponent& behavior, bool searchInDefArea);

  // The target within the defence radius of the centre (reaching the target's edge when the
  // unit's search weapon measures to edges).
  static bool IsTargetInDefenseArea(const Data::DataView& data, const WorldView& view, const TdBehaviorComponent& behavior, Entity unit,
                                    Entity target);
  static bool IsTargetOutsideDefenseArea(const Data::DataView& data, const WorldView& view, const TdBehaviorComponent& behavior,
                                         Entity unit, Entity target) {
    return !IsTargetInDefenseArea(data, view, behavior, unit, target);
  }
  static bool IsUnitOutsideDefenseArea(const Data::DataView& data, const WorldView& view, const TdBehaviorComponent& behavior,
                                       Entity unit) {
    return !IsTargetInDefenseArea(data, view, behavior, unit, unit);
  }
  // The unit within ResetRadius (with a 0.01 tolerance on the square) of its post.
  static bool WithinResetRadius(const WorldView& view, const TdBehaviorComponent& behavior, Entity unit);
  // The unit's post: the defence centre plus its formation slot.
  static FVector Post(const WorldView& view, const TdBehaviorComponent& behavior, Entity unit);
  // Walks the unit to its post and drops its target (and an engagement).
  static void ReturnToDefenseCenter(ContextData& context, TdBehaviorComponent& behavior, Entity unit, bool navigate);
  // The defence centre of the unit (its caller's copy) and of every unit in its children buffer
  // becomes `position` on the ground (y 0).
  static void SetDefenseAreaCenter(const WorldView& view, TdBehaviorComponent& behavior, Entity unit, FVector position);
};

}  // namespace VORN::Engine::Simulation::UnitAi
