/*
 * Splices one object into the simulation's effect, direct-action and resource listener chains and
 * takes over the spawn system's two wave listeners, turning what passes into HUD messages and
 * commands. Each handler in the .cpp serves the HUD first and then calls the next listener with
 * the same arguments. The next pointers stay non-null, falling back to empty listeners held as
 * members, so handlers forward without a check. Install and Uninstall may be repeated, but the
 * services and spawn system given to Install must still be alive at the matching Uninstall.
 */
#include "Engine/Ui/State/HudEventRelay.h"

#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/State/UiStateSystem.h"

namespace VORN::Engine::Ui {

HudEventRelay::~HudEventRelay() { Uninstall(); }

void HudEventRelay::Install(Simulation::EffectWorldServices& services, Simulation::SpawnSystem* spawn) {
  // Must come first: a repeated Install on the same services would otherwise find this relay as
  // the listener, and its events would be forwarded to itself without end.
  Uninstall();
  m_services = &services;
  // The found pointers may stay null, so that Uninstall can put null back instead of a pointer to
  // a member of this relay.
  m_foundEffects = services.EffectEventsListener();
  m_foundDirect = services.DirectEventsListener();
  m_foundResources = services.Resources().Events();
  m_nextEffects = m_foundEffects != nullptr ? m_foundEffects : &m_noEffects;
  m_nextDirect = m_foundDirect != nullptr ? m_foundDirect : &m_noDirect;
  m_nextResources = m_foundResources != nullptr ? m_foundResources : &m_noResources;
  services.SetEffectEventsListener(this);
  services.SetDirectEventsListener(this);
  services.Resources().SetEvents(this);
  m_spawn = spawn;
  if (m_spawn != nullptr) {
    // The lambda captures this, so it has to be cleared before the relay is destroyed.
    m_spawn->SetWaveStartListener([this](const Simulation::SpawnSystem::WaveStartMessage& message) {
      m_ui.AddUiMessage(Ui::WaveStartMessage{message.WaveId, message.StartByCallWave});
    });
    m_spawn->SetCallWaveListener([this](const Simulation::SpawnSystem::CallWaveMessage& message) {
      m_ui.AddUiMessage(Ui::CallWaveMessage{message.AddedGold, message.AddedMane});
    });
  }
}

void HudEventRelay::Uninstall() {
  if (m_services != nullptr) {
    // Each chain is tested on its own: a listener that has since taken the relay's place is left
    // there.
    if (m_services->EffectEventsListener() == this) m_services->SetEffectEventsListener(m_foundEffects);
    if (m_services->DirectEventsListener() == this) m_services->SetDirectEventsListener(m_foundDirect);
    if (m_services->Resources().Events() == this) m_services->Resources().SetEvents(m_foundResources);
  }
  if (m_spawn != nullptr) {
    // Install keeps no copy of the wave listeners it replaces, so both are emptied.
    m_spawn->SetWaveStartListener({});
    m_spawn->SetCallWaveListener({});
  }
  // With these null, a second Uninstall, such as the destructor's, does nothing.
  m_services = nullptr;
  m_spawn = nullptr;
  m_foundEffects = nullptr;
  m_foundDirect = nullptr;
  m_foundResources = nullptr;
  m_nextEffects = &m_noEffects;
  m_nextDirect = &m_noDirect;
  m_nextResources = &m_noResources;
}

void HudEventRelay::OnUnitDamage(Entity caster, Entity source, Entity unit, FVector position, float damage,
                                 bool isCriticalHit) {
  // The second operand tests the callback member: calling an empty std::function would throw.
  if (Simulation::DebugToggle::ShowDamageNumber && ShowDamageNumber) {
    const Platform::Ecs::EntityManager& simulation = m_ui.SimulationManager();
    const bool owned = !caster.IsNull() && simulation.Exists(caster) &&
                       simulation.HasComponent<Simulation::Components::UnitComponent>(caster);
    const std::int32_t player = owned ? simulation.GetComponentData<Simulation::Components::UnitComponent>(caster).PlayerId : -1;
    ShowDamageNumber(position.x.AsFloat(), position.y.AsFloat(), position.z.AsFloat(), damage, player);
  }
  m_nextEffects->OnUnitDamage(caster, source, unit, position, damage, isCriticalHit);
}

void HudEventRelay::UnitDeathMessage(Entity unit, FVector position, FP bounty) {
  Simulation::Components::PositionComponent at;
  at.Value = position;
  m_ui.AddUiMessage(Ui::UnitDeathMessage{unit, at, bounty});
  m_nextEffects->UnitDeathMessage(unit, position, bounty);
}

void HudEventRelay::ShowAbilitiesUi(Entity unit, bool show) {
  // The panel is the unit owner's: the other devices of a shared game skip the command.
  const Platform::Ecs::EntityManager& simulation = m_ui.SimulationManager();
  UiCommand command;
  command.Type = show ? UiCommandType::ShowAbilitiesUi : UiCommandType::HideAbilitiesUi;
  command.TypeId = UiTypeIds::AbilityFrameTowerMenu;
  command.BindingEntity = unit;
  // For a unit already gone PlayerId stays 0, so its command addresses every player.
  if (simulation.Exists(unit) && simulation.HasComponent<Simulation::Components::UnitComponent>(unit))
    command.PlayerId = simulation.GetComponentData<Simulation::Components::UnitComponent>(unit).PlayerId;
  m_ui.EnqueueUiCommand(std::move(command));
  m_nextDirect->ShowAbilitiesUi(unit, show);
}

void HudEventRelay::CallWaveMessage(std::int32_t addedGold, std::int32_t addedMana) {
  m_ui.AddUiMessage(Ui::CallWaveMessage{addedGold, addedMana});
  m_nextDirect->CallWaveMessage(addedGold, addedMana);
}

void HudEventRelay::AddGoldEffectMessage(Entity unit, const Simulation::Components::PositionComponent& position, FP goldAmount) {
  m_ui.AddUiMessage(Ui::AddGoldEffectMessage{unit, position, goldAmount});
  m_nextResources->AddGoldEffectMessage(unit, position, goldAmount);
}

}  // namespace VORN::Engine::Ui
