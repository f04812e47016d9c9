#pragma once
// The effect evaluator over the catalogs' validators and formulas: each call builds one
// expression context of the caster, source, target, effect and amount it is given, in the
// entity manager whose evaluation services the world has attached.

#include "Engine/Simulation/Effects/EffectServices.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {

class CatalogEffectEvaluator final : public EffectEvaluator {
 public:
  explicit CatalogEffectEvaluator(Platform::Ecs::EntityManager& manager) : m_manager(manager) {}
  bool Validate(std::int32_t validatorId, const EffectEvaluationContext& context) override;
  // The wrapping FP sum of the formulas, evaluated in list order in one context.
  FP Accumulate(const ExpressionList& expressions, const EffectEvaluationContext& context) override;

 private:
  Platform::Ecs::EntityManager& m_manager;
};

}  // namespace VORN::Engine::Simulation
