#pragma once
// ActionActorController: the controller of an action actor definition, the visual side of one
// effect. Whenever the simulation executes that effect, the effect's ActionCreate event reaches
// the controller, which creates the definition's launch model at the launch end, its impact
// model at the target end and its beam model between the two (and the additional models with
// the same three roles) through the model controllers' CreateActor. For a launch-missile effect
// the launch event hooks the missile unit's model to the launch and target sites instead of
// creating the impact models; those come with the missile's final effect, whose event carries
// the launching effect's id in LaunchEffectId.
//
// The controller owns no nodes and has no terms; it reports nothing: every missing piece (an
// effect the catalog lacks, a model without a controller, a unit end without an actor) silently
// drops the model concerned. Main thread only, during the actor dispatch's frame update.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorHosts.h"
#include "Engine/Presentation/Actors/ActorScopeSource.h"
#include "Engine/Presentation/Actors/SiteOperations.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Actors/ActorSystem.h"

namespace VORN::Engine::Data {
class EffectBase;
enum class EffectType : std::int32_t;
}  // namespace VORN::Engine::Data

namespace VORN::Engine::Presentation {

class ActorNode;
class ActorScope;
class BaseActorController;

class ActionActorController final : public ActionActorHandler {
 public:
  using ActorEvent = Simulation::ActorSystem::ActorEvent;
  using Target = Simulation::Target;
  // The controllers of the dispatch, by effect id; one controller may be in two lists.
  using ControllerMap = std::unordered_map<std::int32_t, std::vector<ActionActorHandler*>>;

  // `data` is the definition, which must outlive the controller (the catalog keeps it). The
  // effect is looked up in the effect catalog of the dispatch's shared data; without one the
  // controller has no effect and is never registered.
  ActionActorController(ActorDispatch& dispatch, const Data::ActorInfo& data);

  const Data::ActorInfo& m_data;
  const std::int32_t m_effectId;
  const Data::EffectBase* m_effect = nullptr;

  // Enters the controller under its effect's id, and for a launch-missile effect with an impact
  // model also under the missile's final effect, whose event brings the impact.
  void Register(ControllerMap& actionActorControllers);
  void HandleActorEvent(const ActorEvent& e) override;

  // One launch or impact model at `location`: at a point in a scope of its own, or on a unit's
  // root actor (on `site` when found); nothing for a unit without an actor or a model without a
  // controller. Null `siteOperation`: the model's own host site operations.
  void CreateModel(std::int32_t modelId, const Target& location, std::string_view site, const std::vector<std::string>* siteOperation,
                   bool detached, const ActorEvent& e);
  // The model-actor site of a launch or target end: (null, 0) for a location; the named site of
  // the unit's scope, else its root's origin. False when a unit end has no actor scope.
  bool FindActorHost(const Target& target, std::string_view site, ActorHost& host) const;
  // Turns the missile unit's root model into a missile model between the two ends.
  void SetMissileSites(Platform::Ecs::Entity missile, const Target& launch, const Target& impact);
  // One beam model between the two ends, in `scope` (null: a scope of its own), entered in the
  // dispatch's beam maps.
  void CreateBeam(ActorScope* scope, std::int32_t beamId, const Target& launch, const Target& impact, std::string_view launchSite,
                  const std::vector<std::string>& launchSiteOperations, std::string_view targetSite,
                  const std::vector<std::string>& targetSiteOperations);
  // The operation of the site-operation actor `name`; the identity when the name is empty or the
  // catalog has no such actor.
  SiteOperation GetSiteOperation(std::string_view name);

 private:
  bool IsEffectType(Data::EffectType type) const;
  BaseActorController* Controller(std::int32_t modelId) const;
  // A new tree at `source` in a scope of its own, keyed by its root's entity and entered in the
  // scope map; returns the root (null when none was made).
  ActorNode* CreateInScopeOfItsOwn(BaseActorController& controller, const ActorScopeSource& source, const ActorEvent& e,
                                   std::string_view site, const std::vector<std::string>* siteOperation, bool detached);
  // The scope a beam of the event goes into (null: CreateBeam makes one).
  ActorScope* BeamScope(const ActorEvent& e);
  // Appends the named operations to `list`, the first with Reset set.
  void AppendSiteOperations(Platform::Ecs::Entity model, SiteOperations& list, const std::vector<std::string>& names);
  // Lifts a missile or beam model above both of its ends' actors.
  void SetTier(Platform::Ecs::Entity model, const ActorHost& launch, const ActorHost& target);

  ActorDispatch& m_dispatch;
  std::map<std::string, SiteOperation, std::less<>> m_siteOperations;  // by actor name
};

}  // namespace VORN::Engine::Presentation
