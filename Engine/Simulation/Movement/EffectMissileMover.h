#pragma once
// The mover that flies the missiles effects launch: a launch writes the flying unit's mover
// record, which the mover system then flies, searches with and lands (queueing the impact, the
// kill and the unfreeze itself).

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Simulation/Effects/MissileMover.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation::Movement {

class EffectMissileMover final : public MissileMover {
 public:
  EffectMissileMover(Platform::Ecs::EntityManager& manager, const Data::CatalogSet& catalogs) noexcept
      : m_manager(manager), m_catalogs(catalogs) {}

  bool IsFlying(const EntityManager& manager, Entity e) override;
  // Writes the mover record only: the launch has already held the unit's own movement, turning
  // and weapons, and the mover system releases them when the missile lands.
  void Launch(Entity flying, const Data::EffectLaunchMissile& effect, const MissileLaunch& launch,
              Common::FixedPointMath::FRandom& random) override;
  std::optional<SearchState> Search(Entity missile) override;
  void SetAreaSearchHit(Entity missile) override;

 private:
  Platform::Ecs::EntityManager& m_manager;
  const Data::CatalogSet& m_catalogs;
};

}  // namespace VORN::Engine::Simulation::Movement
