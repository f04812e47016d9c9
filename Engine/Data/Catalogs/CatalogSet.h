#pragma once
// The catalogs of one level, as the catalogs' Validate steps see each other. The level's shared
// data owns the catalogs and fills this set; a catalog resolves names through the pointers it
// needs, and a null pointer reads as a catalog that holds no definition.

namespace VORN::Engine::Data {

class UnitTypeData;
class UnitSpawnPatternData;
class AbilityData;
class WeaponData;
class BehaviorData;

struct CatalogSet {
  UnitTypeData* Units = nullptr;
  UnitSpawnPatternData* UnitSpawnPatterns = nullptr;
  AbilityData* Abilities = nullptr;
  WeaponData* Weapons = nullptr;
  BehaviorData* Behaviors = nullptr;
};

}  // namespace VORN::Engine::Data
