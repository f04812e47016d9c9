/*
 * Decides whether validators pass for a context of caster, source, target and effect, reading blob
 * records for the rules and a BlobJobWorld for the units. Entry functions build or take a job; Run
 * stores the context and passes the ids through ValidateIds to ValidateValidator, which applies
 * limits, negation and error handling around the kind-specific check. Combined and area validators
 * come back through ValidateIds, and formulas go to BlobExpressionEvaluator, which works on the
 * same job. Context, depth counters, check budget and random state are thus shared by everything
 * nested in a run, and whoever changes them for a nested check must put them back.
 */
#include "Engine/Simulation/Evaluation/BlobValidatorJob.h"


#include <fmt/format.h>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Validators/ValidatorData.h"
#include "Engine/Simulation/Evaluation/BlobExpressionEvaluator.h"
#include "Engine/Simulation/Evaluation/DataErrors.h"
#include "Engine/Simulation/Evaluation/UnitFilter.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;
using Simulation::EffectSourceType;
using Simulation::TargetType;
using ValidatorCase = ProtoBlobAsset::Validator::OneofValidatorType;

// EffectUnitTarget.Type
constexpr std::int32_t kWhichNone = 0, kWhichTarget = 1, kWhichSource = 2, kWhichCaster = 3;
// Validator.ValidatorValueType
constexpr std::int32_t kValueNone = 0, kValueAbsolute = 1, kValuePercentage = 2;
// SpawnSystem.SpawnStatus
constexpr std::int32_t kSpawning = 4, kFinished = 5;
constexpr std::int32_t kEngaged = 1;

// Both bounds belong to the range, and a range with Min above Max holds nothing.
bool InRange(std::int64_t value, std::int64_t min, std::int64_t max) noexcept { return min <= value && value <= max; }
// The bounds are converted to fixed point first, so value and limits are compared at the same
// precision.
bool InRange(FP value, double min, double max) noexcept { return FP(min) <= value && value <= FP(max); }

}  // namespace

BlobExpressionContext::BlobExpressionContext(const Simulation::EffectCaster& caster, const Simulation::EffectSource& source,
                                             const Simulation::Target& target, const EffectBase* effect)
    : EffectCaster(caster), EffectSource(source), EffectTarget(target) {
  if (effect == nullptr) return;
  // The kind is kept for every effect, although just damage and heal supply an amount. The
  // DamageAmount and HealAmount values of a formula test this kind before they use the amount.
  Effect.EffectType = effect->GetEffectType();
  if (const auto* damage = dynamic_cast<const EffectDamage*>(effect)) Effect.Amount = damage->DamageAmount;
  if (const auto* heal = dynamic_cast<const EffectHeal*>(effect)) Effect.Amount = heal->HealAmount;
}

// ---- Creation and runs ----

ValidateValidatorJob::ValidateValidatorJob(const DataView& data, const BlobJobWorld& world, std::int32_t currentWaveId,
                                           std::int32_t spawnStatus, std::uint32_t randomState) noexcept
    : m_data(data), m_world(&world), m_currentWaveId(currentWaveId), m_spawnStatus(spawnStatus), m_random(randomState) {}

ValidateValidatorJob ValidateValidatorJob::Create(const BlobJobSource& source) {
  // Thrown outside the error handling of ValidateValidator, so it reaches the caller instead of
  // becoming a failed verdict.
  if (source.World == nullptr) throw std::invalid_argument("ValidateValidatorJob: no world to read");
  std::uint32_t state = 0;
  // Takes a single number from the shared source for each job. The job's own draws then advance
  // its private state, so the number of random values in a formula does not affect how far the
  // shared source moves. Without a source the state starts at 0.
  if (source.Random != nullptr) state = UnitFilterExtensions::NextXorShift(static_cast<std::uint32_t>(source.Random->Next()));
  return ValidateValidatorJob(source.Data, *source.World, source.CurrentWaveId, source.SpawnStatus, state);
}

bool ValidateValidatorJob::Run(ExecutionMode mode, std::span<const std::int32_t> ids, const BlobExpressionContext& context) {
  // Context and depths start afresh with each run, but the random state does not: a job that is
  // run several times continues its sequence.
  m_context = context;
  m_namedExpressionDepth = 0;
  m_validatorDepth = 0;
  switch (mode) {
    case ExecutionMode::ValidateAll: m_result = ValidateIds(ids, true); break;
    case ExecutionMode::ValidateAny: m_result = ValidateIds(ids, false); break;
    default:
      Simulation::ReportDataError(fmt::format("ZUnknown Execution Mode: {0}", static_cast<std::int32_t>(mode)));
      m_result = false;
  }
  return m_result;
}

// Evaluates a formula outside any validator. The validator depth is left alone because the
// evaluator does not run validators. An error is reported and gives Int32 0.
BlobValue ValidateValidatorJob::Evaluate(const Expression& expression, const BlobExpressionContext& context) {
  m_context = context;
  m_namedExpressionDepth = 0;
  try {
    return BlobExpressionEvaluator(*this).GetValue(expression);
  } catch (const std::exception& error) {
    Simulation::ReportDataError(error.what());
    m_namedExpressionDepth = 0;
    return 0;
  }
}

bool ValidateValidatorJob::ValidateIds(std::span<const std::int32_t> ids, bool all) {
  for (const std::int32_t id : ids) {
    // One loop serves both modes by stopping at the first verdict that differs from `all`. For
    // verdicts true, false, true, "all" stops at the second with false and "any" stops at the
    // first with true. If nothing stops it, `all` is the answer, so an empty list passes "all" and
    // fails "any".
    if (ValidateValidator(id) != all) return !all;
  }
  return all;
}

bool ValidateValidatorJob::ValidateValidator(std::int32_t validatorId) {
  if (m_validatorDepth == 0) {
    // Each id that a run lists gets the full budget; the validators nested below it share that
    // budget.
    m_nestedChecksLeft = MaxNestedChecks;  // a top-level verdict
  } else {
    // The validator a run starts with is at depth 0, so a chain holds at most Max + 1 validators.
    if (m_validatorDepth > MaxValidatorDepth) {
      Simulation::ReportDataError(fmt::format("Validator {0} is evaluated at the depth of more than {1} (a chain of more than {1} "
                                              "validators). You probably have an infinite loop.",
                                              validatorId, MaxValidatorDepth));
      return false;
    }
    // The depth limit alone does not bound the work: a validator that lists itself twice doubles
    // the number of checks at each level. Once the budget is spent, further nested checks under
    // the same top-level validator fail too.
    if (--m_nestedChecksLeft < 0) {
      Simulation::ReportDataError(fmt::format("Validator {0} is not evaluated: the check it belongs to made more than {1} nested "
                                              "validator checks.",
                                              validatorId, MaxNestedChecks));
      return false;
    }
  }
  // The returns above and below come before Negate is read, so a validator stopped by a limit or
  // without a record gets its verdict as written there, not reversed.
  const Validator* validator = DataView::Item<Validator>(m_data.ValidatorBlobAssetReference, validatorId);
  if (validator == nullptr) {
    // Id 0 of a level without validators is the empty record, which passes.
    if (validatorId == 0) return true;
    Simulation::ReportDataError(fmt::format("Validator Error: Invalid validator id <{0}>", validatorId));
    return false;
  }
  // Raised just for the check itself and lowered after the try block, so that a caught error
  // leaves the depth balanced as well.
  ++m_validatorDepth;
  const std::int32_t depth = m_namedExpressionDepth;
  bool verdict = false;
  try {
    // For two booleans != is an exclusive or: it reverses the verdict when Negate is set and keeps
    // it otherwise.
    verdict = ValidateValidatorInternal(*validator) != static_cast<bool>(validator->Negate);
  } catch (const std::exception& error) {
    // A validator whose record cannot be evaluated fails, negated or not.
    Simulation::ReportDataError(error.what());
    m_namedExpressionDepth = depth;
    verdict = false;
  }
  --m_validatorDepth;
  return verdict;
}

// ---- Selection ----

bool ValidateValidatorJob::GetEffectUnit(std::int32_t whichUnit, Entity& unit) const {
  switch (whichUnit) {
    case kWhichTarget:
      if (m_context.EffectTarget.Type != TargetType::Unit) return false;
      unit = m_context.EffectTarget.Entity;
      break;
    case kWhichSource:
      if (m_context.EffectSource.Type != EffectSourceType::Unit) return false;
      unit = m_context.EffectSource.Entity;
      break;
    case kWhichCaster: unit = m_context.EffectCaster.Entity; break;
    default: return false;
  }
  // Choosing an entity is not enough: it must also have a combat-AI behaviour component. On false,
  // `unit` may already have been written, so callers must not use it.
  return m_world->Behavior(unit).has_value();
}

bool ValidateValidatorJob::UnitPosition(Entity e, FVector& point) const {
  const auto* position = m_world->Position(e);
  // Leaves `point` unchanged when the entity has no position.
  if (position == nullptr) return false;
  point = position->Value;
  return true;
}

bool ValidateValidatorJob::GetEffectPosition(std::int32_t type, FVector& point) const {
  const auto& target = m_context.EffectTarget;
  const auto& source = m_context.EffectSource;
  switch (type) {
    // Type 0 is a plain failure that Negate can turn into a pass. An unhandled type throws instead
    // and fails whether negated or not.
    case 0: return false;
    // Type 1 insists on a unit target, whereas types 2 and 3 also accept a location.
    case 1: return target.Type == TargetType::Unit && UnitPosition(target.Entity, point);
    case 2:
    case 3:
      if (target.Type == TargetType::Location) {
        point = target.Location;
        return true;
      }
      return UnitPosition(target.Entity, point);
    case 4:
    case 5:
    case 6:
      if (source.Type == EffectSourceType::Location) {
        point = source.Location;
        return true;
      }
      return UnitPosition(source.Entity, point);
    case 7:
    case 8:
    case 9: return UnitPosition(m_context.EffectCaster.Entity, point);
    default: throw BlobEvaluationError(fmt::format("Unhandled target type {0}", type));
  }
}

// ---- Kinds ----

bool ValidateValidatorJob::ValidateValidatorInternal(const Validator& v) {
  const BlobJobWorld& world = *m_world;
  Entity unit;
  FVector point;
  switch (v.OneofValidatorTypeCase) {
    // A record without a kind passes, which Negate turns into a failure.
    case ValidatorCase::None: return true;
    // Both area kinds share one search. Exactly one of the two pointers is set, and it tells
    // ValidateArea which rules to apply.
    case ValidatorCase::UnitWithinRange: return ValidateArea(&v.UnitWithinRange, nullptr);
    case ValidatorCase::NearbyUnitHealth: return ValidateArea(nullptr, &v.NearbyUnitHealth);
    case ValidatorCase::HealthValue: return ValidateHealthValue(v.HealthValue);
    case ValidatorCase::TroopAmount: return ValidateTroopAmount(v.TroopAmount);
    case ValidatorCase::UnitFilter: {
      if (!GetEffectUnit(v.UnitFilter.WhichUnit, unit)) return false;
      const auto* component = world.Unit(unit);
      return component != nullptr && static_cast<std::int32_t>(component->UnitType()) == v.UnitFilter.ValidateUnitFilter;
    }
    case ValidatorCase::Combine: {
      const auto ids = v.Combine.ValidatorList.AsSpan();
      // The listed validators run one level deeper and count against the same budget. An empty
      // list passes for AND and fails for OR.
      if (v.Combine.Operation == vorn::engine::proto::Validator::Combine::AND) return ValidateIds(ids, true);
      if (v.Combine.Operation == vorn::engine::proto::Validator::Combine::OR) return ValidateIds(ids, false);
      throw BlobEvaluationError(fmt::format("Validator Error: Unhandled combine operation <{0}>", v.Combine.Operation));
    }
    case ValidatorCase::UnitEngaged: {
      const auto& target = m_context.EffectTarget.Entity;
      std::optional<BlobJobWorld::BehaviorState> behavior;
      // With no unit chosen, the target's entity is read directly, whatever the target's type.
      // GetEffectUnit refuses that choice, so if the entity has no behaviour the second step finds
      // nothing and the check fails.
      if (v.UnitEngaged.WhichUnit == kWhichNone) behavior = world.Behavior(target);
      if (!behavior && GetEffectUnit(v.UnitEngaged.WhichUnit, unit)) behavior = world.Behavior(unit);
      return behavior && behavior->EngageStatus == kEngaged;
    }
    case ValidatorCase::UnitType: {
      if (!GetEffectUnit(v.UnitType.WhichUnit, unit)) return false;
      const auto* component = world.Unit(unit);
      return component != nullptr && component->TypeId() == v.UnitType.UnitTypeName;
    }
    case ValidatorCase::LocationIsLane:
      return GetEffectPosition(v.LocationIsLane.Target, point) &&
             world.IsInWaypoint(point.x, point.z, v.LocationIsLane.IgnoreRallyDisabledLanes);
    case ValidatorCase::UnitAiBehavior: {
      if (!GetEffectUnit(v.UnitAiBehavior.WhichUnit, unit)) return false;
      // Dereferenced without a test because GetEffectUnit returns true only for a unit that has a
      // behaviour.
      return world.Behavior(unit)->TdBehaviorType == v.UnitAiBehavior.BehaviorType;
    }
    case ValidatorCase::WaveStarted:
      // A wave id above 1 is enough by itself; with 1 or lower the spawn status has to be spawning
      // or finished.
      return m_currentWaveId > 1 || m_spawnStatus == kSpawning || m_spawnStatus == kFinished;
    case ValidatorCase::UnitStats: return ValidateUnitStats(v.UnitStats);
    case ValidatorCase::PointOnNavmesh:
      return GetEffectPosition(v.PointOnNavmesh.Target, point) && world.PointOnNavmesh(point);
    case ValidatorCase::EffectCriticalHit: return m_context.EffectCaster.IsCriticalHit;
    case ValidatorCase::UnitIsMoving: {
      std::optional<bool> moving;
      // Follows the same two steps as UnitEngaged. A unit without a movement component counts as
      // not moving.
      if (v.UnitIsMoving.WhichUnit == kWhichNone) moving = world.IsMoving(m_context.EffectTarget.Entity);
      if (!moving && GetEffectUnit(v.UnitIsMoving.WhichUnit, unit)) moving = world.IsMoving(unit);
      return moving.value_or(false);
    }
    case ValidatorCase::PointOnCliff:
      return GetEffectPosition(v.PointOnCliff.Location, point) && world.PointOnCliff(point);
    // The evaluator works on this job, so random values in the formula advance the state that
    // later validators of the run draw from.
    case ValidatorCase::Expression: return BlobExpressionEvaluator(*this).GetValue(v.Expression).ToBool();
  }
  // Ends in the catch of ValidateValidator, which reports it and fails the validator even when it
  // is negated.
  throw BlobEvaluationError(fmt::format("Not implemented yet {0}", static_cast<std::int32_t>(v.OneofValidatorTypeCase)));
}

bool ValidateValidatorJob::ValidateHealthValue(const struct Validator::HealthValue& record) {
  const BlobJobWorld& world = *m_world;
  Entity unit;
  bool found = false;
  // With no unit chosen, the target needs just a unit component here, not the behaviour that
  // GetEffectUnit demands.
  if (record.WhichUnit == kWhichNone && world.Unit(m_context.EffectTarget.Entity) != nullptr) {
    unit = m_context.EffectTarget.Entity;
    found = true;
  }
  if (!found && !GetEffectUnit(record.WhichUnit, unit)) return false;
  const auto* health = world.Health(unit);
  if (health == nullptr) return false;
  FP value;
  switch (record.ValueType) {
    // Reached after the health lookup, so a record without a value type still requires that the
    // unit has health.
    case kValueNone: return true;
    case kValueAbsolute: value = health->CurHealth(); break;
    case kValuePercentage: value = health->Fraction(); break;
    default:
      Simulation::ReportDataError(fmt::format("Validator Error: Unhandled validator value type <{0}>", record.ValueType));
      return true;
  }
  return InRange(value, record.HealthValueRange.Min, record.HealthValueRange.Max);
}

bool ValidateValidatorJob::ValidateTroopAmount(const struct Validator::TroopAmount& record) {
  std::vector<Entity> children;
  std::int64_t count = 0;
  // Without a children buffer the count stays 0 and is still compared, so a range from 0 to 3
  // passes for a target that has no troop.
  if (m_world->Children(m_context.EffectTarget.Entity, children)) {
    // Type 0 counts all children. Otherwise, with five children of which two have the wanted type,
    // the count is 2.
    if (record.UnitTypeName == 0) {
      count = static_cast<std::int64_t>(children.size());
    } else {
      for (const Entity child : children) {
        const auto* component = m_world->Unit(child);
        if (component != nullptr && component->TypeId() == record.UnitTypeName) ++count;
      }
    }
  }
  return InRange(count, record.AmountRange.Min, record.AmountRange.Max);
}

bool ValidateValidatorJob::ValidateUnitStats(const struct Validator::UnitStats& record) {
  Entity unit;
  if (!GetEffectUnit(record.WhichUnit, unit)) return false;
  const UnitFilterFlag flag = UnitFilterExtensions::ToUnitFilterFlag(record.Air);
  // Answered before the stats are read: when air state does not matter, a unit without stats
  // passes, but one that GetEffectUnit refuses has already failed.
  if (flag == UnitFilterFlag::Allowed) return true;
  const auto* stats = m_world->Stats(unit);
  if (stats == nullptr) return false;
  const bool air = stats->UnitState.Get(Simulation::Components::UnitStateFlags::Air);
  return flag == UnitFilterFlag::Required ? air : !air;
}

// Counts the units around the effect target that pass the record's filter. UnitWithinRange also
// runs its target validators on each candidate, while NearbyUnitHealth keeps a second count of
// those whose health lies in range. Exactly one of the two records must be given.
bool ValidateValidatorJob::ValidateArea(const struct Validator::UnitWithinRange* withinRange,
                                        const struct Validator::NearbyUnitHealth* nearby) {
  const BlobJobWorld& world = *m_world;
  const auto& searchFilter = withinRange ? withinRange->SearchFilter : nearby->SearchFilter;
  const UnitFilter filter = UnitFilterExtensions::ToUnitFilter(searchFilter);
  // The origin is the effect target's entity; one without a unit or a position finds nothing.
  const Entity origin = m_context.EffectTarget.Entity;
  // An unset value type reads as ABSOLUTE, as the validator catalog reads the definition, so
  // both evaluators count the same units (the record keeps the number as written).
  const std::int32_t valueType =
      nearby == nullptr ? kValueNone : (nearby->ValueType == kValueNone ? kValueAbsolute : nearby->ValueType);
  const auto* originUnit = world.Unit(origin);
  const auto* originPosition = world.Position(origin);
  std::int64_t count = 0;
  if (originUnit != nullptr && originPosition != nullptr) {
    FP radius = FP(withinRange ? withinRange->Range : nearby->Range);
    const std::int32_t extendMode = withinRange ? withinRange->DistanceExtendMode : nearby->DistanceExtendMode;
    // Measures from the edge of the origin unit instead of its centre: range 5 and unit radius 1
    // search within 6. Without stats the range stays as written.
    if (extendMode == vorn::engine::proto::INCLUDE_SOURCE_UNIT_RADIUS) {
      if (const auto* stats = world.Stats(origin)) radius = radius + stats->Radius();
    }
    // One list per validator depth, so a search nested in this one fills another list and does not
    // overwrite the candidates still being walked. The lists are kept, which saves allocations in
    // later searches.
    const auto level = static_cast<std::size_t>(m_validatorDepth);
    if (m_candidates.size() <= level) m_candidates.resize(level + 1);
    std::vector<Entity>& candidates = m_candidates[level];
    candidates.clear();
    world.GetUnitsInCircle(originPosition->Value, radius,
                           withinRange ? withinRange->DistanceCheckMode : nearby->DistanceCheckMode, candidates);
    const Simulation::Components::UnitComponent self = *originUnit;
    // Each candidate becomes the effect target while its validators run. The original has to
    // return afterwards, because the remaining entries of an enclosing combination read the same
    // context.
    const Simulation::Target savedTarget = m_context.EffectTarget;
    std::int64_t healthCount = 0;
    // Nested validators may search too, at a deeper level: that may grow m_candidates and move
    // this level's list, so it is reached by index on every step, never through a reference.
    for (std::size_t i = 0; i < m_candidates[level].size(); ++i) {
      const Entity candidate = m_candidates[level][i];
      const auto* unit = world.Unit(candidate);
      const auto* stats = world.Stats(candidate);
      if (unit == nullptr || stats == nullptr || !UnitFilterExtensions::Includes(filter, self, *unit, *stats)) continue;
      if (withinRange != nullptr) {
        m_context.EffectTarget = Simulation::Target::FromEntity(candidate);
        // An empty list passes, so without target validators each filtered unit counts.
        if (ValidateIds(withinRange->TargetValidators.AsSpan(), true)) ++count;
        continue;
      }
      // Counts the unit whatever its health. With four units through the filter and two of them in
      // the health range, the count is 4 and the health count 2, and each is tested against its
      // own range.
      ++count;
      if (valueType == kValueAbsolute || valueType == kValuePercentage) {
        const auto* health = world.Health(candidate);
        if (health != nullptr && InRange(valueType == kValueAbsolute ? health->CurHealth() : health->Fraction(),
                                         nearby->HealthValueRange.Min, nearby->HealthValueRange.Max)) {
          ++healthCount;
        }
      }
    }
    m_context.EffectTarget = savedTarget;
    if (nearby != nullptr) {
      // The number of units is tested first; if it is out of range, the health count no longer
      // matters.
      if (!InRange(count, nearby->UnitCountRange.Min, nearby->UnitCountRange.Max)) return false;
      if (valueType != kValueAbsolute && valueType != kValuePercentage) {
        Simulation::ReportDataError(fmt::format("Validator Error: Unhandled validator value type <{0}>", valueType));
      }
      return InRange(healthCount, nearby->CheckHealthUnitRange.Min, nearby->CheckHealthUnitRange.Max);
    }
  } else if (nearby != nullptr) {
    // Without an origin both counts are 0, which still passes when both ranges include 0.
    if (!InRange(0, nearby->UnitCountRange.Min, nearby->UnitCountRange.Max)) return false;
    return InRange(0, nearby->CheckHealthUnitRange.Min, nearby->CheckHealthUnitRange.Max);
  }
  // Just UnitWithinRange gets here, with or without an origin. With no origin the count is 0, so a
  // range from 0 to 0, meaning no unit nearby, passes.
  return InRange(count, withinRange->UnitCountRange.Min, withinRange->UnitCountRange.Max);
}

// ---- Entries of ordinary code ----

namespace {

bool RunOnce(const BlobJobSource& source, ValidateValidatorJob::ExecutionMode mode, std::span<const std::int32_t> ids,
             const BlobExpressionContext& context) {
  // A new job for each call takes one number from the source's random generator, if there is one.
  ValidateValidatorJob job = ValidateValidatorJob::Create(source);
  return job.Run(mode, ids, context);
}

}  // namespace

bool BlobValidatorData::Validate(const BlobJobSource& source, std::int32_t validatorId, const BlobExpressionContext& context) {
  // The span covers the by-value parameter, which outlives the run.
  return RunOnce(source, ExecutionMode::ValidateAll, std::span(&validatorId, 1), context);
}

bool BlobValidatorData::ValidateAll(const BlobJobSource& source, std::span<const std::int32_t> validatorIds,
                                    const BlobExpressionContext& context) {
  // Returns before a job is created, so an empty list draws no random number and does not need a
  // world.
  if (validatorIds.empty()) return true;
  return RunOnce(source, ExecutionMode::ValidateAll, validatorIds, context);
}

bool BlobValidatorData::ValidateAny(const BlobJobSource& source, std::span<const std::int32_t> validatorIds,
                                    const BlobExpressionContext& context) {
  // No validator can pass in an empty list, so "any" is false where "all" is true.
  if (validatorIds.empty()) return false;
  return RunOnce(source, ExecutionMode::ValidateAny, validatorIds, context);
}

bool BlobValidatorData::ValidateAll(const BlobJobSource& source, std::span<const std::string> validatorNames,
                                    const ValidatorData& validators, const BlobExpressionContext& context) {
  if (validatorNames.empty()) return true;
  // The scratch list of these calls: reused, grown when a call needs more, never shrunk.
  thread_local std::vector<std::int32_t> ids;
  // The list keeps the ids of the thread's previous call until it is cleared. The job works on ids
  // and does not call this overload, so the list stays unchanged while the run reads it.
  ids.clear();
  for (const auto& name : validatorNames) {
    const ValidatorBase* record = validators.GetValidator(name);
    // An unknown name becomes id 0. That passes when the level has no record 0; otherwise record 0
    // decides.
    ids.push_back(record ? record->Id : 0);
  }
  return RunOnce(source, ExecutionMode::ValidateAll, ids, context);
}

bool BlobValidatorData::ValidateAll(ValidateValidatorJob& job, const Platform::Ecs::BlobArray<std::int32_t>& validators,
                                    const BlobExpressionContext& context) {
  // An empty list returns without a run, so the job keeps the context and result of its previous
  // one.
  if (validators.Length() == 0) return true;
  return job.Run(ExecutionMode::ValidateAll, validators.AsSpan(), context);
}

bool BlobValidatorData::ValidateAny(ValidateValidatorJob& job, const Platform::Ecs::BlobArray<std::int32_t>& validators,
                                    const BlobExpressionContext& context) {
  if (validators.Length() == 0) return false;
  // The caller's job is used again, so its random sequence and candidate lists carry over from one
  // call to the next.
  return job.Run(ExecutionMode::ValidateAny, validators.AsSpan(), context);
}

}  // namespace VORN::Engine::Data
