#pragma once
// The per-tick life of a unit's abilities: charges and their recharge, cooldown, the
// preparation time before the cast point, the finish time after it, cancelling, and whether a
// cast under way holds the unit's movement and weapons.
//
// The update works on plain buffer elements and touches no service: everything that needs one
// (the cast point, the on/off events, stop-animation events, auto-cast attempts) is queued by
// value and carried out by AbilitySystem right after the update, in the same tick.
//
// Every stage machine moves one stage per element per tick; a timed stage ends on the first
// tick that finds its timer at or below zero. Speed modifiers are applied to 1 and scale how
// fast timers and cooldowns count down, never the stored durations: a speed s >= 0 steps by
// delta x s, a negative speed by delta / -s (so -2 halves the pace), and 0 freezes them.

#include <cstdint>
#include <span>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"

namespace VORN::Engine::Simulation {

// A cast point reached: the system checks the target and queues the cast's execution.
struct CastAbilityCmd {
  std::int32_t AbilityId = 0;
  std::int32_t AbilityIndex = 0;
  Platform::Ecs::Entity Caster;
  Simulation::Target Target;
  Bool IgnoreCost;
};

struct StopAbilityAnimationCmd {
  Platform::Ecs::Entity Caster;
  std::int32_t AbilityId = 0;
};

// The ability became available (on) or went into cooldown (off).
struct AbilityOnOffCmd {
  Platform::Ecs::Entity Caster;
  std::int32_t AbilityId = 0;
  Bool IsOn;
};

// An AUTO ability is ready and should be tried.
struct AutoAbilityValidateCmd {
  std::int32_t AbilityId = 0;
  Platform::Ecs::Entity Caster;
};

enum class UpdateUnitAbilityCommandType : std::int32_t { AddUnitAbility = 0, RemoveUnitAbility = 1 };

// A change of a unit type's ability list, applied at the start of the next update.
struct UpdateUnitAbilityCommand {
  UpdateUnitAbilityCommandType Type = UpdateUnitAbilityCommandType::AddUnitAbility;
  std::int32_t UnitId = 0;  // unit type id
  std::int32_t AbilityId = 0;
};

// What the per-unit update leaves for the system, in the order it was queued.
struct AbilityCommandQueues {
  std::vector<AutoAbilityValidateCmd> AutoAbilityValidate;
  std::vector<StopAbilityAnimationCmd> StopAnimation;
  std::vector<CastAbilityCmd> CastAbility;
  std::vector<AbilityOnOffCmd> AbilityOnOff;

  bool Empty() const noexcept {
    return AutoAbilityValidate.empty() && StopAnimation.empty() && CastAbility.empty() && AbilityOnOff.empty();
  }
  void Clear() noexcept {
    AutoAbilityValidate.clear();
    StopAnimation.clear();
    CastAbility.clear();
    AbilityOnOff.clear();
  }
};

namespace AbilityRules {

// A modifier applied to 1: the speed factor it stands for.
FP SpeedOf(const BehaviorModifier& modifier);
// How far a timer moves in one tick of `delta` at speed `speed` (the sign rule above).
FP ScaledStep(FP delta, FP speed);
// Ready with at least one charge. A charge count at or below zero never allows a cast.
bool AbilityIsReady(const AbilityBufferElement& element) noexcept;
// Whether the element holds the unit while in its current stage (Casting, PrepTime,
// FinishTime, OnCastBegan).
bool HoldsUnit(const AbilityBufferElement& element) noexcept;
// `value` + `amount`, kept inside the int32 range (charge changes from data and scripts).
std::int32_t SaturatingAdd(std::int32_t value, std::int64_t amount) noexcept;
// A fresh element built from the ability's definition.
AbilityBufferElement MakeElement(const Data::AbilityInfo& info);

}  // namespace AbilityRules

// The per-unit update. Queues must be set; DeltaTime is the scaled tick in seconds.
struct AbilityUpdateJob {
  FP DeltaTime;
  AbilityCommandQueues* Queues = nullptr;

  struct Blocking {
    bool Movement = false;
    bool Weapons = false;
  };

  // Refills charges and counts the cooldown down; first for every element every tick.
  void UpdateAbilityCooldown(AbilityBufferElement& element) const;
  // Steps the element through its stage machine (after the cooldown), queuing what the stage
  // change asks for. Raises std::out_of_range for a stage outside the enumeration.
  void UpdateStage(Platform::Ecs::Entity unit, std::int32_t index, AbilityBufferElement& element, bool suppressed) const;
  // Both steps for every element of one unit, in buffer order; the result is what the unit's
  // weapons and movement must do (the last holding element decides movement).
  Blocking Execute(Platform::Ecs::Entity unit, std::span<AbilityBufferElement> abilities, bool suppressed) const;

 private:
  void AdvanceStageTimer(AbilityBufferElement& element, AbilityStage next) const;
};

}  // namespace VORN::Engine::Simulation
