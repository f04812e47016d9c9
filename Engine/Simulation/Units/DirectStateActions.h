#pragma once
// The handlers that change a unit's or a player's state directly: health, mana and shield and
// their maxima, bounty, position, selectability, owner and team, unit commands, removal, and
// players' gold. Every handler that acts on a unit first checks that the unit exists and does
// nothing when it does not; removal also does nothing for a unit already being removed, so a
// second remove of one unit in the same drain changes nothing.
//
// The neighbours these handlers tell (scripts, presentation, minimap, the troop hierarchy, the
// weapons' immediate attack) are reached through DirectStateEvents; its default does nothing.

#include <cstdint>

#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Components/Components.h"

namespace VORN::Engine::Simulation {

class DirectStateEvents {
 public:
  virtual ~DirectStateEvents() = default;
  virtual void OnGoldChanged(std::int32_t /*playerId*/, float /*amount*/) {}
  virtual void OnUnitRemoved(Entity /*unit*/) {}
  // Presentation: the unit goes (at once, or after its removal animation).
  virtual void UnitRemoveEvent(Entity /*unit*/, const Components::UnitComponent& /*unit*/, bool /*immediately*/) {}
  virtual void RemoveFromMiniMap(Entity /*unit*/) {}
  // The troop hierarchy: the unit's parent (null entity for none) and the unit's removal from it.
  virtual Entity Parent(Entity /*unit*/) { return Entity(); }
  virtual void RemoveFromParent(Entity /*unit*/, Entity /*parent*/) {}
  // The weapons of `source` try to attack `target` at once; true when one started.
  virtual bool AttackImmediately(Entity /*source*/, Entity /*target*/) { return false; }
};

class DirectStateActions {
 public:
  // `players` may be null (a world without player records: gold calls do nothing).
  DirectStateActions(ActionSystem& actions, Data::PlayerData* players);

  // Serves the unit-value, bounty, position, selectable, gold, command and removal kinds.
  void InstallHandlers();
  void SetEvents(DirectStateEvents* events) noexcept { m_events = events ? events : &m_noEvents; }

  // --- Unit values
  void ApplyAddHealth(Entity e, FP amount);
  void ApplySetHealth(Entity e, FP amount);
  void ApplySetMaxHealth(Entity e, FP amount);
  void ApplyAddMana(Entity e, FP amount);
  void ApplySetMana(Entity e, FP amount);
  void ApplySetMaxMana(Entity e, FP amount);
  void ApplyAddShield(Entity e, FP amount);
  void ApplySetShield(Entity e, FP amount);
  void ApplySetMaxShield(Entity e, FP amount);
  void ApplySetUnitBounty(Entity e, FP bounty);
  void ApplySetUnitPosition(Entity e, FVector position, bool interpolate);
  void OnSetSelectable(Entity e, bool selectable);
  void ApplySetUnitOwner(Entity e, std::int32_t playerId);
  void ApplySetUnitTeamId(Entity e, std::int32_t teamId);

  // --- Unit commands
  void ProcessUnitCommand(Entity unit, const UnitCommandBufferElement& command);
  void MoveToLocation(Entity source, FVector location, bool fromInput);
  void MoveAttackToLocation(Entity source, FVector location);
  // There is no move-to-unit command: a unit sent to another unit attacks it.
  void MoveToUnit(Entity source, Entity target, bool fromInput);
  void AttackUnit(Entity source, Entity target);

  // --- Removal: the entity goes when ActionSystemBarrier runs after the drain.
  void ApplyRemove(Entity e, bool applyImmediately);

  // --- Gold: the first player of the list with the id; none: nothing happens.
  void ApplyAddGold(std::int32_t playerId, FP amount);
  void ApplySetGold(std::int32_t playerId, FP amount);
  void ApplyOnGoldChanged(std::int32_t playerId, FP amount);

 private:
  bool Exists(Entity e) const { return m_actions.EntityManager().Exists(e); }
  Data::PlayerInfo* FindPlayer(std::int32_t playerId) const;
  template <class Component, class Change>
  void Update(Entity e, Change change);

  ActionSystem& m_actions;
  Data::PlayerData* m_players;
  DirectStateEvents m_noEvents;
  DirectStateEvents* m_events = &m_noEvents;
};

}  // namespace VORN::Engine::Simulation
