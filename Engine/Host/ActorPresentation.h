#pragma once
// ActorPresentation: what the level host adds to a game it draws so that the actor events the
// simulation queues become renderer calls: one recording manager per resource kind (they stand
// in for the drawing managers and keep a log of every call), the scene's sound manager, the
// actor dispatch over the game's actor system and presentation world, and the unit facts that
// actor expressions read. Given the scene's GPU animation manager, the GPU-animated models go to
// it instead of the recording manager of that kind (through a forwarding recorder, so that the
// trace still shows their calls); the other kinds stay recording.
//
// Lifetimes: the host creates this before the game (the presentation systems it hands the slot
// factories to are built with the same renderers), installs the dispatch once the game exists,
// and tears down in the opposite order: Uninstall before the game's worlds are disposed, this
// object after them, since the worlds' systems keep pointers to the renderers. The sound
// manager belongs to the scene and must outlive this object. Main thread only.
//
// Tracing: for the first N rendered frames after Install, every actor event the dispatch takes
// or makes and every renderer call of the frame go to the trace sink, one line each, in the
// order they happened (the renderer calls of a frame after its events, since the renderers run
// in the animation pass that follows the dispatch):
//   frame 3 event UnitSpawn entity 12:1 unitType 4 -> SimulationEntity 12:1
//   frame 3 gpu SpawnNewUnit(0, 0, (1, 0, 2), (0, 0, 0, 1), (1, 1, 1), false, (1, 1, 1)) -> 1

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Recording/RecordingManagers.h"
#include "Animation/Recording/TracedGpuUnits.h"
#include "Animation/Recording/TracedUnits.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorUnitFacts.h"
#include "Engine/Simulation/World/Bootstrap.h"

namespace VORN::ZQ_AnimationSystem {
class GpuAnimationManager;
class LineAnimationManager;
class ParticleManager;
class PropModelManager;
class SpriteManager;
}

namespace VORN::Engine::Simulation {
class HeadlessGame;
class SharedData;
}

namespace VORN::Engine::Presentation {
class ModelActorAnimationSystem;
}

namespace VORN::Engine::QVBridge {

// The drawing managers a drawn game hands its units to, one per resource kind; a kind without
// one goes to the recording manager of ActorPresentation::Managers.
struct DrawnUnitManagers {
  ZQ_AnimationSystem::GpuAnimationManager* Gpu = nullptr;
  ZQ_AnimationSystem::LineAnimationManager* Beams = nullptr;
  ZQ_AnimationSystem::ParticleManager* Particles = nullptr;
  ZQ_AnimationSystem::PropModelManager* Props = nullptr;
  ZQ_AnimationSystem::SpriteManager* Sprites = nullptr;

  // Removes every unit of every given manager (their loaded models stay).
  void ClearUnits() const;
  // The frame's work of every given manager: loading, animation, the removal passes and the
  // draws; `deltaTime` advances the animated sprites.
  void Update(float deltaTime) const;
};

class ActorPresentation {
 public:
  using TraceSink = std::function<void(std::string_view line)>;

  // The given managers must outlive this object.
  ActorPresentation(Presentation::SoundManager* sound, const DrawnUnitManagers& drawn);
  explicit ActorPresentation(Presentation::SoundManager* sound, ZQ_AnimationSystem::GpuAnimationManager* gpu = nullptr)
      : ActorPresentation(sound, DrawnUnitManagers{gpu}) {}
  ~ActorPresentation();
  ActorPresentation(const ActorPresentation&) = delete;
  ActorPresentation& operator=(const ActorPresentation&) = delete;

  // --- The renderers, one per resource kind (any presentation system may be given them)
  ZQ_AnimationSystem::RecordingManagerSet Managers;
  const Presentation::ActorRenderers& Renderers() const noexcept { return m_renderers; }
  // The drawing manager of the GPU-animated models; null: they go to Managers.Gpu.
  ZQ_AnimationSystem::GpuAnimationManager* GpuManager() const noexcept { return m_drawn.Gpu; }
  const DrawnUnitManagers& Drawn() const noexcept { return m_drawn; }

  // Appends the factories of the presentation slots of the actors (timers, cleanup, model
  // animation), the last two built with Renderers(). The model animation clears the renderers
  // of what an earlier level left at its first update.
  void AppendSlotFactories(Simulation::Bootstrap::SlotFactories& factories);

  // Creates the dispatch over the game's actor system and presentation world, sets its peers
  // from the presentation world's slots and installs it (which loads the level's actors). The
  // recording renderers first "load" the models the level's actors name, so that the actors
  // find them: each kind gets the resource names of that kind in catalog order, each once (the
  // GPU manager starts loading those it does not hold yet).
  // `services` are what the actions reach of the host (clips, editor mode, camera).
  void Install(Simulation::HeadlessGame& game, const Presentation::ActorActionServices& services = {});
  // Takes the dispatch out of the actor system and destroys it; nothing when not installed.
  void Uninstall();
  Presentation::ActorDispatch* Dispatch() noexcept { return m_dispatch.get(); }

  // Traces the next `frames` rendered frames to `sink` (0: none).
  void TraceFrames(std::int32_t frames, TraceSink sink);
  // Called after each rendered frame's presentation update: writes the frame's renderer calls
  // while tracing, and empties the managers' call logs.
  void EndFrame();

 private:
  void LoadLevelModels(const Simulation::SharedData& level);
  void TraceLine(const std::string& line) const;

  DrawnUnitManagers m_drawn;
  // In front of each given drawing manager, so that traces show its calls.
  std::unique_ptr<ZQ_AnimationSystem::TracedGpuUnits> m_gpuTrace;
  std::unique_ptr<ZQ_AnimationSystem::TracedLineUnits> m_beamTrace;
  std::unique_ptr<ZQ_AnimationSystem::TracedParticleUnits> m_particleTrace;
  std::unique_ptr<ZQ_AnimationSystem::TracedPropModelUnits> m_propTrace;
  std::unique_ptr<ZQ_AnimationSystem::TracedSpriteUnits> m_spriteTrace;
  // The traces above in that order, null where there is none (a fixed list: the frame's end
  // walks it without allocating).
  std::array<ZQ_AnimationSystem::CallTrace*, 5> Traces() const noexcept;
  Presentation::ActorRenderers m_renderers;
  std::unique_ptr<Presentation::ActorUnitFacts> m_unitFacts;
  std::unique_ptr<Presentation::ActorDispatch> m_dispatch;
  Simulation::ActorSystem* m_system = nullptr;  // the one the dispatch is installed in
  Presentation::ModelActorAnimationSystem* m_animation = nullptr;  // the one that takes the dispatch's clip changes
  TraceSink m_trace;
  std::int32_t m_traceFrames = 0;  // frames still to trace
  std::int64_t m_frame = 0;        // rendered frames since Install, from 1 during a frame
};

}  // namespace VORN::Engine::QVBridge
