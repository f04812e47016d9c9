#pragma once
// Shared fixture of the unit, effect and damage tests: a full game world over catalogs loaded
// from JSON text, with unit initialisation and effect execution serving the action queue.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Units/UnitInitialization.h"
#include "math/FRandom.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "tests/Engine/Data/LoadedCatalogs.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

namespace VORN::Engine::Simulation::Testing {

// The catalogs of one level from one JSON data file, loaded and validated in the loader's order.
struct JsonCatalogs : ::VORN::Test::LoadedCatalogs {
  explicit JsonCatalogs(std::string_view json) : LoadedCatalogs(json) {
    EXPECT_TRUE(parsed.ok()) << parsed.message;
    Platform::CapturingLogSink log;
    Validate();
    EXPECT_EQ(log.Messages(Platform::LogLevel::Error), std::vector<std::string>{});
  }
  std::int32_t EffectId(std::string_view name) const { return effects.GetEffectId(name); }
  std::int32_t UnitId(std::string_view name) const {
    const Data::UnitInfo* unit = units.Get(name);
    EXPECT_NE(unit, nullptr) << name;
    return unit ? unit->Id : 0;
  }
};

// A world whose drain serves unit life and effects from `catalogs`.
struct EffectWorld : SimulationFixture {
  explicit EffectWorld(std::string_view json, std::int32_t seed = 5489) : Catalogs(json), Random(seed) {
    Units.InstallHandlers();
    Effects.InstallHandlers();
  }

  // Runs queued actions through one admitted tick.
  void Drain() { Step(); }

  Platform::Ecs::Entity Unit(std::string_view type, std::int32_t player = 1) {
    return Units.CreateUnit(type, player, player, FVector::zero(), FQuaternion::identity);
  }
  Components::UnitHealthComponent Health(Platform::Ecs::Entity e) { return Manager.GetComponentData<Components::UnitHealthComponent>(e); }
  Components::UnitShieldComponent Shield(Platform::Ecs::Entity e) { return Manager.GetComponentData<Components::UnitShieldComponent>(e); }
  Components::UnitStatsComponent Stats(Platform::Ecs::Entity e) { return Manager.GetComponentData<Components::UnitStatsComponent>(e); }
  std::int32_t Id(Platform::Ecs::Entity e) { return Manager.GetComponentData<Components::IdComponent>(e).Id; }

  // Applies the named effect at once, cast by `caster` (a plain "other" caster) on `target`.
  void Apply(std::string_view effect, Platform::Ecs::Entity caster, Platform::Ecs::Entity target) {
    Effects.ApplyEffect(Catalogs.EffectId(effect), EffectCaster::OtherCaster(caster, Manager),
                        EffectSource::UnitEffectSource(caster, Manager), Target::FromEntity(target));
  }

  JsonCatalogs Catalogs;
  Common::FixedPointMath::FRandom Random;
  UnitInitialization Units{Actions, Catalogs.set};
  EffectExecution Effects{Actions, Catalogs.set, Random};
};

}  // namespace VORN::Engine::Simulation::Testing
