/*
 * Answers what an area search asks of the world: which units pass a filter, in which order they
 * come, where a role is, what an expression list adds up to and whether validators accept a unit.
 * Each query hands the manager, system or context it needs to the evaluation helpers, and the
 * methods are const. The two event methods pass their arguments on to the actor system when one is
 * set.
 */
#include "Engine/Simulation/Effects/WorldAreaSearchServices.h"

#include <span>

#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Evaluation/BlobWorldView.h"
#include "Engine/Simulation/Evaluation/EffectPicking.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "Engine/Simulation/Evaluation/ExpressionContext.h"
#include "Engine/Simulation/Evaluation/UnitFilter.h"
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"
#include "Engine/Simulation/Evaluation/WorldView.h"

namespace VORN::Engine::Simulation {

bool WorldAreaSearchServices::Includes(const ::vorn::engine::proto::SearchFilter& filter, const Components::UnitComponent& self,
                                       const Components::UnitComponent& target,
                                       const Components::UnitStatsComponent& targetStats) const {
  return UnitFilterExtensions::Includes(UnitFilterExtensions::ToUnitFilter(&filter), self, target, targetStats);
}

// Reorders the caller's list in place; the span cannot add or drop entries. The generator is
// passed by reference, so the caller's own random state is the one used.
void WorldAreaSearchServices::Shuffle(std::vector<Entity>& list, Common::FixedPointMath::FRandom& random) const {
  UnitFilterExtensions::Shuffle(std::span<Entity>(list), random);
}

void WorldAreaSearchServices::Sort(const ::vorn::engine::proto::SearchFilter& filter, std::vector<Entity>& list, FVector center,
                                   FVector effectSourcePosition) const {
  // The view is built for each call from the system's cache, with default services, and lives only
  // for this sort.
  const Data::BlobWorldView world(WorldView::GetCache(m_system), Data::BlobWorldServices{});
  UnitFilterExtensions::Sort(UnitFilterExtensions::ToUnitFilter(&filter), std::span<Entity>(list), world, center,
                             effectSourcePosition);
}

bool WorldAreaSearchServices::GetEffectPosition(::vorn::engine::proto::EffectTarget::Type type, const EffectCaster& caster,
                                                const EffectSource& source, const Target& target, FVector& position) const {
  return EffectPicking::GetEffectPosition(m_manager, type, caster, source, target, position);
}

// Caster, Source and TargetRecord of the context are dereferenced without a check, so the caller
// must have set all three.
FP WorldAreaSearchServices::Accumulate(const Expressions& expressions, const AreaSearchContext& context) const {
  return ValidatorExtension::Accumulate(&expressions, *context.Caster, *context.Source, *context.TargetRecord, m_manager,
                                        context.Effect);
}

// Every named validator must pass, and the first failure ends the loop. An empty list passes even
// without a catalog, while any name that cannot be found, or a missing catalog, rejects the unit.
bool WorldAreaSearchServices::ValidateAll(const Names& validators, const AreaSearchContext& context, Entity unitTarget) const {
  const Data::ValidatorData* catalog = EvaluationServices::Of(m_manager).Validators;
  // The validators judge the unit being tested, not the context's own target record; caster,
  // source and effect still come from the context.
  const Target target = Target::FromEntity(unitTarget);
  for (const std::string& name : validators) {
    const Data::ValidatorBase* validator = catalog != nullptr ? catalog->GetValidator(name) : nullptr;
    if (validator == nullptr) return false;
    if (!ValidatorEvaluation::Validate(*validator, ExpressionContext(*context.Caster, *context.Source, target, m_manager,
                                                                     context.Effect, FP::Zero))) {
      return false;
    }
  }
  return true;
}

void WorldAreaSearchServices::EnqueueAreaSearchActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch,
                                                           const Target& target, FP radius, FVector facing) const {
  // Without an actor system the event is dropped, and the search itself is not affected.
  if (m_actors != nullptr) m_actors->EnqueueAreaSearchActionEvent(effectId, caster, launch, target, radius, facing);
}
void WorldAreaSearchServices::EnqueueActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& source,
                                                 const Target& target, FVector facing) const {
  if (m_actors != nullptr) m_actors->EnqueueActionEvent(effectId, caster, source, target, facing);
}

}  // namespace VORN::Engine::Simulation
