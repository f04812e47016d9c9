// Running site operations: one operation's frame of reference and placement, and a list's
// chained, weighted run with the fading in of its newest element. Also the displayed ranges of
// weapons and abilities.

#include <cstdint>
#include <span>
#include <string>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Presentation/Actors/SiteOperations.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Components/Components.h"
#include "math/FMath.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {

namespace {
using Common::FixedPointMath::FMath;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Buffer = Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>;
using Proto = ::vorn::engine::proto::SiteOperation;

FVector Flattened(const FVector& v) { return FVector(v.x, FP::Zero, v.z); }
}  // namespace

FQuaternion SiteOperation::GetOritentation(const FQuaternion& hostRotation, const FQuaternion& currentRotation,
                                           const Simulation::Target& actionTarget, const FVector& inputPosition,
                                           const Common::BlittableNullable<FVector>& targetPosition) {
  switch (Orientation) {
    case Proto::ACTOR_ORIENTATION:
      return currentRotation;
    case Proto::ACTOR_ORIENTATION_IGNORING_OTHER_SITE_OPERATIONS:
      return hostRotation;
    case Proto::EVENT_ORIENTATION: {
      // Turn toward the event's target while it is the unit the operation was installed for and
      // its position is known; otherwise keep the last direction.
      const bool sameUnit = ActionTarget.Type == Simulation::TargetType::Unit &&
                            actionTarget.Type == Simulation::TargetType::Unit && ActionTarget.Entity == actionTarget.Entity;
      if (sameUnit && targetPosition.HasValue()) {
        const FVector d = Flattened(targetPosition.Value - inputPosition);
        if (d.sqrMagnitude() > FP::Epsilon) EventDirection = FQuaternion::LookRotation(d);
      }
      return EventDirection;
    }
    case Proto::MOVE_ORIENTATION:
      // The direction the input moved in since the previous run, kept while it stands still.
      if (OnHold) {
        const FVector m = inputPosition - HoldPosition;
        if (!Flattened(m).IsNearlyZero()) HoldRotation = FQuaternion::LookRotation(m, FVector::up());
      } else {
        HoldRotation = currentRotation;
      }
      return HoldRotation;
    default:
      return FQuaternion::identity;
  }
}

void SiteOperation::CalculatePosition(const FVector& /*hostPosition*/, const FQuaternion& hostRotation, const FVector& inputPosition,
                                      const FQuaternion& inputRotation, const Simulation::Target& actionTarget,
                                      const Common::BlittableNullable<FVector>& targetPosition, FP state, FVector& outputPosition,
                                      FQuaternion& outputRotation) {
  outputPosition = inputPosition;
  outputRotation = inputRotation;
  switch (Type) {
    case SiteOperationType::Offset: {
      const FQuaternion o = GetOritentation(hostRotation, inputRotation, actionTarget, inputPosition, targetPosition);
      outputPosition = inputPosition + o * Offset;
      HoldPosition = inputPosition;
      OnHold = true;
      break;
    }
    case SiteOperationType::Rotate: {
      const FQuaternion o = GetOritentation(hostRotation, inputRotation, actionTarget, inputPosition, targetPosition);
      const FP t = state - InitialProgress;
      outputRotation = o * FQuaternion::Euler(X + t * Dx, FP::Zero, FP::Zero) * FQuaternion::Euler(FP::Zero, Y + t * Dy, FP::Zero) *
                       FQuaternion::Euler(FP::Zero, FP::Zero, Z + t * Dz);
      HoldPosition = inputPosition;
      OnHold = true;
      break;
    }
    case SiteOperationType::AbsoluteHeight:
      outputPosition.y = Y;
      break;
    case SiteOperationType::AbsoluteOffset:
      outputPosition = Offset;
      break;
    case SiteOperationType::AbsoluteX:
      outputPosition.x = Offset.x;
      break;
    case SiteOperationType::AbsoluteY:
      outputPosition.y = Offset.y;
      break;
    case SiteOperationType::AbsoluteZ:
      outputPosition.z = Offset.z;
      break;
    case SiteOperationType::Orbit: {
      // Degrees per second of progress; the division by 180 first keeps the product in range.
      const FP a = FMath::Pi * (((state - InitialProgress) * OrbitSpeed) / FP(180));
      outputPosition =
          FVector(inputPosition.x + OrbitRadius * FMath::Cos(a), inputPosition.y, inputPosition.z + OrbitRadius * FMath::Sin(a));
      break;
    }
    case SiteOperationType::HoldPosition:
      if (!OnHold) {
        HoldPosition = inputPosition;
        HoldRotation = inputRotation;
        OnHold = true;
      }
      outputPosition = HoldPosition;
      outputRotation = HoldRotation;
      break;
    default:  // Identity, Missile: the input passes through
      break;
  }
}

void SiteOperations::Update(FP state, FP deltaTime, Buffer& buffer, FVector& position, FQuaternion& rotation) {
  const std::int32_t previousUpdates = UpdateCount;
  UpdateCount = previousUpdates + 1;
  if (previousUpdates == 0) deltaTime = FP::Zero;  // weights do not move in the frame a list is first shown

  if (SiteOperationList.IsEmpty()) {
    position = LastHostPosition;
    rotation = LastHostRotation;
    return;
  }
  const std::int32_t last = SiteOperationList.LastElement.Value;
  // The elements, found once: nothing below resizes the buffer until the faded ones are removed
  // at the end. Every link is still checked against the length.
  const std::span<SiteOperationBufferElement> elements = buffer.AsSpanRW();
  const auto at = [&elements](std::int32_t index) -> SiteOperationBufferElement& {
    if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) {
      Platform::Ecs::Detail::ThrowIndex(index, static_cast<std::int64_t>(elements.size()));
    }
    return elements[static_cast<std::size_t>(index)];
  };

  // Weights: the newest element rises toward 1 at WeightSpeed per second and the others share
  // what remains in their old proportions.
  FP sum = FP::Zero;
  for (Common::BlittableNullable<std::int32_t> i = SiteOperationList.FirstElement; i.HasValue(); i = at(i.Value).NextElement) {
    sum += at(i.Value).Weight;
  }
  const FP lastWeight = at(last).Weight;
  const FP current = sum >= FP::One ? lastWeight : lastWeight + (FP::One - sum);
  const FP target = WeightSpeed != FP::Zero ? FMath::Min(FP::One, current + WeightSpeed * deltaTime) : FP::One;
  const FP others = sum - lastWeight;
  const FP k = others > FP::Zero ? (FP::One - target) / others : FP::Zero;
  if (!(k == FP::One && target == current)) {
    for (Common::BlittableNullable<std::int32_t> i = SiteOperationList.FirstElement; i.HasValue(); i = at(i.Value).NextElement) {
      SiteOperationBufferElement& element = at(i.Value);
      element.Weight = i.Value == last ? target : element.Weight * k;
    }
  }

  // Chain and blend. An element with weight 0 still runs and feeds the chain.
  FVector blendedPosition = FVector::zero();
  FQuaternion blendedRotation = LastHostRotation;
  FP totalWeight = FP::Zero;
  FVector p = LastHostPosition;
  FQuaternion r = LastHostRotation;
  std::int32_t index = 0;
  std::int32_t removeCount = 0;
  bool removable = false;
  // Each element is run in its slot: an element is large, and nothing here resizes the buffer.
  for (Common::BlittableNullable<std::int32_t> i = SiteOperationList.FirstElement; i.HasValue();) {
    SiteOperationBufferElement& element = at(i.Value);
    if (element.Reset) {
      if (totalWeight == FP::Zero) {
        // Everything before a reset reached before any element contributed has faded out.
        if (element.PreviousElement.HasValue()) removeCount = index;
        removable = removable || element.PreviousElement.HasValue();
      }
      p = LastHostPosition;
      r = LastHostRotation;
    }
    FVector outputPosition;
    FQuaternion outputRotation;
    element.SiteOperation.CalculatePosition(LastHostPosition, LastHostRotation, p, r, ActionTarget, TargetPosition, state, outputPosition,
                                            outputRotation);
    p = outputPosition;
    r = outputRotation;
    const FP w = element.Weight;
    if (w > FP::Zero) {
      if (totalWeight == FP::Zero || w == FP::One) {
        blendedRotation = r;
      } else {
        const FQuaternion aligned = FQuaternion::Dot(blendedRotation, r) < FP::Zero ? FQuaternion::Multiply(r, -FP::One) : r;
        blendedRotation = FQuaternion::Lerp(blendedRotation, aligned, w / (totalWeight + w));
      }
      blendedPosition = blendedPosition + p * w;
      totalWeight += w;
    }
    i = element.NextElement;
    ++index;
  }
  position = blendedPosition;
  rotation = blendedRotation;

  if (removeCount >= 1 && removable) {
    for (std::int32_t n = 0; n < removeCount; ++n) SiteOperationList.RemoveFirst(buffer);
  }
}

void SiteOperations::DumpSiteOperationList(Buffer& buffer) const {
  if (SiteOperationList.IsEmpty()) {
    Platform::Log::Info("Empty list.");
    return;
  }
  Platform::Log::Info("BEGIN LIST: (buffer.Length = " + std::to_string(buffer.Length()) + ")");
  for (Common::BlittableNullable<std::int32_t> i = SiteOperationList.FirstElement; i.HasValue(); i = buffer[i.Value].NextElement) {
    Platform::Log::Info("  " + std::to_string(i.Value) + ", " + buffer[i.Value].SiteOperation.ToString());
  }
  Platform::Log::Info("END LIST.");
}

namespace {
// `range`, plus the unit's radius when the distance extends by it and the unit (with its stats)
// still exists.
FP WithSourceRadius(FP range, ::vorn::engine::proto::DistanceExtendModes mode, Platform::Ecs::Entity unit,
                    const Platform::Ecs::EntityManager& manager) {
  using Simulation::Components::UnitStatsComponent;
  if (mode != ::vorn::engine::proto::INCLUDE_SOURCE_UNIT_RADIUS || !manager.HasComponent<UnitStatsComponent>(unit)) return range;
  return range + manager.GetComponentData<UnitStatsComponent>(unit).Radius();
}
}  // namespace

FP UnitDataExtensions::DisplayRange(const Data::WeaponInfo& info, Platform::Ecs::Entity unit, const Simulation::WeaponBufferElement& weapon,
                                    const Platform::Ecs::EntityManager& manager) {
  // The default record has no stats: its range is that of all-zero stats.
  const FP range = Simulation::WeaponSystemExtension::ModifiedRange(info.Stats ? *info.Stats : Data::WeaponStats{}, weapon);
  return WithSourceRadius(range, info.DistanceExtendMode, unit, manager);
}

FP UnitDataExtensions::DisplayRange(const Data::AbilityInfo& info, Platform::Ecs::Entity unit, const Simulation::AbilityBufferElement&,
                                    const Platform::Ecs::EntityManager& manager) {
  return WithSourceRadius(info.Range, info.Proto.distance_extend_mode(), unit, manager);
}

}  // namespace VORN::Engine::Presentation
