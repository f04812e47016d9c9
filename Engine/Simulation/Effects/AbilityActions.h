#pragma once
// The action queue's ability kinds: starting a cast (StartAbility, StartAbilityCommand) and
// executing it at its cast point (ExecuteAbility: pay, end the cast point, apply the ability's
// effect), and the frame's view of the ability system.

#include <cstdint>

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Behaviors/PassiveBehaviors.h"
#include "Engine/Simulation/Combat/AbilitySystem.h"
#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Effects/GameStatistics.h"
#include "Engine/Simulation/Units/DirectStateActions.h"

namespace VORN::Engine::Simulation {

class AbilityActions final : public BehaviorAbilities {
 public:
  // Every argument must outlive this object.
  AbilityActions(ActionSystem& actions, AbilitySystem& abilities, PassiveBehaviors& behaviors, const Data::CatalogSet& catalogs,
                 GameStatistics& statistics) noexcept
      : m_actions(actions), m_abilities(abilities), m_behaviors(behaviors), m_catalogs(catalogs), m_statistics(statistics) {}

  // Handlers of StartAbility, StartAbilityCommand and ExecuteAbility.
  void InstallHandlers();
  // A paid cast is reported to the scripts (OnUnitUseAbility) through the direct state
  // actions' script events; null: it is not reported.
  void SetDirect(DirectStateActions* direct) noexcept { m_direct = direct; }

  // Starts the cast when the ability can start now; nothing else.
  void ApplyStartAbility(std::int32_t abilityId, Entity caster, Target target);
  // Starts the cast, or, when it cannot start now, gives the unit a cast-ability command so that
  // its behaviour casts it when it can.
  void ApplyStartAbilityCommand(std::int32_t abilityId, Entity caster, Target target, bool fromInput);
  // At the cast point: a living caster (and a living target unit, for a unit target) pays the
  // cost; a paid cast ends its cast point as a success and applies the ability's effect in a new
  // effect tree; any other cast ends its cast point as a failure. Nothing for a gone caster.
  void ApplyExecuteAbility(std::int32_t abilityId, Entity source, Target target, bool ignoreCost);

  // The behaviour frame's view.
  CheckAbilityResultCode TryStartAbility(std::int32_t abilityId, Entity caster, const Target& target, bool ignoreCost,
                                         bool allowFeedbackMsg) override;
  bool IsManualAbilityCasting(const WorldView& view, Entity unit) const override;

 private:
  ActionSystem& m_actions;
  AbilitySystem& m_abilities;
  PassiveBehaviors& m_behaviors;
  const Data::CatalogSet& m_catalogs;
  GameStatistics& m_statistics;
  DirectStateActions* m_direct = nullptr;
};

}  // namespace VORN::Engine::Simulation
