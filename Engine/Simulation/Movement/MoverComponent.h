#pragma once
// The records of one mover update: pending impacts and kills, in-flight searches and
// navigation-mesh proposals. The mover itself (MoverComponent) is with the other movement
// records every unit carries.

#include <cstdint>

#include "Engine/Simulation/Movement/MovementComponents.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Simulation::Movement {

// What one mover update hands to the action queue once its flight jobs are done.
enum class PendingEffectType : std::int32_t { Impact = 0, Kill = 1 };

struct PendingEffect {
  PendingEffectType Type = PendingEffectType::Impact;
  std::int32_t LaunchEffect = 0;
  std::int32_t ImpactEffect = 0;
  EffectCaster Caster;
  Platform::Ecs::Entity Source;  // the missile unit
  Simulation::Target Target;
  Bool UnitOrLocation;
  FVector TargetLocation;  // where the missile arrived

  static PendingEffect Kill(Platform::Ecs::Entity missile) noexcept {
    PendingEffect kill;
    kill.Type = PendingEffectType::Kill;
    kill.Source = missile;
    return kill;
  }
};

struct AreaSearchEffect {
  std::int32_t EffectId = 0;
  EffectCaster Caster;
  Platform::Ecs::Entity Source;  // the missile unit
  Simulation::Target Target;
};

struct PointQueryData {
  FVector OriginalPosition;
  FVector UpdatedPosition;
};

}  // namespace VORN::Engine::Simulation::Movement
