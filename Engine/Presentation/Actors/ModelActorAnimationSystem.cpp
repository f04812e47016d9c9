/*
 * Places every handled model and then hands it to its renderer, one tier after another in
 * ascending order. Placement resolves a model's host (a site on another actor, a fixed point or an
 * entity's interpolated pose), runs its site operations and leaves the resulting pose in the state
 * record. The renderer pass reads that pose, spawns the instance on the first visit, starts clips,
 * applies pending commands and stores the host-site poses that later tiers read. Both passes share
 * one Frame per update, and clip changes wait in a queue keyed by entity until the renderer pass
 * takes them.
 */
#include "Engine/Presentation/Actors/ModelActorAnimationSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "Animation/Managers/UnitManagers.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "math/FixedMathVivideExtensions.h"
#include "math/Utilities/PerfettoHelper.h"

namespace VORN::Engine::Presentation {

namespace Ecs = Platform::Ecs;
using Common::FixedPointMath::FixedMathVivideExtensions;
using Common::FixedPointMath::FP;
using Data::ActorResourceType;
using Platform::Quaternion;
using Platform::Vector3;

// This update's clock and lookups, shared by the placement and the renderer pass.
struct ModelActorAnimationSystem::Frame {
  FP Step;                         // the scaled frame step
  float AnimationTimeScale = 1.0f;  // ATS: the clips' speed factor (0 while paused)
  const InterpolationSystem* Interpolation = nullptr;  // the twins' owner, or null
  bool HostSiteAccess = false;  // false in the lowest tier: hosts on actors are not looked up
  Ecs::EntityManager* Manager = nullptr;

  // The twin of a simulation entity, or the null entity.
  Entity TwinOf(Entity simulationEntity) const {
    // The null entity (a target that is no unit) never has a twin: not looked up.
    if (Interpolation == nullptr || simulationEntity.IsNull()) return Entity{};
    return Interpolation->TwinOf(simulationEntity);
  }
};

// One model's records in place in its chunk, valid until the next structural change (none
// happens during an update: placement and the renderers write only component values).
struct ModelActorAnimationSystem::Model {
  Entity Actor;
  const ActorComponent& ActorRecord;
  ModelActorComponent& Record;
  ModelActorStateComponent& State;
  ModelActorAnimationCommandComponent& Command;
  ModelActorAnimationStateComponent& Animation;
  ModelActorMiscCommandComponent& Misc;
  // The two buffers are held by value but act as handles: a write through a copy of them reaches
  // the entity's own buffer, which the passes rely on.
  Ecs::DynamicBuffer<SiteOperationBufferElement> SiteOperations;
  Ecs::DynamicBuffer<ModelActorHostSiteComponent> HostSites;
};

namespace {

// A slice of the presentation trace track.
struct TraceSlice {
  // The slice opens here and closes in the destructor, so it ends on every way out of the scope;
  // copying is deleted because a copy would end the same slice twice.
  explicit TraceSlice(std::int32_t name) { PerfettoHelper::PerfettoPresentationEventBegin(name); }
  ~TraceSlice() { PerfettoHelper::PerfettoPresentationEventEnd(); }
  TraceSlice(const TraceSlice&) = delete;
  TraceSlice& operator=(const TraceSlice&) = delete;
};

// 0.01 * 2^32 = 42949672.96, cut to an integer. Comparing raw integers keeps the test free of
// float rounding.
constexpr std::int64_t SpeedOffsetThreshold = 42949672;  // 0.01 in raw FP

Vector3 ToVector(const FVector& v) { return FixedMathVivideExtensions::ToVector(v); }
Quaternion ToQuaternion(const FQuaternion& q) { return FixedMathVivideExtensions::ToQuaternion(q); }
// Stands for "no rotation known". It is not a valid rotation, and differs from the identity that a
// fixed point host gives.
FQuaternion AllZero() { return FQuaternion(FP::Zero, FP::Zero, FP::Zero, FP::Zero); }

// Moves the scale linearly toward its target over the remaining duration, landing on it exactly.
void UpdateModelScale(ModelActorComponent& model, FP step) {
  // A target of zero or less (or NaN) means no scaling is wanted. The second test lets through
  // practically any real difference, so the function is idle only once the scale has landed on the
  // target.
  if (!(model.TargetModelScale > 0.0f) ||
      !(std::fabs(model.ModelScale - model.TargetModelScale) > std::numeric_limits<float>::denorm_min())) {
    return;
  }
  const float s = step.AsFloat();
  // The strict comparison also guards the division below: with a non-negative step, this branch is
  // entered only with a duration above zero. A duration of zero lands at once, even when the step
  // is zero.
  if (step < FP(model.TargetModelScaleDuration)) {
    // Dividing by the time still left keeps the motion linear. From 1 to 2 in 0.5 s with steps of
    // 0.1: 1 + 1 * 0.1 / 0.5 = 1.2 with 0.4 s left, then 1.2 + 0.8 * 0.1 / 0.4 = 1.4.
    model.ModelScale += (model.TargetModelScale - model.ModelScale) * s / model.TargetModelScaleDuration;
    model.TargetModelScaleDuration -= s;
  } else {
    model.TargetModelScaleDuration = 0.0f;
    model.ModelScale = model.TargetModelScale;
  }
}

// Asks the renderer for the pose of an attachment site of its instance `id`.
void StoreAttachmentPose(ZQ_AnimationSystem::IGpuAnimationUnits& gpu, std::int32_t id, ModelActorHostSiteComponent& site) {
  Vector3 attachmentPosition;
  Quaternion attachmentRotation;
  // The renderer works in floats, the site in fixed point, hence the conversion of both results
  // afterwards. The id must belong to an instance that has already been spawned.
  gpu.GetAttachmentPositionAndRotation(id, site.Site.AttachmentId, attachmentPosition, attachmentRotation);
  site.Position = FixedMathVivideExtensions::ToFVector(attachmentPosition);
  site.Rotation = FixedMathVivideExtensions::ToFQuaternion(attachmentRotation);
}

}  // namespace

ModelActorAnimationSystem::ModelActorAnimationSystem(ActorRenderers renderers, std::function<void()> clearRenderers)
    : m_renderers(renderers), m_clearRenderers(std::move(clearRenderers)) {}

// The first command for an entity creates its list, later ones are appended. The list stays until
// the renderer pass next visits that entity, so commands may be added before its instance exists.
void ModelActorAnimationSystem::AddAnimationCmd(Entity entity, AnimationCmd cmd) { m_animationCmdDic[entity].push_back(cmd); }

void ModelActorAnimationSystem::OnCreate() {
  Simulation::ModelActorAnimationSystem::OnCreate();
  m_jobMarker = PerfettoHelper::PerfettoRegisterName("TierredJob");
  m_updateMarker = PerfettoHelper::PerfettoRegisterName("UpdateAnimationAndHostSites");
  const std::initializer_list<Ecs::ComponentType> types = {
      Ecs::ComponentType::ReadOnly<ActorComponent>(), Ecs::ComponentType::ReadWrite<ModelActorComponent>(),
      Ecs::ComponentType::ReadOnly<ModelActorTierComponent>(), Ecs::ComponentType::ReadWrite<ModelActorStateComponent>(),
      Ecs::ComponentType::ReadWrite<ModelActorHostSiteComponent>(), Ecs::ComponentType::ReadWrite<SiteOperationBufferElement>(),
      Ecs::ComponentType::ReadWrite<ModelActorMiscCommandComponent>(),
      Ecs::ComponentType::ReadWrite<ModelActorAnimationCommandComponent>(),
      Ecs::ComponentType::ReadWrite<ModelActorAnimationStateComponent>()};
  // The tier filter is set on m_actorGroup alone; m_allActors serves the check for an empty world.
  // A model needs all of these components to be placed or drawn here.
  m_actorGroup = GetEntityQuery(types);
  m_allActors = GetEntityQuery(types);
}

void ModelActorAnimationSystem::InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) {
  // The cast yields null when the system is not of this type. The update then runs without a clock
  // from it, and no simulation entity has a twin.
  m_interpolationSystem =
      dynamic_cast<InterpolationSystem*>(world.GetExistingPresentationSystem<Simulation::InterpolationSystem>());
}

void ModelActorAnimationSystem::CleanupCrossReferences() { m_interpolationSystem = nullptr; }

void ModelActorAnimationSystem::TakeDispatchedClipChanges() {
  if (m_dispatch == nullptr) return;
  // One change can carry both flags; it then queues two commands with the same clip id. The order
  // of the changes is kept, which matters because a later command of the same kind replaces an
  // earlier one.
  for (const ActorDispatch::AnimationClipChange& change : m_dispatch->AnimationClipChanges) {
    if (change.SetWalkAnimationClipId) AddAnimationCmd(change.Actor, {AnimationCmdType::SetWalkAnimationClipId, change.ClipId});
    if (change.SetIdleAnimationClipId) AddAnimationCmd(change.Actor, {AnimationCmdType::SetIdleAnimationClipId, change.ClipId});
  }
  // The list belongs to the dispatch and is emptied once taken, otherwise the same changes would
  // be queued again at the next update.
  m_dispatch->AnimationClipChanges.clear();
}

void ModelActorAnimationSystem::OnPresentationUpdate() {
  if (m_firstUpdateFrame) {
    // Done once, before this system spawns its first instance: clearing later would leave models
    // holding ids of instances that are gone.
    if (m_clearRenderers) m_clearRenderers();
    m_firstUpdateFrame = false;
  }
  // Taken before the renderer pass so that a change applies in this same update, and before the
  // early return so that the dispatch list is emptied even when there are no models.
  TakeDispatchedClipChanges();

  Ecs::EntityManager& manager = EntityManager();
  manager.GetAllUniqueSharedComponentData(m_tierList);
  // The tier order is established here rather than expected from the query. Hosts must come before
  // the models they carry, so the loop below depends on it.
  std::sort(m_tierList.begin(), m_tierList.end(), [](const auto& a, const auto& b) { return a.CompareTo(b) < 0; });
  if (m_allActors.CalculateEntityCount() == 0) {
    m_tierList.clear();
    return;
  }

  Frame frame;
  frame.Manager = &manager;
  if (m_interpolationSystem != nullptr) {
    frame.Step = FP(m_interpolationSystem->ScaledDeltaTime());  // truncated toward zero
    frame.AnimationTimeScale = m_interpolationSystem->AnimationTimeScale();
    frame.Interpolation = m_interpolationSystem;
  }
  // Ascending tiers: a host is placed, and its host sites computed, before any model on it.
  for (std::size_t t = 0; t < m_tierList.size(); ++t) {
    // Goes by position in the sorted list, not by the tier's value: the first tier present has no
    // earlier tier that could have computed sites for it.
    frame.HostSiteAccess = t > 0;
    m_actorGroup.SetSharedComponentFilter(m_tierList[t]);
    {
      TraceSlice slice(m_jobMarker);
      // The whole tier is placed before any of it is rendered. Sites are stored in the second
      // loop, so a site on an actor of the same tier would still show the pose from before this
      // update; a host therefore belongs in a lower tier.
      ForEachModelOfTier([&](const Model& records) { Place(frame, records); });
    }
    ForEachModelOfTier([&](const Model& records) {
      TraceSlice slice(m_updateMarker);
      UpdateAnimationAndHostSites(frame, records);
    });
  }
}

template <class Visit>
void ModelActorAnimationSystem::ForEachModelOfTier(Visit&& visit) {
  // The handle made with true asks for read-only access; the other component handles allow the
  // passes to write in place.
  const Ecs::ComponentTypeHandle<ActorComponent> actors(true);
  const Ecs::ComponentTypeHandle<ModelActorComponent> models;
  const Ecs::ComponentTypeHandle<ModelActorStateComponent> states;
  const Ecs::ComponentTypeHandle<ModelActorAnimationCommandComponent> commands;
  const Ecs::ComponentTypeHandle<ModelActorAnimationStateComponent> animations;
  const Ecs::ComponentTypeHandle<ModelActorMiscCommandComponent> miscs;
  const Ecs::BufferTypeHandle<SiteOperationBufferElement> siteOperations;
  const Ecs::BufferTypeHandle<ModelActorHostSiteComponent> hostSites;
  // The chunks come from the filtered query, so the caller must set the tier filter first. The
  // visitor must not add or remove entities or components, as that could move the arrays its
  // references point into.
  for (const Ecs::ArchetypeChunk chunk : m_actorGroup.Chunks()) {
    const std::span<const Entity> entities = chunk.GetNativeArray(Ecs::EntityTypeHandle{});
    const std::span<ActorComponent> actor = chunk.GetNativeArray(actors);
    const std::span<ModelActorComponent> model = chunk.GetNativeArray(models);
    const std::span<ModelActorStateComponent> state = chunk.GetNativeArray(states);
    const std::span<ModelActorAnimationCommandComponent> command = chunk.GetNativeArray(commands);
    const std::span<ModelActorAnimationStateComponent> animation = chunk.GetNativeArray(animations);
    const std::span<ModelActorMiscCommandComponent> misc = chunk.GetNativeArray(miscs);
    const Ecs::BufferAccessor<SiteOperationBufferElement> operations = chunk.GetBufferAccessor(siteOperations);
    const Ecs::BufferAccessor<ModelActorHostSiteComponent> sites = chunk.GetBufferAccessor(hostSites);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      const auto index = static_cast<std::int32_t>(i);
      // The arrays of a chunk run in parallel: index i picks out the same entity in each of them,
      // and its buffers too.
      visit(Model{entities[i], actor[i], model[i], state[i], command[i], animation[i], misc[i], operations[index], sites[index]});
    }
  }
}

// --- Placement

void ModelActorAnimationSystem::Place(const Frame& frame, const Model& records) const {
  // A single model, the common case, is placed in place (its records are large, and nothing in
  // its placement changes the world's structure); missiles and beams work on a copy, which a
  // missile without its twin does not write back.
  ModelActorComponent& stored = records.Record;
  switch (stored.HostType) {
    case ModelActorHostType::Single:
      // The scale is advanced before the host is looked up, so it goes on changing even while the
      // host cannot be found.
      UpdateModelScale(stored, frame.Step);
      HandleSingle(frame, records);
      break;
    case ModelActorHostType::Missile: {
      ModelActorComponent model = stored;
      UpdateModelScale(model, frame.Step);
      // The handler writes the copy back itself. If it returns early, the scale step just made is
      // dropped with the copy.
      HandleMissile(frame, records.Actor, model);
      break;
    }
    case ModelActorHostType::Beam: {
      ModelActorComponent model = stored;
      UpdateModelScale(model, frame.Step);
      HandleBeam(frame, records.Actor, model);
      break;
    }
    default:  // nothing is written, not even the scale
      break;
  }
}

bool ModelActorAnimationSystem::GetCurrentHostSite(const Frame& frame, const ModelHost& host, FVector& position,
                                                   FQuaternion& rotation) const {
  // Both outputs are set before anything can fail, so a false result comes with a zero position
  // and an all-zero rotation instead of leftovers of the caller.
  position = FVector::zero();
  rotation = AllZero();
  const Ecs::EntityManager& manager = *frame.Manager;
  switch (host.Type) {
    case ModelHost::HostType::Actor: {
      const Entity actor = host.ActorHost.Actor;
      // A host that has no site buffer, or any actor host in the lowest tier, counts as not found;
      // the caller then decides between the last known placement and none.
      if (!frame.HostSiteAccess || !manager.HasBuffer<ModelActorHostSiteComponent>(actor)) return false;
      auto sites = const_cast<Ecs::EntityManager&>(manager).GetBuffer<ModelActorHostSiteComponent>(actor, true);
      // An index outside the host's sites counts as a host not found.
      const std::int32_t index = host.ActorHost.SiteIndex;
      if (index < 0 || index >= sites.Length()) return false;
      if (sites[index].Unread) {
        // Fills the site on demand through a writable view of the same buffer. It has to happen
        // before the two reads below, which pick up the pose just stored.
        ReadSiteFirstTime(frame, actor, const_cast<Ecs::EntityManager&>(manager).GetBuffer<ModelActorHostSiteComponent>(actor).ElementAt(index));
      }
      position = sites[index].Position;
      rotation = sites[index].Rotation;
      return true;
    }
    case ModelHost::HostType::Position:
      position = host.PositionHost.Position;
      // A bare point has no direction, so the operations start from an unrotated frame.
      rotation = FQuaternion::identity;
      return true;
    case ModelHost::HostType::SimulationEntity: {
      const Entity twin = frame.TwinOf(host.SimulationEntityHost.Entity);
      // The interpolated position stands for both components: where it is present, the rotation is
      // read without a check of its own.
      if (twin.IsNull() || !manager.HasComponent<InterpolatedPosition>(twin)) return false;
      position = manager.GetComponentData<InterpolatedPosition>(twin).Value;
      rotation = manager.GetComponentData<InterpolatedRotation>(twin).Value;
      return true;
    }
    case ModelHost::HostType::PresentationEntity: {
      const Entity e = host.PresentationEntityHost.Entity;
      // This kind counts as found in any case. Each component is checked separately, and a missing
      // one leaves the zero value set at the top.
      if (manager.HasComponent<InterpolatedPosition>(e)) position = manager.GetComponentData<InterpolatedPosition>(e).Value;
      if (manager.HasComponent<InterpolatedRotation>(e)) rotation = manager.GetComponentData<InterpolatedRotation>(e).Value;
      return true;
    }
  }
  // Reached only by a type outside the four cases. A new host type needs its own case above, or
  // the update stops here.
  throw std::invalid_argument("Unhandled host type " + std::to_string(static_cast<std::int32_t>(host.Type)));
}

void ModelActorAnimationSystem::ReadSiteFirstTime(const Frame& frame, Entity host, ModelActorHostSiteComponent& site) const {
  // Cleared before the checks below, so a site whose host is not drawn yet is handed over as well:
  // it keeps its present pose for now, and the host's later passes fill it.
  site.Unread = false;  // from now on the host's pass computes it
  // The pose the host's pass would have stored: only that pass moves or advances the host's
  // instance, so the renderer answers now what it answered right after the pass. A host not yet
  // drawn, or not drawn by the GPU renderer, has stored no pose.
  const Ecs::EntityManager& manager = *frame.Manager;
  if (m_renderers.Gpu == nullptr || manager.GetComponentData<ActorComponent>(host).AnimationType != ActorResourceType::GpuAnimation)
    return;
  const ModelActorAnimationStateComponent animation = manager.GetComponentData<ModelActorAnimationStateComponent>(host);
  // The instance id means something only after creation, so the renderer is not asked before that.
  if (animation.CreateState == AnimationCreateState::Created) StoreAttachmentPose(*m_renderers.Gpu, animation.AnimationInstanceId, site);
}

bool ModelActorAnimationSystem::TargetPoint(const Frame& frame, const Simulation::Target& target, FVector& point) const {
  // A location is its own answer and cannot fail. Any other target needs a twin with an
  // interpolated position; without one, false is returned and point is left untouched, so callers
  // can supply their own fallback.
  if (target.Type == Simulation::TargetType::Location) {
    point = target.Location;
    return true;
  }
  const Entity twin = frame.TwinOf(target.Entity);
  if (twin.IsNull() || !frame.Manager->HasComponent<InterpolatedPosition>(twin)) return false;
  point = frame.Manager->GetComponentData<InterpolatedPosition>(twin).Value;
  return true;
}

bool ModelActorAnimationSystem::UpdateSiteOperations(const Frame& frame, const ModelHost& host, const Simulation::Target& actionTarget,
                                                     FP progress, SiteOperations& operations,
                                                     Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer, FVector& position,
                                                     FQuaternion& rotation) const {
  // A set that has run keeps its host's last placement when the host is gone; a detached set
  // never looks at its host again.
  if (operations.UpdateCount == 0 || !operations.DetachedFromHost) {
    FVector hostPosition;
    FQuaternion hostRotation;
    if (GetCurrentHostSite(frame, host, hostPosition, hostRotation)) {
      operations.LastHostPosition = hostPosition;
      operations.LastHostRotation = hostRotation;
    } else if (operations.UpdateCount == 0) {
      position = FVector::zero();
      rotation = AllZero();
      return false;
    }
  }
  FVector targetPoint;
  if (TargetPoint(frame, actionTarget, targetPoint)) {
    operations.TargetPosition = targetPoint;
  } else {
    // A target that has gone is cleared rather than left at its old point, so the operations can
    // tell that there is none this frame.
    operations.TargetPosition.Reset();
  }
  operations.ActionTarget = actionTarget;
  // Runs from the last host placement, fresh or remembered, and writes the resulting pose into the
  // caller's two outputs.
  operations.Update(progress, frame.Step, buffer, position, rotation);
  return true;
}

void ModelActorAnimationSystem::HandleSingle(const Frame& frame, const Model& records) const {
  // The model's own records, changed in place.
  ModelActorComponent& model = records.Record;
  ModelActorStateComponent& state = records.State;
  // Progress is advanced before the host lookup, so a model still waiting for its host keeps its
  // timing.
  state.SiteOperationState.Step(frame.Step);
  Ecs::DynamicBuffer<SiteOperationBufferElement> buffer = records.SiteOperations;
  FVector position;
  FQuaternion rotation;
  // The result goes to locals first because a failed call writes zeros. The state is then left
  // alone, and the model stays where it was instead of jumping to the origin.
  if (UpdateSiteOperations(frame, model.Host, model.ActionTarget, state.SiteOperationState.Progress, model.HostSiteOperations, buffer,
                           position, rotation)) {
    state.Position = position;
    state.Rotation = rotation;
  }
}

void ModelActorAnimationSystem::HandleBeam(const Frame& frame, Entity entity, ModelActorComponent& model) const {
  Ecs::EntityManager& manager = *frame.Manager;
  ModelActorStateComponent state = manager.GetComponentData<ModelActorStateComponent>(entity);
  // Advanced once per frame and shared by both ends, which keeps the two sets of operations in
  // step.
  state.SiteOperationState.Step(frame.Step);
  const FP progress = state.SiteOperationState.Progress;
  auto buffer = manager.GetBuffer<SiteOperationBufferElement>(entity);
  // The launch end must be computed before the target end, whose fallback copies it.
  UpdateSiteOperations(frame, model.LaunchHost(), model.ActionTarget, progress, model.LaunchSiteOperations, buffer,
                       state.LaunchActorPosition, state.LaunchRotation);
  if (!UpdateSiteOperations(frame, model.TargetHost(), model.ActionTarget, progress, model.TargetSiteOperations, buffer,
                            state.TargetActorPosition, state.TargetRotation)) {
    state.TargetActorPosition = state.LaunchActorPosition;  // a target never found: zero length at the launch end
    state.TargetRotation = state.LaunchRotation;
  }
  // Both records are copies, so the scale, the progress of the operations and the two ends would
  // all be lost without these writes.
  manager.SetComponentData(entity, model);
  manager.SetComponentData(entity, state);
}

void ModelActorAnimationSystem::HandleMissile(const Frame& frame, Entity entity, ModelActorComponent& model) const {
  Ecs::EntityManager& manager = *frame.Manager;
  ModelActorStateComponent state = manager.GetComponentData<ModelActorStateComponent>(entity);
  state.SiteOperationState.Step(frame.Step);
  const FP progress = state.SiteOperationState.Progress;
  // The flight is the simulated missile unit's; without its twin the model is not moved.
  const Entity twin = model.Host.Type == ModelHost::HostType::SimulationEntity ? frame.TwinOf(model.Host.SimulationEntityHost.Entity)
                                                                                : Entity{};
  // Returns before anything is written: scale and progress stand still in the stored records, and
  // go on from there once the twin can be read.
  if (twin.IsNull() || !manager.HasComponent<InterpolatedPosition>(twin)) return;
  const FVector m = manager.GetComponentData<InterpolatedPosition>(twin).Value;
  const FQuaternion q = manager.GetComponentData<InterpolatedRotation>(twin).Value;
  auto buffer = manager.GetBuffer<SiteOperationBufferElement>(entity);

  FVector position;
  FQuaternion rotation;
  // Stage is raised at once, so this block runs for a single frame that has a twin. The launch end
  // then stays put, even if the launching unit walks away or dies during the flight.
  if (state.Stage == 0) {  // the launch end is fixed at the first frame
    state.Stage = 1;
    // Relies on TargetPoint leaving its output alone on failure. With no known launching entity,
    // the line of flight starts where the missile is now.
    if (!TargetPoint(frame, model.Launch, state.LaunchEntityPosition)) state.LaunchEntityPosition = m;
    state.LaunchActorPosition = UpdateSiteOperations(frame, model.LaunchHost(), model.ActionTarget, progress, model.LaunchSiteOperations,
                                                     buffer, position, rotation)
                                    ? position
                                    : m;
    // Gives the target a stored point from the first frame on, so a target lost later still has a
    // place to fly to.
    if (!TargetPoint(frame, model.Target, state.TargetEntityPosition)) state.TargetEntityPosition = m;
  }
  // A unit target is followed; a location, or a unit that is gone, keeps the stored point.
  FVector targetPoint;
  // The lookup goes through a local, and the stored point is replaced only when it succeeds. A
  // location was already stored at the first frame and is not read again.
  if (model.Target.Type == Simulation::TargetType::Unit && TargetPoint(frame, model.Target, targetPoint)) {
    state.TargetEntityPosition = targetPoint;
  }
  // Without a target host the actor point equals the entity point, which makes the target offset
  // below zero.
  state.TargetActorPosition = UpdateSiteOperations(frame, model.TargetHost(), model.ActionTarget, progress, model.TargetSiteOperations,
                                                   buffer, position, rotation)
                                  ? position
                                  : state.TargetEntityPosition;

  // Shift the missile from the launch site's offset to the target site's offset in proportion to
  // its progress along the line from the launching entity to the target entity.
  FVector shifted = m;
  const FVector d = state.TargetEntityPosition - state.LaunchEntityPosition;
  const FP dd = FVector::Dot(d, d);
  // Guards the division: if launch and target fall on the same point (a squared distance of raw
  // 0), there is no line to measure progress on and the missile keeps its simulated position.
  if (dd.RawValue() >= 1) {
    // Projects the missile onto the line: 0 at the launching entity, 1 at the target entity. It is
    // not clamped, so a missile beyond either end gets a value outside 0 to 1. Launch at x = 0,
    // target at x = 10, missile at x = 4: 40 / 100 = 0.4.
    const FP f = FVector::Dot(m - state.LaunchEntityPosition, d) / dd;
    const FVector eL = state.LaunchActorPosition - state.LaunchEntityPosition;
    const FVector eT = state.TargetActorPosition - state.TargetEntityPosition;
    // Equals m + eT * f + eL * (1 - f), with 1 - f formed on raw values. With f = 0.4, a launch
    // offset of 1 up and a target offset of 3 up, the missile is raised by 3 * 0.4 + 1 * 0.6 =
    // 1.8.
    shifted = (m + eT) * f + (m + eL) * FP::FromRaw(FP::ONE - f.RawValue());
  }
  // The shifted point is put in as the host placement and the operations are run directly. Going
  // through UpdateSiteOperations would look the twin up again and bring back the unshifted
  // position.
  model.HostSiteOperations.LastHostPosition = shifted;
  model.HostSiteOperations.LastHostRotation = q;
  model.HostSiteOperations.Update(progress, frame.Step, buffer, state.Position, state.Rotation);
  manager.SetComponentData(entity, model);
  manager.SetComponentData(entity, state);
}

// --- Renderers and host sites

void ModelActorAnimationSystem::UpdateAnimationAndHostSites(const Frame& frame, const Model& records) {
  // The records are read and changed in place: the renderer calls below do not touch the world.
  const Entity entity = records.Actor;
  const ActorComponent& actor = records.ActorRecord;
  const ModelActorComponent& model = records.Record;
  const ModelActorStateComponent& state = records.State;
  ModelActorAnimationCommandComponent& command = records.Command;
  ModelActorAnimationStateComponent& animation = records.Animation;
  ModelActorMiscCommandComponent& misc = records.Misc;

  // The pose was computed by Place earlier in this tier's turn; here it is only converted to the
  // renderers' float types.
  const Vector3 position = ToVector(state.Position);
  const Quaternion rotation = ToQuaternion(state.Rotation);
  const Vector3 scale{model.ModelScale, model.ModelScale, model.ModelScale};
  const Vector3 scaleMultiplier = ToVector(model.ScaleMultiplier);
  const bool hideShadow = model.HideShadow;
  const float ats = frame.AnimationTimeScale;

  // The renderer of the model's kind, or null (type None, or a kind the host has no renderer for).
  const ActorResourceType type = actor.AnimationType;
  // An actor has one type, so at most one of these six pointers is set. That is why the else-if
  // chains and the separate null tests further down come to the same thing.
  ZQ_AnimationSystem::IGpuAnimationUnits* gpu = type == ActorResourceType::GpuAnimation ? m_renderers.Gpu : nullptr;
  ZQ_AnimationSystem::ILineAnimationUnits* beam = type == ActorResourceType::BeamAnimation ? m_renderers.Beam : nullptr;
  ZQ_AnimationSystem::IParticleUnits* particle = type == ActorResourceType::ParticleAnimation ? m_renderers.Particle : nullptr;
  SoundManager* sound = type == ActorResourceType::Sound ? m_renderers.Sound : nullptr;
  ZQ_AnimationSystem::IPropModelUnits* prop = type == ActorResourceType::PropModel ? m_renderers.PropModel : nullptr;
  ZQ_AnimationSystem::ISpriteUnits* sprite = type == ActorResourceType::Sprite ? m_renderers.Sprite : nullptr;

  // Creation.
  bool created = false;
  if (animation.CreateState == AnimationCreateState::NotCreated) {
    // Marked as created even if no renderer fits. All the pointers are null then, so nothing below
    // uses the id, and creation is not tried again.
    animation.CreateState = AnimationCreateState::Created;
    created = true;
    const std::int32_t typeId = actor.AnimationId;
    if (gpu != nullptr) {
      animation.AnimationInstanceId = gpu->SpawnNewUnit(typeId, 0, position, rotation, scale, hideShadow, scaleMultiplier);
    } else if (beam != nullptr) {
      animation.AnimationInstanceId = beam->SpawnNewUnit(typeId, 0, position, rotation, scale);
    } else if (particle != nullptr) {
      animation.AnimationInstanceId = particle->SpawnNewUnit(typeId, 0, position, rotation, scale);
    } else if (sound != nullptr) {
      // A sound has no place or size here: the model scale is passed in its stead, and later
      // updates send it as the volume.
      animation.AnimationInstanceId = sound->Create(typeId, model.ModelScale);
    } else if (prop != nullptr) {
      animation.AnimationInstanceId = prop->SpawnNewUnit(typeId, 0, position, rotation, scale, hideShadow, scaleMultiplier);
    } else if (sprite != nullptr) {
      animation.AnimationInstanceId =
          sprite->SpawnNewUnit(typeId, 0, position, rotation, scale, hideShadow, scaleMultiplier, model.SpriteDisableCameraFacing,
                               model.SpriteCenterAnchor, model.SpriteFlipX, model.SpriteFlipY, model.SpriteRenderPriority);
    }
  }
  // Read after the creation block, which may just have assigned it; each renderer call below uses
  // this id.
  const std::int32_t id = animation.AnimationInstanceId;

  // Clip start.
  if (created || command.Reset || animation.PreviousClipId != command.ClipId || animation.PreviousUseRealTimer != command.UseRealTimer) {
    animation.PreviousClipId = command.ClipId;
    animation.PreviousUseRealTimer = command.UseRealTimer;
    // The offsets recorded here are what the speed check further down compares with, so a clip
    // just started does not have its speed sent twice in one frame.
    animation.PreviousAnimationSpeedOffset = command.AnimationSpeedOffset;
    animation.ClipFinished = 0;
    // Kept as the distance from normal speed: 0 at a time scale of 1, and -1 while paused.
    animation.PreviousTimeScaleOffset = ats - 1.0f;
    const float offset = 1.0f + command.AnimationSpeedOffset.AsFloat();
    // The second factor is the time scale again. An offset of 0.5 at a time scale of 2 gives 1.5 *
    // 2 = 3, while the real timer stays at 1.5; when paused, the scaled speed is 0.
    const float scaled = offset * (1.0f + animation.PreviousTimeScaleOffset);
    const float speed = command.UseRealTimer ? offset : scaled;  // the real timer ignores the game's time scale
    const bool reset = command.Reset;
    if (gpu != nullptr) {
      if (reset) gpu->Stop(id);
      if (command.UseRealTimer) {
        gpu->PlayClipUseRealTimer(id, command.ClipId);
      } else {
        gpu->PlayClip(id, command.ClipId);
      }
      gpu->SetUnitAnimationSpeed(id, speed);
    } else if (beam != nullptr) {
      if (reset) beam->Stop(id);
      beam->PlayClip(id, command.ClipId);
      beam->SetUnitAnimationSpeed(id, scaled);
    } else if (particle != nullptr) {
      if (reset) particle->Stop(id);
      particle->PlayClip(id, command.ClipId);
      particle->SetUnitAnimationSpeed(id, speed);
    } else if (sound != nullptr) {
      if (reset) sound->Stop(id);
      sound->PlayClip(id, command.ClipId);
    } else if (prop != nullptr) {
      if (reset) prop->Stop(id);  // props have no clips
    } else if (sprite != nullptr) {
      if (reset) sprite->Stop(id);
      sprite->PlayClip(id, command.ClipId);
      sprite->SetUnitAnimationSpeed(id, speed);
    }
    // Consumed here; if it stayed set, the clip would start over in each update.
    command.Reset = false;
  }

  // Queued walk and idle clips, applied in queue order (the last of a kind wins).
  if (const auto queued = m_animationCmdDic.find(entity); queued != m_animationCmdDic.end()) {
    if (gpu != nullptr) {
      for (const AnimationCmd& cmd : queued->second) {
        if (cmd.Type == AnimationCmdType::SetWalkAnimationClipId) {
          gpu->SetWalkAnimationClipId(id, cmd.ClipId);
        } else {
          gpu->SetIdleAnimationClipId(id, cmd.ClipId);
        }
      }
    }
    // Dropped for the other kinds too: only the GPU renderer takes walk and idle clips, and the
    // queue must not grow for the rest.
    m_animationCmdDic.erase(queued);
  }

  // Pause is handled before resume, so when both are set in one frame the resume has the last
  // word. The flag is cleared for each kind, though only the GPU renderer acts on it.
  if (command.Pause) {
    if (gpu != nullptr) gpu->Pause(id);
    command.Pause = false;
  }

  // Speed: re-sent on resume, or when the offset or the time scale moved by more than 0.01.
  bool resend = false;
  if (command.Resume) {
    if (gpu != nullptr) gpu->Resume(id);
    command.Resume = false;
    resend = true;
  } else {
    // Measured against the value last sent, not against last frame's, so slow drift adds up until
    // it counts: at 0.004 per frame, the change of 0.012 in the third frame triggers a resend.
    const std::int64_t offsetChange = command.AnimationSpeedOffset.RawValue() - animation.PreviousAnimationSpeedOffset.RawValue();
    resend = (offsetChange > SpeedOffsetThreshold || offsetChange < -SpeedOffsetThreshold) ||
             (std::fabs(ats - 1.0f - animation.PreviousTimeScaleOffset) > 0.01f && !animation.PreviousUseRealTimer);
  }
  if (resend) {
    animation.PreviousAnimationSpeedOffset = command.AnimationSpeedOffset;
    animation.PreviousTimeScaleOffset = ats - 1.0f;
    const float speed = (1.0f + command.AnimationSpeedOffset.AsFloat()) * ats;
    if (gpu != nullptr) gpu->SetUnitAnimationSpeed(id, speed);
    if (beam != nullptr) beam->SetUnitAnimationSpeed(id, speed);
    if (particle != nullptr) particle->SetUnitAnimationSpeed(id, speed);
  }

  // End of clip; not polled while the game is paused.
  if (animation.ClipFinished == 0 && ats > 0.0f) {
    bool finished = false;
    if (gpu != nullptr) finished = gpu->IsFinishPlaying(id);
    if (beam != nullptr) finished = beam->IsFinishPlaying(id);
    if (particle != nullptr) finished = particle->IsFinishPlaying(id);
    // Sounds answer the opposite question, hence the negation. Props and sprites are not asked, so
    // their clips are not marked finished here.
    if (sound != nullptr) finished = !sound->IsPlaying(id);
    if (finished) {
      animation.ClipFinished = 1;
      // Cleared together with the new end, so that this end counts as not yet reported.
      animation.FinishReported = 0;
    }
  }

  // One-frame commands, each applied once.
  if (misc.SetTintColor) {
    if (gpu != nullptr) gpu->SetUnitTintColor(id, misc.Color, misc.TintColorLabelId, misc.TintColorPriority);
    if (beam != nullptr) beam->SetUnitTintColor(id, misc.Color, misc.TintColorLabelId, misc.TintColorPriority);
    if (particle != nullptr) particle->SetUnitTintColor(id, misc.Color, misc.TintColorLabelId, misc.TintColorPriority);
    if (prop != nullptr) prop->SetUnitTintColor(id, misc.Color, misc.TintColorLabelId, misc.TintColorPriority);
    if (sprite != nullptr) sprite->SetUnitTintColor(id, misc.Color, misc.TintColorLabelId, misc.TintColorPriority);
  }
  // Clearing follows setting, so with both flags in one frame the tint under that label ends up
  // removed. Both use the same label field.
  if (misc.ClearTintColor) {
    if (gpu != nullptr) gpu->ClearUnitTintColor(id, misc.TintColorLabelId);
    if (beam != nullptr) beam->ClearUnitTintColor(id, misc.TintColorLabelId);
    if (particle != nullptr) particle->ClearUnitTintColor(id, misc.TintColorLabelId);
    if (prop != nullptr) prop->ClearUnitTintColor(id, misc.TintColorLabelId);
    if (sprite != nullptr) sprite->ClearUnitTintColor(id, misc.TintColorLabelId);
  }
  if (misc.SetTeamColor && gpu != nullptr) gpu->SetUnitTeamColor(id, misc.TeamColor, misc.SecondTeamColor);
  if (misc.SetMeshEffect) {
    if (gpu != nullptr) gpu->SetMeshEffect(id, misc.EffectId);
    if (prop != nullptr) prop->SetMeshEffect(id, misc.EffectId);
  }
  if (misc.SetVisibility) {
    if (gpu != nullptr) gpu->SetVisible(id, misc.Visibility);
    if (particle != nullptr) particle->SetVisible(id, misc.Visibility);
    if (prop != nullptr) prop->SetVisible(id, misc.Visibility);
    if (sprite != nullptr) sprite->SetVisible(id, misc.Visibility);
  }
  if (misc.SetShadowHeight && gpu != nullptr) gpu->SetUnitShadowHeight(id, misc.ShadowHeight);
  if (misc.SetOutlineDisplay && gpu != nullptr) gpu->SetOutlineRender(id, true, misc.OutlineWidth, misc.OutlineColor);
  // Comes after the display command for the same reason: if both are set, the outline ends up off.
  if (misc.ClearOutline && gpu != nullptr) gpu->SetOutlineRender(id, false, 0.0f, ActorColor{0.0f, 0.0f, 0.0f, 1.0f});
  // The slots are applied in index order, so an effect applied in one slot can be removed by a
  // later one. Slots of any other type are skipped.
  for (std::int32_t slot = 0; slot < 4; ++slot) {
    const ModelActorMiscCommandComponent::MiscCommand other = misc.OtherCommands[slot];
    if (other.Type == MiscCommandType::ApplyMeshEffect) {
      if (gpu != nullptr) gpu->ApplyMeshEffect(id, other.EffectId);
      if (prop != nullptr) prop->ApplyMeshEffect(id, other.EffectId);
    } else if (other.Type == MiscCommandType::RemoveMeshEffect) {
      if (gpu != nullptr) gpu->RemoveMeshEffect(id, other.EffectId);
      if (prop != nullptr) prop->RemoveMeshEffect(id, other.EffectId);
    }
  }
  // Cleared only when something is set: most models have no command in a frame, and a record
  // left as it is stays clean in the cache (no write-back of its lines).
  static const ModelActorMiscCommandComponent kNoCommands{};
  // The comparison covers padding bytes as well; a difference there costs one needless reset and
  // changes nothing else. The reset itself is what keeps a command from being applied again next
  // frame.
  if (std::memcmp(&misc, &kNoCommands, sizeof misc) != 0) misc = kNoCommands;

  // Move.
  if (gpu != nullptr) gpu->UpdateUnitTransform(id, position, rotation, scale, hideShadow, scaleMultiplier);
  // A beam is stretched between its two ends from HandleBeam and does not use the single pose of
  // the other kinds.
  if (beam != nullptr) beam->UpdateUnitTransform(id, ToVector(state.LaunchActorPosition), ToVector(state.TargetActorPosition));
  if (particle != nullptr) particle->UpdateUnitTransform(id, position, rotation, scale);
  if (sound != nullptr) sound->UpdateVolume(id, model.ModelScale);
  if (prop != nullptr) prop->UpdateUnitTransform(id, position, rotation, scale, hideShadow, scaleMultiplier);
  if (sprite != nullptr) sprite->UpdateUnitTransform(id, position, rotation, scale, hideShadow, scaleMultiplier);

  // Host sites, for the models of the next tiers. An attachment no model has read yet is left
  // to its first read (GetCurrentHostSite); one of any other kind keeps its last pose.
  Ecs::DynamicBuffer<ModelActorHostSiteComponent> sites = records.HostSites;
  for (std::int32_t i = 0; i < sites.Length(); ++i) {
    ModelActorHostSiteComponent& site = sites.ElementAt(i);
    if (site.Site.Type == Data::HostSiteType::Offset) {
      // Worked out from the model's own pose without a renderer, so offset sites are kept current
      // for every kind of model, read or not.
      site.Site.CalculatePosition(state.Position, state.Rotation, site.Position, site.Rotation);
    } else if (gpu != nullptr && !site.Unread) {
      // The query is repeated each frame for sites that have had a reader, since both the clip and
      // the transform may have moved them.
      StoreAttachmentPose(*gpu, id, site);
    }
  }
}

}  // namespace VORN::Engine::Presentation
