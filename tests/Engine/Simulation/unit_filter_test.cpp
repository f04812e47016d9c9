// Unit filters: which candidates a filter lets through for a searcher, the order its keys sort
// them in (equal keys included), and the deterministic shuffle that breaks ties.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "Engine/Simulation/Evaluation/UnitFilter.h"
#include "tests/Engine/Simulation/BlobEvaluationTesting.h"

namespace VORN::Engine::Data {
namespace {

namespace pb = vorn::engine::proto;
using Test::FP;
using Test::FVector;
using Test::UnitWorld;
using Test::Components::EntityState;
using Test::EngageStatus;
using Test::Components::UnitComponent;
using Test::Components::UnitStatsComponent;
using Platform::Ecs::Entity;
using F = UnitFilterFlag;

// Builds candidate units by hand or in a small world and checks how a UnitFilter accepts, orders
// and shuffles them. Includes works on plain component values, so its table needs no world;
// sorting reads positions, stats and engage status through a BlobWorldView and therefore uses
// SortFixture. Filters come from a message or from its blob mirror, and the two differ in how
// absent sort keys turn out. Sorting is not stable, so where candidates tie, the input order and
// the partition steps decide the result. That is why SortedFirst is compared with a full Sort of
// the very same list.
UnitComponent UnitOf(std::int32_t team, std::int32_t player,
                     pb::UnitComponent_UnitType type = pb::UnitComponent_UnitType_UNIT) {
  UnitComponent unit;
  unit.TeamId = team;
  unit.PlayerId = player;
  unit.Info.UnitType = type;
  return unit;
}

// The defaults describe a unit in the Normal state with no flags, which a filter with everything
// allowed accepts. The bits go raw into the state word; in the table below 2 makes a dead unit and
// 32 an air unit. Immortality and stealth are counters instead, so a count of 1 is enough to
// switch them on.
UnitStatsComponent StatsOf(std::uint32_t bits = 0, std::int32_t immortal = 0, std::int32_t stealth = 0,
                           EntityState state = EntityState::Normal) {
  UnitStatsComponent stats;
  stats.EntityState = state;
  stats.UnitState.m_data = bits;
  stats.UnitState.Immortal.DynamicCount = immortal;
  stats.UnitState.Stealth.StaticCount = stealth;
  return stats;
}

TEST(UnitFilter, IncludesTestsEachFlagAgainstTheSearcher) {
  const UnitComponent self = UnitOf(1, 1);
  struct Case {
    const char* name;
    UnitFilter filter;
    UnitComponent target;
    UnitStatsComponent stats;
    bool included;
  };
  // Starts from a filter that allows everything and changes one flag, so a wrong result points at
  // that flag alone.
  auto with = [](auto set) {
    UnitFilter f;
    set(f);
    return f;
  };
  // The searcher is player 1 of team 1. Entity state is tested regardless of flags: uninitialized
  // and removing units fail even when all is allowed. Team 0 is neutral and never counts as an
  // enemy, although its number differs from the searcher's. An ally shares the team but not the
  // player, so (1, 3) passes and the searcher's own (1, 1) does not. Excluding a flag keeps only
  // units without it, so excluding the living accepts the dead one.
  const std::vector<Case> cases = {
      {"all allowed, normal", {}, UnitOf(2, 2), StatsOf(), true},
      {"all allowed, uninitialized", {}, UnitOf(2, 2), StatsOf(0, 0, 0, EntityState::Uninitialized), false},
      {"all allowed, removing", {}, UnitOf(2, 2), StatsOf(0, 0, 0, EntityState::Removing), false},
      {"enemy required, neutral", with([](UnitFilter& f) { f.Enemy = F::Required; }), UnitOf(0, 5), StatsOf(), false},
      {"enemy required, other team", with([](UnitFilter& f) { f.Enemy = F::Required; }), UnitOf(2, 5), StatsOf(), true},
      {"enemy excluded, neutral", with([](UnitFilter& f) { f.Enemy = F::Excluded; }), UnitOf(0, 5), StatsOf(), true},
      {"ally required, own unit", with([](UnitFilter& f) { f.Ally = F::Required; }), UnitOf(1, 1), StatsOf(), false},
      {"ally required, teammate", with([](UnitFilter& f) { f.Ally = F::Required; }), UnitOf(1, 3), StatsOf(), true},
      {"player required, itself", with([](UnitFilter& f) { f.Player = F::Required; }), self, StatsOf(), true},
      {"neutral required, team 0", with([](UnitFilter& f) { f.Neutral = F::Required; }), UnitOf(0, 9), StatsOf(), true},
      {"alive excluded, dead", with([](UnitFilter& f) { f.Alive = F::Excluded; }), UnitOf(2, 2), StatsOf(2), true},
      {"alive excluded, living", with([](UnitFilter& f) { f.Alive = F::Excluded; }), UnitOf(2, 2), StatsOf(), false},
      {"invulnerable required, immortal 1", with([](UnitFilter& f) { f.Invulnerable = F::Required; }), UnitOf(2, 2),
       StatsOf(0, 1), true},
      {"invulnerable required, mortal", with([](UnitFilter& f) { f.Invulnerable = F::Required; }), UnitOf(2, 2),
       StatsOf(), false},
      {"stealth excluded, stealthed", with([](UnitFilter& f) { f.Stealth = F::Excluded; }), UnitOf(2, 2),
       StatsOf(0, 0, 1), false},
      {"air required, air", with([](UnitFilter& f) { f.Air = F::Required; }), UnitOf(2, 2), StatsOf(32), true},
      {"ground required, air", with([](UnitFilter& f) { f.Ground = F::Required; }), UnitOf(2, 2), StatsOf(32), false},
      {"missile excluded, missile", with([](UnitFilter& f) { f.Missile = F::Excluded; }),
       UnitOf(2, 2, pb::UnitComponent_UnitType_MISSILE), StatsOf(), false},
      {"structure required, structure", with([](UnitFilter& f) { f.Structure = F::Required; }),
       UnitOf(2, 2, pb::UnitComponent_UnitType_STRUCTURE), StatsOf(), true},
      {"unit required, structure", with([](UnitFilter& f) { f.Unit = F::Required; }),
       UnitOf(2, 2, pb::UnitComponent_UnitType_STRUCTURE), StatsOf(), false},
  };
  for (const Case& c : cases) {
    // A non-fatal check with the case name lets one run report all failing rows.
    EXPECT_EQ(UnitFilterExtensions::Includes(c.filter, self, c.target, c.stats), c.included) << c.name;
  }
}

TEST(UnitFilter, ConversionFromMessagesAndTheirBlobMirror) {
  // A null message is valid input and means the default filter.
  EXPECT_EQ(UnitFilterExtensions::ToUnitFilter(static_cast<const pb::SearchFilter*>(nullptr)), UnitFilter{});

  pb::SearchFilter flagsOnly;
  flagsOnly.set_enemy(pb::SearchFilter::REQUIRED);
  flagsOnly.set_invulerable(pb::SearchFilter::EXCLUDED);
  const UnitFilter filter = UnitFilterExtensions::ToUnitFilter(&flagsOnly);
  EXPECT_EQ(filter.Enemy, F::Required);
  EXPECT_EQ(filter.Invulnerable, F::Excluded);
  // A message without sort keys still gets definite values: no key, highest first. The blob
  // conversion further down gives a different order for the same absence.
  EXPECT_EQ(filter.PrimarySortKey, pb::SearchFilter::NONE);
  EXPECT_EQ(filter.PrimarySortOrder, pb::SearchFilter::HIGHEST_FIRST);
  EXPECT_EQ(filter.SecondarySortKey, pb::SearchFilter::NONE);
  EXPECT_EQ(filter.SecondarySortOrder, pb::SearchFilter::HIGHEST_FIRST);
  // Back to a message: the flags survive, the keys do not travel.
  const pb::SearchFilter back = UnitFilterExtensions::ToProto(filter);
  EXPECT_EQ(back.enemy(), pb::SearchFilter::REQUIRED);
  EXPECT_EQ(back.invulerable(), pb::SearchFilter::EXCLUDED);
  EXPECT_FALSE(back.has_primary_sort_keys());

  // A flag number the schema does not name, as a hostile file can carry it: the filter tests
  // nothing there and the data error is logged once; the flag conversion itself refuses it.
  pb::SearchFilter bad;
  bad.set_air(static_cast<pb::SearchFilter::Flag>(3));
  bad.set_enemy(pb::SearchFilter::REQUIRED);
  // Reported errors are remembered between calls, so an earlier report of the same text could
  // suppress the one expected here. The reset has to come before the conversions.
  Simulation::ResetReportedDataErrors();
  {
    VORN::Test::CapturedLog log;
    for (int i = 0; i < 3; ++i) {
      const UnitFilter tolerant = UnitFilterExtensions::ToUnitFilter(&bad);
      EXPECT_EQ(tolerant.Air, F::Allowed);
      // The unknown air flag must not disturb its neighbours: enemy is still converted.
      EXPECT_EQ(tolerant.Enemy, F::Required);
    }
    EXPECT_EQ(log.Lines, std::vector<std::string>{"Unhandled flag type: 3"});
  }
  try {
    UnitFilterExtensions::ToUnitFilterFlag(3);
    ADD_FAILURE() << "flag 3 accepted";
  } catch (const UnitFilterError& error) {
    EXPECT_STREQ(error.what(), "Unhandled flag type: 3");
  }

  // The blob mirror copies the keys as they are, absent ones included (all zero).
  ProtoBlobAsset::SearchFilter blob{};
  blob.Enemy = 1;
  blob.SecondarySortKeys.Key = pb::SearchFilter::VITALS;
  const UnitFilter fromBlob = UnitFilterExtensions::ToUnitFilter(blob);
  EXPECT_EQ(fromBlob.Enemy, F::Required);
  // A zeroed blob reads as lowest first, because its zero is copied straight through, whereas a
  // message without keys yields highest first.
  EXPECT_EQ(fromBlob.PrimarySortOrder, pb::SearchFilter::LOWEST_FIRST);
  EXPECT_EQ(fromBlob.SecondarySortKey, pb::SearchFilter::VITALS);
  // A negative flag is tolerated like the unknown 3 above and tests nothing.
  blob.Stealth = -1;
  EXPECT_EQ(UnitFilterExtensions::ToUnitFilter(blob).Stealth, F::Allowed);
}

struct SortFixture : ::testing::Test {
  UnitWorld units;
  // Takes the list by value, so the caller's order survives and can be reused. The view is built
  // anew per call, after the units it must see have been made.
  std::vector<Entity> Sorted(const UnitFilter& filter, std::vector<Entity> list, FVector center = {}) {
    BlobWorldView world(units.View(), units.Services());
    UnitFilterExtensions::Sort(filter, list, world, center, FVector());
    return list;
  }
  // A key of 0 leaves that slot unused; this is how a lone secondary key is written.
  UnitFilter Keys(std::int32_t key, std::int32_t order, std::int32_t key2 = 0, std::int32_t order2 = 0) {
    UnitFilter f;
    f.PrimarySortKey = key;
    f.PrimarySortOrder = order;
    f.SecondarySortKey = key2;
    f.SecondarySortOrder = order2;
    return f;
  }
  Entity WithStats(FP priority, FP x, FP radius = FP()) {
    UnitWorld::UnitSetup setup;
    setup.Position = FVector(x, FP(), FP());
    const Entity e = units.Make(setup);
    // Component data is read as a copy, so the changed stats have to be written back to reach the
    // entity.
    auto stats = units.Manager.GetComponentData<UnitStatsComponent>(e);
    stats.TargetPriority = priority;
    stats.OriginalRadius = radius;
    units.Manager.SetComponentData(e, stats);
    return e;
  }
};

TEST_F(SortFixture, PrimaryThenSecondaryKey) {
  const Entity a = WithStats(FP(2), FP(1)), b = WithStats(FP(5), FP(9)), c = WithStats(FP(5), FP(3));
  // Priority puts b and c (5) ahead of a (2); distance then breaks the tie, with c at 3 before b
  // at 9. The key values leave no full tie, so both input orders must give the same result.
  const auto filter = Keys(pb::SearchFilter::TARGET_PRIORITY, pb::SearchFilter::HIGHEST_FIRST,
                           pb::SearchFilter::DISTANCE_TO_SEARCH_CENTER, pb::SearchFilter::LOWEST_FIRST);
  EXPECT_EQ(Sorted(filter, {a, b, c}), (std::vector<Entity>{c, b, a}));
  EXPECT_EQ(Sorted(filter, {b, a, c}), (std::vector<Entity>{c, b, a}));
  // Without keys nothing moves; a lone secondary key sorts alone.
  EXPECT_EQ(Sorted(UnitFilter{}, {b, a, c}), (std::vector<Entity>{b, a, c}));
  // With priority out of play only distance counts: a at 1, c at 3, b at 9.
  const auto bySecondary = Keys(0, 0, pb::SearchFilter::DISTANCE_TO_SEARCH_CENTER, pb::SearchFilter::LOWEST_FIRST);
  EXPECT_EQ(Sorted(bySecondary, {b, c, a}), (std::vector<Entity>{a, c, b}));
  EXPECT_EQ(Sorted(bySecondary, {}), std::vector<Entity>{});
  EXPECT_EQ(Sorted(bySecondary, {b}), std::vector<Entity>{b});
}

TEST_F(SortFixture, KeyValuesOfTheTable) {
  // A unit of radius 2 standing 1 from the centre is at distance 0, like one standing on it;
  // the two keep the order the partition steps leave.
  const Entity near = WithStats(FP(), FP(1), FP(2)), far = WithStats(FP(), FP(4), FP(1)), on = WithStats(FP(), FP());
  // Distance is measured to the unit's edge and stops at 0: near gives 1 - 2, raised to 0, and far
  // gives 4 - 1 = 3. The input has near before on and the result has them swapped, so equal keys
  // may change places.
  EXPECT_EQ(Sorted(Keys(pb::SearchFilter::DISTANCE_TO_SEARCH_CENTER, pb::SearchFilter::LOWEST_FIRST), {far, near, on}),
            (std::vector<Entity>{on, near, far}));

  // Health ascending; a unit without health or shield maxima has the vitals fraction -1 and
  // sorts before every real fraction.
  UnitWorld::UnitSetup setup;
  setup.Health = FP(30);
  const Entity low = units.Make(setup);
  // The setup is reused, so a field keeps its value until it is set again. The maximum is zeroed
  // only for the last of the three units.
  setup.Health = FP(80);
  const Entity high = units.Make(setup);
  setup.Health = FP(0);
  setup.MaxHealth = FP(0);
  const Entity none = units.Make(setup);
  EXPECT_EQ(Sorted(Keys(pb::SearchFilter::HEALTH_VALUE, pb::SearchFilter::LOWEST_FIRST), {high, low, none}),
            (std::vector<Entity>{none, low, high}));
  EXPECT_EQ(Sorted(Keys(pb::SearchFilter::VITALS_FRACTION, pb::SearchFilter::LOWEST_FIRST), {high, none, low}),
            (std::vector<Entity>{none, low, high}));

  // Engaged first under HighestFirst; DisEngaged and None count as not engaged and keep order.
  setup = {};
  // The reset just above drops the zero health and zero maximum left over from the previous unit.
  setup.Engage = EngageStatus::DisEngaged;
  const Entity dis = units.Make(setup);
  setup.Engage = EngageStatus::Engaged;
  const Entity engaged = units.Make(setup);
  setup.Engage = EngageStatus::None;
  const Entity idle = units.Make(setup);
  const auto sorted = Sorted(Keys(pb::SearchFilter::ENGAGED, pb::SearchFilter::HIGHEST_FIRST), {dis, idle, engaged});
  EXPECT_EQ(sorted.front(), engaged);

  // An unknown key sorts nothing and is reported once per sort, not once per comparison.
  VORN::Test::CapturedLog log;
  // The list comes back in its input order, and three candidates still produce a single log line.
  EXPECT_EQ(Sorted(Keys(42, 0), {high, low, none}), (std::vector<Entity>{high, low, none}));
  EXPECT_EQ(log.Lines, std::vector<std::string>{"Unhandled area search sort method <42>."});
}

// SortedFirst picks what Sort puts first, among full ties too (which of equal candidates leads is
// fixed by the partition steps alone): lists of every length up to 13, each in 60 shuffled
// orders, over keys with many equal values, the engage status and an unknown key among them.
TEST_F(SortFixture, SortedFirstIsWhatSortPutsFirst) {
  std::vector<Entity> all;
  const std::array<EngageStatus, 3> engage = {EngageStatus::None, EngageStatus::Engaged, EngageStatus::DisEngaged};
  for (int i = 0; i < 13; ++i) {
    UnitWorld::UnitSetup setup;
    // The three properties repeat with different periods, which creates many equal keys. Priority
    // i % 3, for example, gives its top value 2 to units 2, 5, 8 and 11, so under the first filter
    // four units compete for the lead and only the partition steps choose between them.
    setup.Position = FVector(FP(i % 4), FP(), FP());
    setup.Engage = engage[static_cast<std::size_t>(i % 5 % 3)];
    const Entity e = units.Make(setup);
    auto stats = units.Manager.GetComponentData<UnitStatsComponent>(e);
    stats.TargetPriority = FP(i % 3);
    units.Manager.SetComponentData(e, stats);
    all.push_back(e);
  }
  VORN::Test::CapturedLog log;  // the unknown key's reports
  // One filter puts an unknown primary key in front of a valid secondary one, and the last has no
  // keys at all, where the first of the list as given must win.
  const std::vector<UnitFilter> filters = {
      Keys(pb::SearchFilter::TARGET_PRIORITY, pb::SearchFilter::HIGHEST_FIRST),
      Keys(pb::SearchFilter::ENGAGED, pb::SearchFilter::HIGHEST_FIRST, pb::SearchFilter::TARGET_PRIORITY,
           pb::SearchFilter::LOWEST_FIRST),
      Keys(42, 0, pb::SearchFilter::TARGET_PRIORITY, pb::SearchFilter::HIGHEST_FIRST),
      Keys(pb::SearchFilter::TARGET_PRIORITY, pb::SearchFilter::LOWEST_FIRST, pb::SearchFilter::DISTANCE_TO_SEARCH_CENTER,
           pb::SearchFilter::HIGHEST_FIRST),
      Keys(0, 0, pb::SearchFilter::DISTANCE_TO_SEARCH_CENTER, pb::SearchFilter::LOWEST_FIRST),
      UnitFilter{},
  };
  BlobWorldView world(units.View(), units.Services());
  for (std::size_t f = 0; f < filters.size(); ++f) {
    // The upper bound is inclusive, so lengths 0 to 13 are covered, the empty list among them.
    for (std::size_t n = 0; n <= all.size(); ++n) {
      for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        std::vector<Entity> list(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
        // The unsigned product wraps around, which is well defined. Since the factor is odd,
        // different seeds give different start states, none of them 0.
        UnitFilterExtensions::Shuffle(list, seed * 2654435761u);
        // Sorted works on its own copy, so SortedFirst below receives the same input order. With
        // ties, two different orders could rightly give two different leaders.
        const std::vector<Entity> sorted = Sorted(filters[f], list);
        const Entity first = UnitFilterExtensions::SortedFirst(filters[f], list, world, FVector(), FVector());
        // An empty list has no leader, and SortedFirst answers with the null entity.
        ASSERT_EQ(first, sorted.empty() ? Entity::Null() : sorted.front()) << "filter " << f << ", " << n << " units, seed " << seed;
      }
    }
  }
}

TEST(UnitFilterShuffle, FisherYatesDrivenByXorShift) {
  // The generator's published sequence from state 1.
  std::uint32_t s = 1;
  std::vector<std::uint32_t> sequence;
  // Each output is fed back as the next state, so one wrong step would spoil all the values after
  // it.
  for (int i = 0; i < 5; ++i) sequence.push_back(s = UnitFilterExtensions::NextXorShift(s));
  EXPECT_EQ(sequence, (std::vector<std::uint32_t>{270369u, 67634689u, 2647435461u, 307599695u, 2398689233u}));

  const Entity a{1, 1}, b{2, 1}, c{3, 1}, d{4, 1};
  std::vector<Entity> three{a, b, c};
  // State 0 is a fixed point of xorshift, so j is 0 at every step. Swapping from the end with
  // index 0 turns a b c into c b a and then b c a.
  UnitFilterExtensions::Shuffle(three, 0u);
  EXPECT_EQ(three, (std::vector<Entity>{b, c, a}));
  // From state 1 every j is 0 for four elements (the products stay below 2^32).
  std::vector<Entity> four{a, b, c, d};
  // The same swaps on four elements: a b c d, d b c a, c b d a, b c d a.
  UnitFilterExtensions::Shuffle(four, 1u);
  EXPECT_EQ(four, (std::vector<Entity>{b, c, d, a}));
  std::vector<Entity> none;
  UnitFilterExtensions::Shuffle(none, 7u);
  EXPECT_TRUE(none.empty());

  // The FRandom form draws one number and shuffles from its xorshift successor.
  Common::FixedPointMath::FRandom random(11), copy(11);
  std::vector<Entity> many{a, b, c, d}, expected{a, b, c, d};
  UnitFilterExtensions::Shuffle(many, random);
  // The copy started from the same seed and stands in for the generator, so the expected list is
  // built from the number that random drew. The last check compares the next draws: they agree
  // only if the shuffle took exactly one number, which keeps later random results in step.
  UnitFilterExtensions::Shuffle(
      expected, UnitFilterExtensions::NextXorShift(static_cast<std::uint32_t>(copy.Next(0, 2147483647))));
  EXPECT_EQ(many, expected);
  EXPECT_EQ(random.Next(), copy.Next());
}

}  // namespace
}  // namespace VORN::Engine::Data
