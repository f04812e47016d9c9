#pragma once
// The components of a model actor entity of the presentation world: what the actor is, where it
// hangs and how it is drawn, its placement tier, its per-frame state, its host sites and site
// operations, the one-frame commands for its renderer, the clip it should play and what the
// renderer last did with it. A model actor entity carries all of them (the actor dispatch builds
// the archetype); the controllers create and fill them, the actor actions change them, and the
// model animation pass reads them every frame and drives the managers. All plain values.
//
// The buffer by which a unit's interpolated twin lists the actors forming the unit's selectable
// body, UnitActorBufferElement, is the twin's own (InterpolationComponents.h, included here).

#include <cstdint>
#include <type_traits>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Presentation/Actors/ActorHosts.h"
#include "Engine/Presentation/Actors/AnimationClipKey.h"
#include "Engine/Presentation/Actors/ModelActorController.h"
#include "Engine/Presentation/Actors/SiteOperations.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "math/Utilities/Blittable/BlittableArray.h"
#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/Entity.h"
#include "platform/host/HostMath.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Presentation {

using ActorColor = Platform::Host::Color;

enum class ActorRemoveState : std::int32_t { None = 0, Remove = 1 };
enum class ActorSelectionShape : std::int32_t { SPHERE = 0, CUBE = 1 };

// What the actor is and how it is selected.
struct ActorComponent {
  std::int32_t ActorId = 0;  // the actor definition's catalog id
  Data::ActorResourceType AnimationType = Data::ActorResourceType::None;  // renderer kind of the resource
  std::int32_t AnimationId = 0;  // the renderer's id of the resource
  ActorRemoveState RemoveState = ActorRemoveState::None;  // Remove once the node is destroyed
  Platform::Ecs::Entity SourceEntity;  // the unit of a unit scope, else the null entity
  Common::Bool IsUnitBody;
  Common::Bool IsUnselectableUnitActor;
  ActorSelectionShape SelectionShape = ActorSelectionShape::SPHERE;
  Platform::Vector3 SelectionScale;
  Platform::Vector3 BoundOffset;
  float BoundRadius = 0.0f;
};

enum class ModelActorHostType : std::int32_t { Single = 0, Missile = 1, Beam = 2 };

// Where the model is and how it is drawn. The fields every model's frame reads come first, so
// that they share the record's first cache lines; the launch and target ends of missiles and
// beams follow.
struct ModelActorComponent {
  ModelActorHostType HostType = ModelActorHostType::Single;
  float ModelScale = 0.0f;
  float TargetModelScale = 0.0f;
  float TargetModelScaleDuration = 0.0f;
  bool HideShadow = false;
  bool SpriteDisableCameraFacing = false;
  bool SpriteCenterAnchor = false;
  bool SpriteFlipX = false;
  bool SpriteFlipY = false;
  std::int32_t SpriteRenderPriority = 0;
  Common::FixedPointMath::FVector ScaleMultiplier;
  ModelHost Host;  // what a Single model is attached to
  SiteOperations HostSiteOperations;
  Simulation::Target ActionTarget;  // the target of the last event that named one
  Common::FixedPointMath::FP SelectionBonusRadius;
  Simulation::Target Launch;
  ActorHost LaunchActor;
  SiteOperations LaunchSiteOperations;
  Simulation::Target Target;
  ActorHost TargetActor;
  SiteOperations TargetSiteOperations;

  ModelHost LaunchHost() const { return LaunchActor.ToModelHost(Launch); }
  ModelHost TargetHost() const { return TargetActor.ToModelHost(Target); }
};

// The placement tier: models are placed in ascending tiers, so a model's tier is above that of
// every model it hangs on (a root 0, a child its parent's + 1). Compared by Tier alone. A shared
// component: the models of one tier share chunks, so a tier pass walks only its own.
struct ModelActorTierComponent {
  static constexpr bool IsSharedComponent = true;
  std::int32_t Tier = 0;

  std::int32_t CompareTo(const ModelActorTierComponent& other) const noexcept { return Tier < other.Tier ? -1 : (Tier > other.Tier ? 1 : 0); }
  bool Equals(const ModelActorTierComponent& other) const noexcept { return Tier == other.Tier; }
  std::int32_t GetHashCode() const noexcept { return Tier; }
  friend constexpr bool operator==(const ModelActorTierComponent&, const ModelActorTierComponent&) noexcept = default;
};

// State computed each frame, and the walk state of unit bodies.
struct ModelActorStateComponent {
  ModelActorBaseState BaseState = ModelActorBaseState::Stand;
  Common::FixedPointMath::FP WalkAnimationSpeedOffset;
  Common::FixedPointMath::FVector Position;
  Common::FixedPointMath::FQuaternion Rotation;
  Presentation::SiteOperationState SiteOperationState;
  std::int32_t Stage = 0;  // 1 once the launch end of a missile is fixed
  Common::FixedPointMath::FVector LaunchActorPosition, LaunchEntityPosition;
  Common::FixedPointMath::FQuaternion LaunchRotation;
  Common::FixedPointMath::FVector TargetActorPosition, TargetEntityPosition;
  Common::FixedPointMath::FQuaternion TargetRotation;
};

// One host site of the model (buffer element); element 0 is the model's own origin.
struct ModelActorHostSiteComponent {
  static constexpr std::int32_t InternalBufferCapacity = 4;
  Data::HostSite Site;
  Common::FixedPointMath::FVector Position;
  Common::FixedPointMath::FQuaternion Rotation;
  // Set on the attachment sites a model actor controller creates, until a model first reads the
  // site: the animation pass does not ask the renderer for the pose of an attachment that no
  // model hangs on, and the first read asks for it then (ModelActorAnimationSystem).
  Common::Bool Unread;
};

enum class MiscCommandType : std::int32_t { None = 0, ApplyMeshEffect = 1, RemoveMeshEffect = 2 };

// One-frame commands for the renderer: the actions set them, the animation pass applies and
// clears them.
struct ModelActorMiscCommandComponent {
  struct MiscCommand {
    MiscCommandType Type = MiscCommandType::None;
    std::int32_t EffectId = 0;
  };

  Common::Bool SetTintColor;
  ActorColor Color{0.0f, 0.0f, 0.0f, 0.0f};
  std::int32_t TintColorLabelId = 0;
  std::int32_t TintColorPriority = 0;
  Common::Bool SetMeshEffect;
  std::int32_t EffectId = 0;
  Common::Bool SetVisibility;
  Common::Bool Visibility;
  Common::Bool SetTeamColor;
  ActorColor TeamColor{0.0f, 0.0f, 0.0f, 0.0f};
  ActorColor SecondTeamColor{0.0f, 0.0f, 0.0f, 0.0f};
  Common::Bool SetShadowHeight;
  float ShadowHeight = 0.0f;
  Common::Bool ClearTintColor;
  Common::Bool SetOutlineDisplay;
  float OutlineWidth = 0.0f;
  ActorColor OutlineColor{0.0f, 0.0f, 0.0f, 0.0f};
  Common::Bool ClearOutline;
  Common::BlittableArray4<MiscCommand> OtherCommands;  // up to four further commands per frame
};

// The clip the model should play, written whole by the controller.
struct ModelActorAnimationCommandComponent {
  AnimationClipKey Key;  // zero for base clips
  std::int32_t ClipId = 0;
  Common::FixedPointMath::FP AnimationSpeedOffset;  // plays at (1 + offset) x the time scale
  Common::Bool Reset;   // restart even if it already plays; cleared once applied
  Common::Bool Pause;   // cleared once applied
  Common::Bool Resume;  // cleared once applied
  bool UseRealTimer = false;
  bool SetWalkAnimationClipId = false;
  bool SetIdleAnimationClipId = false;
  std::int32_t ClipIdToSet = 0;
};

enum class AnimationCreateState : std::int32_t { NotCreated = 0, Created = 1 };

// What the renderer last did with the model; written by the animation pass and the actor
// dispatch's clip-finish scan.
struct ModelActorAnimationStateComponent {
  AnimationCreateState CreateState = AnimationCreateState::NotCreated;
  std::int32_t AnimationInstanceId = 0;
  std::int32_t PreviousClipId = 0;
  Common::FixedPointMath::FP PreviousAnimationSpeedOffset;
  float PreviousTimeScaleOffset = 0.0f;
  bool PreviousUseRealTimer = false;
  float ClipLength = 0.0f;
  float ClipSpeed = 0.0f;
  std::int32_t ClipFinished = 0;    // non-zero once the renderer reports the clip's end
  std::int32_t FinishReported = 0;  // non-zero once that end was raised as AnimationFinish
  bool HasDuration = false;
  float ClipDuration = 0.0f;
};

// UnitActorBufferElement, on a unit's interpolated twin (one model actor forming part of the
// unit's selectable body), is one of the twin's components (InterpolationComponents.h).

static_assert(std::is_trivially_copyable_v<ActorComponent> && std::is_trivially_copyable_v<ModelActorComponent> &&
              std::is_trivially_copyable_v<ModelActorStateComponent> && std::is_trivially_copyable_v<ModelActorHostSiteComponent> &&
              std::is_trivially_copyable_v<ModelActorMiscCommandComponent> &&
              std::is_trivially_copyable_v<ModelActorAnimationCommandComponent> &&
              std::is_trivially_copyable_v<ModelActorAnimationStateComponent>);

}  // namespace VORN::Engine::Presentation
