#pragma once
// The handlers that change a unit's or a player's state directly: health, mana and shield and
// their maxima, bounty, position, selectability, owner and team, unit commands, removal, and
// players' gold. Every handler that acts on a unit first checks that the unit exists and does
// nothing when it does not; removal also does nothing for a unit already being removed, so a
// second remove of one unit in the same drain changes nothing.
//
// The neighbours these handlers tell (scripts, presentation, minimap, the ability UI) are
// reached through DirectStateEvents, and what they ask of combat (the ship, the weapons'
// immediate attack) through DirectStateServices; both defaults do nothing.
// The troop hierarchy (a troop's ChildrenComponent and its parent's children list) and the
// selection state are the units' own records, changed here.

#include <cstdint>
#include <functional>
#include <string>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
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
  // A removed troop has just left its parent's children list.
  virtual void RemoveFromParent(Entity /*unit*/, Entity /*parent*/) {}
  // Selection: the presentation's select or deselect event, the ability panel of a unit type
  // that binds it, and the scripts' selected and deselected triggers.
  virtual void SelectEvent(Entity /*unit*/, const Components::UnitComponent& /*unit*/, bool /*selected*/) {}
  virtual void ShowAbilitiesUi(Entity /*unit*/, bool /*show*/) {}
  virtual void OnUnitSelected(Entity /*unit*/, bool /*selected*/) {}
  // The HUD's call-wave message that reports a restore of the ship.
  virtual void CallWaveMessage(std::int32_t /*addedGold*/, std::int32_t /*addedMana*/) {}
};

// What these handlers ask of combat: which unit is the player's ship, and whether a unit's
// weapons attack another at once. The default knows no ship and starts no attack; the world
// installs the real one (WorldDirectStateServices).
class DirectStateServices {
 public:
  virtual ~DirectStateServices() = default;
  // The player's ship; the null entity for none.
  virtual Entity Ship() { return Entity(); }
  // The weapons of `source` try to attack `target` at once; true when one started.
  virtual bool AttackImmediately(Entity /*source*/, Entity /*target*/) { return false; }
};

// What the ability and wave relays tell the level's scripts. The default does nothing (a
// world without scripts). `name` is the ability's name from the ability catalog, empty for an
// id the catalog lacks; `position` is the target's location.
class DirectStateScriptEvents {
 public:
  virtual ~DirectStateScriptEvents() = default;
  virtual void OnUnitCastAbility(Entity /*unit*/, std::int32_t /*abilityId*/, const std::string& /*name*/, Entity /*target*/,
                                 FVector /*position*/) {}
  virtual void OnUnitUseAbility(Entity /*unit*/, std::int32_t /*abilityId*/, const std::string& /*name*/, Entity /*target*/,
                                FVector /*position*/) {}
  virtual void OnUnitActivateAbility(Entity /*unit*/, std::int32_t /*abilityId*/, const std::string& /*name*/) {}
  virtual void OnUnitDeactivateAbility(Entity /*unit*/, std::int32_t /*abilityId*/, const std::string& /*name*/) {}
  virtual void OnWaveCalled(float /*remainingSeconds*/) {}
};

class RegionSystem;

class DirectStateActions {
 public:
  // Ends the countdown to the next wave; true (with the time that was left) when it did.
  using WaveCaller = std::function<bool(FP& remainingTime)>;

  // `players` may be null (a world without player records: gold calls do nothing).
  DirectStateActions(ActionSystem& actions, Data::PlayerData* players);

  // Serves the unit-value, bounty, position, selectable, gold, command and removal kinds.
  void InstallHandlers();
  void SetEvents(DirectStateEvents* events) noexcept { m_events = events ? events : &m_noEvents; }
  bool HasEvents() const noexcept { return m_events != &m_noEvents; }
  void SetServices(DirectStateServices* services) noexcept { m_services = services ? services : &m_noServices; }
  bool HasServices() const noexcept { return m_services != &m_noServices; }
  // The unit catalog (whether a type binds the ability panel); null: none binds it.
  void SetUnits(const Data::UnitTypeData* units) noexcept { m_units = units; }
  // --- Ability, wave and region relays
  // Serves OnStartAbility, ActivateAbility and DeactivateAbility (installed by InstallHandlers).
  void SetScriptEvents(DirectStateScriptEvents* events) noexcept { m_scriptEvents = events ? events : &m_noScriptEvents; }
  DirectStateScriptEvents& ScriptEvents() noexcept { return *m_scriptEvents; }
  // The ability catalog that names abilities for the scripts; null: every name is empty.
  void SetAbilities(const Data::AbilityData* abilities) noexcept { m_abilities = abilities; }
  // The ability's catalog name, empty for an id the catalog lacks.
  std::string AbilityName(std::int32_t abilityId) const;
  // Installs the StartWaves kind over `caller` (replacing the handler the spawn system may have
  // installed, which calls the wave without telling the scripts); an empty caller leaves the
  // kind alone.
  void SetWaveCaller(WaveCaller caller);
  // Installs the RemoveRegion kind over the region system; null: region calls do nothing.
  void SetRegions(RegionSystem* regions);
  bool HasWaveCaller() const noexcept { return static_cast<bool>(m_waveCaller); }
  bool HasRegions() const noexcept { return m_regions != nullptr; }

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

  // --- Selection: a troop is selected and deselected with every troop of its parent.
  void ApplySelect(Entity target);
  void ApplyDeselect(Entity target);
  // No existence check: the callers have made it.
  void Select(Entity target);
  void Deselect(Entity target);

  // --- Behaviour
  // The whole tower-defence behaviour is replaced by a disabled one of the given type.
  void ApplySetBehavior(Entity e, BehaviorType type);

  // --- Waves: a wave called early gives the ship half its maximum mana (not clamped) and takes
  // the time left off the cooldowns of its abilities that are cooling down.
  void ApplyRestoreShip(FP timeRemaining);

  // --- Removal: the entity goes when ActionSystemBarrier runs after the drain.
  void ApplyRemove(Entity e, bool applyImmediately);

  // --- Ability relays to the scripts
  void OnStartAbility(std::int32_t abilityId, Entity caster, const Target& target);
  void OnActivateAbility(Entity e, std::int32_t abilityId);
  void OnDeactivateAbility(Entity e, std::int32_t abilityId);

  // --- Waves: calls the next wave early; the scripts hear of it with the time that was left.
  void ApplyStartWaves();

  // --- Regions, at once (not queued). Both mark the shared world view stale, since they create
  // or destroy an entity inside the drain. Without a region system: the null entity, nothing.
  Entity CreateRegionAction(FVector center, FP width, FP height, std::int32_t regionId);
  // Nothing for a region that no longer exists.
  void ApplyRemoveRegion(Entity region);

  // --- Gold: the first player of the list with the id; none: nothing happens.
  void ApplyAddGold(std::int32_t playerId, FP amount);
  void ApplySetGold(std::int32_t playerId, FP amount);
  void ApplyOnGoldChanged(std::int32_t playerId, FP amount);

 private:
  bool Exists(Entity e) const { return m_actions.EntityManager().Exists(e); }
  Data::PlayerInfo* FindPlayer(std::int32_t playerId) const;
  bool BindsAbilityUi(Entity e) const;
  template <class Each>
  void ForTroopGroup(Entity target, Each each);
  template <class Component, class Change>
  void Update(Entity e, Change change);

  ActionSystem& m_actions;
  Data::PlayerData* m_players;
  DirectStateEvents m_noEvents;
  DirectStateEvents* m_events = &m_noEvents;
  DirectStateServices m_noServices;
  DirectStateServices* m_services = &m_noServices;
  const Data::UnitTypeData* m_units = nullptr;
  DirectStateScriptEvents m_noScriptEvents;
  DirectStateScriptEvents* m_scriptEvents = &m_noScriptEvents;
  const Data::AbilityData* m_abilities = nullptr;
  WaveCaller m_waveCaller;
  RegionSystem* m_regions = nullptr;
};

}  // namespace VORN::Engine::Simulation
