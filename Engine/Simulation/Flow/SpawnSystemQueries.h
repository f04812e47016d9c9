#pragma once
// The wave state that formulas and validators read (wave_started), answered by the world's
// spawn system. Holds the system by reference: it lives as long as the world.

#include "Engine/Simulation/Evaluation/WorldQueries.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"

namespace VORN::Engine::Simulation {

class SpawnSystemQueries final : public SpawnQueries {
 public:
  explicit SpawnSystemQueries(const SpawnSystem& spawn) noexcept : m_spawn(spawn) {}
  // The current wave's id, 0 when there is none.
  std::int32_t CurrentWaveId() const override { return m_spawn.CurrentWaveId(); }
  SpawnStatus Status() const override { return m_spawn.Status; }

 private:
  const SpawnSystem& m_spawn;
};

}  // namespace VORN::Engine::Simulation
