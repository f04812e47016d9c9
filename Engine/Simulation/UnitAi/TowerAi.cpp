#include "Engine/Simulation/UnitAi/TowerAi.h"

namespace VORN::Engine::Simulation::UnitAi {

void TowerAi::UpdateTdTower(const Environment&, ContextData&, Entity, TdBehaviorComponent&) {}
void TowerAi::UpdateTdTowerTroop(const Environment&, ContextData&, Entity, TdBehaviorComponent&) {}
void TowerAi::CalcChildrenFormation(const Environment&, ContextData&, Entity) {}

}  // namespace VORN::Engine::Simulation::UnitAi
