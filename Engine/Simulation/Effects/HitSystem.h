#pragma once
// HitSystem turns entities that carry a hit record into an effect once they come within reach
// of their target: 0.1 (in single precision) on the ground plane. The entity is removed, and
// the effect queued, in the same admitted tick; both run in that tick's drain, removal first.
// A record whose target unit is gone or dead only removes its entity.
//
// Missiles do not arrive this way (their movers queue the impact); the records are for any
// producer that wants a plain homing hit. HitUnit and HitLocation build them.

#include <cstdint>
#include <vector>

#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/Bootstrap.h"

namespace VORN::Engine::Simulation {

class ActionSystem;

struct HitTargetComponent {
  enum class TargetType : std::int32_t { None = 0, Unit = 1, Location = 2 };

  TargetType Type = TargetType::None;  // None once its effect was queued
  EffectCaster Caster;
  Entity TargetEntity;
  Components::PositionComponent TargetLocation;
  std::int32_t EffectId = 0;
  Entity EffectSource;
};

class HitSystem : public Bootstrap::DeterministicComponentSystemWithInitializer {
 public:
  // Squared ground distance below which a hit lands: 0.1 in single precision, squared.
  static constexpr std::int64_t HitThresholdRaw = 429496736;

  static HitTargetComponent HitUnit(const EffectCaster& caster, Entity target, std::int32_t effectId, Entity effectSource);
  static HitTargetComponent HitLocation(const EffectCaster& caster, FVector target, std::int32_t effectId, Entity effectSource);

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnDeterministicUpdate() override;

 private:
  ActionSystem* m_actionSystem = nullptr;
  Platform::Ecs::EntityQuery m_query;
  std::vector<Platform::Ecs::Entity> m_hitList;  // this tick's missiles, reused between ticks
};

}  // namespace VORN::Engine::Simulation
