#pragma once
// The per-tick context that every AI routine of the behaviour system receives by reference: the
// level's blobs, the world's lookups, the clock, the tick's random state, the validator job, the
// grid view and the callbacks through which AI code reaches the action queue, the actor events,
// the movement system, the ability system and the weapon start.
//
// The callbacks are plain function objects set by the behaviour system at the start of every
// tick (or by a test); an empty one answers "refused" (false, or a failed check) and does nothing.

#include <cstdint>
#include <functional>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Simulation/Actions/Action.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Evaluation/BlobValidatorJob.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "platform/ecs/EntityCommandBuffer.h"

namespace VORN::Engine::Simulation {

// The 32-bit xorshift generator (13, 17, 5) of the AI. A draw returns the current state and then
// advances it.
struct BehaviorRandom {
  std::uint32_t State = 0;

  static constexpr std::uint32_t Step(std::uint32_t x) noexcept {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  // The state seeded from one draw of the level generator: s in 0..2^31-1, then one step.
  static BehaviorRandom FromSeed(std::uint32_t seed) noexcept { return BehaviorRandom{Step(seed)}; }

  std::uint32_t NextUInt() noexcept {
    const std::uint32_t x = State;
    State = Step(State);
    return x;
  }
  // min + (x * (max - min)) >> 32 from the state before the step; max exclusive.
  std::int32_t NextInt(std::int32_t min, std::int32_t max) noexcept {
    const std::uint64_t x = NextUInt();
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<std::int32_t>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>((x * span) >> 32));
  }
  bool NextBool() noexcept { return (NextUInt() & 1u) != 0; }
};

class WeaponSystem;

// The result of an ability start check; the ability system owns the full list of codes, the AI
// only tells success (0) from the rest.
using CheckAbilityResultCode = std::int32_t;

// Starts a weapon against a target (the weapon system's StartWeapon); the element is the
// caller's copy, written back by the caller.
using StartWeaponHandle = std::function<void(Platform::Ecs::Entity unit, Platform::Ecs::Entity target,
                                             const ProtoBlobAsset::Weapon& weaponInfo, std::int32_t weaponIndex,
                                             WeaponBufferElement& weapon)>;
using MoveToLocationHandle = std::function<bool(Platform::Ecs::Entity unit, FVector target, bool pathing)>;
using ActionHandle = std::function<void(const Action& action)>;
// An actor event of the presentation; the AI names it by its kind and unit.
using ActorEventHandle = std::function<void(std::int32_t eventType, Platform::Ecs::Entity unit)>;
using TryStartAbilityHandle = std::function<CheckAbilityResultCode(std::int32_t abilityId, Platform::Ecs::Entity caster,
                                                                  const Target& target, bool ignoreCost, bool allowFeedbackMsg)>;

class ScanRangeMemo;

struct ContextData {
  Data::DataView DataView;
  const Simulation::WorldView* WorldView = nullptr;
  FP ScaledDeltaTime;
  FP ScaledGameTime;
  BehaviorRandom Random;
  bool OutputDebugLog = false;
  std::int32_t NoEngageTagId = -1;
  // The ids of the tags the creep routines ask every creep for, read once per tick.
  Components::TagIdCache PolymorphTag;
  Components::TagIdCache FearTag;
  Platform::Ecs::EntityCommandBuffer* EntityCommandBuffer = nullptr;
  Data::ValidateValidatorJob* ValidatorJob = nullptr;
  // The units' longest dependent scan ranges kept between ticks (null: computed every time).
  ScanRangeMemo* ScanRanges = nullptr;
  GridPartitionDataView GridPartitionData;
  Simulation::StartWeaponHandle StartWeaponHandle;
  Simulation::MoveToLocationHandle MoveToLocationHandle;
  Simulation::ActionHandle ActionHandle;
  Simulation::ActorEventHandle ActorEventHandle;
  Simulation::TryStartAbilityHandle TryStartAbilityHandle;

  const Simulation::WorldView& View() const { return *WorldView; }
};

}  // namespace VORN::Engine::Simulation
