#include "Engine/Simulation/World/SharedDataSystem.h"

#include <stdexcept>

namespace VORN::Engine::Simulation {

void SharedDataSystem::Initialize(const HostServices& services) {
  m_services = services;
  m_random.emplace(services.RandomSeed);
}

Common::FixedPointMath::FRandom& SharedDataSystem::Random() {
  if (!m_random) throw std::logic_error("SharedDataSystem.Random is read before the level data is set.");
  return *m_random;
}

}  // namespace VORN::Engine::Simulation
