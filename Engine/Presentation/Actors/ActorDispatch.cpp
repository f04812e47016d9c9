#include "Engine/Presentation/Actors/ActorDispatch.h"

#include <stdexcept>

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
AnimationTypeIdResult ActorDispatch::GetAnimationTypeId(const Data::ActorResource&, std::string_view) const {
  throw std::logic_error("GetAnimationTypeId is not built yet");
}

}  // namespace VORN::Engine::Presentation
