#pragma once
// The verdicts of validator records (Engine/Data/Validators) over the definitions and the live
// unit state, and the sum of a formula list. The catalog keeps the records; their evaluation
// lives here because it reads the simulation world.
//
// A verdict reads the world and changes nothing, except that formulas with random values
// advance the simulation's random stream. Pick failures and missing entities give false, never
// an error. Validators that name validators (combine lists, the target validators of a
// unit-within-range search) are checked with a copy of the context one level deeper; at depth
// ExpressionContext::MaxNestingDepth the check is cut: it logs one data error and fails, so a
// cycle in the data ends instead of exhausting the stack. One top-level verdict also makes at
// most MaxNestedChecks nested checks: a search whose target validators search again fans out
// per found unit, and without the bound such data would stall the tick. Main thread only.

#include <cstdint>

#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Evaluation/ExpressionContext.h"
#include "google/protobuf/repeated_ptr_field.h"

namespace VORN::Engine::Simulation {

struct ValidatorEvaluation {
  static constexpr std::int64_t MaxNestedChecks = 10000;

  // The verdict of `validator`: its kind's test, negated when its definition sets `negate`. The
  // slot-0 record (no definition) passes and is never negated. The context is taken by value,
  // so the caller's context never changes.
  static bool Validate(const Data::ValidatorBase& validator, ExpressionContext context);
  // The verdict of validator `validatorId` of the context's validator catalog. Id 0, and any id
  // while no catalog is attached, passes; an id outside the catalog logs a data error once and
  // fails.
  static bool Validate(std::int32_t validatorId, ExpressionContext context);
  // The kind's test alone (no negation).
  static bool ValidateInternal(const Data::ValidatorBase& validator, ExpressionContext& context);
};

struct ValidatorExtension {
  using Expression = ::vorn::engine::proto::ValidatorExpressions::Expression;
  // The FP sum (wrapping) of the formulas of `expressions`, each evaluated in list order with
  // one context of damage amount 0 and converted to FP. Null or empty: 0, without a context.
  static FP Accumulate(const google::protobuf::RepeatedPtrField<Expression>* expressions, const EffectCaster& caster,
                       const EffectSource& source, const Target& target, Platform::Ecs::EntityManager& entityManager,
                       const Data::EffectBase* effect);
};

}  // namespace VORN::Engine::Simulation
