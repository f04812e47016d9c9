#pragma once
// ModelActorController: the controller of a model actor definition (and, through
// UnitActorController, of a unit actor). It picks the resource each new actor shows (the main
// resource and the additional ones in a shuffled cycle), creates the actor's entity of the
// model-actor archetype and its node, and writes the animation requests of the actions into the
// entity's command component.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Presentation/Actors/SiteOperations.h"
#include "math/FP.h"
#include "math/FRandom.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Presentation {

// Whether a unit's model stands or walks; picks its base clip.
enum class ModelActorBaseState : std::int32_t { Stand = 0, Walk = 1 };

// The walk state of a unit's model: the base state and the walk clip's speed offset, written
// together.
struct ModelActorWalkState {
  ModelActorBaseState BaseState = ModelActorBaseState::Stand;
  Common::FixedPointMath::FP WalkAnimationSpeedOffset;

  friend constexpr bool operator==(const ModelActorWalkState&, const ModelActorWalkState&) noexcept = default;
};

struct ModelActorAnimationCommandComponent;

class ModelActorController : public BaseActorController {
 public:
  // `data` is the definition, which must outlive the controller (the catalog keeps it).
  // Takes the first entry of the resource cycle.
  ModelActorController(Simulation::ActorSystem& system, ActorDispatch* dispatch, const Data::ActorInfo& data,
                       const ActorUnitFacts* unitFacts);

  const Data::ActorInfo& Data;
  std::map<std::string, Data::HostSite, std::less<>> HostSites;  // definition sites + the resource's attachments
  std::vector<std::string> HostSiteOrder;  // HostSites' names in insertion order
  Data::ActorResourceType ResourceType = Data::ActorResourceType::None;
  std::int32_t AnimationId = 0;
  std::string ResourceError;  // logged once by the next CreateActor
  const Data::ActorResource* Resource = nullptr;
  const Data::ActorResource* LastResource = nullptr;
  Platform::Vector3 BoundOffset;
  float BoundRadius = 0.0f;
  std::int32_t SelectionShape = 0;
  Platform::Vector3 SelectionScale;

  // --- The resource cycle
  void CreateResourceIndices(Common::FixedPointMath::FRandom& random);
  void ShuffleResourceIndices(Common::FixedPointMath::FRandom& random);
  const Data::ActorResource* NextResource(Common::FixedPointMath::FRandom& random);
  // Picks the resource of the next actor and refreshes what depends on it.
  void NextResource();

  // --- Virtual operations
  ActorNode* CreateActor(ActorScope& scope, ActorNode* parent, const ActorEvent& actorEvent, const std::vector<std::string>* aliases,
                         std::string_view siteName, const std::vector<std::string>* siteOperationNames, bool detached) override;
  // Model actors consume no event themselves.
  bool OnEvent(ActorScope&, ActorNode&, const ActorEvent&) override { return false; }
  void StopAnimation(ActorScope& scope, ActorNode& node, std::int32_t clip, AnimationClipKeyData key) override;
  void PlayAnimation(ActorScope& scope, ActorNode& node, std::int32_t clip, AnimationClipKeyData key, FP speedMultiplier,
                     FP animationDuration, bool useRealTimer) override;
  void PauseAnimation(ActorScope& scope, ActorNode& node, std::int32_t clip, AnimationClipKeyData key) override;
  void ResumeAnimation(ActorScope& scope, ActorNode& node, std::int32_t clip, AnimationClipKeyData key) override;
  void SetWalkAnimation(ActorNode& node, std::int32_t clip) override;
  void SetIdleAnimation(ActorNode& node, std::int32_t clip) override;

  std::int32_t BaseStateToClip(ModelActorBaseState state) const noexcept;

  // A selection scale message as a vector: each axis its value, or 1 where the value is 0 or
  // below; no message gives (1, 1, 1).
  static Platform::Vector3 FromSelectionScale(const ::vorn::engine::proto::UnitActor::SelectionScale* scale);

  // --- The model's state
  // The walk state of the node's model as it was last written (standing, offset 0, at first).
  virtual ModelActorWalkState WalkState(const ActorNode& node) const;
  virtual void SetWalkState(ActorNode& node, const ModelActorWalkState& state);
  // Puts the node back on its base clip when it plays no clip of its own.
  virtual void ResetAnimationCommand(ActorNode& node);

 private:
  using CommandSetter = void (*)(ModelActorAnimationCommandComponent&);
  void PauseOrResumeAnimation(ActorNode& node, CommandSetter setter);

  // The site operation of a site-operation actor, converted on first use.
  const SiteOperation& SiteOperationOf(const Data::ActorInfo& info);

  std::map<std::int32_t, float> m_clipDurations;
  std::map<std::string, SiteOperation, std::less<>> m_siteOperations;  // by actor name
  // What a definition without a resource shows while the level editor runs.
  Data::ActorResource m_editorPlaceholder{Data::ActorResourceType::GpuAnimation, "invisible_unit_helper"};
  std::optional<std::vector<std::int32_t>> m_resourceIndices;
  std::int32_t m_currentResourceIndex = 0;
  std::int32_t m_walkAnimationClipId = 3;
  std::int32_t m_idleAnimationClipId = 2;
};

}  // namespace VORN::Engine::Presentation
