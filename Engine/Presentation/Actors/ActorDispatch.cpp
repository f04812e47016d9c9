#include "Engine/Presentation/Actors/ActorDispatch.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "Animation/Managers/UnitManagers.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Sound/SoundManager.h"

#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"

namespace VORN::Engine::Presentation {

ActorDispatch::ActorDispatch(Simulation::ActorSystem& system, Platform::Ecs::EntityManager& presentation, ActorRenderers renderers,
                             const ActorUnitFacts* unitFacts)
    : System(system), EntityManager(presentation), Renderers(renderers), m_unitFacts(unitFacts) {
  ModelActorArchetype = presentation.CreateArchetype<ActorComponent, ModelActorComponent, ModelActorTierComponent, ModelActorStateComponent,
                                                     ModelActorHostSiteComponent, SiteOperationBufferElement, ModelActorMiscCommandComponent,
                                                     ModelActorAnimationCommandComponent, ModelActorAnimationStateComponent>();
}
ActorDispatch::~ActorDispatch() = default;

void ActorDispatch::LoadActorData(const Data::ActorData& actors) { m_actorData = &actors; }
void ActorDispatch::ProcessActorEvents(std::vector<ActorEvent>& events) { events.clear(); }
AnimationTypeIdResult ActorDispatch::GetAnimationTypeId(const Data::ActorResource& resource, std::string_view actorName) const {
  using Type = Data::ActorResourceType;
  const std::string name = resource.Name.empty() ? std::string("[None]") : resource.Name;
  // A kind without a renderer finds nothing.
  const auto typeId = [&name](auto* renderer) { return renderer != nullptr ? renderer->GetAnimationTypeId(name) : -1; };
  std::int32_t id = -1;
  const char* prefix = nullptr;
  switch (resource.ResourceType) {
    case Type::GpuAnimation: id = typeId(Renderers.Gpu), prefix = "Gpu resource "; break;
    case Type::BeamAnimation: id = typeId(Renderers.Beam), prefix = "Beam resource "; break;
    case Type::ParticleAnimation: id = typeId(Renderers.Particle), prefix = "Particle resource "; break;
    case Type::Sound:
      if (Renderers.Sound == nullptr || !Renderers.Sound->GetSoundId(name, id)) id = -1;
      prefix = "Sound resource ";
      break;
    case Type::PropModel: id = typeId(Renderers.PropModel), prefix = "Prop model resource "; break;
    case Type::Sprite: id = typeId(Renderers.Sprite), prefix = "Sprite resource "; break;
    default: return {};
  }
  if (id != -1) return {resource.ResourceType, id, {}};
  std::string message = prefix + name;
  if (Shared != nullptr && Shared->NotUsed(resource)) {
    message += " used in actor " + std::string(actorName) + " is missing from load dependency analyze.";
  } else {
    message += " could not be found (used in actor " + std::string(actorName) + ").";
  }
  return {Type::None, 0, std::move(message)};
}

}  // namespace VORN::Engine::Presentation
