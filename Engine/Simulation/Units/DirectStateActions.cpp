/*
 * Applies queued actions to the world: InstallHandlers binds action types to methods that unpack
 * the record and change components, unit command buffers or player gold. An entity may have
 * vanished between queueing and handling, so the methods check that it exists before they write.
 * Presentation, script and service calls go out through the event and service objects, which have
 * to be in place before the first handler runs. Wave calls, regions, players and the unit and
 * ability tables are optional and are tested where they are used.
 */
#include "Engine/Simulation/Units/DirectStateActions.h"

#include <vector>

#include "Engine/Simulation/Evaluation/WorldView.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"

namespace VORN::Engine::Simulation {

namespace {

using namespace Components;

// The lower bound is tested first: with a maximum of 100, -5 gives 0, 120 gives 100 and 40 stays
// 40.
FP ClampTo(FP value, FP max) noexcept { return value < FP::Zero ? FP::Zero : (value > max ? max : value); }

}  // namespace

DirectStateActions::DirectStateActions(ActionSystem& actions, Data::PlayerData* players) : m_actions(actions), m_players(players) {}

void DirectStateActions::InstallHandlers() {
  // Adapts a one-argument function to the handler signature. The functions passed in capture
  // `this`, so the object must stay alive and at the same address for as long as the action system
  // can call them.
  const auto on = [this](ActionType type, auto serve) {
    m_actions.SetHandler(type, [serve](ActionSystem&, const Action& a) { serve(a); });
  };
  on(ActionType::AddHealth, [this](const Action& a) { ApplyAddHealth(a.Entity, a.Amount); });
  on(ActionType::SetHealth, [this](const Action& a) { ApplySetHealth(a.Entity, a.Amount); });
  on(ActionType::SetMaxHealth, [this](const Action& a) { ApplySetMaxHealth(a.Entity, a.Amount); });
  on(ActionType::AddMana, [this](const Action& a) { ApplyAddMana(a.Entity, a.Amount); });
  on(ActionType::SetMana, [this](const Action& a) { ApplySetMana(a.Entity, a.Amount); });
  on(ActionType::SetMaxMana, [this](const Action& a) { ApplySetMaxMana(a.Entity, a.Amount); });
  on(ActionType::AddShield, [this](const Action& a) { ApplyAddShield(a.Entity, a.Amount); });
  on(ActionType::SetShield, [this](const Action& a) { ApplySetShield(a.Entity, a.Amount); });
  on(ActionType::SetMaxShield, [this](const Action& a) { ApplySetMaxShield(a.Entity, a.Amount); });
  on(ActionType::SetUnitBounty, [this](const Action& a) { ApplySetUnitBounty(a.Entity, a.Bounty); });
  on(ActionType::SetUnitPosition, [this](const Action& a) { ApplySetUnitPosition(a.Entity, a.Position, static_cast<bool>(a.Interpolate)); });
  on(ActionType::SetSelectable, [this](const Action& a) { OnSetSelectable(a.Entity, static_cast<bool>(a.Selectable)); });
  on(ActionType::UnitCommand, [this](const Action& a) { ProcessUnitCommand(a.Entity, a.UnitCommand); });
  on(ActionType::MoveToLocation, [this](const Action& a) { MoveToLocation(a.Entity, a.Target.Location, false); });
  on(ActionType::MoveToLocationCommand, [this](const Action& a) { MoveToLocation(a.Entity, a.Target.Location, true); });
  on(ActionType::MoveAttackCommand, [this](const Action& a) { MoveAttackToLocation(a.Entity, a.Target.Location); });
  on(ActionType::MoveToUnitCommand, [this](const Action& a) { MoveToUnit(a.Entity, a.Target.Entity, true); });
  on(ActionType::AttackUnit, [this](const Action& a) { AttackUnit(a.Entity, a.Target.Entity); });
  // Removing, selecting and deselecting take their unit from the action's target; most records
  // above name it in `Entity`. Whoever queues such an action has to fill the matching field.
  on(ActionType::RemoveUnit, [this](const Action& a) { ApplyRemove(a.Target.Entity, false); });
  on(ActionType::RemoveUnitImmediately, [this](const Action& a) { ApplyRemove(a.Target.Entity, true); });
  on(ActionType::SelectUnit, [this](const Action& a) { ApplySelect(a.Target.Entity); });
  on(ActionType::DeselectUnit, [this](const Action& a) { ApplyDeselect(a.Target.Entity); });
  on(ActionType::SetBehavior, [this](const Action& a) { ApplySetBehavior(a.Entity, a.BehaviorType); });
  on(ActionType::RestoreShip, [this](const Action& a) { ApplyRestoreShip(a.TimeRemaining); });
  on(ActionType::AddGold, [this](const Action& a) { ApplyAddGold(a.Id, a.Amount); });
  on(ActionType::SetGold, [this](const Action& a) { ApplySetGold(a.Id, a.Amount); });
  on(ActionType::OnGoldChanged, [this](const Action& a) { ApplyOnGoldChanged(a.Player, a.Amount); });
  on(ActionType::OnStartAbility, [this](const Action& a) { OnStartAbility(a.AbilityId, a.Entity, a.Target); });
  on(ActionType::ActivateAbility, [this](const Action& a) { OnActivateAbility(a.Entity, a.AbilityId); });
  on(ActionType::DeactivateAbility, [this](const Action& a) { OnDeactivateAbility(a.Entity, a.AbilityId); });
  // These two are bound only if their collaborator is already known. SetWaveCaller and SetRegions
  // bind them as well, so it does not matter whether they run before or after this method.
  if (m_waveCaller) on(ActionType::StartWaves, [this](const Action&) { ApplyStartWaves(); });
  if (m_regions != nullptr) on(ActionType::RemoveRegion, [this](const Action& a) { ApplyRemoveRegion(a.Entity); });
}

// --- Ability, wave and region relays

std::string DirectStateActions::AbilityName(std::int32_t abilityId) const {
  const Data::AbilityInfo* ability = m_abilities == nullptr ? nullptr : m_abilities->Find(abilityId);
  return ability != nullptr ? ability->Name : std::string();
}

// An empty caller does not unbind a handler set earlier; ApplyStartWaves therefore tests the
// caller again. SetRegions and ApplyRemoveRegion work the same way with a null region system.
void DirectStateActions::SetWaveCaller(WaveCaller caller) {
  m_waveCaller = std::move(caller);
  if (m_waveCaller) m_actions.SetHandler(ActionType::StartWaves, [this](ActionSystem&, const Action&) { ApplyStartWaves(); });
}

void DirectStateActions::SetRegions(RegionSystem* regions) {
  m_regions = regions;
  if (m_regions != nullptr)
    m_actions.SetHandler(ActionType::RemoveRegion, [this](ActionSystem&, const Action& a) { ApplyRemoveRegion(a.Entity); });
}

// The target's location is worked out when the action is handled, not when it was queued.
void DirectStateActions::OnStartAbility(std::int32_t abilityId, Entity caster, const Target& target) {
  m_scriptEvents->OnUnitCastAbility(caster, abilityId, AbilityName(abilityId), target.Entity,
                                    target.GetLocation(m_actions.EntityManager()));
}

void DirectStateActions::OnActivateAbility(Entity e, std::int32_t abilityId) {
  m_scriptEvents->OnUnitActivateAbility(e, abilityId, AbilityName(abilityId));
}

void DirectStateActions::OnDeactivateAbility(Entity e, std::int32_t abilityId) {
  m_scriptEvents->OnUnitDeactivateAbility(e, abilityId, AbilityName(abilityId));
}

void DirectStateActions::ApplyStartWaves() {
  if (!m_waveCaller) return;
  FP remaining;
  // The caller both decides and reports: only when it returns true is `remaining` passed on, and a
  // refused call raises no event.
  if (m_waveCaller(remaining)) m_scriptEvents->OnWaveCalled(remaining.AsFloat());
}

Entity DirectStateActions::CreateRegionAction(FVector center, FP width, FP height, std::int32_t regionId) {
  if (m_regions == nullptr) return Entity();
  const Entity region = RegionSystem::CreateRegion(m_actions.EntityManager(), width, height, center, regionId);
  // The cached world view was built before this entity existed, so it must be rebuilt before
  // anyone looks the region up through it.
  WorldView::InvalidateCache();
  return region;
}

void DirectStateActions::ApplyRemoveRegion(Entity region) {
  EntityManager& manager = m_actions.EntityManager();
  if (m_regions == nullptr || !manager.Exists(region)) return;
  // The region system lets go of the region while the entity still exists; destroying it first
  // would hand over a dead entity. A second removal of the same region ends at the existence test
  // above.
  m_regions->RemoveRegion(region);
  manager.DestroyEntity(region);
  WorldView::InvalidateCache();
}

// Reads a copy of the component, lets `change` edit it and writes the whole copy back. `change`
// must not write the same component through the manager, since the write-back would overwrite
// that. Only the entity's existence is tested; the caller must pick a component the unit carries.
template <class Component, class Change>
void DirectStateActions::Update(Entity e, Change change) {
  EntityManager& manager = m_actions.EntityManager();
  if (!manager.Exists(e)) return;
  Component value = manager.GetComponentData<Component>(e);
  change(value);
  manager.SetComponentData(e, value);
}

void DirectStateActions::ApplyAddHealth(Entity e, FP amount) {
  Update<UnitHealthComponent>(e, [amount](auto& h) { h.SetCurHealthClamped(h.CurHealthClamped() + amount); });
}
// Clamps against the maximum of this moment, so raise the maximum first: with a maximum of 100,
// setting 150 stores 100, and a later maximum of 200 does not bring the rest back. Mana and shield
// follow the same rule.
void DirectStateActions::ApplySetHealth(Entity e, FP amount) {
  Update<UnitHealthComponent>(e, [amount](auto& h) { h.SetCurHealth(ClampTo(amount, h.MaxHealth)); });
}
// Writes the maximum only. Stored current health is not adjusted here: a unit at 80 keeps that
// stored value when the maximum drops to 60. Mana and shield do the same.
void DirectStateActions::ApplySetMaxHealth(Entity e, FP amount) {
  Update<UnitHealthComponent>(e, [amount](auto& h) { h.MaxHealth = amount; });
}
void DirectStateActions::ApplyAddMana(Entity e, FP amount) {
  Update<UnitManaComponent>(e, [amount](auto& m) { m.SetCurManaClamped(m.CurManaClamped() + amount); });
}
void DirectStateActions::ApplySetMana(Entity e, FP amount) {
  Update<UnitManaComponent>(e, [amount](auto& m) { m.SetCurMana(ClampTo(amount, m.MaxMana)); });
}
void DirectStateActions::ApplySetMaxMana(Entity e, FP amount) {
  Update<UnitManaComponent>(e, [amount](auto& m) { m.MaxMana = amount; });
}
void DirectStateActions::ApplyAddShield(Entity e, FP amount) {
  Update<UnitShieldComponent>(e, [amount](auto& s) { s.SetCurShieldClamped(s.CurShieldClamped() + amount); });
}
void DirectStateActions::ApplySetShield(Entity e, FP amount) {
  Update<UnitShieldComponent>(e, [amount](auto& s) { s.SetCurShield(ClampTo(amount, s.MaxShield)); });
}
void DirectStateActions::ApplySetMaxShield(Entity e, FP amount) {
  Update<UnitShieldComponent>(e, [amount](auto& s) { s.MaxShield = amount; });
}

void DirectStateActions::ApplySetUnitBounty(Entity e, FP bounty) {
  // Checked like every other unit write: the unit may be gone by the time the record runs.
  Update<UnitValueComponent>(e, [bounty](auto& v) { v.Bounty = bounty; });
}

void DirectStateActions::ApplySetUnitPosition(Entity e, FVector position, bool interpolate) {
  Update<PositionComponent>(e, [&](auto& p) {
    p.Value = position;
    // Teleport is the reverse of `interpolate`: 1 marks a jump to the new position, 0 a move that
    // may be smoothed.
    p.Teleport = interpolate ? 0 : 1;
  });
}

void DirectStateActions::OnSetSelectable(Entity e, bool selectable) {
  Update<UnitStatsComponent>(e, [selectable](auto& s) { s.UnitState.Set(UnitStateFlags::Selectable, selectable); });
}
// Owner and team are separate fields: this leaves the team as it is, and a change of both takes
// this call and ApplySetUnitTeamId.
void DirectStateActions::ApplySetUnitOwner(Entity e, std::int32_t playerId) {
  Update<UnitComponent>(e, [playerId](auto& u) { u.PlayerId = playerId; });
}
void DirectStateActions::ApplySetUnitTeamId(Entity e, std::int32_t teamId) {
  Update<UnitComponent>(e, [teamId](auto& u) { u.TeamId = teamId; });
}

// Appends to the unit's command buffer, so orders queue up in the order they arrive and none
// replaces an earlier one. An order for a vanished unit, or for one without such a buffer, is
// dropped silently.
void DirectStateActions::ProcessUnitCommand(Entity unit, const UnitCommandBufferElement& command) {
  EntityManager& manager = m_actions.EntityManager();
  if (!manager.Exists(unit) || !manager.HasComponent<UnitCommandBufferElement>(unit)) return;
  manager.GetBuffer<UnitCommandBufferElement>(unit).Add(command);
}

void DirectStateActions::MoveToLocation(Entity source, FVector location, bool fromInput) {
  UnitCommandBufferElement command;
  command.Type = UnitCommandType::MoveToLocation;
  command.TargetLocation = location;
  command.FromInput = fromInput;
  ProcessUnitCommand(source, command);
}

void DirectStateActions::MoveAttackToLocation(Entity source, FVector location) {
  UnitCommandBufferElement command;
  command.Type = UnitCommandType::MoveAttack;
  command.TargetLocation = location;
  ProcessUnitCommand(source, command);
}

void DirectStateActions::MoveToUnit(Entity source, Entity target, bool fromInput) {
  UnitCommandBufferElement command;
  command.Type = UnitCommandType::AttackUnit;
  command.TargetEntity = target;
  command.FromInput = fromInput;
  ProcessUnitCommand(source, command);
}

void DirectStateActions::AttackUnit(Entity source, Entity target) {
  // The immediate attack needs its own existence test, as the one in ProcessUnitCommand covers
  // only the queued order. That later test also catches a source that is gone after this call.
  if (Exists(source)) m_services->AttackImmediately(source, target);
  UnitCommandBufferElement command;
  command.Type = UnitCommandType::AttackUnit;
  command.TargetEntity = target;
  ProcessUnitCommand(source, command);
}

// Takes the unit off its parent's list, marks it as Removing, records its destruction and raises
// the removal events. `applyImmediately` is only passed on to UnitRemoveEvent; the steps here are
// the same either way.
void DirectStateActions::ApplyRemove(Entity e, bool applyImmediately) {
  EntityManager& manager = m_actions.EntityManager();
  if (!manager.Exists(e)) return;
  // A unit already removed in this drain is not removed again: its destruction is recorded
  // once and its events are raised once.
  if (manager.GetComponentData<UnitStatsComponent>(e).EntityState == EntityState::Removing) return;
  const Entity parent = manager.GetComponentData<ChildrenComponent>(e).Parent;
  if (!parent.IsNull() && manager.Exists(parent)) {
    auto children = manager.GetBuffer<ChildrenEntityBufferElement>(parent);
    // Runs backwards because RemoveAt shifts the later entries down; going forwards would skip the
    // one after each removal. It does not stop at the first match, so duplicate entries go too.
    for (std::int32_t i = children.Length() - 1; i >= 0; --i) {
      if (children[i].ChildUnit == e) children.RemoveAt(i);
    }
    m_events->RemoveFromParent(e, parent);
  }
  // A fresh record replaces the old one: every other stat falls back to its default, and code that
  // needs the unit's stats must read them before this point. Marking comes before the events, so a
  // removal requested again from inside one of them returns early.
  UnitStatsComponent removing;
  removing.EntityState = EntityState::Removing;
  manager.SetComponentData(e, removing);
  m_events->OnUnitRemoved(e);
  m_actions.EntityCommandBuffer().DestroyEntity(e);
  // The destruction above is only recorded, so the unit can normally still be read here. The test
  // covers a unit that was destroyed while OnUnitRemoved ran.
  if (manager.Exists(e)) m_events->UnitRemoveEvent(e, manager.GetComponentData<UnitComponent>(e), applyImmediately);
  m_events->RemoveFromMiniMap(e);
}

// Calls `each` for a whole troop group: selecting one of three troops with a common parent reaches
// all three, but not the parent. A unit without a living parent stands for itself.
template <class Each>
void DirectStateActions::ForTroopGroup(Entity target, Each each) {
  EntityManager& manager = m_actions.EntityManager();
  if (!manager.Exists(target)) return;
  const Entity parent = manager.GetComponentData<ChildrenComponent>(target).Parent;
  if (parent.IsNull() || !manager.Exists(parent)) {
    each(target);
    return;
  }
  // Copied first: the events may change the parent's list.
  const auto buffer = manager.GetBuffer<ChildrenEntityBufferElement>(parent, true);
  const std::vector<ChildrenEntityBufferElement> children(buffer.AsSpan().begin(), buffer.AsSpan().end());
  for (const ChildrenEntityBufferElement& child : children) {
    // Tested for each child in turn, since the call for an earlier one may have destroyed a later
    // one.
    if (manager.Exists(child.ChildUnit)) each(child.ChildUnit);
  }
}

void DirectStateActions::ApplySelect(Entity target) {
  ForTroopGroup(target, [this](Entity unit) { Select(unit); });
}

void DirectStateActions::ApplyDeselect(Entity target) {
  ForTroopGroup(target, [this](Entity unit) { Deselect(unit); });
}

// Without a unit table, or for a type the table does not know, the answer is false and no ability
// panel is shown or hidden.
bool DirectStateActions::BindsAbilityUi(Entity e) const {
  if (!m_units) return false;
  const std::int32_t typeId = m_actions.EntityManager().GetComponentData<UnitComponent>(e).TypeId();
  const Data::UnitInfo* record = m_units->Find(typeId);
  return record && record->BindAbilityUi;
}

void DirectStateActions::Select(Entity target) {
  EntityManager& manager = m_actions.EntityManager();
  // Only an Unselected unit can become selected, so repeated requests raise no second event. The
  // new state is written before the events; a listener that selects the same unit again therefore
  // ends here. Deselect mirrors this from Selected.
  if (manager.GetComponentData<SelectableComponent>(target).State != SelectableState::Unselected) return;
  manager.SetComponentData(target, SelectableComponent{SelectableState::Selected});
  m_events->SelectEvent(target, manager.GetComponentData<UnitComponent>(target), true);
  if (BindsAbilityUi(target)) m_events->ShowAbilitiesUi(target, true);
  m_events->OnUnitSelected(target, true);
}

void DirectStateActions::Deselect(Entity target) {
  EntityManager& manager = m_actions.EntityManager();
  if (manager.GetComponentData<SelectableComponent>(target).State != SelectableState::Selected) return;
  manager.SetComponentData(target, SelectableComponent{SelectableState::Unselected});
  m_events->SelectEvent(target, manager.GetComponentData<UnitComponent>(target), false);
  if (BindsAbilityUi(target)) m_events->ShowAbilitiesUi(target, false);
  m_events->OnUnitSelected(target, false);
}

void DirectStateActions::ApplySetBehavior(Entity e, BehaviorType type) {
  if (!Exists(e)) return;
  // Starts from a fresh record, so engagement state and cooldowns of the old behaviour fall back
  // to defaults instead of leaking into the new type.
  TdBehaviorComponent behavior;
  behavior.TdBehaviorType = type;
  m_actions.EntityManager().SetComponentData(e, behavior);
}

void DirectStateActions::ApplyRestoreShip(FP timeRemaining) {
  EntityManager& manager = m_actions.EntityManager();
  const Entity ship = m_services->Ship();
  if (ship.IsNull() || !manager.Exists(ship)) return;
  UnitManaComponent mana = manager.GetComponentData<UnitManaComponent>(ship);
  // Half of the maximum mana, taken by shifting the raw fixed-point value: a maximum of 100 gives
  // 50. An odd raw value loses its lowest bit.
  const FP restored = FP::FromRaw(mana.MaxMana.RawValue() >> 1);
  m_events->CallWaveMessage(0, restored.AsInt());
  mana.SetCurMana(mana.CurMana() + restored);
  auto abilities = manager.GetBuffer<AbilityBufferElement>(ship);
  for (std::int32_t i = 0; i < abilities.Length(); ++i) {
    AbilityBufferElement& ability = abilities.ElementAt(i);
    // Abilities in other stages keep their values. With 5 as the time remaining, a cooldown of 8
    // drops to 3 and one of 3 stops at 0 instead of going negative; the stage itself is not
    // changed here.
    if (ability.Stage != AbilityStage::Cooldown) continue;
    const FP left = ability.Cooldown - timeRemaining;
    ability.Cooldown = left > FP::Zero ? left : FP::Zero;
  }
  // Mana was edited in a copy and needs this write; the abilities were changed in place through
  // the buffer reference.
  manager.SetComponentData(ship, mana);
}

// Scans the player list and skips empty slots. Null means no player data or an unknown id, and the
// gold methods then do nothing, not even raise an event.
Data::PlayerInfo* DirectStateActions::FindPlayer(std::int32_t playerId) const {
  if (!m_players) return nullptr;
  for (const auto& player : m_players->AllPlayers()) {
    if (player && player->PlayerId() == playerId) return player.get();
  }
  return nullptr;
}

void DirectStateActions::ApplyAddGold(std::int32_t playerId, FP amount) {
  Data::PlayerInfo* player = FindPlayer(playerId);
  if (!player) return;
  // The event carries the change, not the new total.
  m_actions.EnqueueOnGoldChangedEvent(playerId, amount);
  player->SetGold(player->Gold() + amount);
}

void DirectStateActions::ApplySetGold(std::int32_t playerId, FP amount) {
  Data::PlayerInfo* player = FindPlayer(playerId);
  if (!player) return;
  // The difference has to be taken before the gold is overwritten: going from 100 to 250 reports
  // 150, while computed afterwards it would always be 0.
  m_actions.EnqueueOnGoldChangedEvent(playerId, amount - player->Gold());
  player->SetGold(amount);
}

void DirectStateActions::ApplyOnGoldChanged(std::int32_t playerId, FP amount) { m_events->OnGoldChanged(playerId, amount.AsFloat()); }

}  // namespace VORN::Engine::Simulation
