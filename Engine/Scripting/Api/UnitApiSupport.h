#pragma once
// The conventions the unit, wave, behaviour and effect functions share: reaching the running
// game, resolving unit handles, the checks of data names against the level's catalogs and
// declared lists, and the number conversions of script arguments.

#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Scripting::UnitApi {

using Unit = ScriptingSystem::Unit;
using Float2 = ScriptingSystem::Float2;
using Float3 = ScriptingSystem::Float3;
using EntityManager = Platform::Ecs::EntityManager;

inline ScriptSimulation& Sim() { return ScriptSimulation::Current(); }

// The part of the game a function needs; raises when the host did not wire it.
template <class T>
T& Need(T* part, const char* what) {
  if (part == nullptr) throw std::runtime_error(std::string("This level has no ") + what + ".");
  return *part;
}

EntityManager& Entities();
const Simulation::SharedData& Level();
Simulation::ActionSystem& Actions();

// False (entity null) for a handle whose entity is gone; raises "Invalid unit entity {0}" for
// an entity without a unit component.
bool Resolve(const Unit& unit, Entity& entity);
// Raises "Unit {0} doesn't exist" for a missing unit.
Entity ResolveStrict(const Unit& unit);

// "Script: " + message to the error log while script logging is on.
void LogError(const std::string& message);

// The unit-type name checks: "" when the type is in the catalog and declared, otherwise the
// message (with `prefix` in place of "Script: ").
std::string UnitNameError(const std::string& name, const std::string& prefix = "Script: ");
// The same for effects and behaviours against their catalogs and declared lists.
std::string EffectNameError(const std::string& name);

// A script float as fixed point: f x 2^32 formed in single precision, truncated.
FP ToFP(float value);
// The ground point (x, 0, z) and the facing (dx, 0, dz) as a rotation.
FVector Ground(float x, float z);
FQuaternion Facing(float dx, float dz);

// Catalog ids by name; 0 when the catalog lacks the name (or the level has no such catalog).
std::int32_t UnitTypeId(const std::string& name);
std::int32_t EffectId(const std::string& name);
std::int32_t BehaviorId(const std::string& name);
std::int32_t AbilityId(const std::string& name);
std::int32_t WeaponId(const std::string& name);
std::string UnitTypeNameOf(Entity unit);

ApiUnitList ToUnitList(const std::vector<Entity>& entities);

}  // namespace VORN::Engine::Scripting::UnitApi
