/*
 * Exercises entity storage from handles up to queries, lookups and buffer views. Directed tests
 * pin down single rules, such as slot reuse, archetype order and which operations count as
 * structural changes. Seeded random tests run long operation sequences and compare the manager
 * with a simple model or with a second way of reading the same entities. The rule that runs
 * through them is that a structural change makes previously taken lookups, chunks, iterators and
 * buffer views throw, so the tests take them again after each such change, while a query object
 * stays usable.
 */
#include "platform/ecs/EntityManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/platform/EcsTesting.h"

namespace VORN::Platform::Ecs {
namespace {

using namespace Testing;
using ::testing::HasSubstr;

// Returns the text of the exception raised by the action. When nothing is raised it returns a
// fixed text instead, so a HasSubstr check fails with a readable message. An exception not derived
// from std::exception passes through to the test framework.
template <class F>
std::string MessageOf(F&& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

// A handle is an index plus a version. Destroying the entity frees the index, and the next
// creation takes it again with the version raised by one, so the old handle no longer matches
// although its index is in use.
TEST(EntityManagerTest, DestroyedHandleReadsAsDeadAfterItsSlotIsReused) {
  EntityManager manager("Test");
  const Entity first = manager.CreateEntity({ComponentType::ReadWrite<Position>()});
  // Non-zero values are written first; otherwise the later check that the reused slot reads as
  // zero could pass on leftover data.
  manager.SetComponentData(first, Position{1, 2, 3});
  manager.DestroyEntity(first);
  const Entity second = manager.CreateEntity({ComponentType::ReadWrite<Position>()});

  EXPECT_EQ(second.Index, first.Index);
  EXPECT_EQ(second.Version, first.Version + 1);
  EXPECT_FALSE(manager.Exists(first));
  EXPECT_FALSE(manager.HasComponent<Position>(first));
  EXPECT_EQ(manager.GetComponentData<Position>(second), Position{});  // a reused slot starts zero
  EXPECT_THAT(MessageOf([&] { manager.GetComponentData<Position>(first); }), HasSubstr("Entity " + first.ToString() + " does not exist"));
  // Destroying through the stale handle has to throw and leave the slot's new owner alone, which
  // the two checks after it confirm.
  EXPECT_THROW(manager.DestroyEntity(first), EcsArgumentError);
  EXPECT_TRUE(manager.Exists(second));
  EXPECT_EQ(manager.EntityCount(), 1);
}

// The first entity gets index 0, the same index the null handle 0:0 carries, so the version alone
// tells them apart.
TEST(EntityManagerTest, NullEntityNeverExists) {
  EntityManager manager;
  const Entity zero = manager.CreateEntity();
  EXPECT_EQ(zero.Index, 0);
  EXPECT_FALSE(manager.Exists(Entity::Null()));
  // Handles with an index below zero or far past the last slot must read as dead, so the index
  // needs a range check before it selects a slot.
  EXPECT_FALSE(manager.Exists(Entity{-1, 1}));
  EXPECT_FALSE(manager.Exists(Entity{1 << 30, 1}));
  EXPECT_FALSE(manager.GetComponentLookup<Position>().HasComponent(Entity::Null()));
  EXPECT_EQ(Entity::Null().ToString(), "0:0");
}

// If the version wrapped round, a very old handle could match a new entity. A slot destroyed at
// MaxVersion is therefore not handed out again, and the next entity gets a different index.
TEST(EntityManagerTest, SlotAtTheLastVersionIsRetiredInsteadOfWrapping) {
  EntityManager manager;
  const Entity first = manager.CreateEntity();
  manager.DestroyEntity(first);
  // Puts the free slot directly at the last version instead of creating and destroying billions of
  // entities. The slot has to be free at this point, hence the DestroyEntity before it.
  manager.SetFreeSlotVersionForTest(first.Index, EntityManager::MaxVersion);
  const Entity last = manager.CreateEntity();
  ASSERT_EQ(last.Index, first.Index);
  ASSERT_EQ(last.Version, EntityManager::MaxVersion);
  manager.DestroyEntity(last);
  const Entity next = manager.CreateEntity();
  EXPECT_NE(next.Index, last.Index);
  EXPECT_FALSE(manager.Exists(last));
  EXPECT_FALSE(manager.Exists(first));
}

TEST(EntityManagerTest, AddAndRemoveReportWhetherTheyChangedAnything) {
  EntityManager manager;
  const Entity entity = manager.CreateEntity();
  EXPECT_TRUE(manager.AddComponent<DeadTag>(entity));
  // Taken after the add that really moved the entity, so the two calls that change nothing can be
  // compared against it.
  const std::uint64_t version = manager.StructuralVersion();
  EXPECT_FALSE(manager.AddComponent<DeadTag>(entity));
  EXPECT_FALSE(manager.RemoveComponent<Health>(entity));
  EXPECT_EQ(manager.StructuralVersion(), version);  // nothing moved, nothing invalidated
  EXPECT_TRUE(manager.HasComponent<DeadTag>(entity));
  EXPECT_TRUE(manager.RemoveComponent<DeadTag>(entity));
  EXPECT_FALSE(manager.HasComponent<DeadTag>(entity));
  EXPECT_THAT(MessageOf([&] { manager.GetComponentData<Health>(entity); }), HasSubstr("has no"));
  EXPECT_THAT(MessageOf([&] { manager.GetBuffer<Waypoint>(entity); }), HasSubstr("has no"));
}

// RefComponentData gives access to the stored value itself, so changing it needs no
// SetComponentData: 10 plus 5 reads back as 15 while the neighbour keeps 20.
TEST(EntityManagerTest, AComponentChangedInPlaceReadsBackAndNeighboursStayAsTheyWere) {
  EntityManager manager;
  const Entity a = manager.CreateEntity({ComponentType::ReadWrite<Health>(), ComponentType::ReadWrite<Position>()});
  const Entity b = manager.CreateEntity({ComponentType::ReadWrite<Health>(), ComponentType::ReadWrite<Position>()});
  manager.SetComponentData(a, Health{10});
  manager.SetComponentData(b, Health{20});
  manager.RefComponentData<Health>(a).Value += 5;
  EXPECT_EQ(manager.GetComponentData<Health>(a).Value, 15);
  EXPECT_EQ(manager.GetComponentData<Health>(b).Value, 20);
  // A write whose value is a component in a chunk: the entity's own, then its neighbour's.
  manager.SetComponentData(a, manager.RefComponentData<Health>(a));
  EXPECT_EQ(manager.GetComponentData<Health>(a).Value, 15);
  // The source lies in the same storage as the target. Afterwards both entities hold 20, so the
  // neighbour was read and not disturbed.
  manager.SetComponentData(a, manager.RefComponentData<Health>(b));
  EXPECT_EQ(manager.GetComponentData<Health>(a).Value, 20);
  EXPECT_EQ(manager.GetComponentData<Health>(b).Value, 20);
  EXPECT_THAT(MessageOf([&] { manager.RefComponentData<Velocity>(a); }), HasSubstr("has no"));
  manager.Prefetch<Velocity>(a);  // a hint: nothing to fetch, nothing raised
  manager.DestroyEntity(a);
  EXPECT_THAT(MessageOf([&] { manager.RefComponentData<Health>(a); }), HasSubstr("does not exist"));
  // Prefetching for a destroyed entity must not raise either, unlike RefComponentData just before
  // it. There is no assertion, because an exception here would fail the test by itself.
  manager.Prefetch<Health>(a);
}

// A model of every entity's values, checked against the manager after random structural changes
// (moves between archetypes, swap-back removals, buffers on the heap and inline).
struct Model {
  // An empty optional means that the entity lacks the component, which differs from having it with
  // a zero value. The tag has no value, so a bool is enough for it.
  std::optional<Position> position;
  std::optional<Health> health;
  bool dead = false;
  std::optional<std::vector<Waypoint>> waypoints;
};

// Equal counts together with every model entity existing rule out extra entities in the manager.
// The ASSERT macros return from this helper only; the calling test goes on after a failure.
void CheckAgainstModel(const EntityManager& manager, const std::map<Entity, Model>& model) {
  ASSERT_EQ(manager.EntityCount(), static_cast<std::int32_t>(model.size()));
  // GetBuffer is called through a non-const manager. The constness can be dropped here because the
  // buffer is only read.
  auto& mutableManager = const_cast<EntityManager&>(manager);
  for (const auto& [entity, expected] : model) {
    ASSERT_TRUE(manager.Exists(entity));
    ASSERT_EQ(manager.HasComponent<Position>(entity), expected.position.has_value());
    if (expected.position) {
      ASSERT_EQ(manager.GetComponentData<Position>(entity), *expected.position) << entity.ToString();
    }
    ASSERT_EQ(manager.HasComponent<Health>(entity), expected.health.has_value());
    if (expected.health) {
      ASSERT_EQ(manager.GetComponentData<Health>(entity), *expected.health);
    }
    ASSERT_EQ(manager.HasComponent<DeadTag>(entity), expected.dead);
    ASSERT_EQ(manager.HasBuffer<Waypoint>(entity), expected.waypoints.has_value());
    if (expected.waypoints) {
      ASSERT_EQ(mutableManager.GetBuffer<Waypoint>(entity).ToVector(), *expected.waypoints);
    }
  }
}

TEST(EntityManagerTest, ManyEntitiesKeepTheirValuesThroughArchetypeMovesAndRemovals) {
  EntityManager manager;
  std::map<Entity, Model> model;
  std::vector<Entity> alive;
  // A fixed seed makes the sequence the same on each run, so a failure can be reproduced.
  std::mt19937 random(12345);
  auto pick = [&] { return alive[random() % alive.size()]; };
  for (int step = 0; step < 20000; ++step) {
    // With nobody alive the action is forced to 0, a creation, so the modulo by alive.size() in
    // the other branches never divides by zero. Otherwise two of the eight outcomes create and one
    // destroys, which lets the population grow.
    const unsigned action = alive.empty() ? 0 : random() % 8;
    if (action <= 1) {
      const Entity entity = manager.CreateEntity({ComponentType::ReadWrite<Position>()});
      const Position position{step, -step, step * 3};
      manager.SetComponentData(entity, position);
      model[entity].position = position;
      alive.push_back(entity);
    } else if (action == 2) {
      const std::size_t at = random() % alive.size();
      manager.DestroyEntity(alive[at]);
      // The handle is still needed as the model's key, so the model entry is erased before
      // alive[at] is overwritten with the last handle.
      model.erase(alive[at]);
      alive[at] = alive.back();
      alive.pop_back();
    } else if (action == 3) {
      const Entity entity = pick();
      // The picked entity may already have Health. The model takes the new value in both cases, so
      // AddComponentData must overwrite an existing component and not keep the old value.
      manager.AddComponentData(entity, Health{step});
      model[entity].health = Health{step};
    } else if (action == 4) {
      const Entity entity = pick();
      manager.RemoveComponent<Health>(entity);
      model[entity].health.reset();
    } else if (action == 5) {
      const Entity entity = pick();
      if (model[entity].dead) manager.RemoveComponent<DeadTag>(entity); else manager.AddComponent<DeadTag>(entity);
      model[entity].dead = !model[entity].dead;
    } else if (action == 6) {
      const Entity entity = pick();
      // The entity may already own a buffer. The model appends to what it has, so AddBuffer must
      // then return the existing buffer with its elements intact.
      DynamicBuffer<Waypoint> buffer = manager.AddBuffer<Waypoint>(entity);
      auto& expected = model[entity].waypoints;
      // Done before the count is drawn, since a count of zero still leaves the entity with an
      // empty buffer, which HasBuffer must report.
      if (!expected) expected.emplace();
      const int count = static_cast<int>(random() % 5);
      for (int i = 0; i < count; ++i) {
        // At most four elements are added per step, so the ids do not repeat between steps: step
        // 12 can add 120 to 123 and step 13 starts at 130.
        buffer.Add(Waypoint{step * 10 + i});
        expected->push_back(Waypoint{step * 10 + i});
      }
    } else {
      const Entity entity = pick();
      // The return value says whether Position was there. If it was not, the other branch adds it,
      // so this action toggles the component and keeps moving entities between archetypes.
      if (manager.RemoveComponent<Position>(entity)) model[entity].position.reset();
      else {
        manager.AddComponentData(entity, Position{7, 7, step});
        model[entity].position = Position{7, 7, step};
      }
    }
    // The full comparison visits every entity, so it runs at steps 0, 2500 and so on up to 17500,
    // and once more after the loop.
    if (step % 2500 == 0) CheckAgainstModel(manager, model);
  }
  CheckAgainstModel(manager, model);
  // Every entity is listed exactly once by the query of all entities.
  std::vector<Entity> listed = manager.CreateEntityQuery({}).ToEntityArray();
  // The query lists entities by archetype while alive is in the test's own order, so both are
  // sorted. A duplicate or a missing entity still makes the vectors differ.
  std::sort(listed.begin(), listed.end());
  std::vector<Entity> expected(alive.begin(), alive.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

// Entities come out grouped by archetype in the order the archetypes were created, not in the
// order of the entities: b is created second but listed last, because its archetype came second.
TEST(EntityManagerTest, QueryOrderFollowsArchetypeCreationThenSwapBackRemoval) {
  EntityManager manager;
  const EntityArchetype positionOnly = manager.CreateArchetype<Position>();
  const EntityArchetype moving = manager.CreateArchetype<Position, Velocity>();
  EntityQuery query = manager.CreateEntityQuery<Position>();  // created before the entities
  const Entity a = manager.CreateEntity(positionOnly);
  const Entity b = manager.CreateEntity(moving);
  const Entity c = manager.CreateEntity(positionOnly);
  const Entity d = manager.CreateEntity(positionOnly);
  EXPECT_EQ(query.ToEntityArray(), (std::vector<Entity>{a, c, d, b}));
  manager.DestroyEntity(a);  // the archetype's last entity takes the hole
  // The last entity of the archetype fills the hole, so a, c, d becomes d, c. Other archetypes
  // keep their order, and b stays at the end.
  EXPECT_EQ(query.ToEntityArray(), (std::vector<Entity>{d, c, b}));
  const EntityArchetype tagged = manager.CreateArchetype<Position, DeadTag>();  // after the query
  const Entity e = manager.CreateEntity(tagged);
  // The archetype is newer than the query, so the query has to pick up matching archetypes that
  // appear after its own creation.
  EXPECT_EQ(query.ToEntityArray(), (std::vector<Entity>{d, c, b, e}));
  EXPECT_EQ(query.CalculateEntityCount(), 4);
  const EntityQuery moved = manager.CreateEntityQuery<Velocity, Position>();
  EXPECT_EQ(moved.ToEntityArray(), (std::vector<Entity>{b}));
  // The same set of types in another order is the same query.
  const EntityQuery reordered = manager.CreateEntityQuery<Position, Velocity>();
  // Comparing the data pointers and not the contents shows that both query objects share one type
  // list.
  EXPECT_EQ(reordered.GetTypes().data(), moved.GetTypes().data());
}

// The entities of the query's chunks, gathered afresh.
std::vector<Entity> ChunkEntities(const EntityQuery& query) {
  std::vector<Entity> entities;
  const EntityTypeHandle handle;
  for (const ArchetypeChunk& chunk : query.CreateArchetypeChunkArray()) {
    const auto ids = chunk.GetNativeArray(handle);
    entities.insert(entities.end(), ids.begin(), ids.end());
  }
  return entities;
}

// The query is created once, before any entity or matching archetype, and held throughout. After
// each step its list must equal a fresh walk over the chunks, whichever kind of change came
// before.
TEST(EntityManagerTest, ListedEntitiesFollowEveryStructuralChangeOfAHeldQuery) {
  EntityManager manager;
  const EntityQuery query = manager.CreateEntityQuery<Position>();
  EXPECT_TRUE(query.ToEntityArray().empty());
  std::vector<Entity> alive;
  std::mt19937 random(777);
  for (int step = 0; step < 3000; ++step) {
    const unsigned action = alive.empty() ? 0 : random() % 7;
    if (action <= 1) {
      alive.push_back(manager.CreateEntity({ComponentType::ReadWrite<Position>()}));
    } else if (action == 2) {
      const std::size_t at = random() % alive.size();
      manager.DestroyEntity(alive[at]);
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (action == 3) {
      manager.AddComponent<Velocity>(alive[random() % alive.size()]);  // moves, or nothing when present
    } else if (action == 4) {
      const Entity entity = alive[random() % alive.size()];
      // Toggles Position, so an entity can leave the query while it stays alive and can come back
      // later. That is why alive cannot serve as the expected list here.
      if (!manager.RemoveComponent<Position>(entity)) manager.AddComponent<Position>(entity);
    } else if (action == 5) {
      manager.AddBuffer<Waypoint>(alive[random() % alive.size()]).Add(Waypoint{step});
    } else {
      // Values only: the listed entities stay as they were.
      const std::vector<Entity> before = query.ToEntityArray();
      // The loop runs over a copied list while it writes. Setting values is not structural, so
      // neither membership nor order may change.
      for (const Entity entity : before) manager.SetComponentData(entity, Position{step, 0, 0});
      ASSERT_EQ(query.ToEntityArray(), before) << "step " << step;
    }
    ASSERT_EQ(query.ToEntityArray(), ChunkEntities(query)) << "step " << step;
  }
  // The list handed out is the caller's own: changing it leaves the query's alone.
  std::vector<Entity> copy = query.ToEntityArray();
  // Clearing an empty list would prove nothing, so the test first makes sure that there is
  // something to clear.
  ASSERT_FALSE(copy.empty());
  copy.clear();
  EXPECT_EQ(query.ToEntityArray(), ChunkEntities(query));
}

// Runs one seeded sequence of operations and returns what iteration sees, in order.
std::vector<std::string> RunScript(EntityManager& manager, std::uint32_t seed, std::vector<std::unique_ptr<char[]>>& noise) {
  // The same seed gives the same operations in both runs. The sizes of the noise blocks come from
  // the same generator, so they do not make the two sequences diverge.
  std::mt19937 random(seed);
  std::vector<Entity> alive;
  // Creating the archetypes up front in a fixed order matters, because that order decides how the
  // query groups its entities.
  const EntityArchetype archetypes[] = {manager.CreateArchetype<Position>(), manager.CreateArchetype<Position, Velocity>(),
                                        manager.CreateArchetype<Position, Health, DeadTag>()};
  for (int step = 0; step < 6000; ++step) {
    noise.push_back(std::make_unique<char[]>(1 + random() % 97));  // shifts later heap addresses
    const unsigned action = alive.empty() ? 0 : random() % 5;
    if (action <= 1) {
      const Entity entity = manager.CreateEntity(archetypes[random() % 3]);
      manager.SetComponentData(entity, Position{step, 0, 0});
      alive.push_back(entity);
    } else if (action == 2) {
      const std::size_t at = random() % alive.size();
      manager.DestroyEntity(alive[at]);
      alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (action == 3) {
      // Adding Velocity to an entity of the third archetype needs a combination not created above,
      // so archetypes also arise in the middle of the run, and their order must be repeatable too.
      manager.AddComponentData(alive[random() % alive.size()], Velocity{step, 1, 1});
    } else {
      manager.RemoveComponent<Velocity>(alive[random() % alive.size()]);
    }
  }
  std::vector<std::string> seen;
  const ComponentTypeHandle<Position> positions;
  const EntityTypeHandle entities;
  for (const ArchetypeChunk& chunk : manager.CreateEntityQuery<Position>().CreateArchetypeChunkArray()) {
    const auto ids = chunk.GetNativeArray(entities);
    const auto values = chunk.GetNativeArray(positions);
    // An entry reads index:version=value, for example 4:2=350, so a difference in slot reuse,
    // order or data shows up in the comparison.
    for (std::size_t i = 0; i < ids.size(); ++i) seen.push_back(ids[i].ToString() + "=" + std::to_string(values[i].X));
    // Marks the end of a chunk, so two runs with the same entities but different chunk boundaries
    // compare as different.
    seen.push_back("|");
  }
  return seen;
}

// Iteration must depend on the operations alone. Ordering anything by pointer or by address-based
// hashes could make the two worlds differ.
TEST(EntityManagerTest, TwoWorldsFedTheSameOperationsIterateIdentically) {
  // Owned by the test and passed to both runs, so the blocks of the first run are still allocated
  // while the second one works.
  std::vector<std::unique_ptr<char[]>> noise;
  auto first = std::make_unique<EntityManager>("First");
  const std::vector<std::string> firstSeen = RunScript(*first, 99, noise);
  // The second world lives at other addresses and runs after a different allocation history.
  std::vector<std::unique_ptr<EntityManager>> padding;
  for (int i = 0; i < 7; ++i) padding.push_back(std::make_unique<EntityManager>("Padding"));
  auto second = std::make_unique<EntityManager>("Second");
  const std::vector<std::string> secondSeen = RunScript(*second, 99, noise);
  // Two empty or tiny results would also be equal, so this makes sure that the scripts left enough
  // to compare.
  EXPECT_GT(firstSeen.size(), 100u);
  EXPECT_EQ(firstSeen, secondSeen);
}

// A record the size of a large game unit: sixteen kilobytes' worth would leave one per chunk.
struct Bulky {
  std::int64_t Id = 0;
  std::byte Rest[4088] = {};
};

TEST(EntityManagerTest, LargeEntitiesShareChunksAndKeepQueryOrderAcrossChunkBoundaries) {
  EntityManager manager;
  const EntityArchetype archetype = manager.CreateArchetype<Bulky, Position>();
  // Together with Position an entity needs 4120 bytes, so 32 of them take 131840 bytes of
  // component data in one chunk.
  EXPECT_GE(archetype.ChunkCapacity(), 32);
  const EntityQuery query = manager.CreateEntityQuery<Bulky>();
  // The model: creation appends, destruction moves the last entity into the hole.
  std::vector<Entity> model;
  std::mt19937 random(5);
  std::int64_t next = 1;
  for (int step = 0; step < 4000; ++step) {
    // Grows to a few chunks, then empties whole chunks and refills them from the kept ones.
    const bool create = model.empty() || (step / 500) % 2 == 0 ? random() % 4 != 0 : random() % 4 == 0;
    if (create) {
      const Entity entity = manager.CreateEntity(archetype);
      // Checked before the first write: creation has to clear the slot, as the memory may still
      // hold the record of a destroyed entity.
      ASSERT_EQ(manager.GetComponentData<Bulky>(entity).Id, 0) << "a chunk taken again starts zero";
      Bulky value;
      // Each creation gets a new number, which makes the final check for shared slots possible.
      value.Id = next++;
      manager.SetComponentData(entity, value);
      model.push_back(entity);
    } else {
      const std::size_t at = random() % model.size();
      manager.DestroyEntity(model[at]);
      // Repeats the manager's swap-back removal: from a, b, c, d, destroying b leaves a, d, c. All
      // entities have one archetype, so the model's order is the query's order.
      model[at] = model.back();
      model.pop_back();
    }
    ASSERT_EQ(query.ToEntityArray(), model) << "step " << step;
    ASSERT_EQ(ChunkEntities(query), model) << "step " << step;
  }
  std::set<std::int64_t> ids;
  // Two entities in the same slot would read the same number, and the set would end up smaller
  // than the model.
  for (const Entity entity : model) ids.insert(manager.GetComponentData<Bulky>(entity).Id);
  EXPECT_EQ(ids.size(), model.size());  // no two entities share a slot
}

TEST(EntityManagerTest, ChunkRangeWalksTheChunksInQueryOrderAndStopsAtAStructuralChange) {
  EntityManager manager;
  const EntityQuery query = manager.CreateEntityQuery<Position>();
  EXPECT_TRUE(query.Chunks().begin() == query.Chunks().end());  // nothing matches yet
  const EntityArchetype first = manager.CreateArchetype<Position, Bulky>();
  // Sits between two filled archetypes, so the walk has to step over a match without entities
  // instead of stopping there.
  const EntityArchetype empty = manager.CreateArchetype<Position, Health>();  // matches, holds no entity
  const EntityArchetype last = manager.CreateArchetype<Position>();
  for (int i = 0; i < 70; ++i) manager.CreateEntity(first);
  for (int i = 0; i < 3; ++i) manager.CreateEntity(last);
  (void)empty;

  std::vector<std::int32_t> counts;
  std::vector<Entity> walked;
  for (const ArchetypeChunk& chunk : query.Chunks()) {
    counts.push_back(chunk.Count());
    const auto ids = chunk.GetNativeArray(EntityTypeHandle());
    walked.insert(walked.end(), ids.begin(), ids.end());
  }
  std::vector<std::int32_t> listedCounts;
  for (const ArchetypeChunk& chunk : query.CreateArchetypeChunkArray()) listedCounts.push_back(chunk.Count());
  EXPECT_EQ(counts, listedCounts);
  EXPECT_GE(counts.size(), 3u);  // the large archetype's entities fill more than one chunk
  EXPECT_EQ(walked, query.ToEntityArray());
  // Starts with an unrelated handle, which would still be in front if the call appended to the
  // vector.
  std::vector<Entity> copied{Entity{9, 9}};
  query.ToEntityArray(copied);  // replaces what the vector held
  EXPECT_EQ(copied, walked);

  auto range = query.Chunks();
  auto at = range.begin();
  // The range and its iterator were taken before this creation, so both reading through the
  // iterator and advancing it must now throw.
  manager.CreateEntity(last);
  EXPECT_THROW((void)(*at).Count(), EcsInvalidOperationError);
  EXPECT_THROW(++at, EcsInvalidOperationError);
}

TEST(EntityManagerTest, StructuralChangesInvalidateLookupsChunksAndBufferViews) {
  EntityManager manager("Battle Simulation");
  const Entity entity = manager.CreateEntity({ComponentType::ReadWrite<Position>()});
  // Adding the buffer is itself structural, so it comes before the lookups and views are taken.
  manager.AddBuffer<Waypoint>(entity).Add(Waypoint{1});
  ComponentLookup<Position> positions = manager.GetComponentLookup<Position>();
  BufferLookup<Waypoint> waypoints = manager.GetBufferLookup<Waypoint>();
  DynamicBuffer<Waypoint> buffer = manager.GetBuffer<Waypoint>(entity);
  const ArchetypeChunk chunk = manager.CreateEntityQuery<Position>().CreateArchetypeChunkArray().at(0);
  const BufferAccessor<Waypoint> accessor = chunk.GetBufferAccessor(BufferTypeHandle<Waypoint>());

  manager.SetComponentData(entity, Position{5, 5, 5});  // not structural: everything stays usable
  EXPECT_EQ(positions[entity], (Position{5, 5, 5}));
  EXPECT_EQ(buffer[0], Waypoint{1});

  // The new entity has no components and shares nothing with the views above, yet all of them
  // become stale: any structural change in the manager counts.
  manager.CreateEntity();
  const std::string message = MessageOf([&] { (void)positions[entity]; });
  // The message is checked in two pieces, which leaves the exact spelling of the qualified type
  // name between them open.
  EXPECT_THAT(message, HasSubstr("ComponentLookup<"));
  EXPECT_THAT(message, HasSubstr("Position> was taken before a structural change"));
  // A current lookup answers false for the null entity. The stale one must throw, so its age is
  // checked before the entity.
  EXPECT_THROW(positions.HasComponent(Entity::Null()), EcsInvalidOperationError);
  EXPECT_THROW(waypoints.HasBuffer(entity), EcsInvalidOperationError);
  EXPECT_THROW((void)buffer.Length(), EcsInvalidOperationError);
  EXPECT_THROW(buffer.Add(Waypoint{2}), EcsInvalidOperationError);
  EXPECT_THROW((void)chunk.Count(), EcsInvalidOperationError);
  EXPECT_THROW((void)accessor[0], EcsInvalidOperationError);
  // Taken again, they work.
  EXPECT_EQ(manager.GetComponentLookup<Position>()[entity], (Position{5, 5, 5}));
  EXPECT_EQ(manager.GetBufferLookup<Waypoint>()[entity].Length(), 1);
}

TEST(EntityManagerTest, LookupsAnswerMissingEntitiesAndHonourReadOnlyAccess) {
  EntityManager manager;
  const Entity withPosition = manager.CreateEntity({ComponentType::ReadWrite<Position>(), ComponentType::ReadWrite<Waypoint>()});
  const Entity without = manager.CreateEntity();
  const Entity dead = manager.CreateEntity({ComponentType::ReadWrite<Position>()});
  // Destroying is structural, so it has to happen before the lookups are taken.
  manager.DestroyEntity(dead);

  const ComponentLookup<Position> readWrite = manager.GetComponentLookup<Position>();
  const ComponentLookup<Position> readOnly = manager.GetComponentLookup<Position>(true);
  // Covers the null handle, a living entity without the component and a destroyed one. The null
  // handle shares index 0 with withPosition, which has the component, so comparing the index alone
  // would give a wrong true.
  for (Entity entity : {Entity::Null(), without, dead}) {
    EXPECT_FALSE(readWrite.HasComponent(entity)) << entity.ToString();
    EXPECT_THROW((void)readWrite[entity], EcsArgumentError) << entity.ToString();
  }
  // The reference points at the stored component, so the write is seen by the manager and by the
  // read-only lookup without taking either again.
  readWrite.GetRefRW(withPosition).X = 42;
  EXPECT_EQ(manager.GetComponentData<Position>(withPosition).X, 42);
  EXPECT_EQ(readOnly[withPosition].X, 42);
  EXPECT_THAT(MessageOf([&] { readOnly.GetRefRW(withPosition); }), HasSubstr("read-only"));

  const BufferLookup<Waypoint> buffers = manager.GetBufferLookup<Waypoint>(true);
  EXPECT_FALSE(buffers.HasBuffer(without));
  // The view inherits read-only access from its lookup: adding throws, while reading the length
  // still works.
  DynamicBuffer<Waypoint> view = buffers[withPosition];
  EXPECT_THROW(view.Add(Waypoint{1}), EcsInvalidOperationError);
  EXPECT_EQ(view.Length(), 0);
  // A lookup that no manager handed out throws when asked, instead of answering that the component
  // is missing.
  ComponentLookup<Position> never;
  EXPECT_THROW(never.HasComponent(withPosition), EcsInvalidOperationError);
}

TEST(DynamicBufferTest, GrowsPastInlineCapacityAndKeepsElementsThroughMoves) {
  EntityManager manager;
  const Entity entity = manager.CreateEntity({ComponentType::ReadWrite<Waypoint>()});
  const Entity other = manager.CreateEntity({ComponentType::ReadWrite<Waypoint>()});
  DynamicBuffer<Waypoint> buffer = manager.GetBuffer<Waypoint>(entity);
  DynamicBuffer<Waypoint> otherBuffer = manager.GetBuffer<Waypoint>(other);
  otherBuffer.Add(Waypoint{-1});
  EXPECT_EQ(buffer.Capacity(), Waypoint::InternalBufferCapacity);
  // The view stays valid while its storage is replaced several times; only the move by
  // AddComponent below makes it necessary to fetch the buffer again.
  for (int i = 0; i < 100; ++i) buffer.Add(Waypoint{i});  // growing is not a structural change
  EXPECT_GE(buffer.Capacity(), 100);
  EXPECT_EQ(otherBuffer[0], Waypoint{-1});

  manager.AddComponent<Health>(entity);  // moves the entity and its heap buffer to another archetype
  // Frees the neighbour's storage after the move, so a mix-up between the two buffers would show
  // in the elements read next.
  manager.DestroyEntity(other);
  DynamicBuffer<Waypoint> moved = manager.GetBuffer<Waypoint>(entity);
  ASSERT_EQ(moved.Length(), 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(moved[i].Id, i);

  // RemoveAt leaves 1 to 99. RemoveRange then drops indexes 10 to 14, the ids 11 to 15, leaving 94
  // elements. The insert shifts everything by one, so id 16 lands at index 11 and the length is
  // 95.
  moved.RemoveAt(0);
  moved.RemoveRange(10, 5);
  moved.Insert(0, Waypoint{-5});
  EXPECT_EQ(moved[0].Id, -5);
  EXPECT_EQ(moved[1].Id, 1);
  EXPECT_EQ(moved[11].Id, 16);
  EXPECT_EQ(moved.Length(), 95);
  EXPECT_THROW((void)moved[95], std::out_of_range);
  EXPECT_THROW((void)moved[-1], std::out_of_range);
  // A range starting at 90 with 6 elements ends at 96, one past the length of 95, and is refused
  // as a whole.
  EXPECT_THROW(moved.RemoveRange(90, 6), std::out_of_range);
  EXPECT_THROW(moved.Insert(96, Waypoint{}), std::out_of_range);
  moved.Resize(3);
  // Growing again must append zeroed elements. The ids 3 and 4, cut off by the shrink, may not
  // reappear.
  moved.Resize(5);
  EXPECT_EQ(moved.ToVector(), (std::vector<Waypoint>{{-5}, {1}, {2}, {0}, {0}}));
  moved.Clear();
  EXPECT_TRUE(moved.IsEmpty());
}

TEST(DynamicBufferTest, AddingElementsOfTheSameBufferWhileItGrowsCopiesThemFirst) {
  EntityManager manager;
  const Entity entity = manager.CreateEntity({ComponentType::ReadWrite<Waypoint>()});
  DynamicBuffer<Waypoint> buffer = manager.GetBuffer<Waypoint>(entity);
  buffer.Add(Waypoint{7});
  buffer.Add(Waypoint{8});
  buffer.Add(buffer[0]);  // the buffer leaves its inline storage during this call
  // The span refers to the storage that growth may replace, so its three elements have to be
  // secured before the old block goes: 7, 8, 7 becomes 7, 8, 7, 7, 8, 7.
  buffer.AddRange(buffer.AsSpan());
  // Index 4 holds 8 before the insert but 7 once the elements have shifted, so reading the
  // argument too late would insert the wrong value.
  buffer.Insert(1, buffer[4]);
  EXPECT_EQ(buffer.ToVector(), (std::vector<Waypoint>{{7}, {8}, {8}, {7}, {7}, {8}, {7}}));
}

TEST(DynamicBufferTest, TenThousandElementsAndManyBuffersAreFreedWithTheirEntities) {
  EntityManager manager;
  std::vector<Entity> entities;
  for (int e = 0; e < 50; ++e) {
    const Entity entity = manager.CreateEntity({ComponentType::ReadWrite<Waypoint>()});
    DynamicBuffer<Waypoint> buffer = manager.GetBuffer<Waypoint>(entity);
    for (int i = 0; i < 10000; ++i) buffer.Add(Waypoint{i});
    entities.push_back(entity);
  }
  // Covers two ways of giving up a heap buffer: even entries lose the whole entity, odd ones only
  // the component. The 25 odd entities therefore still count as alive.
  for (std::size_t e = 0; e < entities.size(); e += 2) manager.DestroyEntity(entities[e]);
  for (std::size_t e = 1; e < entities.size(); e += 2) manager.RemoveComponent<Waypoint>(entities[e]);
  EXPECT_EQ(manager.EntityCount(), 25);  // the sanitizer build reports any buffer left behind
}

}  // namespace
}  // namespace VORN::Platform::Ecs
