// The hub's HUD input: the ability and hero buttons, the script joysticks and the developer text
// command.
#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

Host::LocalInputSystem* UiManager::LocalInput() const {
  if (m_gameWorld == nullptr) return nullptr;
  return dynamic_cast<Host::LocalInputSystem*>(m_gameWorld->GetExistingPresentationSystem<Simulation::LocalInputSystem>());
}

Simulation::InputSystem* UiManager::Input() const {
  return m_gameWorld != nullptr ? m_gameWorld->GetExistingSimulationSystem<Simulation::InputSystem>() : nullptr;
}

std::int32_t UiManager::CurrentPlayerId() const {
  if (m_gameWorld == nullptr) return 0;
  const auto* shared = m_gameWorld->GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  return shared != nullptr && shared->SharedData() ? shared->SharedData()->CurrentPlayerId : 0;
}

namespace {
void QueueLocalEvent(Host::LocalInputSystem* local, Simulation::InputEventType type, std::int32_t abilityId,
                     Platform::Ecs::Entity entity) {
  if (local == nullptr) return;
  Simulation::InputEvent event;
  event.Type = type;
  event.AbilityId = abilityId;
  event.AbilityEntity = entity;
  event.InputOnUi = false;
  local->EnqueueInputEvent(event);
}
}  // namespace

void UiManager::OnSpellButtonClicked(Platform::Ecs::Entity entity, const Data::AbilityInfo& ability) {
  // An ability without a type reads as instant.
  const bool instant = ability.Type == vorn::engine::proto::Ability::INSTANT ||
                       ability.Type == vorn::engine::proto::Ability::NONE_ABILITY_TYPE;
  QueueLocalEvent(LocalInput(),
                  instant ? Simulation::InputEventType::UseAbilityForUnit : Simulation::InputEventType::ActivateAbilityForUnit,
                  ability.Id, entity);
}

void UiManager::OnUnitSelected(Platform::Ecs::Entity entity) {
  QueueLocalEvent(LocalInput(), Simulation::InputEventType::SelectUnit, 0, entity);
}

void UiManager::OnUnitDeselected(Platform::Ecs::Entity entity) {
  QueueLocalEvent(LocalInput(), Simulation::InputEventType::UnselectUnit, 0, entity);
}

void UiManager::StartSpawningWaves() {
  if (Simulation::InputSystem* input = Input()) input->EnqueueStartWaves();
}

void UiManager::UpdateCommandTextInput() {}

}  // namespace VORN::Engine::QVBridge
