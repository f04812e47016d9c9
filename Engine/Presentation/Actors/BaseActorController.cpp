#include "Engine/Presentation/Actors/BaseActorController.h"

#include <stdexcept>

namespace VORN::Engine::Presentation {

namespace {
[[noreturn]] void NotYet(const char* what) { throw std::logic_error(std::string(what) + " is not built yet"); }
}  // namespace

BaseActorController::BaseActorController(Simulation::ActorSystem& system, ActorDispatch* dispatch, const Data::ActorInfo& data,
                                         const ActorUnitFacts* unitFacts)
    : System(system), Dispatch(dispatch), ActorName(data.ActorName), m_unitFacts(unitFacts) {
  if (data.ActionItems) ActionItems = *data.ActionItems;
}

void BaseActorController::RegisterCreateTerms(std::map<Data::ActorEventType, std::vector<BaseActorController*>>&) {
  NotYet("RegisterCreateTerms");
}
void BaseActorController::ProcessCreateEvent(ActorScope&, const ActorEvent&) { NotYet("ProcessCreateEvent"); }
bool BaseActorController::MatchActionTerm(ActorScope&, ActorNode*, const ActorActionTerm&, const ActorEvent&) {
  NotYet("MatchActionTerm");
}
bool BaseActorController::ProcessPendingEvents(ActorScope&, ActorNode&) { NotYet("ProcessPendingEvents"); }
bool BaseActorController::ProcessEvent(ActorScope&, ActorNode&, const ActorEvent&) { NotYet("ProcessEvent"); }
void BaseActorController::Destroy(ActorScope&, ActorNode&) { NotYet("Destroy"); }

}  // namespace VORN::Engine::Presentation
