// The unit state functions: health, mana and shield with their maxima, owner and team, players'
// gold, tags, and position and rotation. The plain setters change the state at once; the Async
// and ValueAsync forms queue the action of the same kind for later in the drain. Only the gold
// setters raise an event (gold changed).
#include <string>

#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Simulation/Units/DirectStateActions.h"
#include "math/NumberText.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Scripting {

namespace {
using namespace UnitApi;
namespace C = Simulation::Components;

// Route for the changes that take effect during the call; the queued counterparts go through
// Actions() instead.
Simulation::DirectStateActions& Direct() { return Need(Sim().Direct, "direct state actions"); }

// Returns the component by value. Editing the result does not touch the stored state until it is
// passed to SetComponentData.
template <class Component>
Component Read(Entity e) {
  return Entities().GetComponentData<Component>(e);
}

// The reactions to a missing unit: silent, logged (LogError) or reported (ReportError).
enum class Missing { Silent, Log, Report };
// For functions with their own wording. The entity is meaningful only when this returns true. The
// message is an argument, so callers build it even when the unit resolves; ResolveFor below builds
// its text only on failure.
bool ResolveOr(const Unit& unit, Entity& e, Missing reaction, const std::string& message) {
  if (Resolve(unit, e)) return true;
  if (reaction == Missing::Log) LogError(message);
  else if (reaction == Missing::Report) ApiSupport::ReportError(message);
  return false;
}
// Wording for the logged reaction; DoesNotExist below is the wording for the reported one.
std::string InvalidUnit(const char* function, const Unit& unit) { return std::string(function) + " called on invalid unit " + unit.ToString() + "."; }
std::string DoesNotExist(const char* function, const Unit& unit) {
  return std::string(function) + " error: unit <" + unit.ToString() + "> does not exist.";
}

// The value as the error text prints it: invariant text, shortest form that reads back.
std::string ValueText(float value) { return Common::FixedPointMath::FormatSingle(value, ""); }

// --- Health, mana and shield, one table row per vital. Each function names itself (for its
// messages) and says how it reacts to a missing unit; the change functions name the operation.
struct VitalRead {
  // Used in the error texts only; the name scripts call is given separately at registration, and
  // the two should be kept the same.
  const char* Name;
  Missing Reaction;
  // A plain function pointer. The lambdas in the tables capture nothing, so they convert to it,
  // which lets the tables be constexpr.
  FP (*Read)(Entity);
};
struct VitalChange {
  const char* Name;
  Missing Reaction;
  // Receives an entity that has already been resolved and an amount already in fixed point.
  void (*Apply)(Entity, FP);
};
// One full row set for a vital. The tables fill it by position, and several neighbouring members
// share a type, so swapping two entries such as Add and Set would still compile and quietly
// exchange their behaviour.
struct Vital {
  VitalRead Get;
  VitalChange Add, AddAsync, Set, SetValueAsync;
  VitalRead GetMax;
  VitalChange SetMax, SetMaxAsync;
  bool CheckMaximumSign;  // the maxima of health and mana cannot be negative
};

// The reaction also picks the wording. For a missing unit, AddHealth logs "AddHealth called on
// invalid unit ...", while GetMaxHealth reports "GetMaxHealth error: unit <...> does not exist.".
// Silent leaves no trace, and in all three cases the caller gets false.
bool ResolveFor(const char* function, Missing reaction, const Unit& unit, Entity& e) {
  if (Resolve(unit, e)) return true;
  if (reaction == Missing::Log) LogError(InvalidUnit(function, unit));
  else if (reaction == Missing::Report) ApiSupport::ReportError(DoesNotExist(function, unit));
  return false;
}

// The table and the member are template arguments, so every combination becomes an ordinary
// function with its own address, which is what registration needs. ReadVital<kHealth,
// &Vital::Get>, for example, reads the Get row of kHealth.
template <const Vital& V, VitalRead Vital::*F>
float ReadVital(Unit unit) {
  const VitalRead& f = V.*F;
  Entity e;
  // A missing unit yields 0 after the row's reaction. With a Silent row the script cannot tell
  // that from a real value of 0.
  return ResolveFor(f.Name, f.Reaction, unit, e) ? f.Read(e).AsFloat() : 0.0f;
}
// Performs no sign check: an amount of -50 reaches the operation as -50. Any limits are up to the
// operation the row names.
template <const Vital& V, VitalChange Vital::*F>
void ChangeVital(Unit unit, float amount) {
  const VitalChange& f = V.*F;
  Entity e;
  if (ResolveFor(f.Name, f.Reaction, unit, e)) f.Apply(e, ToFP(amount));
}
// The unit first, the sign of the value second.
template <const Vital& V, VitalChange Vital::*F>
void ChangeMaximum(Unit unit, float value) {
  const VitalChange& f = V.*F;
  Entity e;
  // Always reports a missing unit, whatever reaction the row holds.
  if (!ResolveFor(f.Name, Missing::Report, unit, e)) return;
  // Zero is accepted. SetMaxHealth with -5 reports value <-5> and leaves the maximum unchanged,
  // whereas SetMaxShield passes -5 on because its table turns the check off. The test uses the
  // original float, which is also the number printed.
  if (V.CheckMaximumSign && value < 0)
    return ApiSupport::ReportError(std::string(f.Name) + " error: value <" + ValueText(value) + "> cannot be negative number.");
  f.Apply(e, ToFP(value));
}

// Entries follow the member order of Vital: Get, Add, AddAsync, Set, SetValueAsync, GetMax,
// SetMax, SetMaxAsync, then the sign check. The immediate changes log a missing unit, the queued
// Add and Set stay silent, and everything about the maximum reports it.
constexpr Vital kHealth{
    {"GetHealth", Missing::Silent, [](Entity e) { return Read<C::UnitHealthComponent>(e).CurHealth(); }},
    {"AddHealth", Missing::Log, [](Entity e, FP v) { Direct().ApplyAddHealth(e, v); }},
    {"AddHealthAsync", Missing::Silent, [](Entity e, FP v) { Actions().EnqueueAddHealth(e, v); }},
    {"SetHealth", Missing::Log, [](Entity e, FP v) { Direct().ApplySetHealth(e, v); }},
    {"SetHealthValueAsync", Missing::Silent, [](Entity e, FP v) { Actions().EnqueueSetHealth(e, v); }},
    {"GetMaxHealth", Missing::Report, [](Entity e) { return Read<C::UnitHealthComponent>(e).MaxHealth; }},
    {"SetMaxHealth", Missing::Report, [](Entity e, FP v) { Direct().ApplySetMaxHealth(e, v); }},
    {"SetMaxHealthAsync", Missing::Report, [](Entity e, FP v) { Actions().EnqueueSetMaxHealth(e, v); }},
    true};

// Matches kHealth entry for entry, including the reactions and the sign check, but works on the
// mana component and the mana operations.
constexpr Vital kMana{
    {"GetMana", Missing::Silent, [](Entity e) { return Read<C::UnitManaComponent>(e).CurMana(); }},
    {"AddMana", Missing::Log, [](Entity e, FP v) { Direct().ApplyAddMana(e, v); }},
    {"AddManaAsync", Missing::Silent, [](Entity e, FP v) { Actions().EnqueueAddMana(e, v); }},
    {"SetMana", Missing::Log, [](Entity e, FP v) { Direct().ApplySetMana(e, v); }},
    {"SetManaValueAsync", Missing::Silent, [](Entity e, FP v) { Actions().EnqueueSetMana(e, v); }},
    {"GetMaxMana", Missing::Report, [](Entity e) { return Read<C::UnitManaComponent>(e).MaxMana; }},
    {"SetMaxMana", Missing::Report, [](Entity e, FP v) { Direct().ApplySetMaxMana(e, v); }},
    {"SetMaxManaAsync", Missing::Report, [](Entity e, FP v) { Actions().EnqueueSetMaxMana(e, v); }},
    true};

// SetShield writes straight into the shield record: no action, no event. SetMaxShield sets the
// maximum itself (the value GetMaxShield reads), with no sign check.
constexpr Vital kShield{
    {"GetShield", Missing::Report, [](Entity e) { return Read<C::UnitShieldComponent>(e).CurShield(); }},
    {"AddShield", Missing::Report, [](Entity e, FP v) { Direct().ApplyAddShield(e, v); }},
    {"AddShieldAsync", Missing::Report, [](Entity e, FP v) { Actions().EnqueueAddShield(e, v); }},
    {"SetShield", Missing::Report,
     [](Entity e, FP v) {
       // A read, change and write-back on a local copy. The clamping is left to the component, so
       // the stored shield can differ from the value the script passed.
       auto shield = Read<C::UnitShieldComponent>(e);
       shield.SetCurShieldClamped(v);
       Entities().SetComponentData(e, shield);
     }},
    {"SetShieldValueAsync", Missing::Report, [](Entity e, FP v) { Actions().EnqueueSetShield(e, v); }},
    {"GetMaxShield", Missing::Report, [](Entity e) { return Read<C::UnitShieldComponent>(e).MaxShield; }},
    {"SetMaxShield", Missing::Report, [](Entity e, FP v) { Direct().ApplySetMaxShield(e, v); }},
    {"SetMaxShieldAsync", Missing::Report, [](Entity e, FP v) { Actions().EnqueueSetMaxShield(e, v); }},
    false};

// --- Owner and teams
void SetUnitOwner(Unit unit, std::int32_t playerId) {
  // The new owner goes through the direct actions rather than being written into UnitComponent
  // here. The player id is passed on unchecked.
  Entity e;
  if (ResolveOr(unit, e, Missing::Log, "SetUnitOwner called on invalid unit " + unit.ToString())) Direct().ApplySetUnitOwner(e, playerId);
}
void SetUnitTeamId(Unit unit, std::int32_t teamId) {
  Entity e;
  if (ResolveOr(unit, e, Missing::Log, "SetUnitTeamId called on invalid unit " + unit.ToString())) Direct().ApplySetUnitTeamId(e, teamId);
}
// Returns 0 for a missing unit without a report, so 0 does not prove that the unit exists.
std::int32_t GetUnitPlayerId(Unit unit) {
  Entity e;
  return Resolve(unit, e) ? Read<C::UnitComponent>(e).PlayerId : 0;
}
std::int32_t GetUnitTeamId(Unit unit) {
  Entity e;
  return Resolve(unit, e) ? Read<C::UnitComponent>(e).TeamId : 0;
}
// Changes the player's entry in the level data, not the team stored on units; SetUnitTeamId is the
// one for a single unit. Without player data the call does nothing, and GetPlayerTeamId answers 0.
void SetPlayerTeamId(std::int32_t playerId, std::int32_t teamId) {
  if (Level().PlayerData) Level().PlayerData->SetPlayerTeamId(playerId, teamId);
}
std::int32_t GetPlayerTeamId(std::int32_t playerId) { return Level().PlayerData ? Level().PlayerData->GetPlayerTeamId(playerId) : 0; }

// --- Gold
Data::PlayerInfo* FindPlayer(std::int32_t playerId) {
  if (!Level().PlayerData) return nullptr;
  for (const auto& player : Level().PlayerData->AllPlayers())
    if (player && player->PlayerId() == playerId) return player.get();
  return nullptr;
}
void AddGold(std::int32_t playerId, std::int32_t amount) {
  Data::PlayerInfo* player = FindPlayer(playerId);
  if (player == nullptr) return LogError("AddGold called on invalid playerId " + std::to_string(playerId) + ".");
  // The balance is stored before the event is raised, so triggers that run inside the next call
  // already see the new gold. The event carries the change, not the new total. A negative amount
  // is subtracted, without a floor here.
  player->SetGold(player->Gold() + FP(amount));
  Direct().ApplyOnGoldChanged(playerId, FP(amount));
}
void SetGold(std::int32_t playerId, std::int32_t amount) {
  Data::PlayerInfo* player = FindPlayer(playerId);
  if (player == nullptr) return LogError("SetGold called on invalid playerId " + std::to_string(playerId) + ".");
  // The old balance has to be read before SetGold overwrites it, because the event reports the
  // difference. Going from 100 to 250 sends 150, going back sends -150, and setting the same value
  // still raises an event, with 0.
  const FP old = player->Gold();
  player->SetGold(FP(amount));
  Direct().ApplyOnGoldChanged(playerId, FP(amount) - old);
}
// The player is not looked up here, so a wrong id causes no log at the time of the call, unlike in
// AddGold.
void AddGoldAsync(std::int32_t playerId, std::int32_t amount) { Actions().EnqueueAddGold(playerId, FP(amount)); }
void SetGoldAsync(std::int32_t playerId, std::int32_t amount) { Actions().EnqueueSetGold(playerId, FP(amount)); }
std::int32_t GetGold(std::int32_t playerId) {
  const Data::PlayerInfo* player = FindPlayer(playerId);
  // An unknown player gives 0 without a log entry. The fixed-point balance is turned into a whole
  // number for the script.
  return player ? player->Gold().AsInt() : 0;
}

// --- Tags
void CheckDeclaredTag(const char* function, const std::string& tagName) {
  const auto* settings = Level().TriggerSettings;
  if (settings != nullptr)
    for (const std::string& used : settings->used_tags())
      if (used == tagName) return;
  throw std::runtime_error(std::string("Script: ") + function + " error: '" + tagName + "' is not declared in trigger settings.");
}
Simulation::TagSystem& Tags() { return Need(Sim().Tags, "tag system"); }

// The tag name is checked before the unit, so an undeclared tag on a missing unit produces the tag
// error. Both failures throw instead of being reported, which ends the call before any tag
// changes.
void ApplyTag(Unit unit, std::string tagName, float duration, std::int32_t stackCount) {
  CheckDeclaredTag("ApplyTag", tagName);
  Entity e;
  if (!Resolve(unit, e)) throw std::runtime_error("ApplyTag called on non-exist unit <" + unit.ToString() + ">");
  auto& tags = Tags();
  // A tag the unit already holds globally has its count raised; otherwise a new one is created
  // under the global effect tree id. This keeps repeated calls adding to one global entry: with a
  // count of 2 and a stackCount of 3, the first branch runs.
  if (tags.GetGlobalTagCount(e, tagName) > 0) tags.AddGlobalTagCount(e, tagName, ToFP(duration), stackCount);
  else tags.AddTag(e, Simulation::TagSystem::GlobalEffectTreeId, tagName, ToFP(duration), stackCount, -1);
}
// Makes the same two checks in the same order as ApplyTag. Whether the unit holds the tag, or
// holds fewer than stackCount, is left to the tag system.
void RemoveTag(Unit unit, std::string tagName, std::int32_t stackCount) {
  CheckDeclaredTag("RemoveTag", tagName);
  Entity e;
  if (!Resolve(unit, e)) throw std::runtime_error("RemoveTag called on non-exist unit <" + unit.ToString() + ">");
  Tags().RemoveTagCount(e, tagName, stackCount);
}
// Unlike ApplyTag and RemoveTag this does not require the tag to be declared, and a missing unit
// is reported rather than thrown. Only the global count is read, the same one ApplyTag tests.
float GetUnitTagCount(Unit unit, std::string tagName) {
  Entity e;
  if (!ResolveOr(unit, e, Missing::Report, "GetUnitTagCount called on non-exist unit <" + unit.ToString() + ">")) return 0.0f;
  return static_cast<float>(Tags().GetGlobalTagCount(e, tagName));
}

// --- Position and rotation
Float2 GetUnitPosition2D(Unit unit) {
  Entity e;
  if (!ResolveOr(unit, e, Missing::Report, "GetUnitPosition2D called on non-exist unit.")) return {};
  const FVector p = Read<C::PositionComponent>(e).Value;
  // The second value is the world z, not the height; y is dropped.
  return {p.x.AsFloat(), p.z.AsFloat()};
}
Float3 GetUnitPosition3D(Unit unit) {
  Entity e;
  // Silent for a missing unit, whereas the 2D form reports it.
  if (!Resolve(unit, e)) return {};
  const FVector p = Read<C::PositionComponent>(e).Value;
  return {p.x.AsFloat(), p.y.AsFloat(), p.z.AsFloat()};
}
// Shared by the four immediate position setters. A missing unit throws, so a script never
// continues as if the move had happened.
void WritePosition(const char* function, const Unit& unit, float x, float y, float z, bool teleport) {
  Entity e;
  if (!Resolve(unit, e)) throw std::runtime_error(std::string(function) + " called on non-exist unit " + unit.ToString() + ".");
  // Starts from a fresh component instead of the stored one, so nothing of the previous position
  // record is carried over.
  C::PositionComponent position;
  position.Value = FVector(ToFP(x), ToFP(y), ToFP(z));
  // 1 marks a jump to the new place; the WithInterpolation forms write 0.
  position.Teleport = teleport ? 1 : 0;
  Entities().SetComponentData(e, position);
}
void SetUnitPosition3D(Unit unit, float x, float y, float z) { WritePosition("SetUnitPosition", unit, x, y, z, true); }
// The height is set to 0, not kept: (3, 7) places the unit at (3, 0, 7) whatever its height was.
// The other 2D forms do the same, so use a 3D form where the height matters.
void SetUnitPosition2D(Unit unit, float x, float z) { WritePosition("SetUnitPosition", unit, x, 0, z, true); }
void SetUnitPosition3DWithInterpolation(Unit unit, float x, float y, float z) {
  WritePosition("SetUnitPosition3DWithInterpolation", unit, x, y, z, false);
}
void SetUnitPosition2DWithInterpolation(Unit unit, float x, float z) {
  WritePosition("SetUnitPosition3DWithInterpolation", unit, x, 0, z, false);
}
// Takes the flag in the opposite sense to WritePosition: true here means interpolate, true there
// means teleport. The unit goes through ResolveStrict at call time, and the queued action carries
// the resolved entity.
void QueuePosition(const Unit& unit, float x, float y, float z, bool interpolate) {
  const Entity e = ResolveStrict(unit);
  Actions().EnqueueSetUnitPosition(e, FVector(ToFP(x), ToFP(y), ToFP(z)), interpolate);
}
void SetUnitPosition3DAsync(Unit unit, float x, float y, float z) { QueuePosition(unit, x, y, z, false); }
void SetUnitPosition2DAsync(Unit unit, float x, float z) { QueuePosition(unit, x, 0, z, false); }
void SetUnitPosition3DWithInterpolationAsync(Unit unit, float x, float y, float z) { QueuePosition(unit, x, y, z, true); }
void SetUnitPosition2DWithInterpolationAsync(Unit unit, float x, float z) { QueuePosition(unit, x, 0, z, true); }

// A missing unit gives a default Float3 without a report. The angles are derived from the stored
// quaternion, so they may differ from those passed to SetUnitRotationEuler while describing the
// same rotation.
Float3 GetUnitRotationEuler(Unit unit) {
  Entity e;
  if (!Resolve(unit, e)) return {};
  const FVector angles = Read<C::RotationComponent>(e).Value().eulerAngles();
  return {angles.x.AsFloat(), angles.y.AsFloat(), angles.z.AsFloat()};
}
void SetUnitRotationEuler(Unit unit, float x, float y, float z) {
  Entity e;
  if (!Resolve(unit, e)) return;
  const FQuaternion rotation = FQuaternion::Euler(ToFP(x), ToFP(y), ToFP(z));
  auto& manager = Entities();
  manager.SetComponentData(e, C::RotationComponent(rotation));
  // The turning target has to follow the new rotation; otherwise the component would keep the
  // earlier target and disagree with the facing just written. Units without the component only get
  // the rotation.
  if (manager.HasComponent<Simulation::TurningComponent>(e)) {
    auto turning = manager.GetComponentData<Simulation::TurningComponent>(e);
    turning.SetTargetRotation(rotation);
    manager.SetComponentData(e, turning);
  }
}

}  // namespace

// Binds script names to functions. For the vitals the template arguments pick table and row, so
// the name on each line must match the row it points to; a mismatch would compile and call the
// wrong operation.
void RegisterUnitStateFunctions(ScriptingApiRegistry& r) {
  r.Add("GetHealth", {"unit"}, &ReadVital<kHealth, &Vital::Get>);
  r.Add("AddHealth", {"unit", "amount"}, &ChangeVital<kHealth, &Vital::Add>);
  r.Add("AddHealthAsync", {"unit", "amount"}, &ChangeVital<kHealth, &Vital::AddAsync>);
  r.Add("SetHealth", {"unit", "amount"}, &ChangeVital<kHealth, &Vital::Set>);
  r.Add("SetHealthValueAsync", {"unit", "amount"}, &ChangeVital<kHealth, &Vital::SetValueAsync>);
  r.Add("GetMaxHealth", {"unit"}, &ReadVital<kHealth, &Vital::GetMax>);
  // Setters of a maximum must be bound through ChangeMaximum. ChangeVital would accept the same
  // row, since the types match, but would skip the check for negative values.
  r.Add("SetMaxHealth", {"unit", "value"}, &ChangeMaximum<kHealth, &Vital::SetMax>, "Sets the maximum health; the current health stays.");
  r.Add("SetMaxHealthAsync", {"unit", "value"}, &ChangeMaximum<kHealth, &Vital::SetMaxAsync>);
  r.Add("GetMana", {"unit"}, &ReadVital<kMana, &Vital::Get>);
  r.Add("AddMana", {"unit", "amount"}, &ChangeVital<kMana, &Vital::Add>);
  r.Add("AddManaAsync", {"unit", "amount"}, &ChangeVital<kMana, &Vital::AddAsync>);
  r.Add("SetMana", {"unit", "amount"}, &ChangeVital<kMana, &Vital::Set>);
  r.Add("SetManaValueAsync", {"unit", "amount"}, &ChangeVital<kMana, &Vital::SetValueAsync>);
  r.Add("GetMaxMana", {"unit"}, &ReadVital<kMana, &Vital::GetMax>);
  r.Add("SetMaxMana", {"unit", "value"}, &ChangeMaximum<kMana, &Vital::SetMax>);
  r.Add("SetMaxManaAsync", {"unit", "value"}, &ChangeMaximum<kMana, &Vital::SetMaxAsync>);
  r.Add("GetShield", {"unit"}, &ReadVital<kShield, &Vital::Get>);
  r.Add("AddShield", {"unit", "amount"}, &ChangeVital<kShield, &Vital::Add>);
  r.Add("AddShieldAsync", {"unit", "amount"}, &ChangeVital<kShield, &Vital::AddAsync>);
  r.Add("SetShield", {"unit", "amount"}, &ChangeVital<kShield, &Vital::Set>);
  r.Add("SetShieldValueAsync", {"unit", "amount"}, &ChangeVital<kShield, &Vital::SetValueAsync>);
  r.Add("GetMaxShield", {"unit"}, &ReadVital<kShield, &Vital::GetMax>);
  r.Add("SetMaxShield", {"unit", "value"}, &ChangeMaximum<kShield, &Vital::SetMax>, "Sets the maximum shield; the current shield stays.");
  r.Add("SetMaxShieldAsync", {"unit", "value"}, &ChangeMaximum<kShield, &Vital::SetMaxAsync>);
  r.Add("SetUnitOwner", {"unit", "playerId"}, &SetUnitOwner);
  r.Add("SetUnitTeamId", {"unit", "teamId"}, &SetUnitTeamId);
  r.Add("GetUnitPlayerId", {"unit"}, &GetUnitPlayerId);
  r.Add("GetUnitTeamId", {"unit"}, &GetUnitTeamId);
  r.Add("SetPlayerTeamId", {"playerId", "teamId"}, &SetPlayerTeamId);
  r.Add("GetPlayerTeamId", {"playerId"}, &GetPlayerTeamId);
  r.Add("AddGold", {"playerId", "amount"}, &AddGold, "Adds gold at once; the gold-changed triggers run before it returns.");
  // Raises the gold-changed event during the call, as AddGold does; the two Async forms below only
  // queue their action.
  r.Add("SetGold", {"playerId", "amount"}, &SetGold);
  r.Add("AddGoldAsync", {"playerId", "amount"}, &AddGoldAsync);
  r.Add("SetGoldAsync", {"playerId", "amount"}, &SetGoldAsync);
  r.Add("GetGold", {"playerId"}, &GetGold);
  r.Add("ApplyTag", {"unit", "tagName", "duration", "stackCount"}, &ApplyTag);
  r.Add("RemoveTag", {"unit", "tagName", "stackCount"}, &RemoveTag);
  r.Add("GetUnitTagCount", {"unit", "tagName"}, &GetUnitTagCount);
  r.Add("GetUnitPosition2D", {"unit"}, &GetUnitPosition2D);
  r.Add("GetUnitPosition3D", {"unit"}, &GetUnitPosition3D);
  r.Add("SetUnitPosition3D", {"unit", "x", "y", "z"}, &SetUnitPosition3D);
  r.Add("SetUnitPosition2D", {"unit", "x", "z"}, &SetUnitPosition2D);
  r.Add("SetUnitPosition3DWithInterpolation", {"unit", "x", "y", "z"}, &SetUnitPosition3DWithInterpolation);
  r.Add("SetUnitPosition2DWithInterpolation", {"unit", "x", "z"}, &SetUnitPosition2DWithInterpolation);
  // The Async position functions differ from the immediate ones in timing and also in how a
  // missing unit is handled, since they use ResolveStrict.
  r.Add("SetUnitPosition3DAsync", {"unit", "x", "y", "z"}, &SetUnitPosition3DAsync);
  r.Add("SetUnitPosition2DAsync", {"unit", "x", "z"}, &SetUnitPosition2DAsync);
  r.Add("SetUnitPosition3DWithInterpolationAsync", {"unit", "x", "y", "z"}, &SetUnitPosition3DWithInterpolationAsync);
  r.Add("SetUnitPosition2DWithInterpolationAsync", {"unit", "x", "z"}, &SetUnitPosition2DWithInterpolationAsync);
  r.Add("GetUnitRotationEuler", {"unit"}, &GetUnitRotationEuler);
  r.Add("SetUnitRotationEuler", {"unit", "x", "y", "z"}, &SetUnitRotationEuler);
}

}  // namespace VORN::Engine::Scripting
