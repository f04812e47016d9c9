// The actor controller's own part: which terms create an actor by themselves and when they do,
// how one term matches one event (the table, the fields the last match leaves, the node's action
// target), how a node's queue is drained and what a failing event costs, and what destroying a
// node does to its children, its scope, the beams hanging on it and its entity.
//
// The controller here creates nodes with real model entities in a real presentation world; the
// few tests that need actor actions to run skip while those are not available.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Platform::Ecs::Entity;
using Simulation::Target;
using Type = Data::ActorEventType;
using Event = Simulation::ActorSystem::ActorEvent;
using ProtoEvent = ::vorn::engine::proto::ActorEvent;

// The source entity that Make gives its events and the unit the fixture's scope is built from. The
// failure log test expects it printed as "4:1", so changing the index or the version changes those
// strings too.
constexpr Entity kUnit{4, 1};

// A model actor controller cut down to what these tests need: CreateActor records its call and
// makes a node bound to a new entity of the model-actor archetype; the event hook is scripted.
class TestController final : public BaseActorController {
 public:
  TestController(Simulation::ActorSystem& system, ActorDispatch& dispatch, const Data::ActorInfo& info)
      : BaseActorController(system, &dispatch, info, nullptr) {}

  // One recorded CreateActor call. The strings are copied because the call only lends them through
  // pointers and a view, while the tests read the record after the call has returned.
  struct Creation {
    // Kept for comparing identity only: null means that the controller passed no parent, which is
    // what the tests expect while the scope has no root.
    const ActorNode* parent;
    Type eventType;
    // A null alias list and an empty one both end up empty here, so this field cannot tell the two
    // apart.
    std::vector<std::string> aliases;
    std::string site;
    // Unlike the aliases, this keeps a null pointer (nullopt) apart from a list that was handed
    // over empty, and one test depends on that difference.
    std::optional<std::vector<std::string>> siteOperations;
  };

  // Records the arguments first and then links a node through MakeNode, so a later create in the
  // same scope already sees the root that this one may have become. The raw pointer returned stays
  // valid because Nodes shares ownership of the node, even after a Destroy has unlinked it from
  // the scope.
  ActorNode* CreateActor(ActorScope& scope, ActorNode* parent, const ActorEvent& e, const std::vector<std::string>* aliases,
                         std::string_view site, const std::vector<std::string>* siteOperations, bool) override {
    Created.push_back({parent, e.Type, aliases != nullptr ? *aliases : std::vector<std::string>{}, std::string(site),
                       siteOperations != nullptr ? std::optional(*siteOperations) : std::nullopt});
    return Nodes.emplace_back(MakeNode(scope, parent)).get();
  }

  // A node of this definition linked as a creator links it: under `parent`, else as the scope's
  // root, else (a root exists) as an orphan.
  std::shared_ptr<ActorNode> MakeNode(ActorScope& scope, ActorNode* parent, ModelActorHostType host = ModelActorHostType::Single) {
    Platform::Ecs::EntityManager& manager = Dispatch->EntityManager;
    const Entity actor = manager.CreateEntity(Dispatch->ModelActorArchetype);
    ModelActorComponent model;
    // The host type is what makes the node count as a beam or as an ordinary model when beam
    // events are matched, so it has to be on the entity before any event reaches the node.
    model.HostType = host;
    manager.SetComponentData(actor, model);
    // The node gets its parent as a raw pointer, while the parent or the scope stores the node as
    // a shared pointer. Ownership therefore runs downwards, and a child does not keep its parent
    // alive.
    auto node = std::make_shared<ActorNode>(this, actor, parent, ActorName, &scope);
    // Order of calls decides the place. With a null parent the first node of a scope becomes its
    // root and later ones become orphans: in the beam test `launch` is the root, and `target`,
    // `beam` and `second` are orphans.
    if (parent != nullptr) parent->Children.push_back(node);
    else if (!scope.Root) scope.Root = node;
    else scope.Orphans.push_back(node);
    return node;
  }

  // True tells the controller that the event is consumed and false lets it go on to the terms. The
  // check is needed because calling an empty std::function throws, and most tests set no hook.
  bool OnEvent(ActorScope& scope, ActorNode& node, const ActorEvent& e) override { return Hook ? Hook(scope, node, e) : false; }

  // The tests' hooks capture their locals by reference, and those locals die before the fixture
  // that owns this controller. A hook may therefore only run while the test body is still active.
  std::function<bool(ActorScope&, ActorNode&, const ActorEvent&)> Hook;
  std::vector<Creation> Created;
  std::vector<std::shared_ptr<ActorNode>> Nodes;  // every node CreateActor made, kept alive
};

// Holds one definition, one controller and one scope. Member order matters: `dispatch` is built
// from `system` and `manager`, the controller from `system`, `dispatch` and `info`, and
// destruction in reverse lets the scope and the controller go before the things they were built
// on.
struct Fixture {
  // Adds a term listening to `type`, its message given in JSON; call before Build.
  Data::ActorActionTerm& Term(Type type, std::string_view json = "{}") {
    // The term keeps a pointer to this message. A deque does not move its elements when one is
    // appended, so the pointers of earlier terms stay valid however many terms a test adds.
    ProtoEvent& proto = protos.emplace_back();
    // A parse error is reported with its text but does not stop the test, and the term is still
    // added. Later failures in the same test may then be no more than a consequence of the bad
    // JSON.
    const Proto::JsonResult result = Proto::ParseJson(json, proto);
    EXPECT_TRUE(result.ok()) << result.message << " in " << json;
    // The list is created with the first term, so a fixture that adds none builds a definition
    // whose list is absent rather than empty. The registration test uses that case.
    if (!info.ActionItems) info.ActionItems.emplace();
    Data::ActorActionTerm& term = info.ActionItems->emplace_back();
    // Only the type and the message are set here. Names in the JSON are not turned into ids, so a
    // test that needs a weapon, ability or similar reference writes it into the returned term, and
    // does so in the same statement, before another term is appended.
    term.EventType = type;
    term.Proto = &proto;
    return term;
  }
  TestController& Build() {
    // A second call would destroy the first controller and leave every reference returned for it
    // dangling, so each fixture is built once.
    controller = std::make_unique<TestController>(system, dispatch, info);
    return *controller;
  }

  // Sets just the type and the source entity. Ids, targets and timings are left for the test to
  // fill in, so each test shows the fields it depends on.
  static Event Make(Type type) {
    Event e;
    e.Type = type;
    e.SourceEntity = kUnit;
    return e;
  }
  // Reads the target from the entity's component and not from the node, because that is where a
  // match has to write it.
  Target ActionTarget(const ActorNode& node) const { return manager.GetComponentData<ModelActorComponent>(node.Actor).ActionTarget; }
  // Still readable after Destroy, since destroying a node marks its entity with a remove state and
  // leaves the entity itself in the world.
  ActorRemoveState RemoveState(const ActorNode& node) const { return manager.GetComponentData<ActorComponent>(node.Actor).RemoveState; }

  Simulation::ActorSystem system;
  Platform::Ecs::EntityManager manager{"presentation"};
  ActorDispatch dispatch{system, manager, ActorRenderers{}, nullptr};
  std::deque<ProtoEvent> protos;
  // The name "Banner" is part of the log messages that the failure test compares word for word.
  Data::ActorInfo info{7, "Banner", Data::ActorType::ModelActor};
  std::unique_ptr<TestController> controller;
  ActorScope scope{ActorScopeSource::FromUnit(kUnit)};
};

// Runs `body`; false when it stopped because the actor actions are not available yet.
template <class Body>
bool RanWithActions(Body&& body) {
  // Use this around ProcessEvent and not around ProcessPendingEvents: the drain catches and logs
  // what an event throws, so the exception would never arrive here and the test would fail instead
  // of being skipped.
  try {
    body();
    return true;
  } catch (const std::logic_error& error) {
    // std::out_of_range, which a bad compiled action index raises, is a std::logic_error as well.
    // The text is checked so that such an error is thrown on as a real failure and does not pass
    // for an action that is not available.
    if (std::string_view(error.what()).find("not built yet") == std::string_view::npos) throw;
    return false;
  }
}

std::vector<Type> Types(const ActorEventQueue& events) {
  std::vector<Type> types;
  for (const Event& e : events) types.push_back(e.Type);
  return types;
}

// Compares all three fields, so a target that has lost its entity but kept an old location does
// not pass for the null target Target().
bool SameTarget(const Target& a, const Target& b) { return a.Type == b.Type && a.Entity == b.Entity && a.Location == b.Location; }

// --- Matching

TEST(ActorTermMatching, EachEventTypeTestsItsOwnField) {
  // Where the term is matched: with a null node, at a node with the Single host type, or at a node
  // with the Beam host type.
  enum class At { NoNode, Node, Beam };
  using Refs = std::function<void(Data::ActorActionTerm&)>;
  using Fill = std::function<void(Event&)>;
  struct Case {
    const char* name;
    Type type;
    const char* json;
    // Changes the term after it was parsed, because the ids to compare are held in the term's
    // references and not in its message.
    Refs refs;
    Fill fill;
    At at;
    bool matches;
  };
  // Builds a reference with a fixed name, so only the id varies. ref(0) is a reference that has a
  // name but no resolved id, which matches like a term naming nothing.
  const auto ref = [](std::int32_t id) { return Data::DataReference("Named", id); };
  const Refs none = [](Data::ActorActionTerm&) {};
  const Fill same = [](Event&) {};
  // The event carries only a timer id. Matching has to turn it into a name through the node: id 5
  // gives "tick", which equals the term's name, while 6 gives "tock" and 7 gives nothing.
  const char* const timer = R"({"actorTerm": {"onTimer": {"name": "tick"}}})";
  // Custom events are looked up the other way round from timers: the term's identifier "boom"
  // gives the node's id 2, and that id is compared with the event's EventId.
  const char* const custom = R"({"actorTerm": {"onCustomEvent": {"identifier": "boom"}}})";
  // For weapon, ability, unit, behaviour and effect references an id of 0 in the term accepts any
  // event id: a term with weapon 12 refuses 13, but one with 0 accepts it. Clip ids and selection
  // types are compared as they are, so a clip-0 term refuses clip 3. Timer, custom and beam events
  // need a node to match at.
  const Case cases[] = {
      {"another type", Type::UnitDeath, "{}", none, [](Event& e) { e.Type = Type::UnitSpawn; }, At::Node, false},
      {"a type with no field to test", Type::UnitDeath, "{}", none, same, At::NoNode, true},
      {"weapon start naming none: any weapon", Type::UnitWeaponStart, "{}", none, [](Event& e) { e.WeaponId = 12; }, At::Node, true},
      {"weapon start naming that weapon", Type::UnitWeaponStart, "{}", [&](auto& t) { t.WeaponRef = ref(12); },
       [](Event& e) { e.WeaponId = 12; }, At::Node, true},
      {"weapon start naming another weapon", Type::UnitWeaponStart, "{}", [&](auto& t) { t.WeaponRef = ref(12); },
       [](Event& e) { e.WeaponId = 13; }, At::Node, false},
      {"weapon named but unresolved: any weapon", Type::UnitWeaponStop, "{}", [&](auto& t) { t.WeaponRef = ref(0); },
       [](Event& e) { e.WeaponId = 13; }, At::Node, true},
      {"damage point naming another weapon", Type::UnitWeaponDamagePoint, "{}", [&](auto& t) { t.WeaponRef = ref(12); },
       [](Event& e) { e.WeaponId = 1; }, At::NoNode, false},
      {"a weapon term reads no ability", Type::UnitWeaponStart, "{}", [&](auto& t) { t.WeaponRef = ref(12); },
       [](Event& e) { e.AbilityId = 12; }, At::Node, false},
      {"ability start naming that ability", Type::UnitAbilityStart, "{}", [&](auto& t) { t.AbilityRef = ref(4); },
       [](Event& e) { e.AbilityId = 4; }, At::Node, true},
      {"targeting on naming another ability", Type::UnitAbilityTargetingOn, "{}", [&](auto& t) { t.AbilityRef = ref(4); },
       [](Event& e) { e.AbilityId = 5; }, At::Node, false},
      {"pre-cast targeted naming another ability", Type::PreAbilityCastTargeted, "{}", [&](auto& t) { t.AbilityRef = ref(4); },
       [](Event& e) { e.AbilityId = 5; }, At::Node, false},
      {"pre-targeted off naming none", Type::PreAbilityTargetedOff, "{}", none, [](Event& e) { e.AbilityId = 5; }, At::Node, true},
      {"children selection naming that child type", Type::UnitChildrenSelectionOn, "{}", [&](auto& t) { t.UnitRef = ref(9); },
       [](Event& e) { e.UnitTypeId = 9; }, At::Node, true},
      {"children selection naming another child type", Type::UnitChildrenSelectionOff, "{}", [&](auto& t) { t.UnitRef = ref(9); },
       [](Event& e) { e.UnitTypeId = 8; }, At::Node, false},
      {"pre-selection term on a plain selection", Type::SelectionOn, "{}", [](auto& t) { t.Selection = Data::SelectionType::PreSelection; },
       [](Event& e) { e.SelectionType = Data::SelectionType::Selection; }, At::Node, false},
      {"selection term on a plain selection", Type::SelectionOn, "{}", none,
       [](Event& e) { e.SelectionType = Data::SelectionType::Selection; }, At::Node, true},
      {"selection term on a pre-selection: no wildcard", Type::SelectionOff, "{}", none,
       [](Event& e) { e.SelectionType = Data::SelectionType::PreSelection; }, At::Node, false},
      {"behaviour on naming that behaviour", Type::BehaviorOn, "{}", [&](auto& t) { t.BehaviorRef = ref(3); },
       [](Event& e) { e.BehaviorId = 3; }, At::Node, true},
      {"behaviour off naming another behaviour", Type::BehaviorOff, "{}", [&](auto& t) { t.BehaviorRef = ref(3); },
       [](Event& e) { e.BehaviorId = 4; }, At::Node, false},
      {"persistent effect on naming none", Type::PersistentEffectOn, "{}", none, [](Event& e) { e.EffectId = 6; }, At::Node, true},
      {"persistent effect off naming another effect", Type::PersistentEffectOff, "{}", [&](auto& t) { t.EffectRef = ref(6); },
       [](Event& e) { e.EffectId = 7; }, At::Node, false},
      {"finish of clip 0 for a clip-0 term", Type::AnimationFinish, "{}", none, [](Event& e) { e.ClipId = 0; }, At::Node, true},
      {"finish of clip 3 for a clip-0 term: no wildcard", Type::AnimationFinish, "{}", none, [](Event& e) { e.ClipId = 3; }, At::Node, false},
      {"finish of clip 3 for a clip-3 term", Type::AnimationFinish, "{}", [](auto& t) { t.ClipId = 3; }, [](Event& e) { e.ClipId = 3; },
       At::Node, true},
      {"timer the node created under that name", Type::OnTimer, timer, none, [](Event& e) { e.TimerId = 5; }, At::Node, true},
      {"timer the node created under another name", Type::OnTimer, timer, none, [](Event& e) { e.TimerId = 6; }, At::Node, false},
      {"timer the node never created", Type::OnTimer, timer, none, [](Event& e) { e.TimerId = 7; }, At::Node, false},
      {"timer name compared exactly", Type::OnTimer, R"({"actorTerm": {"onTimer": {"name": "Tick"}}})", none,
       [](Event& e) { e.TimerId = 5; }, At::Node, false},
      {"timer without a node", Type::OnTimer, timer, none, [](Event& e) { e.TimerId = 5; }, At::NoNode, false},
      {"custom event the node knows with its id", Type::OnCustomEvent, custom, none, [](Event& e) { e.EventId = 2; }, At::Node, true},
      {"custom event the node knows with another id", Type::OnCustomEvent, custom, none, [](Event& e) { e.EventId = 3; }, At::Node,
       false},
      {"custom event the node does not know yet", Type::OnCustomEvent, R"({"actorTerm": {"onCustomEvent": {"identifier": "bang"}}})",
       none, [](Event& e) { e.EventId = 0; }, At::Node, false},
      {"custom event without a node", Type::OnCustomEvent, custom, none, [](Event& e) { e.EventId = 2; }, At::NoNode, false},
      {"beam lost target at a beam", Type::BeamLostTarget, "{}", none, same, At::Beam, true},
      {"beam lost launch at a beam", Type::BeamLostLaunch, "{}", none, same, At::Beam, true},
      {"beam lost launch at a model that is no beam", Type::BeamLostLaunch, "{}", none, same, At::Node, false},
      {"beam lost target without a node", Type::BeamLostTarget, "{}", none, same, At::NoNode, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each row keeps one row's term, node ids and last-match fields from
    // influencing the next.
    Fixture f;
    c.refs(f.Term(c.type, c.json));
    TestController& controller = f.Build();
    // The node is made even for the NoNode rows and becomes the scope's root. Those rows therefore
    // also show that a null node is not replaced by the root, although the root knows the timer
    // and the custom event.
    const auto node = controller.MakeNode(f.scope, nullptr, c.at == At::Beam ? ModelActorHostType::Beam : ModelActorHostType::Single);
    node->TimerIdToNames = {{5, "tick"}, {6, "tock"}};
    // "bang" is left out on purpose. Its row sends EventId 0, so a lookup that answered 0 for an
    // unknown identifier would match by mistake.
    node->EventIds = {{"boom", 2}};
    Event e = Fixture::Make(c.type);
    c.fill(e);
    EXPECT_EQ(controller.MatchActionTerm(f.scope, c.at == At::NoNode ? nullptr : node.get(), controller.ActionItems[0], e), c.matches)
        << c.name;
  }
}

// Every match, with or without a node and whatever the conditions say later, leaves the clip
// key and the timing of its event for the whole controller; a failed match leaves them as they
// were.
TEST(ActorTermMatching, AMatchLeavesItsClipKeyAndTimingForTheWholeController) {
  struct Case {
    const char* name;
    Type type;
    AnimationClipKeyData key;
  };
  // Each event below carries both weapon 12 and ability 4, so the event's type alone decides which
  // id goes into the key. Targeting and pre-cast events do have an ability id, yet they leave the
  // key at Other with id 0.
  const Case cases[] = {
      {"weapon start", Type::UnitWeaponStart, {AnimationClipKeyDataType::Weapon, 12}},
      {"weapon stop", Type::UnitWeaponStop, {AnimationClipKeyDataType::Weapon, 12}},
      {"damage point", Type::UnitWeaponDamagePoint, {AnimationClipKeyDataType::Weapon, 12}},
      {"ability start", Type::UnitAbilityStart, {AnimationClipKeyDataType::Ability, 4}},
      {"ability stop", Type::UnitAbilityStop, {AnimationClipKeyDataType::Ability, 4}},
      {"targeting on is no ability clip", Type::UnitAbilityTargetingOn, {AnimationClipKeyDataType::Other, 0}},
      {"pre-cast targeted is no ability clip", Type::PreAbilityCastTargeted, {AnimationClipKeyDataType::Other, 0}},
      {"death", Type::UnitDeath, {AnimationClipKeyDataType::Other, 0}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Term(c.type);
    // The second term is there to fail later: it names ability 4 and is offered an event with
    // ability 5.
    f.Term(Type::UnitAbilityStart).AbilityRef = Data::DataReference("Cast", 4);
    TestController& controller = f.Build();
    const auto first = controller.MakeNode(f.scope, nullptr);
    const auto second = controller.MakeNode(f.scope, nullptr);

    Event e = Fixture::Make(c.type);
    e.WeaponId = 12;
    e.AbilityId = 4;
    e.AnimationSpeedMultiplierFactor = FP(1.5);
    e.AnimationDuration = FP(2);
    // An ASSERT, because the checks after it read what this match wrote and would mean nothing if
    // it had failed.
    ASSERT_TRUE(controller.MatchActionTerm(f.scope, first.get(), controller.ActionItems[0], e)) << c.name;
    EXPECT_EQ(controller.LastMatchedAnimationClipKey().Type, c.key.Type) << c.name;
    EXPECT_EQ(controller.LastMatchedAnimationClipKey().Id, c.key.Id) << c.name;
    EXPECT_EQ(controller.LastMatchedEventAnimationSpeedMultiplierFactor(), FP(1.5)) << c.name;
    EXPECT_EQ(controller.LastMatchedEventAnimationDuration(), FP(2)) << c.name;

    // At another node of the controller, an ability start of another ability does not match.
    Event other = Fixture::Make(Type::UnitAbilityStart);
    other.AbilityId = 5;
    // The duration differs from the 2 of the first event, so a failed match that wrote its timing
    // before comparing the ability would show up as 9.
    other.AnimationDuration = FP(9);
    EXPECT_FALSE(controller.MatchActionTerm(f.scope, second.get(), controller.ActionItems[1], other)) << c.name;
    EXPECT_EQ(controller.LastMatchedAnimationClipKey().Id, c.key.Id) << c.name;
    EXPECT_EQ(controller.LastMatchedEventAnimationDuration(), FP(2)) << c.name;
  }
}

// Weapon and ability starts and custom events that carry a target set the node's action target;
// the stops reset it to the null target, also when the stop term's conditions then fail.
TEST(ActorTermMatching, StartsSetTheNodesActionTargetAndStopsClearItEvenWhenConditionsFail) {
  Fixture f;
  f.Term(Type::UnitWeaponStart);
  f.Term(Type::UnitAbilityStart);
  f.Term(Type::OnCustomEvent, R"({"actorTerm": {"onCustomEvent": {"identifier": "boom"}}})");
  f.Term(Type::UnitDeath);
  // A constant 0 makes the condition fail every time. MatchActionTerm still returns true for this
  // term, because matching does not evaluate conditions, and that is why the target can be cleared
  // although no action will run.
  f.Term(Type::UnitWeaponStop, R"({"conditions": [{"constant": {"value": 0}}]})");
  f.Term(Type::UnitAbilityStop, R"({"conditions": [{"constant": {"value": 0}}]})");
  f.Term(Type::UnitWeaponStart).WeaponRef = Data::DataReference("Bow", 12);
  TestController& controller = f.Build();
  const auto node = controller.MakeNode(f.scope, nullptr);
  node->EventIds = {{"boom", 1}};
  const Target enemy = Target::FromEntity({30, 2});
  const Target point = Target::FromLocation(FVector(FP(3), FP::Zero, FP(-1)));
  const Target other = Target::FromEntity({31, 1});

  struct Step {
    const char* name;
    std::size_t term;
    Type type;
    Target target;
    Target expected;
  };
  // The steps share one node and each starts from the target the one before it left, so their
  // order is part of the test. The target goes enemy, enemy, enemy, point, null, other, null;
  // moving a row changes what the later rows should expect.
  const Step steps[] = {
      {"weapon start with a target", 0, Type::UnitWeaponStart, enemy, enemy},
      {"weapon start without one keeps it", 0, Type::UnitWeaponStart, Target(), enemy},
      {"an event of another type keeps it", 3, Type::UnitDeath, other, enemy},
      {"ability start at a point", 1, Type::UnitAbilityStart, point, point},
      {"weapon stop whose conditions fail", 4, Type::UnitWeaponStop, other, Target()},
      {"custom event with a target", 2, Type::OnCustomEvent, other, other},
      {"ability stop whose conditions fail", 5, Type::UnitAbilityStop, enemy, Target()},
  };
  for (const Step& s : steps) {
    Event e = Fixture::Make(s.type);
    e.ActionTarget = s.target;
    // Needed by the custom event step, where "boom" has id 1 at the node.
    e.EventId = 1;
    EXPECT_TRUE(controller.MatchActionTerm(f.scope, node.get(), controller.ActionItems[s.term], e)) << s.name;
    EXPECT_TRUE(SameTarget(f.ActionTarget(*node), s.expected)) << s.name;
  }

  // A start that does not match, or one matched without a node, writes nothing.
  Event bow = Fixture::Make(Type::UnitWeaponStart);
  // Term 6 names weapon 12, so this event fails there, while term 0 names no weapon and accepts
  // it. The last step left the target null, so a write by either call would be seen.
  bow.WeaponId = 13;
  bow.ActionTarget = enemy;
  EXPECT_FALSE(controller.MatchActionTerm(f.scope, node.get(), controller.ActionItems[6], bow));
  EXPECT_TRUE(controller.MatchActionTerm(f.scope, nullptr, controller.ActionItems[0], bow));
  EXPECT_TRUE(SameTarget(f.ActionTarget(*node), Target()));

  // Through the node's event processing: a stop whose term's conditions fail (so no action
  // runs) still clears the target.
  EXPECT_TRUE(controller.MatchActionTerm(f.scope, node.get(), controller.ActionItems[0], bow));
  EXPECT_TRUE(SameTarget(f.ActionTarget(*node), enemy));
  // The stop goes to term 4, whose condition is 0. False means that the node was not destroyed,
  // and the target must be null although no action of the term ran.
  EXPECT_FALSE(controller.ProcessEvent(f.scope, *node, Fixture::Make(Type::UnitWeaponStop)));
  EXPECT_TRUE(SameTarget(f.ActionTarget(*node), Target()));
}

// --- Creation terms

TEST(ActorCreationTerms, TheTermsWithASelfCreateAreRegisteredOncePerEventType) {
  Fixture f;
  f.Term(Type::UnitSpawn, R"({"actions": [{"playSound": {}}, {"create": {}}]})");
  f.Term(Type::UnitSpawn, R"({"actions": [{"create": {"actor": "Flag"}}]})");  // creates another definition
  f.Term(Type::UnitDeath, R"({"actions": [{"create": {}}, {"create": {"aliases": ["Second"]}}]})");
  f.Term(Type::UnitMorph);
  f.Term(Type::UnitSpawn, R"({"actions": [{"create": {"hostSite": "Top"}}]})");
  TestController& controller = f.Build();
  // Three of the five terms qualify: the second one names another actor and the fourth has no
  // actions. The size is asserted first because the next lines index the list.
  ASSERT_EQ(controller.CreateItems.size(), 3u);
  EXPECT_EQ(controller.CreateItems[0], &controller.ActionItems[0]);
  EXPECT_EQ(controller.CreateItems[1], &controller.ActionItems[2]);  // in once, for two creates
  EXPECT_EQ(controller.CreateItems[2], &controller.ActionItems[4]);

  Fixture g;
  TestController& other = g.Build();  // a definition without terms
  EXPECT_TRUE(other.CreateItems.empty());

  // UnitDeath already has an entry, which shows that registering appends behind the controllers
  // present and does not replace them.
  std::map<Data::ActorEventType, std::vector<BaseActorController*>> byType;
  byType[Type::UnitDeath].push_back(&other);
  controller.RegisterCreateTerms(byType);
  // Registering a second time must add nothing. Within one call, too, the controller appears once
  // under UnitSpawn although two of its terms create on that event.
  controller.RegisterCreateTerms(byType);
  other.RegisterCreateTerms(byType);
  // Just the two types with creating terms have keys: UnitMorph gets none, and the definition
  // without terms adds none.
  ASSERT_EQ(byType.size(), 2u);
  EXPECT_EQ(byType[Type::UnitSpawn], std::vector<BaseActorController*>{&controller});
  EXPECT_EQ(byType[Type::UnitDeath], (std::vector<BaseActorController*>{&other, &controller}));
}

// The first term holds two creates that name no actor, one that names "Other" and a sound, so a
// matching spawn event gives two actors. The last term matches as well but has nothing to create.
TEST(ActorCreationTerms, EverySelfCreateOfAMatchingTermCreatesOneActorWithItsNamesAndSite) {
  Fixture f;
  f.Term(Type::UnitSpawn, R"({"actions": [
      {"create": {"aliases": ["Flag", "Pole"], "hostSite": "Top", "hostSiteOperations": ["Sway", "Spin"]}},
      {"create": {"actor": "Other"}},
      {"playSound": {}},
      {"create": {}}]})");
  f.Term(Type::UnitSpawn, R"({"actions": [{"playSound": {}}]})");
  TestController& controller = f.Build();

  controller.ProcessCreateEvent(f.scope, Fixture::Make(Type::UnitDeath));
  EXPECT_TRUE(controller.Created.empty());

  controller.ProcessCreateEvent(f.scope, Fixture::Make(Type::UnitSpawn));
  ASSERT_EQ(controller.Created.size(), 2u);
  const TestController::Creation& first = controller.Created[0];
  EXPECT_EQ(first.parent, nullptr);  // the scope had no root
  EXPECT_EQ(first.eventType, Type::UnitSpawn);
  EXPECT_EQ(first.aliases, (std::vector<std::string>{"Flag", "Pole"}));
  EXPECT_EQ(first.site, "Top");
  EXPECT_EQ(first.siteOperations, (std::vector<std::string>{"Sway", "Spin"}));
  const TestController::Creation& second = controller.Created[1];
  EXPECT_TRUE(second.aliases.empty());
  EXPECT_EQ(second.site, "");
  EXPECT_EQ(second.siteOperations, std::nullopt);  // an empty list is handed on as none
  // The first create found the scope empty, so its node became the root; the second create must
  // not replace it.
  EXPECT_EQ(f.scope.Root.get(), controller.Nodes[0].get());
}

TEST(ActorCreationTerms, TimerCustomEventAndBeamTermsNeverCreate) {
  struct Case {
    Type type;
    const char* json;
  };
  const Case cases[] = {
      {Type::OnTimer, R"({"actorTerm": {"onTimer": {"name": "tick"}}, "actions": [{"create": {}}]})"},
      {Type::OnCustomEvent, R"({"actorTerm": {"onCustomEvent": {"identifier": "boom"}}, "actions": [{"create": {}}]})"},
      {Type::BeamLostTarget, R"({"actions": [{"create": {}}]})"},
      {Type::BeamLostLaunch, R"({"actions": [{"create": {}}]})"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Term(c.type, c.json);
    TestController& controller = f.Build();
    // These terms are listed as creation terms like any others, so it is the handling of the event
    // that refuses them, not the collecting of the list.
    ASSERT_EQ(controller.CreateItems.size(), 1u);
    // A root that would match at itself: its timer, its custom event and a beam model.
    const auto root = controller.MakeNode(f.scope, nullptr, ModelActorHostType::Beam);
    root->TimerIdToNames = {{5, "tick"}};
    root->EventIds = {{"boom", 1}};
    Event e = Fixture::Make(c.type);
    e.TimerId = 5;
    e.EventId = 1;
    // Proves that the event does match at the root. Without this check the empty list below could
    // also come from a timer name or an event id that simply did not fit.
    ASSERT_TRUE(controller.MatchActionTerm(f.scope, root.get(), *controller.CreateItems[0], e));
    controller.ProcessCreateEvent(f.scope, e);
    EXPECT_TRUE(controller.Created.empty()) << static_cast<int>(c.type);
  }
}

// Before the scope has a root the conditions are not evaluated at all; once it has one they are
// evaluated at the root, and the new actor hangs under it.
TEST(ActorCreationTerms, ConditionsAreSkippedWithoutARootAndEvaluatedAtTheRootOtherwise) {
  Fixture f;
  // Both conditions must hold, and "ready" is a variable that a new node does not have, so it
  // reads as 0. The term thus fails at a fresh root, while the first create, made without a root,
  // goes through.
  f.Term(Type::UnitSpawn, R"({"conditions": [{"constant": {"value": 1}}, {"variable": {"name": "ready"}}],
                              "actions": [{"create": {}}]})");
  f.Term(Type::UnitDeath, R"({"conditions": [{"isCriticalHit": {}}], "actions": [{"create": {}}]})");
  TestController& controller = f.Build();
  const Event spawn = Fixture::Make(Type::UnitSpawn);

  controller.ProcessCreateEvent(f.scope, spawn);
  ASSERT_EQ(controller.Created.size(), 1u);
  EXPECT_EQ(controller.Created[0].parent, nullptr);
  ActorNode* root = f.scope.Root.get();
  ASSERT_NE(root, nullptr);

  controller.ProcessCreateEvent(f.scope, spawn);  // "ready" is 0 at the root
  EXPECT_EQ(controller.Created.size(), 1u);

  // Any value but 0 is meant to pass; 2 is used so that a comparison with exactly 1 would be
  // noticed.
  root->Variables["ready"] = FP(2);
  controller.ProcessCreateEvent(f.scope, spawn);
  ASSERT_EQ(controller.Created.size(), 2u);
  EXPECT_EQ(controller.Created[1].parent, root);
  EXPECT_EQ(root->Children.size(), 1u);

  // The conditions see the event's context.
  Event death = Fixture::Make(Type::UnitDeath);
  // The root exists by now, so the condition is evaluated and fails until the event's own context
  // says that the hit is critical. The same event then creates the third actor.
  controller.ProcessCreateEvent(f.scope, death);
  EXPECT_EQ(controller.Created.size(), 2u);
  death.EventContext.IsCriticalHit = true;
  controller.ProcessCreateEvent(f.scope, death);
  EXPECT_EQ(controller.Created.size(), 3u);
}

// The creation term makes the actor; the rest of the term runs when the new node handles the
// same event, as it does at every other node of the definition, while the self create does
// nothing at a node.
TEST(ActorCreationTerms, TheTermsOtherActionsRunOnceAtEachNodeOfTheDefinition) {
  Fixture f;
  // "runs" counts how often the term's actions were executed at a node: it starts out unset, reads
  // as 0, and becomes 1 after one run.
  f.Term(Type::UnitSpawn, R"({"actions": [{"create": {}},
      {"setVariable": {"name": "runs", "valueExpression": {"add": {"expressions": [
          {"variable": {"name": "runs"}}, {"constant": {"value": 1}}]}}}}]})");
  TestController& controller = f.Build();
  const auto earlier = controller.MakeNode(f.scope, nullptr);
  const Event spawn = Fixture::Make(Type::UnitSpawn);
  controller.ProcessCreateEvent(f.scope, spawn);
  ASSERT_EQ(controller.Created.size(), 1u);
  ActorNode& made = *controller.Nodes[0];
  const bool ran = RanWithActions([&] {
    // The controller does not pass the spawn on to the nodes by itself, so the test hands it to
    // each one. If ProcessCreateEvent had already run the other actions, "runs" would end at 2 at
    // one of them.
    EXPECT_FALSE(controller.ProcessEvent(f.scope, *earlier, spawn));
    EXPECT_FALSE(controller.ProcessEvent(f.scope, made, spawn));
  });
  if (!ran) GTEST_SKIP() << "the actor actions are not available yet";
  // The term has been processed twice more at nodes and still no further actor was recorded.
  EXPECT_EQ(controller.Created.size(), 1u);
  EXPECT_EQ(earlier->Variables["runs"], FP::One);
  EXPECT_EQ(made.Variables["runs"], FP::One);
}

// --- Processing

TEST(ActorEventProcessing, EveryMatchingTermRunsInDefinitionOrder) {
  // The terms are made so that order shows: the first sets a to 1 and the fourth sets b to a + 1,
  // which gives 2. Had the fourth run first, a would have read as 0 and b would be 1.
  Fixture f;
  f.Term(Type::UnitDeath, R"({"actions": [{"setVariable": {"name": "a", "valueExpression": {"constant": {"value": 1}}}}]})");
  f.Term(Type::UnitSpawn, R"({"actions": [{"setVariable": {"name": "spawned", "valueExpression": {"constant": {"value": 1}}}}]})");
  f.Term(Type::UnitDeath, R"({"conditions": [{"constant": {"value": 0}}],
      "actions": [{"setVariable": {"name": "blocked", "valueExpression": {"constant": {"value": 1}}}}]})");
  f.Term(Type::UnitDeath, R"({"actions": [{"setVariable": {"name": "b", "valueExpression": {"add": {"expressions": [
      {"variable": {"name": "a"}}, {"constant": {"value": 1}}]}}}}]})");
  f.Term(Type::UnitDeath, R"({"conditions": [{"areaSearchRadius": {}}],
      "actions": [{"setVariable": {"name": "inRadius", "valueExpression": {"constant": {"value": 1}}}}]})");
  TestController& controller = f.Build();
  const auto node = controller.MakeNode(f.scope, nullptr);
  Event death = Fixture::Make(Type::UnitDeath);
  death.EventContext.AreaSearchRadius = FP(2);  // what the conditions see
  // Starts as true so that the check for false only passes if ProcessEvent really returned false.
  bool destroyed = true;
  if (!RanWithActions([&] { destroyed = controller.ProcessEvent(f.scope, *node, death); }))
    GTEST_SKIP() << "the actor actions are not available yet";
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(node->Variables["a"], FP::One);
  EXPECT_EQ(node->Variables["b"], FP(2));  // after the first term
  // Uses count because operator[] would insert the variable and so hide whether an action had set
  // it.
  EXPECT_EQ(node->Variables.count("blocked"), 0u);
  EXPECT_EQ(node->Variables.count("spawned"), 0u);
  EXPECT_EQ(node->Variables["inRadius"], FP::One);
}

// ActorDestroy destroys the node without asking any term, and what is queued behind it is never
// handled.
TEST(ActorEventProcessing, ActorDestroyEndsTheNodeAndTheEventsBehindItAreNeverHandled) {
  Fixture f;
  // This term would match the cast queued behind the destroy and leave ability 4 in the clip key,
  // so a key id of 0 below shows that the cast was not handled.
  f.Term(Type::UnitAbilityStart);
  TestController& controller = f.Build();
  const auto node = controller.MakeNode(f.scope, nullptr);
  std::vector<Type> hooked;
  controller.Hook = [&](ActorScope&, ActorNode&, const Event& e) {
    hooked.push_back(e.Type);
    return false;
  };
  Event cast = Fixture::Make(Type::UnitAbilityStart);
  cast.AbilityId = 4;
  node->PendingEvents = {Fixture::Make(Type::ActorDestroy), cast, Fixture::Make(Type::UnitDeath)};
  const Platform::CapturingLogSink log;

  // True tells the caller that the node is gone. The destroy event itself has been taken off the
  // queue, and the two behind it are left there in their order.
  EXPECT_TRUE(controller.ProcessPendingEvents(f.scope, *node));
  EXPECT_EQ(Types(node->PendingEvents), (std::vector<Type>{Type::UnitAbilityStart, Type::UnitDeath}));
  EXPECT_TRUE(hooked.empty());  // not even the event hook sees ActorDestroy
  EXPECT_EQ(controller.LastMatchedAnimationClipKey().Id, 0);
  EXPECT_EQ(f.scope.Root, nullptr);
  EXPECT_EQ(f.RemoveState(*node), ActorRemoveState::Remove);
  EXPECT_TRUE(log.Entries().empty());
}

// The hook appends an event in the middle of the drain, so the drain has to look at the queue
// again after each event and cannot work on a count or a copy taken at the start.
TEST(ActorEventProcessing, TheDrainHandlesEventsQueuedWhileItRunsAndAHookCanConsumeAnEvent) {
  Fixture f;
  f.Term(Type::UnitWeaponStart);
  TestController& controller = f.Build();
  const auto node = controller.MakeNode(f.scope, nullptr);
  std::vector<Type> hooked;
  controller.Hook = [&](ActorScope&, ActorNode& at, const Event& e) {
    hooked.push_back(e.Type);
    // `e` is read again after this push, so the drain must hand the hook an event that stays valid
    // while the queue grows.
    if (e.Type == Type::UnitSpawn) at.PendingEvents.push_back(Fixture::Make(Type::ActorOrphan));
    return e.Type == Type::UnitWeaponStart;  // consumed: no term is matched
  };
  node->PendingEvents = {Fixture::Make(Type::UnitSpawn), Fixture::Make(Type::UnitMorph)};
  EXPECT_FALSE(controller.ProcessPendingEvents(f.scope, *node));
  EXPECT_EQ(hooked, (std::vector<Type>{Type::UnitSpawn, Type::UnitMorph, Type::ActorOrphan}));
  EXPECT_TRUE(node->PendingEvents.empty());

  Event start = Fixture::Make(Type::UnitWeaponStart);
  start.WeaponId = 12;
  start.ActionTarget = Target::FromEntity({30, 2});
  // The true result comes from the hook. The event has weapon 12 and a target, both of which the
  // term would have stored, so a null target and a key id of 0 show that no matching took place.
  EXPECT_TRUE(controller.ProcessEvent(f.scope, *node, start));
  EXPECT_TRUE(SameTarget(f.ActionTarget(*node), Target()));
  EXPECT_EQ(controller.LastMatchedAnimationClipKey().Id, 0);
}

// A failing event costs only itself: it is logged with its type and entity and the node goes on
// with its queue, unless the event destroyed the node before it failed.
TEST(ActorEventProcessing, AFailingEventIsLoggedAndTheDrainGoesOn) {
  Fixture f;
  TestController& controller = f.Build();
  const auto node = controller.MakeNode(f.scope, nullptr);
  std::vector<Type> hooked;
  controller.Hook = [&](ActorScope& scope, ActorNode& at, const Event& e) {
    hooked.push_back(e.Type);
    if (e.Type == Type::UnitSpawn) throw std::runtime_error("broken data");
    if (e.Type == Type::UnitMorph) {
      // Destroys and then throws, so the drain cannot rely on a normal return to learn that the
      // node is gone; it must still stop and report it.
      controller.Destroy(scope, at);
      throw std::runtime_error("failed after the destroy");
    }
    return false;
  };
  Event compiled = Fixture::Make(Type::CompiledActorAction);
  // The list of compiled actions is empty, so index 3 raises. The hook sees this event before that
  // happens, which is why its type appears among the hooked ones.
  compiled.ActorId = 3;  // none compiled
  node->PendingEvents = {Fixture::Make(Type::UnitSpawn), compiled, Fixture::Make(Type::UnitDeath)};
  const Platform::CapturingLogSink log;
  EXPECT_FALSE(controller.ProcessPendingEvents(f.scope, *node));
  EXPECT_EQ(hooked, (std::vector<Type>{Type::UnitSpawn, Type::CompiledActorAction, Type::UnitDeath}));
  const std::vector<std::string> errors = log.Messages(Platform::LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  // The text contains the number of the event type, 1 for UnitSpawn and 36 for
  // CompiledActorAction, so renumbering the enum changes both expected messages.
  EXPECT_EQ(errors[0], "Actor Banner: event of type 1 for entity 4:1 failed: broken data");
  EXPECT_EQ(errors[1], "Actor Banner: event of type 36 for entity 4:1 failed: Compiled actor action 3 does not exist (0 compiled)");

  // The same node is used again because the earlier failures left it alive. After the destroy,
  // UnitDeath must still be in the queue, though the exception was caught like the others.
  node->PendingEvents = {Fixture::Make(Type::UnitMorph), Fixture::Make(Type::UnitDeath)};
  EXPECT_TRUE(controller.ProcessPendingEvents(f.scope, *node));
  EXPECT_EQ(Types(node->PendingEvents), std::vector<Type>{Type::UnitDeath});
  EXPECT_EQ(f.scope.Root, nullptr);
}

// A compiled action event names an index of the actor system's list; any other index raises
// (sending scripts are refused earlier, so this is a fault of whoever queued the record).
TEST(ActorEventProcessing, ACompiledActionOutsideTheListRaisesAndOneInsideRunsWithoutMatching) {
  Fixture f;
  f.Term(Type::CompiledActorAction);
  TestController& controller = f.Build();
  const auto node = controller.MakeNode(f.scope, nullptr);
  Event e = Fixture::Make(Type::CompiledActorAction);
  // With nothing compiled even index 0 is out of range, and -1 must be refused as well.
  // ProcessEvent lets the exception through; it is the drain that turns it into a log line.
  for (const std::int32_t id : {0, -1}) {
    e.ActorId = id;
    EXPECT_THROW(controller.ProcessEvent(f.scope, *node, e), std::out_of_range) << id;
  }
  f.system.CompileActorAction(R"({"setVariable": {"name": "sent", "valueExpression": {"constant": {"value": 3}}}})");
  // Makes the list two long, so 0 and 1 are valid and 2 is the first index past the end. The two
  // limits test the range check at the extremes of the type.
  f.system.CompileActorAction("{}");
  for (const std::int32_t id : {2, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
    e.ActorId = id;
    EXPECT_THROW(controller.ProcessEvent(f.scope, *node, e), std::out_of_range) << id;
  }

  e.ActorId = 0;
  e.WeaponId = 12;
  // The fixture has a term on this very event type. If it were matched, the duration 5 would be
  // left in the controller, so the zero below shows that the action ran without any matching.
  e.AnimationDuration = FP(5);
  bool destroyed = true;
  if (!RanWithActions([&] { destroyed = controller.ProcessEvent(f.scope, *node, e); }))
    GTEST_SKIP() << "the actor actions are not available yet";
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(node->Variables["sent"], FP(3));
  EXPECT_EQ(controller.LastMatchedEventAnimationDuration(), FP::Zero);  // the term on its type never matched
}

// --- Destroying

TEST(ActorDestroy, ChildrenBecomeOrphansWithOneActorOrphanEachAndTheNodeLeavesWhereverItHangs) {
  Fixture f;
  TestController& controller = f.Build();
  // Builds root with children a and b, a with a1, and b with b1 and b2. The locals share
  // ownership, so a node can still be inspected after Destroy has taken it out of the scope.
  const auto root = controller.MakeNode(f.scope, nullptr);
  const auto a = controller.MakeNode(f.scope, root.get());
  const auto b = controller.MakeNode(f.scope, root.get());
  const auto a1 = controller.MakeNode(f.scope, a.get());
  const auto b1 = controller.MakeNode(f.scope, b.get());
  const auto b2 = controller.MakeNode(f.scope, b.get());

  controller.Destroy(f.scope, *root);
  EXPECT_EQ(f.scope.Root, nullptr);
  // The children move to the orphans in the order they had under their parent.
  EXPECT_EQ(f.scope.Orphans, (std::vector<std::shared_ptr<ActorNode>>{a, b}));
  EXPECT_EQ(root->Children.size(), 2u);  // left as it was
  for (const auto& child : {a, b}) {
    EXPECT_EQ(child->Parent, nullptr);
    ASSERT_EQ(child->PendingEvents.size(), 1u);
    const Event& orphan = child->PendingEvents.front();
    EXPECT_EQ(orphan.Type, Type::ActorOrphan);
    EXPECT_TRUE(orphan.SourceEntity.IsNull());  // every other field zero
    EXPECT_EQ(orphan.ActorId, 0);
    EXPECT_EQ(f.RemoveState(*child), ActorRemoveState::None);
  }
  EXPECT_TRUE(a1->PendingEvents.empty());  // grandchildren stay where they hang
  EXPECT_EQ(a1->Parent, a.get());
  EXPECT_EQ(f.RemoveState(*root), ActorRemoveState::Remove);

  // Here the node leaves the orphan list and its own child joins at the end: {a, b} becomes {b,
  // a1}. Only now does a1 get its orphan event, since its parent was still alive when the root
  // went.
  controller.Destroy(f.scope, *a);  // an orphan, with a child of its own
  EXPECT_EQ(f.scope.Orphans, (std::vector<std::shared_ptr<ActorNode>>{b, a1}));
  EXPECT_EQ(Types(a1->PendingEvents), std::vector<Type>{Type::ActorOrphan});

  // A child is taken out of its parent's list and nothing is added to the orphans. The event found
  // at b is the one from the root's destruction, so b learns nothing about its lost child.
  controller.Destroy(f.scope, *b1);  // a child
  EXPECT_EQ(b->Children, std::vector<std::shared_ptr<ActorNode>>{b2});
  EXPECT_EQ(f.scope.Orphans.size(), 2u);
  EXPECT_EQ(Types(b->PendingEvents), std::vector<Type>{Type::ActorOrphan});  // nothing for the parent

  // A node hanging nowhere only has its entity marked.
  const auto loose = std::make_shared<ActorNode>(&controller, f.manager.CreateEntity(f.dispatch.ModelActorArchetype), nullptr, "Banner",
                                                 &f.scope);
  controller.Destroy(f.scope, *loose);
  EXPECT_EQ(f.RemoveState(*loose), ActorRemoveState::Remove);
  EXPECT_EQ(f.scope.Orphans.size(), 2u);
  EXPECT_EQ(f.scope.Root, nullptr);
}

// A beam hears once of each end that goes; destroying a beam tells no one and leaves no trace in
// the beam maps.
TEST(ActorDestroy, BeamsHearOnceOfEachEndThatGoesAndADestroyedBeamTellsNoOne) {
  Fixture f;
  TestController& controller = f.Build();
  const auto launch = controller.MakeNode(f.scope, nullptr);
  const auto target = controller.MakeNode(f.scope, nullptr);
  const auto beam = controller.MakeNode(f.scope, nullptr, ModelActorHostType::Beam);
  const auto second = controller.MakeNode(f.scope, nullptr, ModelActorHostType::Beam);
  for (const auto& b : {beam, second}) {
    // The three maps describe the same links and have to agree: from a beam to its two ends, and
    // from the entity at each end back to the beams on it. They are filled by hand, as no beam is
    // created through the usual path here.
    f.dispatch.m_beamLaunchTargetMap[b.get()] = {ActorHost{launch->Actor, 1}, ActorHost{target->Actor, 0}};
    f.dispatch.m_beamLaunchBeamsMap[launch->Actor].insert(b.get());
    f.dispatch.m_beamTargetBeamsMap[target->Actor].insert(b.get());
  }
  // Leaves out `beam`, whose queue is checked on its own because it is the one that is to hear of
  // lost ends later.
  const auto nothingQueued = [&](const char* when) {
    for (const auto& n : {launch, target, second}) EXPECT_TRUE(n->PendingEvents.empty()) << when;
  };

  // The other beam hangs on the same two ends, so only one entry may be taken from each set and
  // the sets themselves must stay.
  controller.Destroy(f.scope, *second);
  nothingQueued("a beam destroyed");
  EXPECT_TRUE(beam->PendingEvents.empty());
  EXPECT_EQ(f.dispatch.m_beamLaunchTargetMap.count(second.get()), 0u);
  EXPECT_EQ(f.dispatch.m_beamLaunchBeamsMap[launch->Actor], std::set<ActorNode*>{beam.get()});
  EXPECT_EQ(f.dispatch.m_beamTargetBeamsMap[target->Actor], std::set<ActorNode*>{beam.get()});

  // The beam is told through its queue and the entry for this end is dropped with it, so the same
  // loss cannot be reported twice.
  controller.Destroy(f.scope, *launch);
  EXPECT_EQ(Types(beam->PendingEvents), std::vector<Type>{Type::BeamLostLaunch});
  // Asks with count, because operator[] would add an empty set for the entity and spoil the later
  // checks that the maps are empty.
  EXPECT_EQ(f.dispatch.m_beamLaunchBeamsMap.count(launch->Actor), 0u);
  EXPECT_TRUE(target->PendingEvents.empty());

  controller.Destroy(f.scope, *target);
  EXPECT_EQ(Types(beam->PendingEvents), (std::vector<Type>{Type::BeamLostLaunch, Type::BeamLostTarget}));
  EXPECT_TRUE(f.dispatch.m_beamTargetBeamsMap.empty());

  // Both ends are gone and their entries with them, so destroying the beam has to cope with
  // finding no sets to leave. Its queue stays at the two earlier events.
  controller.Destroy(f.scope, *beam);
  EXPECT_TRUE(f.dispatch.m_beamLaunchTargetMap.empty());
  EXPECT_TRUE(f.dispatch.m_beamLaunchBeamsMap.empty());
  EXPECT_TRUE(f.dispatch.m_beamTargetBeamsMap.empty());
  EXPECT_EQ(beam->PendingEvents.size(), 2u);

  // A beam that goes while both ends live drops its sets once they are empty.
  Fixture g;
  TestController& other = g.Build();
  const auto end = other.MakeNode(g.scope, nullptr);
  const auto only = other.MakeNode(g.scope, nullptr, ModelActorHostType::Beam);
  // Both ends lie on one entity, at different sites, so the beam has to be removed from the launch
  // map and from the target map under the same key.
  g.dispatch.m_beamLaunchTargetMap[only.get()] = {ActorHost{end->Actor, 0}, ActorHost{end->Actor, 2}};
  g.dispatch.m_beamLaunchBeamsMap[end->Actor].insert(only.get());
  g.dispatch.m_beamTargetBeamsMap[end->Actor].insert(only.get());
  other.Destroy(g.scope, *only);
  // Checks the maps and not the sets inside them: an empty set left behind for a living entity
  // would fail here.
  EXPECT_TRUE(g.dispatch.m_beamLaunchBeamsMap.empty());
  EXPECT_TRUE(g.dispatch.m_beamTargetBeamsMap.empty());
  EXPECT_TRUE(end->PendingEvents.empty());
}

}  // namespace
}  // namespace VORN::Engine::Presentation
