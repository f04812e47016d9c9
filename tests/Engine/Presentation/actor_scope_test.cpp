// Actor scopes: the keys of the scope map (equality, order and hash), the scope sources, the
// model hosts made from actors, sources and targets, and the host-site search of a scope over
// its root tree and its orphans.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "Engine/Presentation/Actors/ActorHosts.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ActorScopeKey.h"
#include "Engine/Presentation/Actors/ActorScopeSource.h"
#include "tests/Engine/Presentation/ActorTesting.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;
using Testing::AddChild;
using Testing::MakeNode;
using KeyType = ActorScopeKeyType;
using HostType = ModelHost::HostType;

// Each factory is compared with a key built from an explicit type and entity, so the checks rest
// on the keys' own equality, which the next test takes apart case by case.
TEST(ActorScopeKey, FactoriesGiveTheirTypeAndDefaultIsNone) {
  const Entity e{5, 2};
  EXPECT_EQ(ActorScopeKey::FromSimulationEntity(e), ActorScopeKey(KeyType::SimulationEntity, e));
  EXPECT_EQ(ActorScopeKey::FromPresentationEntity(e), ActorScopeKey(KeyType::PresentationEntity, e));
  // A key made without arguments names nothing: its type is None and its entity is null. A newly
  // built scope carries this same key.
  const ActorScopeKey none;
  EXPECT_EQ(none.Type, KeyType::None);
  EXPECT_TRUE(none.Entity.IsNull());
}

TEST(ActorScopeKey, KeysAreEqualOnlyWithTheSameTypeIndexAndVersion) {
  const ActorScopeKey base = ActorScopeKey::FromSimulationEntity({5, 1});
  struct Case {
    const char* name;
    ActorScopeKey other;
    bool equal;
  };
  // Each case changes one part of the base key, so a comparison that left out the type, the index
  // or the version would fail on the row that differs only there.
  const Case cases[] = {
      {"same", ActorScopeKey::FromSimulationEntity({5, 1}), true},
      {"presentation entity of the same value", ActorScopeKey::FromPresentationEntity({5, 1}), false},
      {"same index, another version", ActorScopeKey::FromSimulationEntity({5, 2}), false},
      {"another index", ActorScopeKey::FromSimulationEntity({6, 1}), false},
      {"type None", ActorScopeKey(KeyType::None, {5, 1}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base == c.other, c.equal);
    EXPECT_EQ(c.other == base, c.equal);
    // The ordering has to agree with equality. Were it to call two unequal keys equivalent,
    // std::map would treat them as one and drop the second.
    EXPECT_EQ((base <=> c.other) == 0, c.equal);
  }
}

TEST(ActorScopeKey, HashIsTypeTimes397XorTheIndexAndIgnoresTheVersion) {
  struct Case {
    ActorScopeKey key;
    std::int32_t hash;
  };
  // The type counts as 0 for None, 1 for a simulation entity and 2 for a presentation entity.
  // Index 5 thus gives 5, 397 ^ 5 = 392 and 794 ^ 5 = 799. The second row shares 392 with the
  // first although the versions differ; such a collision is allowed, since equality still
  // separates the keys.
  const Case cases[] = {
      {ActorScopeKey::FromSimulationEntity({5, 1}), 392},  // 397 ^ 5
      {ActorScopeKey::FromSimulationEntity({5, 9}), 392},
      {ActorScopeKey::FromPresentationEntity({5, 1}), 794 ^ 5},
      {ActorScopeKey(KeyType::None, {5, 1}), 5},
      {ActorScopeKey::FromSimulationEntity({0, 0}), 397},
      // The index's sign bit survives the exclusive-or: 32-bit wrapping arithmetic.
      {ActorScopeKey::FromSimulationEntity({-1, 1}), ~397},
      {ActorScopeKey::FromSimulationEntity({INT32_MIN, 1}), static_cast<std::int32_t>(0x8000018Du)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.Entity.ToString());
    EXPECT_EQ(c.key.GetHashCode(), c.hash);
    // The standard hash has to widen the 32-bit value without its sign. For index -1 the hash code
    // is ~397 = -398, and the expected result is 4294966898, not the huge number that sign
    // extension to a 64-bit size would give.
    EXPECT_EQ(std::hash<ActorScopeKey>{}(c.key), static_cast<std::uint32_t>(c.hash));
  }
}

TEST(ActorScopeKey, MapsKeepTheTwoTypesAndTheVersionsApart) {
  const Entity e{5, 1};
  // The first and third keys differ only in version and so have the same hash, which makes the
  // unordered map fall back on equality to keep them apart.
  const ActorScopeKey keys[] = {ActorScopeKey::FromSimulationEntity(e), ActorScopeKey::FromPresentationEntity(e),
                                ActorScopeKey::FromSimulationEntity({5, 2})};
  std::unordered_map<ActorScopeKey, int> hashed;
  std::map<ActorScopeKey, int> sorted;
  for (int i = 0; i < 3; ++i) {
    hashed.emplace(keys[i], i);
    sorted.emplace(keys[i], i);
  }
  // emplace ignores a key that is already present, so two keys taken for one would leave a size of
  // 2 and stop the test here, before the lookups.
  ASSERT_EQ(hashed.size(), 3u);
  ASSERT_EQ(sorted.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(hashed.at(keys[i]), i);
    EXPECT_EQ(sorted.at(keys[i]), i);
  }
  // Sorted by type, then index, then version.
  std::vector<int> order;
  for (const auto& [key, value] : sorted) order.push_back(value);
  // The values are positions in the key array: both simulation keys come first, version 1 (0)
  // before version 2 (2), and the presentation key (1) follows because its type is greater.
  EXPECT_EQ(order, (std::vector<int>{0, 2, 1}));
}

TEST(ActorScopeSource, FactoriesFillTheirMemberAndLeaveTheOthersZero) {
  const Entity e{3, 4};
  const FVector point(FP(1), FP(2), FP(3));
  EXPECT_EQ(ActorScopeSource::FromUnit(e), ActorScopeSource(ActorScopeSourceType::Unit, e, FVector()));
  EXPECT_EQ(ActorScopeSource::FromLocation(point), ActorScopeSource(ActorScopeSourceType::Location, Entity::Null(), point));
  EXPECT_EQ(ActorScopeSource::FromPresentationEntity(e),
            ActorScopeSource(ActorScopeSourceType::PresentationEntity, e, FVector()));
}

// --- Hosts

ModelHost Host(HostType type) {
  // Members that a test does not assign afterwards keep their default values, which is what the
  // expected hosts below rely on.
  ModelHost host;
  host.Type = type;
  return host;
}

TEST(ModelHost, EachFactorySetsOnlyTheMemberOfItsType) {
  const Entity actor{8, 1};
  const FVector point(FP(4), FP::Zero, FP(-6));
  // The expected hosts are filled member by member, without the factories, so that a factory is
  // not checked against itself.
  ModelHost fromActor = Host(HostType::Actor);
  fromActor.ActorHost = {actor, 3};
  ModelHost position = Host(HostType::Position);
  position.PositionHost.Position = point;
  ModelHost simulation = Host(HostType::SimulationEntity);
  simulation.SimulationEntityHost.Entity = actor;
  ModelHost presentation = Host(HostType::PresentationEntity);
  presentation.PresentationEntityHost.Entity = actor;

  struct Case {
    const char* name;
    ModelHost made;
    ModelHost expected;
  };
  // A unit becomes a simulation entity host whether it comes from a source or a target. In the
  // ToModelHost rows a set actor wins over the target passed along, while a null actor gives way
  // to it and its 3 does not show up in the result.
  const Case cases[] = {
      {"FromActor", ModelHost::FromActor(actor, 3), fromActor},
      {"FromPresentationEntity", ModelHost::FromPresentationEntity(actor), presentation},
      {"FromActorScopeSource of a presentation entity", ModelHost::FromActorScopeSource(ActorScopeSource::FromPresentationEntity(actor)),
       presentation},
      {"FromActorScopeSource of a location", ModelHost::FromActorScopeSource(ActorScopeSource::FromLocation(point)), position},
      {"FromActorScopeSource of a unit", ModelHost::FromActorScopeSource(ActorScopeSource::FromUnit(actor)), simulation},
      {"FromTarget of a location", ModelHost::FromTarget(Simulation::Target::FromLocation(point)), position},
      {"FromTarget of a unit", ModelHost::FromTarget(Simulation::Target::FromEntity(actor)), simulation},
      {"ToModelHost of an actor", ActorHost{actor, 3}.ToModelHost(Simulation::Target::FromLocation(point)), fromActor},
      {"ToModelHost of no actor falls back to a location", ActorHost{Entity::Null(), 3}.ToModelHost(Simulation::Target::FromLocation(point)),
       position},
      {"ToModelHost of no actor falls back to a unit", ActorHost{}.ToModelHost(Simulation::Target::FromEntity(actor)), simulation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.made, c.expected);
  }
}

TEST(ModelHost, ASourceTypeOutsideTheEnumIsRefusedWithItsNumber) {
  const ActorScopeSource source(static_cast<ActorScopeSourceType>(7), Entity{1, 1}, FVector());
  // The exception is caught by hand so that its text can be compared. FAIL leaves the test at once
  // when nothing is thrown, and an exception of another type would pass this handler and be
  // reported by the test framework as a failure.
  try {
    ModelHost::FromActorScopeSource(source);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown ActorScopeSource type: 7");
  }
  EXPECT_EQ(ToString(ActorScopeSourceType::PresentationEntity), "PresentationEntity");
}

// --- The host-site search of a scope

TEST(ActorScope, ConstructionCopiesTheSourceAndStartsEmpty) {
  const ActorScope scope(ActorScopeSource::FromUnit({2, 1}));
  EXPECT_EQ(scope.Source, ActorScopeSource::FromUnit({2, 1}));
  // The key is not derived from the source: it stays at None even though the source names a unit.
  EXPECT_EQ(scope.Key, ActorScopeKey());
  EXPECT_EQ(scope.Root, nullptr);
  EXPECT_TRUE(scope.Orphans.empty());
  EXPECT_FALSE(scope.Bad);
}

TEST(ActorScope, FindHostSitePrefersTheRootTreeThenOrphansInOrder) {
  ActorScope scope(ActorScopeSource::FromUnit({2, 1}));
  scope.Root = MakeNode(&scope, nullptr, "Body", {{"Body", 0}});
  ActorNode& weapon = AddChild(*scope.Root, "Weapon", {{"Weapon", 0}, {"Muzzle", 2}});
  auto firstOrphan = MakeNode(&scope, nullptr, "Shield", {{"Shield", 0}, {"Muzzle", 5}, {"Glow", 1}});
  auto secondOrphan = MakeNode(&scope, nullptr, "Aura", {{"Aura", 0}, {"Glow", 4}, {"Ring", 3}});
  ActorNode& spark = AddChild(*secondOrphan, "Spark", {{"Spark", 6}});
  // The list receives copies of the pointers, so both local variables still refer to their nodes
  // when the cases below call get().
  scope.Orphans = {firstOrphan, secondOrphan};

  struct Case {
    const char* name;
    const ActorNode* node;
    std::int32_t index;
  };
  // Body lacks Muzzle but its child Weapon has it at 2, so the search ends before the first
  // orphan's 5. Spark is found below the second orphan, which shows that orphans are searched as
  // whole trees too.
  const Case cases[] = {
      {"Muzzle", &weapon, 2},          // in the root's tree and in the first orphan
      {"Glow", firstOrphan.get(), 1},  // in both orphans
      {"Ring", secondOrphan.get(), 3},
      {"Spark", &spark, 6},
      {"Body", scope.Root.get(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActorNode* node = nullptr;
    // No case expects -1, so a search that reported success without writing the index would be
    // noticed.
    std::int32_t index = -1;
    EXPECT_TRUE(scope.FindHostSite(c.name, node, index));
    EXPECT_EQ(node, c.node);
    EXPECT_EQ(index, c.index);
  }

  // Both outputs start with leftovers to show that a failed search overwrites them. Index 0 is
  // also a real result, as for Body, so only the return value or the null node tells a miss from a
  // hit.
  ActorNode* node = &weapon;
  std::int32_t index = 9;
  EXPECT_FALSE(scope.FindHostSite("Nowhere", node, index));
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(index, 0);
}

TEST(ActorScope, FindHostSiteSearchesOrphansWhenThereIsNoRoot) {
  ActorScope scope(ActorScopeSource::FromLocation(FVector()));
  ActorNode* node = nullptr;
  std::int32_t index = -1;
  // With neither a root nor orphans the search must simply report a miss, without following the
  // null root.
  EXPECT_FALSE(scope.FindHostSite("Glow", node, index));
  scope.Orphans.push_back(MakeNode(&scope, nullptr, "Aura", {{"Glow", 4}}));
  EXPECT_TRUE(scope.FindHostSite("Glow", node, index));
  EXPECT_EQ(node, scope.Orphans[0].get());
  EXPECT_EQ(index, 4);
}

}  // namespace
}  // namespace VORN::Engine::Presentation
