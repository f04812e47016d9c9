/*
 * Compares, on each update, the position of entities holding a hit record with their target, and
 * on a hit queues the entity's removal and an effect. HitUnit and HitLocation only fill a record;
 * it works once it sits on an entity that also has a position, since the query asks for both
 * components. The update edits its own copy of the record, writes it back and leaves the rest to
 * ActionSystem's queues.
 */
#include "Engine/Simulation/Effects/HitSystem.h"

#include "Engine/Simulation/Actions/ActionSystem.h"

namespace VORN::Engine::Simulation {

namespace {

using namespace Components;
using Platform::Ecs::ComponentType;

// Height is left out, so an entity at y 5 straight above its target has distance 0. The result
// stays squared: offsets of 3 and 4 give 25, not 5.
FP SquaredGroundDistance(FVector a, FVector b) {
  const FP dx = a.x - b.x;
  const FP dz = a.z - b.z;
  return dx * dx + dz * dz;
}

}  // namespace

HitTargetComponent HitSystem::HitUnit(const EffectCaster& caster, Entity target, std::int32_t effectId, Entity effectSource) {
  HitTargetComponent hit;
  hit.Type = HitTargetComponent::TargetType::Unit;
  hit.Caster = caster;
  hit.TargetEntity = target;
  hit.TargetLocation = PositionComponent(FVector::zero());
  hit.EffectId = effectId;
  hit.EffectSource = effectSource;
  return hit;
}

HitTargetComponent HitSystem::HitLocation(const EffectCaster& caster, FVector target, std::int32_t effectId, Entity effectSource) {
  HitTargetComponent hit;
  hit.Type = HitTargetComponent::TargetType::Location;
  hit.Caster = caster;
  hit.TargetLocation = PositionComponent(target);
  hit.EffectId = effectId;
  hit.EffectSource = effectSource;
  return hit;
}

void HitSystem::OnCreate() {
  DeterministicComponentSystemWithInitializer::OnCreate();
  m_query = GetEntityQuery({ComponentType::ReadWrite<PositionComponent>(), ComponentType::ReadWrite<HitTargetComponent>()});
}

void HitSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) { m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>(); }

void HitSystem::CleanupCrossReferences() { m_actionSystem = nullptr; }

void HitSystem::OnDeterministicUpdate() {
  if (m_actionSystem == nullptr) return;
  Platform::Ecs::EntityManager& manager = EntityManager();
  const FP threshold = FP::FromRaw(HitThresholdRaw);
  // The matches are copied into a list first, so the loop runs over a fixed set while records are
  // written back.
  m_query.ToEntityArray(m_hitList);
  for (const Entity e : m_hitList) {
    HitTargetComponent hit = manager.GetComponentData<HitTargetComponent>(e);
    const FVector p = manager.GetComponentData<PositionComponent>(e).Value;
    switch (hit.Type) {
      case HitTargetComponent::TargetType::Location:
        if (SquaredGroundDistance(hit.TargetLocation.Value, p) < threshold) {
          hit.Type = HitTargetComponent::TargetType::None;
          m_actionSystem->EnqueueRemoveUnitAction(e, e);
          // The effect is aimed at the entity's own position p, which can lie slightly off
          // TargetLocation.
          m_actionSystem->EnqueueEffect(hit.EffectId, hit.Caster, hit.EffectSource, p);
        }
        break;
      case HitTargetComponent::TargetType::Unit: {
        const Entity target = hit.TargetEntity;
        // Existence is tested before the component lookups that depend on it. A target without a
        // position or stats counts as dead.
        const bool alive = manager.Exists(target) && manager.HasComponent<PositionComponent>(target) &&
                           manager.HasComponent<UnitStatsComponent>(target) && !manager.GetComponentData<UnitStatsComponent>(target).Dead();
        if (!alive) {
          // Only the removal: the record stays until its entity goes.
          hit.Type = HitTargetComponent::TargetType::None;
          m_actionSystem->EnqueueRemoveUnitAction(e, e);
        } else if (SquaredGroundDistance(manager.GetComponentData<PositionComponent>(target).Value, p) < threshold) {
          hit.Type = HitTargetComponent::TargetType::None;
          m_actionSystem->EnqueueRemoveUnitAction(e, e);
          m_actionSystem->EnqueueEffect(hit.EffectId, hit.Caster, hit.EffectSource, target);
        }
        break;
      }
      case HitTargetComponent::TargetType::None:
        break;
    }
    // hit is a copy, so this write is what makes None stick. Without it, a record still present at
    // the next update would queue its actions again.
    manager.SetComponentData(e, hit);
  }
}

}  // namespace VORN::Engine::Simulation
