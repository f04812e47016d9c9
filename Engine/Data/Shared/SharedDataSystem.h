#pragma once
// The first system of the simulation world: it does no per-tick work, it holds the level's
// shared data, the level's deterministic random generator and the presentation managers of the
// level scene, so that every other system reaches them through one lookup.
//
// The managers belong to the level scene; this system only keeps pointers to them. Their types
// come with the presentation, the host and the UI; here they are only named.

#include <functional>
#include <memory>
#include <optional>

#include "Engine/Data/Shared/SharedData.h"
#include "math/FRandom.h"
#include "platform/ecs/System.h"

namespace VORN::Engine {
namespace Presentation {
class GpuAnimationManager;
class ParticleManager;
class LineAnimationManager;
class SoundManager;
class PropModelManager;
class SpriteManager;
class WeatherManager;
class LineRenderingManager;
class RegionRenderingManager;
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

// The level-loading form of the shared data system, standing on the entity-component framework
// alone. The worlds' own system (Engine/Simulation/World/SharedDataSystem.h) is the one the game
// runs; this one lives in the data namespace so that the two never share a name.
namespace VORN::Engine::Data {

// A system with a second initializer: the world's Initialize(world) only sets up the cross
// references, which the system's own initializer follows.
class BasicSimulationSystemWithInitializer : public Platform::Ecs::ComponentSystem {
 public:
  void Initialize(Platform::Ecs::World& world) { InitializeCrossReferences(world); }

 protected:
  virtual void InitializeCrossReferences(Platform::Ecs::World& world) = 0;
  virtual void CleanupCrossReferences() = 0;
};

class SharedDataSystem final : public BasicSimulationSystemWithInitializer {
 public:
  using FRandom = Common::FixedPointMath::FRandom;
  // Sets the GPU animation manager's simple-shadow switch and lets it choose the unit shadows
  // (the manager comes with the presentation; until it is installed nothing happens).
  using ShadowModeFn = std::function<void(Presentation::GpuAnimationManager& manager, bool useSimpleShadows)>;
  static void SetShadowMode(ShadowModeFn apply);

  using BasicSimulationSystemWithInitializer::Initialize;
  void Initialize(std::shared_ptr<Simulation::SharedData> sharedData, Presentation::GpuAnimationManager* gpuAnimationManager,
                  Presentation::ParticleManager* particleAnimationManager,
                  Presentation::LineAnimationManager* beamAnimationManager, Presentation::SoundManager* soundManager,
                  Presentation::PropModelManager* propModelManager, Presentation::SpriteManager* spriteManager,
                  Ui::UiManager* uiManager, Host::SelectionController* selectionController,
                  Host::CameraController* cameraController, Terrain::TerrainIo* terrainIo,
                  Presentation::WeatherManager* weatherManager, Presentation::LineRenderingManager* lineRenderingManager,
                  Presentation::RegionRenderingManager* regionRenderingManager,
                  Presentation::DotRenderingManager* dotRenderingManager);

  std::shared_ptr<Simulation::SharedData> SharedData;
  Presentation::GpuAnimationManager* GpuAnimationManager = nullptr;
  Host::CameraController* CameraController = nullptr;
  Presentation::ParticleManager* ParticleAnimationManager = nullptr;
  Presentation::LineAnimationManager* BeamAnimationManager = nullptr;
  Presentation::SoundManager* SoundManager = nullptr;
  Presentation::PropModelManager* PropModelManager = nullptr;
  Presentation::SpriteManager* SpriteManager = nullptr;
  Ui::UiManager* UiManager = nullptr;
  Host::SelectionController* SelectionController = nullptr;
  std::optional<FRandom> Random;
  Terrain::TerrainIo* TerrainIo = nullptr;
  Presentation::WeatherManager* WeatherManager = nullptr;
  Presentation::LineRenderingManager* LineRenderingManager = nullptr;
  Presentation::RegionRenderingManager* RegionRenderingManager = nullptr;
  Presentation::DotRenderingManager* DotRenderingManager = nullptr;

 protected:
  // Teardown: the shared data drops its host callbacks, then every reference but Random goes.
  void OnDestroy() override;
  void OnUpdate() override {}
  void InitializeCrossReferences(Platform::Ecs::World&) override {}
  void CleanupCrossReferences() override {}
};

}  // namespace VORN::Engine::Data
