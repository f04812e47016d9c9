#pragma once
// SharedDataSystem: the first system of the simulation group. It holds the loaded level, the
// host's presentation managers and switches, and the simulation's one random stream; its update
// does nothing. When its world is destroyed the level drops its host callbacks and the system
// lets go of the level and the managers.
//
// The managers belong to the level host (the level scene); this system only keeps pointers to
// them, typed by the classes the presentation, the host, the UI and the terrain define. A
// manager the host does not have (every headless game) is null.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Engine/Simulation/World/Bootstrap.h"
#include "math/FRandom.h"

namespace VORN::ZQ_AnimationSystem {
class GpuAnimationManager;
class ParticleManager;
class LineAnimationManager;
class PropModelManager;
class SpriteManager;
}
namespace VORN::ZQ_WeatherSystem {
class WeatherManager;
}

namespace VORN::Engine {
namespace Presentation {
using GpuAnimationManager = ZQ_AnimationSystem::GpuAnimationManager;
using ParticleManager = ZQ_AnimationSystem::ParticleManager;
using LineAnimationManager = ZQ_AnimationSystem::LineAnimationManager;
class SoundManager;
using PropModelManager = ZQ_AnimationSystem::PropModelManager;
using SpriteManager = ZQ_AnimationSystem::SpriteManager;
using WeatherManager = ZQ_WeatherSystem::WeatherManager;
class LineRenderingManager;
class DotRenderingManager;
}  // namespace Presentation
namespace Host {
class CameraController;
class SelectionController;
}  // namespace Host
namespace Ui {
class UiManager;
}
namespace Terrain {
class TerrainIo;
}
}  // namespace VORN::Engine

namespace VORN::Engine::Simulation {

class SharedData;
class AreaSearchDebugDraw;
class RegionOutlines;
class TerrainQueries;

// What the level host hands world creation: the level data, the seed, the fourteen managers and
// controllers in the order the host passes them, and the host's switches that systems read once
// when the world is built.
struct HostServices {
  std::shared_ptr<Simulation::SharedData> SharedData;
  std::int32_t RandomSeed = 0;  // the level's random seed
  Presentation::GpuAnimationManager* GpuAnimationManager = nullptr;
  Presentation::ParticleManager* ParticleAnimationManager = nullptr;
  Presentation::LineAnimationManager* BeamAnimationManager = nullptr;
  Presentation::SoundManager* SoundManager = nullptr;
  Presentation::PropModelManager* PropModelManager = nullptr;
  Presentation::SpriteManager* SpriteManager = nullptr;
  Ui::UiManager* UiManager = nullptr;
  Host::SelectionController* SelectionController = nullptr;
  Host::CameraController* CameraController = nullptr;
  Terrain::TerrainIo* TerrainIo = nullptr;
  Presentation::WeatherManager* WeatherManager = nullptr;
  Presentation::LineRenderingManager* LineRenderingManager = nullptr;
  // The drawn regions' outlines (the presentation's RegionRenderingManager), which the region
  // system refills every tick.
  Simulation::RegionOutlines* RegionRenderingManager = nullptr;
  Presentation::DotRenderingManager* DotRenderingManager = nullptr;
  // Where the grid's area searches draw while DebugToggle::DrawAllAreaSearch is on: the host's
  // debug drawer; null draws nothing.
  Simulation::AreaSearchDebugDraw* AreaSearchDebugDraw = nullptr;
  // The level's tile map, which the evaluators' terrain queries read (world creation builds it
  // from the level's terrain text before the first tick); null: the level has no terrain.
  const Simulation::TerrainQueries* Terrain = nullptr;
  // The systems the host fills slots with (Bootstrap::FillSlot); none for a game no host made,
  // whose every slot keeps its placeholder.
  Bootstrap::SlotFactories SlotFactories;
  // --- The host's switches (all off for a game no host made)
  bool UseGridGraph = false;                  // path finding on the level's grid graph
  bool NoBrackMoor = false;                   // the level runs outside the game's meta layer
  bool DisableNavmeshObstaclesInRvo = false;  // with NoBrackMoor: no graph outlines in avoidance
};

class SharedDataSystem final : public Bootstrap::BasicSimulationSystemWithInitializer {
 public:
  using FRandom = Common::FixedPointMath::FRandom;
  // Sets the GPU animation manager's simple-shadow switch and lets it choose the unit shadows;
  // called by Initialize when the host has that manager.
  using ShadowModeFn = std::function<void(Presentation::GpuAnimationManager& manager, bool useSimpleShadows)>;
  static void SetShadowMode(ShadowModeFn apply);

  using BasicSimulationSystemWithInitializer::Initialize;
  // Stores the level data and the managers and seeds Random from the seed.
  void Initialize(const HostServices& services);
  bool IsInitialized() const noexcept { return m_random.has_value(); }

  const std::shared_ptr<Simulation::SharedData>& SharedData() const noexcept { return m_services.SharedData; }
  const HostServices& Services() const noexcept { return m_services; }
  Ui::UiManager* UiManager() const noexcept { return m_services.UiManager; }
  // The simulation's one random stream. Raises std::logic_error before Initialize.
  FRandom& Random();
  // The stream without drawing from it (null before Initialize): for hashes of the state.
  const FRandom* PeekRandom() const noexcept { return m_random ? &*m_random : nullptr; }

 protected:
  void InitializeCrossReferences(Bootstrap::GameWorld&) override {}
  // Teardown: the level drops its host callbacks, then every reference but the stream goes.
  void CleanupCrossReferences() override;
  void OnUpdate() override {}

 private:
  HostServices m_services;
  std::optional<FRandom> m_random;
};

}  // namespace VORN::Engine::Simulation
