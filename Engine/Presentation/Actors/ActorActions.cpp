#include <stdexcept>

#include "Engine/Presentation/Actors/BaseActorController.h"

namespace VORN::Engine::Presentation {

bool BaseActorController::RunActions(ActorScope&, ActorNode&, const ActorEvent&, const google::protobuf::RepeatedPtrField<ActorAction>&,
                                     ActionContext&) {
  throw std::logic_error("RunActions is not built yet");
}
bool BaseActorController::RunAction(ActorScope&, ActorNode&, const ActorEvent&, const ActorAction&, ActionContext&) {
  throw std::logic_error("RunAction is not built yet");
}

}  // namespace VORN::Engine::Presentation
