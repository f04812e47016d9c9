#pragma once
// Site operations: the positioning steps that turn a host placement into a model's placement,
// and the weighted, chained lists of them that each model actor carries (one per end: host,
// launch, target), all kept in the model entity's one SiteOperationBufferElement buffer.
//
// Authored as actor definitions of type SiteOperation; each is converted once at load
// (SiteOperation::FromProto) and copied into a list when an actor is created or its operations
// are replaced. Plain values: the lists link buffer slots by index, so a buffer may move.

#include <cstdint>
#include <string>
#include <string_view>

#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FRandom.h"
#include "math/FVector.h"
#include "math/Utilities/Blittable/BlittableNullable.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/DynamicBuffer.h"
#include "platform/ecs/Entity.h"
#include "vorn/engine/actor.pb.h"

namespace VORN::Platform::Ecs {
class EntityManager;
}  // namespace VORN::Platform::Ecs
namespace VORN::Engine::Data {
class AbilityInfo;
class WeaponInfo;
}  // namespace VORN::Engine::Data
namespace VORN::Engine::Simulation {
struct AbilityBufferElement;
struct WeaponBufferElement;
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Presentation {

enum class SiteOperationType : std::int32_t {
  Identity = 0,
  Offset = 1,
  Rotate = 2,
  AbsoluteHeight = 3,
  AbsoluteOffset = 4,
  AbsoluteX = 5,
  AbsoluteY = 6,
  AbsoluteZ = 7,
  Orbit = 8,
  Missile = 9,
  HoldPosition = 10,
};

struct SiteOperationBufferElement;

struct SiteOperation {
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;
  using FQuaternion = Common::FixedPointMath::FQuaternion;
  using OrientationType = ::vorn::engine::proto::SiteOperation::OrientationType;

  SiteOperationType Type = SiteOperationType::Identity;
  std::int32_t Orientation = 0;  // an OrientationType value: the frame of Offset and Rotate
  FVector Offset;
  FP X, Y, Z;     // rotation angles; Y is also the height of AbsoluteHeight
  FP Dx, Dy, Dz;  // random ranges of the offset, or rotation rates
  FP OrbitRadius, OrbitSpeed;
  FP MissileHeight;
  Simulation::Target ActionTarget;  // the target of the event that installed the operation
  FQuaternion EventDirection;
  Common::Bool OnHold;
  FVector HoldPosition;
  FQuaternion HoldRotation;
  FP InitialProgress;

  static SiteOperation FromProto(const ::vorn::engine::proto::SiteOperation& proto, std::string_view actorName);
  // Draws the random parts of the offsets.
  void Init(Common::FixedPointMath::FRandom& random);
  std::string ToString() const;

  // --- Running the operation (SiteOperationsUpdate.cpp)
  // The operation's frame of reference for Offset and Rotate. May update EventDirection and
  // HoldRotation in place.
  FQuaternion GetOritentation(const FQuaternion& hostRotation, const FQuaternion& currentRotation,
                              const Simulation::Target& actionTarget, const FVector& inputPosition,
                              const Common::BlittableNullable<FVector>& targetPosition);
  // One run of the operation on the placement reaching it through its chain. `state` is the
  // progress of the model's operations; the host position is not used. The hold and event
  // direction fields change in place.
  void CalculatePosition(const FVector& hostPosition, const FQuaternion& hostRotation, const FVector& inputPosition,
                         const FQuaternion& inputRotation, const Simulation::Target& actionTarget,
                         const Common::BlittableNullable<FVector>& targetPosition, FP state, FVector& outputPosition,
                         FQuaternion& outputRotation);
};

// The time a model's site operations have run.
struct SiteOperationState {
  Common::FixedPointMath::FP Progress;
  void Step(Common::FixedPointMath::FP step) { Progress = Progress + step; }
};

// A doubly linked list through a SiteOperationBufferElement buffer; empty while FirstElement has
// no value. Several lists share one buffer, and a free slot can be reused by any of them.
struct SiteOperationList {
  Common::BlittableNullable<std::int32_t> FirstElement;
  Common::BlittableNullable<std::int32_t> LastElement;

  bool IsEmpty() const noexcept { return !FirstElement.HasValue(); }
  std::int32_t Count(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer) const;
  // A free slot (or a new one at the end) holding `element`; returns its index.
  static std::int32_t Allocate(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer,
                               const SiteOperationBufferElement& element);
  static void Deallocate(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer, std::int32_t index);
  // Initialises the element's operation with `random` and appends it.
  void AddLast(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer, SiteOperationBufferElement element,
               Common::FixedPointMath::FRandom& random);
  void RemoveFirst(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer);
};

struct SiteOperationBufferElement {
  static constexpr std::int32_t InternalBufferCapacity = 4;
  Common::Bool HasValue;  // the slot is in use
  Common::Bool Reset;     // the element starts a new chain from the host placement
  Common::FixedPointMath::FP Weight;
  Presentation::SiteOperation SiteOperation;
  Common::BlittableNullable<std::int32_t> PreviousElement;
  Common::BlittableNullable<std::int32_t> NextElement;
};

// One list of a model with its blending state.
struct SiteOperations {
  Common::Bool DetachedFromHost;  // the host placement is taken at the first update only
  std::int32_t UpdateCount = 0;
  Common::FixedPointMath::FVector LastHostPosition;
  Common::FixedPointMath::FQuaternion LastHostRotation;
  Presentation::SiteOperationList SiteOperationList;
  Common::FixedPointMath::FP WeightSpeed;  // weight gained per second by the newest element; 0 = at once
  Simulation::Target ActionTarget;
  Common::BlittableNullable<Common::FixedPointMath::FVector> TargetPosition;

  // --- Running the list (SiteOperationsUpdate.cpp)
  // Runs the list's elements as a chain from the host placement (LastHostPosition and
  // LastHostRotation, set by the caller) and blends their outputs by weight, fading the newest
  // element in at WeightSpeed per second of `deltaTime` and dropping the elements that have faded
  // out. `state` is the model's progress. The first update of a list uses no time step.
  void Update(Common::FixedPointMath::FP state, Common::FixedPointMath::FP deltaTime,
              Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer, Common::FixedPointMath::FVector& position,
              Common::FixedPointMath::FQuaternion& rotation);
  // Logs the list at info level, one line per element in list order (a diagnostic).
  void DumpSiteOperationList(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer) const;
};

// --- Displayed ranges (SiteOperationsUpdate.cpp), as actor expressions read them
struct UnitDataExtensions {
  // The weapon's range with its modifiers, plus the unit's radius when the weapon's distance
  // extends by it and the unit still exists (with its stats) in `manager`.
  static Common::FixedPointMath::FP DisplayRange(const Data::WeaponInfo& info, Platform::Ecs::Entity unit,
                                                 const Simulation::WeaponBufferElement& weapon,
                                                 const Platform::Ecs::EntityManager& manager);
  // The ability's range, plus the unit's radius by the same rule.
  static Common::FixedPointMath::FP DisplayRange(const Data::AbilityInfo& info, Platform::Ecs::Entity unit,
                                                 const Simulation::AbilityBufferElement& ability,
                                                 const Platform::Ecs::EntityManager& manager);
};

}  // namespace VORN::Engine::Presentation
