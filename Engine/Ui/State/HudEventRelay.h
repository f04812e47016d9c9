#pragma once
// HudEventRelay: the HUD's side of the simulation's hooks. It sits in the event chains of a game
// that has a UI state system: behind the actor relay for effect execution and the direct state
// actions (in front of the level's scripts), in front of the resource effects' receiver, and on
// the spawn system's wave-start and call-wave listeners. The death, gold-effect, call-wave and
// wave-start hooks become UI messages, and the ability panel of a selected unit becomes a UI
// command for the next rendered frame; every event then goes on unchanged to the listener that
// was installed before the relay, so nothing behind it sees or answers anything different. It
// reads the simulation (the unit's owner) and never writes it. Main thread only.
//
// Lifetimes: Install after the level's scripts have installed their listeners and Uninstall
// before they go (Uninstall puts the listeners it found back); the UI state system must outlive
// the installed relay.

#include <cstdint>
#include <functional>

#include "Engine/Simulation/Effects/EffectServices.h"
#include "Engine/Simulation/Effects/ResourceEffects.h"
#include "Engine/Simulation/Units/DirectStateActions.h"

namespace VORN::Engine::Simulation {
class EffectWorldServices;
class SpawnSystem;
}

namespace VORN::Engine::Ui {

class UiStateSystem;

class HudEventRelay final : public Simulation::EffectEvents,
                            public Simulation::DirectStateEvents,
                            public Simulation::ResourceEffectEvents {
 public:
  using Entity = Platform::Ecs::Entity;
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;
  using ModifyType = ::vorn::engine::proto::EffectModifyUnit::ModifyType;

  explicit HudEventRelay(UiStateSystem& ui) : m_ui(ui) {}
  HudEventRelay(const HudEventRelay&) = delete;
  HudEventRelay& operator=(const HudEventRelay&) = delete;
  ~HudEventRelay() override;

  // Puts the relay in front of the listeners the services and the spawn system (null: none)
  // hold now; Uninstall restores them where the relay is still in place.
  void Install(Simulation::EffectWorldServices& services, Simulation::SpawnSystem* spawn);
  void Uninstall();
  // The HUD's damage numbers (world position, amount, player id); empty: none are shown.
  std::function<void(float x, float y, float z, float amount, std::int32_t playerId)> ShowDamageNumber;

  // --- Effect execution
  void ActionEvent(std::int32_t effectId, const Simulation::EffectCaster& caster, const Simulation::Target& launch,
                   const Simulation::Target& target) override {
    m_nextEffects->ActionEvent(effectId, caster, launch, target);
  }
  void DirectedActionEvent(std::int32_t effectId, const Simulation::EffectCaster& caster, const Simulation::Target& launch,
                           const Simulation::Target& target, FVector direction) override {
    m_nextEffects->DirectedActionEvent(effectId, caster, launch, target, direction);
  }
  void SetLaunchMissileEffectIdForNextActionActorEvent(std::int32_t effectId) override {
    m_nextEffects->SetLaunchMissileEffectIdForNextActionActorEvent(effectId);
  }
  void UnitDeathEvent(Entity unit, const Simulation::Components::UnitComponent& component) override {
    m_nextEffects->UnitDeathEvent(unit, component);
  }
  void UnitDeathMessage(Entity unit, FVector position, FP bounty) override;
  void OnEffect(const Data::EffectBase& effect, Entity caster, Entity source, Entity target, FVector position) override {
    m_nextEffects->OnEffect(effect, caster, source, target, position);
  }
  // While Simulation::DebugToggle::ShowDamageNumber is on, also hands the damage to
  // ShowDamageNumber with the damaged unit's position and the caster's owner (-1 when the
  // caster is gone).
  void OnUnitDamage(Entity caster, Entity source, Entity unit, FVector position, float damage, bool isCriticalHit) override;
  void OnUnitDied(Entity unit, Entity killer) override { m_nextEffects->OnUnitDied(unit, killer); }

  // --- Direct state actions
  void OnGoldChanged(std::int32_t playerId, float amount) override { m_nextDirect->OnGoldChanged(playerId, amount); }
  void OnUnitRemoved(Entity unit) override { m_nextDirect->OnUnitRemoved(unit); }
  void UnitRemoveEvent(Entity unit, const Simulation::Components::UnitComponent& component, bool immediately) override {
    m_nextDirect->UnitRemoveEvent(unit, component, immediately);
  }
  void RemoveFromMiniMap(Entity unit) override { m_nextDirect->RemoveFromMiniMap(unit); }
  void RemoveFromParent(Entity unit, Entity parent) override { m_nextDirect->RemoveFromParent(unit, parent); }
  void SelectEvent(Entity unit, const Simulation::Components::UnitComponent& component, bool selected) override {
    m_nextDirect->SelectEvent(unit, component, selected);
  }
  void ShowAbilitiesUi(Entity unit, bool show) override;
  void OnUnitSelected(Entity unit, bool selected) override { m_nextDirect->OnUnitSelected(unit, selected); }
  void CallWaveMessage(std::int32_t addedGold, std::int32_t addedMana) override;

  // --- Resource effects
  void OnUnitHeal(Entity caster, Entity source, Entity unit, FVector position, float amount) override {
    m_nextResources->OnUnitHeal(caster, source, unit, position, amount);
  }
  void AddGoldEffectMessage(Entity unit, const Simulation::Components::PositionComponent& position, FP goldAmount) override;
  void ModifyAbilityCooldownByType(Entity unit, const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityCooldown& message,
                                   bool applyToAllAbilities, ModifyType type) override {
    m_nextResources->ModifyAbilityCooldownByType(unit, message, applyToAllAbilities, type);
  }
  void ModifyAbilityChargeCountByType(Entity unit, const ::vorn::engine::proto::EffectModifyUnit::ModifyAbilityChargeCount& message,
                                      bool applyToAllAbilities, ModifyType type) override {
    m_nextResources->ModifyAbilityChargeCountByType(unit, message, applyToAllAbilities, type);
  }

 private:
  UiStateSystem& m_ui;
  Simulation::EffectWorldServices* m_services = nullptr;
  Simulation::SpawnSystem* m_spawn = nullptr;
  // The listeners found at Install (null ones replaced by empty ones).
  Simulation::EffectEvents* m_foundEffects = nullptr;
  Simulation::DirectStateEvents* m_foundDirect = nullptr;
  Simulation::ResourceEffectEvents* m_foundResources = nullptr;
  Simulation::EffectEvents m_noEffects;
  Simulation::DirectStateEvents m_noDirect;
  Simulation::ResourceEffectEvents m_noResources;
  Simulation::EffectEvents* m_nextEffects = &m_noEffects;
  Simulation::DirectStateEvents* m_nextDirect = &m_noDirect;
  Simulation::ResourceEffectEvents* m_nextResources = &m_noResources;
};

}  // namespace VORN::Engine::Ui
