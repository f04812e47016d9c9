/*
 * Exercises worlds, the systems they own, system groups, command buffers and chunk jobs together.
 * A world creates each system once per type, and groups update their systems in list order.
 * Systems that must not change entities at once record commands into a buffer, which a barrier
 * system plays when its own turn comes. The last tests use command buffers directly on a manager,
 * with no world. Small systems defined between the tests leave traces, such as log entries, counts
 * or chunk indices, from which the order of events is checked.
 */
#include "platform/ecs/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ecs/EntityCommandBuffer.h"
#include "platform/ecs/JobChunk.h"
#include "tests/platform/EcsTesting.h"

namespace VORN::Platform::Ecs {
namespace {

using namespace Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One log for all Recording systems, so entries of different systems keep their relative order. It
// outlives each test, which is why a test that reads it clears it first.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Each letter makes a distinct type, and a world keeps one instance per type, so the aliases below
// give three independent systems that log the same hooks.
template <char Name>
class Recording : public ComponentSystem {
 protected:
  void OnCreate() override { Log().push_back(std::string("create ") + Name); }
  void OnStartRunning() override { Log().push_back(std::string("start ") + Name); }
  void OnUpdate() override { Log().push_back(std::string("update ") + Name); }
  void OnDestroy() override { Log().push_back(std::string("destroy ") + Name); }
};
using SystemA = Recording<'A'>;
using SystemB = Recording<'B'>;
using SystemC = Recording<'C'>;

// Creates the system it depends on while being created.
class Dependent : public ComponentSystem {
 public:
  SystemB* Peer = nullptr;

 protected:
  void OnCreate() override { Peer = &World().GetOrCreateSystem<SystemB>(); }
  void OnUpdate() override {}
};

// Raises while the world is creating it, to show that a failed creation leaves no half-made system
// registered.
class FailsToCreate : public ComponentSystem {
 protected:
  void OnCreate() override { throw std::runtime_error("no peer"); }
  void OnUpdate() override {}
};

TEST(WorldTest, GroupsUpdateInTheOrderSystemsWereAddedAndHooksRunOnce) {
  Log().clear();
  {
    // The world lives in its own scope so that its destructor has run, and the destroy entries are
    // in the log, before the log is compared.
    World world("VORN Player Simulation");
    auto& group = world.GetOrCreateSystem<SimulationSystemGroup>();
    auto& c = world.GetOrCreateSystem<SystemC>();
    auto& a = world.GetOrCreateSystem<SystemA>();
    auto& b = world.GetOrCreateSystem<SystemB>();
    EXPECT_EQ(&world.GetOrCreateSystem<SystemA>(), &a);  // named twice: the same instance
    EXPECT_EQ(world.GetExistingSystem<SystemB>(), &b);
    EXPECT_EQ(world.GetExistingSystem<PresentationSystemGroup>(), nullptr);
    // C, A, B is deliberately not alphabetical, so the log can tell list order from an order by
    // name. SortSystems must keep it too.
    group.AddSystemToUpdateList(c);
    group.AddSystemToUpdateList(a);
    group.AddSystemToUpdateList(b);
    group.AddSystemToUpdateList(c);  // already listed: keeps its place
    group.SortSystems();
    group.Update();
    group.Update();
    EXPECT_EQ(world.Name(), "VORN Player Simulation");
  }
  // A system starts just before its own first update, not together with the others, and the second
  // update logs no start. Destruction goes in reverse order of creation: B, A, C.
  EXPECT_THAT(Log(), ElementsAre("create C", "create A", "create B", "start C", "update C", "start A", "update A", "start B", "update B",
                                 "update C", "update A", "update B", "destroy B", "destroy A", "destroy C"));
}

TEST(WorldTest, SystemsCreatedDuringCreationAndFailedCreations) {
  World world("W");
  EXPECT_EQ(&world.EntityManager().World(), &world);  // code holding only the manager finds the systems
  EXPECT_THROW(Ecs::EntityManager("Standalone").World(), EcsInvalidOperationError);
  // Its OnCreate asks the same world for SystemB, so a second creation runs inside the first. Both
  // must end up registered, which gives the 2 systems counted below even after the failed
  // creation.
  auto& dependent = world.GetOrCreateSystem<Dependent>();
  EXPECT_EQ(dependent.Peer, world.GetExistingSystem<SystemB>());
  EXPECT_THROW(world.GetOrCreateSystem<FailsToCreate>(), std::runtime_error);
  EXPECT_EQ(world.GetExistingSystem<FailsToCreate>(), nullptr);
  EXPECT_EQ(world.Systems().size(), 2u);

  world.Dispose();
  EXPECT_FALSE(world.IsCreated());
  EXPECT_THROW(world.EntityManager(), EcsInvalidOperationError);
  EXPECT_THROW(world.GetOrCreateSystem<SystemA>(), EcsInvalidOperationError);
  world.Dispose();  // a second dispose does nothing
}

// Asks for the world to be torn down while the group that is calling this system is still
// updating.
class DisposesItsWorld final : public ComponentSystem {
 protected:
  void OnUpdate() override { World().Dispose(); }
};

TEST(WorldTest, DisposingFromInsideAnUpdateIsRefused) {
  World world("W");
  auto& group = world.GetOrCreateSystem<SimulationSystemGroup>();
  group.AddSystemToUpdateList(world.GetOrCreateSystem<DisposesItsWorld>());
  // The refusal is raised in the inner system and travels out through the group. The later Dispose
  // succeeds, so the exception must not leave the world believing that an update is still running.
  EXPECT_THROW(group.Update(), EcsInvalidOperationError);
  EXPECT_TRUE(world.IsCreated());
  world.Dispose();  // outside any update it works
  EXPECT_FALSE(world.IsCreated());
}

TEST(WorldTest, GroupsRefuseCyclesAndSystemsOfOtherWorlds) {
  World world("W");
  World other("Other");
  auto& outer = world.GetOrCreateSystem<SimulationSystemGroup>();
  auto& inner = world.GetOrCreateSystem<PresentationSystemGroup>();
  outer.AddSystemToUpdateList(inner);
  EXPECT_THROW(outer.AddSystemToUpdateList(outer), EcsArgumentError);
  // inner is already listed in outer, so listing outer in inner would make an update call itself
  // without end. Listing a group in itself is the shortest form of the same cycle.
  EXPECT_THROW(inner.AddSystemToUpdateList(outer), EcsArgumentError);
  EXPECT_THROW(outer.AddSystemToUpdateList(other.GetOrCreateSystem<SystemA>()), EcsArgumentError);
  // The refused calls must leave the list as it was, with inner alone.
  EXPECT_EQ(outer.Systems().size(), 1u);
}

// Adds no behaviour; it only gives the barrier a type of its own, by which systems and tests can
// look it up in the world.
class Barrier final : public EntityCommandBufferSystem {};

// Records the destruction of every entity with a DeadTag into the barrier's buffer.
class Reaper final : public ComponentSystem {
 protected:
  void OnCreate() override {
    // Asking the world creates the barrier if it is not there yet, so Reaper works whichever
    // system is created first. The world owns the barrier, and the pointer is only borrowed.
    m_barrier = &World().GetOrCreateSystem<Barrier>();
    m_query = GetEntityQuery({ComponentType::ReadOnly<DeadTag>()});
  }
  void OnUpdate() override {
    // The local handle goes out of scope at the end of the update, yet the barrier still plays
    // what was recorded through it. A new buffer is needed for every update, because a played one
    // refuses further commands.
    EntityCommandBuffer buffer = m_barrier->CreateCommandBuffer();
    for (Entity entity : m_query.ToEntityArray()) buffer.DestroyEntity(entity);
    // No job writes to this buffer, so an empty handle is passed.
    m_barrier->AddJobHandleForProducer(JobHandle{});
  }

 private:
  Barrier* m_barrier = nullptr;
  EntityQuery m_query;
};

// Counts entities; runs between the reaper and the barrier.
class Counter final : public ComponentSystem {
 public:
  std::vector<std::int32_t> Counts;

 protected:
  void OnUpdate() override { Counts.push_back(EntityManager().EntityCount()); }
};

TEST(EntityCommandBufferSystemTest, DestructionsTakeEffectWhenTheBarrierRuns) {
  World world("W");
  auto& group = world.GetOrCreateSystem<SimulationSystemGroup>();
  group.AddSystemToUpdateList(world.GetOrCreateSystem<Reaper>());
  group.AddSystemToUpdateList(world.GetOrCreateSystem<Counter>());
  group.AddSystemToUpdateList(world.GetOrCreateSystem<Barrier>());
  group.AddSystemToUpdateList(world.GetOrCreateSystem<Counter>());
  Ecs::EntityManager& manager = world.EntityManager();
  manager.CreateEntity({ComponentType::ReadWrite<DeadTag>()});
  manager.CreateEntity({ComponentType::ReadWrite<Position>()});
  manager.CreateEntity({ComponentType::ReadWrite<DeadTag>(), ComponentType::ReadWrite<Position>()});
  // Reaper records two destructions, Counter still sees 3 entities, then Barrier plays the buffer
  // and leaves only the one without a DeadTag.
  group.Update();
  // The counter is listed twice but updates once per place in the list it holds (the first).
  EXPECT_THAT(world.GetExistingSystem<Counter>()->Counts, ElementsAre(3));
  EXPECT_EQ(manager.EntityCount(), 1);
  EXPECT_EQ(world.GetExistingSystem<Barrier>()->PendingBufferCount(), 0);
}

TEST(EntityCommandBufferSystemTest, BuffersPlayInTheOrderTheyWereHandedOutAndUnplayedOnesAreDropped) {
  World world("W");
  auto& barrier = world.GetOrCreateSystem<Barrier>();
  Ecs::EntityManager& manager = world.EntityManager();
  const Entity entity = manager.CreateEntity({ComponentType::ReadWrite<Health>()});
  EntityCommandBuffer first = barrier.CreateCommandBuffer();
  EntityCommandBuffer second = barrier.CreateCommandBuffer();
  // The recording order is the reverse of the handing-out order. Since first plays before second,
  // the health becomes 1 and then 2; playing by time of recording would end at 1.
  second.SetComponent(entity, Health{2});
  first.SetComponent(entity, Health{1});
  barrier.Update();
  EXPECT_EQ(manager.GetComponentData<Health>(entity), Health{2});
  // The test's handle reports the playback done by the barrier, so both refer to the same buffer.
  EXPECT_TRUE(first.IsPlayedBack());
  EXPECT_THROW(first.DestroyEntity(entity), EcsInvalidOperationError);  // a copy kept past playback

  barrier.CreateCommandBuffer().DestroyEntity(entity);
  world.Dispose();  // the pending buffer is dropped, not played into a dying world
}

TEST(EntityCommandBufferSystemTest, APlayedBufferNobodyHoldsIsHandedOutAgainAsANewOne) {
  World world("W");
  auto& barrier = world.GetOrCreateSystem<Barrier>();
  Ecs::EntityManager& manager = world.EntityManager();
  const Entity doomed = manager.CreateEntity({ComponentType::ReadWrite<Health>()});
  barrier.CreateCommandBuffer().DestroyEntity(doomed);  // nobody keeps this one
  // This handle stays alive through the update, unlike the temporary above, so the two buffers
  // differ only in whether someone still holds them when they are played.
  EntityCommandBuffer kept = barrier.CreateCommandBuffer();
  const Entity made = kept.CreateEntity();
  kept.AddComponent(made, Health{4});
  barrier.Update();
  EXPECT_FALSE(manager.Exists(doomed));
  // The placeholder created through kept became a real entity and doomed is gone, which leaves 1.
  EXPECT_EQ(manager.EntityCount(), 1);

  // The buffer given out again records from scratch: its placeholders start over and the
  // destruction it played before is not played again.
  EntityCommandBuffer again = barrier.CreateCommandBuffer();
  EXPECT_FALSE(again.IsPlayedBack());
  EXPECT_EQ(again.CommandCount(), 0);
  const Entity placeholder = again.CreateEntity();
  // Placeholders count down from -1, so a reused buffer that had kept its old counter would give a
  // lower index here.
  EXPECT_EQ(placeholder.Index, -1);
  again.AddComponent(placeholder, Health{5});
  // Replaying the earlier destruction would raise, as doomed no longer exists. The count goes from
  // 1 to 2 through the new entity alone.
  barrier.Update();
  EXPECT_EQ(manager.EntityCount(), 2);
  // The one a producer kept is never handed out again: it still refuses to record.
  EXPECT_TRUE(kept.IsPlayedBack());
  EXPECT_THROW(kept.DestroyEntity(made), EcsInvalidOperationError);
  // Several requests are made so that the played buffer would have a chance to turn up if it had
  // gone back among the reusable ones.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(barrier.CreateCommandBuffer().IsPlayedBack());
}

// Adds each entity's velocity to its position and notes where every chunk starts. FirstIndices
// points to a vector owned by the caller, which must outlive the job.
struct AddVelocityJob {
  ComponentTypeHandle<Position> Positions;
  ComponentTypeHandle<Velocity> Velocities{true};
  std::vector<std::int32_t>* FirstIndices;

  void Execute(ArchetypeChunk chunk, std::int32_t, std::int32_t firstEntityIndex) {
    // The append takes no lock, so the job relies on chunks being run one after another.
    FirstIndices->push_back(firstEntityIndex);
    const auto positions = chunk.GetNativeArray(Positions);
    const auto velocities = chunk.GetNativeArray(Velocities);
    // Both arrays come from the same chunk, so index i means the same entity in each.
    for (std::size_t i = 0; i < positions.size(); ++i) positions[i].X += velocities[i].X;
  }
};

class Mover final : public JobComponentSystem {
 public:
  std::vector<std::int32_t> FirstIndices;

 protected:
  void OnCreate() override { m_query = GetEntityQuery({ComponentType::ReadWrite<Position>(), ComponentType::ReadOnly<Velocity>()}); }
  JobHandle OnUpdate(JobHandle inputDependencies) override {
    // The type handles are fetched anew in each update instead of being kept in the system.
    AddVelocityJob job{GetComponentTypeHandle<Position>(), GetComponentTypeHandle<Velocity>(true), &FirstIndices};
    return JobChunk::Schedule(job, m_query, inputDependencies);
  }

 private:
  EntityQuery m_query;
};

TEST(JobComponentSystemTest, ChunkJobsRunOverEveryChunkInQueryOrderBeforeTheUpdateReturns) {
  World world("W");
  auto& mover = world.GetOrCreateSystem<Mover>();
  Ecs::EntityManager& manager = world.EntityManager();
  const EntityArchetype archetype = manager.CreateArchetype<Position, Velocity>();
  std::vector<Entity> entities;
  // With capacity C the chunks hold C, C and 3 entities, so their first indices are 0, C and 2C.
  // Two updates give that series twice.
  const std::int32_t count = archetype.ChunkCapacity() * 2 + 3;  // three chunks
  for (std::int32_t i = 0; i < count; ++i) {
    entities.push_back(manager.CreateEntity(archetype));
    manager.SetComponentData(entities.back(), Velocity{i, 0, 0});
  }
  mover.Update();
  mover.Update();
  // Entity i has velocity i and was moved twice, hence 2 * i. The positions are read without
  // waiting on any handle, so Update itself must have completed the job.
  for (std::int32_t i = 0; i < count; ++i) ASSERT_EQ(manager.GetComponentData<Position>(entities[i]).X, 2 * i);
  const std::int32_t capacity = archetype.ChunkCapacity();
  EXPECT_THAT(mover.FirstIndices, ElementsAre(0, capacity, 2 * capacity, 0, capacity, 2 * capacity));
}

TEST(EntityCommandBufferTest, CommandsApplyInRecordingOrderWithPlaceholdersResolved) {
  EntityManager manager;
  const EntityArchetype archetype = manager.CreateArchetype<Position>();
  const Entity existing = manager.CreateEntity(archetype);
  const Entity doomed = manager.CreateEntity(archetype);

  EntityCommandBuffer buffer;
  // The negative index marks a placeholder. Later commands in the same buffer may use it, and
  // playback replaces it with the entity it created.
  const Entity created = buffer.CreateEntity(archetype);
  EXPECT_LT(created.Index, 0);
  buffer.AddComponent(created, Health{5});
  buffer.SetComponent(created, Position{1, 2, 3});
  buffer.AddBuffer<Waypoint>(created);
  for (int i = 0; i < 5; ++i) buffer.AppendToBuffer(created, Waypoint{i});  // past the inline capacity
  buffer.RemoveComponent<Health>(existing);  // absent: nothing happens
  buffer.AddComponent(existing, Health{1});
  // The add and this removal cancel out only if they are applied in the order recorded. In the
  // reverse order the entity would keep Health.
  buffer.RemoveComponent<Health>(existing);
  buffer.AddComponent<DeadTag>(existing);
  buffer.DestroyEntity(doomed);
  EXPECT_TRUE(manager.Exists(doomed));  // nothing happens before playback
  buffer.Playback(manager);

  EXPECT_FALSE(manager.Exists(doomed));
  EXPECT_FALSE(manager.HasComponent<Health>(existing));
  EXPECT_TRUE(manager.HasComponent<DeadTag>(existing));
  const std::vector<Entity> all = manager.CreateEntityQuery<Position>().ToEntityArray();
  ASSERT_EQ(all.size(), 2u);
  // The placeholder means nothing to the manager, so the new entity is found as the one of the two
  // that is not existing.
  const Entity real = all[0] == existing ? all[1] : all[0];
  EXPECT_EQ(manager.GetComponentData<Health>(real), Health{5});
  EXPECT_EQ(manager.GetComponentData<Position>(real), (Position{1, 2, 3}));
  EXPECT_EQ(manager.GetBuffer<Waypoint>(real).ToVector(), (std::vector<Waypoint>{{0}, {1}, {2}, {3}, {4}}));
  EXPECT_THROW(buffer.Playback(manager), EcsInvalidOperationError);
}

TEST(EntityCommandBufferTest, OneComponentGivenTenThousandTimesEndsWithTheLastValue) {
  EntityManager manager;
  const Entity entity = manager.CreateEntity();
  EntityCommandBuffer buffer;
  // The first command adds the component and the later ones find it present, so they must
  // overwrite the value and neither fail nor create further archetypes.
  for (int i = 0; i < 10000; ++i) buffer.AddComponent(entity, Health{i});
  buffer.Playback(manager);
  EXPECT_EQ(manager.GetComponentData<Health>(entity), Health{9999});
  EXPECT_EQ(manager.ArchetypeCount(), 2);  // the empty archetype and {Health}
}

TEST(EntityCommandBufferTest, CommandsNamingMissingEntitiesFailClearly) {
  EntityManager manager;
  EntityManager otherManager;
  const Entity entity = manager.CreateEntity();

  EntityCommandBuffer twice;
  twice.DestroyEntity(entity);
  twice.DestroyEntity(entity);
  try {
    twice.Playback(manager);
    ADD_FAILURE() << "nothing raised";
  } catch (const EcsArgumentError& e) {
    // Commands are numbered from 0. Command 0 destroys the entity, so it is command 1 that finds
    // it missing, and the message must name both the command and the entity.
    EXPECT_THAT(e.what(), HasSubstr("command 1 (DestroyEntity) names entity " + entity.ToString() + ", which does not exist"));
  }

  EntityCommandBuffer foreign;
  // Recording accepts the archetype, because the buffer does not know yet which manager will play
  // it. The mismatch is found at playback.
  foreign.CreateEntity(otherManager.CreateArchetype<Position>());
  EXPECT_THROW(foreign.Playback(manager), EcsArgumentError);

  EntityCommandBuffer a;
  EntityCommandBuffer b;
  const Entity placeholder = a.CreateEntity();
  a.CreateEntity();
  // b has created nothing, so a placeholder from a cannot belong to it. Unlike the cases above,
  // this is refused while recording.
  EXPECT_THROW(b.DestroyEntity(placeholder), EcsArgumentError);
}

}  // namespace
}  // namespace VORN::Platform::Ecs
