#pragma once
// The catalogs of one level, as the catalogs' Validate steps see each other. The level's shared
// data owns the catalogs and fills this set; a catalog resolves names through the pointers it
// needs, and a null pointer reads as a catalog that holds no definition.

#include <cstdint>
#include <string_view>

namespace VORN::Engine::Data {

class UnitTypeData;
class UnitSpawnPatternData;
class AbilityData;
class WeaponData;
class BehaviorData;
class EffectData;
class WaypointsData;
class SpawnGroupPatternData;
class ActorData;
class MoverData;
class ValidatorData;

struct CatalogSet {
  UnitTypeData* Units = nullptr;
  UnitSpawnPatternData* UnitSpawnPatterns = nullptr;
  AbilityData* Abilities = nullptr;
  WeaponData* Weapons = nullptr;
  BehaviorData* Behaviors = nullptr;
  EffectData* Effects = nullptr;
  WaypointsData* Waypoints = nullptr;
  SpawnGroupPatternData* SpawnGroups = nullptr;
  MoverData* Movers = nullptr;
  const ValidatorData* Validators = nullptr;
};

// The catalog a set names, or an empty one of that kind when the set names none.
template <class Catalog>
const Catalog& CatalogOrEmpty(const Catalog* catalog) {
  static const Catalog empty;
  return catalog ? *catalog : empty;
}

}  // namespace VORN::Engine::Data
