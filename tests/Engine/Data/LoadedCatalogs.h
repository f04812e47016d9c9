#pragma once
// The catalogs of one level from one data file (kept alive here), loaded in the loader's order,
// with the cross-catalog checks on request. Shared by the catalog, effect and unit tests and by
// the benchmarks, so it uses no test framework.

#include <string_view>
#include <utility>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Test {

struct LoadedCatalogs {
  explicit LoadedCatalogs(vorn::engine::proto::DataFile data) : file(std::move(data)) { Load(); }
  // From JSON text; `parsed` tells whether the text was read (the catalogs of an unreadable
  // text hold what was read of it).
  explicit LoadedCatalogs(std::string_view json) : parsed(Proto::ParseJson(json, file)) { Load(); }
  LoadedCatalogs(const LoadedCatalogs&) = delete;  // the set points into this object
  LoadedCatalogs& operator=(const LoadedCatalogs&) = delete;

  // The checks across catalogs, in the loader's order.
  void Validate() {
    units.Validate(set);
    effects.Validate(set);
    weapons.Validate(set);
    abilities.Validate(set);
    behaviors.Validate(set);
  }

  vorn::engine::proto::DataFile file;  // before `parsed`, which is read into it
  Proto::JsonResult parsed;
  Engine::Data::ValidatorData validators;
  Engine::Data::UnitTypeData units;
  Engine::Data::UnitSpawnPatternData patterns;
  Engine::Data::EffectData effects;
  Engine::Data::AbilityData abilities;
  Engine::Data::WeaponData weapons;
  Engine::Data::BehaviorData behaviors;
  Engine::Data::CatalogSet set;

 private:
  void Load() {
    units.Load(file);
    validators.Load(file);
    patterns.Load(file);
    effects.Load(file);
    abilities.Load(file);
    weapons.Load(file);
    behaviors.Load(file);
    set.Units = &units;
    set.UnitSpawnPatterns = &patterns;
    set.Effects = &effects;
    set.Abilities = &abilities;
    set.Weapons = &weapons;
    set.Behaviors = &behaviors;
    set.Validators = &validators;
  }
};

}  // namespace VORN::Test
