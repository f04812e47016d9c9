#pragma once
// The effect kinds that move a unit or change what it is doing: teleport, teleport along the
// route, set waypoints, set rally point, stop, issue ability, issue command and disengage.
//
// Teleports, route changes, stop and disengage write the unit's components at once (a unit
// without the movement or behaviour records is left as it is); rally and issue-command append
// an order to the unit's command buffer, which the behaviour system carries out later in the
// tick; issue-ability asks the ability system.

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "Engine/Simulation/Units/DirectStateActions.h"

namespace VORN::Engine::Simulation {

// What these kinds need of movement, the troop hierarchy and the abilities. The defaults: no
// route assignment, troops from the children buffer, no rally records, no ability starts.
class CommandEffectServices {
 public:
  virtual ~CommandEffectServices() = default;
  // Gives the unit a route at a node and dispersal (the set-waypoints action).
  virtual void ApplySetWaypoints(Entity /*unit*/, std::int32_t /*routeId*/, std::int32_t /*nodeIndex*/, FP /*dispersal*/) {}
  virtual std::vector<Entity> Troops(const EntityManager& manager, Entity parent);
  // The unit's rally point as an offset from its position.
  virtual void SetRallyPointLocalPosition(Entity /*unit*/, FVector /*offset*/) {}
  // A troop's rally point; a null `rallyUnit` keeps the troop's rally unit.
  virtual void SetTroopRallyPoint(Entity /*troop*/, FVector /*point*/, Entity /*rallyUnit*/) {}
  // The behaviour of a controllable unit goes back to its place.
  virtual void ResetGenericControllable(Entity /*unit*/, FVector /*leashCenter*/) {}
  virtual ApplyEffectResult TryStartAbility(std::int32_t /*abilityId*/, Entity /*caster*/, const Target& /*target*/, bool /*ignoreCost*/) {
    return ApplyEffectResult::EffectFailure;
  }
  virtual ApplyEffectResult TryStartAbilityByTag(const std::string& /*tag*/, Entity /*caster*/, const Target& /*target*/, bool /*ignoreCost*/) {
    return ApplyEffectResult::EffectFailure;
  }
};

class CommandEffects {
 public:
  CommandEffects(EffectExecution& effects, DirectStateActions& direct);

  // Installs the eight kinds on the effect execution.
  void InstallHandlers();
  void SetServices(CommandEffectServices* services) noexcept { m_services = services ? services : &m_noServices; }
  bool HasServices() const noexcept { return m_services != &m_noServices; }

  ApplyEffectResult ApplyEffectTeleport(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source, const Target& target);
  ApplyEffectResult ApplyEffectTeleportAlongWaypoint(const Data::EffectTeleportAlongWaypoint& effect, const EffectCaster& caster,
                                                     const EffectSource& source, const Target& target);
  ApplyEffectResult ApplyEffectSetWaypoints(const Data::EffectSetWaypoints& effect, const EffectCaster& caster, const EffectSource& source,
                                            const Target& target);
  ApplyEffectResult ApplyEffectSetRallyPoint(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source,
                                             const Target& target);
  ApplyEffectResult ApplyEffectStop(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source, const Target& target);
  ApplyEffectResult ApplyEffectIssueAbility(const Data::EffectIssueAbility& effect, const EffectCaster& caster, const EffectSource& source,
                                            const Target& target);
  ApplyEffectResult ApplyEffectIssueCommand(const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source,
                                            const Target& target);
  ApplyEffectResult ApplyEffectDisengage(const Data::EffectDisengage& effect, const EffectCaster& caster, const EffectSource& source,
                                         const Target& target);
  // Ends the unit's engagement, and that of the unit it was engaged with.
  void ApplyDisEngage(Entity unit);

 private:
  EntityManager& Manager() const { return m_effects.Actions().EntityManager(); }

  EffectExecution& m_effects;
  DirectStateActions& m_direct;
  CommandEffectServices m_noServices;
  CommandEffectServices* m_services = &m_noServices;
};

}  // namespace VORN::Engine::Simulation
