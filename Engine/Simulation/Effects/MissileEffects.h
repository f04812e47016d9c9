#pragma once
// Missile launches: the launch-missile effect kind sends a new missile unit, or the launching
// unit itself, from a launch point toward a unit or a point. The launch resolves both ends and
// the facing, creates or picks the flying entity, keeps it from walking, turning and firing by
// itself while it flies, hands the flight to the mover (MissileMover.h) and applies the launch
// effects. The arrival (impact, lifted suppression, kill on impact) is the mover's own
// (MoverSystem).

#include <cstdint>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Effects/MissileMover.h"
#include "Engine/Simulation/Units/UnitInitialization.h"

namespace VORN::Engine::Simulation {

// What the presentation learns of a launch.
class MissileEvents {
 public:
  virtual ~MissileEvents() = default;
  virtual void LaunchMissileEvent(std::int32_t /*effectId*/, Entity /*flying*/, const EffectCaster& /*caster*/, const Target& /*launch*/,
                                  const Target& /*target*/, FVector /*direction*/) {}
};

class MissileEffects {
 public:
  MissileEffects(EffectExecution& effects, UnitInitialization& units);

  // Installs the launch-missile kind on the effect execution.
  void InstallHandlers();
  void SetEvents(MissileEvents* events) noexcept { m_events = events ? events : &m_noEvents; }
  bool HasEvents() const noexcept { return m_events != &m_noEvents; }

  ApplyEffectResult ApplyEffectLaunchMissile(const Data::EffectLaunchMissile& effect, const EffectCaster& caster, const EffectSource& source,
                                             const Target& target);
  // The deprecated impact-location offset, turned toward the goal seen from the origin the
  // offset names. Raises std::invalid_argument for a direction outside the two.
  FVector AdjustImpactLocation(const ::vorn::engine::proto::EffectLaunchMissile::ImpactLocationOffset* offset, const EffectCaster& caster,
                               Entity source, const Target& target, FVector location) const;

  // Adds (or with -1 takes back) one to the three static suppression counts a flight holds.
  static void Suppress(EntityManager& manager, Entity e, std::int32_t delta);

 private:
  EntityManager& Manager() const { return m_effects.Actions().EntityManager(); }

  EffectExecution& m_effects;
  UnitInitialization& m_units;
  MissileEvents m_noEvents;
  MissileEvents* m_events = &m_noEvents;
};

}  // namespace VORN::Engine::Simulation
