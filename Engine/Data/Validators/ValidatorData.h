#pragma once
// The validators of a level (map `validators`): one record per definition with a known kind,
// ids 1..n in culture order of the names, and at slot 0 a kindless record that always passes
// (the id of no validator). Definitions without a kind are skipped, so ids stay dense.
//
// Ownership: the catalog owns its records; they point into the merged DataFile, which must
// outlive the catalog. The reference lists and unit-type ids are written by Validate only; after
// it the catalog is read-only.
//
// The verdicts of the records over the live unit state are computed by the simulation
// (Engine/Simulation/Evaluation/ValidatorEvaluation.h), which reads the world.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Blobs/BlobData.h"
#include "Engine/Data/Catalogs/DataReference.h"
#include "Engine/Data/Catalogs/GameData.h"
#include "Engine/Data/ProtoBlobAsset/ValidatorBlob.h"
#include "math/FP.h"
#include "vorn/engine/validator.pb.h"

namespace VORN::Engine::Data {

// The run-time kinds, numbered apart from the definition's oneof field numbers.
enum class ValidatorType : std::int32_t {
  None = 0,
  UnitWithinRange = 1,
  NearbyUnitHealth = 2,
  HealthValue = 3,
  TroopAmount = 4,
  Expression = 5,
  UnitFilter = 6,
  UnitType = 7,
  Combine = 8,
  UnitEngaged = 9,
  LocationIsLane = 10,
  UnitAiBehavior = 11,
  WaveStarted = 12,
  UnitStats = 13,
  PointOnNavmesh = 14,
  EffectCriticalHit = 15,
  UnitIsMoving = 16,
  PointOnCliff = 17,
};

// A three-state condition of a unit filter; the numbers equal those of SearchFilter.Flag.
enum class UnitFilterFlag : std::int32_t { Allowed = 0, Required = 1, Excluded = 2 };

// Both bounds inclusive.
template <class T>
struct RangeInterval {
  T Min{};
  T Max{};
  friend bool operator==(const RangeInterval&, const RangeInterval&) = default;
};

class ValidatorBase : public DataReferenceErrorContext {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.ValidatorBase";

  ValidatorBase(std::int32_t id, std::string name, const vorn::engine::proto::Validator* proto)
      : Id(id), Name(std::move(name)), Proto(proto) {}

  virtual ValidatorType Type() const = 0;
  // The record's own check during catalog validation.
  virtual bool Validate(const CatalogSet& /*sharedData*/) { return true; }
  std::string DebugName() const override { return "Validator \"" + Name + "\""; }

  std::int32_t Id;
  std::string Name;
  const vorn::engine::proto::Validator* Proto;  // null for the slot-0 record; owned by the DataFile
};

// Record classes, one per kind. `WhichUnit` and `Target` keep the schema's enums.
using UnitTarget = vorn::engine::proto::EffectUnitTarget::Type;
using PointTarget = vorn::engine::proto::EffectTarget::Type;
using HealthValueType = vorn::engine::proto::Validator::ValidatorValueType;

template <ValidatorType Kind>
class ValidatorOf : public ValidatorBase {
 public:
  using ValidatorBase::ValidatorBase;
  static constexpr ValidatorType StaticType = Kind;
  ValidatorType Type() const final { return Kind; }
};

class ValidatorNone final : public ValidatorOf<ValidatorType::None> {
 public:
  ValidatorNone() : ValidatorOf(0, std::string(), nullptr) {}
};

class ValidatorUnitWithinRange final : public ValidatorOf<ValidatorType::UnitWithinRange> {
 public:
  using ValidatorOf::ValidatorOf;
  const vorn::engine::proto::SearchFilter* SearchFilter = nullptr;  // the definition's filter
  Common::FixedPointMath::FP Range;
  RangeInterval<std::int32_t> UnitCountRange;
  std::vector<DataReference> TargetValidatorRefList;  // filled by Validate
};

class ValidatorNearbyUnitHealth final : public ValidatorOf<ValidatorType::NearbyUnitHealth> {
 public:
  using ValidatorOf::ValidatorOf;
  const vorn::engine::proto::SearchFilter* SearchFilter = nullptr;
  Common::FixedPointMath::FP Range;
  HealthValueType ValueType = vorn::engine::proto::Validator::ABSOLUTE;  // NONE is stored as ABSOLUTE
  RangeInterval<std::int32_t> UnitCountRange;
  RangeInterval<Common::FixedPointMath::FP> HealthValueRange;
  RangeInterval<std::int32_t> CheckHealthUnitRange;
};

class ValidatorHealthValue final : public ValidatorOf<ValidatorType::HealthValue> {
 public:
  using ValidatorOf::ValidatorOf;
  UnitTarget WhichUnit = vorn::engine::proto::EffectUnitTarget::TARGET_UNIT;
  HealthValueType ValueType = vorn::engine::proto::Validator::NONE;  // kept as written, NONE included
  RangeInterval<Common::FixedPointMath::FP> HealthValueRange;
};

class ValidatorTroopAmount final : public ValidatorOf<ValidatorType::TroopAmount> {
 public:
  using ValidatorOf::ValidatorOf;
  RangeInterval<std::int32_t> TroopAmountRange;
  DataReference UnitRef;  // id resolved by Validate, silently 0 when unknown
};

class ValidatorExpression final : public ValidatorOf<ValidatorType::Expression> {
 public:
  using ValidatorOf::ValidatorOf;
  const vorn::engine::proto::ValidatorExpressions::Expression* Expression = nullptr;
};

class ValidatorUnitFilter final : public ValidatorOf<ValidatorType::UnitFilter> {
 public:
  using ValidatorOf::ValidatorOf;
  vorn::engine::proto::UnitComponent::UnitType UnitFilter{};
  UnitTarget WhichUnit = vorn::engine::proto::EffectUnitTarget::TARGET_UNIT;
};

class ValidatorUnitType final : public ValidatorOf<ValidatorType::UnitType> {
 public:
  using ValidatorOf::ValidatorOf;
  DataReference UnitRef;
  UnitTarget WhichUnit = vorn::engine::proto::EffectUnitTarget::TARGET_UNIT;
};

class ValidatorCombine final : public ValidatorOf<ValidatorType::Combine> {
 public:
  using ValidatorOf::ValidatorOf;
  vorn::engine::proto::Validator::Combine::CombineOperation Operation = vorn::engine::proto::Validator::Combine::AND;
  std::vector<DataReference> ValidatorRefList;  // filled by Validate
};

class ValidatorUnitEngaged final : public ValidatorOf<ValidatorType::UnitEngaged> {
 public:
  using ValidatorOf::ValidatorOf;
  UnitTarget WhichUnit = vorn::engine::proto::EffectUnitTarget::NONE;  // kept as written
};

class ValidatorLocationIsLane final : public ValidatorOf<ValidatorType::LocationIsLane> {
 public:
  using ValidatorOf::ValidatorOf;
  PointTarget Target = vorn::engine::proto::EffectTarget::TARGET_UNIT;
};

class ValidatorUnitAiBehavior final : public ValidatorOf<ValidatorType::UnitAiBehavior> {
 public:
  using ValidatorOf::ValidatorOf;
  UnitTarget WhichUnit = vorn::engine::proto::EffectUnitTarget::TARGET_UNIT;
  vorn::engine::proto::BehaviorComponent::BehaviorType BehaviorType{};
};

class ValidatorWaveStarted final : public ValidatorOf<ValidatorType::WaveStarted> {
 public:
  using ValidatorOf::ValidatorOf;
};

class ValidatorUnitStats final : public ValidatorOf<ValidatorType::UnitStats> {
 public:
  using ValidatorOf::ValidatorOf;
  UnitTarget WhichUnit = vorn::engine::proto::EffectUnitTarget::TARGET_UNIT;
  UnitFilterFlag Air = UnitFilterFlag::Allowed;
};

class ValidatorPointOnNavmesh final : public ValidatorOf<ValidatorType::PointOnNavmesh> {
 public:
  using ValidatorOf::ValidatorOf;
};

class ValidatorEffectCriticalHit final : public ValidatorOf<ValidatorType::EffectCriticalHit> {
 public:
  using ValidatorOf::ValidatorOf;
};

class ValidatorUnitIsMoving final : public ValidatorOf<ValidatorType::UnitIsMoving> {
 public:
  using ValidatorOf::ValidatorOf;
  UnitTarget WhichUnit = vorn::engine::proto::EffectUnitTarget::TARGET_UNIT;
};

class ValidatorPointOnCliff final : public ValidatorOf<ValidatorType::PointOnCliff> {
 public:
  using ValidatorOf::ValidatorOf;
};

class ValidatorData : public GameData<ValidatorBase> {
 public:
  ValidatorData();
  // Builds the records; replaces any earlier content. Logs and skips kindless definitions.
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  // Resolves the names inside the records (needs the unit-type catalog of the set); false when
  // a record failed. Also logs the cycles among combine validators (which do not fail it).
  bool Validate(const CatalogSet& sharedData) override;

  // Builds the blob mirror from the definitions in id order (entry 0 all zero). When building
  // raises, the exception propagates and the earlier blob stays.
  void BuildBlobData(const BlobSharedData& sharedData);
  // Null until BuildBlobData has run.
  const BlobData<ProtoBlobAsset::Validator>* GetBlobData() const { return m_blobData.get(); }

  // The record at `validatorId` (slot 0 included); the id must lie in 0..Count()-1.
  const ValidatorBase& GetValidator(std::int32_t validatorId) const;
  // Null, with the catalog's message, for a name that is not in the catalog.
  const ValidatorBase* GetValidator(std::string_view validatorName) const;
  // 0, with the same message, for a name that is not in the catalog.
  std::int32_t GetValidatorId(std::string_view name) const;

  // The same lookups as record class T; a record of another class is a programming error.
  template <class T>
  const T& GetValidator(std::int32_t validatorId) const {
    return dynamic_cast<const T&>(GetValidator(validatorId));
  }
  template <class T>
  const T* GetValidator(std::string_view validatorName) const {
    const ValidatorBase* record = GetValidator(validatorName);
    if (record == nullptr) return nullptr;
    return &dynamic_cast<const T&>(*record);
  }

 private:
  void CheckCombineValidatorCircularDependencies() const;
  // Walks `children` below the chain `parentNames`; false once `budget` references were visited.
  bool CheckCircularRecursive(std::vector<std::string>& parentNames, const std::vector<DataReference>& children,
                              std::int64_t& budget) const;

  std::unique_ptr<BlobData<ProtoBlobAsset::Validator>> m_blobData;
};

}  // namespace VORN::Engine::Data
