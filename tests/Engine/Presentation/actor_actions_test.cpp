// The actor actions run at a node: destroy and create, messages and custom events, timers,
// aliases and variables, and the command values they leave on the model entities of a real
// presentation entity manager (tint, team colour, outline, mesh effects, visibility, scale), with
// the camera shake and the log lines. Timers and site operations go through the timer system and
// the site-operation lists; where those are not built in this tree the tests that need them skip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Animation/Recording/RecordingManagers.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/ActorTimerSystem.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Presentation/Sound/SoundManager.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "platform/build/Build.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "proto/support/Json.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::CapturingLogSink;
using Platform::LogLevel;
using Platform::Ecs::Entity;
using Type = Data::ActorEventType;
using Event = Simulation::ActorSystem::ActorEvent;
using Actions = google::protobuf::RepeatedPtrField<BaseActorController::ActorAction>;
using ResourceType = Data::ActorResourceType;

// Runs `statement`; a part of the actor presentation that is not built in this tree skips the test.
#define RUN_OR_SKIP(statement)                                                                 \
  try {                                                                                        \
    statement;                                                                                 \
  } catch (const std::logic_error& error) {                                                    \
    if (std::string_view(error.what()).find("not built yet") == std::string_view::npos) throw; \
    GTEST_SKIP() << error.what();                                                              \
  }

// One recorded PlayAnimation call. The defaulted equality lets a test compare the whole sequence
// of calls at once, so order and count are checked along with the values.
struct Play {
  std::int32_t clip;
  FP speed;
  FP duration;
  bool useRealTimer;
  friend bool operator==(const Play&, const Play&) = default;
};

// One recorded CreateActor call, with the pointers it received turned into values so that a test
// can compare them after the call has returned.
struct Creation {
  const ActorNode* parent;
  std::vector<std::string> aliases;
  std::string site;
  // Empty when the call passed a null pointer, which is told apart from a list that was passed but
  // holds no names. For the aliases above, null and an empty list are both recorded as an empty
  // vector.
  std::optional<std::vector<std::string>> siteOperations;
  bool detached;
  friend bool operator==(const Creation&, const Creation&) = default;
};

// A controller whose actors are model entities of the dispatch's archetype; it records the
// animation requests, creations and destructions that reach it.
class ActionController final : public BaseActorController {
 public:
  ActionController(Simulation::ActorSystem& system, ActorDispatch& dispatch, const Data::ActorInfo& info)
      : BaseActorController(system, &dispatch, info, nullptr) {}

  // Builds a node on a real entity of the dispatch's model archetype, so that the components the
  // actions write to exist. The node goes under its parent if it has one, else becomes the scope's
  // root if there is none yet, else joins the orphans. The tree owns the node: the returned
  // reference lasts as long as the node stays linked there.
  ActorNode& MakeNode(ActorScope& scope, ActorNode* parent, const std::string& name, ResourceType type = ResourceType::GpuAnimation) {
    const Entity entity = Dispatch->EntityManager.CreateEntity(Dispatch->ModelActorArchetype);
    // The resource type is what the mesh effect actions go by when they accept or ignore a model,
    // so it has to be on the entity before actions run.
    ActorComponent actor;
    actor.AnimationType = type;
    Dispatch->EntityManager.SetComponentData(entity, actor);
    auto node = std::make_shared<ActorNode>(this, entity, parent, name, &scope);
    // The node answers to its own name as a host site with index 0.
    node->HostSites.emplace(name, 0);
    if (parent != nullptr) {
      parent->Children.push_back(node);
    } else if (!scope.Root) {
      // The first parentless node of a scope is its root. The fixture makes "Hero" first, so a
      // test that passes a null parent later gets an orphan.
      scope.Root = node;
    } else {
      scope.Orphans.push_back(node);
    }
    return *node;
  }

  ActorNode* CreateActor(ActorScope& scope, ActorNode* parent, const ActorEvent&, const std::vector<std::string>* aliases,
                         std::string_view siteName, const std::vector<std::string>* siteOperationNames, bool detached) override {
    // The arguments are recorded before the node is made, so a creation shows up here exactly as
    // it was asked for.
    Creations.push_back({parent, aliases ? *aliases : std::vector<std::string>{}, std::string(siteName),
                         siteOperationNames ? std::optional(*siteOperationNames) : std::nullopt, detached});
    // The new node takes the controller's own actor name, so a child made through the "Spark"
    // controller is called "Spark" whichever node the action ran at.
    return &MakeNode(scope, parent, ActorName);
  }
  // Leaves the node linked and its entity alive, so a test can still look at a node, or run
  // actions at it again, after its destroy was recorded.
  void Destroy(ActorScope&, ActorNode& node) override { Destroyed.push_back(&node); }
  // The clip key data is not kept; a Play holds the clip, the final speed, the duration and the
  // timer choice.
  void PlayAnimation(ActorScope&, ActorNode&, std::int32_t clip, AnimationClipKeyData, FP speedMultiplier, FP animationDuration,
                     bool useRealTimer) override {
    Plays.push_back({clip, speedMultiplier, animationDuration, useRealTimer});
  }
  void SetWalkAnimation(ActorNode&, std::int32_t clip) override { WalkClips.push_back(clip); }

  // Writes the two base class fields that the animation actions read, so a test can fix the speed
  // factor and the duration without first matching an event.
  void SetLastMatched(FP speedFactor, FP duration) {
    m_lastMatchedEventAnimationSpeedMultiplierFactor = speedFactor;
    m_lastMatchedEventAnimationDuration = duration;
  }

  std::vector<Play> Plays;
  std::vector<Creation> Creations;
  std::vector<const ActorNode*> Destroyed;
  std::vector<std::int32_t> WalkClips;
};

// Stands where the camera would be in the action services and keeps the shakes in call order.
// Exact float equality is enough, as the expected values are the same literals the actions carry
// or default to.
class RecordingCamera final : public ICameraShake {
 public:
  struct Call {
    float duration, strength;
    std::int32_t vibrato;
    friend bool operator==(const Call&, const Call&) = default;
  };
  void Shake(float duration, float strength, std::int32_t vibrato) override { Shakes.push_back({duration, strength, vibrato}); }
  std::vector<Call> Shakes;
};

// A parse failure is reported with the offending text but does not stop the test: the action is
// returned as far as it was filled. A function that returns a value cannot use the ASSERT macros.
BaseActorController::ActorAction ActionFromJson(std::string_view json) {
  BaseActorController::ActorAction action;
  const Proto::JsonResult result = Proto::ParseJson(json, action);
  EXPECT_TRUE(result.ok()) << result.message << " in " << json;
  return action;
}

// An event with just its type set; the remaining fields keep their defaults, and a test fills in
// those it needs.
Event Make(Type type) {
  Event e;
  e.Type = type;
  return e;
}

// One scope whose root is a "Hero" GPU model; nodes are added in the tests.
struct Fixture {
  // The position of a name in this list is the effect id the tests expect: Glow 0, Stealth 1,
  // Frozen 2. The two controllers are entered by name so that a create action can find them; a
  // name such as "Ghost" is not there and fails the lookup.
  Fixture() {
    gpu.SetMeshEffectNames({"Glow", "Stealth", "Frozen"});
    dispatch.ActionServices.Camera = &camera;
    dispatch.m_actorControllersByName.emplace("Hero", &hero);
    dispatch.m_actorControllersByName.emplace("Spark", &spark);
  }

  // Runs the actions (JSON, one per entry) at `node`; true when the node was destroyed.
  bool Run(ActorNode& node, std::initializer_list<std::string_view> json, const Event& e = Make(Type::UnitSpawn)) {
    // The actions run through the hero controller even when the node is another one, so controller
    // messages begin with "Hero". The context is the fixture's and lives on between calls, so
    // counts kept in it add up over several runs.
    Actions actions;
    for (std::string_view one : json) *actions.Add() = ActionFromJson(one);
    return hero.RunActions(scope, node, e, actions, context);
  }

  // Returns a copy of the component as it is now. After another Run a test has to call this again
  // to see the new values.
  ModelActorMiscCommandComponent Misc(const ActorNode& node) const {
    return entities.GetComponentData<ModelActorMiscCommandComponent>(node.Actor);
  }
  ModelActorComponent Model(const ActorNode& node) const { return entities.GetComponentData<ModelActorComponent>(node.Actor); }

  // The order of the members matters, since they are initialized from top to bottom: the dispatch
  // takes the system, the entity manager and the GPU manager, the controllers take the dispatch,
  // and the root node needs both a controller and the scope.
  Simulation::ActorSystem system;
  Platform::Ecs::EntityManager entities;
  ZQ_AnimationSystem::RecordingGpuAnimationManager gpu;
  ActorDispatch dispatch{system, entities, ActorRenderers{&gpu}, nullptr};
  RecordingCamera camera;
  Data::ActorInfo heroInfo{1, "Hero", Data::ActorType::ModelActor};
  Data::ActorInfo sparkInfo{2, "Spark", Data::ActorType::ModelActor};
  ActionController hero{system, dispatch, heroInfo};
  ActionController spark{system, dispatch, sparkInfo};
  ActorScope scope{ActorScopeSource::FromUnit({4, 1})};
  // Made while the members are being initialized, so each test starts with a root named "Hero"
  // that has no children.
  ActorNode& root = hero.MakeNode(scope, nullptr, "Hero");
  BaseActorController::ActionContext context;
  // Last in the list, so it starts after the other members are built, and the tests find the
  // messages of their own actions in it.
  CapturingLogSink logs;
};

// A destroy without an actor name acts at once on the running node, and RunActions returns true.
// The actions that follow must not touch a node that is gone.
TEST(ActorActions, DestroyingTheCurrentNodeStopsTheRestOfTheList) {
  Fixture f;
  EXPECT_TRUE(f.Run(f.root, {R"({"destroy": {}})", R"({"playAnimation": {"clipId": 5}})"}));
  EXPECT_EQ(f.hero.Destroyed, std::vector<const ActorNode*>{&f.root});
  EXPECT_TRUE(f.hero.Plays.empty());

  // Actions before the destroy have run; the list after it has not.
  Fixture g;
  EXPECT_TRUE(g.Run(g.root, {R"({"setWalkAnimation": {"clipId": 7}})", R"({"destroy": {}})", R"({"setWalkAnimation": {"clipId": 8}})"}));
  EXPECT_EQ(g.hero.WalkClips, std::vector<std::int32_t>{7});
}

// Destroying by name differs from destroying the running node: it queues an event on the node
// found, and the list goes on.
TEST(ActorActions, DestroyByNameQueuesOneActorDestroyOnTheFirstNodeOfThatOwnName) {
  Fixture f;
  ActorNode& weapon = f.hero.MakeNode(f.scope, &f.root, "Weapon");
  // The order of these nodes decides the match. The search goes depth first, so the "Muzzle" under
  // the weapon, two levels down, comes before the one that hangs directly on the root.
  ActorNode& nested = f.hero.MakeNode(f.scope, &weapon, "Muzzle");
  ActorNode& later = f.hero.MakeNode(f.scope, &f.root, "Muzzle");
  ActorNode& orphan = f.hero.MakeNode(f.scope, nullptr, "Muzzle");
  // A host-site name does not count: only the node's own name does.
  f.root.HostSites.emplace("Gun", 0);

  // False, because the running node itself was not destroyed. The names "Gun" and "Nobody" match
  // no node and are passed over, and the walk animation after them is still set.
  EXPECT_FALSE(f.Run(f.root, {R"({"destroy": {"actor": "Muzzle"}})", R"({"destroy": {"actor": "Gun"}})",
                              R"({"destroy": {"actor": "Nobody"}})", R"({"setWalkAnimation": {"clipId": 3}})"}));
  EXPECT_TRUE(f.hero.Destroyed.empty());  // only when the receiver drains its queue
  ASSERT_EQ(nested.PendingEvents.size(), 1u);
  EXPECT_EQ(nested.PendingEvents.front().Type, Type::ActorDestroy);
  EXPECT_EQ(nested.PendingEvents.front().EventId, 0);
  EXPECT_TRUE(later.PendingEvents.empty());
  EXPECT_TRUE(orphan.PendingEvents.empty());
  EXPECT_TRUE(f.root.PendingEvents.empty());
  EXPECT_EQ(f.hero.WalkClips, std::vector<std::int32_t>{3});

  // With no match in the root's tree, the orphans' trees are searched.
  f.Run(f.root, {R"({"destroy": {"actor": "Weapon"}})"});
  EXPECT_EQ(weapon.PendingEvents.size(), 1u);
  // Takes away the subtrees that held the other two nodes called "Muzzle", so that the orphan is
  // the one left to find. The references weapon, nested and later must not be used after this
  // line, since the tree owned their nodes.
  f.root.Children.clear();
  f.Run(f.root, {R"({"destroy": {"actor": "Muzzle"}})"});
  EXPECT_EQ(orphan.PendingEvents.size(), 1u);
}

// The four actions cover a creation with a site and aliases, one with site operations, one without
// an actor name and one with a name that no controller has.
TEST(ActorActions, CreateMakesAChildOfTheRunningNodeThroughTheNamedController) {
  Fixture f;
  ActorNode& weapon = f.hero.MakeNode(f.scope, &f.root, "Weapon");
  f.Run(weapon,
        {R"({"create": {"actor": "Spark", "hostSite": "muzzle", "aliases": ["a", "b"]}})",
         R"({"create": {"actor": "Spark", "hostSiteOperations": ["Lift"]}})", R"({"create": {}})", R"({"create": {"actor": "Ghost"}})"});
  // The first action names no site operations and so passes a null pointer, recorded as nullopt.
  // The second names no site and no aliases, which arrive as an empty name and an empty list.
  const std::vector<Creation> expected = {{&weapon, {"a", "b"}, "muzzle", std::nullopt, false},
                                          {&weapon, {}, "", std::vector<std::string>{"Lift"}, false}};
  EXPECT_EQ(f.spark.Creations, expected);
  EXPECT_TRUE(f.hero.Creations.empty());  // the empty actor belongs to the creation terms
  ASSERT_EQ(weapon.Children.size(), 2u);
  EXPECT_EQ(weapon.Children[0]->Name, "Spark");
  // The unknown actor is reported under the name of the controller that runs the actions, not of
  // the weapon node. The action without an actor name reports nothing.
  EXPECT_EQ(f.logs.Messages(LogLevel::Error), std::vector<std::string>{"Hero: Cannot find actor type Ghost when trying to create it."});
}

// The speed is (1 + matched factor) * (1 + additive factor). With the matched factor 0.5 this
// gives 1.5 * 2 = 3, 1.5 * 1 = 1.5 and 1.5 * 0.5 = 0.75.
TEST(ActorActions, PlayAnimationCombinesTheMatchedSpeedFactorWithTheAdditiveFactor) {
  Fixture f;
  f.hero.SetLastMatched(FP(0.5), FP(2));
  f.Run(f.root, {R"({"playAnimation": {"clipId": 4, "speedAdditiveFactor": 1.0, "useRealTimer": true}})", R"({"playAnimation": {}})",
                 R"({"playAnimationWithDuration": {"clipId": 6, "speedAdditiveFactor": -0.5, "clipDuration": 0.25}})"});
  // The plain actions take the matched duration of 2, while playAnimationWithDuration brings its
  // own 0.25. A clip that is not set is clip 0.
  const std::vector<Play> expected = {{4, FP(3), FP(2), true}, {0, FP(1.5), FP(2), false}, {6, FP(0.75), FP(0.25), false}};
  EXPECT_EQ(f.hero.Plays, expected);
}

// Ids belong to names and the count belongs to timers: two timers called "tick" share an id but
// count as two.
TEST(ActorActions, TimersKeepOneIdPerNameAndWarnWhenOneTimerEventStartsSeveral) {
  Fixture f;
  const auto warnings = [&] { return f.logs.Messages(LogLevel::Warning); };
  RUN_OR_SKIP(f.Run(f.root,
                    {R"({"createTimer": {"name": "tick", "duration": 1}})", R"({"createTimer": {"name": "tick", "duration": 2}})",
                     R"({"createTimer": {"name": "tock"}})"},
                    Make(Type::OnTimer)));
  // Counts the creations of this one event, repeated names included. The first timer brings no
  // warning; the second and the third each bring one with the count so far.
  EXPECT_EQ(f.context.NewTimerCount, 3);
  EXPECT_EQ(
      warnings(),
      (std::vector<std::string>{
          "One OnTimer event on Hero has created 2 new timers! This may lead to exponentially increasing number of timers in the system.",
          "One OnTimer event on Hero has created 3 new timers! This may lead to exponentially increasing number of timers in the "
          "system."}));
  // The second "tick" took no new id, so the last id handed out is the 2 of "tock".
  EXPECT_EQ(f.root.LastTimerId, 2);
  EXPECT_EQ(f.root.TimerNameToIds.at("tick"), 1);
  EXPECT_EQ(f.root.TimerNameToIds.at("tock"), 2);
  EXPECT_EQ(f.root.TimerIdToNames.at(1), "tick");

  // Three timer entities: the two named "tick" share id 1.
  f.dispatch.CommandBuffer().Playback(f.entities);
  // The timers are created through the command buffer, so their entities can be found only after
  // the playback above.
  auto query = f.entities.CreateEntityQuery<ActorTimerSystem::ActorTimerComponent>();
  std::vector<std::int32_t> ids;
  for (const Entity timer : query.ToEntityArray())
    ids.push_back(f.entities.GetComponentData<ActorTimerSystem::ActorTimerComponent>(timer).Id);
  // Sorted because the test does not rely on the order in which the query returns the entities.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 1, 2}));

  // The same actions for another event warn of nothing; removing an unknown name does nothing.
  Fixture g;
  // Runs with the default UnitSpawn event, for which two new timers are no cause for a warning.
  RUN_OR_SKIP(g.Run(
      g.root, {R"({"createTimer": {"name": "tick"}})", R"({"createTimer": {"name": "tick"}})", R"({"removeTimer": {"name": "never"}})"}));
  EXPECT_TRUE(g.logs.Messages(LogLevel::Warning).empty());
  // Just "tick": looking up "never" for the removal did not give that name an id.
  EXPECT_EQ(g.root.TimerNameToIds.size(), 1u);
}

// A label's id is given out by the node whose colour changes, counting from 1, and 0 means no
// label.
TEST(ActorActions, TintColourLabelsArePerTargetNodeAndClearingKnowsOnlyThoseLabels) {
  Fixture f;
  ActorNode& weapon = f.hero.MakeNode(f.scope, &f.root, "Weapon");
  struct Case {
    const char* name;
    const char* json;
    std::int32_t labelId;
    std::int32_t priority;
  };
  // The cases run in this order on one fixture and depend on it: "hit" must get 1 before "freeze"
  // gets 2, and the last case finds "hit" already known. Leaving the priority label out altogether
  // gives priority 50, whereas a label without a priority gives 0.
  const Case cases[] = {
      {"no priority label: priority 50, label 0", R"({"setTintColor": {"color": {"r": 255, "g": 51}}})", 0, 50},
      {"an empty label is label 0 with its priority",
       R"({"setTintColor": {"color": {"r": 255, "g": 51}, "priorityLabel": {"priority": 7}}})", 0, 7},
      {"a first label gets 1 (priority unset: 0)", R"({"setTintColor": {"color": {"r": 255, "g": 51}, "priorityLabel": {"label": "hit"}}})",
       1, 0},
      {"a second label gets 2", R"({"setTintColor": {"color": {"r": 255, "g": 51}, "priorityLabel": {"label": "freeze", "priority": 80}}})",
       2, 80},
      {"the first label again keeps 1",
       R"({"setTintColor": {"color": {"r": 255, "g": 51}, "priorityLabel": {"label": "hit", "priority": 60}}})", 1, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.Run(f.root, {c.json});
    const auto misc = f.Misc(f.root);
    EXPECT_TRUE(misc.SetTintColor);
    // Channels are divided by 255: 255 becomes 1 and 51 becomes 0.2. The blue left out is 0, while
    // the alpha left out is 1.
    EXPECT_EQ(misc.Color, (ActorColor{1.0f, 0.2f, 0.0f, 1.0f}));
    EXPECT_EQ(misc.TintColorLabelId, c.labelId);
    EXPECT_EQ(misc.TintColorPriority, c.priority);
  }
  // The labels are the target's: a label first used on the weapon is 1 there.
  f.Run(f.root, {R"({"setTintColor": {"actor": "Weapon", "color": {"b": 255}, "priorityLabel": {"label": "freeze"}}})"});
  // The root knows "freeze" as 2, but the weapon had no labels yet and starts its own count at 1.
  EXPECT_EQ(f.Misc(weapon).TintColorLabelId, 1);
  EXPECT_FALSE(f.Misc(f.root).ClearTintColor);

  f.Run(weapon, {R"({"clearTintColor": {"label": "hit"}})"});  // unknown on the weapon: nothing written
  EXPECT_FALSE(f.Misc(weapon).ClearTintColor);
  EXPECT_EQ(f.Misc(weapon).TintColorLabelId, 1);
  f.Run(f.root, {R"({"clearTintColor": {"label": "freeze"}})"});
  EXPECT_TRUE(f.Misc(f.root).ClearTintColor);
  // The clear command carries the id the root gave to "freeze" when it was tinted, not a new one.
  EXPECT_EQ(f.Misc(f.root).TintColorLabelId, 2);
  f.Run(f.root, {R"({"clearTintColor": {}})"});
  // A clear without a label writes -1, which is no label's id, as those start at 1 and the empty
  // label is 0.
  EXPECT_EQ(f.Misc(f.root).TintColorLabelId, -1);
  // Still "hit" and "freeze": neither the empty label nor the clears added an entry.
  EXPECT_EQ(f.root.LabelIds.size(), 2u);
}

// Each case fills in the values it expects for its own action; empty braces stand for fields that
// the case does not check.
TEST(ActorActions, TeamColourOutlineAndShadowValues) {
  struct Case {
    const char* name;
    const char* json;
    ActorColor team, second, outline;
    float outlineWidth;
  };
  // What a missing second colour also becomes: the first case sets no secondColor and expects this
  // value for it.
  const ActorColor none{1.0f, 1.0f, 1.0f, 0.0f};
  // The outline falls back to an opaque black, unlike the team colour, whose fallback has alpha 0.
  const ActorColor black{0.0f, 0.0f, 0.0f, 1.0f};
  const Case cases[] = {
      {"team colour with every channel 0 is white with alpha 0",
       R"({"setTeamColor": {"color": {"r": 0, "g": 0, "b": 0, "a": 0}}})",
       none,
       none,
       {},
       0},
      {"alpha alone counts as a colour",
       R"({"setTeamColor": {"color": {"a": 255}, "secondColor": {"r": 51, "a": 102}}})",
       {0, 0, 0, 1},
       {0.2f, 0, 0, 0.4f},
       {},
       0},
      {"outline off in the message still switches it on; width 0 is 1; no colour is black",
       R"({"setOutline": {"outlineDisplay": false, "outlineWidth": 0}})",
       {},
       {},
       black,
       1.0f},
      {"a negative width is 1; a colour of zeros is black",
       R"({"setOutline": {"outlineWidth": -2, "outlineColor": {}}})",
       {},
       {},
       black,
       1.0f},
      {"a coloured outline is opaque", R"({"setOutline": {"outlineWidth": 2.5, "outlineColor": {"g": 255}}})", {}, {}, {0, 1, 0, 1}, 2.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case, because the command flags stay on the component and would
    // otherwise show up in the next case.
    Fixture f;
    f.Run(f.root, {c.json});
    const auto misc = f.Misc(f.root);
    // The action's name in the JSON tells which group of fields to check. The other group's flag
    // must have stayed off.
    const bool team = std::string_view(c.json).find("setTeamColor") != std::string_view::npos;
    EXPECT_EQ(bool(misc.SetTeamColor), team);
    EXPECT_EQ(bool(misc.SetOutlineDisplay), !team);
    if (team) {
      EXPECT_EQ(misc.TeamColor, c.team);
      EXPECT_EQ(misc.SecondTeamColor, c.second);
    } else {
      EXPECT_EQ(misc.OutlineColor, c.outline);
      EXPECT_EQ(misc.OutlineWidth, c.outlineWidth);
    }
  }

  Fixture f;
  f.Run(f.root,
        {R"({"setShadowHeight": {"shadowHeight": 0.75}})", R"({"clearOutline": {}})", R"({"setShadow": {"shadowDisplay": false}})"});
  EXPECT_TRUE(f.Misc(f.root).SetShadowHeight);
  EXPECT_EQ(f.Misc(f.root).ShadowHeight, 0.75f);
  EXPECT_TRUE(f.Misc(f.root).ClearOutline);
  // The shadow is stored the other way round from the action, and on the model component rather
  // than among the commands: shadowDisplay false sets HideShadow.
  EXPECT_TRUE(f.Model(f.root).HideShadow);
  f.Run(f.root, {R"({"setShadow": {"shadowDisplay": true}})"});
  EXPECT_FALSE(f.Model(f.root).HideShadow);
}

// Actions whose target cannot be found are dropped silently, without falling back to the running
// node.
TEST(ActorActions, AnActorNameNoNodeHasOrAMissingValueChangesNothing) {
  Fixture f;
  // Taken before the first run, so the comparison at the end covers both groups of actions.
  const auto before = f.entities.GetComponentData<ModelActorMiscCommandComponent>(f.root.Actor);
  ModelActorComponent model = f.Model(f.root);
  // A known multiplier of one, so that a zero written by the action without a scale would be
  // noticed.
  model.ScaleMultiplier = FVector::one();
  f.entities.SetComponentData(f.root.Actor, model);
  // A tint without a colour and a scale multiplier without a scale are left out, not zeros.
  f.Run(f.root, {R"({"setTintColor": {"priorityLabel": {"label": "hit"}}})", R"({"setScaleMultiplier": {}})"});
  EXPECT_EQ(f.Model(f.root).ScaleMultiplier, FVector::one());
  f.Run(f.root,
        {R"({"setTintColor": {"actor": "Nobody", "color": {"r": 1}}})", R"({"setTeamColor": {"actor": "Nobody"}})",
         R"({"setOutline": {"actor": "Nobody"}})", R"({"setVisibility": {"actor": "Nobody", "visibility": true}})",
         R"({"applyMeshEffect": {"actor": "Nobody", "effect": "Glow"}})", R"({"setModelScale": {"actor": "Nobody", "modelScale": 3}})",
         R"({"sendCustomEvent": {"actor": "Nobody", "identifier": "x"}})"});
  const auto after = f.Misc(f.root);
  // Compares the component byte for byte, which also catches a change in a field that this test
  // does not name.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(f.Model(f.root).ModelScale, 0.0f);
  // The label "hit" got no id from the tint without a colour, and the event "x" got none either:
  // ids are not handed out for actions that do nothing.
  EXPECT_TRUE(f.root.LabelIds.empty());
  EXPECT_TRUE(f.root.EventIds.empty());
  EXPECT_TRUE(f.logs.Entries().empty());
}

// Apply and remove commands share four slots on the component, while setMeshEffect has a field of
// its own and takes none of them.
TEST(ActorActions, MeshEffectsOnlyOnGpuAndPropModelsWithAtMostFourQueuedPerFrame) {
  Fixture f;
  ActorNode& prop = f.hero.MakeNode(f.scope, &f.root, "Prop", ResourceType::PropModel);
  ActorNode& particle = f.hero.MakeNode(f.scope, &f.root, "Smoke", ResourceType::ParticleAnimation);
  ActorNode& beam = f.hero.MakeNode(f.scope, &f.root, "Ray", ResourceType::BeamAnimation);

  f.Run(f.root, {R"({"applyMeshEffect": {"effect": "Glow"}})", R"({"removeMeshEffect": {"effect": "Frozen"}})",
                 R"({"applyMeshEffect": {"effect": "Unknown"}})", R"({"applyMeshEffect": {"effect": "Stealth"}})",
                 R"({"applyMeshEffect": {"effect": "Glow"}})"});
  const auto misc = f.Misc(f.root);
  using Command = ModelActorMiscCommandComponent::MiscCommand;
  // The ids are positions in the fixture's list of names. The unknown name becomes -1 and still
  // uses up the third slot, so "Stealth" is the fourth command and the second "Glow" finds no
  // room.
  const Command expected[4] = {{MiscCommandType::ApplyMeshEffect, 0},
                               {MiscCommandType::RemoveMeshEffect, 2},
                               {MiscCommandType::ApplyMeshEffect, -1},
                               {MiscCommandType::ApplyMeshEffect, 1}};
  for (std::int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(misc.OtherCommands[i].Type, expected[i].Type);
    EXPECT_EQ(misc.OtherCommands[i].EffectId, expected[i].EffectId);
  }
  EXPECT_EQ(
      f.logs.Messages(LogLevel::Error),
      std::vector<std::string>{"Too many ApplyMeshEffect/RemoveMeshEffect actions on the same actor in one frame. Only 4 are allowed."});

  // Once the animation pass has cleared the slots, a new frame has four again.
  f.entities.SetComponentData(f.root.Actor, ModelActorMiscCommandComponent{});
  f.Run(f.root, {R"({"removeMeshEffect": {"actor": "Hero", "effect": "Glow"}})"});
  // Naming "Hero" reaches the root itself, and the command lands in the first slot again.
  EXPECT_EQ(f.Misc(f.root).OtherCommands[0].Type, MiscCommandType::RemoveMeshEffect);
  // Still the one error from the first run: the cleared slots had room for the new command.
  EXPECT_EQ(f.logs.Messages(LogLevel::Error).size(), 1u);

  f.Run(f.root,
        {R"({"setMeshEffect": {"actor": "Prop", "effect": "Frozen"}})", R"({"applyMeshEffect": {"actor": "Prop", "effect": "Glow"}})",
         R"({"setMeshEffect": {"actor": "Smoke", "effect": "Glow"}})", R"({"applyMeshEffect": {"actor": "Smoke", "effect": "Glow"}})",
         R"({"applyMeshEffect": {"actor": "Ray", "effect": "Glow"}})", R"({"setMeshEffect": {"effect": "Nothing"}})"});
  EXPECT_TRUE(f.Misc(prop).SetMeshEffect);
  EXPECT_EQ(f.Misc(prop).EffectId, 2);
  // The first slot holds the apply, although setMeshEffect ran before it on the same model.
  EXPECT_EQ(f.Misc(prop).OtherCommands[0].Type, MiscCommandType::ApplyMeshEffect);
  // The particle and beam models are left untouched by both kinds of action that were sent to
  // them.
  for (const ActorNode* other : {&particle, &beam}) {
    EXPECT_FALSE(f.Misc(*other).SetMeshEffect);
    EXPECT_EQ(f.Misc(*other).OtherCommands[0].Type, MiscCommandType::None);
  }
  EXPECT_TRUE(f.Misc(f.root).SetMeshEffect);
  // An unknown effect name is still written, as -1, with the flag set.
  EXPECT_EQ(f.Misc(f.root).EffectId, -1);
}

TEST(ActorActions, VisibilityInTheLevelEditorAppliesStealthToTheRunningNode) {
  Fixture f;
  ActorNode& weapon = f.hero.MakeNode(f.scope, &f.root, "Weapon");
  f.Run(f.root, {R"({"setVisibility": {"actor": "Weapon", "visibility": false}})"});
  EXPECT_TRUE(f.Misc(weapon).SetVisibility);
  EXPECT_FALSE(f.Misc(weapon).Visibility);
  f.Run(f.root, {R"({"setVisibility": {"visibility": true}})"});
  EXPECT_TRUE(f.Misc(f.root).Visibility);

  Fixture editor;
  Simulation::SharedData shared;
  shared.IsEditorMode = true;  // the level's own switch, not the host's
  // The dispatch reads the editor switch through this pointer, so it has to be set before the
  // actions run.
  editor.dispatch.Shared = &shared;
  ActorNode& hidden = editor.hero.MakeNode(editor.scope, &editor.root, "Weapon");
  editor.Run(editor.root, {R"({"setVisibility": {"actor": "Weapon", "visibility": true}})"});
  // In the editor the named weapon is not touched at all, neither its visibility nor its mesh
  // effect. The root, which ran the action, gets the effect instead, even though the action asked
  // for visibility true.
  EXPECT_FALSE(editor.Misc(hidden).SetVisibility);
  EXPECT_FALSE(editor.Misc(hidden).SetMeshEffect);
  EXPECT_FALSE(editor.Misc(editor.root).SetVisibility);
  EXPECT_TRUE(editor.Misc(editor.root).SetMeshEffect);
  EXPECT_EQ(editor.Misc(editor.root).EffectId, 1);  // "Stealth"
}

// The new scale is the fixed part plus the values of the expressions, and a sum that is not above
// zero becomes 1. Without a duration the scale and its target change together; with one, just the
// target and the duration are written.
TEST(ActorActions, ModelScaleAtOnceOrOverADuration) {
  struct Case {
    const char* name;
    const char* json;
    float scale, target, duration;
  };
  // The root's variable "size" is 0.5; every node starts at scale 2.
  const Case cases[] = {
      {"neither scale nor expressions: 1 at once", R"({"setModelScale": {}})", 1.0f, 1.0f, 0.0f},
      {"a negative sum is 1", R"({"setModelScale": {"modelScale": -3}})", 1.0f, 1.0f, 0.0f},
      {"over 0.5 s the scale stays and the target moves", R"({"setModelScale": {"modelScale": 3, "duration": 0.5}})", 2.0f, 3.0f, 0.5f},
      {"expressions of the root add to the scale",
       R"({"setModelScale": {"actor": "Weapon", "modelScale": 1, "modelScaleExpression": [{"variable": {"name": "size"}}, {"constant": {"value": 0.25}}]}})",
       1.75f, 1.75f, 0.0f},
      {"an expression sees the event's context", R"({"setModelScale": {"modelScaleExpression": [{"areaSearchRadius": {}}]}})", 2.5f, 2.5f,
       0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    ActorNode& weapon = f.hero.MakeNode(f.scope, &f.root, "Weapon");
    // With this value the weapon case would come to 1 + 7 + 0.25 = 8.25 instead of 1 + 0.5 + 0.25
    // = 1.75.
    weapon.Variables["size"] = FP(7);  // not read: the root's variables are
    f.root.Variables["size"] = FP(0.5);
    for (const ActorNode* node : {&f.root, &weapon}) {
      ModelActorComponent model = f.Model(*node);
      // Starting from 2, which is not the fallback of 1, shows whether the current scale was
      // changed or left alone.
      model.ModelScale = model.TargetModelScale = 2.0f;
      f.entities.SetComponentData(node->Actor, model);
    }
    Event e = Make(Type::ActionCreate);
    // The area search expression gives 0 + 2.5 = 2.5, as the action has no fixed part.
    e.EventContext.AreaSearchRadius = FP(2.5);
    f.Run(f.root, {c.json}, e);
    // The one case that mentions "Weapon" scales that node; the others scale the root.
    const ModelActorComponent model = f.Model(std::string_view(c.json).find("Weapon") != std::string_view::npos ? weapon : f.root);
    EXPECT_FLOAT_EQ(model.ModelScale, c.scale);
    EXPECT_FLOAT_EQ(model.TargetModelScale, c.target);
    EXPECT_FLOAT_EQ(model.TargetModelScaleDuration, c.duration);
  }

  Fixture f;
  f.Run(f.root, {R"({"setScaleMultiplier": {"scale": {"x": 1, "y": 2.5, "z": 0.5}}})"});
  EXPECT_EQ(f.Model(f.root).ScaleMultiplier, FVector(FP(1), FP(2.5), FP(0.5)));
}

// Event ids are local to a node: the same identifier can have different numbers on the sender and
// on each receiver, so the event must carry the receiver's.
TEST(ActorActions, CustomEventsCarryAnIdOfTheReceivingNode) {
  Fixture f;
  ActorNode& weapon = f.hero.MakeNode(f.scope, &f.root, "Weapon");
  ActorNode& muzzle = f.hero.MakeNode(f.scope, &weapon, "Muzzle");
  ActorNode& orphan = f.hero.MakeNode(f.scope, nullptr, "Muzzle");
  weapon.AllocateEventId("earlier");  // the weapon's ids differ from the others'

  // The source event has a direction, a target and a weapon id, to show which of them a custom
  // event takes over.
  Event e = Make(Type::UnitWeaponStart);
  e.Direction = FVector(FP(1), FP(0), FP(0));
  e.ActionTarget.Entity = Entity{12, 1};
  e.WeaponId = 9;
  f.Run(weapon, {R"({"broadcastCustomEvent": {"identifier": "fire"}})"}, e);
  // A broadcast without an actor name reaches the whole scope, including the running node and the
  // orphan.
  for (ActorNode* node : {&f.root, &weapon, &muzzle, &orphan}) {
    SCOPED_TRACE(node->Name);
    ASSERT_EQ(node->PendingEvents.size(), 1u);
    const Event& custom = node->PendingEvents.back();
    EXPECT_EQ(custom.Type, Type::OnCustomEvent);
    EXPECT_EQ(custom.EventId, node->EventIds.at("fire"));
    EXPECT_EQ(custom.Direction, e.Direction);
    EXPECT_EQ(custom.ActionTarget.Entity, e.ActionTarget.Entity);
    // The direction and the target are copied from the source event; its weapon id of 9 is not.
    EXPECT_EQ(custom.WeaponId, 0);
  }
  // Here "earlier" already took 1, so "fire" is 2 on the weapon and 1 on the root.
  EXPECT_EQ(weapon.EventIds.at("fire"), 2);
  EXPECT_EQ(f.root.EventIds.at("fire"), 1);

  // A filtered broadcast reaches every node bearing the name, also through an alias.
  f.root.Aliases.emplace("Barrel", "Hero");
  f.Run(f.root, {R"({"broadcastCustomEvent": {"actor": "Muzzle", "identifier": "flash"}})",
                 R"({"broadcastCustomEvent": {"actor": "Barrel", "identifier": "flash"}})"});
  // Both nodes called "Muzzle" now hold "fire" and "flash". The weapon still holds one event, and
  // the root got its second through the alias "Barrel".
  EXPECT_EQ(muzzle.PendingEvents.size(), 2u);
  EXPECT_EQ(orphan.PendingEvents.size(), 2u);
  EXPECT_EQ(weapon.PendingEvents.size(), 1u);
  EXPECT_EQ(f.root.PendingEvents.size(), 2u);

  // send_custom_event reaches one node: the target, or the running node.
  f.Run(f.root, {R"({"sendCustomEvent": {"actor": "Muzzle", "identifier": "fire"}})", R"({"sendCustomEvent": {"identifier": "self"}})"});
  // The muzzle in the root's tree gets the event and the orphan of the same name does not: a send
  // takes the first match, where a broadcast takes them all.
  EXPECT_EQ(muzzle.PendingEvents.size(), 3u);
  EXPECT_EQ(orphan.PendingEvents.size(), 2u);
  EXPECT_EQ(f.root.PendingEvents.back().EventId, 3);  // "fire" 1, "flash" 2, "self" 3 on the root
}

TEST(ActorActions, AliasesVariablesAndSiteNamesChangeOnlyTheRunningNode) {
  Fixture f;
  ActorNode& weapon = f.hero.MakeNode(f.scope, &f.root, "Weapon");
  weapon.HostSites.emplace("grip", 3);
  Event radiusEvent = Make(Type::ActionCreate);  // a variable never sees the event's context
  radiusEvent.EventContext.AreaSearchRadius = FP(2.5);
  f.Run(weapon,
        {R"({"createAliases": {"actor": "Hero", "aliases": ["Body", "Owner"]}})",
         R"({"createAliases": {"actor": "Weapon", "aliases": ["Owner"]}})", R"({"createAliases": {"aliases": ["Gun", "grip"]}})",
         R"({"setVariable": {"name": "n", "valueExpression": {"constant": {"value": 1.5}}}})",
         R"({"setVariable": {"name": "r", "valueExpression": {"areaSearchRadius": {}}}})", R"({"setVariable": {"name": "none"}})"},
        radiusEvent);
  // With an actor given, an alias is stored on the running node as a name that points to that
  // actor's name. "Owner" was set twice, and the later target replaced the first.
  EXPECT_EQ(weapon.Aliases, (ActorNode::NameMap<std::string>{{"Body", "Hero"}, {"Owner", "Weapon"}}));
  // Without an actor the alias becomes one more host site of the running node itself, with index
  // 0.
  EXPECT_EQ(weapon.HostSites.at("Gun"), 0);
  EXPECT_EQ(weapon.HostSites.at("grip"), 3);  // a site already there keeps its index
  // "r" is zero although the event has a radius of 2.5. "none" has no expression and is still
  // stored, as zero.
  EXPECT_EQ(weapon.Variables, (ActorNode::NameMap<FP>{{"n", FP(1.5)}, {"none", FP::Zero}, {"r", FP::Zero}}));
  EXPECT_TRUE(f.root.Aliases.empty());
  EXPECT_TRUE(f.root.Variables.empty());

  ActorNode* found = nullptr;
  std::int32_t site = -1;
  // The added name works like any other site: a search over the whole scope leads to the weapon.
  EXPECT_TRUE(f.scope.FindHostSite("Gun", found, site));
  EXPECT_EQ(found, &weapon);
}

TEST(ActorActions, ShakeDefaultsLogLinesAndActionsThatChangeNothing) {
  Fixture f;
  f.Run(f.root, {R"({"shakeCamera": {"value": 3}})", R"({"shakeCamera": {"parameters": {"duration": 0.5, "strength": 2, "vibrato": 10}}})",
                 R"({"shakeCamera": {"parameters": {}}})"});
  // Without parameters the shake uses the defaults, and the value 3 has no influence. Parameters
  // that are present but empty give zeros, not the defaults.
  const std::vector<RecordingCamera::Call> expected = {{0.18f, 0.1f, 200}, {0.5f, 2.0f, 10}, {0.0f, 0.0f, 0}};
  EXPECT_EQ(f.camera.Shakes, expected);

  // The switch is global, so its value is kept and put back afterwards, or the tests that run
  // later would see the changed one.
  const bool debugLog = Platform::Build::OutputDebugLog;
  Platform::Build::OutputDebugLog = false;
  f.Run(f.root, {R"({"log": {"message": "quiet"}})"});
  Platform::Build::OutputDebugLog = true;
  f.Run(f.root, {R"({"log": {"type": "ERROR", "message": "spawned"}})"});
  Platform::Build::OutputDebugLog = debugLog;
  // The message sent while the switch was off is missing. The other is logged at Info level
  // although its type is ERROR.
  EXPECT_EQ(f.logs.Entries(), (std::vector<CapturingLogSink::Entry>{{LogLevel::Info, "Actor Hero: spawned"}}));

  // The sprite flip, an empty action and a host without a camera or a sound manager: no change.
  f.logs.Clear();
  f.dispatch.ActionServices.Camera = nullptr;
  // Read again here, so that the comparison covers just the run below.
  const auto before = f.Misc(f.root);
  EXPECT_FALSE(
      f.Run(f.root, {R"({"setSpriteFlip": {"flipX": true}})", R"({})", R"({"shakeCamera": {}})", R"({"playSound": {"soundName": "hit"}})",
                     R"({"playMusic": {"musicName": "battle"}})", R"({"stopMusic": {"pop": true}})"}));
  const auto after = f.Misc(f.root);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // The count is unchanged from the three shakes above, since the last one had no camera to go to.
  EXPECT_EQ(f.camera.Shakes.size(), 3u);
  EXPECT_TRUE(f.logs.Entries().empty());
}

// The sound manager over the host mixer, with the level's clips (each a constant level).
struct LevelSound {
  // Connects the fixture's dispatch to this object's manager and clips. Both are kept as pointers,
  // so this object has to live for as long as sound actions run on that fixture.
  explicit LevelSound(Fixture& f) {
    for (const auto& [name, value] : {std::pair{"hit", 0.05f}, {"calm", 0.1f}, {"battle", 0.2f}}) {
      auto clip = std::make_shared<AudioClip>();
      clip->Name = name;
      clip->Channels = 1;
      clip->Frequency = Platform::Host::Mixer::DefaultSampleRate;
      // A constant signal makes the mixed level independent of the position in the clip, and the
      // three different values show which clip is playing.
      clip->Samples.assign(480, value);
      used[name] = clip;
    }
    f.dispatch.Renderers.Sound = &manager;
    f.dispatch.ActionServices.UsedSoundClips = &used;
  }
  // Mixes a buffer of two values and returns the first as the current level. Silence gives exactly
  // 0.
  float Level() {
    std::vector<float> out(2);
    mixer.Mix(out);
    return out[0];
  }

  // The order matters here as well: the preferences need the folder's path, and the manager needs
  // the mixer, the time and the preferences.
  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "preferences.json"};
  Platform::Host::Mixer mixer;
  Platform::Host::FrameTime time;
  SoundManager manager{mixer, time, preferences};
  SoundClipMap used;
};

TEST(ActorActions, SoundsAndMusicPlayTheLevelsClipsAndNothingRunsAfterADestroy) {
  Fixture f;
  LevelSound sound(f);
  f.Run(f.root, {R"({"playSound": {"soundName": "hit", "volume": 0.5}})"});
  // The clip's level of 0.05 times the volume of 0.5.
  EXPECT_NEAR(sound.Level(), 0.025f, 1e-6f);
  EXPECT_TRUE(f.Run(f.root, {R"({"destroy": {}})", R"({"playSound": {"soundName": "hit"}})"}));
  EXPECT_NEAR(sound.Level(), 0.025f, 1e-6f);  // the one play before the destroy, no second
  f.Run(f.root, {R"({"playSound": {"soundName": "missing"}})"});
  EXPECT_EQ(f.logs.Messages(LogLevel::Error),
            std::vector<std::string>{"Cannot find sound \"missing\". Did you add the sound name in settings?"});

  Fixture g;
  LevelSound music(g);
  g.Run(g.root, {R"({"playMusic": {"musicName": "calm"}})", R"({"playMusic": {"musicName": "battle", "push": true}})"});
  // Pushing "battle" put "calm" on the stack. The level of 0.2 is that of "battle" alone, so the
  // two do not sound together.
  EXPECT_EQ(music.manager.MusicStackSize(), 1u);
  EXPECT_NEAR(music.Level(), 0.2f, 1e-6f);
  g.Run(g.root, {R"({"stopMusic": {"pop": true}})"});
  // Popping brings back "calm" with its level of 0.1. Stopping without a pop then leaves silence.
  EXPECT_NEAR(music.Level(), 0.1f, 1e-6f);
  g.Run(g.root, {R"({"stopMusic": {}})"});
  EXPECT_EQ(music.Level(), 0.0f);
}

TEST(ActorActions, SiteOperationsWithoutAppendStartWithAResetElement) {
  Fixture f;
  RUN_OR_SKIP(f.Run(f.root, {R"({"setSiteOperations": {"duration": 0.5}})"}));
  const ModelActorComponent model = f.Model(f.root);
  // The weight speed is one divided by the duration: 1 / 0.5 = 2.
  EXPECT_EQ(model.HostSiteOperations.WeightSpeed, FP(2.0));
  auto buffer = f.entities.GetBuffer<SiteOperationBufferElement>(f.root.Actor);
  // No operations were named, so the list holds just its reset element.
  EXPECT_EQ(model.HostSiteOperations.SiteOperationList.Count(buffer), 1);
  // The list stores indices into the buffer, so its first element is reached through the index and
  // need not be the buffer's first.
  const SiteOperationBufferElement& reset = buffer[model.HostSiteOperations.SiteOperationList.FirstElement.Value];
  EXPECT_TRUE(reset.Reset);

  // Appending names no catalog holds logs each and appends nothing; duration 0 is weight speed 0.
  RUN_OR_SKIP(f.Run(f.root, {R"({"setSiteOperations": {"siteOperations": ["Lift", "Spin"], "append": true}})"}));
  const ModelActorComponent appended = f.Model(f.root);
  EXPECT_EQ(appended.HostSiteOperations.WeightSpeed, FP::Zero);
  // The reset element of the first run is still there: appending does not start the list anew.
  EXPECT_EQ(appended.HostSiteOperations.SiteOperationList.Count(buffer), 1);
  EXPECT_EQ(f.logs.Messages(LogLevel::Error), (std::vector<std::string>{"Cannot find actor Lift", "Cannot find actor Spin"}));
}

// Element by element, the operations of a site-operation list.
std::vector<SiteOperationBufferElement> ListOf(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer,
                                               const SiteOperationList& list) {
  // Follows the links from the first element, which gives the order of the list rather than of the
  // buffer. The elements are copied, and a list without a first element gives an empty result.
  std::vector<SiteOperationBufferElement> elements;
  for (auto i = list.FirstElement; i.HasValue(); i = buffer[i.Value].NextElement) elements.push_back(buffer[i.Value]);
  return elements;
}

// Covers names the catalog holds, and what each new operation takes over from the event and from
// the model's current state.
TEST(ActorActions, SiteOperationsComeFromTheCatalogWithTheEventsTargetAndTheCurrentProgress) {
  Fixture f;
  ::vorn::engine::proto::DataFile file;
  ASSERT_TRUE(Proto::ParseJson(R"({"actors": {"Lift": {"siteOperation": {"offset": {"y": 2}}},
                                               "Spin": {"siteOperation": {"rotate": {"y": 90}}}}})",
                               file)
                  .ok());
  Data::ActorData catalog;
  {
    // Takes the messages of loading the catalog, so that the fixture's own log holds what the
    // actions report.
    CapturingLogSink quiet;
    catalog.Load(file);
    RUN_OR_SKIP(f.dispatch.LoadActorData(catalog));
  }
  ModelActorStateComponent state = f.entities.GetComponentData<ModelActorStateComponent>(f.root.Actor);
  // A progress other than zero, set before the run, so that the value copied into the operations
  // can be told from a default.
  state.SiteOperationState.Progress = FP(1.25);
  f.entities.SetComponentData(f.root.Actor, state);

  Event e = Make(Type::UnitWeaponStart);
  e.ActionTarget.Entity = Entity{12, 1};
  e.Direction = FVector(FP(0), FP(0), FP(2));
  RUN_OR_SKIP(f.Run(f.root, {R"({"setSiteOperations": {"siteOperations": ["Lift", "Missing", "Spin"], "duration": 0.25}})"}, e));
  EXPECT_EQ(f.logs.Messages(LogLevel::Error), std::vector<std::string>{"Cannot find actor Missing"});
  ModelActorComponent model = f.Model(f.root);
  // One divided by 0.25.
  EXPECT_EQ(model.HostSiteOperations.WeightSpeed, FP(4));
  auto buffer = f.entities.GetBuffer<SiteOperationBufferElement>(f.root.Actor);
  std::vector<SiteOperationBufferElement> list = ListOf(buffer, model.HostSiteOperations.SiteOperationList);
  // The reset element, "Lift" and "Spin". The unknown name between them leaves no gap. The
  // assertion also protects the indexing below.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list[0].Reset);
  // The reset element does not take the current progress of 1.25, unlike the operations after it.
  EXPECT_EQ(list[0].SiteOperation.InitialProgress, FP::Zero);
  const SiteOperationType types[] = {SiteOperationType::Offset, SiteOperationType::Rotate};
  for (std::size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SiteOperation& operation = list[i].SiteOperation;
    EXPECT_FALSE(list[i].Reset);
    // The list is one longer than the array because of the reset element, hence the i - 1.
    EXPECT_EQ(operation.Type, types[i - 1]);
    EXPECT_EQ(operation.InitialProgress, FP(1.25));
    EXPECT_EQ(operation.ActionTarget.Entity, e.ActionTarget.Entity);
    // The direction is stored as a rotation that looks along it, and it is taken because the event
    // has a target.
    EXPECT_EQ(operation.EventDirection, Common::FixedPointMath::FQuaternion::LookRotation(e.Direction));
  }

  // Appended without a target: the event's direction is not taken either.
  e.ActionTarget = {};
  RUN_OR_SKIP(f.Run(f.root, {R"({"setSiteOperations": {"siteOperations": ["Lift"], "append": true}})"}, e));
  // The component has to be read again, as the copy from before the run does not show what was
  // appended.
  model = f.Model(f.root);
  list = ListOf(buffer, model.HostSiteOperations.SiteOperationList);
  // The three elements from before plus "Lift"; appending added no second reset.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[3].SiteOperation.Type, SiteOperationType::Offset);
  // The event still has its direction of (0, 0, 2), but without a target the operation keeps the
  // default rotation.
  EXPECT_EQ(list[3].SiteOperation.EventDirection, Common::FixedPointMath::FQuaternion());
  EXPECT_TRUE(list[3].SiteOperation.ActionTarget.IsNull());
}

}  // namespace
}  // namespace VORN::Engine::Presentation
