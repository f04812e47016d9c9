// The unit life functions: create units (at once or with their initialisation queued), kill and
// remove them, find them by type, owner, team or position, and read what a unit is. Handles are
// resolved by the shared conventions: a handle whose entity is gone is a missing unit; an entity
// that is no unit raises.
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Units/DirectStateActions.h"
#include "Engine/Simulation/Units/ScriptQueries.h"
#include "Engine/Simulation/Units/UnitInitialization.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Scripting {

namespace {
using namespace UnitApi;
namespace C = Simulation::Components;
using Api = ScriptingSystem::ScriptingApi;

// Turns the message of the shared name check into an exception. The child functions report the
// same message instead and carry on with the null unit.
void RaiseOnBadName(const std::string& name) {
  if (std::string error = UnitNameError(name); !error.empty()) throw std::runtime_error(error);
}

Unit CreateUnit(std::int32_t teamId, std::int32_t playerId, std::string name, float x, float z, float dx, float dz) {
  // The name is checked before the unit life part is looked up, so a misspelt type gives the
  // message about the name even in a level that lacks that part.
  RaiseOnBadName(name);
  auto& units = Need(Sim().Units, "unit life");
  // Scripts give the team first and the player second, while the unit life call takes the player
  // first. Both are plain integers, so the compiler would not notice a swap.
  return Unit(units.CreateUnit(name, playerId, teamId, Ground(x, z), Facing(dx, dz)));
}

Unit CreateUnitWithRotationQueued(std::int32_t teamId, std::int32_t playerId, const std::string& name, float x, float z,
                                  FQuaternion rotation) {
  // This check also protects the catalog access below: it raises unless the type is in the
  // catalog, and the result of Get is dereferenced without a test of its own.
  RaiseOnBadName(name);
  auto& units = Need(Sim().Units, "unit life");
  // Only the team, the player and the type information are filled in; the other fields keep their
  // defaults when the action is queued.
  C::UnitComponent unit;
  unit.TeamId = teamId;
  unit.PlayerId = playerId;
  unit.Info = Simulation::UnitInitialization::TypeInfoOf(*Level().UnitTypeData->Get(UnitTypeId(name)));
  // The handle is available at once although the initialisation is still queued, so the script can
  // hold and pass on a unit that is not fully set up.
  return Unit(units.EnqueueSpawnUnitAction(unit, Ground(x, z), rotation));
}

Unit CreateUnitAsync(std::int32_t teamId, std::int32_t playerId, std::string name, float x, float z, float dx, float dz) {
  // An empty name gets a message that names this function. Other bad names fall through to the
  // shared check in the function called next.
  if (name.empty()) throw std::runtime_error("Script: CreateUnitAsync called with invalid unit name.");
  return CreateUnitWithRotationQueued(teamId, playerId, name, x, z, Facing(dx, dz));
}

// Scripts hand the rotation as its four components (x, y, z, w).
Unit CreateUnitWithRotation(std::int32_t teamId, std::int32_t playerId, std::string name, float x, float z, float qx, float qy,
                            float qz, float qw) {
  // Each component is converted by ToFP and none is normalised here, so the script should hand
  // over a unit quaternion. A component of 0.5 becomes the raw value 0.5 x 2^32 = 2147483648.
  return CreateUnitWithRotationQueued(teamId, playerId, name, x, z, FQuaternion(ToFP(qx), ToFP(qy), ToFP(qz), ToFP(qw)));
}

// The name checks run before the parent is resolved; both report and give the null unit.
bool ChildPrecheck(const Unit& parent, const std::string& name, Entity& parentEntity) {
  if (std::string error = UnitNameError(name); !error.empty()) {
    ApiSupport::ReportError(error);
    return false;
  }
  // The parent is resolved into a local and copied out only on success, so a false result leaves
  // the caller's entity untouched.
  Entity e;
  if (!Resolve(parent, e)) {
    ApiSupport::ReportError("Script: Invalid parent <" + parent.ToString() + ">.");
    return false;
  }
  parentEntity = e;
  return true;
}

Unit CreateChildUnit(Unit parent, std::string name, float x, float z, float dx, float dz) {
  Entity parentEntity;
  // Unlike CreateUnit, a bad name or a missing parent does not raise here: it has been reported
  // already and the script goes on with the null unit.
  if (!ChildPrecheck(parent, name, parentEntity)) return Api::UnitNull;
  return Unit(Need(Sim().Units, "unit life").CreateChildUnit(parentEntity, name, Ground(x, z), Facing(dx, dz)));
}

Unit CreateChildUnitAsync(Unit parent, std::string name, float x, float z) {
  Entity parentEntity;
  if (!ChildPrecheck(parent, name, parentEntity)) return Api::UnitNull;
  // No team or player is asked of the script: both are taken from the parent as it stands at this
  // moment, before the action is queued.
  const auto parentUnit = Entities().GetComponentData<C::UnitComponent>(parentEntity);
  C::UnitComponent unit;
  unit.TeamId = parentUnit.TeamId;
  unit.PlayerId = parentUnit.PlayerId;
  unit.Info = Simulation::UnitInitialization::TypeInfoOf(*Level().UnitTypeData->Get(UnitTypeId(name)));
  // The place is passed as a flat (x, z) pair and not as a ground point, and there is no facing
  // argument, unlike in CreateChildUnit.
  return Unit(Need(Sim().Units, "unit life")
                  .EnqueueSpawnChildUnitAction(parentEntity, unit, Common::FixedPointMath::FVector2(ToFP(x), ToFP(z))));
}

void KillUnit(Unit unit) {
  Entity e;
  if (!Resolve(unit, e)) return;
  auto& manager = Entities();
  // Caster and source are both built from the dying unit, so the death is credited to the unit
  // itself. A missing unit has already returned without a report.
  Need(Sim().Effects, "effect execution")
      .ApplyDeath(Simulation::EffectCaster::OtherCaster(e, manager), Simulation::EffectSource::UnitEffectSource(e, manager), e);
}

void KillUnitAsync(Unit unit) {
  Entity e;
  // The queued form of KillUnit. The same entity fills all three roles, which keeps the unit its
  // own killer.
  if (Resolve(unit, e)) Actions().EnqueueKillAction(e, e, e);
}

// Mind the naming: KillUnit acts at once and has an Async partner, while RemoveUnit is the queued
// one and has a Sync partner.
void RemoveUnit(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Actions().EnqueueRemoveUnitAction(e, e);
}

void RemoveUnitSync(Unit unit) {
  Entity e;
  if (Resolve(unit, e)) Need(Sim().Direct, "direct state actions").ApplyRemove(e, false);
}

std::string UnitName(Unit unit) {
  Entity e;
  return Resolve(unit, e) ? UnitTypeNameOf(e) : std::string();
}

std::string UnitDisplayName(Unit unit) {
  Entity e;
  if (!Resolve(unit, e)) return {};
  const auto type = Entities().GetComponentData<C::UnitComponent>(e).Info.TypeId;
  // The level may have no unit catalog, and a catalog may lack the id. Both end as null and give
  // an empty name.
  const Data::UnitInfo* info = Level().UnitTypeData ? Level().UnitTypeData->Get(type) : nullptr;
  if (info == nullptr) return {};
  // The display name wins when the type data has one that is not empty; otherwise the catalog name
  // is used. A type called Archer with no display name is shown as "Archer".
  if (info->Proto != nullptr && !info->Proto->display_name().empty()) return info->Proto->display_name();
  return info->Name;
}

std::string UnitType(Unit unit) {
  Entity e;
  if (!Resolve(unit, e)) return {};
  // These strings are what scripts compare against, so changing one breaks them silently. Any
  // other kind gives the empty string, as a missing unit does.
  switch (Entities().GetComponentData<C::UnitComponent>(e).Info.UnitType) {
    case ::vorn::engine::proto::UnitComponent_UnitType_UNIT: return "Unit";
    case ::vorn::engine::proto::UnitComponent_UnitType_MISSILE: return "Missile";
    case ::vorn::engine::proto::UnitComponent_UnitType_STRUCTURE: return "Structure";
    default: return {};
  }
}

std::int32_t UnitPlayerId(Unit unit) {
  Entity e;
  // A missing unit gives 0 without a report, so a script that must tell the cases apart should ask
  // UnitExists first.
  return Resolve(unit, e) ? Entities().GetComponentData<C::UnitComponent>(e).PlayerId : 0;
}

bool UnitExists(Unit unit) {
  Entity e;
  // A unit on its way out still has an entity and still resolves, but counts as gone here.
  // UnitName can therefore answer for a unit that UnitExists denies. The entity is read only after
  // Resolve has succeeded.
  return Resolve(unit, e) && Entities().GetComponentData<C::UnitStatsComponent>(e).EntityState != C::EntityState::Removing;
}

bool UnitIsAlive(Unit unit) {
  Entity e;
  if (!Resolve(unit, e)) return false;
  const auto stats = Entities().GetComponentData<C::UnitStatsComponent>(e);
  // A unit whose initialisation is still pending counts as alive. Without that case a unit just
  // made by CreateUnitAsync could look dead to the script that created it.
  return stats.EntityState == C::EntityState::Uninitialized || stats.Alive();
}

bool UnitIsMoving(Unit unit) {
  Entity e;
  // The only query on a unit in this group that raises for a missing one; its neighbours return a
  // neutral value.
  if (!Resolve(unit, e)) throw std::runtime_error("UnitIsMoving called on non-exist unit " + unit.ToString() + ".");
  auto& manager = Entities();
  // The answer comes from the walk animation state, not from a change of position. A unit without
  // the movement component, such as one that cannot move, gives false, and the component test must
  // stay first.
  return manager.HasComponent<Simulation::Movement::MovementComponent>(e) &&
         manager.GetComponentData<Simulation::Movement::MovementComponent>(e).AnimationState == Simulation::Movement::MoveAnimationState::Walk;
}

Simulation::ScriptQueries& Queries() { return Need(Sim().Queries, "unit searches"); }

Unit FindUnit(std::string name) {
  Entity e;
  // The entity is used only when the search reports success; otherwise the script gets the null
  // unit.
  return Queries().FindUnitByName(name, e) ? Unit(e) : Api::UnitNull;
}
ApiUnitList FindUnits(std::string name) { return ToUnitList(Queries().FindUnitsByName(name)); }
ApiUnitList FindUnitsByPlayerId(std::int32_t playerId) { return ToUnitList(Queries().FindUnitsByPlayerId(playerId)); }
ApiUnitList FindUnitsByTeamId(std::int32_t teamId) { return ToUnitList(Queries().FindUnitsByTeamId(teamId)); }
// The coordinates go to the search as floats, without the fixed-point conversion that the creating
// functions apply.
Unit FindUnitAtPosition(std::string name, float x, float z) {
  Entity e;
  return Queries().FindUnitAtPositionByName(name, x, z, e) ? Unit(e) : Api::UnitNull;
}

// Needed wherever a result becomes a Lua table or custom data is read, since the engine owns the
// conversion.
ScriptingEngine& Engine() {
  ScriptingEngine* engine = ApiOwner().GetScriptingEngine();
  if (engine == nullptr) throw std::runtime_error("No scripting engine is running.");
  return *engine;
}

// The catalog names of the ids of a unit's buffer, in buffer order, as a Lua table; the number
// 0 (reported) for a missing unit.
template <class Element, class Catalog>
ApiObject BufferNames(const Unit& unit, const char* function, Catalog* catalog) {
  Entity e;
  if (!Resolve(unit, e)) {
    ApiSupport::ReportError(std::string(function) + " called on non-exist unit <" + unit.ToString() + ">");
    // Scripts see a number here and a table otherwise, so they must check before indexing or
    // looping. A unit that exists but has no such buffer gives an empty table instead.
    return ApiObject{0.0};
  }
  std::vector<ScriptArgument> names;
  auto& manager = Entities();
  if (manager.HasBuffer<Element>(e)) {
    const auto buffer = manager.GetBuffer<Element>(e, true);
    for (std::int32_t i = 0; i < buffer.Length(); ++i) {
      const auto* info = catalog ? catalog->Get(buffer[i].Id) : nullptr;
      // An unknown id, or a level without the catalog, adds an empty name instead of being
      // skipped. That keeps the positions in line with the buffer: with ids 3 and 9, of which only
      // 3 is known, the list is the name of 3 followed by "".
      names.emplace_back(info ? info->Name : std::string());
    }
  }
  return ApiObject{Engine().ToLuaTable(names)};
}

ApiObject GetUnitWeaponList(Unit unit) {
  // The element type must have an Id field and the catalog must be the one those ids belong to;
  // the compiler checks only the first.
  return BufferNames<Simulation::WeaponBufferElement>(unit, "GetUnitWeaponList", Level().Catalogs().Weapons);
}
ApiObject GetUnitAbilityList(Unit unit) {
  return BufferNames<Simulation::AbilityBufferElement>(unit, "GetUnitAbilityList", Level().Catalogs().Abilities);
}

// BufferNames does not fit here: these elements keep their id in BehaviorId, and each entry
// carries a stack count beside the name.
ApiObject GetUnitBehaviorList(Unit unit) {
  Entity e;
  if (!Resolve(unit, e)) {
    ApiSupport::ReportError("GetUnitBehaviorList called on non-exist unit <" + unit.ToString() + ">");
    return ApiObject{0.0};
  }
  std::vector<ScriptArgument> statuses;
  auto& manager = Entities();
  const auto* behaviors = Level().BehaviorData.get();
  if (manager.HasBuffer<Simulation::PassiveBehaviorBufferElement>(e)) {
    const auto buffer = manager.GetBuffer<Simulation::PassiveBehaviorBufferElement>(e, true);
    for (std::int32_t i = 0; i < buffer.Length(); ++i) {
      const auto* info = behaviors ? behaviors->Get(buffer[i].BehaviorId) : nullptr;
      // A behaviour without catalog data stays in the list with an empty name and its real stack
      // count.
      statuses.push_back(ScriptingSystem::ToArgument(ScriptingSystem::UnitBehaviorStatus{info ? info->Name : "", buffer[i].StackCount}));
    }
  }
  return ApiObject{Engine().ToLuaTable(statuses)};
}

std::int32_t UnitBehaviorStackCount(Unit unit, std::string behaviorName) {
  Entity e;
  if (!Resolve(unit, e)) return 0;
  const std::int32_t id = BehaviorId(behaviorName);
  auto& manager = Entities();
  // BehaviorId gives 0 for an unknown name, so 0 must not reach the search below, where it would
  // be compared as if it were a real id.
  if (id == 0 || !manager.HasBuffer<Simulation::PassiveBehaviorBufferElement>(e)) return 0;
  const auto buffer = manager.GetBuffer<Simulation::PassiveBehaviorBufferElement>(e, true);
  // The first matching entry decides; counts are not added up. Entries of 2 and 3 for the same
  // behaviour would give 2.
  for (std::int32_t i = 0; i < buffer.Length(); ++i)
    if (buffer[i].BehaviorId == id) return buffer[i].StackCount;
  return 0;
}

// A component value of an existing unit; reports "<function> called on non-exist unit <{0}>"
// and gives the neutral value otherwise.
template <class Result, class Read>
Result ReadOrReport(const Unit& unit, const char* function, Read read) {
  Entity e;
  if (!Resolve(unit, e)) {
    ApiSupport::ReportError(std::string(function) + " called on non-exist unit <" + unit.ToString() + ">");
    return Result{};
  }
  // The reader runs only with a resolved entity, but it must still test for components that a unit
  // may lack.
  return read(Entities(), e);
}

float GetUnitTotalDamage(Unit unit) {
  return ReadOrReport<float>(unit, "GetUnitTotalDamage", [](EntityManager& m, Entity e) {
    // A unit without damage stats gives 0 and no report; only a missing unit is reported.
    return m.HasComponent<C::DamageStatsComponent>(e) ? m.GetComponentData<C::DamageStatsComponent>(e).Damage.AsFloat() : 0.0f;
  });
}

float GetUnitBounty(Unit unit) {
  return ReadOrReport<float>(unit, "GetUnitBounty", [](EntityManager& m, Entity e) {
    return m.HasComponent<C::UnitValueComponent>(e) ? m.GetComponentData<C::UnitValueComponent>(e).Bounty.AsFloat() : 0.0f;
  });
}

Float2 GetUnitFacing2D(Unit unit) {
  return ReadOrReport<Float2>(unit, "GetUnitFacing2D", [](EntityManager& m, Entity e) {
    // The unit's rotation is applied to the forward vector and the height is dropped. The result
    // is not normalised again, so a tilted unit would give a vector shorter than 1.
    const FVector forward = m.GetComponentData<C::RotationComponent>(e).Value() * FVector::forward();
    return Float2{forward.x.AsFloat(), forward.z.AsFloat()};
  });
}

// The rally point is kept relative to the unit: the result is that offset plus the unit's place.
Float2 GetUnitRallyPoint(Unit unit) {
  return ReadOrReport<Float2>(unit, "GetUnitRallyPoint", [](EntityManager& m, Entity e) {
    // Without a rally point the offset is zero, and the script receives the unit's own position.
    const FVector offset = m.HasComponent<Simulation::RallyPointComponent>(e)
                               ? m.GetComponentData<Simulation::RallyPointComponent>(e).RallyPointLocalPosition
                               : FVector::zero();
    const FVector position = m.GetComponentData<C::PositionComponent>(e).Value;
    // The sum is formed in fixed point and converted once at the end. An offset of (3, 0, 0) on a
    // unit at (10, 0, 5) gives (13, 5).
    return Float2{(offset.x + position.x).AsFloat(), (offset.z + position.z).AsFloat()};
  });
}

std::int32_t GetUnitWaypointNodeIndex(Unit unit) {
  Entity e;
  // A missing unit and one without waypoint movement both give 0 without a report, the same number
  // as an index of 0.
  if (!Resolve(unit, e)) return 0;
  auto& manager = Entities();
  return manager.HasComponent<Simulation::Movement::WaypointsMoveComponent>(e)
             ? manager.GetComponentData<Simulation::Movement::WaypointsMoveComponent>(e).WaypointsNodeIndex
             : 0;
}

double GetUnitTypeHealth(std::string name) {
  RaiseOnBadName(name);
  // The value comes from the type's data, so no unit has to exist and changes to a living unit do
  // not show. The name check above has to pass first.
  return Level().UnitTypeData->GetUnitComponentData<::vorn::engine::proto::HealthComponent>(name).max_health();
}

// The level's custom data as the scripting engine holds it (nothing from the no-op engine).
ApiObject GetAllCustomData() { return ApiObject{Engine().GetAllCustomData()}; }
ApiObject GetCustomDataByType(std::string typeName) { return ApiObject{Engine().GetCustomDataByType(typeName)}; }
ApiObject GetDefaultCustomDataByType(std::string typeName) { return ApiObject{Engine().GetDefaultCustomDataByType(typeName)}; }
ApiObject GetCustomDataByInstance(std::string typeName, std::string instanceName) {
  return ApiObject{Engine().GetCustomDataByInstance(typeName, instanceName)};
}

}  // namespace

// Parameter names follow each function's own order. Those marked UNIT or BEHAVIOR take the name of
// a data entry, not a unit handle, so the parameter called "unit" stays unmarked.
void RegisterUnitLifeFunctions(ScriptingApiRegistry& r) {
  r.Add("CreateUnit", {"teamId", "playerId", {"unitTypeName", TriggerDataType::UNIT}, "x", "z", "dx", "dz"}, &CreateUnit,
        "Creates and initialises a unit at once.");
  r.Add("CreateUnitAsync", {"teamId", "playerId", {"unitTypeName", TriggerDataType::UNIT}, "x", "z", "dx", "dz"}, &CreateUnitAsync,
        "Creates a unit now and initialises it later in this drain.");
  r.Add("CreateUnitWithRotation",
        {"teamId", "playerId", {"unitTypeName", TriggerDataType::UNIT}, "x", "z", "qx", "qy", "qz", "qw"}, &CreateUnitWithRotation,
        "As CreateUnitAsync with the rotation given as its four components.");
  // The child functions list no team or player, because the parent supplies them.
  r.Add("CreateChildUnit", {"parent", {"unitTypeName", TriggerDataType::UNIT}, "x", "z", "dx", "dz"}, &CreateChildUnit);
  r.Add("CreateChildUnitAsync", {"parent", {"unitTypeName", TriggerDataType::UNIT}, "x", "z"}, &CreateChildUnitAsync);
  r.Add("KillUnit", {"unit"}, &KillUnit, "The unit dies at once, killed by itself.");
  r.Add("KillUnitAsync", {"unit"}, &KillUnitAsync);
  r.Add("RemoveUnit", {"unit"}, &RemoveUnit, "Removes the unit later in this drain, without a death.");
  r.Add("RemoveUnitSync", {"unit"}, &RemoveUnitSync);
  r.Add("UnitName", {"unit"}, &UnitName);
  r.Add("UnitDisplayName", {"unit"}, &UnitDisplayName);
  r.Add("UnitType", {"unit"}, &UnitType);
  r.Add("UnitPlayerId", {"unit"}, &UnitPlayerId);
  r.Add("UnitExists", {"unit"}, &UnitExists);
  r.Add("UnitIsAlive", {"unit"}, &UnitIsAlive);
  r.Add("UnitIsMoving", {"unit"}, &UnitIsMoving);
  r.Add("FindUnit", {{"name", TriggerDataType::UNIT}}, &FindUnit);
  r.Add("FindUnits", {{"name", TriggerDataType::UNIT}}, &FindUnits);
  r.Add("FindUnitsByPlayerId", {"playerId"}, &FindUnitsByPlayerId);
  r.Add("FindUnitsByTeamId", {"teamId"}, &FindUnitsByTeamId);
  r.Add("FindUnitAtPosition", {{"name", TriggerDataType::UNIT}, "x", "z"}, &FindUnitAtPosition);
  r.Add("GetUnitBehaviorList", {"unit"}, &GetUnitBehaviorList);
  r.Add("GetUnitWeaponList", {"unit"}, &GetUnitWeaponList);
  r.Add("GetUnitAbilityList", {"unit"}, &GetUnitAbilityList);
  r.Add("UnitBehaviorStackCount", {"unit", {"behaviorName", TriggerDataType::BEHAVIOR}}, &UnitBehaviorStackCount);
  r.Add("GetUnitTotalDamage", {"unit"}, &GetUnitTotalDamage);
  r.Add("GetUnitBounty", {"unit"}, &GetUnitBounty);
  r.Add("GetUnitFacing2D", {"unit"}, &GetUnitFacing2D);
  r.Add("GetUnitRallyPoint", {"unit"}, &GetUnitRallyPoint);
  r.Add("GetUnitWaypointNodeIndex", {"unit"}, &GetUnitWaypointNodeIndex);
  r.Add("GetUnitTypeHealth", {{"unitTypeName", TriggerDataType::UNIT}}, &GetUnitTypeHealth);
  r.Add("GetAllCustomData", {}, &GetAllCustomData);
  r.Add("GetCustomDataByType", {"typeName"}, &GetCustomDataByType);
  r.Add("GetDefaultCustomDataByType", {"typeName"}, &GetDefaultCustomDataByType);
  r.Add("GetCustomDataByInstance", {"typeName", "instanceName"}, &GetCustomDataByInstance);
}

}  // namespace VORN::Engine::Scripting
