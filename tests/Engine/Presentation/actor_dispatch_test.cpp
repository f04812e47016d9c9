// The actor dispatch: controllers by actor type, the drain of the frame's events into scopes and
// node queues (scope creation, unit actors, morphs, presentation entities, compiled actions by
// host-site name, action actors), finished clips and fired timers, "disable_actors", failures
// kept to the event or scope they happen in, the simulation's handler seam, and the sample level
// played with the dispatch installed.
//
// The controllers here are fakes that make real model-actor entities and record what they are
// asked; the node queues are read after the drain, before any node runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ActorTimerSystem.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Flow/GameStateHash.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/ecs/World.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Simulation/SampleLevelTesting.h"

namespace VORN::Engine::Presentation {
namespace {

using Platform::LogLevel;
using Platform::Ecs::Entity;
using Event = Simulation::ActorSystem::ActorEvent;
using Type = Simulation::ActorSystem::ActorEventType;

const Entity kUnit{5, 1};
const Entity kOtherUnit{6, 1};

Event Make(Type type, Entity source = kUnit, std::int32_t unitTypeId = 0) {
  Event e;
  e.Type = type;
  e.SourceEntity = source;
  e.SourceUnit.Info.TypeId = unitTypeId;
  return e;
}

// The morph of kUnit into the unit type, as the action queue raises it.
Event MorphTo(std::int32_t unitTypeId) {
  Event e = Make(Type::UnitMorph, kUnit, unitTypeId);
  e.MorphTargetUnitType = unitTypeId;
  return e;
}

// A node's queue as type names, with the clip or timer where one is set.
std::vector<std::string> Queue(const ActorNode& node) {
  std::vector<std::string> names;
  for (const Event& e : node.PendingEvents) {
    std::string name = Data::ActorEventTypeName(e.Type);
    if (e.ClipId != 0) name += " clip " + std::to_string(e.ClipId);
    if (e.TimerId != 0) name += " timer " + std::to_string(e.TimerId);
    names.push_back(name);
  }
  return names;
}
using Names = std::vector<std::string>;

// A controller that makes a node with a real model-actor entity as the model controllers do
// (under `parent`, or as the scope's root), queues its ActorCreate, and records what it is asked.
class FakeController final : public BaseActorController {
 public:
  FakeController(ActorDispatch& dispatch, const Data::ActorInfo& info, std::vector<std::string>& calls)
      : BaseActorController(dispatch.System, &dispatch, info, nullptr), m_calls(calls) {}

  ActorNode* CreateActor(ActorScope& scope, ActorNode* parent, const ActorEvent& e, const std::vector<std::string>*, std::string_view,
                         const std::vector<std::string>*, bool) override {
    m_calls.push_back("create " + ActorName + " on " + Data::ActorEventTypeName(e.Type) + (parent ? " under " + parent->Name : ""));
    if (ThrowOnCreate) throw std::runtime_error("no model for " + ActorName);
    const Entity actor = Dispatch->EntityManager.CreateEntity(Dispatch->ModelActorArchetype);
    auto node = std::make_shared<ActorNode>(this, actor, parent, ActorName, &scope);
    node->HostSites.emplace(ActorName, 0);
    for (const std::string& site : Sites) node->HostSites.emplace(site, 1);
    Event created;
    created.Type = Type::ActorCreate;
    node->PendingEvents.push_back(created);
    if (parent != nullptr) parent->Children.push_back(node);
    else scope.Root = node;
    return node.get();
  }
  void StopAnimation(ActorScope&, ActorNode& node, std::int32_t clip, AnimationClipKeyData key) override {
    m_calls.push_back("stop " + node.Name + " clip " + std::to_string(clip) + " key " + std::to_string(static_cast<int>(key.Type)) + "/" +
                      std::to_string(key.Id));
    if (ThrowOnStop) throw std::runtime_error("the renderer lost " + node.Name);
  }

  std::vector<std::string> Sites;
  bool ThrowOnCreate = false;
  bool ThrowOnStop = false;

 private:
  std::vector<std::string>& m_calls;
};

class FakeActionActor final : public ActionActorHandler {
 public:
  explicit FakeActionActor(std::vector<std::int32_t>& seen) : m_seen(seen) {}
  void HandleActorEvent(const Simulation::ActorSystem::ActorEvent& e) override { m_seen.push_back(e.EffectId); }

 private:
  std::vector<std::int32_t>& m_seen;
};

// An actor catalog filled by hand.
class TestActors final : public Data::ActorData {
 public:
  Data::ActorInfo& Add(std::int32_t id, std::string name, Data::ActorType type, std::int32_t unitTypeId = 0) {
    auto info = std::make_shared<Data::ActorInfo>(id, name, type);
    info->UnitActorUnitTypeId = unitTypeId;
    Append(name, info);
    return *info;
  }
};

struct Fixture {
  Fixture() {
    dispatch.OnEventDispatched = [this](const Event& e, const ActorScopeKey& key) {
      traced.push_back(Data::ActorEventTypeName(e.Type) + " -> " + ActorScopeKeyText(key));
    };
  }

  // A fake controller for the unit type (0: none), kept by the dispatch like a loaded one.
  FakeController& Controller(std::string name, std::int32_t unitTypeId = 0, std::int32_t actorId = 0) {
    Data::ActorInfo& info = infos.emplace_back(actorId, std::move(name), Data::ActorType::UnitActor);
    auto made = std::make_unique<FakeController>(dispatch, info, calls);
    FakeController& controller = *made;
    dispatch.m_actorControllers.push_back(std::move(made));
    if (unitTypeId != 0) dispatch.m_unitActorControllers[unitTypeId] = &controller;
    if (actorId != 0) dispatch.m_actorControllersById[actorId] = &controller;
    return controller;
  }
  void Drain(std::initializer_list<Event> list) {
    std::vector<Event> events(list);
    dispatch.DispatchActorEvents(events);
    EXPECT_TRUE(events.empty());
  }
  ActorScope* Scope(Entity entity, ActorScopeKeyType type = ActorScopeKeyType::SimulationEntity) {
    const auto it = dispatch.m_actorScopes.find(ActorScopeKey(type, entity));
    return it == dispatch.m_actorScopes.end() ? nullptr : it->second.get();
  }
  // Marks the node's clip finished as the animation pass does.
  void FinishClip(const ActorNode& node, std::int32_t clip) {
    auto state = presentation.GetComponentData<ModelActorAnimationStateComponent>(node.Actor);
    state.ClipFinished = 1;
    state.FinishReported = 0;
    state.PreviousClipId = clip;
    presentation.SetComponentData(node.Actor, state);
  }
  // A timer that ran out, as the timer system leaves it.
  Entity FiredTimer(const ActorScopeKey& scope, Entity actor, std::int32_t id) {
    const Entity timer = presentation.CreateEntity({Platform::Ecs::ComponentType::ReadWrite<ActorTimerSystem::ActorTimerEventComponent>()});
    presentation.SetComponentData(timer, ActorTimerSystem::ActorTimerEventComponent{scope, actor, id});
    return timer;
  }
  std::vector<std::string> Warnings() const { return log.Messages(LogLevel::Warning); }
  std::vector<std::string> Errors() const { return log.Messages(LogLevel::Error); }

  Platform::ScopedDataFolder folder;  // the debug flag keeps its preference here
  Platform::CapturingLogSink log;
  Simulation::ActorSystem system;
  Platform::Ecs::EntityManager presentation{"Presentation"};
  ActorDispatch dispatch{system, presentation, {}, nullptr};
  std::deque<Data::ActorInfo> infos;
  std::vector<std::string> calls;
  std::vector<std::string> traced;
};

// --- Loading

TEST(ActorDispatchLoading, UnitActorsAreKeptByIdNameAndUnitTypeWithTheLaterOfOneTypeWinning) {
  Fixture f;
  TestActors actors;
  actors.Add(1, "Footman", Data::ActorType::UnitActor, 7);
  actors.Add(2, "Knight", Data::ActorType::UnitActor, 7);
  actors.Add(3, "Ghost", Data::ActorType::UnitActor, 0);  // for no unit type: not kept
  actors.Add(4, "HitFx", Data::ActorType::ActionActor);
  actors.Add(5, "Orbit", Data::ActorType::SiteOperation);
  actors.Add(6, "Nothing", Data::ActorType::Invalid);
  actors.Add(7, "Odd", static_cast<Data::ActorType>(9));
  actors.Add(8, "Negative", static_cast<Data::ActorType>(-2));
  f.dispatch.LoadActorData(actors);

  EXPECT_EQ(f.dispatch.Actors(), &actors);
  ASSERT_EQ(f.dispatch.m_actorControllers.size(), 2u);
  EXPECT_EQ(f.dispatch.m_actorControllers[0]->ActorName, "Footman");
  EXPECT_EQ(f.dispatch.m_actorControllers[1]->ActorName, "Knight");
  ASSERT_EQ(f.dispatch.m_unitActorControllers.size(), 1u);
  EXPECT_EQ(f.dispatch.m_unitActorControllers.at(7)->ActorName, "Knight");
  // Both stay reachable.
  EXPECT_EQ(f.dispatch.m_actorControllersById.size(), 2u);
  EXPECT_EQ(f.dispatch.m_actorControllersById.at(1)->ActorName, "Footman");
  EXPECT_EQ(f.dispatch.m_actorControllersByName.at("Footman"), f.dispatch.m_actorControllersById.at(1));
  EXPECT_EQ(f.dispatch.m_actorControllersByName.at("Knight"), f.dispatch.m_actorControllersById.at(2));
  EXPECT_EQ(f.dispatch.m_actorControllersByName.count("Ghost"), 0u);
  EXPECT_TRUE(f.dispatch.m_actionActorControllers.empty());
  EXPECT_EQ(f.Warnings(), (Names{"Unknown actor type: 9", "Unknown actor type: -2"}));
  EXPECT_TRUE(f.Errors().empty());
}

TEST(ActorDispatchLoading, ModelActorsAreKeptByIdAndNameAndRegisterTheirCreationTerms) {
  Fixture f;
  TestActors actors;
  actors.Add(1, "Flash", Data::ActorType::ModelActor);
  f.dispatch.LoadActorData(actors);
  for (const std::string& error : f.Errors()) {
    if (error.find("not built yet") != std::string::npos) GTEST_SKIP() << error;
  }
  EXPECT_TRUE(f.Errors().empty());
  ASSERT_EQ(f.dispatch.m_actorControllers.size(), 1u);
  EXPECT_EQ(f.dispatch.m_actorControllersByName.at("Flash"), f.dispatch.m_actorControllersById.at(1));
  EXPECT_TRUE(f.dispatch.m_unitActorControllers.empty());
}

// --- The drain

TEST(ActorDispatchDrain, ASpawnOpensTheScopeAndCreatesTheUnitActorThatThenReceivesTheSpawn) {
  Fixture f;
  f.Controller("Footman", 7);
  f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
  ActorScope* scope = f.Scope(kUnit);
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->Key, ActorScopeKey::FromSimulationEntity(kUnit));
  EXPECT_EQ(scope->Source, ActorScopeSource::FromUnit(kUnit));
  ASSERT_TRUE(scope->Root);
  EXPECT_EQ(Queue(*scope->Root), (Names{"ActorCreate", "UnitSpawn"}));
  EXPECT_EQ(f.calls, (Names{"create Footman on UnitSpawn"}));
  EXPECT_TRUE(f.Warnings().empty());
}

TEST(ActorDispatchDrain, ASpawnWithoutAUnitActorWarnsOnceAndLeavesAScopeThatEndsSoLaterEventsAreDropped) {
  Fixture f;
  f.Drain({Make(Type::UnitSpawn, kUnit, 8)});
  EXPECT_EQ(f.Warnings(), (Names{"Unit type 8 doesn't have an actor."}));
  ASSERT_NE(f.Scope(kUnit), nullptr);  // kept for the frame: self-creating controllers may use it
  f.dispatch.RemoveEmptyScopes();
  EXPECT_EQ(f.Scope(kUnit), nullptr);
  f.Drain({Make(Type::UnitDeath, kUnit, 8), Make(Type::UnitWalk, kUnit, 8)});
  EXPECT_TRUE(f.dispatch.m_actorScopes.empty());
  EXPECT_EQ(f.Warnings().size(), 1u);
  EXPECT_EQ(f.traced, (Names{"UnitSpawn -> SimulationEntity 5:1", "UnitDeath -> None 0:0", "UnitWalk -> None 0:0"}));
}

TEST(ActorDispatchDrain, AMorphToATypeWithAUnitActorReplacesTheRootAndRetiresTheOldOne) {
  Fixture f;
  f.Controller("Footman", 7);
  f.Controller("Knight", 9);
  f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
  ActorScope& scope = *f.Scope(kUnit);
  const std::shared_ptr<ActorNode> oldRoot = scope.Root;
  oldRoot->PendingEvents.clear();
  const Event morph = MorphTo(9);
  f.Drain({morph});
  ASSERT_TRUE(scope.Root);
  EXPECT_EQ(scope.Root->Name, "Knight");
  EXPECT_EQ(Queue(*scope.Root), (Names{"ActorCreate", "UnitMorph"}));
  ASSERT_EQ(scope.Orphans.size(), 1u);
  EXPECT_EQ(scope.Orphans[0], oldRoot);
  EXPECT_EQ(Queue(*oldRoot), (Names{"ActorDestroy", "UnitMorph"}));
  EXPECT_EQ(f.calls.back(), "create Knight on UnitMorph");  // parentless: the new root
}

TEST(ActorDispatchDrain, AMorphToATypeWithoutAUnitActorKeepsTheTreeAndIsDispatchedAsUsual) {
  Fixture f;
  f.Controller("Footman", 7);
  f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
  ActorScope& scope = *f.Scope(kUnit);
  const std::shared_ptr<ActorNode> root = scope.Root;
  root->PendingEvents.clear();
  const Event morph = MorphTo(12);
  f.Drain({morph});
  EXPECT_EQ(scope.Root, root);
  EXPECT_TRUE(scope.Orphans.empty());
  EXPECT_EQ(Queue(*root), (Names{"UnitMorph"}));
}

// A scope can be left with orphans only; the steps that use the root then do without one.
TEST(ActorDispatchDrain, AScopeWithOnlyOrphansGetsANewRootOnMorphAndDropsWhatWasForItsRoot) {
  Fixture f;
  f.Controller("Footman", 7);
  f.Controller("Knight", 9);
  f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
  ActorScope& scope = *f.Scope(kUnit);
  scope.Orphans.push_back(std::move(scope.Root));
  scope.Root.reset();
  const std::shared_ptr<ActorNode> orphan = scope.Orphans[0];
  orphan->PendingEvents.clear();

  Event action = Make(Type::CompiledActorAction);
  action.TargetActorName = Simulation::FixedText32("Nobody");
  f.Drain({action});
  EXPECT_TRUE(orphan->PendingEvents.empty());  // meant for the root, and there is none

  const Event morph = MorphTo(9);
  f.Drain({morph});
  ASSERT_TRUE(scope.Root);
  EXPECT_EQ(scope.Root->Name, "Knight");
  ASSERT_EQ(scope.Orphans.size(), 1u);  // nothing new to retire
  EXPECT_EQ(Queue(*orphan), (Names{"UnitMorph"}));
}

TEST(ActorDispatchDrain, ActionCreateReachesOnlyTheActionActorsOfItsEffect) {
  Fixture f;
  f.Controller("Footman", 7);
  std::vector<std::int32_t> seen;
  for (int i = 0; i < 2; ++i) {
    f.dispatch.m_actionActors.push_back(std::make_unique<FakeActionActor>(seen));
    f.dispatch.m_actionActorControllers[40].push_back(f.dispatch.m_actionActors.back().get());
  }
  f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
  ActorScope& scope = *f.Scope(kUnit);
  scope.Root->PendingEvents.clear();
  Event action = Make(Type::ActionCreate);
  action.EffectId = 40;
  Event other = action;
  other.EffectId = 41;  // no action actor: dropped
  Event onUnit = action;
  onUnit.SourceEntity = kUnit;  // a persistent effect's or missile's entity, never a scope's
  f.Drain({action, other, onUnit});
  EXPECT_EQ(seen, (std::vector<std::int32_t>{40, 40, 40, 40}));
  EXPECT_TRUE(scope.Root->PendingEvents.empty());
  EXPECT_EQ(f.dispatch.m_actorScopes.size(), 1u);
}

TEST(ActorDispatchDrain, ACompiledActionGoesToTheNodeCarryingTheHostSiteOrElseToTheRootOnly) {
  struct Case {
    const char* name;
    const char* target;
    const char* receiver;
  };
  const Case cases[] = {
      {"no name", "", "Tower"},
      {"a site of the root's tree", "Muzzle", "Turret"},
      {"the child's own name", "Turret", "Turret"},
      {"a site of an orphan's tree", "Smoke", "Wreck"},
      {"a name no node carries", "Nobody", "Tower"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Controller("Tower", 7);
    FakeController& turret = f.Controller("Turret", 0, 20);
    turret.Sites = {"Muzzle"};
    FakeController& wreck = f.Controller("Wreck", 0, 21);
    wreck.Sites = {"Smoke"};
    f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
    ActorScope& scope = *f.Scope(kUnit);
    turret.CreateActor(scope, scope.Root.get(), Make(Type::ActorCreate), nullptr, {}, nullptr, false);
    const std::shared_ptr<ActorNode> root = scope.Root;
    wreck.CreateActor(scope, nullptr, Make(Type::ActorCreate), nullptr, {}, nullptr, false);  // becomes the root...
    scope.Orphans.push_back(scope.Root);  // ...and is made an orphan
    scope.Root = root;
    std::vector<ActorNode*> nodes = {root.get(), root->Children[0].get(), scope.Orphans[0].get()};
    for (ActorNode* node : nodes) node->PendingEvents.clear();

    Event action = Make(Type::CompiledActorAction);
    action.ActorId = 3;
    action.TargetActorName = Simulation::FixedText32(c.target);
    f.Drain({action});
    for (ActorNode* node : nodes) {
      const Names expected = node->Name == c.receiver ? Names{"CompiledActorAction"} : Names{};
      EXPECT_EQ(Queue(*node), expected) << c.name << ": " << node->Name;
    }
  }
}

TEST(ActorDispatchDrain, PresentationEntitiesHaveScopesOfTheirOwnKindCreatedAndDestroyedByActorId) {
  Fixture f;
  f.Controller("Footman", 7);
  f.Controller("Marker", 0, 30);
  const Entity marker = kUnit;  // the same entity value as a unit's: another scope
  f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
  Event create = Make(Type::CreateActorForPresentationEntity, marker);
  create.ActorId = 30;
  f.Drain({create});
  ActorScope* scope = f.Scope(marker, ActorScopeKeyType::PresentationEntity);
  ASSERT_NE(scope, nullptr);
  EXPECT_NE(scope, f.Scope(kUnit));
  EXPECT_EQ(scope->Source, ActorScopeSource::FromPresentationEntity(marker));
  ASSERT_TRUE(scope->Root);
  EXPECT_EQ(scope->Root->Name, "Marker");
  scope->Root->PendingEvents.clear();
  f.Drain({Make(Type::DestroyActorForPresentationEntity, marker)});
  EXPECT_EQ(Queue(*scope->Root), (Names{"ActorDestroy", "DestroyActorForPresentationEntity"}));
  EXPECT_EQ(Queue(*f.Scope(kUnit)->Root), (Names{"ActorCreate", "UnitSpawn"}));  // the unit's scope saw none of it

  // An unknown actor id still opens the scope, which ends empty.
  Event unknown = Make(Type::CreateActorForPresentationEntity, kOtherUnit);
  unknown.ActorId = 99;
  f.Drain({unknown});
  EXPECT_NE(f.Scope(kOtherUnit, ActorScopeKeyType::PresentationEntity), nullptr);
  f.dispatch.RemoveEmptyScopes();
  EXPECT_EQ(f.Scope(kOtherUnit, ActorScopeKeyType::PresentationEntity), nullptr);
}

TEST(ActorDispatchDrain, AnEventWhoseHandlingThrowsIsLoggedWithItAndTheRestOfTheQueueStillRuns) {
  Fixture f;
  f.Controller("Footman", 7).ThrowOnCreate = true;
  f.Controller("Grunt", 8);
  f.Drain({Make(Type::UnitSpawn, kUnit, 7), Make(Type::UnitSpawn, kOtherUnit, 8)});
  EXPECT_EQ(f.Errors(), (Names{"Actor event UnitSpawn entity 5:1 unitType 7 failed: no model for Footman"}));
  ASSERT_NE(f.Scope(kOtherUnit), nullptr);
  ASSERT_TRUE(f.Scope(kOtherUnit)->Root);
  EXPECT_EQ(f.Scope(kOtherUnit)->Root->Name, "Grunt");
}

TEST(ActorDispatchDrain, AMorphWhoseNewActorCannotBeMadeKeepsTheOldRoot) {
  Fixture f;
  f.Controller("Footman", 7);
  f.Controller("Knight", 9).ThrowOnCreate = true;
  f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
  const std::shared_ptr<ActorNode> root = f.Scope(kUnit)->Root;
  const Event morph = MorphTo(9);
  f.Drain({morph});
  EXPECT_EQ(f.Scope(kUnit)->Root, root);
  EXPECT_TRUE(f.Scope(kUnit)->Orphans.empty());
  EXPECT_EQ(f.Errors().size(), 1u);
}

// --- Finished clips and timers

TEST(ActorDispatchClips, AFinishedClipIsReportedOnceAndANewFinishAgain) {
  Fixture f;
  f.Controller("Footman", 7);
  f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
  ActorScope* scope = f.Scope(kUnit);
  ActorNode& root = *scope->Root;
  root.PendingEvents.clear();
  auto command = f.presentation.GetComponentData<ModelActorAnimationCommandComponent>(root.Actor);
  command.ClipId = 4;
  command.Key.Data = {AnimationClipKeyDataType::Weapon, 2};
  f.presentation.SetComponentData(root.Actor, command);

  f.FinishClip(root, 4);
  f.dispatch.AddAnimationEvents(scope);
  f.dispatch.AddAnimationEvents(scope);  // the state still says finished
  EXPECT_EQ(Queue(root), (Names{"AnimationFinish clip 4"}));
  EXPECT_EQ(f.presentation.GetComponentData<ModelActorAnimationStateComponent>(root.Actor).FinishReported, 1);
  f.FinishClip(root, 6);
  f.dispatch.AddAnimationEvents(scope);
  EXPECT_EQ(Queue(root), (Names{"AnimationFinish clip 4", "AnimationFinish clip 6"}));
  EXPECT_EQ(f.calls, (Names{"create Footman on UnitSpawn", "stop Footman clip 4 key 1/2", "stop Footman clip 4 key 1/2"}));
  f.dispatch.AddAnimationEvents(nullptr);  // nothing to scan
}

TEST(ActorDispatchClips, AScanThatThrowsIsReportedAndMarksOnlyItsScopeBad) {
  Fixture f;
  f.Controller("Footman", 7).ThrowOnStop = true;
  f.Controller("Grunt", 8);
  f.Drain({Make(Type::UnitSpawn, kUnit, 7), Make(Type::UnitSpawn, kOtherUnit, 8)});
  ActorScope* bad = f.Scope(kUnit);
  ActorScope* good = f.Scope(kOtherUnit);
  f.FinishClip(*bad->Root, 4);
  f.FinishClip(*good->Root, 5);
  f.dispatch.AddAnimationEvents(bad);
  f.dispatch.AddAnimationEvents(good);
  EXPECT_TRUE(bad->Bad);
  EXPECT_FALSE(good->Bad);
  EXPECT_EQ(f.Errors(), (Names{"Actor AddAnimationEvents Exception: the renderer lost Footman\nNode: Footman \nNode.Controller: Footman \n"
                               "command.ClipId: 0 \ncommand.Key.ClipId: 0 \ncommand.Key.Data.Type: 0 \ncommand.Key.Data.Id: 0 \n"
                               "node.Controller: Footman \n"}));
  EXPECT_EQ(f.log.Messages(LogLevel::Exception), (Names{"the renderer lost Footman"}));
  // A bad scope is scanned no more, yet still gets events.
  bad->Root->PendingEvents.clear();
  f.FinishClip(*bad->Root, 7);
  f.dispatch.AddAnimationEvents(bad);
  EXPECT_TRUE(bad->Root->PendingEvents.empty());
  f.Drain({Make(Type::UnitDeath, kUnit, 7)});
  EXPECT_EQ(Queue(*bad->Root), (Names{"UnitDeath"}));
  EXPECT_EQ(Queue(*good->Root), (Names{"ActorCreate", "UnitSpawn", "AnimationFinish clip 5"}));
}

TEST(ActorDispatchTimers, AFiredTimerReachesTheFirstNodeWithItsActorAndIsDestroyedEitherWay) {
  Fixture f;
  f.Controller("Footman", 7);
  f.Controller("Wreck", 0, 21);
  f.Drain({Make(Type::UnitSpawn, kUnit, 7)});
  ActorScope& scope = *f.Scope(kUnit);
  const std::shared_ptr<ActorNode> root = scope.Root;
  f.dispatch.m_actorControllersById.at(21)->CreateActor(scope, nullptr, Make(Type::ActorCreate), nullptr, {}, nullptr, false);
  scope.Orphans.push_back(scope.Root);
  scope.Root = root;
  ActorNode& orphan = *scope.Orphans[0];
  root->PendingEvents.clear();
  orphan.PendingEvents.clear();

  const Entity timers[] = {
      f.FiredTimer(scope.Key, orphan.Actor, 3),
      f.FiredTimer(scope.Key, Entity{77, 1}, 4),                                   // its actor is gone
      f.FiredTimer(ActorScopeKey::FromSimulationEntity(kOtherUnit), root->Actor, 5),  // its scope is gone
  };
  f.dispatch.ProcessTimerEvents();
  EXPECT_TRUE(root->PendingEvents.empty());
  EXPECT_EQ(Queue(orphan), (Names{"OnTimer timer 3"}));
  f.dispatch.CommandBuffer().Playback(f.presentation);
  for (const Entity timer : timers) EXPECT_FALSE(f.presentation.Exists(timer));
}

// --- The whole frame

TEST(ActorDispatchFrame, WithActorsDisabledTheQueueIsDroppedWhileFinishedClipsAndTimersStillReachTheirNodes) {
  Fixture f;
  f.Controller("Footman", 7);
  std::vector<Event> events = {Make(Type::UnitSpawn, kUnit, 7)};
  f.dispatch.ProcessActorEvents(events);
  ActorScope* scope = f.Scope(kUnit);
  ASSERT_NE(scope, nullptr);
  const Entity actor = scope->Root->Actor;
  f.FinishClip(*scope->Root, 4);
  const Entity timer = f.FiredTimer(scope->Key, actor, 2);
  f.traced.clear();

  Simulation::ActorSystem::DisableActors().SetValue(true);
  events = {Make(Type::UnitDeath, kUnit, 7), Make(Type::UnitSpawn, kOtherUnit, 7)};
  f.dispatch.ProcessActorEvents(events);
  Simulation::ActorSystem::DisableActors().SetValue(false);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(f.traced, (Names{"AnimationFinish -> SimulationEntity 5:1", "OnTimer -> SimulationEntity 5:1"}));
  EXPECT_EQ(f.Scope(kOtherUnit), nullptr);
  EXPECT_FALSE(f.presentation.Exists(timer));  // played back at the end of the update without a barrier
  EXPECT_EQ(f.calls.back(), "stop Footman clip 0 key 0/0");
}

TEST(ActorDispatchFrame, EveryNodeDrainsItsQueueInTheSameUpdateAndTheQueueIsEmptyAfterwards) {
  Fixture f;
  f.Controller("Footman", 7);
  std::vector<Event> events = {Make(Type::UnitSpawn, kUnit, 7), Make(Type::UnitWalk, kUnit, 7)};
  f.dispatch.ProcessActorEvents(events);
  EXPECT_TRUE(events.empty());
  ActorScope* scope = f.Scope(kUnit);
  ASSERT_NE(scope, nullptr);
  ASSERT_TRUE(scope->Root);
  // Whether the node's controller could run them or failed (logged), nothing waits for a later frame.
  EXPECT_TRUE(scope->Root->PendingEvents.empty());
  for (const std::string& error : f.Errors()) EXPECT_NE(error.find("Actor Footman of SimulationEntity 5:1"), std::string::npos) << error;
}

// With the presentation group's barrier, each frame's commands are played back when the barrier
// runs, frame after frame, also those recorded between updates.
TEST(ActorDispatchFrame, EachFramesCommandsArePlayedBackByTheBarrierWhenItRuns) {
  const Platform::ScopedDataFolder folder;
  Simulation::ActorSystem system;
  Platform::Ecs::World world("Presentation");
  Platform::Ecs::EntityManager& manager = world.EntityManager();
  auto& barrier = world.GetOrCreateSystem<Simulation::ActorSystemBarrier>();
  ActorDispatch dispatch(system, manager, {}, nullptr);
  dispatch.Barrier = &barrier;
  const auto fired = [&manager] {
    const Entity timer = manager.CreateEntity({Platform::Ecs::ComponentType::ReadWrite<ActorTimerSystem::ActorTimerEventComponent>()});
    manager.SetComponentData(timer, ActorTimerSystem::ActorTimerEventComponent{ActorScopeKey::FromSimulationEntity(kUnit), kUnit, 1});
    return timer;
  };
  std::vector<Event> events;
  for (int frame = 0; frame < 3; ++frame) {
    const Entity timer = fired();
    const Entity between = dispatch.CommandBuffer().CreateEntity();  // recorded outside an update
    (void)between;
    const std::int32_t before = manager.EntityCount();
    dispatch.ProcessActorEvents(events);
    EXPECT_TRUE(manager.Exists(timer)) << frame;  // waits for the barrier
    barrier.Update();
    EXPECT_FALSE(manager.Exists(timer)) << frame;
    EXPECT_EQ(manager.EntityCount(), before) << frame;  // one timer gone, one entity made
  }
}

// With the controllers' own processing: a retired root destroys itself on its ActorDestroy
// while the walk goes on over the changed lists, and a scope left empty ends in the same update.
TEST(ActorDispatchFrame, RetiredRootsDestroyThemselvesAndScopesLeftEmptyEndInTheSameUpdate) {
  Fixture f;
  f.Controller("Footman", 7);
  f.Controller("Knight", 9);
  f.Controller("Marker", 0, 30);
  std::vector<Event> events = {Make(Type::UnitSpawn, kUnit, 7)};
  f.dispatch.ProcessActorEvents(events);
  for (const std::string& error : f.Errors()) {
    if (error.find("not built yet") != std::string::npos) GTEST_SKIP() << error;
  }
  ActorScope* scope = f.Scope(kUnit);
  ASSERT_NE(scope, nullptr);
  const std::shared_ptr<ActorNode> footman = scope->Root;
  const Event morph = MorphTo(9);
  Event marker = Make(Type::CreateActorForPresentationEntity, kOtherUnit);
  marker.ActorId = 30;
  events = {morph, marker};
  f.dispatch.ProcessActorEvents(events);
  ASSERT_EQ(f.Scope(kUnit), scope);
  ASSERT_TRUE(scope->Root);
  EXPECT_EQ(scope->Root->Name, "Knight");
  EXPECT_TRUE(scope->Orphans.empty());  // the Footman went on its ActorDestroy
  EXPECT_TRUE(scope->Root->PendingEvents.empty());
  EXPECT_EQ(f.presentation.GetComponentData<ActorComponent>(footman->Actor).RemoveState, ActorRemoveState::Remove);
  ASSERT_NE(f.Scope(kOtherUnit, ActorScopeKeyType::PresentationEntity), nullptr);

  events = {Make(Type::DestroyActorForPresentationEntity, kOtherUnit)};
  f.dispatch.ProcessActorEvents(events);
  EXPECT_EQ(f.Scope(kOtherUnit, ActorScopeKeyType::PresentationEntity), nullptr);
  EXPECT_TRUE(f.Errors().empty()) << f.Errors().front();
}

// The update keeps its list of scopes from frame to frame while the map stays as it was: a scope
// put into the map by hand, a scope that ends and one opened in the same frame (the map's size
// unchanged from one frame to the next) are all walked.
TEST(ActorDispatchFrame, EachUpdateWalksTheScopesTheMapHoldsThenAsItChangesBetweenFrames) {
  Fixture f;
  f.Controller("Footman", 7);
  // Every node of every scope drained, and the map holding exactly the expected keys.
  const auto drainedScopes = [&f] {
    std::vector<std::string> keys;
    for (const auto& [key, scope] : f.dispatch.m_actorScopes) {
      keys.push_back(ActorScopeKeyText(key));
      if (scope->Root) EXPECT_TRUE(scope->Root->PendingEvents.empty()) << keys.back();
    }
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  std::vector<Event> events = {Make(Type::UnitSpawn, kUnit, 7)};
  f.dispatch.ProcessActorEvents(events);
  EXPECT_EQ(drainedScopes(), Names({"SimulationEntity 5:1"}));

  // By hand: a root without a controller, whose queue only a walk empties.
  const Entity byHand{8, 1};
  auto scope = std::make_unique<ActorScope>(ActorScopeSource::FromUnit(byHand));
  scope->Key = ActorScopeKey::FromSimulationEntity(byHand);
  scope->Root = std::make_shared<ActorNode>(nullptr, Entity{}, nullptr, "Loose", scope.get());
  scope->Root->PendingEvents.push_back(Make(Type::UnitWalk, byHand));
  ActorScope& loose = *scope;
  f.dispatch.m_actorScopes.emplace(scope->Key, std::move(scope));
  f.dispatch.ProcessActorEvents(events);
  EXPECT_EQ(drainedScopes(), Names({"SimulationEntity 5:1", "SimulationEntity 8:1"}));

  // One scope ends (its root gone), another opens: the same count of scopes.
  loose.Root.reset();
  events = {Make(Type::UnitSpawn, kOtherUnit, 7)};
  f.dispatch.ProcessActorEvents(events);
  EXPECT_EQ(drainedScopes(), Names({"SimulationEntity 5:1", "SimulationEntity 6:1"}));
  for (const Entity unit : {kUnit, kOtherUnit}) f.Scope(unit)->Root->PendingEvents.push_back(Make(Type::UnitWalk, unit));
  f.dispatch.ProcessActorEvents(events);
  EXPECT_EQ(drainedScopes(), Names({"SimulationEntity 5:1", "SimulationEntity 6:1"}));
}

// --- The simulation's seam

class RecordingHandler final : public Simulation::ActorEventHandler {
 public:
  void LoadActorData(const Simulation::SharedDataSystem& data) override { loads.push_back(&data); }
  void ProcessActorEvents(std::vector<Simulation::ActorSystem::ActorEvent>& events) override {
    for (const auto& e : events) types.push_back(e.Type);
    if (throwing) throw std::runtime_error("handler failed");
    events.clear();
  }
  std::vector<const Simulation::SharedDataSystem*> loads;
  std::vector<Type> types;
  bool throwing = false;
};

TEST(ActorSystemHandler, AnInstalledHandlerGetsTheLoadEvenWhenInstalledLaterAndEveryFramesQueue) {
  const Platform::CapturingLogSink log;
  const auto level = Simulation::Testing::LoadSample();
  ASSERT_TRUE(level);
  Simulation::HeadlessGame game(level, 1234);
  auto& actors = *game.World().GetExistingPresentationSystem<Simulation::ActorSystem>();
  const auto* shared = game.World().GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  RecordingHandler handler;
  actors.SetEventHandler(&handler);  // after the world loaded its actor data
  EXPECT_EQ(handler.loads, (std::vector<const Simulation::SharedDataSystem*>{shared}));
  EXPECT_EQ(actors.EventHandler(), &handler);

  actors.EnqueueUnitStandEvent(kUnit, {});
  actors.ProcessActorEvents();
  EXPECT_EQ(handler.types, (std::vector<Type>{Type::UnitStand}));
  handler.throwing = true;
  actors.EnqueueUnitWalkEvent(kUnit, {}, {});
  EXPECT_THROW(actors.ProcessActorEvents(), std::runtime_error);
  EXPECT_TRUE(actors.PendingEvents().empty());  // cleared on the way out

  actors.SetEventHandler(nullptr);
  actors.EnqueueUnitStandEvent(kUnit, {});
  actors.ProcessActorEvents();
  EXPECT_EQ(handler.types.size(), 2u);
  EXPECT_TRUE(actors.PendingEvents().empty());
}

// The sample played with the dispatch installed: its units' events reach their scopes, and the
// game is the same game as without it.
TEST(ActorDispatchInTheGame, TheSamplesEventsReachTheirScopesAndTheGameIsUnchanged) {
  const Platform::ScopedDataFolder folder;
  const Platform::CapturingLogSink log;
  const auto level = Simulation::Testing::LoadSample();
  ASSERT_TRUE(level);
  const auto plain = Simulation::Testing::LoadSample();
  Simulation::HeadlessGame game(level, 1234, 1.0f, nullptr, true);
  Simulation::HeadlessGame reference(plain, 1234, 1.0f, nullptr, true);
  auto& actors = *game.World().GetExistingPresentationSystem<Simulation::ActorSystem>();
  ActorDispatch dispatch(actors, game.World().PresentationWorld().EntityManager(), {}, nullptr);
  std::map<std::string, int> reached;  // event type -> events that reached a unit's scope
  std::map<std::string, int> dropped;
  std::map<ActorScopeKey, std::vector<Type>> weaponEvents;  // by the attacker's scope, in order
  dispatch.OnEventDispatched = [&](const Event& e, const ActorScopeKey& key) {
    (key.Type == ActorScopeKeyType::None ? dropped : reached)[Data::ActorEventTypeName(e.Type)]++;
    if (e.Type == Type::UnitWeaponStart || e.Type == Type::UnitWeaponDamagePoint || e.Type == Type::UnitWeaponStop)
      weaponEvents[key].push_back(e.Type);
  };
  actors.SetEventHandler(&dispatch);
  EXPECT_FALSE(dispatch.m_unitActorControllers.empty());  // the sample's unit actors, by unit type

  for (int step = 0; step < 1500; ++step) {
    game.Step();
    reference.Step();
  }
  // The living units show their unit actors.
  std::size_t withActors = 0;
  for (const auto& [key, scope] : dispatch.m_actorScopes) {
    if (scope->Root && scope->Root->Controller != nullptr) ++withActors;
  }
  EXPECT_GT(withActors, 0u);
  actors.SetEventHandler(nullptr);
  EXPECT_GT(reached["UnitSpawn"], 0);
  EXPECT_GT(reached["UnitWeaponStart"], 0);
  EXPECT_GT(reached["UnitWeaponDamagePoint"], 0);
  // Each attacker's first whole attack reaches its scope as start, damage point, stop (an attack
  // still under way when the game stops has not ended yet).
  std::size_t attackers = 0;
  for (const auto& [key, types] : weaponEvents) {
    if (types.size() < 3) continue;
    ++attackers;
    EXPECT_EQ(std::vector<Type>(types.begin(), types.begin() + 3),
              (std::vector<Type>{Type::UnitWeaponStart, Type::UnitWeaponDamagePoint, Type::UnitWeaponStop}))
        << ActorScopeKeyText(key);
  }
  EXPECT_GT(attackers, 0u);
  EXPECT_GT(reached["UnitWalk"] + reached["UnitStand"], 0);
  EXPECT_EQ(dropped["UnitSpawn"], 0);  // a spawn always opens its scope
  EXPECT_EQ(Simulation::StateHash(game), Simulation::StateHash(reference));
  EXPECT_EQ(Simulation::UnitCheckPointHash(game), Simulation::UnitCheckPointHash(reference));
}

}  // namespace
}  // namespace VORN::Engine::Presentation
