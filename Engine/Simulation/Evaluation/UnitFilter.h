#pragma once
// Unit filters: twelve three-state conditions on a candidate relative to the unit that searches,
// and up to two sort keys that order the survivors. Definitions carry them as SearchFilter
// messages or their blob mirror; ToUnitFilter turns either into the plain UnitFilter that
// searches test with Includes and order with Shuffle and Sort.
//
// Everything here is a pure function of its arguments (the FRandom shuffle advances the given
// generator), allocates nothing and works in place on the caller's list. The order that Sort
// and Shuffle leave is fixed by their exact steps, equal keys included, so every peer orders
// the same candidates the same way.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "Engine/Data/ProtoBlobAsset/SearchFilterBlob.h"
#include "Engine/Data/Validators/ValidatorData.h"  // UnitFilterFlag
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Evaluation/UnitFilterWorld.h"
#include "math/FRandom.h"
#include "math/FVector.h"
#include "platform/ecs/Entity.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Data {

using FilterSortMethod = vorn::engine::proto::SearchFilter::FilterSortMethod;
using FilterSortOrder = vorn::engine::proto::SearchFilter::FilterSortOrder;


// A flag number outside 0..2: "Unhandled flag type: {0}".
class UnitFilterError : public std::runtime_error {
 public:
  explicit UnitFilterError(const std::string& message) : std::runtime_error(message) {}
};

// All zero tests nothing and sorts nothing.
struct UnitFilter {
  std::int32_t PrimarySortKey = 0;  // FilterSortMethod
  std::int32_t PrimarySortOrder = 0;  // FilterSortOrder
  std::int32_t SecondarySortKey = 0;
  std::int32_t SecondarySortOrder = 0;
  UnitFilterFlag Player = UnitFilterFlag::Allowed;
  UnitFilterFlag Ally = UnitFilterFlag::Allowed;
  UnitFilterFlag Enemy = UnitFilterFlag::Allowed;
  UnitFilterFlag Neutral = UnitFilterFlag::Allowed;
  UnitFilterFlag Unit = UnitFilterFlag::Allowed;
  UnitFilterFlag Missile = UnitFilterFlag::Allowed;
  UnitFilterFlag Structure = UnitFilterFlag::Allowed;
  UnitFilterFlag Air = UnitFilterFlag::Allowed;
  UnitFilterFlag Ground = UnitFilterFlag::Allowed;
  UnitFilterFlag Invulnerable = UnitFilterFlag::Allowed;
  UnitFilterFlag Alive = UnitFilterFlag::Allowed;
  UnitFilterFlag Stealth = UnitFilterFlag::Allowed;

  friend bool operator==(const UnitFilter&, const UnitFilter&) = default;
};
static_assert(std::is_trivially_copyable_v<UnitFilter> && sizeof(UnitFilter) == 16 * 4);

struct UnitFilterExtensions {
  using Entity = Platform::Ecs::Entity;
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;

  // ---- Conversion ----
  // An absent message (null) gives the all-zero filter; an absent sort key gives None with
  // HighestFirst. A flag outside 0..2 (possible on the wire) is reported once as a data error
  // and tests nothing, so a bad filter cannot stop a tick.
  static UnitFilter ToUnitFilter(const vorn::engine::proto::SearchFilter* proto);
  // The blob mirror: keys and orders copied as they are; flags as above.
  static UnitFilter ToUnitFilter(const ProtoBlobAsset::SearchFilter& proto);
  // The same number for 0..2; raises UnitFilterError "Unhandled flag type: {0}" otherwise.
  static UnitFilterFlag ToUnitFilterFlag(std::int32_t proto);
  static vorn::engine::proto::SearchFilter::Flag ToProto(UnitFilterFlag flag);
  // The twelve flags; the sort keys are not carried.
  static vorn::engine::proto::SearchFilter ToProto(const UnitFilter& filter);

  // ---- Test ----
  // Whether `target` (with its stats) passes `filter` for the searcher `self`: only candidates
  // whose entity state is Normal pass at all.
  static bool Includes(const UnitFilter& filter, const Simulation::Components::UnitComponent& self,
                       const Simulation::Components::UnitComponent& target,
                       const Simulation::Components::UnitStatsComponent& targetStats) noexcept;

  // ---- Order ----
  // Sorts `list` in place by the filter's keys, reading them through `world` at every
  // comparison: `center` is the search centre, `effectSourcePosition` the effect source's
  // position. A candidate that lacks the component of a key reads as 0 (not engaged).
  static void Sort(const UnitFilter& filter, std::span<Entity> list, const UnitFilterWorld& world, FVector center,
                   FVector effectSourcePosition);
  // The entity Sort would put first (the null entity for an empty list), found with only the
  // partition steps of Sort that decide the first place, over key values read once into a vector
  // of the thread's scratch pool; the rest of `list` is left in an order of no use.
  static Entity SortedFirst(const UnitFilter& filter, std::span<Entity> list, const UnitFilterWorld& world, FVector center,
                            FVector effectSourcePosition);
  // Fisher-Yates from the end, driven by a 32-bit xorshift from `state`.
  static void Shuffle(std::span<Entity> list, std::uint32_t state) noexcept;
  // Seeds from one draw of `random` (both bounds included), advanced by one xorshift step.
  static void Shuffle(std::span<Entity> list, Common::FixedPointMath::FRandom& random);

  // -1, 0 or 1: (left is Engaged) against (right is Engaged), false before true.
  static int Compare(std::int32_t left, std::int32_t right) noexcept;

  // One xorshift step (13, 17, 5) on 32 bits.
  static constexpr std::uint32_t NextXorShift(std::uint32_t s) noexcept {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

}  // namespace VORN::Engine::Data

namespace VORN::Engine::Simulation {
using Data::UnitFilter;
using Data::UnitFilterExtensions;
using Data::UnitFilterFlag;
}  // namespace VORN::Engine::Simulation
