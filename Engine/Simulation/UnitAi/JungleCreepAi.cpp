#include "Engine/Simulation/UnitAi/JungleCreepAi.h"

namespace VORN::Engine::Simulation::UnitAi {

void JungleCreepAi::ToJungleCreep(const Environment&, const WorldView&, TdBehaviorComponent&, Entity, FVector, bool) {}
void JungleCreepAi::JungleCreepAttack(const Environment&, ContextData&, Entity, TdBehaviorComponent&) {}
void JungleCreepAi::UpdateJungleCreep(const Environment&, ContextData&, Entity, TdBehaviorComponent&) {}
void JungleCreepAi::UpdateWander(const Environment&, ContextData&, Entity, TdBehaviorComponent&) {}
void JungleCreepAi::UpdateWander(const Environment&, ContextData&, Entity, WanderBehavior&) {}

}  // namespace VORN::Engine::Simulation::UnitAi
