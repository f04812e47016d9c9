#pragma once
// ModelActorAnimationSystem: the last system of the presentation group. Every rendered frame it
// turns the model actor entities into the picture, tier by tier in ascending order, so that a
// model hanging on another model is placed after its host:
//   - placement: a single model follows its host's site through its host site operations, a
//     missile follows the twin of its simulated missile shifted from the launching model's site
//     to the target model's site, a beam stretches from its launch site to its target site;
//   - the renderer of the model's resource kind mirrors it: the instance is spawned, clips are
//     started and restarted, speeds set, pauses and resumes applied, the end of a clip polled
//     (ClipFinished), the one-frame tint, team colour, mesh effect, visibility, shadow and
//     outline commands applied once, and the instance moved;
//   - the model's host sites are computed from its new placement (or the renderer's attachment
//     poses), for the models of the next tier to hang on; the pose of an attachment that no
//     model has read yet is asked for only at its first read, and from then on every frame.
//
// It reads the interpolated twins and the presentation clock of the interpolation system (found
// in the same world; without one nothing moves, no twin is found and clips play at speed 1) and
// writes only the model actor components. Walk and idle clip changes come from the actor
// dispatch's queue (SetDispatch; optional) or AddAnimationCmd and are applied at the model's next
// update. The renderers are the level host's and must outlive the system. Main thread only; the
// placement of a tier runs over the tier's models in query order before their renderer pass.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"
#include "platform/ecs/EntityQuery.h"

namespace VORN::Engine::Presentation {

class InterpolationSystem;

class ModelActorAnimationSystem : public Simulation::ModelActorAnimationSystem {
 public:
  using Entity = Platform::Ecs::Entity;
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;
  using FQuaternion = Common::FixedPointMath::FQuaternion;

  enum class AnimationCmdType : std::int32_t { SetWalkAnimationClipId = 0, SetIdleAnimationClipId = 1 };
  struct AnimationCmd {
    AnimationCmdType Type = AnimationCmdType::SetWalkAnimationClipId;
    std::int32_t ClipId = 0;
  };

  // `clearRenderers`, when given, is called once at the first update to clear every instance the
  // GPU, particle, prop-model and sprite renderers still hold from an earlier level.
  explicit ModelActorAnimationSystem(ActorRenderers renderers, std::function<void()> clearRenderers = {});

  // The dispatch whose queue of walk and idle clip changes is taken over at every update; null
  // (the default) takes none.
  void SetDispatch(ActorDispatch* dispatch) noexcept { m_dispatch = dispatch; }
  // Queues a walk or idle clip change of a model, applied in queue order at its next update.
  void AddAnimationCmd(Entity entity, AnimationCmd cmd);

  // The distinct tiers of the last update, ascending.
  const std::vector<ModelActorTierComponent>& Tiers() const noexcept { return m_tierList; }

 protected:
  void OnCreate() override;
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;
  void OnPresentationUpdate() override;

 private:
  struct Frame;  // this update's clock and lookups
  struct Model;  // one model's records, in its chunk

  void TakeDispatchedClipChanges();
  // Placement of one model (the tier job's work).
  void Place(const Frame& frame, const Model& records) const;
  void HandleSingle(const Frame& frame, const Model& records) const;
  void HandleBeam(const Frame& frame, Entity entity, ModelActorComponent& model) const;
  void HandleMissile(const Frame& frame, Entity entity, ModelActorComponent& model) const;
  bool GetCurrentHostSite(const Frame& frame, const ModelHost& host, FVector& position, FQuaternion& rotation) const;
  // The first read of an attachment site of `host` that no model had read: marks it read and
  // stores the renderer's pose of it, as the host's pass would have.
  void ReadSiteFirstTime(const Frame& frame, Entity host, ModelActorHostSiteComponent& site) const;
  bool UpdateSiteOperations(const Frame& frame, const ModelHost& host, const Simulation::Target& actionTarget, FP progress,
                            SiteOperations& operations, Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer,
                            FVector& position, FQuaternion& rotation) const;
  // The twin's displayed position of a unit target, or the location of a location target.
  bool TargetPoint(const Frame& frame, const Simulation::Target& target, FVector& point) const;
  // Renderer mirroring and host sites of one model.
  void UpdateAnimationAndHostSites(const Frame& frame, const Model& records);
  // Calls visit(Model) for every model of the current tier, walking its chunks in query order.
  template <class Visit>
  void ForEachModelOfTier(Visit&& visit);

  ActorRenderers m_renderers;
  std::function<void()> m_clearRenderers;
  ActorDispatch* m_dispatch = nullptr;
  InterpolationSystem* m_interpolationSystem = nullptr;
  // The model actors: m_actorGroup is narrowed to one tier at a time and keeps its last filter
  // between updates, so that re-aiming it reuses the filter's lists; m_allActors is never
  // narrowed.
  Platform::Ecs::EntityQuery m_actorGroup;
  Platform::Ecs::EntityQuery m_allActors;
  std::vector<ModelActorTierComponent> m_tierList;
  std::map<Entity, std::vector<AnimationCmd>> m_animationCmdDic;
  bool m_firstUpdateFrame = true;
  // Trace names: around each tier's placement, and around each model's renderer pass.
  std::int32_t m_jobMarker = 0;
  std::int32_t m_updateMarker = 0;
};

}  // namespace VORN::Engine::Presentation
