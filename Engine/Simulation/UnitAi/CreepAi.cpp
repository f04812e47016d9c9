#include "Engine/Simulation/UnitAi/CreepAi.h"

namespace VORN::Engine::Simulation::UnitAi {

void CreepAi::UpdateTdCreep(const Environment&, ContextData&, Entity, TdBehaviorComponent&, bool) {}

}  // namespace VORN::Engine::Simulation::UnitAi
