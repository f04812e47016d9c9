/*
 * Keeps the host's services and the random stream seeded from them for one world, and passes the
 * level's shadow choice to a hook that all instances in the process share.
 */
#include "Engine/Simulation/World/SharedDataSystem.h"

#include <stdexcept>

#include "Engine/Data/Shared/SharedData.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Simulation {
namespace {

SharedDataSystem::ShadowModeFn& ShadowMode() {
  static SharedDataSystem::ShadowModeFn apply;
  return apply;
}

}  // namespace

void SharedDataSystem::SetShadowMode(ShadowModeFn apply) { ShadowMode() = std::move(apply); }

void SharedDataSystem::Initialize(const HostServices& services) {
  m_services = services;
  m_random.emplace(services.RandomSeed);
  const Simulation::SharedData* level = m_services.SharedData.get();
  const bool simpleShadows = level != nullptr && level->GraphicsSettings != nullptr && level->GraphicsSettings->use_simple_shadows();
  // With no level or no graphics settings simpleShadows is false, and the hook still runs.
  if (m_services.GpuAnimationManager != nullptr && ShadowMode()) ShadowMode()(*m_services.GpuAnimationManager, simpleShadows);
}

void SharedDataSystem::CleanupCrossReferences() {
  if (m_services.SharedData) m_services.SharedData->Dispose();
  // Clearing comes after Dispose, which needs the level still held; m_random stays usable.
  m_services = HostServices{};
}

SharedDataSystem::FRandom& SharedDataSystem::Random() {
  if (!m_random) throw std::logic_error("SharedDataSystem.Random is read before the level data is set.");
  return *m_random;
}

}  // namespace VORN::Engine::Simulation
