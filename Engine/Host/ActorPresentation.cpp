/*
 * Connects a simulation's actor events to renderers and logs the resulting calls on request. The
 * constructor picks one renderer per resource kind: a tracing wrapper around a drawing manager
 * where one is given, otherwise the recording manager in Managers. AppendSlotFactories hands those
 * renderers to the presentation systems before the game exists, and Install later builds the
 * dispatch on the game's actor system. Each frame the dispatch reports its events, then EndFrame
 * writes and empties the call logs. The systems and the dispatch hold raw pointers into this
 * object, so Uninstall must detach them while the game's worlds still exist.
 */
#include "Engine/Host/ActorPresentation.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "Animation/Beams/LineAnimationManager.h"
#include "Animation/Effects/ParticleManager.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Animation/Props/PropModelManager.h"
#include "Animation/Sprites/SpriteManager.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Actors/ActorCleanupSystem.h"
#include "Engine/Presentation/Actors/ActorTimerSystem.h"
#include "Engine/Presentation/Actors/ModelActorAnimationSystem.h"
#include "Engine/Presentation/Actors/RecordingRenderers.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/World/SystemSlots.h"

namespace VORN::Engine::QVBridge {

namespace Sim = Simulation;

namespace Anim = ZQ_AnimationSystem;

void DrawnUnitManagers::ClearUnits() const {
  if (Gpu != nullptr) Gpu->Clear();
  if (Beams != nullptr) Beams->ClearAllUnits();
  if (Particles != nullptr) Particles->ClearAllParticles();
  if (Props != nullptr) Props->DestoryAllAnimator();
  if (Sprites != nullptr) Sprites->DestoryAllAnimator();
}

// Props and sprites need a separate Render after their Update, so that they draw this frame's
// state; the other three get a single Update call.
void DrawnUnitManagers::Update(float deltaTime) const {
  if (Gpu != nullptr) Gpu->Update();
  if (Beams != nullptr) Beams->Update();
  if (Particles != nullptr) Particles->Update();
  if (Props != nullptr) {
    Props->Update();
    Props->Render();
  }
  if (Sprites != nullptr) {
    Sprites->Update(deltaTime);
    Sprites->Render();
  }
}

// Managers is declared before m_renderers, so it is already constructed when RenderersOf takes its
// addresses. Every slot starts on a recording manager, and the body then redirects the kinds that
// have a drawing manager.
ActorPresentation::ActorPresentation(Presentation::SoundManager* sound, const DrawnUnitManagers& drawn)
    : m_drawn(drawn), m_renderers(Presentation::RenderersOf(Managers, sound)) {
  if (m_drawn.Gpu != nullptr) {
    m_gpuTrace = std::make_unique<Anim::TracedGpuUnits>(*m_drawn.Gpu);
    m_renderers.Gpu = m_gpuTrace.get();
  }
  if (m_drawn.Beams != nullptr) {
    m_beamTrace = std::make_unique<Anim::TracedLineUnits>(*m_drawn.Beams);
    m_renderers.Beam = m_beamTrace.get();
  }
  if (m_drawn.Particles != nullptr) {
    m_particleTrace = std::make_unique<Anim::TracedParticleUnits>(*m_drawn.Particles);
    m_renderers.Particle = m_particleTrace.get();
  }
  if (m_drawn.Props != nullptr) {
    m_propTrace = std::make_unique<Anim::TracedPropModelUnits>(*m_drawn.Props);
    m_renderers.PropModel = m_propTrace.get();
  }
  if (m_drawn.Sprites != nullptr) {
    m_spriteTrace = std::make_unique<Anim::TracedSpriteUnits>(*m_drawn.Sprites);
    m_renderers.Sprite = m_spriteTrace.get();
  }
}

// Entries keep a fixed position per kind, and a kind without a wrapper yields null, so callers
// test each pointer before using it.
std::array<Anim::CallTrace*, 5> ActorPresentation::Traces() const noexcept {
  return {static_cast<Anim::CallTrace*>(m_gpuTrace.get()), static_cast<Anim::CallTrace*>(m_beamTrace.get()),
          static_cast<Anim::CallTrace*>(m_particleTrace.get()), static_cast<Anim::CallTrace*>(m_propTrace.get()),
          static_cast<Anim::CallTrace*>(m_spriteTrace.get())};
}

// After an earlier Uninstall this touches no system, because the system pointers are null by then.
// Without one, the game's systems must still be alive here.
ActorPresentation::~ActorPresentation() { Uninstall(); }

void ActorPresentation::AppendSlotFactories(Sim::Bootstrap::SlotFactories& factories) {
  // The factories copy this set of pointers, so they don't depend on m_renderers later, but the
  // managers and wrappers it points to still belong to this object.
  const Presentation::ActorRenderers renderers = m_renderers;
  factories.push_back(Sim::Bootstrap::FillSlot<Sim::ActorTimerSystem>([] { return std::make_unique<Presentation::ActorTimerSystem>(); }));
  factories.push_back(Sim::Bootstrap::FillSlot<Sim::ActorCleanupSystem>(
      [renderers] { return std::make_unique<Presentation::ActorCleanupSystem>(renderers); }));
  factories.push_back(Sim::Bootstrap::FillSlot<Sim::ModelActorAnimationSystem>([this, renderers] {
    // This callback runs long after the factory was appended and captures `this`, so the
    // presentation must outlive the animation system. The drawing managers are cleared directly
    // rather than through their wrappers.
    return std::make_unique<Presentation::ModelActorAnimationSystem>(renderers, [this] {
      Managers.Gpu.Clear();
      Managers.Particle.ClearAllParticles();
      Managers.PropModel.DestoryAllAnimator();
      Managers.Sprite.DestoryAllAnimator();
      m_drawn.ClearUnits();
    });
  }));
}

void ActorPresentation::Install(Sim::HeadlessGame& game, const Presentation::ActorActionServices& services) {
  // Installing again replaces the earlier dispatch, so its pointers are detached before new ones
  // are made.
  Uninstall();
  Sim::Bootstrap::GameWorld& world = game.World();
  auto* system = world.GetExistingPresentationSystem<Sim::ActorSystem>();
  // A world without an actor system leaves nothing installed, and Dispatch() returns null.
  if (system == nullptr) return;
  // The facts come first because the dispatch receives a raw pointer to them.
  m_unitFacts = std::make_unique<Presentation::ActorUnitFacts>(
      Presentation::ActorUnitFacts::FromSharedData(world.SimulationWorld().EntityManager(), game.Level()));
  m_dispatch = std::make_unique<Presentation::ActorDispatch>(*system, world.PresentationWorld().EntityManager(), m_renderers,
                                                             m_unitFacts.get());
  // The peers are the presentation world's slots where the host filled them with the real systems.
  m_dispatch->Interpolation = dynamic_cast<Presentation::InterpolationSystem*>(world.GetExistingPresentationSystem<Sim::InterpolationSystem>());
  m_dispatch->Timers = dynamic_cast<Presentation::ActorTimerSystem*>(world.GetExistingPresentationSystem<Sim::ActorTimerSystem>());
  m_dispatch->Barrier = world.GetExistingPresentationSystem<Sim::ActorSystemBarrier>();
  m_dispatch->Shared = &game.Level();
  m_dispatch->ActionServices = services;
  // m_frame grows only in EndFrame, so an event raised during a frame adds one to match that
  // frame's calls. In the first frame m_frame is 0, the event is labelled 1, and EndFrame then
  // counts to 1 before it writes the calls.
  m_dispatch->OnEventDispatched = [this](const Presentation::ActorDispatch::ActorEvent& e, const Presentation::ActorScopeKey& key) {
    if (m_traceFrames <= 0) return;
    TraceLine(fmt::format("frame {} event {} -> {}", m_frame + 1, Presentation::ActorEventText(e), Presentation::ActorScopeKeyText(key)));
  };
  m_animation = dynamic_cast<Presentation::ModelActorAnimationSystem*>(world.GetExistingPresentationSystem<Sim::ModelActorAnimationSystem>());
  if (m_animation != nullptr) m_animation->SetDispatch(m_dispatch.get());
  LoadLevelModels(game.Level());
  m_frame = 0;
  m_system = system;
  // The handler goes in last, when the peers, models and frame counter are ready for whatever
  // events follow.
  system->SetEventHandler(m_dispatch.get());
}

void ActorPresentation::LoadLevelModels(const Sim::SharedData& level) {
  // Each kind's models are the names the level's actors give resources of that kind, in
  // catalog order, each once.
  std::vector<std::string> names[7];
  const auto add = [&names](const Data::ActorResource& resource) {
    // The check below keeps a resource type outside 0 to 6 from indexing past the seven lists, and
    // drops resources without a name.
    const auto kind = static_cast<std::size_t>(resource.ResourceType);
    if (resource.Name.empty() || kind >= std::size(names)) return;
    std::vector<std::string>& list = names[kind];
    // A linear search keeps the order of first appearance: A, B, A gives A, B.
    if (std::find(list.begin(), list.end(), resource.Name) == list.end()) list.push_back(resource.Name);
  };
  if (level.ActorData) {
    for (const Data::ActorInfo* info : level.ActorData->GetCopyAsList(false)) {
      if (info == nullptr) continue;
      if (info->Resource) add(*info->Resource);
      if (info->AdditionalResources)
        for (const Data::ActorResource& resource : *info->AdditionalResources) add(resource);
    }
  }
  using Kind = Data::ActorResourceType;
  std::vector<std::string>& gpu = names[static_cast<std::size_t>(Kind::GpuAnimation)];
  // This must read the list before the next line moves it away.
  if (m_drawn.Gpu != nullptr && !gpu.empty()) m_drawn.Gpu->StartLoadingLevelUnits(gpu);
  Managers.Gpu.LoadModels(std::move(gpu));
  Managers.Beam.LoadModels(std::move(names[static_cast<std::size_t>(Kind::BeamAnimation)]));
  Managers.Particle.LoadModels(std::move(names[static_cast<std::size_t>(Kind::ParticleAnimation)]));
  Managers.PropModel.LoadModels(std::move(names[static_cast<std::size_t>(Kind::PropModel)]));
  Managers.Sprite.LoadModels(std::move(names[static_cast<std::size_t>(Kind::Sprite)]));
}

void ActorPresentation::Uninstall() {
  // The handler is removed only if it is still this dispatch, so one that someone else has
  // installed since then stays in place.
  if (m_system != nullptr && m_system->EventHandler() == m_dispatch.get()) m_system->SetEventHandler(nullptr);
  if (m_animation != nullptr) m_animation->SetDispatch(nullptr);
  m_system = nullptr;
  m_animation = nullptr;
  // The dispatch goes before the unit facts it points to, and after both systems have let go of
  // it.
  m_dispatch.reset();
  m_unitFacts.reset();
}

void ActorPresentation::TraceFrames(std::int32_t frames, TraceSink sink) {
  // A negative count is treated as 0, which also switches the wrappers' tracing off.
  m_traceFrames = frames > 0 ? frames : 0;
  m_trace = std::move(sink);
  for (Anim::CallTrace* trace : Traces())
    if (trace != nullptr) trace->Tracing = m_traceFrames > 0;
}

void ActorPresentation::EndFrame() {
  // Counting first gives the calls below the same number as the events already written for this
  // frame.
  ++m_frame;
  if (m_traceFrames > 0) {
    // The drawing managers' calls under the names the recording ones trace with.
    const std::pair<const char*, const Anim::CallTrace*> drawn[] = {
        {"gpu", m_gpuTrace.get()}, {"beam", m_beamTrace.get()}, {"particle", m_particleTrace.get()},
        {"prop", m_propTrace.get()}, {"sprite", m_spriteTrace.get()}};
    // Calls are written grouped by manager, drawing managers first and recording managers after
    // them.
    for (const auto& [name, trace] : drawn)
      if (trace != nullptr)
        for (const std::string& call : trace->Calls()) TraceLine(fmt::format("frame {} {} {}", m_frame, name, call));
    for (const std::string& call : Managers.NamedCalls()) TraceLine(fmt::format("frame {} {}", m_frame, call));
  }
  // The logs are emptied even when nothing is traced; otherwise the recorded calls would pile up
  // frame after frame.
  Managers.ClearCalls();
  for (Anim::CallTrace* trace : Traces())
    if (trace != nullptr) trace->ClearCalls();
  // The countdown runs after the writing: with 2 frames requested, the first EndFrame writes and
  // leaves 1, the second writes and leaves 0, and the loop below then turns the wrappers' tracing
  // off.
  if (m_traceFrames > 0) --m_traceFrames;
  for (Anim::CallTrace* trace : Traces())
    if (trace != nullptr) trace->Tracing = m_traceFrames > 0;
}

void ActorPresentation::TraceLine(const std::string& line) const {
  // Calling an empty std::function would throw, so without a sink the line is dropped.
  if (m_trace) m_trace(line);
}

}  // namespace VORN::Engine::QVBridge
