/*
 * Describes how a validator is laid out in a blob and declares the conversion that fills it. A
 * reader takes OneofValidatorTypeCase, goes to the member of that name and applies Negate from the
 * outer record. Since the kinds are separate members and not a union, a validator takes up the
 * room of all of them whichever one is used. Links to other validators and to unit types are ids,
 * which keeps the record free of pointers to them.
 */
#pragma once
// The blob layout of a validator: the kind as a case field (the definition's oneof field
// number) with every kind's record embedded by value, only the case's member filled.
// Each kind's member bears its layout's name, which hides the nested type inside the record:
// outside code names a kind's layout as `struct Validator::UnitWithinRange`.

#include <cstdint>
#include <type_traits>

#include "Engine/Data/ProtoBlobAsset/ExpressionBlob.h"
#include "Engine/Data/ProtoBlobAsset/SearchFilterBlob.h"
#include "vorn/engine/validator.pb.h"

namespace VORN::Engine::ProtoBlobAsset {

struct Validator {
  using ProtoValidator = vorn::engine::proto::Validator;
  using RangeInt = ValidatorExpressions::RangeInt;
  using RangeDouble = ValidatorExpressions::RangeDouble;

  // The values must equal the field numbers in the message definition, because Build casts the
  // protobuf case straight to this type. The gap between 17 and 101 is therefore meaningful, and
  // renumbering would make readers pick the wrong member. Being a scoped enum, it can reuse the
  // names of the nested structs.
  enum class OneofValidatorType : std::int32_t {
    None = 0, UnitWithinRange = 2, NearbyUnitHealth = 3, HealthValue = 4, TroopAmount = 5, UnitFilter = 6,
    Combine = 7, UnitEngaged = 8, UnitType = 9, LocationIsLane = 10, UnitAiBehavior = 11, WaveStarted = 12,
    UnitStats = 13, PointOnNavmesh = 14, EffectCriticalHit = 15, UnitIsMoving = 16, PointOnCliff = 17, Expression = 101,
  };

  struct UnitWithinRange {
    bool HasData;
    double Range;
    RangeInt UnitCountRange;
    OldSearchFilter DeprecatedFilter;
    std::int32_t DistanceCheckMode;   // DistanceCheckModes
    std::int32_t DistanceExtendMode;  // DistanceExtendModes
    // The namespace is spelled out because the member has the same name as its type; a plain
    // SearchFilter would change its meaning within the struct.
    ProtoBlobAsset::SearchFilter SearchFilter;
    Platform::Ecs::BlobArray<std::int32_t> TargetValidators;  // validator ids
    // Declares the static Build for this layout and message pair; the definition in the source
    // file must match it.
    VORN_BLOB_BUILD(UnitWithinRange, ProtoValidator::UnitWithinRange);
  };
  struct NearbyUnitHealth {
    bool HasData;
    double Range;
    RangeInt UnitCountRange;
    std::int32_t ValueType;  // Validator.ValidatorValueType
    RangeDouble HealthValueRange;
    RangeInt CheckHealthUnitRange;
    OldSearchFilter DeprecatedFilter;
    std::int32_t DistanceCheckMode;
    std::int32_t DistanceExtendMode;
    ProtoBlobAsset::SearchFilter SearchFilter;
    VORN_BLOB_BUILD(NearbyUnitHealth, ProtoValidator::NearbyUnitHealth);
  };
  struct HealthValue {
    bool HasData;
    std::int32_t WhichUnit;  // EffectUnitTarget.Type
    RangeDouble HealthValueRange;
    std::int32_t ValueType;
    VORN_BLOB_BUILD(HealthValue, ProtoValidator::HealthValue);
  };
  struct TroopAmount {
    bool HasData;
    RangeInt AmountRange;
    std::int32_t UnitTypeName;  // unit type id
    VORN_BLOB_BUILD(TroopAmount, ProtoValidator::TroopAmount);
  };
  struct UnitFilter {
    bool HasData;
    std::int32_t ValidateUnitFilter;  // UnitComponent.UnitType
    std::int32_t WhichUnit;
    VORN_BLOB_BUILD(UnitFilter, ProtoValidator::UnitFilter);
  };
  // Operands are ids and not embedded validators: a struct cannot contain itself by value, and
  // Combine is itself a part of Validator.
  struct Combine {
    bool HasData;
    std::int32_t Operation;  // Validator.Combine.CombineOperation
    Platform::Ecs::BlobArray<std::int32_t> ValidatorList;  // validator ids
    VORN_BLOB_BUILD(Combine, ProtoValidator::Combine);
  };
  struct UnitEngaged {
    bool HasData;
    std::int32_t WhichUnit;
    VORN_BLOB_BUILD(UnitEngaged, ProtoValidator::UnitEngaged);
  };
  struct UnitType {
    bool HasData;
    std::int32_t UnitTypeName;  // unit type id
    std::int32_t WhichUnit;
    VORN_BLOB_BUILD(UnitType, ProtoValidator::UnitType);
  };
  struct LocationIsLane {
    bool HasData;
    std::int32_t Target;  // EffectTarget.Type
    // Bool is the project's own type from Common, while HasData is the built-in bool.
    Bool IgnoreRallyDisabledLanes;
    VORN_BLOB_BUILD(LocationIsLane, ProtoValidator::LocationIsLane);
  };
  struct UnitAiBehavior {
    bool HasData;
    std::int32_t BehaviorType;  // BehaviorComponent.BehaviorType
    std::int32_t WhichUnit;
    VORN_BLOB_BUILD(UnitAiBehavior, ProtoValidator::UnitAiBehavior);
  };
  // Holds no settings; the case number alone says what to check.
  struct WaveStarted {
    bool HasData;
    VORN_BLOB_BUILD(WaveStarted, ProtoValidator::WaveStarted);
  };
  struct UnitStats {
    bool HasData;
    std::int32_t WhichUnit;
    // Holds a flag number, unlike the yes/no Air of OldSearchFilter.
    std::int32_t Air;  // SearchFilter.Flag
    VORN_BLOB_BUILD(UnitStats, ProtoValidator::UnitStats);
  };
  struct PointOnNavmesh {
    bool HasData;
    std::int32_t Target;
    VORN_BLOB_BUILD(PointOnNavmesh, ProtoValidator::PointOnNavmesh);
  };
  struct EffectCriticalHit {
    bool HasData;
    VORN_BLOB_BUILD(EffectCriticalHit, ProtoValidator::EffectCriticalHit);
  };
  struct UnitIsMoving {
    bool HasData;
    std::int32_t WhichUnit;
    VORN_BLOB_BUILD(UnitIsMoving, ProtoValidator::UnitIsMoving);
  };
  struct PointOnCliff {
    bool HasData;
    std::int32_t Location;  // EffectTarget.Type
    VORN_BLOB_BUILD(PointOnCliff, ProtoValidator::PointOnCliff);
  };

  bool HasData;
  Bool Negate;
  // With None, no kind's record is built, so a reader must handle that case before picking a
  // member.
  OneofValidatorType OneofValidatorTypeCase;
  // The types are qualified because from here on the plain names refer to the members. A nested
  // struct must be declared above its member, as embedding by value needs the complete type.
  Validator::UnitWithinRange UnitWithinRange;
  Validator::NearbyUnitHealth NearbyUnitHealth;
  Validator::HealthValue HealthValue;
  Validator::TroopAmount TroopAmount;
  Validator::UnitFilter UnitFilter;
  Validator::Combine Combine;
  Validator::UnitEngaged UnitEngaged;
  Validator::UnitType UnitType;
  Validator::LocationIsLane LocationIsLane;
  Validator::UnitAiBehavior UnitAiBehavior;
  Validator::WaveStarted WaveStarted;
  Validator::UnitStats UnitStats;
  Validator::PointOnNavmesh PointOnNavmesh;
  Validator::EffectCriticalHit EffectCriticalHit;
  Validator::UnitIsMoving UnitIsMoving;
  Validator::PointOnCliff PointOnCliff;
  // The one kind whose layout is not nested in Validator, so its type comes from
  // ValidatorExpressions.
  ValidatorExpressions::Expression Expression;
  Platform::Ecs::BlobString Comment;

  // The converter of the validator blob.
  VORN_BLOB_BUILD(Validator, ProtoValidator);
};

// Stops compilation if a changed or added member makes the record fail the blob record check.
static_assert(IsBlobRecord<Validator>);

}  // namespace VORN::Engine::ProtoBlobAsset
