#pragma once
// The validator job: evaluates validators and formulas over the blob records of a level against
// the live world, reading records in place by catalog id (never copying them).
//
// A job is made for one update (Create), then pointed at one id list and context after another
// (Run). It keeps its own xorshift random state across runs; its world, wave id and spawn status
// stay those of its creation. It holds the DataView and the world by pointer: neither may be
// dropped while the job lives.
//
// Bad data never ends a tick: an unknown kind, an id outside its array, a negative base of a
// power or a refused nesting is reported once per distinct message (ReportDataError), and the validator concerned
// fails (a formula node concerned gives a neutral value). Nested validators (combine members, target
// validators) are refused beyond MaxValidatorDepth or MaxNestedChecks per top-level verdict,
// named formulas beyond MaxNamedExpressionDepth, so cyclic data stops.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Data/Blobs/DataView.h"
#include "Engine/Simulation/Evaluation/BlobExpressionContext.h"
#include "Engine/Simulation/Evaluation/BlobJobWorld.h"
#include "Engine/Simulation/Evaluation/BlobValue.h"
#include "math/FRandom.h"

namespace VORN::Engine::Data {

// An error inside one evaluation (an unknown kind or operator); caught by the job's entries.
class BlobEvaluationError : public std::runtime_error {
 public:
  explicit BlobEvaluationError(const std::string& message) : std::runtime_error(message) {}
};

// What a job is made from: the level's blobs, the world, the spawn state at creation and the
// shared generator one number is drawn from.
struct BlobJobSource {
  DataView Data;
  const BlobJobWorld* World = nullptr;
  std::int32_t CurrentWaveId = 0;  // 0 for none
  std::int32_t SpawnStatus = 1;    // SpawnSystem.SpawnStatus; NotStarted without a spawn system
  Common::FixedPointMath::FRandom* Random = nullptr;
};

class ValidateValidatorJob {
 public:
  using Expression = ProtoBlobAsset::ValidatorExpressions::Expression;
  using Validator = ProtoBlobAsset::Validator;
  enum class ExecutionMode : std::int32_t { None = 0, ValidateAny = 1, ValidateAll = 2 };

  // At most this many named formulas are open inside one another.
  static constexpr std::int32_t MaxNamedExpressionDepth = 10;
  // Validators named by validators (combine members, target validators) nest at most this deep
  // below the one a run starts with, the same bound as the evaluation over definitions.
  static constexpr std::int32_t MaxValidatorDepth = 10;
  // One top-level verdict makes at most this many nested checks: a search whose target
  // validators search again fans out per found unit, and unbounded it would stall the tick.
  static constexpr std::int64_t MaxNestedChecks = 10000;

  // Draws one number from `source.Random` (when given) and advances it one xorshift step: the
  // job's random state. Raises std::invalid_argument without a world.
  static ValidateValidatorJob Create(const BlobJobSource& source);
  // A job with the given random state, drawing nothing.
  ValidateValidatorJob(const DataView& data, const BlobJobWorld& world, std::int32_t currentWaveId,
                       std::int32_t spawnStatus, std::uint32_t randomState) noexcept;

  // Combines the validators of `ids` (all must pass, or one must) for `context`; the caller's
  // context is copied, never changed. Empty lists: all-of true, any-of false.
  bool Run(ExecutionMode mode, std::span<const std::int32_t> ids, const BlobExpressionContext& context);
  // The value of a formula record for `context`; Int32 0 (reported) when the record is bad.
  BlobValue Evaluate(const Expression& expression, const BlobExpressionContext& context);

  std::uint32_t RandomState() const noexcept { return m_random; }
  bool Result() const noexcept { return m_result; }

 private:
  friend class BlobExpressionEvaluator;

  bool ValidateValidator(std::int32_t validatorId);
  bool ValidateValidatorInternal(const Validator& validator);
  bool ValidateIds(std::span<const std::int32_t> ids, bool all);

  // ---- Kinds ----
  bool ValidateArea(const struct Validator::UnitWithinRange* withinRange, const struct Validator::NearbyUnitHealth* nearby);
  bool ValidateHealthValue(const struct Validator::HealthValue& record);
  bool ValidateTroopAmount(const struct Validator::TroopAmount& record);
  bool ValidateUnitStats(const struct Validator::UnitStats& record);

  // ---- Selection ----
  // The unit of an EffectUnitTarget.Type that carries the combat-AI behaviour component.
  bool GetEffectUnit(std::int32_t whichUnit, Platform::Ecs::Entity& unit) const;
  // The point of an EffectTarget.Type; raises for a type above 9.
  bool GetEffectPosition(std::int32_t type, Common::FixedPointMath::FVector& point) const;
  bool UnitPosition(Platform::Ecs::Entity e, Common::FixedPointMath::FVector& point) const;

  DataView m_data;
  const BlobJobWorld* m_world;
  std::int32_t m_currentWaveId;
  std::int32_t m_spawnStatus;
  std::uint32_t m_random;
  BlobExpressionContext m_context;  // the copy of the current run's context
  bool m_result = false;
  std::int32_t m_namedExpressionDepth = 0;
  std::int32_t m_validatorDepth = 0;
  std::int64_t m_nestedChecksLeft = MaxNestedChecks;
  std::vector<std::vector<Platform::Ecs::Entity>> m_candidates;  // one scratch list per nesting level
};

// The entries of ordinary code: each call makes a job, runs it once and drops it. A call with
// an empty list makes no job and draws no number.
struct BlobValidatorData {
  using ExecutionMode = ValidateValidatorJob::ExecutionMode;

  static bool Validate(const BlobJobSource& source, std::int32_t validatorId, const BlobExpressionContext& context);
  static bool ValidateAll(const BlobJobSource& source, std::span<const std::int32_t> validatorIds,
                          const BlobExpressionContext& context);
  static bool ValidateAny(const BlobJobSource& source, std::span<const std::int32_t> validatorIds,
                          const BlobExpressionContext& context);
  // Names resolved through `validators` in list order; a name it does not know (logged by the
  // catalog) becomes id 0, which passes.
  static bool ValidateAll(const BlobJobSource& source, std::span<const std::string> validatorNames,
                          const ValidatorData& validators, const BlobExpressionContext& context);
  // The entries of callers that run many lists in one update through one job.
  static bool ValidateAll(ValidateValidatorJob& job, const Platform::Ecs::BlobArray<std::int32_t>& validators,
                          const BlobExpressionContext& context);
  static bool ValidateAny(ValidateValidatorJob& job, const Platform::Ecs::BlobArray<std::int32_t>& validators,
                          const BlobExpressionContext& context);
};

}  // namespace VORN::Engine::Data
