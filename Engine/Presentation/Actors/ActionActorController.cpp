/*
 * Turns effect events into model and beam actors. Register lists a controller under its effect's
 * id, and for some missile launches also under the final effect's id; HandleActorEvent then picks
 * the models from the catalog entry and passes them to CreateModel, CreateBeam and
 * SetMissileSites. All of these work on the dispatch's shared map of actor scopes, which holds one
 * scope per key and owns it. Beams and missiles keep both their ends in the ModelActorComponent of
 * their entity, while site operations go into that entity's buffer. An end that is a unit needs a
 * scope in the map first, otherwise the model or beam is left out.
 */
#include "Engine/Presentation/Actors/ActionActorController.h"

#include <algorithm>
#include <utility>

#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "math/FP.h"

namespace VORN::Engine::Presentation {

namespace {

using Common::FixedPointMath::FP;
using Data::EffectType;
using Platform::Ecs::Entity;
using Simulation::TargetType;
using AdditionalModel = ::vorn::engine::proto::ActionActor::AdditionalModel;

// The result points at the caller's vector, so that vector must outlive the call it is passed to.
// Null stands for "no operations".
const std::vector<std::string>* NonEmpty(const std::vector<std::string>& names) { return names.empty() ? nullptr : &names; }

// Copies the message's strings into the vector form that CreateModel and CreateBeam take.
std::vector<std::string> Names(const google::protobuf::RepeatedPtrField<std::string>& names) {
  return std::vector<std::string>(names.begin(), names.end());
}

// Whether an additional model is shown for an event with this critical-hit flag.
bool Shown(const AdditionalModel& model, bool criticalHit) {
  // With neither flag set the model is shown for both kinds of hit. With both set it is never
  // shown: a normal hit fails here and a critical one fails the next test.
  if (model.critical_only() && !criticalHit) return false;
  if (model.non_critical_only() && criticalHit) return false;
  return true;
}

// Null when the entry has no message or its message is for another kind of actor. HandleActorEvent
// then treats the models as not detached and has no additional models to go through.
const ::vorn::engine::proto::ActionActor* ActionActorProto(const Data::ActorInfo& data) {
  return data.Proto != nullptr && data.Proto->has_action_actor() ? &data.Proto->action_actor() : nullptr;
}

}  // namespace

// The effect is looked up once, here, so the shared effect catalog has to be in place before the
// controller is built. Otherwise m_effect stays null, Register lists nothing and IsEffectType is
// false for every type.
ActionActorController::ActionActorController(ActorDispatch& dispatch, const Data::ActorInfo& data)
    : m_data(data), m_effectId(data.ActionActorEffect.Id()), m_dispatch(dispatch) {
  // Id 0 is the catalog's empty slot, never a real effect.
  if (m_effectId != 0 && dispatch.Shared != nullptr && dispatch.Shared->EffectData) {
    m_effect = dispatch.Shared->EffectData->GetEffect(m_effectId);
  }
}

bool ActionActorController::IsEffectType(EffectType type) const {
  return m_effect != nullptr && m_effect->GetEffectType() == type;
}

// Null for an id without a controller; CreateModel and CreateBeam then create nothing.
BaseActorController* ActionActorController::Controller(std::int32_t modelId) const {
  const auto it = m_dispatch.m_actorControllersById.find(modelId);
  return it == m_dispatch.m_actorControllersById.end() ? nullptr : it->second;
}

// --- Registration

void ActionActorController::Register(ControllerMap& actionActorControllers) {
  if (m_effect == nullptr) return;
  actionActorControllers[m_effect->EffectId].push_back(this);
  // Other effects show their impact models on their own event, so one entry is enough for them. A
  // missile's impact comes later, with another effect's event.
  if (m_effect->GetEffectType() != EffectType::LaunchMissile) return;
  // An additional model counts as soon as its impact name is filled in. Whether the catalog knows
  // the name, and whether the hit is critical, is decided only when the event arrives.
  bool hasImpactModel = m_data.ActionActorImpactModel.Id() != 0;
  if (const auto* proto = ActionActorProto(m_data)) {
    for (const AdditionalModel& model : proto->additional_models()) hasImpactModel = hasImpactModel || !model.impact_model().empty();
  }
  const auto* missile = dynamic_cast<const Data::EffectLaunchMissile*>(m_effect);
  // The id comparison prevents a double entry. Effect 40 with final effect 55 is listed under 40
  // and 55; with final effect 40 it is listed once, so one event does not reach the controller
  // twice through the same list.
  if (hasImpactModel && missile != nullptr && missile->FinalEffect != nullptr && missile->FinalEffect->EffectId != m_effect->EffectId) {
    actionActorControllers[missile->FinalEffect->EffectId].push_back(this);
  }
}

// --- Events

void ActionActorController::HandleActorEvent(const ActorEvent& e) {
  const Data::ActorData* catalog = m_dispatch.Actors();
  const auto* proto = ActionActorProto(m_data);
  const bool launchMissile = IsEffectType(EffectType::LaunchMissile);
  const bool criticalHit = e.EventContext.IsCriticalHit;
  // The catalog id of an additional model's actor name; 0 when empty or unknown.
  const auto modelId = [catalog](const std::string& name) -> std::int32_t {
    if (name.empty() || catalog == nullptr) return 0;
    const Data::ActorInfo* info = catalog->Find(name);
    return info != nullptr ? info->ActorId : 0;
  };

  // The effect's own event. For a missile launch with id 40 and final effect 55, this branch
  // handles the event with EffectId 40, and the LaunchEffectId branch below handles the later one
  // with EffectId 55 and LaunchEffectId 40.
  if (e.EffectId == m_effectId) {
    if (m_data.ActionActorLaunchModel.Id() != 0) {
      CreateModel(m_data.ActionActorLaunchModel.Id(), e.ActionLaunch, m_data.LaunchSite, NonEmpty(m_data.LaunchSiteOperations),
                  proto != nullptr && proto->launch_model_detached(), e);
    }
    // A missile has not hit anything at launch, so its impact model waits for the final effect's
    // event. Launch models and beams are created at once even for missiles.
    if (m_data.ActionActorImpactModel.Id() != 0 && !launchMissile) {
      CreateModel(m_data.ActionActorImpactModel.Id(), e.ActionTarget, m_data.TargetSite, NonEmpty(m_data.TargetSiteOperations),
                  proto != nullptr && proto->impact_model_detached(), e);
    }
    if (m_data.ActionActorBeamModel.Id() != 0) {
      CreateBeam(BeamScope(e), m_data.ActionActorBeamModel.Id(), e.ActionLaunch, e.ActionTarget, m_data.LaunchSite,
                 m_data.LaunchSiteOperations, m_data.TargetSite, m_data.TargetSiteOperations);
    }
    if (proto != nullptr) {
      for (const AdditionalModel& model : proto->additional_models()) {
        if (!Shown(model, criticalHit)) continue;
        // These copies must live until the calls below return, since NonEmpty hands out pointers
        // into them. The beam call uses the same two lists.
        const std::vector<std::string> launchOperations = Names(model.launch_site_operations());
        const std::vector<std::string> targetOperations = Names(model.target_site_operations());
        if (const std::int32_t id = modelId(model.launch_model()); id != 0) {
          CreateModel(id, e.ActionLaunch, model.launch_site(), NonEmpty(launchOperations), model.launch_model_detached(), e);
        }
        if (const std::int32_t id = modelId(model.impact_model()); id != 0 && !launchMissile) {
          CreateModel(id, e.ActionTarget, model.target_site(), NonEmpty(targetOperations), model.impact_model_detached(), e);
        }
        if (const std::int32_t id = modelId(model.beam_model()); id != 0) {
          CreateBeam(BeamScope(e), id, e.ActionLaunch, e.ActionTarget, model.launch_site(), launchOperations, model.target_site(),
                     targetOperations);
        }
      }
    }
    // A launch-missile event's source is the missile unit.
    if (launchMissile) SetMissileSites(e.SourceEntity, e.ActionLaunch, e.ActionTarget);
    // An event that matches by EffectId stops here, so it cannot create the impact models a second
    // time if its LaunchEffectId matches as well.
    return;
  }

  if (e.LaunchEffectId == m_effectId) {
    // The missile's final effect has arrived: only the impact models, at its target.
    if (m_data.ActionActorImpactModel.Id() != 0) {
      CreateModel(m_data.ActionActorImpactModel.Id(), e.ActionTarget, m_data.TargetSite, NonEmpty(m_data.TargetSiteOperations),
                  proto != nullptr && proto->impact_model_detached(), e);
    }
    if (proto != nullptr) {
      for (const AdditionalModel& model : proto->additional_models()) {
        if (!Shown(model, criticalHit)) continue;
        if (const std::int32_t id = modelId(model.impact_model()); id != 0) {
          const std::vector<std::string> targetOperations = Names(model.target_site_operations());
          CreateModel(id, e.ActionTarget, model.target_site(), NonEmpty(targetOperations), model.impact_model_detached(), e);
        }
      }
    }
  }
}

ActorScope* ActionActorController::BeamScope(const ActorEvent& e) {
  // Null makes CreateBeam give the beam a scope of its own. Only a persistent effect ties its beam
  // to the scope of the source entity.
  if (!IsEffectType(EffectType::Persistent)) return nullptr;
  const ActorScopeKey key = ActorScopeKey::FromSimulationEntity(e.SourceEntity);
  if (const auto it = m_dispatch.m_actorScopes.find(key); it != m_dispatch.m_actorScopes.end()) return it->second.get();
  if (e.SourceEntity.IsNull()) return nullptr;
  // The effect's entity has no actor yet: its beam starts the entity's scope, which is kept in
  // the scope map so that the effect's later events (its end among them) reach the beam.
  auto scope = std::make_unique<ActorScope>(ActorScopeSource::FromUnit(e.SourceEntity));
  scope->Key = key;
  // Taken before the move below empties the local pointer. The scope itself stays at the same
  // address once the map owns it.
  ActorScope* made = scope.get();
  m_dispatch.m_actorScopes.emplace(key, std::move(scope));
  m_dispatch.ScopesChanged();
  return made;
}

// --- Models

void ActionActorController::CreateModel(std::int32_t modelId, const Target& location, std::string_view site,
                                        const std::vector<std::string>* siteOperation, bool detached, const ActorEvent& e) {
  BaseActorController* controller = Controller(modelId);
  if (controller == nullptr) return;
  // A point has no actor to attach to, so the model becomes the root of a new scope. A target that
  // is neither a location nor a unit falls through both tests and gets no model.
  if (location.Type == TargetType::Location) {
    CreateInScopeOfItsOwn(*controller, ActorScopeSource::FromLocation(location.Location), e, site, siteOperation, detached);
    return;
  }
  if (location.Type == TargetType::Unit) {
    const auto it = m_dispatch.m_actorScopes.find(ActorScopeKey::FromSimulationEntity(location.Entity));
    if (it == m_dispatch.m_actorScopes.end()) return;  // a unit without an actor gets no model
    ActorScope& scope = *it->second;
    controller->CreateActor(scope, scope.Root.get(), e, nullptr, site, siteOperation, detached);
  }
}

// Builds the actor first and files the scope afterwards, because the key comes from the root
// actor's entity, which does not exist until CreateActor has run. If no root was made, the new
// scope is destroyed on return and the map is unchanged.
ActorNode* ActionActorController::CreateInScopeOfItsOwn(BaseActorController& controller, const ActorScopeSource& source,
                                                        const ActorEvent& e, std::string_view site,
                                                        const std::vector<std::string>* siteOperation, bool detached) {
  auto scope = std::make_unique<ActorScope>(source);
  controller.CreateActor(*scope, nullptr, e, nullptr, site, siteOperation, detached);
  if (!scope->Root) return nullptr;
  ActorNode* root = scope->Root.get();
  scope->Key = ActorScopeKey::FromPresentationEntity(root->Actor);
  const ActorScopeKey key = scope->Key;
  m_dispatch.m_actorScopes.insert_or_assign(key, std::move(scope));
  m_dispatch.ScopesChanged();
  return root;
}

// False means the target is a unit with no scope, or with neither the named site nor a root, and
// callers then give up. True with an empty host means the end is a point, so callers must not take
// a null Actor for a failure.
bool ActionActorController::FindActorHost(const Target& target, std::string_view site, ActorHost& host) const {
  host = ActorHost{};
  if (target.Type != TargetType::Unit) return true;  // a point is its own end
  const auto it = m_dispatch.m_actorScopes.find(ActorScopeKey::FromSimulationEntity(target.Entity));
  if (it == m_dispatch.m_actorScopes.end()) return false;
  const ActorScope& scope = *it->second;
  ActorNode* node = nullptr;
  std::int32_t index = 0;
  if (!site.empty() && scope.FindHostSite(site, node, index) && node != nullptr) {
    host = ActorHost{node->Actor, index};
    return true;
  }
  // An empty site name, or one the scope does not have, falls back to the root actor at index 0.
  if (scope.Root) {
    host = ActorHost{scope.Root->Actor, 0};
    return true;
  }
  return false;
}

void ActionActorController::SetMissileSites(Entity missile, const Target& launch, const Target& impact) {
  // Without sites or operations of its own, the missile model just follows the missile unit.
  if (m_data.LaunchSite.empty() && m_data.TargetSite.empty() && m_data.LaunchSiteOperations.empty() &&
      m_data.TargetSiteOperations.empty()) {
    return;
  }
  // The missile unit's own actor must already exist with a root; otherwise nothing is set.
  const auto it = m_dispatch.m_actorScopes.find(ActorScopeKey::FromSimulationEntity(missile));
  if (it == m_dispatch.m_actorScopes.end() || !it->second->Root) return;
  ActorHost launchHost;
  ActorHost targetHost;
  // Both ends are resolved before anything is written, so a missing end leaves the missile's
  // component untouched.
  if (!FindActorHost(launch, m_data.LaunchSite, launchHost) || !FindActorHost(impact, m_data.TargetSite, targetHost)) return;

  const Entity root = it->second->Root->Actor;
  Platform::Ecs::EntityManager& manager = m_dispatch.EntityManager;
  // This is a working copy. AppendSiteOperations changes the lists inside it, so it is written
  // back only after both calls; writing it earlier would lose the links to the appended
  // operations.
  ModelActorComponent model = manager.GetComponentData<ModelActorComponent>(root);
  model.HostType = ModelActorHostType::Missile;
  model.Launch = launch;
  model.LaunchActor = launchHost;
  model.Target = impact;
  model.TargetActor = targetHost;
  AppendSiteOperations(root, model.LaunchSiteOperations, m_data.LaunchSiteOperations);
  AppendSiteOperations(root, model.TargetSiteOperations, m_data.TargetSiteOperations);
  manager.SetComponentData(root, model);
  SetTier(root, launchHost, targetHost);
}

void ActionActorController::CreateBeam(ActorScope* scope, std::int32_t beamId, const Target& launch, const Target& impact,
                                       std::string_view launchSite, const std::vector<std::string>& launchSiteOperations,
                                       std::string_view targetSite, const std::vector<std::string>& targetSiteOperations) {
  BaseActorController* controller = Controller(beamId);
  if (controller == nullptr) return;
  ActorHost launchHost;
  ActorHost targetHost;
  // Checked before the actor is created, so a beam with an unresolved end leaves no actor or map
  // entry behind.
  if (!FindActorHost(launch, launchSite, launchHost) || !FindActorHost(impact, targetSite, targetHost)) return;

  // The beam's actor gets an empty event, no site and a default location. Where it runs is given
  // by the two ends stored in its component below.
  const ActorEvent none{};
  ActorNode* node = nullptr;
  if (scope != nullptr) {
    node = controller->CreateActor(*scope, scope->Root.get(), none, nullptr, "", nullptr, false);
  } else {
    node = CreateInScopeOfItsOwn(*controller, ActorScopeSource::FromLocation({}), none, "", nullptr, false);
  }
  if (node == nullptr) return;

  Platform::Ecs::EntityManager& manager = m_dispatch.EntityManager;
  ModelActorComponent model = manager.GetComponentData<ModelActorComponent>(node->Actor);
  model.HostType = ModelActorHostType::Beam;
  model.Launch = launch;
  model.LaunchActor = launchHost;
  model.Target = impact;
  model.TargetActor = targetHost;

  // Beams from or to points share the sets under the null entity.
  m_dispatch.m_beamLaunchTargetMap.insert_or_assign(node, std::make_pair(launchHost, targetHost));
  // The reverse of the map above: from an end's actor to the beams that start there, and on the
  // next line to those that finish there. The three entries describe the same beam and have to be
  // kept in step.
  m_dispatch.m_beamLaunchBeamsMap[launchHost.Actor].insert(node);
  m_dispatch.m_beamTargetBeamsMap[targetHost.Actor].insert(node);

  AppendSiteOperations(node->Actor, model.LaunchSiteOperations, launchSiteOperations);
  AppendSiteOperations(node->Actor, model.TargetSiteOperations, targetSiteOperations);
  manager.SetComponentData(node->Actor, model);
  SetTier(node->Actor, launchHost, targetHost);
}

// --- Site operations and tiers

SiteOperation ActionActorController::GetSiteOperation(std::string_view name) {
  if (name.empty()) return SiteOperation{};
  if (const auto it = m_siteOperations.find(name); it != m_siteOperations.end()) return it->second;
  const Data::ActorData* catalog = m_dispatch.Actors();
  const Data::ActorInfo* info = catalog != nullptr ? catalog->Find(name) : nullptr;
  // An unknown name, or an actor that is no site operation, moves nothing.
  const SiteOperation op = info != nullptr && info->SiteOperation != nullptr ? SiteOperation::FromProto(*info->SiteOperation, info->ActorName)
                                                                             : SiteOperation{};
  // The empty result is stored too, so an unknown name is searched for in the catalog only once.
  m_siteOperations.emplace(std::string(name), op);
  return op;
}

void ActionActorController::AppendSiteOperations(Entity model, SiteOperations& list, const std::vector<std::string>& names) {
  // Leaves before the buffer is fetched, so a model without operations is not touched.
  if (names.empty()) return;
  auto buffer = m_dispatch.EntityManager.GetBuffer<SiteOperationBufferElement>(model);
  bool first = true;
  for (const std::string& name : names) {
    SiteOperationBufferElement element;
    element.SiteOperation = GetSiteOperation(name);
    element.Weight = FP::Zero;
    // Only the first operation of a call carries the flag: three names give true, false, false.
    element.Reset = first;
    first = false;
    list.SiteOperationList.AddLast(buffer, element, m_dispatch.System.Random);
  }
}

// Puts the model one tier above the higher of its two hosts. A host without a tier component
// counts as tier 0. With a launch host of tier 2 and a point as target, a is 3 and b is 0, so the
// model gets tier 3.
void ActionActorController::SetTier(Entity model, const ActorHost& launch, const ActorHost& target) {
  Platform::Ecs::EntityManager& manager = m_dispatch.EntityManager;
  const auto above = [&manager](const ActorHost& host) -> std::int32_t {
    if (host.Actor.IsNull()) return 0;
    const std::int32_t tier =
        manager.HasComponent<ModelActorTierComponent>(host.Actor) ? manager.GetSharedComponentData<ModelActorTierComponent>(host.Actor).Tier : 0;
    return tier + 1;
  };
  const std::int32_t a = above(launch);
  const std::int32_t b = above(target);
  // Between two points both values are 0 and the model's tier is left as it is.
  if (a >= 1 || b >= 1) manager.SetSharedComponentData(model, ModelActorTierComponent{std::max(a, b)});
}

}  // namespace VORN::Engine::Presentation
