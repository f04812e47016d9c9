// Action actors over real model-actor controllers and a hand-built effect catalog: registration
// under an effect and a missile's final effect, launch and impact models on their hosts and
// tiers, the critical-hit filters of additional models, a missile unit's model hooked to its
// launch and target sites, beams between actors with their bookkeeping, and the events that
// drop a model.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Animation/Recording/RecordingManagers.h"
#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Actors/ActionActorController.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "proto/support/Json.h"
#include "tests/Engine/Simulation/SampleLevelTesting.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;
using Event = Simulation::ActorSystem::ActorEvent;
using EventType = Data::ActorEventType;
using Simulation::Target;

// Effects: 1 Shoot (damage), 2 Fire (missile landing as 3), 3 Hit (damage), 4 Channel
// (persistent), 5 Bolt (missile landing as 3).
enum : std::int32_t { kShoot = 1, kFire = 2, kHit = 3, kChannel = 4, kBolt = 5 };

class TestEffects final : public Data::EffectData {
 public:
  TestEffects() {
    if (DataList.empty()) ResetContainers();
    Add<Data::EffectDamage>("Shoot");
    auto& fire = Add<Data::EffectLaunchMissile>("Fire");
    Data::EffectBase& hit = Add<Data::EffectDamage>("Hit");
    Add<Data::EffectPersistent>("Channel");
    auto& bolt = Add<Data::EffectLaunchMissile>("Bolt");
    fire.FinalEffect = &hit;
    bolt.FinalEffect = &hit;
  }
  template <class T>
  T& Add(const std::string& name) {
    auto record = std::make_shared<T>(static_cast<std::int32_t>(DataList.size()), name, nullptr);
    T& made = *record;
    Append(name, std::move(record));
    return made;
  }
};

// Model actors for the ends (a tower with a muzzle, a target, a missile body), the models the
// action actors make, a site operation, and the action actors themselves.
constexpr const char* kActors = R"({"actors": {
  "Tower": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "m.anim"}, "hostSites": {"muzzle": {"offset": {"up": 2}}}}},
  "Ogre": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "m.anim"}}},
  "Arrow": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "m.anim"}}},
  "Flash": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "m.anim"}}},
  "Boom": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "m.anim"}}},
  "Ray": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "m.anim"}}},
  "Crit": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "m.anim"}}},
  "Plain": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "m.anim"}}},
  "Always": {"modelActor": {"resource": {"type": "GpuAnimation", "name": "m.anim"}}},
  "Lift": {"siteOperation": {"offset": {"y": 1}}},
  "ShootFx": {"actionActor": {"effect": "Shoot", "launchModel": "Flash", "launchSite": "muzzle", "launchModelDetached": true, "impactModel": "Boom",
    "additionalModels": [{"criticalOnly": true, "impactModel": "Crit"}, {"nonCriticalOnly": true, "impactModel": "Plain"},
                         {"impactModel": "Always", "launchModel": "Nowhere"}]}},
  "FireFx": {"actionActor": {"effect": "Fire", "launchModel": "Flash", "impactModel": "Boom", "launchSite": "muzzle",
    "launchSiteOperations": ["Lift"], "targetSiteOperations": ["Lift", "Unknown"]}},
  "BoltFx": {"actionActor": {"effect": "Bolt", "launchModel": "Flash"}},
  "BoltSparks": {"actionActor": {"effect": "Bolt", "additionalModels": [{"impactModel": "Crit"}]}},
  "ChannelFx": {"actionActor": {"effect": "Channel", "beamModel": "Ray", "launchSite": "muzzle", "targetSiteOperations": ["Lift"]}},
  "ShootRay": {"actionActor": {"effect": "Shoot", "beamModel": "Ray"}},
  "Lost": {"actionActor": {"effect": "NoSuchEffect", "launchModel": "Flash"}}
}})";

struct World {
  World() {
    const Proto::JsonResult parsed = Proto::ParseJson(kActors, file);
    EXPECT_TRUE(parsed.ok()) << parsed.message;
    {
      Platform::CapturingLogSink quiet;
      actors.Load(file);
    }
    // The references as the catalog's validation resolves them.
    const auto id = [this](const std::string& name) {
      const Data::ActorInfo* info = name.empty() ? nullptr : actors.Find(name);
      return info != nullptr ? info->ActorId : 0;
    };
    for (Data::ActorInfo* info : actors.GetCopyAsList(false)) {
      if (info == nullptr || info->Type != Data::ActorType::ActionActor) continue;
      info->ActionActorEffect.SetId(effects->FindId(info->ActionActorEffect.Name()));
      info->ActionActorLaunchModel.SetId(id(info->ActionActorLaunchModel.Name()));
      info->ActionActorImpactModel.SetId(id(info->ActionActorImpactModel.Name()));
      info->ActionActorBeamModel.SetId(id(info->ActionActorBeamModel.Name()));
    }
    gpu.LoadModels({"m.anim"});
    shared.EffectData = effects;
    dispatch = std::make_unique<ActorDispatch>(system, manager, ActorRenderers{&gpu}, nullptr);
    dispatch->Shared = &shared;
    dispatch->LoadActorData(actors);
  }

  // A unit whose scope has the named actor as its root.
  ActorNode& Unit(Entity unit, const char* actor) {
    const ActorScopeKey key = ActorScopeKey::FromSimulationEntity(unit);
    auto scope = std::make_unique<ActorScope>(ActorScopeSource::FromUnit(unit));
    scope->Key = key;
    ActorScope& made = *scope;
    dispatch->m_actorScopes.emplace(key, std::move(scope));
    dispatch->m_actorControllersByName.at(actor)->CreateActor(made, nullptr, Event{}, nullptr, "", nullptr, false);
    return *made.Root;
  }
  ActorScope* Scope(Entity unit) const {
    const auto it = dispatch->m_actorScopes.find(ActorScopeKey::FromSimulationEntity(unit));
    return it == dispatch->m_actorScopes.end() ? nullptr : it->second.get();
  }
  void Drain(std::vector<Event> events) { dispatch->DispatchActorEvents(events); }

  // The scope's nodes below the root, by name, with the node they hang on.
  static std::vector<std::string> Children(const ActorNode& node) {
    std::vector<std::string> names;
    for (const auto& child : node.Children) names.push_back(child->Name);
    return names;
  }
  // The roots of the scopes keyed by a presentation entity (models with scopes of their own).
  std::vector<std::string> OwnScopes() const {
    std::vector<std::string> names;
    for (const auto& [key, scope] : dispatch->m_actorScopes) {
      if (key.Type == ActorScopeKeyType::PresentationEntity && scope->Root && scope->Root->Actor == key.Entity) names.push_back(scope->Root->Name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  ModelActorComponent Model(const ActorNode& node) const { return manager.GetComponentData<ModelActorComponent>(node.Actor); }
  std::int32_t Tier(const ActorNode& node) const { return manager.GetSharedComponentData<ModelActorTierComponent>(node.Actor).Tier; }
  // The operations of one list, as (reset, weight, offset y) per element in order.
  std::vector<std::string> List(const ActorNode& node, const SiteOperations& list) {
    std::vector<std::string> out;
    auto buffer = manager.GetBuffer<SiteOperationBufferElement>(node.Actor);
    for (auto i = list.SiteOperationList.FirstElement; i.HasValue(); i = buffer[i.Value].NextElement) {
      const SiteOperationBufferElement& element = buffer[i.Value];
      out.push_back(std::string(element.Reset ? "reset " : "") + std::to_string(static_cast<int>(element.SiteOperation.Type)) + " y " +
                    element.SiteOperation.Offset.y.ToString() + " w " + element.Weight.ToString());
    }
    return out;
  }

  static Event Action(std::int32_t effect, Target launch, Target target, Entity source = Entity::Null()) {
    Event e;
    e.Type = EventType::ActionCreate;
    e.EffectId = effect;
    e.ActionLaunch = launch;
    e.ActionTarget = target;
    e.SourceEntity = source;
    return e;
  }

  ::vorn::engine::proto::DataFile file;
  Data::ActorData actors;
  std::shared_ptr<TestEffects> effects = std::make_shared<TestEffects>();
  Simulation::SharedData shared;
  Simulation::ActorSystem system;
  Platform::Ecs::EntityManager manager;
  ZQ_AnimationSystem::RecordingGpuAnimationManager gpu;
  std::unique_ptr<ActorDispatch> dispatch;
  const Entity tower{5, 1}, ogre{6, 1}, arrow{7, 1}, ghost{8, 1};
};

std::vector<std::string> Registered(const World& w, std::int32_t effect) {
  std::vector<std::string> names;
  const auto it = w.dispatch->m_actionActorControllers.find(effect);
  if (it == w.dispatch->m_actionActorControllers.end()) return names;
  for (ActionActorHandler* handler : it->second) names.push_back(static_cast<ActionActorController*>(handler)->m_data.ActorName);
  return names;
}

TEST(ActionActorRegistration, ByEffectAndForMissilesWithImpactModelsByTheirFinalEffect) {
  World w;
  EXPECT_EQ(Registered(w, kShoot), (std::vector<std::string>{"ShootFx", "ShootRay"}));
  EXPECT_EQ(Registered(w, kFire), (std::vector<std::string>{"FireFx"}));
  // The final effect brings the impact of FireFx and of BoltSparks (an additional impact model);
  // BoltFx, a missile without impact models, is not there.
  EXPECT_EQ(Registered(w, kHit), (std::vector<std::string>{"BoltSparks", "FireFx"}));
  EXPECT_EQ(Registered(w, kBolt), (std::vector<std::string>{"BoltFx", "BoltSparks"}));
  // An action actor of an effect the catalog lacks is kept but never registered.
  EXPECT_EQ(w.dispatch->m_actionActors.size(), 7u);
  EXPECT_EQ(Registered(w, 0), (std::vector<std::string>{}));
}

TEST(ActionActorRegistration, WithoutAnEffectCatalogNothingIsRegistered) {
  World w;
  ActorDispatch bare(w.system, w.manager, {}, nullptr);
  bare.LoadActorData(w.actors);
  EXPECT_EQ(bare.m_actionActors.size(), 7u);
  EXPECT_TRUE(bare.m_actionActorControllers.empty());
}

TEST(ActionActorModels, LaunchOnTheNamedSiteImpactOnTheTargetsRootOrAtAPointAndNoneOnAUnitWithoutActor) {
  World w;
  ActorNode& tower = w.Unit(w.tower, "Tower");
  ActorNode& ogre = w.Unit(w.ogre, "Ogre");
  w.Drain({World::Action(kShoot, Target::FromEntity(w.tower), Target::FromEntity(w.ogre))});
  // The launch model hangs on the tower's muzzle, one tier above it.
  ASSERT_EQ(World::Children(tower), (std::vector<std::string>{"Flash"}));
  const ActorNode& flash = *tower.Children[0];
  EXPECT_EQ(w.Model(flash).Host, ModelHost::FromActor(tower.Actor, tower.HostSites.at("muzzle")));
  EXPECT_NE(tower.HostSites.at("muzzle"), 0);
  EXPECT_EQ(w.Tier(flash), 1);
  EXPECT_TRUE(w.Model(flash).HostSiteOperations.DetachedFromHost);
  EXPECT_FALSE(w.Model(*ogre.Children.at(0)).HostSiteOperations.DetachedFromHost);
  // The impact models hang on the ogre's root: Boom, Plain (not critical), Always; the additional
  // launch model the catalog lacks is skipped. ShootRay's beam has a scope of its own.
  EXPECT_EQ(World::Children(ogre), (std::vector<std::string>{"Boom", "Plain", "Always"}));
  EXPECT_EQ(w.OwnScopes(), (std::vector<std::string>{"Ray"}));

  // At a point, each impact model gets a scope of its own keyed by its entity; a unit without an
  // actor gets none (nor a beam from it).
  Event atPoint = World::Action(kShoot, Target::FromEntity(w.ghost), Target::FromLocation(FVector(3, 0, 4)));
  atPoint.EventContext.IsCriticalHit = true;
  w.Drain({atPoint});
  EXPECT_EQ(w.OwnScopes(), (std::vector<std::string>{"Always", "Boom", "Crit", "Ray"}));
  EXPECT_EQ(w.Scope(w.ghost), nullptr);
  // Aimed at the unit without an actor: no impact models, and no beam (its end is missing).
  w.Drain({World::Action(kShoot, Target::FromEntity(w.tower), Target::FromEntity(w.ghost))});
  EXPECT_EQ(w.OwnScopes(), (std::vector<std::string>{"Always", "Boom", "Crit", "Ray"}));
  EXPECT_EQ(w.Scope(w.ghost), nullptr);
  EXPECT_EQ(World::Children(tower), (std::vector<std::string>{"Flash", "Flash"}));
  for (const auto& [key, scope] : w.dispatch->m_actorScopes) {
    if (key.Type != ActorScopeKeyType::PresentationEntity || scope->Root->Name == "Ray") continue;
    EXPECT_EQ(scope->Source, ActorScopeSource::FromLocation(FVector(3, 0, 4)));
    EXPECT_EQ(w.Model(*scope->Root).Host, ModelHost::FromActorScopeSource(scope->Source));
  }
}

TEST(ActionActorModels, AdditionalModelsFollowTheCriticalHitFlag) {
  struct Case {
    bool critical;
    std::vector<std::string> impacts;
  };
  for (const Case& c : {Case{false, {"Boom", "Plain", "Always"}}, Case{true, {"Boom", "Crit", "Always"}}}) {
    SCOPED_TRACE(c.critical);
    World w;
    ActorNode& ogre = w.Unit(w.ogre, "Ogre");
    Event e = World::Action(kShoot, Target::FromLocation({}), Target::FromEntity(w.ogre));
    e.EventContext.IsCriticalHit = c.critical;
    w.Drain({e});
    EXPECT_EQ(World::Children(ogre), c.impacts);
  }
}

TEST(ActionActorMissiles, LaunchHooksTheMissileToItsSitesAndTheFinalEffectBringsTheImpact) {
  World w;
  ActorNode& tower = w.Unit(w.tower, "Tower");
  ActorNode& ogre = w.Unit(w.ogre, "Ogre");
  ActorNode& arrow = w.Unit(w.arrow, "Arrow");
  const Target launch = Target::FromEntity(w.tower);
  const Target target = Target::FromEntity(w.ogre);
  w.Drain({World::Action(kFire, launch, target, w.arrow)});
  // The launch model, but no impact model yet.
  EXPECT_EQ(World::Children(tower), (std::vector<std::string>{"Flash"}));
  EXPECT_EQ(World::Children(ogre), (std::vector<std::string>{}));
  // The missile's model flies from the tower's muzzle to the ogre's root, above both.
  const ModelActorComponent model = w.Model(arrow);
  EXPECT_EQ(model.HostType, ModelActorHostType::Missile);
  EXPECT_EQ(model.LaunchActor, (ActorHost{tower.Actor, tower.HostSites.at("muzzle")}));
  EXPECT_EQ(model.TargetActor, (ActorHost{ogre.Actor, 0}));
  EXPECT_EQ(model.Launch.Entity, w.tower);
  EXPECT_EQ(model.Target.Entity, w.ogre);
  EXPECT_EQ(w.Tier(arrow), 1);
  // Its end operations, each list's first element starting a chain; an unknown name moves nothing.
  EXPECT_EQ(w.List(arrow, model.LaunchSiteOperations), (std::vector<std::string>{"reset 1 y 1 w 0"}));
  EXPECT_EQ(w.List(arrow, model.TargetSiteOperations), (std::vector<std::string>{"reset 1 y 1 w 0", "0 y 0 w 0"}));

  // The final effect's event, stamped with the launching effect, brings the impact at its target.
  Event impact = World::Action(kHit, Target::FromEntity(w.arrow), target, w.arrow);
  impact.LaunchEffectId = kFire;
  {
    const Platform::CapturingLogSink log;
    w.Drain({impact});
    // The impact model takes the action actor's target operations instead of its own; the model
    // controller reports the one the catalog lacks.
    EXPECT_EQ(log.Messages(Platform::LogLevel::Error), (std::vector<std::string>{"Cannot find actor Unknown"}));
  }
  ASSERT_EQ(World::Children(ogre), (std::vector<std::string>{"Boom"}));
  const ActorNode& boom = *ogre.Children[0];
  EXPECT_EQ(w.List(boom, w.Model(boom).HostSiteOperations), (std::vector<std::string>{"1 y 1 w 0"}));
  EXPECT_EQ(World::Children(tower), (std::vector<std::string>{"Flash"}));
  EXPECT_EQ(World::Children(arrow), (std::vector<std::string>{}));
}

TEST(ActionActorMissiles, AMissileWithoutSitesOrWithoutAnActorKeepsFollowingItsUnit) {
  World w;
  w.Unit(w.tower, "Tower");
  ActorNode& arrow = w.Unit(w.arrow, "Arrow");
  // BoltFx names no sites or operations: the arrow stays a plain model on its unit.
  w.Drain({World::Action(kBolt, Target::FromEntity(w.tower), Target::FromLocation({}), w.arrow)});
  EXPECT_EQ(w.Model(arrow).HostType, ModelActorHostType::Single);
  // FireFx at a target unit without an actor: the target end cannot be found.
  w.Drain({World::Action(kFire, Target::FromEntity(w.tower), Target::FromEntity(w.ghost), w.arrow)});
  EXPECT_EQ(w.Model(arrow).HostType, ModelActorHostType::Single);
  // A missile unit without an actor: nothing to hook, nothing fails.
  w.Drain({World::Action(kFire, Target::FromEntity(w.tower), Target::FromLocation({}), w.ghost)});
  EXPECT_EQ(w.Scope(w.ghost), nullptr);
}

TEST(ActionActorBeams, ABeamBetweenTwoActorsIsKeptInTheBeamMapsAndHearsItsTargetGo) {
  World w;
  ActorNode& tower = w.Unit(w.tower, "Tower");
  ActorNode& ogre = w.Unit(w.ogre, "Ogre");
  w.Drain({World::Action(kShoot, Target::FromEntity(w.tower), Target::FromEntity(w.ogre))});
  // ShootRay's beam: not persistent, so in a scope of its own.
  ASSERT_EQ(w.OwnScopes(), (std::vector<std::string>{"Ray"}));
  ASSERT_EQ(w.dispatch->m_beamLaunchTargetMap.size(), 1u);
  ActorNode* beam = w.dispatch->m_beamLaunchTargetMap.begin()->first;
  const ModelActorComponent model = w.Model(*beam);
  EXPECT_EQ(model.HostType, ModelActorHostType::Beam);
  EXPECT_EQ(model.LaunchActor, (ActorHost{tower.Actor, 0}));
  EXPECT_EQ(model.TargetActor, (ActorHost{ogre.Actor, 0}));
  EXPECT_EQ(w.dispatch->m_beamLaunchTargetMap.at(beam), std::make_pair(model.LaunchActor, model.TargetActor));
  EXPECT_EQ(w.dispatch->m_beamLaunchBeamsMap.at(tower.Actor), std::set<ActorNode*>{beam});
  EXPECT_EQ(w.dispatch->m_beamTargetBeamsMap.at(ogre.Actor), std::set<ActorNode*>{beam});
  EXPECT_EQ(w.Tier(*beam), 1);

  // The target's actor is destroyed: the beam is told, and stays until it goes itself.
  ActorScope& ogreScope = *w.Scope(w.ogre);
  ogre.Controller->Destroy(ogreScope, ogre);
  ASSERT_FALSE(beam->PendingEvents.empty());
  EXPECT_EQ(beam->PendingEvents.back().Type, EventType::BeamLostTarget);
  EXPECT_EQ(w.dispatch->m_beamLaunchTargetMap.count(beam), 1u);
}

TEST(ActionActorBeams, APersistentBeamGoesIntoItsEffectsScopeAndNoBeamWithoutATargetActor) {
  World w;
  ActorNode& tower = w.Unit(w.tower, "Tower");
  const Entity effect{20, 1};
  // No actor at the target: no beam at all, and no scope for the effect.
  w.Drain({World::Action(kChannel, Target::FromEntity(w.tower), Target::FromEntity(w.ghost), effect)});
  w.dispatch->RemoveEmptyScopes();
  EXPECT_TRUE(w.dispatch->m_beamLaunchTargetMap.empty());
  EXPECT_EQ(w.Scope(effect), nullptr);

  // To a point: the effect's entity has no scope yet, so its beam starts one in the scope map,
  // where the effect's later events find it.
  w.Drain({World::Action(kChannel, Target::FromEntity(w.tower), Target::FromLocation(FVector(1, 0, 1)), effect)});
  ActorScope* scope = w.Scope(effect);
  ASSERT_NE(scope, nullptr);
  ASSERT_TRUE(scope->Root);
  EXPECT_EQ(scope->Root->Name, "Ray");
  EXPECT_EQ(scope->Source, ActorScopeSource::FromUnit(effect));
  const ModelActorComponent model = w.Model(*scope->Root);
  EXPECT_EQ(model.HostType, ModelActorHostType::Beam);
  EXPECT_EQ(model.LaunchActor, (ActorHost{tower.Actor, tower.HostSites.at("muzzle")}));
  EXPECT_EQ(model.TargetActor, ActorHost{});
  EXPECT_EQ(w.dispatch->m_beamTargetBeamsMap.at(Entity::Null()), std::set<ActorNode*>{scope->Root.get()});
  EXPECT_TRUE(w.List(*scope->Root, model.LaunchSiteOperations).empty());
  EXPECT_EQ(w.List(*scope->Root, model.TargetSiteOperations), (std::vector<std::string>{"reset 1 y 1 w 0"}));
  EXPECT_EQ(w.Tier(*scope->Root), 1);

  // A second beam of the effect hangs in the same scope, under the first.
  w.Drain({World::Action(kChannel, Target::FromEntity(w.tower), Target::FromLocation(FVector(2, 0, 2)), effect)});
  EXPECT_EQ(World::Children(*scope->Root), (std::vector<std::string>{"Ray"}));
  EXPECT_EQ(w.dispatch->m_beamLaunchTargetMap.size(), 2u);
}

// The sample played with the dispatch installed: its action actors are registered under their
// effects, and each ship missile shows its model from the frame of its launch until its impact.
TEST(ActionActorsInTheGame, TheSamplesMissilesAreShownFromLaunchToImpact) {
  const Platform::ScopedDataFolder folder;
  const Platform::CapturingLogSink log;
  const auto level = Simulation::Testing::LoadSample();
  ASSERT_TRUE(level);
  const std::int32_t launchId = level->EffectData->GetEffectId("ShipMissileLaunch");
  ASSERT_NE(launchId, 0);
  Simulation::HeadlessGame game(level, 1234, 1.0f, nullptr, true);
  auto& actors = *game.World().GetExistingPresentationSystem<Simulation::ActorSystem>();
  ActorDispatch dispatch(actors, game.World().PresentationWorld().EntityManager(), {}, nullptr);
  std::vector<Entity> launched;  // this frame's missiles
  dispatch.OnEventDispatched = [&](const Event& e, const ActorScopeKey&) {
    if (e.Type == EventType::ActionCreate && e.EffectId == launchId) launched.push_back(e.SourceEntity);
  };
  actors.SetEventHandler(&dispatch);
  EXPECT_FALSE(dispatch.m_actionActorControllers.at(level->EffectData->GetEffectId("CannonLaunch")).empty());
  EXPECT_FALSE(dispatch.m_actionActorControllers.at(level->EffectData->GetEffectId("CannonImpactSearch")).empty());

  std::map<Entity, int> shownSince;  // missile -> step of its launch
  const int steps = 3000;
  for (int step = 0; step < steps; ++step) {
    launched.clear();
    game.Step();
    for (const Entity missile : launched) {
      const auto it = dispatch.m_actorScopes.find(ActorScopeKey::FromSimulationEntity(missile));
      ASSERT_NE(it, dispatch.m_actorScopes.end()) << missile.ToString();
      EXPECT_TRUE(it->second->Root) << missile.ToString();
      shownSince.emplace(missile, step);
    }
  }
  actors.SetEventHandler(nullptr);
  ASSERT_FALSE(shownSince.empty());
  // Every missile launched long enough before the end has hit and taken its model with it.
  std::size_t landed = 0;
  for (const auto& [missile, step] : shownSince) {
    if (step > steps - 300) continue;
    ++landed;
    const auto it = dispatch.m_actorScopes.find(ActorScopeKey::FromSimulationEntity(missile));
    EXPECT_TRUE(it == dispatch.m_actorScopes.end() || !it->second->Root) << missile.ToString();
  }
  EXPECT_GT(landed, 0u);
}

}  // namespace
}  // namespace VORN::Engine::Presentation
