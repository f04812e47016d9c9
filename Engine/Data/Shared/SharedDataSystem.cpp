/*
 * Gives a level's systems one place to reach its shared data, random generator and presentation
 * managers. Initialize takes shared ownership of the data, seeds the generator from it, stores the
 * manager pointers and applies the shadow setting through a hook shared by the whole process. That
 * hook has to be installed with SetShadowMode beforehand to have an effect. OnDestroy first strips
 * the host callbacks from the data and then lets go of the references.
 */
#include "Engine/Data/Shared/SharedDataSystem.h"

#include <stdexcept>

namespace VORN::Engine::Data {
namespace {

// A function-local static is constructed on first use, so the hook can be installed even during
// another unit's static initialisation.
SharedDataSystem::ShadowModeFn& ShadowMode() {
  static SharedDataSystem::ShadowModeFn apply;
  return apply;
}

}  // namespace

// Replaces the hook for later Initialize calls; systems already initialized are not revisited. An
// empty function uninstalls it.
void SharedDataSystem::SetShadowMode(ShadowModeFn apply) { ShadowMode() = std::move(apply); }

void SharedDataSystem::Initialize(std::shared_ptr<Simulation::SharedData> sharedData,
                                  Presentation::GpuAnimationManager* gpuAnimationManager,
                                  Presentation::ParticleManager* particleAnimationManager,
                                  Presentation::LineAnimationManager* beamAnimationManager,
                                  Presentation::SoundManager* soundManager, Presentation::PropModelManager* propModelManager,
                                  Presentation::SpriteManager* spriteManager, Ui::UiManager* uiManager,
                                  Host::SelectionController* selectionController, Host::CameraController* cameraController,
                                  Terrain::TerrainIo* terrainIo, Presentation::WeatherManager* weatherManager,
                                  Presentation::LineRenderingManager* lineRenderingManager,
                                  Presentation::RegionRenderingManager* regionRenderingManager,
                                  Presentation::DotRenderingManager* dotRenderingManager) {
  // The seed below and the teardown need the data; the callers always pass it.
  if (!sharedData) throw std::invalid_argument("The shared data system needs the level's shared data");
  // The parameter is null after this move, so everything below has to read the field.
  SharedData = std::move(sharedData);
  GpuAnimationManager = gpuAnimationManager;
  ParticleAnimationManager = particleAnimationManager;
  BeamAnimationManager = beamAnimationManager;
  SoundManager = soundManager;
  PropModelManager = propModelManager;
  SpriteManager = spriteManager;
  UiManager = uiManager;
  SelectionController = selectionController;
  // RandomSeed must already hold its final value, as a later change does not reach the generator.
  // Initializing again restarts the sequence.
  Random.emplace(FRandom::New(SharedData->RandomSeed));
  CameraController = cameraController;
  TerrainIo = terrainIo;
  WeatherManager = weatherManager;
  LineRenderingManager = lineRenderingManager;
  RegionRenderingManager = regionRenderingManager;
  DotRenderingManager = dotRenderingManager;
  // A level without graphics settings gets false, the full shadow mode.
  const bool simpleShadows = SharedData->GraphicsSettings != nullptr && SharedData->GraphicsSettings->use_simple_shadows();
  if (GpuAnimationManager != nullptr && ShadowMode()) ShadowMode()(*GpuAnimationManager, simpleShadows);
}

void SharedDataSystem::OnDestroy() {
  // Other owners may keep the data alive after this system releases it, so the callbacks are cut
  // explicitly. The null test covers a system that was never initialized.
  if (SharedData) SharedData->Dispose();
  SharedData = nullptr;
  // The managers are only forgotten here, not deleted, because this system does not own them.
  GpuAnimationManager = nullptr;
  CameraController = nullptr;
  ParticleAnimationManager = nullptr;
  BeamAnimationManager = nullptr;
  SoundManager = nullptr;
  PropModelManager = nullptr;
  SpriteManager = nullptr;
  UiManager = nullptr;
  SelectionController = nullptr;
  TerrainIo = nullptr;
  WeatherManager = nullptr;
  LineRenderingManager = nullptr;
  RegionRenderingManager = nullptr;
  DotRenderingManager = nullptr;
}

}  // namespace VORN::Engine::Data
