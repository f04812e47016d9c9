#pragma once
// ActorUnitFacts: what actor expressions read of a simulation unit (its weapons' and abilities'
// display ranges, team, radius, behaviour stacks, and how it stands to the viewing player),
// between simulation ticks. It holds plain pointers to the simulation world's entity manager
// and to the catalogs, which must outlive it, and it never writes either: the presentation only
// reads the simulation. Each query gives 0 (or false) for an entity that does not exist and for
// a component or buffer the entity lacks.

#include <cstdint>
#include <string_view>

#include "math/FP.h"
#include "platform/ecs/EntityManager.h"
#include "vorn/engine/actor.pb.h"

namespace VORN::Engine::Data {
class AbilityData;
class BehaviorData;
class PlayerData;
class WeaponData;
}  // namespace VORN::Engine::Data

namespace VORN::Engine::Simulation {
class SharedData;
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Presentation {

class ActorUnitFacts {
 public:
  using FP = Common::FixedPointMath::FP;
  using Entity = Platform::Ecs::Entity;
  using AllianceType = ::vorn::engine::proto::ActorExpressions::ViewerHasAllianceType::AllianceType;

  // What the facts read. A null catalog reads as one without records.
  struct Sources {
    const Platform::Ecs::EntityManager* Simulation = nullptr;  // null: no unit exists
    const Data::WeaponData* Weapons = nullptr;
    const Data::AbilityData* Abilities = nullptr;
    const Data::BehaviorData* Behaviors = nullptr;
    const Data::PlayerData* Players = nullptr;
    std::int32_t CurrentPlayerId = 0;  // the viewing player
  };

  explicit ActorUnitFacts(const Sources& sources) : m_sources(sources) {}
  // The simulation world's entities with the level's catalogs and current player.
  static ActorUnitFacts FromSharedData(const Platform::Ecs::EntityManager& simulation, const Simulation::SharedData& data);

  bool Exists(Entity unit) const;

  // Display range of the named weapon of the unit: its modified range, plus the unit's radius
  // when the weapon extends by the source unit's radius. The first buffer element of that weapon
  // counts whether enabled or not; a name the catalog lacks, or a weapon the unit lacks, gives 0.
  // An empty name gives the largest display range of the enabled weapons, at least 0.
  FP WeaponRange(Entity unit, std::string_view weapon) const;
  // The same over the unit's abilities, whose display range is the catalog's Range.
  FP AbilityRange(Entity unit, std::string_view ability) const;
  std::int32_t TeamId(Entity unit) const;
  FP Radius(Entity unit) const;
  // StackCount of the first instance of the named behaviour on the unit (instances being removed
  // included); 0 for an empty name or one the catalog lacks.
  std::int32_t BehaviorStackCount(Entity unit, std::string_view behavior) const;
  // PLAYER: the unit's player is the viewer; ALLY: same team, another player; ENEMY: another
  // team that is not team 0; NEUTRAL: team 0. An entity without a unit component stands in none.
  // Another value logs the error "Unhandled alliance type: <value>" when the unit exists and
  // gives false.
  bool HasAllianceType(Entity unit, AllianceType type) const;
  bool HasPlayerId(Entity unit, std::int32_t playerId) const;

 private:
  struct Viewer {
    std::int32_t Team = 0;
    std::int32_t PlayerId = 0;
  };
  // The viewing player's team and id. A player the catalog lacks is taken as the catalog would
  // add it (team = id), without adding it.
  Viewer CurrentViewer() const;
  // The unit's radius when it has stats, else 0.
  FP RadiusOrZero(Entity unit) const;

  Sources m_sources;
};

}  // namespace VORN::Engine::Presentation
