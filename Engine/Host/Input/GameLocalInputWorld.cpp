/*
 * Answers the input code's questions about entities and abilities by reading the simulation's
 * components and the data catalogs, changing neither. Entity queries go through Exists first, and
 * ability queries check the catalogs first. Whatever is absent yields a neutral answer: false,
 * null, an empty string or an empty list. The selection itself comes from a hook.
 */
#include "Engine/Host/Input/GameLocalInputWorld.h"

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Host {

namespace {
namespace pb = ::vorn::engine::proto;
using Simulation::Components::UnitComponent;
using Simulation::Components::UnitStatsComponent;
}  // namespace

// The catalogs are kept as a plain pointer and may be null, so they have to stay alive as long as
// ability queries are made.
GameLocalInputWorld::GameLocalInputWorld(Platform::Ecs::EntityManager& simulation, const Data::CatalogSet* catalogs,
                                         std::function<std::int32_t()> currentPlayerId, Hooks hooks)
    : m_entities(simulation), m_catalogs(catalogs), m_currentPlayerId(std::move(currentPlayerId)), m_hooks(std::move(hooks)) {}

// Tests for null before asking the entity manager. The component reads below depend on this check
// coming first.
bool GameLocalInputWorld::Exists(Entity e) const { return !e.IsNull() && m_entities.Exists(e); }

// Needs both the unit and its stats component. A unit of player 2 is refused while the current
// player is 1, even if its stats allow selection.
bool GameLocalInputWorld::CanBeSelected(Entity e) const {
  if (!Exists(e) || !m_entities.HasComponent<UnitComponent>(e) || !m_entities.HasComponent<UnitStatsComponent>(e)) {
    return false;
  }
  const auto unit = m_entities.GetComponentData<UnitComponent>(e);
  return unit.UnitType() != pb::UnitComponent_UnitType_MISSILE && unit.PlayerId == CurrentPlayerId() &&
         m_entities.GetComponentData<UnitStatsComponent>(e).CanBeSelected();
}

// Accepts exactly the UNIT type and does not look at the owner, so callers that care about
// ownership must check it themselves.
bool GameLocalInputWorld::IsTouchMoveable(Entity e) const {
  return Exists(e) && m_entities.HasComponent<UnitComponent>(e) &&
         m_entities.GetComponentData<UnitComponent>(e).UnitType() == pb::UnitComponent_UnitType_UNIT;
}

bool GameLocalInputWorld::IsSelected(Entity e) const {
  return Exists(e) && m_entities.HasComponent<Simulation::SelectableComponent>(e) &&
         m_entities.GetComponentData<Simulation::SelectableComponent>(e).State == Simulation::SelectableState::Selected;
}

// Null means either that the entity is gone or that it has no ChildrenComponent. A stored parent
// is returned without checking that it still exists.
Entity GameLocalInputWorld::Parent(Entity e) const {
  if (!Exists(e) || !m_entities.HasComponent<Simulation::ChildrenComponent>(e)) return Entity::Null();
  return m_entities.GetComponentData<Simulation::ChildrenComponent>(e).Parent;
}

// Gives one slot per buffer element in buffer order, so slot indices match buffer indices. With
// three elements whose middle id is unknown to the catalog, three slots still come back, the
// middle one with rally false.
std::vector<Simulation::LocalInputWorld::AbilitySlot> GameLocalInputWorld::Abilities(Entity e) const {
  std::vector<AbilitySlot> slots;
  if (!Exists(e) || !m_entities.HasBuffer<Simulation::AbilityBufferElement>(e)) return slots;
  const auto buffer = m_entities.GetBuffer<Simulation::AbilityBufferElement>(e, true);
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    const auto& element = buffer[i];
    bool rally = false;
    if (m_catalogs != nullptr && m_catalogs->Abilities != nullptr) {
      if (const Data::AbilityInfo* info = m_catalogs->Abilities->GetAbility(element.Id)) rally = info->IsRallyAbility;
    }
    slots.push_back({element.Id, static_cast<bool>(element.Enabled), rally});
  }
  return slots;
}

// The modified speed decides, and it must be above zero: a unit slowed to exactly zero counts as
// unable to move.
bool GameLocalInputWorld::CanMove(Entity e) const {
  return Exists(e) && m_entities.HasComponent<Simulation::Movement::MovementComponent>(e) &&
         m_entities.GetComponentData<Simulation::Movement::MovementComponent>(e).ModifiedMoveSpeed() > FP::Zero;
}

// Goes from ability id to ability to the effect it references. A gap at either step gives null, so
// callers must test the result.
const vorn::engine::proto::Effect* GameLocalInputWorld::AbilityEffect(std::int32_t abilityId) const {
  if (m_catalogs == nullptr || m_catalogs->Abilities == nullptr || m_catalogs->Effects == nullptr) return nullptr;
  const Data::AbilityInfo* info = m_catalogs->Abilities->GetAbility(abilityId);
  if (info == nullptr) return nullptr;
  const Data::EffectBase* effect = m_catalogs->Effects->GetEffect(info->EffectRef.Id());
  return effect != nullptr ? effect->Proto() : nullptr;
}

bool GameLocalInputWorld::AbilityPreservesMenu(std::int32_t abilityId) const {
  if (m_catalogs == nullptr || m_catalogs->Abilities == nullptr) return false;
  const Data::AbilityInfo* info = m_catalogs->Abilities->GetAbility(abilityId);
  return info != nullptr && info->Proto.preserve_menu();
}

// An empty string covers missing catalogs and an unknown id alike.
std::string GameLocalInputWorld::AbilityName(std::int32_t abilityId) const {
  if (m_catalogs == nullptr || m_catalogs->Abilities == nullptr) return {};
  const Data::AbilityInfo* info = m_catalogs->Abilities->GetAbility(abilityId);
  return info != nullptr ? info->Name : std::string();
}

// Returns a reference, so the fallback is a member; a temporary empty vector would be destroyed
// before the caller could read it.
const std::vector<Entity>& GameLocalInputWorld::SelectedEntities() const {
  return m_hooks.SelectedEntities ? m_hooks.SelectedEntities() : m_noSelection;
}

}  // namespace VORN::Engine::Host
