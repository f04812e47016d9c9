/*
 * Connects missile effects to the mover component: Launch fills a MoverComponent and stores it on
 * the flying entity, after which Search reads its state and SetAreaSearchHit flags a hit. The
 * class holds no flight state of its own; everything lives in the component. Calls on an entity
 * that is gone or has no mover do nothing or report no flight.
 */
#include "Engine/Simulation/Movement/EffectMissileMover.h"

#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Simulation/Movement/MovementComponents.h"

namespace VORN::Engine::Simulation::Movement {

namespace {

// Existence is tested first, so the component lookup never runs for a destroyed entity.
bool HasMover(const EntityManager& manager, Entity e) {
  return manager.Exists(e) && manager.HasComponent<MoverComponent>(e);
}

}  // namespace

bool EffectMissileMover::IsFlying(const EntityManager& manager, Entity e) {
  return HasMover(manager, e) && manager.GetComponentData<MoverComponent>(e).IsActive();
}

void EffectMissileMover::Launch(Entity flying, const Data::EffectLaunchMissile& effect, const MissileLaunch& launch,
                                Common::FixedPointMath::FRandom& random) {
  if (!HasMover(m_manager, flying)) return;
  // The definition stays null when MoverId is 0, when there is no mover catalog or when the lookup
  // finds nothing; all three fall back to the plain mover flying at launch.Speed.
  const Data::MoverInfo* definition =
      launch.MoverId != 0 && m_catalogs.Movers != nullptr ? m_catalogs.Movers->Get(launch.MoverId) : nullptr;
  MoverComponent mover;
  if (definition != nullptr) {
    mover = MoverComponent::New(effect, launch.Caster, launch.Source, launch.StartLocation, launch.LaunchOffset, launch.Target,
                                launch.LastTargetLocation, launch.TargetOffset, launch.ImpactEffectId, launch.AreaSearchEffectId,
                                launch.DeathType, *definition, random, launch.UnitOrLocation, launch.ArriveOnSearchHit,
                                launch.DynamicSearchArea, m_manager);
    // This overload of New takes no launch effect, so it is set afterwards; the other one receives
    // it as an argument.
    mover.LaunchEffect = launch.LaunchEffectId;
  } else {
    mover = MoverComponent::New(launch.Caster, launch.StartLocation, launch.LaunchOffset, launch.Target, launch.Source,
                                launch.LastTargetLocation, launch.TargetOffset, launch.LaunchEffectId, launch.ImpactEffectId,
                                launch.AreaSearchEffectId, launch.DeathType, launch.Speed, launch.UnitOrLocation,
                                launch.ArriveOnSearchHit, launch.DynamicSearchArea);
  }
  // Replaces the whole component, so nothing from an earlier flight carries over.
  m_manager.SetComponentData(flying, mover);
}

// An empty result means the missile is not flying; otherwise the caller gets a snapshot that does
// not follow later movement.
std::optional<MissileMover::SearchState> EffectMissileMover::Search(Entity missile) {
  if (!IsFlying(m_manager, missile)) return std::nullopt;
  const MoverComponent& mover = m_manager.GetComponentData<MoverComponent>(missile);
  return SearchState{static_cast<bool>(mover.DynamicSearchArea), static_cast<bool>(mover.ArriveOnSearchHit), mover.NewLocation,
                     mover.LastLocation};
}

void EffectMissileMover::SetAreaSearchHit(Entity missile) {
  if (!IsFlying(m_manager, missile)) return;
  // This is a copy, so the flag takes effect only through the SetComponentData below. In
  // MissileFlight all four kinds of move report arrival once AreaSearchHit is set, however far the
  // target still is.
  MoverComponent mover = m_manager.GetComponentData<MoverComponent>(missile);
  mover.AreaSearchHit = true;
  m_manager.SetComponentData(missile, mover);
}

}  // namespace VORN::Engine::Simulation::Movement
