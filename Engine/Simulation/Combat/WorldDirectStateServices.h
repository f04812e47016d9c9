#pragma once
// The combat side of the direct state actions in a running world: the ship is the unit the
// behaviour system names, and an immediate attack tries the source's weapons in buffer order
// through the weapon system. A world without a behaviour system knows no ship; one without a
// weapon system starts no attack.

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Simulation/Units/DirectStateActions.h"
#include "math/FRandom.h"

namespace VORN::Engine::Simulation {

class BehaviorSystem;
class WeaponSystem;

class WorldDirectStateServices final : public DirectStateServices {
 public:
  // `level` is the level's blob view; `random` the simulation's shared stream, from which each
  // immediate attack's validator job draws one number.
  WorldDirectStateServices(EntityManager& manager, BehaviorSystem* behaviors, WeaponSystem* weapons, Data::DataView level,
                           Common::FixedPointMath::FRandom& random) noexcept
      : m_manager(manager), m_behaviors(behaviors), m_weapons(weapons), m_level(level), m_random(random) {}

  Entity Ship() override;
  // False at once when the source's weapons cannot fire (one swings, or a cast holds them);
  // otherwise each weapon that does not pick its own targets tries to attack, in buffer order,
  // until one starts.
  bool AttackImmediately(Entity source, Entity target) override;

 private:
  EntityManager& m_manager;
  BehaviorSystem* m_behaviors;
  WeaponSystem* m_weapons;
  Data::DataView m_level;
  Common::FixedPointMath::FRandom& m_random;
};

}  // namespace VORN::Engine::Simulation
