/*
 * Checks the helpers that turn a list of component and buffer types into the type list of a query
 * and into arrays for each chunk. An IJobChunkHelper is built from a system, kept in a job and
 * asked for a data group per chunk, while a ComponentDataHelper walks the chunks of a query itself
 * and hands the arrays to a callback. In a helper's name the first digit counts the component
 * types and the second the buffer types. The tests fill a world through its EntityManager, go
 * through the chunks and compare what they saw or wrote with the entities.
 */
#include "math/Utilities/ComponentDataHelper.h"
#include "math/Utilities/IJobChunkHelper.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "platform/ecs/JobChunk.h"
#include "platform/ecs/World.h"
#include "tests/platform/EcsTesting.h"

namespace VORN::Engine::Common {
namespace {

namespace Ecs = Platform::Ecs;
using Ecs::Testing::Health;
using Ecs::Testing::Position;
using Ecs::Testing::Velocity;
using Ecs::Testing::Waypoint;

// Does no work of its own. The helpers and GetEntityQuery need a system to act through, and the
// tests run jobs and walks directly.
class HostSystem final : public Ecs::ComponentSystem {
 protected:
  void OnUpdate() override {}
};

// A world with `count` entities of {Position, Velocity, Health, Waypoint buffer} spread over
// several chunks, each entity's values derived from its creation index.
struct Fixture {
  // Must stay declared before the system: members are initialised in order of declaration, and the
  // system reference is obtained from this world.
  Ecs::World world{"Helpers"};
  HostSystem& system = world.GetOrCreateSystem<HostSystem>();
  std::vector<Ecs::Entity> entities;

  explicit Fixture(int chunks) {
    Ecs::EntityManager& manager = world.EntityManager();
    const Ecs::EntityArchetype archetype = manager.CreateArchetype<Position, Velocity, Health, Waypoint>();
    // Fills all chunks but the last, which gets a single entity. With a capacity of 100 and 3
    // chunks that is 100 * 2 + 1 = 201 entities. The short last chunk shows whether array lengths
    // follow the entity count or the capacity.
    const int count = archetype.ChunkCapacity() * (chunks - 1) + 1;
    for (int i = 0; i < count; ++i) {
      const Ecs::Entity entity = manager.CreateEntity(archetype);
      manager.SetComponentData(entity, Position{i, 0, 0});
      manager.SetComponentData(entity, Velocity{0, i, 0});
      manager.SetComponentData(entity, Health{i});
      manager.GetBuffer<Waypoint>(entity).Add(Waypoint{i});
      entities.push_back(entity);
    }
  }
};

// ElementsAre also checks the order, and the two families differ: the job helper lists the buffer
// type before the components, ComponentDataHelper lists it after them.
TEST(IJobChunkHelperTest, GetTypesListsEveryTypeReadWrite) {
  using Weapon = IJobChunkHelper31<Position, Velocity, Health, Waypoint>;
  EXPECT_THAT(Weapon::GetTypes(), ::testing::ElementsAre(Ecs::ComponentType::ReadWrite<Waypoint>(), Ecs::ComponentType::ReadWrite<Position>(),
                                                          Ecs::ComponentType::ReadWrite<Velocity>(), Ecs::ComponentType::ReadWrite<Health>()));
  using Tags = IJobChunkHelper01<Waypoint>;
  EXPECT_THAT(Tags::GetTypes(), ::testing::ElementsAre(Ecs::ComponentType::ReadWrite<Waypoint>()));
  using Targets = ComponentDataHelper21<Position, Health, Waypoint>;
  EXPECT_THAT(Targets::GetTypes(), ::testing::ElementsAre(Ecs::ComponentType::ReadWrite<Position>(), Ecs::ComponentType::ReadWrite<Health>(),
                                                          Ecs::ComponentType::ReadWrite<Waypoint>()));
}

// Changes a component and a buffer of each entity, so that a skipped, repeated or misaligned
// entity shows in the stored data afterwards.
struct WeaponJob {
  IJobChunkHelper31<Position, Velocity, Health, Waypoint> Helper;
  std::int32_t Visited = 0;

  void Execute(Ecs::ArchetypeChunk chunk, std::int32_t, std::int32_t) {
    // The group belongs to this one chunk, so it is fetched anew on each call, and index i means
    // the same entity in all its arrays.
    const auto group = Helper.GetDataGroup(chunk);
    for (std::size_t i = 0; i < group.Entites.size(); ++i) {
      group.Data1[i].X += group.Data2[i].Y + group.Data3[i].Value;  // writes through the chunk arrays
      // Appends behind the waypoint the fixture stored, so entity 5 ends with {5, -1}.
      group.Buffer1[static_cast<std::int32_t>(i)].Add(Waypoint{-1});
      ++Visited;
    }
  }
};

TEST(IJobChunkHelperTest, DataGroupsGiveEachChunksArraysInEntityOrder) {
  Fixture fixture(3);
  const Ecs::EntityQuery query = fixture.system.GetEntityQuery(IJobChunkHelper31<Position, Velocity, Health, Waypoint>::GetTypes());
  WeaponJob job{IJobChunkHelper31<Position, Velocity, Health, Waypoint>(fixture.system)};
  // Run works on this job object itself, which is why Visited can be read from it afterwards.
  Ecs::JobChunk::Run(job, query);
  EXPECT_EQ(job.Visited, static_cast<std::int32_t>(fixture.entities.size()));
  Ecs::EntityManager& manager = fixture.world.EntityManager();
  for (std::size_t i = 0; i < fixture.entities.size(); ++i) {
    const auto n = static_cast<std::int64_t>(i);
    // X, Y and the health value all start as the index, so entity 5 ends at 5 + 5 + 5 = 15. A
    // second visit would make it 25.
    ASSERT_EQ(manager.GetComponentData<Position>(fixture.entities[i]).X, 3 * n);
    ASSERT_EQ(manager.GetBuffer<Waypoint>(fixture.entities[i]).ToVector(), (std::vector<Waypoint>{{static_cast<std::int32_t>(i)}, {-1}}));
  }
}

TEST(ComponentDataHelperTest, ForEachChunkVisitsChunksInQueryOrder) {
  Fixture fixture(3);
  using Helper = ComponentDataHelper21<Position, Health, Waypoint>;
  const Ecs::EntityQuery query = fixture.system.GetEntityQuery(Helper::GetTypes());
  std::vector<Ecs::Entity> seen;
  int chunks = 0;
  Helper::ForEachChunk(fixture.system, query,
                       [&](std::span<const Ecs::Entity> entities, std::span<Position> positions, std::span<Health> health,
                           Ecs::BufferAccessor<Waypoint> waypoints) {
                         ++chunks;
                         // An ASSERT inside the callback returns from the callback only: the walk
                         // goes on with the next chunk, though the test is already marked as
                         // failed.
                         ASSERT_EQ(positions.size(), entities.size());
                         ASSERT_EQ(health.size(), entities.size());
                         ASSERT_EQ(waypoints.Length(), static_cast<std::int32_t>(entities.size()));
                         for (std::size_t i = 0; i < entities.size(); ++i) {
                           // Both values come from the creation index, so they are equal only if
                           // the two arrays list the entities in the same order.
                           EXPECT_EQ(positions[i].X, health[i].Value);
                           EXPECT_EQ(waypoints[static_cast<std::int32_t>(i)][0].Id, health[i].Value);
                           seen.push_back(entities[i]);
                         }
                       });
  EXPECT_EQ(chunks, 3);
  // Vector equality covers order as well as content: chunks come in the order they were filled,
  // and entities within them in the order of creation.
  EXPECT_EQ(seen, fixture.entities);
}

TEST(ComponentDataHelperTest, AnEmptyQueryNeverCallsAndAFailureStopsTheWalk) {
  Fixture fixture(3);
  using Helper = ComponentDataHelper10<Position>;
  // A type that no entity has, so the query matches no chunk.
  struct Unused {
    std::int32_t Value;
  };
  const Ecs::EntityQuery empty = fixture.system.GetEntityQuery({Ecs::ComponentType::ReadWrite<Unused>()});
  int calls = 0;
  Helper::ForEachChunk(fixture.system, empty, [&](std::span<const Ecs::Entity>, std::span<Position>) { ++calls; });
  EXPECT_EQ(calls, 0);

  const Ecs::EntityQuery all = fixture.system.GetEntityQuery(Helper::GetTypes());
  // The counter is still 0 from the empty walk, so the callback throws on its second chunk. The
  // exception must reach the caller of ForEachChunk.
  EXPECT_THROW(Helper::ForEachChunk(fixture.system, all,
                                    [&](std::span<const Ecs::Entity>, std::span<Position>) {
                                      if (++calls == 2) throw std::runtime_error("second chunk");
                                    }),
               std::runtime_error);
  EXPECT_EQ(calls, 2);  // the third chunk is not visited
}

// Each N gives a distinct type, so one definition supplies nine different component types.
template <int N>
struct Field {
  std::int32_t Value = 0;
};

TEST(IJobChunkHelperTest, TheWidestArityFillsAllNineArrays) {
  Ecs::World world("Wide");
  HostSystem& system = world.GetOrCreateSystem<HostSystem>();
  using Movement = IJobChunkHelper90<Field<1>, Field<2>, Field<3>, Field<4>, Field<5>, Field<6>, Field<7>, Field<8>, Field<9>>;
  using Moving = ComponentDataHelper80<Field<1>, Field<2>, Field<3>, Field<4>, Field<5>, Field<6>, Field<7>, Field<8>>;
  const Ecs::EntityQuery query = system.GetEntityQuery(Movement::GetTypes());
  EXPECT_EQ(query.GetTypes().size(), 9u);
  const Ecs::EntityArchetype archetype = world.EntityManager().CreateArchetype(Movement::GetTypes());
  const Ecs::Entity entity = world.EntityManager().CreateEntity(archetype);
  // Only the last of the nine is set. Reading 9 back through Data9 shows that the last type
  // parameter reaches the last array.
  world.EntityManager().SetComponentData(entity, Field<9>{9});

  const Movement helper(system);
  const auto chunks = query.CreateArchetypeChunkArray();
  // The group below is taken from chunks[0], so the test has to stop here if there is no chunk.
  ASSERT_EQ(chunks.size(), 1u);
  const auto group = helper.GetDataGroup(chunks[0]);
  ASSERT_EQ(group.Entites.size(), 1u);
  EXPECT_EQ(group.Entites[0], entity);
  EXPECT_EQ(group.Data9[0].Value, 9);
  // Writes through the array and reads back through the manager, which shows that the group refers
  // to the stored component and not to a copy.
  group.Data1[0].Value = 1;
  EXPECT_EQ(world.EntityManager().GetComponentData<Field<1>>(entity).Value, 1);
  int calls = 0;
  // Asks for eight of the entity's nine types: a query matches entities that have further
  // components too. The callback names only the first array and lets the parameter pack take the
  // other seven.
  Moving::ForEachChunk(system, system.GetEntityQuery(Moving::GetTypes()),
                       [&](std::span<const Ecs::Entity> entities, std::span<Field<1>> first, auto&&...) {
                         ++calls;
                         EXPECT_EQ(entities.size(), 1u);
                         // The 1 was written through the other helper's group above, so both
                         // helpers reach the same storage.
                         EXPECT_EQ(first[0].Value, 1);
                       });
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace VORN::Engine::Common
