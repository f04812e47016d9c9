/*
 * Judges validator records against an effect context and the live unit state, and sums formula
 * lists. Control enters through Validate, reaches the kind switch in ValidateInternal, and goes on
 * to a test function for the longer kinds. Combine lists and range searches come back in through
 * ValidateNested, which passes the depth by value and the check budget by pointer, so depth
 * belongs to one branch while the budget is shared by the whole verdict. Tests that need a unit
 * pick it, check for the component and only then read it. Negation comes last, so it also flips a
 * false left by a failed pick.
 */
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"

#include <string>
#include <vector>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "Engine/Simulation/Evaluation/EffectPicking.h"
#include "Engine/Simulation/Evaluation/UnitFilter.h"

namespace VORN::Engine::Simulation {

namespace pb = ::vorn::engine::proto;
using Components::PositionComponent;
using Components::UnitComponent;
using Components::UnitHealthComponent;
using Components::UnitStatsComponent;
using Platform::Ecs::Entity;
using Platform::Ecs::EntityManager;

namespace {

// Both ends count: 2..4 accepts 2 and 4 and rejects 5, and a range with Min above Max accepts
// nothing. T is deduced from both arguments, so the value must already have the range's exact
// type.
template <class T>
bool InRange(const Data::RangeInterval<T>& range, T value) {
  return range.Min <= value && value <= range.Max;
}

bool PickUnit(const ExpressionContext& c, Data::UnitTarget which, Entity& e) {
  return EffectPicking::GetEffectUnit(*c.EntityManager, which, c.EffectCaster, c.EffectSource, c.EffectTarget, e);
}

bool PickPoint(const ExpressionContext& c, Data::PointTarget which, FVector& point) {
  return EffectPicking::GetEffectPosition(*c.EntityManager, which, c.EffectCaster, c.EffectSource, c.EffectTarget, point);
}

// The effect target's unit when `which` is NONE and that entity exists, otherwise the pick.
bool PickUnitOrTarget(const ExpressionContext& c, Data::UnitTarget which, Entity& e) {
  // A point target, or a unit that no longer exists, still goes through the ordinary pick with
  // NONE.
  if (which == pb::EffectUnitTarget::NONE && c.EffectTarget.Type == TargetType::Unit && c.EntityManager->Exists(c.EffectTarget.Entity)) {
    e = c.EffectTarget.Entity;
    return true;
  }
  return PickUnit(c, which, e);
}

// A validator of the catalog checked one level deeper; cut at the nesting bound.
bool ValidateNested(const Data::DataReference& reference, const ExpressionContext& context) {
  // With the bound of 10 that the message names, a context at depth 9 may still check a reference,
  // which runs at depth 10; a reference met there is cut. The message spells the number out, so it
  // does not follow a change of MaxNestingDepth.
  if (context.m_validatorDepth >= ExpressionContext::MaxNestingDepth) {
    ReportDataError("Validator " + reference.Name() +
                    " is evaluated at the depth of more than 10 (a chain of more than 10 validators). You probably have an "
                    "infinite loop.");
    return false;
  }
  // The count drops before the check: starting from 10000, the 10000th nested check leaves 0 and
  // runs, the 10001st reaches -1 and fails. The pointer is null only when ValidateInternal was
  // entered directly; each nested Validate then starts a budget of its own.
  if (context.m_validatorBudget != nullptr && --*context.m_validatorBudget < 0) {
    ReportDataError("Validator " + reference.Name() + " is not evaluated: the check it belongs to made more than " +
                    std::to_string(ValidatorEvaluation::MaxNestedChecks) + " nested validator checks.");
    return false;
  }
  // Raising the depth on a copy keeps sibling references at the same level; the copied budget
  // pointer still leads to the shared counter.
  ExpressionContext nested = context;
  ++nested.m_validatorDepth;
  return ValidatorEvaluation::Validate(reference.Id(), nested);
}

// The units around the effect target's unit that `filter` includes. False when the target is
// not a unit with a unit component and a position: there is no centre to search around.
bool SearchAroundTarget(const ExpressionContext& c, FP range, pb::DistanceCheckModes checkMode,
                        pb::DistanceExtendModes extendMode, const UnitFilter& filter, std::vector<Entity>& included) {
  const EntityManager& manager = *c.EntityManager;
  const Entity center = c.EffectTarget.Entity;
  if (c.EffectTarget.Type != TargetType::Unit || !manager.HasComponent<UnitComponent>(center) ||
      !manager.HasComponent<PositionComponent>(center)) {
    return false;
  }
  const UnitComponent self = manager.GetComponentData<UnitComponent>(center);
  const FVector position = manager.GetComponentData<PositionComponent>(center).Value;
  // The target is the "source" of the extension and nothing is its target.
  const FP radius = EffectPicking::ExtendedRange(range, center, Entity::Null(), manager, pb::CHECK_CENTER_ONLY, extendMode);
  std::vector<Entity> found;
  // Without a grid the search finds nothing yet still succeeds, so callers judge a count of 0
  // against their range. That differs from a missing centre, which fails whatever the range is.
  if (c.Services->Grid != nullptr) c.Services->Grid->GetUnitsInCircle(position, radius, checkMode, found);
  for (const Entity e : found) {
    // Includes needs both components, so an entity lacking either is dropped before it is read.
    // Nothing here removes the centre unit: it counts when the grid returns it and the filter
    // includes it.
    if (!manager.HasComponent<UnitComponent>(e) || !manager.HasComponent<UnitStatsComponent>(e)) continue;
    if (UnitFilterExtensions::Includes(filter, self, manager.GetComponentData<UnitComponent>(e),
                                       manager.GetComponentData<UnitStatsComponent>(e))) {
      included.push_back(e);
    }
  }
  return true;
}

// Counts the included units that pass the whole target validator list, then tests that count. With
// 5 included units of which 3 pass, a UnitCountRange of 2..4 gives true. An empty validator list
// lets each included unit count.
bool UnitWithinRange(const Data::ValidatorUnitWithinRange& v, const ExpressionContext& c) {
  const auto& proto = v.Proto->unit_within_range();
  std::vector<Entity> included;
  if (!SearchAroundTarget(c, v.Range, proto.distance_check_mode(), proto.distance_extend_mode(),
                          UnitFilterExtensions::ToUnitFilter(v.SearchFilter), included)) {
    return false;
  }
  std::int32_t count = 0;
  // One copy is retargeted for each found unit, so the target validators see that unit as the
  // effect target while caster and source stay those of the outer check.
  ExpressionContext perUnit = c;
  for (const Entity e : included) {
    perUnit.EffectTarget = Target::FromEntity(e);
    bool passes = true;
    for (const auto& reference : v.TargetValidatorRefList) {
      // The first failure ends this unit's list, so later validators neither use up budget nor
      // draw random numbers.
      if (!ValidateNested(reference, perUnit)) {
        passes = false;
        break;
      }
    }
    if (passes) ++count;
  }
  return InRange(v.UnitCountRange, count);
}

// Applies two ranges in turn: UnitCountRange to the number of included units, then
// CheckHealthUnitRange to how many of them have health inside HealthValueRange. With 6 units, 2 of
// them in the health range, the ranges 3..10 and 1..2 both hold and the result is true.
bool NearbyUnitHealth(const Data::ValidatorNearbyUnitHealth& v, const ExpressionContext& c) {
  const auto& proto = v.Proto->nearby_unit_health();
  std::vector<Entity> included;
  if (!SearchAroundTarget(c, v.Range, proto.distance_check_mode(), proto.distance_extend_mode(),
                          UnitFilterExtensions::ToUnitFilter(v.SearchFilter), included)) {
    return false;
  }
  if (!InRange(v.UnitCountRange, static_cast<std::int32_t>(included.size()))) return false;
  std::int32_t healthy = 0;
  // For NONE, or a value type that is not handled, healthy stays 0, so the verdict depends on
  // whether CheckHealthUnitRange contains 0.
  if (v.ValueType == pb::Validator::ABSOLUTE || v.ValueType == pb::Validator::PERCENTAGE) {
    for (const Entity e : included) {
      // A unit without health has already counted towards UnitCountRange but can never count as
      // healthy.
      if (!c.EntityManager->HasComponent<UnitHealthComponent>(e)) continue;
      const UnitHealthComponent health = c.EntityManager->GetComponentData<UnitHealthComponent>(e);
      if (InRange(v.HealthValueRange, v.ValueType == pb::Validator::ABSOLUTE ? health.CurHealth() : health.Fraction())) ++healthy;
    }
  } else if (v.ValueType != pb::Validator::NONE) {
    ReportDataError("Validator Error: Unhandled validator value type <" + std::to_string(static_cast<int>(v.ValueType)) + ">");
  }
  return InRange(v.CheckHealthUnitRange, healthy);
}

bool HealthValue(const Data::ValidatorHealthValue& v, const ExpressionContext& c) {
  Entity e;
  if (!PickUnitOrTarget(c, v.WhichUnit, e) || !c.EntityManager->HasComponent<UnitHealthComponent>(e)) return false;
  const UnitHealthComponent health = c.EntityManager->GetComponentData<UnitHealthComponent>(e);
  switch (v.ValueType) {
    // NONE passes only after a unit with a health component was found, since the pick above comes
    // first.
    case pb::Validator::NONE: return true;
    case pb::Validator::ABSOLUTE: return InRange(v.HealthValueRange, health.CurHealth());
    case pb::Validator::PERCENTAGE: return InRange(v.HealthValueRange, health.Fraction());
    default: break;
  }
  ReportDataError("Validator Error: Unhandled validator value type <" + std::to_string(static_cast<int>(v.ValueType)) + ">");
  return true;
}

// Counts the children of the effect target's unit. A point target or a unit without a children
// buffer is not a failure but a count of 0, so a range of 0..0 passes for it.
bool TroopAmount(const Data::ValidatorTroopAmount& v, const ExpressionContext& c) {
  EntityManager& manager = *c.EntityManager;
  std::int32_t count = 0;
  const Entity parent = c.EffectTarget.Entity;
  if (c.EffectTarget.Type == TargetType::Unit && manager.HasBuffer<ChildrenEntityBufferElement>(parent)) {
    const auto children = manager.GetBuffer<ChildrenEntityBufferElement>(parent, true);
    for (std::int32_t i = 0; i < children.Length(); ++i) {
      const Entity child = children[i].ChildUnit;
      // Without a unit reference each buffer entry counts, even one that has no unit component;
      // with a reference the child must have that component and the same type id.
      if (v.UnitRef.Id() == 0) {
        ++count;
      } else if (manager.HasComponent<UnitComponent>(child) && manager.GetComponentData<UnitComponent>(child).TypeId() == v.UnitRef.Id()) {
        ++count;
      }
    }
  }
  return InRange(v.TroopAmountRange, count);
}

// Picks a unit and copies out the component type that `out` names. `out` is written only on
// success, so callers must test the result before reading it; they do so with && or an early
// return.
template <class Component>
bool PickedWith(const ExpressionContext& c, Data::UnitTarget which, bool orTarget, Component& out) {
  Entity e;
  const bool picked = orTarget ? PickUnitOrTarget(c, which, e) : PickUnit(c, which, e);
  if (!picked || !c.EntityManager->HasComponent<Component>(e)) return false;
  out = c.EntityManager->GetComponentData<Component>(e);
  return true;
}

// Stops at the first reference that decides the result, so list order settles which checks spend
// budget or draw random numbers. AND over pass, fail, pass never runs the third.
bool Combine(const Data::ValidatorCombine& v, const ExpressionContext& c) {
  // Any operation other than AND is treated as OR.
  const bool isOr = v.Operation != pb::Validator::Combine::AND;
  for (const auto& reference : v.ValidatorRefList) {
    const bool passes = ValidateNested(reference, c);
    if (isOr && passes) return true;
    if (!isOr && !passes) return false;
  }
  // Reached when no reference decided: AND passes and OR fails, which is also the result for an
  // empty list.
  return !isOr;
}

bool PointOnNavmesh(const Data::ValidatorPointOnNavmesh& v, const ExpressionContext& c) {
  FVector point;
  return PickPoint(c, v.Proto->point_on_navmesh().target(), point) && c.Services->IsPointOnNavmesh(point);
}

bool PointOnCliff(const Data::ValidatorPointOnCliff& v, const ExpressionContext& c) {
  FVector point;
  return c.Services->Terrain != nullptr && PickPoint(c, v.Proto->point_on_cliff().location(), point) && c.Services->IsPointOnCliff(point);
}

}  // namespace

bool ValidatorEvaluation::Validate(const Data::ValidatorBase& validator, ExpressionContext context) {
  std::int64_t budget = MaxNestedChecks;
  // The counter lives in this call's frame, and nested contexts that copy the pointer are finished
  // before it returns. Nested calls arrive with the pointer set and keep it.
  if (context.m_validatorBudget == nullptr) context.m_validatorBudget = &budget;  // this is the top-level verdict
  const bool verdict = ValidateInternal(validator, context);
  // A negated health check whose unit cannot be picked therefore passes.
  return validator.Proto != nullptr && validator.Proto->negate() ? !verdict : verdict;
}

bool ValidatorEvaluation::Validate(std::int32_t validatorId, ExpressionContext context) {
  const Data::ValidatorData* catalog = context.Services->Validators;
  // A reference with id 0 thus counts as a pass inside a combine list, and under OR it decides the
  // whole list.
  if (catalog == nullptr || validatorId == 0) return true;
  if (validatorId < 0 || validatorId >= catalog->Count()) {
    ReportDataError("Validator Data Error: Invalid ID <" + std::to_string(validatorId) + "> to get validator.");
    return false;
  }
  return Validate(catalog->GetValidator(validatorId), context);
}

bool ValidatorEvaluation::ValidateInternal(const Data::ValidatorBase& validator, ExpressionContext& c) {
  using Data::ValidatorType;
  // The casts below are unchecked, so Type() must match the record's concrete class. A new kind
  // needs its own case here; otherwise it ends at the error after the switch.
  switch (validator.Type()) {
    case ValidatorType::None: return true;
    case ValidatorType::UnitWithinRange: return UnitWithinRange(static_cast<const Data::ValidatorUnitWithinRange&>(validator), c);
    case ValidatorType::NearbyUnitHealth: return NearbyUnitHealth(static_cast<const Data::ValidatorNearbyUnitHealth&>(validator), c);
    case ValidatorType::HealthValue: return HealthValue(static_cast<const Data::ValidatorHealthValue&>(validator), c);
    case ValidatorType::TroopAmount: return TroopAmount(static_cast<const Data::ValidatorTroopAmount&>(validator), c);
    case ValidatorType::Expression: {
      const auto* expression = static_cast<const Data::ValidatorExpression&>(validator).Expression;
      return c.Evaluate(expression ? *expression : pb::ValidatorExpressions::Expression::default_instance()).ToBool();
    }
    case ValidatorType::UnitFilter: {
      const auto& v = static_cast<const Data::ValidatorUnitFilter&>(validator);
      UnitComponent unit;
      // No search filter runs for this kind: the picked unit's type must equal the one stored
      // value.
      return PickedWith(c, v.WhichUnit, false, unit) && unit.UnitType() == v.UnitFilter;
    }
    case ValidatorType::UnitType: {
      const auto& v = static_cast<const Data::ValidatorUnitType&>(validator);
      UnitComponent unit;
      // Id 0 has no special meaning here, unlike in TroopAmount, where it matches each child.
      return PickedWith(c, v.WhichUnit, false, unit) && unit.TypeId() == v.UnitRef.Id();
    }
    case ValidatorType::Combine: return Combine(static_cast<const Data::ValidatorCombine&>(validator), c);
    case ValidatorType::UnitEngaged: {
      const auto& v = static_cast<const Data::ValidatorUnitEngaged&>(validator);
      TdBehaviorComponent behavior;
      return PickedWith(c, v.WhichUnit, true, behavior) && behavior.EngageStatus == EngageStatus::Engaged;
    }
    case ValidatorType::LocationIsLane: {
      const auto& v = static_cast<const Data::ValidatorLocationIsLane&>(validator);
      FVector point;
      if (c.Services->Waypoints == nullptr || !PickPoint(c, v.Target, point)) return false;
      return c.Services->IsInLane(point.x, point.z, v.Proto->location_is_lane().ignore_rally_disabled_lanes());
    }
    case ValidatorType::UnitAiBehavior: {
      const auto& v = static_cast<const Data::ValidatorUnitAiBehavior&>(validator);
      TdBehaviorComponent behavior;
      return PickedWith(c, v.WhichUnit, false, behavior) && behavior.TdBehaviorType == v.BehaviorType;
    }
    case ValidatorType::WaveStarted: {
      const SpawnQueries* spawn = c.Services->Spawn;
      if (spawn == nullptr) return false;
      const SpawnStatus status = spawn->Status();
      // Wave id 1 alone is not enough: it needs Spawning or Finished, while wave 2 passes in any
      // status.
      return spawn->CurrentWaveId() > 1 || status == SpawnStatus::Spawning || status == SpawnStatus::Finished;
    }
    case ValidatorType::UnitStats: {
      const auto& v = static_cast<const Data::ValidatorUnitStats&>(validator);
      UnitStatsComponent stats;
      if (!PickedWith(c, v.WhichUnit, false, stats)) return false;
      switch (v.Air) {
        // Allowed still requires a picked unit with stats, because the failed pick has already
        // returned false.
        case Data::UnitFilterFlag::Allowed: return true;
        case Data::UnitFilterFlag::Required: return stats.IsAir();
        case Data::UnitFilterFlag::Excluded: return !stats.IsAir();
      }
      return false;
    }
    case ValidatorType::PointOnNavmesh: return PointOnNavmesh(static_cast<const Data::ValidatorPointOnNavmesh&>(validator), c);
    case ValidatorType::EffectCriticalHit: return static_cast<bool>(c.EffectCaster.IsCriticalHit);
    case ValidatorType::UnitIsMoving: {
      const auto& v = static_cast<const Data::ValidatorUnitIsMoving&>(validator);
      Entity e;
      return PickUnitOrTarget(c, v.WhichUnit, e) && c.Services->Movement != nullptr && c.Services->Movement->IsUnitMoving(e);
    }
    case ValidatorType::PointOnCliff: return PointOnCliff(static_cast<const Data::ValidatorPointOnCliff&>(validator), c);
  }
  ReportDataError("Unhandled validator type " + std::to_string(static_cast<int>(validator.Type())));
  return false;
}

FP ValidatorExtension::Accumulate(const google::protobuf::RepeatedPtrField<Expression>* expressions, const EffectCaster& caster,
                                  const EffectSource& source, const Target& target, Platform::Ecs::EntityManager& entityManager,
                                  const Data::EffectBase* effect) {
  if (expressions == nullptr || expressions->empty()) return FP::Zero;
  ExpressionContext context(caster, source, target, entityManager, effect, FP::Zero);
  FP sum = FP::Zero;
  // Formulas may draw random numbers, so evaluating them in another order could change the sum.
  for (const Expression& expression : *expressions) sum = sum + context.Evaluate(expression).ToFP();
  return sum;
}

}  // namespace VORN::Engine::Simulation
