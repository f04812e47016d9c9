#pragma once
// The effect kinds that create units or change a unit's type: spawn, spawn troop, morph and
// morph troop, and the type change itself (ApplyMorph).
//
// New units are created and initialised at once, so later effects of the same chain (and the
// spawn's own effect) already see them. A morph keeps the entity, its place, owner and team and
// rebuilds what the unit type gives; the health and mana fractions carry over unless the
// definition resets them.

#include <cstdint>
#include <vector>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Units/UnitInitialization.h"

namespace VORN::Engine::Simulation {

// What spawning needs of the troop hierarchy and of path finding. The default reads the troops
// from the unit's children buffer when the unit has one, has no rally point (zero) and finds no
// navigation mesh.
class SpawnEffectServices {
 public:
  virtual ~SpawnEffectServices() = default;
  // The unit's troops, in buffer order (empty for a unit without a troop list).
  virtual std::vector<Entity> Troops(const EntityManager& manager, Entity parent);
  // The parent's rally point relative to its position.
  virtual FVector RallyPointLocalPosition(Entity /*parent*/) { return FVector::zero(); }
  // The nearest point of the navigation mesh; false when there is none.
  virtual bool NavmeshPoint(FVector /*point*/, FVector& /*nearest*/) { return false; }
};

class SpawnEffects {
 public:
  // The catalogs of `effects` must hold the unit catalog.
  SpawnEffects(EffectExecution& effects, UnitInitialization& units);

  // Installs the four kinds on the effect execution.
  void InstallHandlers();
  void SetServices(SpawnEffectServices* services) noexcept { m_services = services ? services : &m_noServices; }
  bool HasServices() const noexcept { return m_services != &m_noServices; }

  ApplyEffectResult ApplyEffectSpawn(const Data::EffectSpawn& effect, const EffectCaster& caster, const EffectSource& source,
                                     const Target& target);
  ApplyEffectResult ApplyEffectSpawnTroop(const Data::EffectSpawnTroop& effect, const EffectCaster& caster, const EffectSource& source,
                                          const Target& target);
  ApplyEffectResult ApplyEffectMorph(const Data::EffectMorph& effect, const EffectCaster& caster, const EffectSource& source,
                                     const Target& target);
  // Morphs every troop of the target unit; the unit itself keeps its type. A target unit that
  // no longer exists gives InvalidUnit.
  ApplyEffectResult ApplyEffectMorphTroop(const Data::EffectMorphTroop& effect, const Target& target);
  // Does nothing when the unit no longer exists or the type is unknown.
  void ApplyMorph(Entity unit, std::int32_t targetUnitId, bool preserveHealth, bool preserveMana);

 private:
  EntityManager& Manager() const { return m_effects.Actions().EntityManager(); }

  EffectExecution& m_effects;
  UnitInitialization& m_units;
  SpawnEffectServices m_noServices;
  SpawnEffectServices* m_services = &m_noServices;
};

}  // namespace VORN::Engine::Simulation
