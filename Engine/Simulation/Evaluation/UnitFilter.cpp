/*
 * Turns search-filter records into UnitFilter values, tests a target against such a filter, and
 * orders or shuffles candidate lists. Loading tolerates bad flag numbers by reporting them and
 * testing nothing, while the direct flag conversions throw. Sorting goes through a Comparator
 * built for one call from the filter's keys; it reads live values from the world passed in, so
 * that world must not change while a sort runs. A full sort and the search for just the first
 * candidate share one partition routine, which makes them agree on the winner even among ties.
 * Shuffling takes a single draw from the random stream and derives the remaining steps from it.
 */
#include "Engine/Simulation/Evaluation/UnitFilter.h"

#include <optional>
#include <span>
#include <vector>
#include <utility>

#include <fmt/format.h>

#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "math/FVector2.h"
#include "platform/ecs/ScratchVector.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

namespace {

namespace pb = vorn::engine::proto;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Common::FixedPointMath::FVector2;
using Platform::Ecs::Entity;
using Simulation::Components::UnitComponent;
using Simulation::Components::UnitStateFlags;
using Simulation::Components::UnitStatsComponent;

// The one engage status that counts as engaged; every other number, and a missing status, counts
// as not engaged.
constexpr std::int32_t kEngaged = 1;

// Whether a property passes its flag: Required wants it, Excluded forbids it.
bool Passes(UnitFilterFlag flag, bool property) noexcept {
  switch (flag) {
    case UnitFilterFlag::Required: return property;
    case UnitFilterFlag::Excluded: return !property;
    // Allowed lands here, and so would a number outside the enum, so a flag that is neither
    // Required nor Excluded can never reject a target.
    default: return true;
  }
}

// Height (y) is ignored: points (0, 5, 0) and (3, 9, 4) are 5 apart.
FP GroundDistance(FVector a, FVector b) noexcept { return FVector2::Distance(FVector2(a.x, a.z), FVector2(b.x, b.z)); }

// A filter flag of a definition or blob record; a number outside 0..2 tests nothing.
UnitFilterFlag FlagOrAllowed(std::int32_t proto) {
  // Unlike ToUnitFilterFlag this does not throw, so one bad number loosens a single test and the
  // rest of the filter still applies.
  if (proto >= 0 && proto <= 2) return static_cast<UnitFilterFlag>(proto);
  Simulation::ReportDataError(fmt::format("Unhandled flag type: {0}", proto));
  return UnitFilterFlag::Allowed;
}

// Orders candidates by up to two keys, reading each value afresh at every comparison.
class Comparator {
 public:
  Comparator(std::int32_t key, std::int32_t order, std::int32_t key2, std::int32_t order2, const UnitFilterWorld& world,
             FVector center, FVector effectSourcePosition) noexcept
      : m_primaryKey(key), m_primaryOrder(order), m_secondaryKey(key2), m_secondaryOrder(order2), m_world(world),
        m_searchCenter(center), m_effectSourcePosition(effectSourcePosition) {}

  // Whether a sorts strictly before b.
  bool Compare(Entity a, Entity b) {
    // The secondary key is consulted only on a tie. When both keys tie, or there is no secondary,
    // the answer is false in both directions, which Partition takes as equal to the pivot.
    const int c = CompareValue(a, b, m_primaryKey, m_primaryOrder);
    if (c != 0) return c < 0;
    if (m_secondaryKey == pb::SearchFilter::NONE) return false;
    return CompareValue(a, b, m_secondaryKey, m_secondaryOrder) < 0;
  }

  // Sorts the inclusive range lo..hi. The part before the pivots is handled by recursion and the
  // part after them by the loop; the pivots themselves are already in place. The indices are
  // signed because an empty list gives hi = -1 and lt - 1 can also be -1; both simply end the
  // loop. The sort is not stable: the order of ties follows from the swaps, and so from the
  // incoming order.
  void Sort(std::span<Entity> list, std::int64_t lo, std::int64_t hi) {
    while (lo < hi) {
      const auto [lt, gt] = Partition(list, lo, hi, [this](Entity a, Entity b) { return Compare(a, b); });
      Sort(list, lo, lt - 1);
      lo = gt + 1;
    }
  }

  // What Sort puts at list[0]. The keys of every candidate are read once ahead when both are
  // known (the reads are pure, so every comparison sees the values it would read afresh); an
  // unknown key takes the reading comparisons, which report it.
  Entity First(std::span<Entity> list) {
    const auto hi = static_cast<std::int64_t>(list.size()) - 1;
    if (!IsKnown(m_primaryKey) || !IsKnown(m_secondaryKey)) {
      // This path works on the caller's list and leaves it partly reordered, whereas the keyed
      // path below reorders only its own copy.
      SortFirst(list, hi, [this](Entity a, Entity b) { return Compare(a, b); });
      return list.front();
    }
    Platform::Ecs::ScratchVector<Keyed> scratch;
    std::vector<Keyed>& keyed = *scratch;
    keyed.reserve(list.size());
    // Filled in list order, so Partition picks the same pivots and makes the same swaps as Sort
    // would on the entities, and ties resolve to the same candidate.
    for (const Entity e : list) keyed.push_back({e, KeyValue(e, m_primaryKey), KeyValue(e, m_secondaryKey)});
    SortFirst(std::span<Keyed>(keyed), hi, [this](const Keyed& a, const Keyed& b) {
      // Must stay in step with Compare and CompareValue; a difference here would make First pick
      // another candidate than Sort puts in front.
      const int c = CompareKeys(a.Primary, b.Primary, m_primaryKey, m_primaryOrder);
      if (c != 0) return c < 0;
      if (m_secondaryKey == pb::SearchFilter::NONE) return false;
      return CompareKeys(a.Secondary, b.Secondary, m_secondaryKey, m_secondaryOrder) < 0;
    });
    return keyed.front().E;
  }

 private:
  // A candidate with the values of its two keys, as CompareValue compares them.
  struct Keyed {
    Entity E;
    std::int64_t Primary, Secondary;
  };

  // Sort's steps that decide element 0: Sort orders lo..lt-1 before it moves past the pivots and
  // never comes back to lo, so only that left part is followed; once nothing sorts before the
  // pivot (lt == lo), the element at lo is a pivot and stays.
  template <class T, class Less>
  static void SortFirst(std::span<T> list, std::int64_t hi, Less less) {
    const std::int64_t lo = 0;
    while (lo < hi) {
      const std::int64_t lt = Partition(list, lo, hi, less).first;
      // For keys 3, 1, 2 lowest first, the pivot is 1 and nothing sorts before it, so lt is 0 and
      // the search ends after one partition with 1 in front.
      if (lt == lo) return;
      hi = lt - 1;
    }
  }

  // Three-way partition around the middle element; the elements equal to the pivot end in lt..gt.
  template <class T, class Less>
  static std::pair<std::int64_t, std::int64_t> Partition(std::span<T> list, std::int64_t lo, std::int64_t hi, const Less& less) {
    // The pivot is a copy, since the swaps below move the element it was taken from.
    const T pivot = list[static_cast<std::size_t>((lo + hi) / 2)];
    std::int64_t lt = lo, gt = hi, i = lo;
    // At each step lo..lt-1 sorts before the pivot, lt..i-1 equals it, i..gt is still unexamined
    // and gt+1..hi sorts after it.
    while (i <= gt) {
      if (less(list[static_cast<std::size_t>(i)], pivot)) {
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(lt)]);
        ++lt;
        // Advancing is right here: what came from lt is either this same element or one already
        // found equal to the pivot.
        ++i;
      } else if (less(pivot, list[static_cast<std::size_t>(i)])) {
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(gt)]);
        // i stays put, because the element just swapped in from gt has not been compared yet.
        --gt;
      } else {
        ++i;
      }
    }
    return {lt, gt};
  }

  static bool IsKnown(std::int32_t key) noexcept {
    // CompareValue applies the same bounds and Read supplies the values, so a new sort key has to
    // be added in all three places.
    return key == pb::SearchFilter::NONE || key == pb::SearchFilter::ENGAGED ||
           (key >= 0 && key <= pb::SearchFilter::DISTANCE_TO_EFFECT_SOURCE);
  }
  // The value CompareValue compares for a known key: 1 for engaged and 0 otherwise under ENGAGED
  // (an engaged candidate compares greater), the raw fixed-point value of the others.
  std::int64_t KeyValue(Entity e, std::int32_t key) const {
    if (key == pb::SearchFilter::NONE) return 0;
    // Reducing the status to 1 or 0 gives the same order as UnitFilterExtensions::Compare does on
    // the raw statuses.
    if (key == pb::SearchFilter::ENGAGED) return m_world.EngageStatus(e).value_or(0) == kEngaged ? 1 : 0;
    return Read(e, key).RawValue();
  }
  static int CompareKeys(std::int64_t x, std::int64_t y, std::int32_t key, std::int32_t order) noexcept {
    if (key == pb::SearchFilter::NONE) return 0;
    const int c = x < y ? -1 : (x > y ? 1 : 0);
    // Any order other than LOWEST_FIRST means highest first. With x = 5 and y = 9, c is -1:
    // LOWEST_FIRST keeps it and x comes first, otherwise it becomes 1 and y does.
    return order != pb::SearchFilter::LOWEST_FIRST ? -c : c;
  }

  int CompareValue(Entity a, Entity b, std::int32_t key, std::int32_t order) {
    int c = 0;
    if (key == pb::SearchFilter::NONE) return 0;
    if (key == pb::SearchFilter::ENGAGED) {
      c = UnitFilterExtensions::Compare(m_world.EngageStatus(a).value_or(0), m_world.EngageStatus(b).value_or(0));
    } else if (key < 0 || key > pb::SearchFilter::DISTANCE_TO_EFFECT_SOURCE) {
      if (!m_loggedKey) Platform::Log::Error(fmt::format("Unhandled area search sort method <{0}>.", key));
      m_loggedKey = true;
      // All candidates tie on an unknown key, so the secondary key, if there is one, decides
      // alone.
      return 0;
    } else {
      const std::int64_t x = Read(a, key).RawValue();
      const std::int64_t y = Read(b, key).RawValue();
      c = x < y ? -1 : (x > y ? 1 : 0);
    }
    return order != pb::SearchFilter::LOWEST_FIRST ? -c : c;
  }

  FP Read(Entity e, std::int32_t key) const {
    switch (key) {
      case pb::SearchFilter::TARGET_PRIORITY: {
        const auto* stats = m_world.Stats(e);
        // A candidate lacking the component or value behind a key reads as zero here and in the
        // cases below; it stays in the list and is ordered as a zero.
        return stats ? stats->TargetPriority : FP();
      }
      case pb::SearchFilter::REMAINING_PATH_DISTANCE: return m_world.RemainingDistance(e).value_or(FP());
      case pb::SearchFilter::DISTANCE_TO_SEARCH_CENTER: {
        const auto* position = m_world.Position(e);
        if (!position) return FP();
        const auto* stats = m_world.Stats(e);
        // Measured to the candidate's edge, not its middle: at distance 5 with radius 2 it reads
        // 3. At distance 1 the result would be -1 and is raised to 0, so candidates that cover the
        // center all tie.
        const FP d = GroundDistance(m_searchCenter, position->Value) - (stats ? stats->Radius() : FP());
        return d < FP() ? FP() : d;
      }
      case pb::SearchFilter::HEALTH_VALUE: {
        const auto* health = m_world.Health(e);
        return health ? health->CurHealth() : FP();
      }
      case pb::SearchFilter::HEALTH_FRACTION: {
        const auto* health = m_world.Health(e);
        return health ? health->Fraction() : FP();
      }
      case pb::SearchFilter::VITALS: return Health(e) + Shield(e);
      case pb::SearchFilter::VITALS_FRACTION: {
        const auto* health = m_world.Health(e);
        const auto* shield = m_world.Shield(e);
        // Health and shield are pooled before dividing: 50 of 100 health with 50 of 50 shield
        // gives 100 / 150, about 0.67, not the 0.75 average of the two fractions.
        const FP max = (health ? health->MaxHealth : FP()) + (shield ? shield->MaxShield : FP());
        // The fixed-point quotient: a zero maximum gives -1, which sorts before every real fraction.
        return (Health(e) + Shield(e)) / max;
      }
      case pb::SearchFilter::UNIT_COST: return m_world.UnitCost(e).value_or(FP());
      case pb::SearchFilter::DISTANCE_TO_EFFECT_SOURCE: {
        const auto* position = m_world.Position(e);
        // Measured to the candidate's position without taking off its radius, unlike the distance
        // to the search center.
        return position ? GroundDistance(m_effectSourcePosition, position->Value) : FP();
      }
      default: return FP();
    }
  }
  FP Health(Entity e) const {
    const auto* health = m_world.Health(e);
    return health ? health->CurHealth() : FP();
  }
  FP Shield(Entity e) const {
    const auto* shield = m_world.Shield(e);
    return shield ? shield->CurShield() : FP();
  }

  std::int32_t m_primaryKey, m_primaryOrder, m_secondaryKey, m_secondaryOrder;
  // Held by reference, so the world must outlive the comparator.
  const UnitFilterWorld& m_world;
  FVector m_searchCenter;
  FVector m_effectSourcePosition;
  bool m_loggedKey = false;  // an unknown key is reported once per sort, not per comparison
};

}  // namespace

UnitFilterFlag UnitFilterExtensions::ToUnitFilterFlag(std::int32_t proto) {
  // The strict counterpart of FlagOrAllowed: a number outside 0..2 throws, so the caller must be
  // ready for UnitFilterError.
  if (proto < 0 || proto > 2) throw UnitFilterError(fmt::format("Unhandled flag type: {0}", proto));
  return static_cast<UnitFilterFlag>(proto);
}

pb::SearchFilter::Flag UnitFilterExtensions::ToProto(UnitFilterFlag flag) {
  const auto value = static_cast<std::int32_t>(flag);
  // An enum can hold a number that was cast into it unchecked, hence the range test before the
  // cast.
  if (value < 0 || value > 2) throw UnitFilterError(fmt::format("Unhandled flag type: {0}", value));
  return static_cast<pb::SearchFilter::Flag>(value);
}

UnitFilter UnitFilterExtensions::ToUnitFilter(const pb::SearchFilter* proto) {
  UnitFilter filter;
  // A null record yields the default-constructed filter and reports nothing.
  if (proto == nullptr) return filter;
  filter.Player = FlagOrAllowed(proto->player());
  filter.Ally = FlagOrAllowed(proto->ally());
  filter.Enemy = FlagOrAllowed(proto->enemy());
  filter.Neutral = FlagOrAllowed(proto->neutral());
  filter.Unit = FlagOrAllowed(proto->unit());
  filter.Missile = FlagOrAllowed(proto->missile());
  filter.Structure = FlagOrAllowed(proto->structure());
  filter.Air = FlagOrAllowed(proto->air());
  filter.Ground = FlagOrAllowed(proto->ground());
  filter.Invulnerable = FlagOrAllowed(proto->invulerable());
  filter.Alive = FlagOrAllowed(proto->alive());
  filter.Stealth = FlagOrAllowed(proto->stealth());
  // An absent sort key record becomes NONE, which ComparatorOf skips. Key numbers are not checked
  // on loading; an unknown one is only reported when a sort compares by it.
  filter.PrimarySortKey = proto->has_primary_sort_keys() ? proto->primary_sort_keys().key() : pb::SearchFilter::NONE;
  filter.PrimarySortOrder =
      proto->has_primary_sort_keys() ? proto->primary_sort_keys().order() : pb::SearchFilter::HIGHEST_FIRST;
  filter.SecondarySortKey = proto->has_secondary_sort_keys() ? proto->secondary_sort_keys().key() : pb::SearchFilter::NONE;
  filter.SecondarySortOrder =
      proto->has_secondary_sort_keys() ? proto->secondary_sort_keys().order() : pb::SearchFilter::HIGHEST_FIRST;
  return filter;
}

UnitFilter UnitFilterExtensions::ToUnitFilter(const ProtoBlobAsset::SearchFilter& proto) {
  UnitFilter filter;
  filter.Player = FlagOrAllowed(proto.Player);
  filter.Ally = FlagOrAllowed(proto.Ally);
  filter.Enemy = FlagOrAllowed(proto.Enemy);
  filter.Neutral = FlagOrAllowed(proto.Neutral);
  filter.Unit = FlagOrAllowed(proto.Unit);
  filter.Missile = FlagOrAllowed(proto.Missile);
  filter.Structure = FlagOrAllowed(proto.Structure);
  filter.Air = FlagOrAllowed(proto.Air);
  filter.Ground = FlagOrAllowed(proto.Ground);
  filter.Invulnerable = FlagOrAllowed(proto.Invulerable);
  filter.Alive = FlagOrAllowed(proto.Alive);
  filter.Stealth = FlagOrAllowed(proto.Stealth);
  // The blob record has no presence test, so its keys and orders are taken as stored, and "no
  // sorting" must be stored as NONE.
  filter.PrimarySortKey = proto.PrimarySortKeys.Key;
  filter.PrimarySortOrder = proto.PrimarySortKeys.Order;
  filter.SecondarySortKey = proto.SecondarySortKeys.Key;
  filter.SecondarySortOrder = proto.SecondarySortKeys.Order;
  return filter;
}

// Carries the flags only; the sort keys stay unset in the record, so loading it again gives a
// filter with both keys NONE. A flag outside 0..2 throws from the single-flag ToProto.
pb::SearchFilter UnitFilterExtensions::ToProto(const UnitFilter& filter) {
  pb::SearchFilter proto;
  proto.set_player(ToProto(filter.Player));
  proto.set_ally(ToProto(filter.Ally));
  proto.set_enemy(ToProto(filter.Enemy));
  proto.set_neutral(ToProto(filter.Neutral));
  proto.set_unit(ToProto(filter.Unit));
  proto.set_missile(ToProto(filter.Missile));
  proto.set_structure(ToProto(filter.Structure));
  proto.set_air(ToProto(filter.Air));
  proto.set_ground(ToProto(filter.Ground));
  proto.set_invulerable(ToProto(filter.Invulnerable));
  proto.set_alive(ToProto(filter.Alive));
  proto.set_stealth(ToProto(filter.Stealth));
  return proto;
}

bool UnitFilterExtensions::Includes(const UnitFilter& filter, const UnitComponent& self, const UnitComponent& target,
                                    const UnitStatsComponent& targetStats) noexcept {
  // Comes before the flags, so no filter setting can admit an entity in another state.
  if (targetStats.EntityState != Simulation::Components::EntityState::Normal) return false;
  const auto& state = targetStats.UnitState;
  // All flags must pass together, so two Required flags narrow the match instead of widening it.
  // Requiring both Player and Ally matches nothing, because an ally here is a teammate of a
  // different player. Team 0 is neutral and never an enemy; a target on team 0 is also an ally
  // when self is on team 0 under another player.
  return Passes(filter.Player, self.PlayerId == target.PlayerId) &&
         Passes(filter.Ally, self.TeamId == target.TeamId && self.PlayerId != target.PlayerId) &&
         Passes(filter.Enemy, target.TeamId != 0 && target.TeamId != self.TeamId) &&
         Passes(filter.Neutral, target.TeamId == 0) &&
         Passes(filter.Unit, target.UnitType() == vorn::engine::proto::UnitComponent_UnitType_UNIT) &&
         Passes(filter.Missile, target.UnitType() == vorn::engine::proto::UnitComponent_UnitType_MISSILE) &&
         Passes(filter.Structure, target.UnitType() == vorn::engine::proto::UnitComponent_UnitType_STRUCTURE) &&
         Passes(filter.Invulnerable, state.Immortal.Count() != 0) &&
         Passes(filter.Alive, !state.Get(UnitStateFlags::Dead)) &&
         Passes(filter.Ground, state.Get(UnitStateFlags::Ground)) &&
         Passes(filter.Air, state.Get(UnitStateFlags::Air)) && Passes(filter.Stealth, state.Stealth.Count() != 0);
}

int UnitFilterExtensions::Compare(std::int32_t left, std::int32_t right) noexcept {
  // Statuses other than kEngaged are not ranked among themselves: 0 and 3 compare equal, while
  // kEngaged compares greater than either.
  const bool a = left == kEngaged, b = right == kEngaged;
  return a == b ? 0 : (a ? 1 : -1);
}

namespace {

// The comparator of the filter's keys, the secondary one moved up when only it is set; none when
// the filter sorts by nothing.
std::optional<Comparator> ComparatorOf(const UnitFilter& filter, const UnitFilterWorld& world, FVector center,
                                       FVector effectSourcePosition) {
  std::int32_t key = filter.PrimarySortKey, order = filter.PrimarySortOrder;
  std::int32_t key2 = filter.SecondarySortKey, order2 = filter.SecondarySortOrder;
  if (key == pb::SearchFilter::NONE) {
    if (key2 == pb::SearchFilter::NONE) return std::nullopt;
    // For example, primary NONE with secondary HEALTH_VALUE, LOWEST_FIRST sorts by health alone,
    // lowest first. The order has to move along with its key.
    key = key2;
    order = order2;
    key2 = pb::SearchFilter::NONE;
    order2 = 0;
  }
  // Built in place; the reference member rules out assigning a Comparator later.
  return std::optional<Comparator>(std::in_place, key, order, key2, order2, world, center, effectSourcePosition);
}

}  // namespace

void UnitFilterExtensions::Sort(const UnitFilter& filter, std::span<Entity> list, const UnitFilterWorld& world,
                                FVector center, FVector effectSourcePosition) {
  std::optional<Comparator> comparator = ComparatorOf(filter, world, center, effectSourcePosition);
  // Without sort keys the list keeps the order it came in.
  if (comparator) comparator->Sort(list, 0, static_cast<std::int64_t>(list.size()) - 1);
}

Entity UnitFilterExtensions::SortedFirst(const UnitFilter& filter, std::span<Entity> list, const UnitFilterWorld& world,
                                         FVector center, FVector effectSourcePosition) {
  // First and front() both need at least one element.
  if (list.empty()) return Entity::Null();
  std::optional<Comparator> comparator = ComparatorOf(filter, world, center, effectSourcePosition);
  // Returns what Sort would put in front, without the full sort. The list may be left partly
  // reordered when a key is unknown, so callers should not count on its order afterwards.
  return comparator ? comparator->First(list) : list.front();
}

void UnitFilterExtensions::Shuffle(std::span<Entity> list, std::uint32_t state) noexcept {
  // Walks from the back, swapping slot m - 1 with one of the first m slots, so a filled slot is
  // not touched again. Counting m down to 1 keeps the unsigned index from wrapping and lets an
  // empty list fall straight through.
  for (std::size_t m = list.size(); m >= 1; --m) {
    // Scales the 32-bit state to 0..m-1 without a division: m = 5 and state = 2147483648 give j =
    // 2. The product needs 64 bits, as 32 would lose the very part the shift keeps.
    const auto j = static_cast<std::size_t>((static_cast<std::uint64_t>(m) * state) >> 32);
    std::swap(list[j], list[m - 1]);
    // Advances the local copy only; the caller's state is unchanged.
    state = NextXorShift(state);
  }
}

void UnitFilterExtensions::Shuffle(std::span<Entity> list, Common::FixedPointMath::FRandom& random) {
  // One draw is taken whatever the list's length, even for an empty list, so the random stream
  // advances equally in every case. Skipping it for short lists would shift all later draws.
  const auto seed = static_cast<std::uint32_t>(random.Next(0, 2147483647));
  // The seed's top bit is clear, so used directly it would confine the first j to the lower half
  // of the list; it goes through one NextXorShift step first.
  Shuffle(list, NextXorShift(seed));
}

}  // namespace VORN::Engine::Data
