#pragma once
// SharedDataSystem: the first system of the simulation group. It holds the loaded level and the
// host's presentation managers, and the simulation's one random stream; its update does
// nothing. When its world is destroyed it releases the level data and drops the managers.

#include <cstdint>
#include <memory>
#include <optional>

#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FRandom.h"

namespace VORN::Engine::Simulation {

// The level data and the fourteen managers and controllers of the host, in the order the host
// passes them. The level data stays opaque here: the loader owns its type, and the systems that
// read catalogs take it from SharedData(). A manager the host does not have (a headless run) is
// null.
struct HostServices {
  std::shared_ptr<const void> SharedData;
  std::int32_t RandomSeed = 0;  // the level's random seed
  void* GpuAnimationManager = nullptr;
  void* ParticleAnimationManager = nullptr;
  void* BeamAnimationManager = nullptr;
  void* SoundManager = nullptr;
  void* PropModelManager = nullptr;
  void* SpriteManager = nullptr;
  void* UiManager = nullptr;
  void* SelectionController = nullptr;
  void* CameraController = nullptr;
  void* TerrainIo = nullptr;
  void* WeatherManager = nullptr;
  void* LineRenderingManager = nullptr;
  void* RegionRenderingManager = nullptr;
  void* DotRenderingManager = nullptr;
};

class SharedDataSystem final : public Bootstrap::BasicSimulationSystemWithInitializer {
 public:
  using BasicSimulationSystemWithInitializer::Initialize;
  // Stores the level data and the managers and seeds Random from the level's seed.
  void Initialize(const HostServices& services);
  bool IsInitialized() const noexcept { return m_random.has_value(); }

  const std::shared_ptr<const void>& SharedData() const noexcept { return m_services.SharedData; }
  const HostServices& Services() const noexcept { return m_services; }
  void* UiManager() const noexcept { return m_services.UiManager; }
  // The simulation's one random stream. Raises std::logic_error before Initialize.
  Common::FixedPointMath::FRandom& Random();

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld&) override {}
  void CleanupCrossReferences() override { m_services = HostServices{}; }
  void OnUpdate() override {}

 private:
  HostServices m_services;
  std::optional<Common::FixedPointMath::FRandom> m_random;
};

}  // namespace VORN::Engine::Simulation
