// Shared components: entities grouped by the value they share, queries narrowed to one value,
// values set per entity (directly and through command buffers) and the distinct values present.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/ecs/EntityCommandBuffer.h"
#include "platform/ecs/EntityManager.h"
#include "tests/platform/EcsTesting.h"

namespace VORN::Platform::Ecs {
namespace {

using namespace Testing;
using ::testing::HasSubstr;

// The IsSharedComponent constant marks the type as shared, so its value belongs to a group of
// entities instead of to each one. The defaulted equality is what lets EXPECT_EQ compare whole
// Tier values.
struct Tier {
  static constexpr bool IsSharedComponent = true;
  std::int32_t Value = 0;
  friend bool operator==(const Tier&, const Tier&) = default;
};
// A second shared type, so that a test can change one shared value and see the other stay. It
// declares no equality operator, so the tests compare its Value member, and the manager has to
// accept shared types without one.
struct Layer {
  static constexpr bool IsSharedComponent = true;
  std::int64_t Value = 0;
};

// Runs the action and hands back the text of the std::exception it raises. When nothing is raised,
// the fixed text returned instead matches none of the substrings looked for, so the caller's check
// fails with a readable reason. An exception of another kind passes straight through.
template <class F>
std::string MessageOf(F&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// Flattens the components to plain integers, in the same order, so an expected list can be written
// as numbers and a mismatch prints as numbers.
std::vector<std::int32_t> Values(const std::vector<Tier>& tiers) {
  std::vector<std::int32_t> out;
  for (const Tier& tier : tiers) out.push_back(tier.Value);
  return out;
}

TEST(SharedComponentTest, EntitiesOfOneValueShareChunksAndKeepTheirOtherComponentsAndBuffersThroughTheMove) {
  EntityManager manager;
  const EntityArchetype archetype = manager.CreateArchetype<Tier, Position, Waypoint>();
  std::vector<Entity> entities;
  for (std::int64_t i = 0; i < 100; ++i) {
    const Entity e = manager.CreateEntity(archetype);
    manager.SetComponentData(e, Position{i, 0, 0});
    // Every id encodes its owner and its place: entity 12 gets 120 to 124. A buffer lost or mixed
    // up while entities move between chunks would therefore show up in the last loop of the test.
    for (std::int32_t w = 0; w < 5; ++w) manager.GetBuffer<Waypoint>(e).Add(Waypoint{static_cast<std::int32_t>(i) * 10 + w});  // on the heap
    entities.push_back(e);
  }
  // The 100 entities split into 34 with value 0 and 33 each with values 1 and 2. Those given 0
  // hold it already from creation, so they stay where they are while the others move out from
  // between them.
  for (std::size_t i = 0; i < entities.size(); ++i) manager.SetSharedComponentData(entities[i], Tier{static_cast<std::int32_t>(i % 3)});

  EntityQuery query = manager.CreateEntityQuery<Tier, Position>();
  const auto tiers = ComponentTypeHandle<Tier>(true);
  const auto positions = ComponentTypeHandle<Position>(true);
  for (std::int32_t value = 0; value < 3; ++value) {
    SCOPED_TRACE(value);
    query.SetSharedComponentFilter(Tier{value});
    std::vector<Entity> expected;
    // Entity i was given i % 3, so stepping by three from the value lists its group in creation
    // order: 1, 4, 7 and so on for value 1.
    for (std::size_t i = value; i < entities.size(); i += 3) expected.push_back(entities[i]);
    std::vector<Entity> listed = query.ToEntityArray();
    // Only values 1 and 2 have a group that was filled purely by arrivals, so only there is the
    // unsorted order known. The group of 0 is compared after sorting.
    if (value != 0) {
      EXPECT_EQ(listed, expected);  // in the order they joined the group
    }
    std::sort(listed.begin(), listed.end());      // those left behind were reordered by the moves
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(query.CalculateEntityCount(), static_cast<std::int32_t>(expected.size()));
    std::int32_t walked = 0;
    for (const ArchetypeChunk& chunk : query.Chunks()) {
      EXPECT_EQ(chunk.GetSharedComponentData(tiers), Tier{value});
      EXPECT_TRUE(chunk.GetNativeArray(tiers).empty());  // a shared value has no per-entity array
      // X still holds the creation index, so its remainder by 3 must equal the chunk's shared
      // value. This ties the per-entity data to the group and not just to the entity list.
      for (const Position& p : chunk.GetNativeArray(positions)) EXPECT_EQ(p.X % 3, value);
      walked += chunk.Count();
    }
    EXPECT_EQ(walked, static_cast<std::int32_t>(expected.size()));
  }
  for (std::size_t i = 0; i < entities.size(); ++i) {
    EXPECT_EQ(manager.GetComponentData<Position>(entities[i]).X, static_cast<std::int64_t>(i));
    const DynamicBuffer<Waypoint> buffer = manager.GetBuffer<Waypoint>(entities[i]);
    ASSERT_EQ(buffer.Length(), 5);
    EXPECT_EQ(buffer[4].Id, static_cast<std::int32_t>(i) * 10 + 4);
  }

  // The filter is the handle's: another handle of the same query, and the reset one, see all.
  EXPECT_EQ((manager.CreateEntityQuery<Tier, Position>().CalculateEntityCount()), 100);
  query.ResetFilter();
  EXPECT_FALSE(query.HasFilter());
  EXPECT_EQ(query.CalculateEntityCount(), 100);
}

TEST(SharedComponentTest, AHeldFilterOnAValueNotYetUsedSeesTheEntitiesThatTakeItLater) {
  EntityManager manager;
  EntityQuery query = manager.CreateEntityQuery<Tier>();
  // No entity exists yet, let alone one with value 7. The filter must remember the value itself,
  // not a set of matches found at this moment, for the later steps to see new arrivals.
  query.SetSharedComponentFilter(Tier{7});
  EXPECT_TRUE(query.ToEntityArray().empty());
  const Entity a = manager.CreateEntity(manager.CreateArchetype<Tier>());
  const Entity b = manager.CreateEntity(manager.CreateArchetype<Tier, Health>());
  EXPECT_TRUE(query.ToEntityArray().empty());  // both have value 0
  manager.SetSharedComponentData(b, Tier{7});
  EXPECT_EQ(query.ToEntityArray(), (std::vector<Entity>{b}));
  manager.SetSharedComponentData(a, Tier{7});
  EXPECT_EQ(query.ToEntityArray(), (std::vector<Entity>{b, a}));  // archetype order: b's group of 7 was made first
  // Moving b out must empty its old group as seen through the filter, which leaves a alone in the
  // list although b's group came first.
  manager.SetSharedComponentData(b, Tier{1});
  EXPECT_EQ(query.ToEntityArray(), (std::vector<Entity>{a}));

  // A copy keeps the filter it was made with when the original is aimed at another value.
  const EntityQuery copy = query;
  // From here the two handles disagree: the original follows value 1 and finds b, while the copy
  // still follows 7 and finds a. Shared filter state between copies would make both lists equal.
  query.SetSharedComponentFilter(Tier{1});
  EXPECT_EQ(query.ToEntityArray(), (std::vector<Entity>{b}));
  EXPECT_EQ(copy.ToEntityArray(), (std::vector<Entity>{a}));
  query.SetSharedComponentFilter(Tier{7});
  EXPECT_EQ(query.ToEntityArray(), (std::vector<Entity>{a}));
}

TEST(SharedComponentTest, SettingAValueMovesOnlyWhenItDiffersAndOtherSharedValuesStay) {
  EntityManager manager;
  const Entity e = manager.CreateEntity(manager.CreateArchetype<Tier, Layer, Health>());
  manager.SetComponentData(e, Health{9});
  EXPECT_EQ(manager.GetSharedComponentData<Tier>(e), Tier{0});  // a new entity has the zero value

  // The structural version tells whether an entity was moved. Setting the value already held must
  // leave it unchanged, while a different value must raise it, because the entity then goes to
  // another group.
  std::uint64_t version = manager.StructuralVersion();
  manager.SetSharedComponentData(e, Tier{0});
  EXPECT_EQ(manager.StructuralVersion(), version);
  manager.SetSharedComponentData(e, Tier{4});
  EXPECT_GT(manager.StructuralVersion(), version);
  manager.SetSharedComponentData(e, Layer{-5});
  EXPECT_EQ(manager.GetSharedComponentData<Tier>(e), Tier{4});
  EXPECT_EQ(manager.GetSharedComponentData<Layer>(e).Value, -5);

  // Adding and removing another type keeps the shared values; a removed and re-added shared
  // component starts again at zero.
  manager.AddComponent<Position>(e);
  manager.RemoveComponent<Health>(e);
  EXPECT_EQ(manager.GetSharedComponentData<Tier>(e), Tier{4});
  EXPECT_EQ(manager.GetSharedComponentData<Layer>(e).Value, -5);
  manager.RemoveComponent<Tier>(e);
  EXPECT_FALSE(manager.HasComponent<Tier>(e));
  // Adds the type and its value in one call, on an entity that has just lost the component.
  manager.AddSharedComponentData(e, Tier{2});
  EXPECT_EQ(manager.GetSharedComponentData<Tier>(e), Tier{2});
  // The value before removal is 2, so reading 0 after AddComponent shows that the old value is not
  // remembered. Layer must come through both moves with its -5.
  manager.RemoveComponent<Tier>(e);
  manager.AddComponent<Tier>(e);
  EXPECT_EQ(manager.GetSharedComponentData<Tier>(e), Tier{0});
  EXPECT_EQ(manager.GetSharedComponentData<Layer>(e).Value, -5);
}

TEST(SharedComponentTest, TheDistinctValuesAreThoseOfLiveEntitiesInTheOrderTheyWereFirstMet) {
  EntityManager manager;
  EXPECT_TRUE(manager.GetAllUniqueSharedComponentData<Tier>().empty());
  const EntityArchetype archetype = manager.CreateArchetype<Tier>();
  EXPECT_TRUE(manager.GetAllUniqueSharedComponentData<Tier>().empty());  // no entity yet
  std::vector<Entity> e;
  // Each entity is created with value 0 and only then set, so 0 is met before 5. The requested
  // values 5, 2, 5, 9, 0 thus give the order 0, 5, 2, 9, and 0 is still present because the last
  // entity keeps it.
  for (std::int32_t value : {5, 2, 5, 9, 0}) {
    e.push_back(manager.CreateEntity(archetype));
    manager.SetSharedComponentData(e.back(), Tier{value});
  }
  EXPECT_EQ(Values(manager.GetAllUniqueSharedComponentData<Tier>()), (std::vector<std::int32_t>{0, 5, 2, 9}));
  manager.DestroyEntity(e[0]);
  EXPECT_EQ(Values(manager.GetAllUniqueSharedComponentData<Tier>()), (std::vector<std::int32_t>{0, 5, 2, 9}));  // e[2] keeps 5
  // This removes the last holder of 5, and the next line takes the last holder of 0 over to 2.
  // What remains is 2, 9 and 2, listed once each as 2 and 9.
  manager.DestroyEntity(e[2]);
  manager.SetSharedComponentData(e[4], Tier{2});
  EXPECT_EQ(Values(manager.GetAllUniqueSharedComponentData<Tier>()), (std::vector<std::int32_t>{2, 9}));
}

TEST(SharedComponentTest, MissingEntitiesAndTypesRaiseAndNothingChanges) {
  EntityManager manager;
  const Entity plain = manager.CreateEntity(manager.CreateArchetype<Health>());
  const Entity gone = manager.CreateEntity(manager.CreateArchetype<Tier>());
  manager.DestroyEntity(gone);
  // Read after the setup, whose creations and destruction are structural changes themselves, so
  // that only the four refused calls lie between this value and the check below.
  const std::uint64_t version = manager.StructuralVersion();
  EXPECT_THAT(MessageOf([&] { manager.SetSharedComponentData(plain, Tier{1}); }), HasSubstr("has no"));
  EXPECT_THAT(MessageOf([&] { manager.GetSharedComponentData<Tier>(plain); }), HasSubstr("has no"));
  EXPECT_THAT(MessageOf([&] { manager.SetSharedComponentData(gone, Tier{1}); }), HasSubstr("does not exist"));
  EXPECT_THAT(MessageOf([&] { manager.GetSharedComponentData<Tier>(Entity{}); }), HasSubstr("does not exist"));
  EXPECT_EQ(manager.StructuralVersion(), version);

  EntityQuery query = manager.CreateEntityQuery<Health>();
  // The query names Health alone, so it cannot be narrowed by Tier. The refused call must also
  // leave the handle unfiltered, not half set.
  EXPECT_THAT(MessageOf([&] { query.SetSharedComponentFilter(Tier{1}); }), HasSubstr("does not name"));
  EXPECT_FALSE(query.HasFilter());
  const EntityQuery tiered = manager.CreateEntityQuery<Tier>();
  manager.CreateEntity(manager.CreateArchetype<Tier>());
  // The chunks walked here hold the Health entity, whose archetype lacks Tier, so asking them for
  // the shared value raises.
  for (const ArchetypeChunk& chunk : manager.CreateEntityQuery<Health>().Chunks()) {
    EXPECT_THAT(MessageOf([&] { chunk.GetSharedComponentData(ComponentTypeHandle<Tier>(true)); }), HasSubstr("have no"));
  }
  // The query was made before the entity it now counts. The count is 1 and not 2 because the
  // earlier Tier entity was destroyed.
  EXPECT_EQ(tiered.CalculateEntityCount(), 1);
}

TEST(SharedComponentTest, CommandBuffersSetAndAddValuesAlsoOnEntitiesTheyCreate) {
  EntityManager manager;
  const EntityArchetype archetype = manager.CreateArchetype<Tier, Health>();
  const Entity existing = manager.CreateEntity(manager.CreateArchetype<Health>());
  EntityCommandBuffer buffer;
  // This is a placeholder that only the buffer understands. After playback the real entity has to
  // be found through the query, which is why made is not used again.
  const Entity made = buffer.CreateEntity(archetype);
  buffer.SetSharedComponent(made, Tier{3});
  buffer.SetComponent(made, Health{1});
  buffer.AddSharedComponent(existing, Tier{3});
  buffer.Playback(manager);

  EntityQuery query = manager.CreateEntityQuery<Tier, Health>();
  query.SetSharedComponentFilter(Tier{3});
  const std::vector<Entity> listed = query.ToEntityArray();
  ASSERT_EQ(listed.size(), 2u);
  // Entities are listed in the order they joined the group of 3. The created one was set to 3 by
  // an earlier command, so the older existing entity comes second.
  EXPECT_EQ(listed[1], existing);
  EXPECT_EQ(manager.GetComponentData<Health>(listed[0]).Value, 1);
}

// A random history of creations, value changes and destructions against a plain model: every
// filtered list, count and the distinct values match it after each step.
TEST(SharedComponentTest, FilteredListsAndDistinctValuesFollowARandomHistory) {
  EntityManager manager;
  const EntityArchetype plain = manager.CreateArchetype<Tier, Position>();
  const EntityArchetype other = manager.CreateArchetype<Tier, Position, Health>();
  EntityQuery query = manager.CreateEntityQuery<Tier, Position>();
  std::map<std::int32_t, EntityQuery> filtered;
  for (std::int32_t value = 0; value < 5; ++value) {
    // Each map entry is a copy of the unfiltered handle and then gets its own filter. The original
    // stays unfiltered and serves for the total count below.
    filtered[value] = query;
    filtered[value].SetSharedComponentFilter(Tier{value});
  }
  // Ordered by Entity, so the expected lists built from it come out sorted and only the query's
  // list needs sorting before the comparison.
  std::map<Entity, std::int32_t> model;
  const std::vector<std::int32_t> firstMet = {0, 1, 2, 3, 4};  // the filters met them in this order
  std::mt19937 random(4242);
  for (int step = 0; step < 1500; ++step) {
    // An empty model forces a creation, since the other actions pick an existing entity and a
    // remainder by size 0 is undefined. Otherwise 0 and 1 create, 2 and 3 change a value, and 4
    // destroys, so the population tends to grow.
    const unsigned action = model.empty() ? 0 : random() % 5;
    if (action <= 1) {
      const Entity e = manager.CreateEntity(random() % 2 ? plain : other);
      manager.SetComponentData(e, Position{step, 0, 0});
      model[e] = 0;
    } else if (action <= 3) {
      auto it = std::next(model.begin(), static_cast<std::ptrdiff_t>(random() % model.size()));
      // The drawn value may equal the current one, so the history also includes settings that
      // change nothing.
      const std::int32_t value = static_cast<std::int32_t>(random() % 5);
      manager.SetSharedComponentData(it->first, Tier{value});
      it->second = value;
    } else {
      auto it = std::next(model.begin(), static_cast<std::ptrdiff_t>(random() % model.size()));
      manager.DestroyEntity(it->first);
      model.erase(it);
    }
    // The comparison runs at steps 0, 25, 50 and so on up to 1475, which leaves runs of mixed
    // changes between checks.
    if (step % 25 != 0) continue;
    std::vector<std::int32_t> present;
    for (std::int32_t value : firstMet) {
      std::vector<Entity> expected;
      for (const auto& [e, v] : model) {
        if (v == value) expected.push_back(e);
      }
      std::vector<Entity> listed = filtered[value].ToEntityArray();
      EXPECT_EQ(filtered[value].CalculateEntityCount(), static_cast<std::int32_t>(listed.size()));
      std::sort(listed.begin(), listed.end());
      ASSERT_EQ(listed, expected) << "value " << value << " at step " << step;
      // Values are collected in firstMet order and only when some entity holds them, which is the
      // order and content the distinct list must have.
      if (!expected.empty()) present.push_back(value);
      for (const Entity e : listed) ASSERT_EQ(manager.GetSharedComponentData<Tier>(e).Value, value);
    }
    ASSERT_EQ(Values(manager.GetAllUniqueSharedComponentData<Tier>()), present) << step;
    ASSERT_EQ(query.CalculateEntityCount(), static_cast<std::int32_t>(model.size()));
  }
}

}  // namespace
}  // namespace VORN::Platform::Ecs
