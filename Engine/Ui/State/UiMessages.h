#pragma once
// The one-shot notices the simulation posts for the HUD during a tick: a unit died, a gold
// effect paid out, a wave was called early, a wave started. The HUD reads them once per
// rendered frame and then clears them.

#include <cstdint>

#include "Engine/Simulation/Components/Components.h"
#include "math/FP.h"
#include "platform/ecs/Entity.h"

namespace VORN::Engine::Ui {

struct UnitDeathMessage {
  Platform::Ecs::Entity E;
  Simulation::Components::PositionComponent Position;
  Common::FixedPointMath::FP Bounty;
};

struct AddGoldEffectMessage {
  Platform::Ecs::Entity E;
  Simulation::Components::PositionComponent Position;
  Common::FixedPointMath::FP GoldAmount;
};

struct CallWaveMessage {
  std::int32_t AddedGold = 0;  // 0 when the message is about mana
  std::int32_t AddedMane = 0;  // 0 when the message is about gold
};

struct WaveStartMessage {
  std::int32_t WaveId = 0;
  bool StartByCallWave = false;
};

}  // namespace VORN::Engine::Ui
