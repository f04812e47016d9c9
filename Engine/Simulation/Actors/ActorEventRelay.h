/*
 * Joins six event interfaces in one object and gives each call one of four routes. Calls that
 * matter to presentation go to the actor system and then to the next listener; calls that do not
 * are forwarded inline. The two minimap calls visit a minimap hook before the next listener, and
 * persistent-effect and missile events end at the actor system. The next listeners are replaceable
 * pointers that are never null, so forwarding needs no checks.
 */
#pragma once
// The simulation's presentation events, routed to a world's ActorSystem. The relay sits in the
// event slot of unit life, effect execution, the direct state actions, passive behaviours,
// persistent effects and missiles; every event goes on unchanged to the listener installed
// behind it (the level's scripts), so adding the actors changes nothing that listener sees or
// answers. Without an actor system (null) it only passes events on.

#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviors.h"
#include "Engine/Simulation/Effects/EffectServices.h"
#include "Engine/Simulation/Effects/MissileEffects.h"
#include "Engine/Simulation/Effects/PersistentEffects.h"
#include "Engine/Simulation/Units/DirectStateActions.h"
#include "Engine/Simulation/Units/UnitInitialization.h"

namespace VORN::Engine::Simulation {

// One relay can be installed in all six slots, and each slot sees only its own interface. When a
// base gains a new event, add an override here that forwards it; otherwise the base version runs
// and the listener behind the relay never hears the event.
class ActorEventRelay final : public UnitLifecycleEvents,
                              public EffectEvents,
                              public DirectStateEvents,
                              public PassiveBehaviorEvents,
                              public PersistentEffectEvents,
                              public MissileEvents {
 public:
  // The pointer is kept for the relay's whole life and has no setter. Null is allowed and turns
  // off the enqueueing half only.
  explicit ActorEventRelay(ActorSystem* actors) : m_actors(actors) {}

  // The listeners behind the relay; null: none.
  void SetNextUnitEvents(UnitLifecycleEvents* next) noexcept { m_nextUnits = next ? next : &m_noUnits; }
  // Null selects the built-in listener, so the stored pointer can be called at once. The relay
  // does not own `next`, which must stay alive until it is replaced. Passing the relay itself
  // would make each forwarded call recurse without end.
  void SetNextEffectEvents(EffectEvents* next) noexcept { m_nextEffects = next ? next : &m_noEffects; }
  void SetNextDirectEvents(DirectStateEvents* next) noexcept { m_nextDirect = next ? next : &m_noDirect; }
  void SetNextBehaviorEvents(PassiveBehaviorEvents* next) noexcept { m_nextBehaviors = next ? next : &m_noBehaviors; }
  // --- The minimap: its create and remove hooks hear ShowOnMiniMap and RemoveFromMiniMap first
  // (null: none); the events then go on behind the relay as before.
  void SetMiniMap(UnitLifecycleEvents* shows, DirectStateEvents* removes) noexcept {
    // Unlike the next pointers, these two may hold null and are tested at each use. Each call
    // replaces both hooks, so passing null for one removes it.
    m_miniMapUnits = shows;
    m_miniMapDirect = removes;
  }
  // --- End of the minimap
  // The listeners set behind the relay; null: none.
  EffectEvents* NextEffectEvents() const noexcept { return m_nextEffects == &m_noEffects ? nullptr : m_nextEffects; }
  // Translates the built-in listener back to null: after SetNextDirectEvents(nullptr) this returns
  // null, not the internal object. The result can thus be saved, wrapped by another listener, and
  // later handed back to the setter unchanged.
  DirectStateEvents* NextDirectEvents() const noexcept { return m_nextDirect == &m_noDirect ? nullptr : m_nextDirect; }

  // --- Unit life
  void AddToGrid(Entity unit, FVector position, FP radius) override { m_nextUnits->AddToGrid(unit, position, radius); }
  void UnitSpawnEvent(Entity unit, const Components::UnitComponent& component) override;
  void UnitMorphEvent(Entity unit, const Components::UnitComponent& component) override;
  // Forwarded only. The actor system learns of a spawn through UnitSpawnEvent, which is a separate
  // call.
  void OnUnitSpawn(Entity unit) override { m_nextUnits->OnUnitSpawn(unit); }
  void AddTag(Entity unit, std::int32_t effectTreeId, const std::string& name, FP duration, std::int32_t count,
              std::int32_t bundleUid) override {
    m_nextUnits->AddTag(unit, effectTreeId, name, duration, count, bundleUid);
  }
  void ShowOnMiniMap(Entity unit, const ::vorn::engine::proto::Unit& definition) override {
    // The hook is a full UnitLifecycleEvents, yet this is the only method the relay calls on it.
    // It runs before the next listener, so that listener can rely on the minimap having been told
    // already.
    if (m_miniMapUnits != nullptr) m_miniMapUnits->ShowOnMiniMap(unit, definition);
    m_nextUnits->ShowOnMiniMap(unit, definition);
  }
  // Forwarding matters here because this is a request and not just a notice: the listener behind
  // the relay is the one that can act on it. The morph and troop calls below work the same way.
  void ApplyPassiveBehavior(Entity unit, std::int32_t behaviorId) override { m_nextUnits->ApplyPassiveBehavior(unit, behaviorId); }
  void RemovePassiveBehaviorsForMorph(Entity unit) override { m_nextUnits->RemovePassiveBehaviorsForMorph(unit); }
  void RestorePassiveBehaviorsAfterMorph(Entity unit) override { m_nextUnits->RestorePassiveBehaviorsAfterMorph(unit); }
  void LinkTroop(Entity troop, Entity parent) override { m_nextUnits->LinkTroop(troop, parent); }

  // --- Effect execution
  void ActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target) override;
  void DirectedActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target,
                           FVector direction) override;
  void SetLaunchMissileEffectIdForNextActionActorEvent(std::int32_t effectId) override;
  void UnitDeathEvent(Entity unit, const Components::UnitComponent& component) override;
  // The message goes only to the next listener; the actor system is told of the death through
  // UnitDeathEvent.
  void UnitDeathMessage(Entity unit, FVector position, FP bounty) override { m_nextEffects->UnitDeathMessage(unit, position, bounty); }
  // Reports the effect by its definition and entities, without the caster and target records that
  // ActionEvent carries. The actor system is not involved.
  void OnEffect(const Data::EffectBase& effect, Entity caster, Entity source, Entity target, FVector position) override {
    m_nextEffects->OnEffect(effect, caster, source, target, position);
  }
  void OnUnitDamage(Entity caster, Entity source, Entity unit, FVector position, float damage, bool isCriticalHit) override {
    m_nextEffects->OnUnitDamage(caster, source, unit, position, damage, isCriticalHit);
  }
  void OnUnitDied(Entity unit, Entity killer) override { m_nextEffects->OnUnitDied(unit, killer); }

  // --- Direct state actions
  void OnGoldChanged(std::int32_t playerId, float amount) override { m_nextDirect->OnGoldChanged(playerId, amount); }
  void OnUnitRemoved(Entity unit) override { m_nextDirect->OnUnitRemoved(unit); }
  // Separate from OnUnitRemoved, which skips the actor system.
  void UnitRemoveEvent(Entity unit, const Components::UnitComponent& component, bool immediately) override;
  void RemoveFromMiniMap(Entity unit) override {
    // Mirrors ShowOnMiniMap: the hook first, then the next listener. The hook has its own pointer,
    // so replacing the next listener leaves the minimap connected.
    if (m_miniMapDirect != nullptr) m_miniMapDirect->RemoveFromMiniMap(unit);
    m_nextDirect->RemoveFromMiniMap(unit);
  }
  void RemoveFromParent(Entity unit, Entity parent) override { m_nextDirect->RemoveFromParent(unit, parent); }
  void SelectEvent(Entity unit, const Components::UnitComponent& component, bool selected) override;
  void ShowAbilitiesUi(Entity unit, bool show) override { m_nextDirect->ShowAbilitiesUi(unit, show); }
  void OnUnitSelected(Entity unit, bool selected) override { m_nextDirect->OnUnitSelected(unit, selected); }
  void CallWaveMessage(std::int32_t addedGold, std::int32_t addedMana) override { m_nextDirect->CallWaveMessage(addedGold, addedMana); }

  // --- Passive behaviours
  void BehaviorOn(std::int32_t behaviorId, Entity unit, const Components::UnitComponent& component) override;
  // BehaviorOn and BehaviorOff reach the actor system; the OnUnitBehavior calls below carry the
  // name as well and go only to the next listener.
  void BehaviorOff(std::int32_t behaviorId, Entity unit, const Components::UnitComponent& component) override;
  void OnUnitBehaviorAdd(Entity caster, Entity source, Entity unit, FVector position, std::int32_t behaviorId,
                         const std::string& name) override {
    m_nextBehaviors->OnUnitBehaviorAdd(caster, source, unit, position, behaviorId, name);
  }
  void OnUnitBehaviorRemoved(Entity unit, std::int32_t behaviorId, const std::string& name) override {
    m_nextBehaviors->OnUnitBehaviorRemoved(unit, behaviorId, name);
  }
  void OnUnitBehaviorExpire(Entity unit, std::int32_t behaviorId, const std::string& name) override {
    m_nextBehaviors->OnUnitBehaviorExpire(unit, behaviorId, name);
  }
  void OnUnitBehaviorEnabledDisabled(bool enabled, Entity unit, std::int32_t behaviorId, const std::string& name) override {
    m_nextBehaviors->OnUnitBehaviorEnabledDisabled(enabled, unit, behaviorId, name);
  }

  // --- Persistent effects (channelling is still read from the caster's weapon buffer)
  void PersistentEffectOn(std::int32_t effectId, Entity e) override;
  void PersistentEffectOff(std::int32_t effectId, Entity e) override;
  void PersistentEvent(std::int32_t effectId, Entity e, const EffectCaster& caster, const Target& launch, const Target& target,
                       FVector direction) override;

  // --- Missiles
  void LaunchMissileEvent(std::int32_t effectId, Entity flying, const EffectCaster& caster, const Target& launch, const Target& target,
                          FVector direction) override;

 private:
  // Borrowed, never deleted here, so the actor system must outlive the last event sent through the
  // relay.
  ActorSystem* m_actors;
  // Plain instances of the base interfaces, whose own method bodies answer when no listener is
  // installed. For that reason those bases cannot gain pure virtual methods without a change here.
  UnitLifecycleEvents m_noUnits;
  EffectEvents m_noEffects;
  DirectStateEvents m_noDirect;
  PassiveBehaviorEvents m_noBehaviors;
  // The next pointers start at this object's own members. Hand the relay around by pointer or
  // reference: a memberwise copy would still point into the original.
  UnitLifecycleEvents* m_nextUnits = &m_noUnits;
  EffectEvents* m_nextEffects = &m_noEffects;
  DirectStateEvents* m_nextDirect = &m_noDirect;
  PassiveBehaviorEvents* m_nextBehaviors = &m_noBehaviors;
  // Null until SetMiniMap is called, in which case minimap events go directly to the next
  // listeners.
  UnitLifecycleEvents* m_miniMapUnits = nullptr;
  DirectStateEvents* m_miniMapDirect = nullptr;
};

}  // namespace VORN::Engine::Simulation
