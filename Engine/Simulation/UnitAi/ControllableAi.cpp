#include "Engine/Simulation/UnitAi/ControllableAi.h"

namespace VORN::Engine::Simulation::UnitAi {

void ControllableAi::UpdateTdGenericControllable(const Environment&, ContextData&, Entity, TdBehaviorComponent&, bool) {}
void ControllableAi::ProcessShipMoveCmd(const Environment&, ContextData&, Entity, TdBehaviorComponent&) {}
void ControllableAi::UpdateGenericControllable(const Environment&, ContextData&, Entity, GenericControllableUnitBehavior&) {}

}  // namespace VORN::Engine::Simulation::UnitAi
