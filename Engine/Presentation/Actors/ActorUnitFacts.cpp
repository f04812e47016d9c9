/*
 * Answers what actor expressions ask about a simulation unit, such as its ranges, team, behavior
 * stacks and relation to the viewing player, by combining its components and buffers with the data
 * catalogs. The sources are gathered once, and the public unit queries then pass through Exists
 * before they touch the simulation. The two range queries share one buffer walk and differ in the
 * callback that prices an element. A missing entity, component or catalog record gives 0 or false
 * instead of an error.
 */
#include "Engine/Presentation/Actors/ActorUnitFacts.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {

namespace {

using FP = Common::FixedPointMath::FP;
using Simulation::AbilityBufferElement;
using Simulation::PassiveBehaviorBufferElement;
using Simulation::WeaponBufferElement;
namespace pb = ::vorn::engine::proto;

// The display range of one buffer element over the unit's buffer `Element`, as the catalog
// `Catalog` describes each id (`range` gives an element's display range, or false when the
// catalog has no record for its id). With a named record, its first element; otherwise the
// largest display range among the enabled elements, at least 0.
template <class Element, class Catalog, class Range>
FP DisplayRange(const Platform::Ecs::EntityManager& simulation, Platform::Ecs::Entity unit, const Catalog* catalog,
                std::string_view name, Range range) {
  // Returning here also protects the callbacks, which use the catalog pointer unchecked.
  if (catalog == nullptr) return FP::Zero;
  std::int32_t namedId = 0;
  if (!name.empty()) {
    const auto* record = catalog->Find(name);
    // An unknown name gives 0 and does not fall back to the largest range, which is reserved for
    // an empty name.
    if (record == nullptr) return FP::Zero;
    namedId = record->Id;
  }
  const auto lookup = simulation.GetBufferLookup<Element>(true);
  if (!lookup.HasBuffer(unit)) return FP::Zero;
  const auto buffer = lookup[unit];
  FP best = FP::Zero;
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    const Element& element = buffer[i];
    FP value;
    if (!name.empty()) {
      if (element.Id != namedId) continue;
      // The first element with the named id settles the answer, enabled or not; if its range
      // cannot be given, the result is 0 and the search ends.
      return range(element, value) ? value : FP::Zero;
    }
    // Disabled elements are passed over: with ranges 4, 9 (disabled) and 6 the result is 6.
    if (element.Enabled && range(element, value)) best = std::max(best, value);
  }
  return best;
}

}  // namespace

// The pointers are borrowed, so the entity manager and the catalogs must outlive the result. The
// player id is copied, so a later change of it in the shared data is not seen here.
ActorUnitFacts ActorUnitFacts::FromSharedData(const Platform::Ecs::EntityManager& simulation, const Simulation::SharedData& data) {
  Sources sources;
  sources.Simulation = &simulation;
  sources.Weapons = data.WeaponData.get();
  sources.Abilities = data.AbilityData.get();
  sources.Behaviors = data.BehaviorData.get();
  sources.Players = data.PlayerData.get();
  sources.CurrentPlayerId = data.CurrentPlayerId;
  return ActorUnitFacts(sources);
}

// Also false when there is no simulation at all, which is why a caller that got true may
// dereference the pointer.
bool ActorUnitFacts::Exists(Entity unit) const { return m_sources.Simulation != nullptr && m_sources.Simulation->Exists(unit); }

// Call only after Exists has returned true, since the simulation pointer is used unchecked.
FP ActorUnitFacts::RadiusOrZero(Entity unit) const {
  const Platform::Ecs::EntityManager& simulation = *m_sources.Simulation;
  if (!simulation.HasComponent<Simulation::Components::UnitStatsComponent>(unit)) return FP::Zero;
  return simulation.GetComponentData<Simulation::Components::UnitStatsComponent>(unit).Radius();
}

FP ActorUnitFacts::WeaponRange(Entity unit, std::string_view weapon) const {
  if (!Exists(unit)) return FP::Zero;
  // Read once up front, because it is the same for every weapon the walk visits.
  const FP radius = RadiusOrZero(unit);
  const Data::WeaponData* weapons = m_sources.Weapons;
  return DisplayRange<WeaponBufferElement>(*m_sources.Simulation, unit, weapons, weapon,
                                           [&](const WeaponBufferElement& element, FP& value) {
                                             const Data::WeaponInfo* info = weapons->Find(element.Id);
                                             if (info == nullptr || !info->Stats) return false;
                                             value = Simulation::WeaponSystemExtension::ModifiedRange(*info->Stats, element);
                                             // In this mode the range is extended by the unit's
                                             // own radius: a modified range of 6 on a unit of
                                             // radius 0.5 is shown as 6.5.
                                             if (info->DistanceExtendMode == pb::INCLUDE_SOURCE_UNIT_RADIUS) value += radius;
                                             return true;
                                           });
}

FP ActorUnitFacts::AbilityRange(Entity unit, std::string_view ability) const {
  if (!Exists(unit)) return FP::Zero;
  const FP radius = RadiusOrZero(unit);
  const Data::AbilityData* abilities = m_sources.Abilities;
  return DisplayRange<AbilityBufferElement>(*m_sources.Simulation, unit, abilities, ability,
                                            [&](const AbilityBufferElement& element, FP& value) {
                                              const Data::AbilityInfo* info = abilities->Find(element.Id);
                                              if (info == nullptr) return false;
                                              // The range comes straight from the catalog record,
                                              // whereas a weapon's is computed from its stats and
                                              // its buffer element together.
                                              value = info->Range;
                                              if (info->Proto.distance_extend_mode() == pb::INCLUDE_SOURCE_UNIT_RADIUS) value += radius;
                                              return true;
                                            });
}

std::int32_t ActorUnitFacts::TeamId(Entity unit) const {
  // The result 0 is also the team number that HasAllianceType treats as neutral.
  if (!Exists(unit) || !m_sources.Simulation->HasComponent<Simulation::Components::UnitComponent>(unit)) return 0;
  return m_sources.Simulation->GetComponentData<Simulation::Components::UnitComponent>(unit).TeamId;
}

FP ActorUnitFacts::Radius(Entity unit) const { return Exists(unit) ? RadiusOrZero(unit) : FP::Zero; }

std::int32_t ActorUnitFacts::BehaviorStackCount(Entity unit, std::string_view behavior) const {
  if (!Exists(unit) || behavior.empty() || m_sources.Behaviors == nullptr) return 0;
  const Data::BehaviorInfo* info = m_sources.Behaviors->Find(behavior);
  if (info == nullptr) return 0;
  const auto lookup = m_sources.Simulation->GetBufferLookup<PassiveBehaviorBufferElement>(true);
  if (!lookup.HasBuffer(unit)) return 0;
  const auto buffer = lookup[unit];
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    // Counts are not added up across elements: if two carried this behavior with 2 and 3 stacks,
    // the answer would be 2.
    if (buffer[i].BehaviorId == info->Id) return buffer[i].StackCount;
  }
  return 0;
}

ActorUnitFacts::Viewer ActorUnitFacts::CurrentViewer() const {
  const std::int32_t id = m_sources.CurrentPlayerId;
  if (m_sources.Players != nullptr) {
    for (const auto& player : m_sources.Players->AllPlayers()) {
      if (player->PlayerId() == id) return {player->Team, id};
    }
  }
  // With no matching player record the id doubles as the team, so viewer 3 is taken to be on team
  // 3.
  return {id, id};
}

bool ActorUnitFacts::HasAllianceType(Entity unit, AllianceType type) const {
  using Alliance = pb::ActorExpressions::ViewerHasAllianceType;
  if (!Exists(unit)) return false;
  // Tested before the component, so an unknown type is reported even for an entity that is not a
  // unit. It also leaves NEUTRAL as the sole value that can reach the default case below.
  if (type != Alliance::PLAYER && type != Alliance::ALLY && type != Alliance::ENEMY && type != Alliance::NEUTRAL) {
    // Bad data must not stop the node's other terms: the value is reported and reads as no relation.
    Platform::Log::Error("Unhandled alliance type: " + std::to_string(static_cast<int>(type)));
    return false;
  }
  // An entity without a unit component (a persistent effect's) stands in no relation.
  if (!m_sources.Simulation->HasComponent<Simulation::Components::UnitComponent>(unit)) return false;
  const auto component = m_sources.Simulation->GetComponentData<Simulation::Components::UnitComponent>(unit);
  const Viewer viewer = CurrentViewer();
  switch (type) {
    case Alliance::PLAYER: return component.PlayerId == viewer.PlayerId;
    // The viewer's own units are not allies: for player 1 on team 1, a unit of player 2 on team 1
    // is an ally, while one of player 1 matches PLAYER alone.
    case Alliance::ALLY: return component.TeamId == viewer.Team && component.PlayerId != viewer.PlayerId;
    // Team 0 is excluded, so a neutral unit is not also an enemy.
    case Alliance::ENEMY: return component.TeamId != viewer.Team && component.TeamId != 0;
    default: return component.TeamId == 0;  // NEUTRAL
  }
}

bool ActorUnitFacts::HasPlayerId(Entity unit, std::int32_t playerId) const {
  // The component test keeps an entity that is not a unit from matching any id, including 0.
  if (!Exists(unit) || !m_sources.Simulation->HasComponent<Simulation::Components::UnitComponent>(unit)) return false;
  return m_sources.Simulation->GetComponentData<Simulation::Components::UnitComponent>(unit).PlayerId == playerId;
}

}  // namespace VORN::Engine::Presentation
