/*
 * Turns an actor definition into model actor entities and steers the clips they play. Each
 * creation first advances the controller's resource cycle, which resolves the renderer kind,
 * animation id, bounds and host sites shared by the actors made until the resource changes; it
 * then fills the entity's components and hangs a node in the scope's tree. Playback methods do not
 * call a renderer to play anything: they overwrite the entity's animation command, or queue a base
 * clip change on the dispatch. A node whose running clip id is -1 shows its walk or idle clip, and
 * the pause, stop and reset paths all branch on that value.
 */
#include "Engine/Presentation/Actors/ModelActorController.h"

#include <charconv>
#include <limits>
#include <memory>
#include <utility>

#include "Animation/Managers/UnitManagers.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorHosts.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {

namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FRandom;
using Data::ActorResource;
using Data::ActorResourceType;
using Data::ActorType;
using Platform::Ecs::Entity;

// The two setters are passed by pointer to PauseOrResumeAnimation, which builds the same command
// for both cases and lets the setter raise the one flag that differs.
void SetPauseCommand(ModelActorAnimationCommandComponent& command) { command.Pause = true; }
void SetResumeCommand(ModelActorAnimationCommandComponent& command) { command.Resume = true; }

// A definition without the optional list counts as having no additional resources, so callers need
// not test it first.
std::size_t AdditionalResourceCount(const Data::ActorInfo& data) {
  return data.AdditionalResources ? data.AdditionalResources->size() : 0;
}

// A float in its shortest round-trip form ("0", "-1", "0.25").
std::string FloatText(float value) {
  // Thirty-two characters hold any float in shortest form. to_chars writes no terminating zero, so
  // the string's end has to come from result.ptr.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The definition's own alias list: its model-actor part for a model actor, else its unit-actor
// part.
const google::protobuf::RepeatedPtrField<std::string>* DefinitionAliases(const Data::ActorInfo& data) {
  // A definition without its message gives null, which the caller must test. Otherwise the pointer
  // is valid even when that part is unset, because protobuf getters then return a default message
  // with an empty list.
  if (data.Proto == nullptr) return nullptr;
  return data.Type == ActorType::ModelActor ? &data.Proto->model_actor().aliases() : &data.Proto->unit_actor().aliases();
}

}  // namespace

ModelActorController::ModelActorController(Simulation::ActorSystem& system, ActorDispatch* dispatch, const Data::ActorInfo& data,
                                           const ActorUnitFacts* unitFacts)
    : BaseActorController(system, dispatch, data, unitFacts), Data(data) {
  // The first entry of the resource cycle is taken now, so the first actor shows the second.
  NextResource();
  // Without a message, or for any other actor type, shape and scale keep the values they were
  // declared with.
  const ::vorn::engine::proto::Actor* proto = data.Proto;
  if (proto != nullptr && data.Type == ActorType::ModelActor) {
    SelectionShape = proto->model_actor().selection_shape();
    SelectionScale = FromSelectionScale(proto->model_actor().has_selection_scale() ? &proto->model_actor().selection_scale() : nullptr);
  } else if (proto != nullptr && data.Type == ActorType::UnitActor) {
    SelectionShape = proto->unit_actor().selection_shape();
    SelectionScale = FromSelectionScale(proto->unit_actor().has_selection_scale() ? &proto->unit_actor().selection_scale() : nullptr);
  }
}

// Replaces missing or non-positive axes by 1, so that no axis can collapse or mirror the selection
// shape: a scale of (2, 0, -1) becomes (2, 1, 1), and a null scale becomes (1, 1, 1).
Platform::Vector3 ModelActorController::FromSelectionScale(const ::vorn::engine::proto::UnitActor::SelectionScale* scale) {
  if (scale == nullptr) return {1.0f, 1.0f, 1.0f};
  const auto axis = [](double value) { return value <= 0 ? 1.0f : static_cast<float>(value); };
  return {axis(scale->x()), axis(scale->y()), axis(scale->z())};
}

// --- The resource cycle

void ModelActorController::CreateResourceIndices(FRandom& random) {
  // The list holds one index per additional resource plus one more, equal to the count, that
  // stands for the main resource. With two additional resources it starts as 0, 1, 2, where 2 is
  // the main one.
  const auto count = static_cast<std::int32_t>(AdditionalResourceCount(Data));
  std::vector<std::int32_t> indices(static_cast<std::size_t>(count) + 1);
  for (std::int32_t i = 0; i <= count; ++i) indices[static_cast<std::size_t>(i)] = i;
  m_resourceIndices = std::move(indices);
  ShuffleResourceIndices(random);
}

// Shuffles in place, working down from the last slot. Lists of one or two entries keep their
// order, so a main resource with one alternative simply alternates, starting with the alternative.
void ModelActorController::ShuffleResourceIndices(FRandom& random) {
  if (!m_resourceIndices) return;
  std::vector<std::int32_t>& indices = *m_resourceIndices;
  const auto c = static_cast<std::int32_t>(indices.size());
  if (c < 3) return;
  // Has to be read before the loop moves entries. On a freshly created list it is the main
  // resource's index, so a first cycle of three or more entries does not open with the main
  // resource.
  const std::int32_t last = indices[static_cast<std::size_t>(c - 1)];
  for (std::int32_t i = 0; i < c; ++i) {
    const std::int32_t k = c - 1 - i;
    // Slot 0 has nothing left to swap with, so it takes itself without drawing a random number.
    const std::int32_t j = k == 0 ? 0 : random.Next(0, k);
    std::swap(indices[static_cast<std::size_t>(j)], indices[static_cast<std::size_t>(k)]);
  }
  // The entry shown last in a cycle never opens the next one.
  if (indices[0] == last) std::swap(indices[0], indices[static_cast<std::size_t>(c - 1)]);
}

// Returns the entry at the current position and moves on. The result points into the definition's
// data, not into the index list, so the reshuffle below cannot disturb it. It is null when the
// main resource's turn comes and the definition has none.
const ActorResource* ModelActorController::NextResource(FRandom& random) {
  const ActorResource* main = Data.Resource ? &*Data.Resource : nullptr;
  const std::size_t n = AdditionalResourceCount(Data);
  if (n == 0) return main;
  if (!m_resourceIndices) CreateResourceIndices(random);
  const std::vector<std::int32_t>& indices = *m_resourceIndices;
  const std::int32_t v = indices[static_cast<std::size_t>(m_currentResourceIndex)];
  const ActorResource* result = static_cast<std::size_t>(v) < n ? &(*Data.AdditionalResources)[static_cast<std::size_t>(v)] : main;
  // The position wraps exactly when the list is used up, so every resource appears once per cycle.
  // The reshuffle comes at the wrap, while the last slot still holds the entry just returned.
  if (++m_currentResourceIndex == static_cast<std::int32_t>(indices.size())) {
    ShuffleResourceIndices(random);
    m_currentResourceIndex = 0;
  }
  return result;
}

void ModelActorController::NextResource() {
  // With alternatives, every call takes the next one. Without them the main resource is fetched
  // just while none is held, which leaves an editor placeholder chosen earlier in place.
  if (AdditionalResourceCount(Data) != 0 || Resource == nullptr) Resource = NextResource(System.Random);
  const bool editorMode = Dispatch != nullptr && Dispatch->Shared != nullptr && Dispatch->Shared->IsEditorMode;
  if (Resource != nullptr && Resource->ResourceType == ActorResourceType::None && editorMode) Resource = &m_editorPlaceholder;
  // An unchanged resource keeps its resolved type, sites and bounds. It also keeps an error that
  // was already logged and cleared from being raised again for every further actor.
  if (Resource == LastResource) return;

  // Starting again from the definition's sites drops the attachments of the previous resource.
  // HostSiteOrder is kept beside the map because CreateActor assigns buffer indices in that order.
  HostSites.clear();
  HostSiteOrder.clear();
  for (const auto& [name, site] : Data.HostSites) {
    HostSites.emplace(name, site);
    HostSiteOrder.push_back(name);
  }
  if (Resource != nullptr && Dispatch != nullptr) {
    AnimationTypeIdResult found = Dispatch->GetAnimationTypeId(*Resource, Data.ActorName);
    ResourceType = found.Type;
    AnimationId = found.Id;
    ResourceError = std::move(found.Message);
  } else {
    // No resource, or no dispatch and so no renderers: nothing to find, and nothing to report.
    ResourceType = ActorResourceType::None;
    AnimationId = 0;
    ResourceError.clear();
  }

  // Bounds (and, for GPU models, attachments) come from the renderer of the resolved kind; a
  // kind without bounds, or without a renderer, leaves the bounds as they were.
  const auto readBounds = [this](auto* renderer) {
    if (renderer == nullptr) return;
    Platform::Vector3 centre;
    float radius = 0.0f;
    renderer->GetUnitBoundsInfo(Resource->Name, centre, radius);
    BoundOffset = centre;
    BoundRadius = radius;
  };
  // The cases use Dispatch and Resource without testing them. That holds because the branch above
  // sets the type to None whenever either is missing.
  switch (ResourceType) {
    case ActorResourceType::Sprite: readBounds(Dispatch->Renderers.Sprite); break;
    case ActorResourceType::PropModel: readBounds(Dispatch->Renderers.PropModel); break;
    case ActorResourceType::GpuAnimation:
      if (ZQ_AnimationSystem::IGpuAnimationUnits* gpu = Dispatch->Renderers.Gpu) {
        for (const std::string& name : gpu->GetAttachmentNames(AnimationId)) {
          // An attachment whose id cannot be found is logged and left out, while the remaining
          // ones are still added.
          const std::int32_t id = gpu->GetAttachmentId(AnimationId, name);
          if (id == -1) {
            Platform::Log::Error("Unable to get attachment " + name + " for gpu animation " + Resource->Name);
            continue;
          }
          // An attachment named like a definition site replaces it in that site's place.
          if (HostSites.find(name) == HostSites.end()) HostSiteOrder.push_back(name);
          // Must follow the lookup above: once the name is in the map, it would be taken for a
          // known site and would not enter HostSiteOrder.
          HostSites.insert_or_assign(name, Data::HostSite{Data::HostSiteType::Attachment, {}, id});
        }
        readBounds(gpu);
      }
      break;
    default: break;  // None (nothing resolved, or no dispatch) and the kinds without bounds
  }
  LastResource = Resource;
}

// Converts each site operation definition once and keeps it by actor name. Callers that adjust an
// operation for one event must work on a copy, or the change would reach later actors too.
const SiteOperation& ModelActorController::SiteOperationOf(const Data::ActorInfo& info) {
  auto it = m_siteOperations.find(info.ActorName);
  if (it == m_siteOperations.end()) {
    // An actor that is not a site operation contributes the identity.
    SiteOperation op = info.SiteOperation != nullptr ? SiteOperation::FromProto(*info.SiteOperation, info.ActorName) : SiteOperation{};
    it = m_siteOperations.emplace(info.ActorName, op).first;
  }
  return it->second;
}

// --- Creation

ActorNode* ModelActorController::CreateActor(ActorScope& scope, ActorNode* parent, const ActorEvent& actorEvent,
                                             const std::vector<std::string>* aliases, std::string_view siteName,
                                             const std::vector<std::string>* siteOperationNames, bool detached) {
  const ActorEvent::ActorEventContext eventContext = actorEvent.EventContext;
  // May switch the shared resource fields, so it has to run before any of them is copied into the
  // entity. The method needs a dispatch, since the entity is created in its entity manager from
  // its archetype.
  NextResource();
  if (!ResourceError.empty()) {
    Platform::Log::Error(ResourceError);
    ResourceError.clear();
  }

  Platform::Ecs::EntityManager& manager = Dispatch->EntityManager;
  const Entity entity = manager.CreateEntity(Dispatch->ModelActorArchetype);

  // Body flags.
  const ::vorn::engine::proto::Actor* proto = Data.Proto;
  // A unit actor belongs to the selectable body by default and a model actor just when its
  // definition asks for it. Both also need a resource kind with bounds.
  bool isUnitBody = false;
  bool isUnselectable = false;
  if (Data.Type == ActorType::UnitActor) {
    isUnitBody = Data::ActorResourceTypeExtensions::HasBounds(ResourceType);
    isUnselectable = proto != nullptr && proto->unit_actor().exclude_from_unit_body();
  } else if (Data.Type == ActorType::ModelActor) {
    isUnitBody = proto != nullptr && proto->model_actor().include_in_unit_body() && Data::ActorResourceTypeExtensions::HasBounds(ResourceType);
  }

  ActorComponent actor;
  actor.ActorId = Data.ActorId;
  actor.AnimationType = ResourceType;
  actor.AnimationId = AnimationId;
  actor.RemoveState = ActorRemoveState::None;
  actor.SourceEntity = scope.Source.Type == ActorScopeSourceType::Unit ? scope.Source.Entity : Entity::Null();
  actor.IsUnitBody = isUnitBody;
  actor.IsUnselectableUnitActor = isUnselectable;
  // The cast goes by number, so the definition's shape values must stay equal to those of
  // ActorSelectionShape.
  actor.SelectionShape = static_cast<ActorSelectionShape>(SelectionShape);
  actor.SelectionScale = SelectionScale;
  actor.BoundOffset = BoundOffset;
  actor.BoundRadius = BoundRadius;
  manager.SetComponentData(entity, actor);

  // The unit's twin lists the actors of its selectable body.
  if (scope.Key.Type == ActorScopeKeyType::SimulationEntity && isUnitBody && Dispatch->Interpolation != nullptr) {
    // The unit may have no twin, or a twin without the buffer; the actor is then created all the
    // same but is not listed.
    const Entity twin = Dispatch->Interpolation->TwinOf(scope.Key.Entity);
    if (!twin.IsNull() && manager.HasBuffer<UnitActorBufferElement>(twin)) {
      manager.GetBuffer<UnitActorBufferElement>(twin).Add(UnitActorBufferElement{entity});
    }
  }

  // The host site: a named site in the parent's tree or anywhere in the scope, else the
  // definition's site in the scope, else the parent's origin.
  ActorNode* host = parent;
  // Index 0 is the host's own origin, so a parent without a matching site still gives a usable
  // attachment point.
  std::int32_t siteIndex = 0;
  if (parent != nullptr) {
    ActorNode* found = nullptr;
    std::int32_t foundIndex = 0;
    bool located = false;
    if (!siteName.empty()) {
      // The parent's own tree is searched first, so that a site name used several times in the
      // scope resolves to the nearest branch. A match can lie on another node, which then replaces
      // the parent as host.
      located = parent->FindHostSiteInTree(siteName, found, foundIndex) || scope.FindHostSite(siteName, found, foundIndex);
    }
    if (!located && !Data.HostSiteName.empty()) located = scope.FindHostSite(Data.HostSiteName, found, foundIndex);
    if (located) {
      host = found;
      siteIndex = foundIndex;
    }
  }

  // The host site operations, each with its own random offsets.
  SiteOperations hostOperations;
  hostOperations.DetachedFromHost = detached;
  {
    auto buffer = manager.GetBuffer<SiteOperationBufferElement>(entity);
    // A given list replaces the definition's operations altogether. Even an empty one does so, and
    // leaves the model with the identity added below.
    const std::vector<std::string>& names = siteOperationNames != nullptr ? *siteOperationNames : Data.HostSiteOperations;
    const Data::ActorData* catalog = Dispatch->Actors();
    for (const std::string& name : names) {
      const Data::ActorInfo* info = catalog != nullptr ? catalog->Find(name) : nullptr;
      if (info == nullptr) {
        Platform::Log::Error("Cannot find actor " + name);
        continue;
      }
      SiteOperationBufferElement element;
      // Copies the cached operation, because the direction and target set next belong to this
      // event alone.
      element.SiteOperation = SiteOperationOf(*info);
      if (!actorEvent.ActionTarget.IsNull()) {
        // A nearly zero direction has no usable look rotation, so the operation then keeps the
        // event direction it already had.
        if (!actorEvent.Direction.IsNearlyZero()) element.SiteOperation.EventDirection = FQuaternion::LookRotation(actorEvent.Direction);
        element.SiteOperation.ActionTarget = actorEvent.ActionTarget;
      }
      element.Reset = false;
      element.Weight = FP::Zero;
      hostOperations.SiteOperationList.AddLast(buffer, element, System.Random);
    }
    // Reached when no operation was named or every name was unknown. The list therefore holds at
    // least one entry, with full weight.
    if (hostOperations.SiteOperationList.IsEmpty()) {
      SiteOperationBufferElement identity;
      identity.Weight = FP::One;
      hostOperations.SiteOperationList.AddLast(buffer, identity, System.Random);
    }
  }

  ModelActorComponent model;
  model.HostType = ModelActorHostType::Single;
  // A model without a host node follows the scope's source directly.
  model.Host = host != nullptr ? ModelHost::FromActor(host->Actor, siteIndex) : ModelHost::FromActorScopeSource(scope.Source);
  model.HostSiteOperations = hostOperations;
  model.ModelScale = static_cast<float>(Data.ModelScale);
  model.SelectionBonusRadius = FP(Data.SelectionBonusRadius);
  model.HideShadow = Data.HideShadow;
  model.ScaleMultiplier = Data.ScaleMultiplier;
  model.SpriteDisableCameraFacing = Data.SpriteDisableCameraFacing;
  model.SpriteCenterAnchor = Data.SpriteCenterAnchor;
  model.SpriteFlipX = Data.SpriteFlipX;
  model.SpriteFlipY = Data.SpriteFlipY;
  model.SpriteRenderPriority = Data.SpriteRenderPriority;
  manager.SetComponentData(entity, model);

  // A model hangs one tier above the model it hangs on.
  if (host != nullptr) {
    // A host without a tier component counts as tier 0. A host on tier 2 puts this model on tier
    // 3, so the animation pass places the host first; without a host the tier from the archetype
    // stays.
    const std::int32_t hostTier =
        manager.HasComponent<ModelActorTierComponent>(host->Actor) ? manager.GetSharedComponentData<ModelActorTierComponent>(host->Actor).Tier : 0;
    manager.SetSharedComponentData(entity, ModelActorTierComponent{hostTier + 1});
  }

  auto node = std::make_shared<ActorNode>(this, entity, host, Data.ActorName, &scope);
  {
    auto sites = manager.GetBuffer<ModelActorHostSiteComponent>(entity);
    sites.Add(ModelActorHostSiteComponent{});  // index 0: the model's own origin
    node->HostSites.insert_or_assign(Data.ActorName, 0);
    for (const std::string& name : HostSiteOrder) {
      // The length is read before the element is added, so it equals the index the element will
      // get: with the origin at 0, the first named site gets 1 and the second 2. Lookups depend on
      // both lines staying in this order.
      node->HostSites.insert_or_assign(name, sites.Length());
      const Data::HostSite& site = HostSites.at(name);
      // The last value marks attachments as unread, which spares the renderer a pose query until
      // some model hangs on them.
      sites.Add(ModelActorHostSiteComponent{site, {}, {}, site.Type == Data::HostSiteType::Attachment});
    }
  }
  if (aliases != nullptr) {
    // Aliases name the model's origin. They are entered after the sites, so an alias equal to a
    // site name takes that name over.
    for (const std::string& alias : *aliases) node->HostSites.insert_or_assign(alias, 0);
  }
  if (const auto* own = DefinitionAliases(Data)) {
    for (const std::string& alias : *own) node->HostSites.insert_or_assign(alias, 0);
  }

  // The model starts on its idle clip.
  node->RunningClipKey.ClipId = -1;
  ModelActorAnimationCommandComponent command;
  command.ClipId = m_idleAnimationClipId;
  manager.SetComponentData(entity, command);

  // The raw pointer is taken before the node is moved away. From then on the host's child list, or
  // the scope's root, owns the node.
  ActorNode* created = node.get();
  if (host != nullptr) {
    host->Children.push_back(std::move(node));
  } else {
    scope.Root = std::move(node);
  }

  // The creation event is queued on the node instead of being handled here, and carries the
  // context of the event that caused the creation.
  ActorEvent createEvent;
  createEvent.Type = Data::ActorEventType::ActorCreate;
  createEvent.EventContext = eventContext;
  created->PendingEvents.push_back(createEvent);
  return created;
}

// --- Animation commands

void ModelActorController::PlayAnimation(ActorScope&, ActorNode& node, std::int32_t clip, AnimationClipKeyData key, FP speedMultiplier,
                                         FP animationDuration, bool useRealTimer) {
  // Clip and key together identify the running animation, and StopAnimation must be given the same
  // pair to end it.
  node.RunningClipKey = AnimationClipKey{clip, key};
  FP factor = FP::One;
  // A duration of zero means no stretching. Clip lengths are asked of the GPU renderer alone, so
  // for other kinds a requested duration has no effect.
  if (animationDuration != FP::Zero && ResourceType == ActorResourceType::GpuAnimation) {
    float length = 0.0f;
    const auto cached = m_clipDurations.find(clip);
    if (cached != m_clipDurations.end()) {
      length = cached->second;
    } else {
      ZQ_AnimationSystem::IGpuAnimationUnits* gpu = Dispatch != nullptr ? Dispatch->Renderers.Gpu : nullptr;
      length = gpu != nullptr ? gpu->GetAnimationClipDuration(AnimationId, clip) : 0.0f;
      // The negated comparison also catches NaN, besides zero and negative lengths. The length is
      // cached even then, so a clip's error is logged once per controller.
      if (!(length >= std::numeric_limits<float>::denorm_min())) {
        Platform::Log::Error("Gpu animation length for " + (Resource != nullptr ? Resource->Name : std::string()) + " is " +
                             FloatText(length) + "!");
      }
      m_clipDurations.emplace(clip, length);
    }
    // Stretches the clip to the requested duration; the division saturates.
    factor = FP::FromFloat(length) / animationDuration;
  }
  // The command stores speed as an offset from 1. A clip of 2 seconds stretched to 4 with
  // multiplier 1 gives a factor of 0.5 and an offset of -0.5, so it plays at half speed. A length
  // of 0 gives -1, which holds the clip still.
  const FP speedOffset = speedMultiplier * factor - FP::One;
  // Kept on the node so that a later pause or resume can rebuild the command at the same speed.
  node.RunningClipValue.SpeedOffset = speedOffset;

  // The component is replaced whole, so a pause or resume the animation pass has not applied yet
  // is dropped. Reset makes the clip start over even if it is already playing.
  ModelActorAnimationCommandComponent command;
  command.Key = AnimationClipKey{clip, key};
  command.ClipId = clip;
  command.AnimationSpeedOffset = speedOffset;
  command.Reset = true;
  command.UseRealTimer = useRealTimer;
  Dispatch->EntityManager.SetComponentData(node.Actor, command);
}

void ModelActorController::StopAnimation(ActorScope&, ActorNode& node, std::int32_t clip, AnimationClipKeyData key) {
  // A stop for an animation that has since been replaced is ignored, so it cannot cut off the
  // newer one.
  if (!(node.RunningClipKey == AnimationClipKey{clip, key})) return;
  // Has to come before the reset, which does nothing while a clip is marked as running.
  node.RunningClipKey.ClipId = -1;
  ResetAnimationCommand(node);
}

namespace {

// The command that shows the base clip of the model's walk state, without restarting it.
ModelActorAnimationCommandComponent BaseClipCommand(const ModelActorController& controller, const ModelActorWalkState& state) {
  ModelActorAnimationCommandComponent command;
  command.ClipId = controller.BaseStateToClip(state.BaseState);
  // The walk speed offset applies to the walk clip alone; the other base state plays at normal
  // speed.
  command.AnimationSpeedOffset = state.BaseState == ModelActorBaseState::Walk ? state.WalkAnimationSpeedOffset : FP::Zero;
  return command;
}

}  // namespace

// Returns the model to its base clip after a stop or a change of walk state. A running animation
// takes precedence and is left untouched.
void ModelActorController::ResetAnimationCommand(ActorNode& node) {
  if (node.RunningClipKey.ClipId != -1) return;
  Dispatch->EntityManager.SetComponentData(node.Actor, BaseClipCommand(*this, WalkState(node)));
}

void ModelActorController::PauseAnimation(ActorScope&, ActorNode& node, std::int32_t, AnimationClipKeyData) {
  PauseOrResumeAnimation(node, &SetPauseCommand);
}

void ModelActorController::ResumeAnimation(ActorScope&, ActorNode& node, std::int32_t, AnimationClipKeyData) {
  PauseOrResumeAnimation(node, &SetResumeCommand);
}

// Acts on whatever the model is playing; the clip and key handed to the two callers are not
// compared. Because the write replaces the whole component, the current clip and speed are filled
// in again first, or the model would switch to clip 0.
void ModelActorController::PauseOrResumeAnimation(ActorNode& node, CommandSetter setter) {
  ModelActorAnimationCommandComponent command;
  if (node.RunningClipKey.ClipId != -1) {
    command.ClipId = node.RunningClipKey.ClipId;
    command.AnimationSpeedOffset = node.RunningClipValue.SpeedOffset;
  } else {
    command = BaseClipCommand(*this, WalkState(node));
  }
  setter(command);
  Dispatch->EntityManager.SetComponentData(node.Actor, command);
}

// The clip is stored for the whole controller, while the queued change reaches this node's entity
// alone. Other actors of the controller pick it up when their next base clip command is built.
void ModelActorController::SetWalkAnimation(ActorNode& node, std::int32_t clip) {
  m_walkAnimationClipId = clip;
  Dispatch->AnimationClipChanges.push_back({node.Actor, true, false, clip});
}

void ModelActorController::SetIdleAnimation(ActorNode& node, std::int32_t clip) {
  // Also becomes the starting clip of actors created later.
  m_idleAnimationClipId = clip;
  Dispatch->AnimationClipChanges.push_back({node.Actor, false, true, clip});
}

// Every state other than Walk maps to the idle clip.
std::int32_t ModelActorController::BaseStateToClip(ModelActorBaseState state) const noexcept {
  return state == ModelActorBaseState::Walk ? m_walkAnimationClipId : m_idleAnimationClipId;
}

// --- The model's state

ModelActorWalkState ModelActorController::WalkState(const ActorNode& node) const {
  // The walk state lives in the entity's component and not on the node, so each call reads the
  // current values.
  const auto state = Dispatch->EntityManager.GetComponentData<ModelActorStateComponent>(node.Actor);
  return {state.BaseState, state.WalkAnimationSpeedOffset};
}

// Reads the component, changes the two walk fields and writes it back, which preserves the
// position, rotation and launch data stored beside them. It issues no clip command, so the new
// state becomes visible once a base clip command is built, for example by ResetAnimationCommand.
void ModelActorController::SetWalkState(ActorNode& node, const ModelActorWalkState& walk) {
  auto state = Dispatch->EntityManager.GetComponentData<ModelActorStateComponent>(node.Actor);
  state.BaseState = walk.BaseState;
  state.WalkAnimationSpeedOffset = walk.WalkAnimationSpeedOffset;
  Dispatch->EntityManager.SetComponentData(node.Actor, state);
}

}  // namespace VORN::Engine::Presentation
