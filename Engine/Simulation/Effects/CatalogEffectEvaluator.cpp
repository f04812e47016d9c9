/*
 * Evaluates effect validators and formula lists by turning the effect's context into an expression
 * context. Caster, source and target are dereferenced, so they must be non-null whenever a context
 * is built.
 */
#include "Engine/Simulation/Effects/CatalogEffectEvaluator.h"

#include "Engine/Simulation/Evaluation/ExpressionContext.h"
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"

namespace VORN::Engine::Simulation {

bool CatalogEffectEvaluator::Validate(std::int32_t validatorId, const EffectEvaluationContext& context) {
  return ValidatorEvaluation::Validate(
      validatorId, ExpressionContext(*context.Caster, *context.Source, *context.Target, m_manager, context.Effect, context.Amount));
}

FP CatalogEffectEvaluator::Accumulate(const ExpressionList& expressions, const EffectEvaluationContext& context) {
  // An empty list costs no context and does not touch the context's pointers.
  if (expressions.empty()) return FP::Zero;
  ExpressionContext evaluation(*context.Caster, *context.Source, *context.Target, m_manager, context.Effect, context.Amount);
  FP sum;
  for (const auto& expression : expressions) sum += evaluation.Evaluate(expression).ToFP();
  return sum;
}

}  // namespace VORN::Engine::Simulation
