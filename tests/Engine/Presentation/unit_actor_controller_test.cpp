// The unit actor's event hook: which events destroy the actor (removal, unless preserved
// through a plain UnitRemove), the walk state that standing and walking write, with the walk
// clip's speed offset in FP, and the animation reset that follows them.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/UnitActorController.h"
#include "tests/Engine/Presentation/ActorTesting.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FP;
using Platform::Ecs::Entity;
using Type = Simulation::ActorSystem::ActorEventType;
using Event = Simulation::ActorSystem::ActorEvent;

// The model actors' part kept in maps: the walk state per node, and what was destroyed and reset.
class TestUnitActorController final : public UnitActorController {
 public:
  using UnitActorController::UnitActorController;

  // Only records the call and leaves the node alone, so a test can still compare its address and
  // read its walk state afterwards.
  void Destroy(ActorScope&, ActorNode& node) override { Calls.push_back({"Destroy", &node}); }
  // A node that was never written reads as a default state. The lookup uses find, not the map's
  // operator[], so reading adds no entry and an empty States still means that nothing was written.
  ModelActorWalkState WalkState(const ActorNode& node) const override {
    const auto it = States.find(&node);
    return it == States.end() ? ModelActorWalkState() : it->second;
  }
  void SetWalkState(ActorNode& node, const ModelActorWalkState& state) override { States[&node] = state; }
  void ResetAnimationCommand(ActorNode& node) override { Calls.push_back({"Reset", &node}); }

  struct Call {
    const char* what;
    const ActorNode* node;
    friend bool operator==(const Call&, const Call&) = default;
  };
  // Destroy and Reset share one list in call order, so comparing the whole list also shows that no
  // other of these calls was made.
  std::vector<Call> Calls;
  std::map<const ActorNode*, ModelActorWalkState> States;
};

// The members point at each other: info at definition, node at controller and scope. They are
// declared in the order they need one another, and a copied Fixture would still point into the one
// it came from.
struct Fixture {
  explicit Fixture(bool preserve, FP walkAnimationSpeed = FP::One) {
    definition.mutable_unit_actor()->set_preserve_on_unit_remove(preserve);
    // This body runs after the member initializers, so the controller already exists when info
    // gets its definition and walk speed. The tests rely on the controller seeing values written
    // to info this late.
    info.Proto = &definition;
    info.UnitActorWalkAnimationSpeed = walkAnimationSpeed;
  }

  // Sets just the type and walk speed; the other fields keep the defaults of a new Event. The
  // speed is zero unless a test gives one.
  Event Make(Type type, FP walkSpeed = FP::Zero) const {
    Event e;
    e.Type = type;
    e.UnitWalkSpeed = walkSpeed;
    return e;
  }

  ::vorn::engine::proto::Actor definition;
  Engine::Data::ActorInfo info{3, "Footman", Engine::Data::ActorType::UnitActor};
  Simulation::ActorSystem system;
  TestUnitActorController controller{system, nullptr, info, nullptr};
  ActorScope scope{ActorScopeSource::FromUnit({4, 1})};
  ActorNode node{&controller, Entity{9, 1}, nullptr, "Footman", &scope};
};

// The hook's return value and the recorded Destroy must agree: true comes with exactly one Destroy
// of this node, false with no call at all. The preserve flag holds back UnitRemove but not
// UnitRemoveImmediately.
TEST(UnitActorController, RemovalDestroysTheActorUnlessPreservedThroughAPlainUnitRemove) {
  struct Case {
    const char* name;
    bool preserve;
    Type type;
    bool destroyed;
  };
  const Case cases[] = {
      {"UnitRemove", false, Type::UnitRemove, true},
      {"UnitRemove of a preserved actor", true, Type::UnitRemove, false},
      {"UnitRemoveImmediately", false, Type::UnitRemoveImmediately, true},
      {"UnitRemoveImmediately of a preserved actor", true, Type::UnitRemoveImmediately, true},
      {"UnitDeath", false, Type::UnitDeath, false},
      {"ActorDestroy is the processing's, not the hook's", false, Type::ActorDestroy, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.preserve);
    EXPECT_EQ(f.controller.OnEvent(f.scope, f.node, f.Make(c.type)), c.destroyed);
    std::vector<TestUnitActorController::Call> expected;
    if (c.destroyed) expected.push_back({"Destroy", &f.node});
    EXPECT_EQ(f.controller.Calls, expected);
    // Removal and death leave the walk state unwritten, even for an actor that stays.
    EXPECT_TRUE(f.controller.States.empty());
  }
}

TEST(UnitActorController, ADefinitionWithoutAUnitActorPartIsNotPreserved) {
  Fixture f(true);
  // The fixture starts out preserved. Once the definition is given a model actor part instead,
  // that earlier flag must no longer count.
  f.definition.mutable_model_actor();
  EXPECT_FALSE(f.controller.PreserveOnUnitRemove());
  f.info.Proto = nullptr;
  EXPECT_FALSE(f.controller.PreserveOnUnitRemove());
  // With no definition at all the actor counts as not preserved, so a plain UnitRemove destroys
  // it.
  EXPECT_TRUE(f.controller.OnEvent(f.scope, f.node, f.Make(Type::UnitRemove)));
}

// The offset is walk speed divided by the clip's speed, minus one: 1.5 / 1 - 1 = 0.5, and 1 / 4 -
// 1 = -0.75. Equal speeds give zero. A clip speed of zero yields a quotient of -1 instead of
// failing, hence -2.
TEST(UnitActorController, WalkSetsTheSpeedOffsetInFixedPoint) {
  struct Case {
    const char* name;
    FP walkAnimationSpeed;
    FP walkSpeed;
    FP offset;
  };
  const Case cases[] = {
      {"walking at 1.5 with a walk animation speed of 1", FP::One, FP(1.5), FP(0.5)},
      {"walking at the animation's own speed", FP(2), FP(2), FP::Zero},
      {"walking slower than the animation", FP(4), FP(1), FP(-0.75)},
      // The quotient rounds to nearest: 1 / 3 is raw 1431655765.
      {"walking at a third", FP(3), FP(1), FP::FromRaw(1431655765) - FP::One},
      {"a walk animation speed of 0 divides to -1", FP::Zero, FP(1.5), FP(-2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(false, c.walkAnimationSpeed);
    EXPECT_FALSE(f.controller.OnEvent(f.scope, f.node, f.Make(Type::UnitWalk, c.walkSpeed)));
    EXPECT_EQ(f.controller.WalkState(f.node), (ModelActorWalkState{ModelActorBaseState::Walk, c.offset}));
    // Each walk event resets the animation once, and returns false because the actor lives on.
    EXPECT_EQ(f.controller.Calls, (std::vector<TestUnitActorController::Call>{{"Reset", &f.node}}));
  }
}

TEST(UnitActorController, StandAfterWalkKeepsTheLastSpeedOffset) {
  Fixture f(false);
  EXPECT_FALSE(f.controller.OnEvent(f.scope, f.node, f.Make(Type::UnitWalk, FP(1.5))));
  // The stand event carries a speed of 3 that must be ignored: only the base state changes, and
  // the offset stays at the 0.5 left by walking at 1.5. The next walk, at 2, replaces it with 2 /
  // 1 - 1 = 1.
  EXPECT_FALSE(f.controller.OnEvent(f.scope, f.node, f.Make(Type::UnitStand, FP(3))));
  EXPECT_EQ(f.controller.WalkState(f.node), (ModelActorWalkState{ModelActorBaseState::Stand, FP(0.5)}));
  EXPECT_FALSE(f.controller.OnEvent(f.scope, f.node, f.Make(Type::UnitWalk, FP(2))));
  EXPECT_EQ(f.controller.WalkState(f.node), (ModelActorWalkState{ModelActorBaseState::Walk, FP(1)}));
  // One reset per event, standing included.
  EXPECT_EQ(f.controller.Calls.size(), 3u);
}

TEST(UnitActorController, OtherEventsNeitherWriteNorReset) {
  Fixture f(false);
  // A walk speed of 1 would give an offset of zero here, but a stray write would still show,
  // because the test looks for an entry in States and not at its value.
  for (const Type type : {Type::UnitSpawn, Type::UnitMorph, Type::UnitWeaponStart, Type::AnimationFinish, Type::OnCustomEvent,
                          Type::CompiledActorAction, Type::Invalid}) {
    EXPECT_FALSE(f.controller.OnEvent(f.scope, f.node, f.Make(type, FP(1))));
  }
  EXPECT_TRUE(f.controller.Calls.empty());
  EXPECT_TRUE(f.controller.States.empty());
}

}  // namespace
}  // namespace VORN::Engine::Presentation
