// Ability targeting in a game world: validity by target kind and range mode, the splat and its
// cursor actor replaced when validity flips, the highlight moving between units, the cursors,
// and leaving targeting mode when the caster is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Selection/SelectionController.h"
#include "Engine/Host/Targeting/TargetingSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {
namespace {

namespace Ecs = Platform::Ecs;
namespace pb = ::vorn::engine::proto;
using Data::ActorEventType;
using Ecs::ComponentType;
using Ecs::Entity;
using LocalPlayer::CursorType;
using LocalPlayer::PickedTarget;
using LocalPlayer::TargetingSystem;

FVector V(float x, float y, float z) { return FVector(FP(x), FP(y), FP(z)); }

// Arbitrary but distinct ids: the event lists below hold either an ability id or an actor id, so
// 5, 41 and 42 show at once which one arrived.
constexpr std::int32_t kAbility = 5;
constexpr std::int32_t kValidActor = 41, kInvalidActor = 42;

// Builds a game world whose targeting system gets its inputs from the plain fields here. The
// lambdas capture the fixture and read the fields at call time, so a test can change a field
// between two frames without rebuilding anything.
struct TargetingFixture : ::testing::Test {
  SelectionStatus Status;
  PickedTarget Picked;
  std::vector<Entity> Selected;
  // Exits counts requests to leave targeting mode, and RangeChecks counts calls of the range
  // source. The latter shows whether the check ran at all, not just what it answered.
  int Exits = 0;
  int RangeChecks = 0;
  bool InRange = true;
  bool Accepted = true;
  Target LastRangeTarget;
  // When false, the cursor actor source answers 0, which leads the system to show unit, location
  // or invalid cursors instead of an actor on the splat.
  bool CursorActors = true;
  std::vector<std::string> Cursors;
  std::unique_ptr<Host::SelectionController> Controller;
  // Declared after Controller, so it is destroyed first; the world is handed a raw pointer to the
  // controller, which must outlive it.
  std::unique_ptr<Bootstrap::GameWorld> World;
  TargetingSystem* Targeting = nullptr;
  ActorSystem* Actors = nullptr;

  void SetUp() override {
    Controller = std::make_unique<Host::SelectionController>(
        Host::CursorImage{16, 16, {}}, Host::CursorImage{}, Host::CursorImage{}, Host::CursorImage{},
        [this](const Host::CursorImage* image, Platform::Vector2, Host::CursorMode) {
          // The images are told apart by address, because three of the four are built equal and
          // empty. Whatever is not one of the three named members counts as the location cursor.
          Cursors.push_back(image == &Controller->MouseDefault      ? "default"
                            : image == &Controller->MouseSelectUnit ? "unit"
                            : image == &Controller->MouseInvalid    ? "invalid"
                                                                    : "location");
        });
    HostServices services;
    services.SharedData = std::make_shared<SharedData>();
    services.SharedData->CurrentPlayerId = 1;
    services.SelectionController = Controller.get();
    services.SlotFactories = {Bootstrap::FillSlot<Simulation::TargetingSystem>([this] {
      TargetingSystem::Sources sources;
      sources.Status = [this] { return &Status; };
      // Besides counting, this really changes the status. The next frame then sees targeting mode
      // as left, so one loss of the caster gives one exit.
      sources.ExitTargetingMode = [this] {
        ++Exits;
        Status.SetSelectionMode(SelectionMode::PreSelection);
      };
      sources.Picking = [this](const Bootstrap::GameWorld&) { return Picked; };
      sources.SelectedEntities = [this](const Bootstrap::GameWorld&) { return &Selected; };
      // Keeps a copy of the target it is asked about, so a test can see whether the system
      // measured to a unit or to a point.
      sources.CheckRangeMode = [this](std::int32_t, Entity, Target& target) {
        ++RangeChecks;
        LastRangeTarget = target;
        return InRange;
      };
      sources.CheckValidators = [this](std::int32_t, Entity, const Target&) { return Accepted; };
      sources.CursorActor = [this](std::int32_t, bool valid) { return CursorActors ? (valid ? kValidActor : kInvalidActor) : 0; };
      return std::make_unique<TargetingSystem>(std::move(sources));
    })};
    World = Bootstrap::CreateAndInitializeWorld("W", services);
    // The system is looked up by the slot's type, then cast to the concrete class whose fields the
    // tests read. The cast gives null if the slot holds something else, and the assertion below
    // then keeps the test body from running.
    Targeting = dynamic_cast<TargetingSystem*>(World->GetExistingPresentationSystem<Simulation::TargetingSystem>());
    Actors = World->GetExistingPresentationSystem<ActorSystem>();
    ASSERT_NE(Targeting, nullptr);
  }
  Ecs::EntityManager& Sim() { return World->SimulationWorld().EntityManager(); }

  // Creates a unit with the given behavior. It serves for targets as well as casters: the creeps
  // in the tests come from here too.
  Entity Caster(pb::BehaviorComponent_BehaviorType behavior) {
    Entity unit = Sim().CreateEntity({ComponentType::ReadWrite<Components::UnitComponent>(), ComponentType::ReadWrite<TdBehaviorComponent>()});
    TdBehaviorComponent b;
    b.Enabled = true;
    b.TdBehaviorType = behavior;
    Sim().SetComponentData(unit, b);
    return unit;
  }
  // Puts the status in targeting mode with the pointer in bounds and the caster as the sole
  // selected unit. It leaves the targeting source type alone, so a test that needs another source
  // sets it after this call.
  void Aim(TargetingTargetType type, Entity caster) {
    Status.SetSelectionMode(SelectionMode::TargetSelection);
    Status.MousePositionType = MousePositionType::InBound;
    Status.TargetingAbility = kAbility;
    Status.TargetingTargetType = type;
    Selected = {caster};
  }
  using Event = std::pair<ActorEventType, std::int32_t>;  // type, actor or ability id
  // Runs one update and returns the actor events it queued, in order. They must be copied before
  // ProcessActorEvents, which clears the queue so that the next frame reports only its own events.
  std::vector<Event> Frame() {
    Targeting->Update();
    std::vector<Event> events;
    for (const ActorSystem::ActorEvent& e : Actors->PendingEvents())
      events.emplace_back(e.Type, e.Type == ActorEventType::CreateActorForPresentationEntity ? e.ActorId : e.AbilityId);
    Actors->ProcessActorEvents();
    return events;
  }
};

TEST_F(TargetingFixture, ValidityByTargetKindAndRangeMode) {
  const Entity tower = Caster(pb::BehaviorComponent_BehaviorType_TD_TOWER);
  const Entity hero = Caster(pb::BehaviorComponent_BehaviorType_TD_HERO);
  const Entity enemy = Caster(pb::BehaviorComponent_BehaviorType_TD_CREEP);
  struct Case {
    const char* name;
    TargetingTargetType type;
    Entity caster;
    bool unitUnderPointer, inRange, accepted;
    bool valid, unitValid;
    int rangeChecks;
  };
  // After the caster come three inputs (unit under pointer, in range, accepted), then the expected
  // results. For the hero out of range, false, false, true gives a valid target with 0 range
  // checks: a hero is not held to the range, though a validator can still refuse. The unit flag is
  // expected only for the either-kind ability; a plain unit ability on a unit leaves it false.
  const Case cases[] = {
      {"unit ability on a unit", TargetingTargetType::Unit, tower, true, true, true, true, false, 1},
      {"unit ability on empty ground: no checks", TargetingTargetType::Unit, tower, false, true, true, false, false, 0},
      {"location ability", TargetingTargetType::Location, tower, false, true, true, true, false, 1},
      {"tower beyond its range", TargetingTargetType::Location, tower, false, false, true, false, false, 1},
      {"hero beyond its range walks there", TargetingTargetType::Location, hero, false, false, true, true, false, 0},
      {"hero refused by a validator", TargetingTargetType::Location, hero, false, false, false, false, false, 0},
      {"either kind on a unit", TargetingTargetType::UnitOrLocation, tower, true, true, true, true, true, 1},
      {"either kind on the ground", TargetingTargetType::UnitOrLocation, tower, false, true, true, true, false, 1},
  };
  for (const Case& c : cases) {
    Aim(c.type, c.caster);
    Picked = {true, V(3, 0, 4), c.unitUnderPointer ? enemy : Entity()};
    InRange = c.inRange;
    Accepted = c.accepted;
    RangeChecks = 0;
    // All rows share one system. The either-kind row on a unit leaves this flag true, and the row
    // after it expects false, so each row starts clean.
    Targeting->TargetUnitValid = false;
    Frame();
    EXPECT_EQ(Targeting->TargetValid, c.valid) << c.name;
    EXPECT_EQ(Targeting->TargetUnitValid, c.unitValid) << c.name;
    EXPECT_EQ(RangeChecks, c.rangeChecks) << c.name;
    // With no check in this row, LastRangeTarget would still hold the target of an earlier one.
    if (c.rangeChecks > 0) {
      // The range is tested against the unit when a unit is the target, else against the point.
      const bool unitTarget = c.type == TargetingTargetType::Unit || c.unitValid;
      EXPECT_EQ(LastRangeTarget.Type, unitTarget ? TargetType::Unit : TargetType::Location) << c.name;
      if (!unitTarget) {
        EXPECT_EQ(LastRangeTarget.Location, V(3, 0, 4)) << c.name;
      }
    }
  }
}

TEST_F(TargetingFixture, SplatReplacedWhenValidityFlipsAndHighlightFollowsThePointer) {
  const Entity tower = Caster(pb::BehaviorComponent_BehaviorType_TD_TOWER);
  const Entity a = Caster(pb::BehaviorComponent_BehaviorType_TD_CREEP);
  const Entity b = Caster(pb::BehaviorComponent_BehaviorType_TD_CREEP);
  Aim(TargetingTargetType::Unit, tower);
  Picked = {true, V(1, 0, 1), a};
  // The comparison covers order and count: the highlight goes on first, with ability 5, then the
  // splat gets actor 41.
  EXPECT_EQ(Frame(), (std::vector<Event>{{ActorEventType::PreAbilityTargetedOn, kAbility},
                                         {ActorEventType::CreateActorForPresentationEntity, kValidActor}}));
  const Entity splat = Targeting->SplatEntity();
  ASSERT_NE(splat, Entity());
  EXPECT_EQ(Cursors.back(), "default") << "a splat with an actor shows the default cursor";

  // A move of the pointer only moves the splat.
  Picked.TargetPosition = V(2, 0, 2);
  // No events means that neither the highlight nor the actor was touched; the same entity just
  // gets a new position.
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(Targeting->SplatEntity(), splat);
  EXPECT_EQ(World->PresentationWorld().EntityManager().GetComponentData<Presentation::InterpolatedPosition>(splat).Value, V(2, 0, 2));

  // From A to B, now out of range: the highlight moves, the splat is remade with the invalid actor.
  Picked.TargetEntity = b;
  InRange = false;
  // B is highlighted even though it is out of range: validity picks the actor, not the highlight.
  // Destroy events carry ability id 0.
  EXPECT_EQ(Frame(), (std::vector<Event>{{ActorEventType::PreAbilityTargetedOff, kAbility},
                                         {ActorEventType::PreAbilityTargetedOn, kAbility},
                                         {ActorEventType::DestroyActorForPresentationEntity, 0},
                                         {ActorEventType::CreateActorForPresentationEntity, kInvalidActor}}));
  // The splat entity itself goes, not just its actor, so a handle kept across a validity flip is
  // stale.
  EXPECT_FALSE(World->PresentationWorld().EntityManager().Exists(splat));

  // Leaving targeting mode removes the splat and drops the highlight.
  Status.SetSelectionMode(SelectionMode::PreSelection);
  // On leaving, the order is the reverse of the change above: the splat's actor goes first, then
  // the highlight.
  EXPECT_EQ(Frame(), (std::vector<Event>{{ActorEventType::DestroyActorForPresentationEntity, 0},
                                         {ActorEventType::PreAbilityTargetedOff, kAbility}}));
  EXPECT_EQ(Targeting->SplatEntity(), Entity());
  EXPECT_EQ(Targeting->TargetEntity, Entity());
}

TEST_F(TargetingFixture, SystemCursorsWithoutCursorActors) {
  CursorActors = false;
  const Entity tower = Caster(pb::BehaviorComponent_BehaviorType_TD_TOWER);
  struct Case {
    TargetingTargetType type;
    bool unit, inRange;
    const char* cursor;
  };
  // An either-kind ability takes its cursor from what is under the pointer: unit over a unit,
  // location over the ground. Out of range, the invalid cursor wins.
  const Case cases[] = {{TargetingTargetType::Unit, true, true, "unit"},     {TargetingTargetType::Location, false, true, "location"},
                        {TargetingTargetType::UnitOrLocation, true, true, "unit"}, {TargetingTargetType::UnitOrLocation, false, true, "location"},
                        {TargetingTargetType::Location, false, false, "invalid"}};
  for (const Case& c : cases) {
    Aim(c.type, tower);
    Picked = {true, V(1, 0, 1), c.unit ? tower : Entity()};
    InRange = c.inRange;
    Frame();
    EXPECT_EQ(Cursors.back(), c.cursor);
    EXPECT_NE(Targeting->SplatEntity(), Entity()) << "the splat exists without an actor too";
  }
  // No ground under the pointer: the invalid cursor and no splat; over the HUD: the default.
  Picked.TargetPositionValid = false;
  Frame();
  EXPECT_EQ(Cursors.back(), "invalid");
  EXPECT_EQ(Targeting->SplatEntity(), Entity());
  EXPECT_FALSE(Targeting->TargetValid);
  // The picked position is still invalid here, so the default cursor shows that being out of
  // bounds is decided before the ground is looked at.
  Status.MousePositionType = MousePositionType::OutOfBound;
  Frame();
  EXPECT_EQ(Cursors.back(), "default");
}

TEST_F(TargetingFixture, LeavesWhenTheCasterIsGone) {
  // Created before the first frame so that it catches both exit messages, which are compared at
  // the end as one exact list.
  Platform::CapturingLogSink log;
  const Entity tower = Caster(pb::BehaviorComponent_BehaviorType_TD_TOWER);
  Aim(TargetingTargetType::Location, tower);
  Picked = {true, V(1, 0, 1), Entity()};
  Frame();
  // The tower itself still exists; only the selection is empty, which is enough to end targeting.
  Selected.clear();
  Frame();
  EXPECT_EQ(Exits, 1);
  EXPECT_EQ(Targeting->SplatEntity(), Entity());
  EXPECT_FALSE(Targeting->TargetValid);

  // The exit put the status back to PreSelection, so targeting has to be started again.
  Aim(TargetingTargetType::Location, tower);
  Status.TargetingSourceType = TargetingSourceType::Unit;
  // The caster now comes from this entity. Selected keeps its handle after the tower is destroyed,
  // so the second exit is due to the dead entity and not to an empty selection.
  Status.TargetingEntity = tower;
  Frame();
  Sim().DestroyEntity(tower);
  Frame();
  EXPECT_EQ(Exits, 2);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Info),
            (std::vector<std::string>{"Existing targeting mode because no unit is selected any more.",
                                      "Existing targeting mode because targeting unit is not available any more."}));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
