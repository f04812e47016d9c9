#include "Engine/Host/ActorPresentation.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "Animation/Gpu/GpuAnimationManager.h"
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

ActorPresentation::ActorPresentation(Presentation::SoundManager* sound, ZQ_AnimationSystem::GpuAnimationManager* gpu)
    : m_gpu(gpu), m_renderers(Presentation::RenderersOf(Managers, sound)) {
  if (m_gpu != nullptr) {
    m_gpuTrace = std::make_unique<ZQ_AnimationSystem::TracedGpuUnits>(*m_gpu);
    m_renderers.Gpu = m_gpuTrace.get();
  }
}

ActorPresentation::~ActorPresentation() { Uninstall(); }

void ActorPresentation::AppendSlotFactories(Sim::Bootstrap::SlotFactories& factories) {
  const Presentation::ActorRenderers renderers = m_renderers;
  factories.push_back(Sim::Bootstrap::FillSlot<Sim::ActorTimerSystem>([] { return std::make_unique<Presentation::ActorTimerSystem>(); }));
  factories.push_back(Sim::Bootstrap::FillSlot<Sim::ActorCleanupSystem>(
      [renderers] { return std::make_unique<Presentation::ActorCleanupSystem>(renderers); }));
  factories.push_back(Sim::Bootstrap::FillSlot<Sim::ModelActorAnimationSystem>([this, renderers] {
    return std::make_unique<Presentation::ModelActorAnimationSystem>(renderers, [this] {
      Managers.Gpu.Clear();
      if (m_gpu != nullptr) m_gpu->Clear();
      Managers.Particle.ClearAllParticles();
      Managers.PropModel.DestoryAllAnimator();
      Managers.Sprite.DestoryAllAnimator();
    });
  }));
}

void ActorPresentation::Install(Sim::HeadlessGame& game, const Presentation::ActorActionServices& services) {
  Uninstall();
  Sim::Bootstrap::GameWorld& world = game.World();
  auto* system = world.GetExistingPresentationSystem<Sim::ActorSystem>();
  if (system == nullptr) return;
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
  m_dispatch->OnEventDispatched = [this](const Presentation::ActorDispatch::ActorEvent& e, const Presentation::ActorScopeKey& key) {
    if (m_traceFrames <= 0) return;
    TraceLine(fmt::format("frame {} event {} -> {}", m_frame + 1, Presentation::ActorEventText(e), Presentation::ActorScopeKeyText(key)));
  };
  m_animation = dynamic_cast<Presentation::ModelActorAnimationSystem*>(world.GetExistingPresentationSystem<Sim::ModelActorAnimationSystem>());
  if (m_animation != nullptr) m_animation->SetDispatch(m_dispatch.get());
  LoadLevelModels(game.Level());
  m_frame = 0;
  m_system = system;
  system->SetEventHandler(m_dispatch.get());
}

void ActorPresentation::LoadLevelModels(const Sim::SharedData& level) {
  // Each kind's models are the names the level's actors give resources of that kind, in
  // catalog order, each once.
  std::vector<std::string> names[7];
  const auto add = [&names](const Data::ActorResource& resource) {
    const auto kind = static_cast<std::size_t>(resource.ResourceType);
    if (resource.Name.empty() || kind >= std::size(names)) return;
    std::vector<std::string>& list = names[kind];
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
  if (m_gpu != nullptr && !gpu.empty()) m_gpu->StartLoadingLevelUnits(gpu);
  Managers.Gpu.LoadModels(std::move(gpu));
  Managers.Beam.LoadModels(std::move(names[static_cast<std::size_t>(Kind::BeamAnimation)]));
  Managers.Particle.LoadModels(std::move(names[static_cast<std::size_t>(Kind::ParticleAnimation)]));
  Managers.PropModel.LoadModels(std::move(names[static_cast<std::size_t>(Kind::PropModel)]));
  Managers.Sprite.LoadModels(std::move(names[static_cast<std::size_t>(Kind::Sprite)]));
}

void ActorPresentation::Uninstall() {
  if (m_system != nullptr && m_system->EventHandler() == m_dispatch.get()) m_system->SetEventHandler(nullptr);
  if (m_animation != nullptr) m_animation->SetDispatch(nullptr);
  m_system = nullptr;
  m_animation = nullptr;
  m_dispatch.reset();
  m_unitFacts.reset();
}

void ActorPresentation::TraceFrames(std::int32_t frames, TraceSink sink) {
  m_traceFrames = frames > 0 ? frames : 0;
  m_trace = std::move(sink);
  if (m_gpuTrace) m_gpuTrace->Tracing = m_traceFrames > 0;
}

void ActorPresentation::EndFrame() {
  ++m_frame;
  if (m_traceFrames > 0) {
    if (m_gpuTrace)
      for (const std::string& call : m_gpuTrace->Calls()) TraceLine(fmt::format("frame {} gpu {}", m_frame, call));
    for (const std::string& call : Managers.NamedCalls()) TraceLine(fmt::format("frame {} {}", m_frame, call));
  }
  Managers.ClearCalls();
  if (m_gpuTrace) m_gpuTrace->ClearCalls();
  if (m_traceFrames > 0) --m_traceFrames;
  if (m_gpuTrace) m_gpuTrace->Tracing = m_traceFrames > 0;
}

void ActorPresentation::TraceLine(const std::string& line) const {
  if (m_trace) m_trace(line);
}

}  // namespace VORN::Engine::QVBridge
