// Fixture of the weapon, target-search and behaviour-frame tests: a full game world whose units
// get weapons from a level's weapon blob, a recording of what the stage machine sends out, and a
// behaviour context over the world's lookups and grid.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/Combat/BehaviorContext.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "math/FRandom.h"
#include "tests/Engine/Simulation/BlobEvaluationTesting.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Simulation::Testing {

using Platform::Ecs::Entity;

inline FP D(double v) { return FP(v); }
// Builds a point on the ground plane: the second argument is z, and the height is zero.
inline FVector At(double x, double z) { return FVector(D(x), FP::Zero, D(z)); }

// Everything the stage machine sends out, one line each.
class RecordedWeaponEvents final : public WeaponEvents {
 public:
  std::vector<std::string> Lines;

  void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity, Entity target) override {
    Lines.push_back("effect " + std::to_string(effectId) + " unit " + std::to_string(target.Index) + Crit(caster));
  }
  // A location is recorded by its x alone, with the six decimals of std::to_string: effect 7 at
  // At(2, 5) gives "effect 7 at 2.000000". Tests that tell locations apart must therefore differ
  // in x.
  void EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity, FVector location) override {
    Lines.push_back("effect " + std::to_string(effectId) + " at " + std::to_string(location.x.AsFloat()) + Crit(caster));
  }
  void EnqueueChannelingEffect(std::int32_t effectId, const EffectCaster&, Entity, Entity target, std::int32_t weaponId) override {
    Lines.push_back("channel " + std::to_string(effectId) + " unit " + std::to_string(target.Index) + " weapon " + std::to_string(weaponId));
  }
  void EnqueueOnUnitUseWeaponEvent(Entity, std::int32_t weaponId, Entity, FVector) override {
    Lines.push_back("use " + std::to_string(weaponId));
  }
  void UnitWeaponStart(Entity, std::int32_t weaponId, Entity, FVector, FP, bool) override {
    Lines.push_back("start " + std::to_string(weaponId));
  }
  void UnitWeaponStop(Entity, std::int32_t weaponId) override { Lines.push_back("stop " + std::to_string(weaponId)); }

  // The lines of one kind, then forgets all.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    // The swap hands over every recorded line in order and leaves Lines empty, so the next call
    // returns just what was sent since this one.
    taken.swap(Lines);
    return taken;
  }
  // Matches at the start of a line and leaves the record untouched. The prefix "effect 1" also
  // counts "effect 12 unit 3", so end the id with a space where more text follows it. An empty
  // prefix counts all lines.
  std::int32_t Count(const std::string& prefix) const {
    std::int32_t n = 0;
    for (const auto& line : Lines)
      if (line.rfind(prefix, 0) == 0) ++n;
    return n;
  }

 private:
  static std::string Crit(const EffectCaster& caster) { return caster.IsCriticalHit ? " crit" : ""; }
};

// A world with a weapon level: units are made with the full combat records.
struct CombatFixture : SimulationFixture {
  Test::BlobLevel Level;
  GridPartitionSystem& Grid = *World->GetExistingSimulationSystem<GridPartitionSystem>();
  RecordedWeaponEvents Events;
  // A fixed argument keeps the random rolls of the machine the same from run to run.
  Common::FixedPointMath::FRandom Random{7};
  WeaponStageMachine Machine{Events, Random};
  // One tick is 0.0625, so sixteen calls of Step pass a total of 1.
  FP Tick = FP::One / FP(16);

  explicit CombatFixture(const std::string& json) : Level(json) { WorldView::InvalidateCache(); }
  ~CombatFixture() { WorldView::InvalidateCache(); }

  template <class T>
  void Put(Entity e, const T& value) {
    // Adds the component when the unit lacks it, then sets the value in either case. The cached
    // view is dropped afterwards, because the unit may have gained a component.
    if (!Manager.HasComponent<T>(e)) Manager.AddComponentData(e, value);
    Manager.SetComponentData(e, value);
    WorldView::InvalidateCache();
  }

  // A live unit of `team` with the named weapons (in that order), facing +z.
  Entity Unit(std::int32_t team, FVector position, const std::vector<std::string>& weapons = {}, double radius = 0) {
    const Entity e = MakeUnit(0, team, position);
    Components::UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    stats.OriginalRadius = D(radius);
    // Stats and rotation are set directly, which relies on MakeUnit having added them. The
    // components below go through Put, which copes with either case.
    Manager.SetComponentData(e, stats);
    Manager.SetComponentData(e, Components::RotationComponent(FQuaternion::identity));
    Put(e, WeaponComponent{});
    Put(e, TurningComponent(FQuaternion::identity));
    Put(e, TdBehaviorComponent{});
    if (!Manager.HasComponent<WeaponBufferElement>(e)) Manager.AddBuffer<WeaponBufferElement>(e);
    if (!Manager.HasComponent<ChildrenEntityBufferElement>(e)) Manager.AddBuffer<ChildrenEntityBufferElement>(e);
    WorldView::InvalidateCache();
    // Fetched after the last component and buffer has been added, so that nothing is added to the
    // unit between taking the buffer and filling it.
    auto buffer = Manager.GetBuffer<WeaponBufferElement>(e);
    buffer.Clear();
    for (const std::string& name : weapons) {
      const std::int32_t id = WeaponId(name);
      const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(Level.view, id);
      EXPECT_NE(info, nullptr) << name;
      // The position in `weapons` becomes the index used by Weapon, SetWeapon and Attack. A weapon
      // without info is reported and left out, which moves later ones down: if the second of three
      // is missing, the third ends up at index 1.
      if (info) buffer.Add(WeaponSystem::NewElement(id, *info));
    }
    WorldView::InvalidateCache();
    // Without a rebuild, the grid would not yet know the new unit and its position.
    Grid.Rebuild();
    return e;
  }

  std::int32_t WeaponId(const std::string& name) const { return Level.weapons.GetWeaponId(name); }
  // The name must belong to a weapon of the level, since the info is dereferenced directly.
  const WeaponInfoBlob& Info(const std::string& name) const { return *WeaponSystem::GetWeaponInfo(Level.view, WeaponId(name)); }
  std::int32_t EffectId(const std::string& name) const { return Level.effects.GetEffectId(name); }

  const WorldView& View() { return WorldView::GetMutableCache(Grid); }
  // Returns a copy; changes to it reach the unit only through SetWeapon with the same index.
  WeaponBufferElement Weapon(Entity e, std::int32_t index = 0) { return Manager.GetBuffer<WeaponBufferElement>(e)[index]; }
  void SetWeapon(Entity e, const WeaponBufferElement& w, std::int32_t index = 0) { Manager.GetBuffer<WeaponBufferElement>(e).Set(index, w); }
  WeaponComponent Weapons(Entity e) { return Manager.GetComponentData<WeaponComponent>(e); }
  TdBehaviorComponent Behavior(Entity e) { return Manager.GetComponentData<TdBehaviorComponent>(e); }
  void SetBehavior(Entity e, const TdBehaviorComponent& b) { Manager.SetComponentData(e, b); }
  // Use this rather than writing the position directly, because the grid has to be rebuilt to
  // match it.
  void Move(Entity e, FVector p) {
    Manager.SetComponentData(e, Components::PositionComponent(p));
    Grid.Rebuild();
  }
  // Marks the death in the stats alone. The entity keeps its components and the grid is not
  // rebuilt, so code under test meets a dead unit that is still present.
  void Kill(Entity e) {
    auto stats = Manager.GetComponentData<Components::UnitStatsComponent>(e);
    stats.MarkDeath(true);
    Manager.SetComponentData(e, stats);
  }

  // Starts the attack through a handle of the same Machine that Step advances, with the same Tick.
  // The firing arc is ignored by default, so targets can stand anywhere around the unit; pass
  // false for `ignoreArc` to make facing count.
  InitiateAttackResult Attack(Entity unit, Entity target, std::int32_t index = 0, bool ignoreArc = true) {
    return WeaponSystem::TryWeaponAttack(Level.view, View(), nullptr, Machine.Handle(View(), Tick), unit, target, index, false, ignoreArc);
  }
  // One tick of the stage machine over `units`.
  void Step(const std::vector<Entity>& units) { Machine.Update(Level.view, View(), units, Tick); }

  // A behaviour context over this world (no validator job; weapons of these tests have none).
  ContextData Context(std::uint32_t random = 1) {
    ContextData context;
    context.DataView = Level.view;
    // Points at the cached view, which Unit and Put invalidate. Make the units and set their
    // components first, then build the context, and build a new one after further changes.
    context.WorldView = &View();
    context.ScaledDeltaTime = Tick;
    // The state is written directly, so two contexts given the same number begin with the same
    // random state.
    context.Random.State = random;
    context.GridPartitionData = GridPartitionDataView(Grid);
    context.StartWeaponHandle = Machine.Handle(View(), Tick);
    return context;
  }
};

}  // namespace VORN::Engine::Simulation::Testing
