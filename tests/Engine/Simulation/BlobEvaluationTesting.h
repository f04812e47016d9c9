// Fixture of the blob evaluation tests: a level's catalogs and blobs from JSON, a small ECS world
// of units read through the world view, and validator jobs over both.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Data/Blobs/LevelBlobs.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Simulation/Evaluation/BlobValidatorJob.h"
#include "Engine/Simulation/Evaluation/BlobWorldView.h"
#include "Engine/Simulation/Evaluation/WorldView.h"
#include "math/FVector2.h"
#include "platform/ecs/World.h"
#include "platform/log/Log.h"
#include "tests/Engine/Data/CatalogTesting.h"

namespace VORN::Test {

namespace Ecs = Platform::Ecs;
using Engine::Common::FixedPointMath::FP;
using Engine::Common::FixedPointMath::FVector;
using Engine::Common::FixedPointMath::FVector2;
namespace Components = Engine::Simulation::Components;
using Engine::Simulation::EngageStatus;

// Keeps every line logged while it is installed.
class CapturedLog final : public Platform::LogSink {
 public:
  // Lines is declared before m_previous, so the vector is already constructed when this
  // initializer installs the sink. Swapping the two members would let a logged line reach a vector
  // that does not exist yet.
  CapturedLog() : m_previous(Platform::Log::SetSink(this)) {}
  // Puts back the sink that was active before, so nested captures must end in reverse order of
  // their creation. The body runs before the members are destroyed, so Lines is still valid up to
  // the switch.
  ~CapturedLog() override { Platform::Log::SetSink(m_previous); }
  // The level is dropped, and the text is copied into a string of its own because a string_view
  // does not own its characters.
  void Write(Platform::LogLevel, std::string_view message) override { Lines.emplace_back(message); }
  std::vector<std::string> Lines;

 private:
  Platform::LogSink* m_previous;
};

// The catalogs of `json` with every blob built.
struct BlobLevel : LoadedCatalogs {
  explicit BlobLevel(const std::string& json) : BlobLevel(DataFromJson(json)) {}
  // The base takes over `data` by move, so the body reads the loaded members `file` and `set`
  // instead. The order matters: upgrades, expressions and validators are filled first, then
  // `shared` collects their addresses, then the blobs are built from it, and the view comes last.
  // Those addresses point into this object, so a level should stay where it was built for as long
  // as its view is used.
  explicit BlobLevel(vorn::engine::proto::DataFile data) : LoadedCatalogs(std::move(data)) {
    upgrades.Load(file);
    expressions.Load(file);
    validators.Validate(set);
    shared = Engine::Data::BlobSharedData{&set, nullptr, &upgrades, &tags, &expressions};
    blobs.BuildBlobData(shared, &validators, &expressions);
    view = Engine::Data::DataView(&validators, &expressions, &blobs);
  }
  // Goes from name to catalog entry to blob item: the entry's Id is the index into the blob's
  // Items. The name must be one of the level's expressions. The reference points into blob data,
  // so it must not outlive the level.
  const Engine::Data::ValidateValidatorJob::Expression& Expression(const std::string& name) const {
    const auto* info = expressions.Get(name);
    EXPECT_NE(info, nullptr) << name;
    return view.ExpressionBlobAssetReference->Items[info->Id];
  }
  std::int32_t ValidatorId(const std::string& name) const { return validators.GetValidatorId(name); }

  Engine::Data::DataUpgradeData upgrades;
  // These ids are fixed here and not read from the JSON, so each level gives Fire as 2 and Ice as
  // 3.
  Engine::Data::BlobSharedData::NameIds tags{{"Fire", 2}, {"Ice", 3}};
  Engine::Data::ExpressionData expressions;
  Engine::Data::BlobSharedData shared;
  Engine::Data::LevelBlobs blobs;
  Engine::Data::DataView view;
};

// Has no work of its own; it exists because WorldView::GetCache is asked for a view through a
// system.
class ProbeSystem final : public Ecs::ComponentSystem {
 protected:
  void OnUpdate() override {}
};

// Units in a world of their own; searches find every unit with a position within the radius of
// the centre (centre distance), in creation order.
struct UnitWorld {
  Ecs::World World{"blob"};
  // Probe and Manager are both obtained from World, so World has to stay declared above them.
  ProbeSystem& Probe = World.GetOrCreateSystem<ProbeSystem>();
  Ecs::EntityManager& Manager = World.EntityManager();
  std::vector<Ecs::Entity> Units;
  std::vector<Ecs::Entity> Children;  // of every unit made with a children buffer

  // The view cache is static and shared between worlds. Dropping it on entry and on exit keeps one
  // test from reading units through a view of another test's world.
  UnitWorld() { Engine::Simulation::WorldView::InvalidateCache(); }
  ~UnitWorld() { Engine::Simulation::WorldView::InvalidateCache(); }

  // The defaults give a unit of team 1 with full health (100 of 100), half its mana (10 of 20) and
  // no shield, so a test names just the values it cares about. Engage has an effect only while
  // Behavior is true, since it is stored in the behaviour component.
  struct UnitSetup {
    std::int32_t Team = 1, Player = 1, TypeId = 0;
    FP Health = FP(100), MaxHealth = FP(100);
    FP Mana = FP(10), MaxMana = FP(20);
    FP Shield = FP(0), MaxShield = FP(0);
    FVector Position;
    std::uint32_t StateBits = 0;
    bool Behavior = true;
    Engine::Simulation::EngageStatus Engage = Engine::Simulation::EngageStatus::None;
  };

  Ecs::Entity Make(const UnitSetup& setup) {
    // Making a unit drops the cached view, so call View() again afterwards and do not keep a
    // reference from before.
    Engine::Simulation::WorldView::InvalidateCache();
    const Ecs::Entity e = Manager.CreateEntity();
    Components::UnitComponent unit;
    unit.TeamId = setup.Team;
    unit.PlayerId = setup.Player;
    unit.Info.TypeId = setup.TypeId;
    Manager.AddComponentData(e, unit);
    Components::UnitHealthComponent health;
    health.SetCurHealth(setup.Health);
    health.MaxHealth = setup.MaxHealth;
    Manager.AddComponentData(e, health);
    Components::UnitManaComponent mana;
    mana.SetCurMana(setup.Mana);
    mana.MaxMana = setup.MaxMana;
    Manager.AddComponentData(e, mana);
    Components::UnitShieldComponent shield;
    shield.SetCurShield(setup.Shield);
    shield.MaxShield = setup.MaxShield;
    Manager.AddComponentData(e, shield);
    Components::UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    // The bits go into the raw mask as given, which lets a test set any mix of states in one step.
    stats.UnitState.m_data = setup.StateBits;
    Manager.AddComponentData(e, stats);
    Components::PositionComponent position;
    position.Value = setup.Position;
    Manager.AddComponentData(e, position);
    if (setup.Behavior) {
      Engine::Simulation::TdBehaviorComponent behavior;
      behavior.EngageStatus = setup.Engage;
      Manager.AddComponentData(e, behavior);
    }
    // The three buffers start empty; a test that needs tags, passive behaviours or abilities fills
    // them through Manager.
    Manager.AddBuffer<Components::UnitTagBufferElement>(e);
    Manager.AddBuffer<Engine::Simulation::PassiveBehaviorBufferElement>(e);
    Manager.AddBuffer<Engine::Simulation::AbilityBufferElement>(e);
    Units.push_back(e);
    return e;
  }

  Engine::Data::BlobWorldServices Services() const {
    Engine::Data::BlobWorldServices services;
    // Captures this world by pointer, so the services must not outlive it. Height is ignored and
    // the radius is inclusive: with the centre at the origin, a unit at (3, 9, 4) is 5 away and is
    // found with radius 6. Matches are appended to `out` without clearing it, and the unnamed
    // integer argument plays no part in the search.
    services.GetUnitsInCircle = [this](FVector center, FP radius, std::int32_t, std::vector<Ecs::Entity>& out) {
      for (const Ecs::Entity e : Units) {
        // Units never drops an entry, so entities destroyed by a test are still listed and have to
        // be skipped here.
        if (!Manager.Exists(e) || !Manager.HasComponent<Components::PositionComponent>(e)) continue;
        const FVector p = Manager.GetComponentData<Components::PositionComponent>(e).Value;
        if (FVector2::Distance(FVector2(center.x, center.z), FVector2(p.x, p.z)) <= radius) out.push_back(e);
      }
    };
    return services;
  }
  const Engine::Simulation::WorldView& View() { return Engine::Simulation::WorldView::GetCache(Probe); }
};

// A context whose caster, source and target are units.
inline Engine::Data::BlobExpressionContext UnitContext(Ecs::Entity caster, Ecs::Entity source, Ecs::Entity target) {
  Engine::Simulation::EffectCaster effectCaster;
  effectCaster.Entity = caster;
  Engine::Simulation::EffectSource effectSource;
  effectSource.Entity = source;
  return Engine::Data::BlobExpressionContext(effectCaster, effectSource, Engine::Simulation::Target::FromEntity(target));
}

}  // namespace VORN::Test
