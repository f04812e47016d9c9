// Selection in a game world: the selected-units pass and its children-selection notices to a
// parent tower, pre-selection's off-then-on when the pointer moves between units, and the
// cursors it shows through the selection controller.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Selection/PreSelectionSystem.h"
#include "Engine/Host/Selection/SelectedSystem.h"
#include "Engine/Host/Selection/SelectionController.h"
#include "Engine/Presentation/Interpolation/InterpolationComponents.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {
namespace {

namespace Ecs = Platform::Ecs;
using Data::ActorEventType;
using Ecs::ComponentType;
using Ecs::Entity;
using Presentation::InterpolatedEntity;
using Presentation::SelectStateComponent;

constexpr std::int32_t kLocalPlayer = 1;

// The cursors a controller set, as (which image, hot spot x).
struct CursorLog {
  std::vector<std::pair<std::string, float>> Set;
};

// Runs both selection systems in a game world, with the unit under the pointer supplied by Picked
// and cursor changes logged in Cursors. Status, Picked and Controller are declared before World
// because its systems reach them by raw pointer or through `this`; reverse destruction takes the
// world down first.
struct SelectionFixture : ::testing::Test {
  SelectionStatus Status;
  Entity Picked;
  CursorLog Cursors;
  std::unique_ptr<Host::SelectionController> Controller;
  std::unique_ptr<Bootstrap::GameWorld> World;
  LocalPlayer::SelectedSystem* Selected = nullptr;
  LocalPlayer::PreSelectionSystem* PreSelection = nullptr;
  ActorSystem* Actors = nullptr;

  void SetUp() override {
    Host::CursorImage arrow{32, 24, {}};
    Controller = std::make_unique<Host::SelectionController>(
        arrow, Host::CursorImage{}, Host::CursorImage{}, Host::CursorImage{},
        [this](const Host::CursorImage* image, Platform::Vector2 hotspot, Host::CursorMode) {
          // Images are told apart by address: three of the four are equal, empty images, so their
          // contents could not name them. An image that is none of the first three is logged as
          // location.
          const char* name = image == &Controller->MouseDefault       ? "default"
                             : image == &Controller->MouseSelectUnit  ? "unit"
                             : image == &Controller->MouseInvalid     ? "invalid"
                                                                      : "location";
          Cursors.Set.emplace_back(name, hotspot.x);
        });
    HostServices services;
    services.SharedData = std::make_shared<SharedData>();
    services.SharedData->CurrentPlayerId = kLocalPlayer;
    services.SelectionController = Controller.get();
    services.SlotFactories = {
        Bootstrap::FillSlot<Simulation::SelectedSystem>([] { return std::make_unique<LocalPlayer::SelectedSystem>(); }),
        Bootstrap::FillSlot<Simulation::PreSelectionSystem>([this] {
          return std::make_unique<LocalPlayer::PreSelectionSystem>(
              LocalPlayer::PreSelectionSystem::Sources{[this] { return &Status; }, [this](const Bootstrap::GameWorld&) { return Picked; }});
        })};
    World = Bootstrap::CreateAndInitializeWorld("W", services);
    // The two selection slots are looked up by their simulation types and cast to the concrete
    // classes, whereas ActorSystem is found under its own type. A null pointer ends SetUp and the
    // test body is not run.
    Selected = dynamic_cast<LocalPlayer::SelectedSystem*>(World->GetExistingPresentationSystem<Simulation::SelectedSystem>());
    PreSelection = dynamic_cast<LocalPlayer::PreSelectionSystem*>(World->GetExistingPresentationSystem<Simulation::PreSelectionSystem>());
    Actors = World->GetExistingPresentationSystem<ActorSystem>();
    ASSERT_NE(Selected, nullptr);
    ASSERT_NE(PreSelection, nullptr);
    ASSERT_NE(Actors, nullptr);
  }

  Ecs::EntityManager& Sim() { return World->SimulationWorld().EntityManager(); }
  Ecs::EntityManager& Pres() { return World->PresentationWorld().EntityManager(); }

  // A unit of `player` with type id `typeId`, a child of `parent` when given, and its twin.
  Entity Unit(std::int32_t player, std::int32_t typeId, Entity parent = {}) {
    // Player and team are the same number here. A default parent is the null entity, so there is
    // no tower to notify. The twin's InterpolatedEntity ties the presentation side, which holds
    // SelectStateComponent, to the simulation unit.
    Entity unit = Sim().CreateEntity({ComponentType::ReadWrite<Components::UnitComponent>(), ComponentType::ReadWrite<SelectableComponent>(),
                                      ComponentType::ReadWrite<ChildrenComponent>()});
    Components::UnitComponent record;
    record.PlayerId = player;
    record.TeamId = player;
    record.Info.TypeId = typeId;
    Sim().SetComponentData(unit, record);
    ChildrenComponent children;
    children.Parent = parent;
    Sim().SetComponentData(unit, children);
    Entity twin = Pres().CreateEntity({ComponentType::ReadWrite<SelectStateComponent>(), ComponentType::ReadWrite<InterpolatedEntity>()});
    Pres().SetComponentData(twin, InterpolatedEntity{unit});
    return unit;
  }
  void Select(Entity unit, bool on) {
    Sim().SetComponentData(unit, SelectableComponent{on ? SelectableState::Selected : SelectableState::Unselected});
  }
  // One frame of the system under test; returns the actor events it queued, as (type, source
  // index, child type id or selection type).
  std::vector<std::tuple<ActorEventType, std::int32_t, std::int32_t>> Frame(Ecs::ComponentSystemBase& system) {
    // The order matters: the update queues events, they are copied out, and only then is the queue
    // emptied, so the next call reports its own events alone.
    system.Update();
    std::vector<std::tuple<ActorEventType, std::int32_t, std::int32_t>> events;
    for (const ActorSystem::ActorEvent& e : Actors->PendingEvents()) {
      // The third value depends on the event: a pre-selected unit gives the selection type, while
      // a tower's notice about a troop of type 12 gives 12.
      const bool selection = e.Type == ActorEventType::SelectionOn || e.Type == ActorEventType::SelectionOff;
      events.emplace_back(e.Type, e.SourceEntity.Index, selection ? static_cast<std::int32_t>(e.SelectionType) : e.UnitTypeId);
    }
    Actors->ProcessActorEvents();  // no handler: the queue is emptied
    return events;
  }
};

using Events = std::vector<std::tuple<ActorEventType, std::int32_t, std::int32_t>>;

// Besides the tower there is a troop under it, a unit without a parent and another player's unit
// under the same tower. Of these only the troop raises notices, and their source is the tower, not
// the troop.
TEST_F(SelectionFixture, ChildrenSelectionNoticesReachTheParentTower) {
  const Entity tower = Unit(kLocalPlayer, 7);
  const Entity troop = Unit(kLocalPlayer, 12, tower);
  const Entity loner = Unit(kLocalPlayer, 13);
  const Entity enemy = Unit(2, 14, tower);
  EXPECT_TRUE(Frame(*Selected).empty());

  Select(troop, true);
  Select(loner, true);
  Select(enemy, true);  // another player's unit is ignored entirely
  EXPECT_EQ(Frame(*Selected), (Events{{ActorEventType::UnitChildrenSelectionOn, tower.Index, 12}}));
  EXPECT_EQ(Selected->SelectedEntities(), (std::vector<Entity>{troop, loner}));
  EXPECT_TRUE(Frame(*Selected).empty()) << "a steady selection raises nothing";

  // The troop changes type while selected: its deselection still names the type it was selected as.
  auto record = Sim().GetComponentData<Components::UnitComponent>(troop);
  // The type is remembered when the unit is selected, so the off notice carries 12 rather than 99
  // and pairs up with the on notice already sent.
  record.Info.TypeId = 99;
  Sim().SetComponentData(troop, record);
  Select(troop, false);
  Select(loner, false);
  EXPECT_EQ(Frame(*Selected), (Events{{ActorEventType::UnitChildrenSelectionOff, tower.Index, 12}}));
  EXPECT_TRUE(Selected->SelectedEntities().empty());

  // Selected and deselected between two frames: nothing.
  Select(troop, true);
  // The pass compares the state at one update with that at the last, so a change undone in between
  // leaves no trace.
  Select(troop, false);
  EXPECT_TRUE(Frame(*Selected).empty());
}

TEST_F(SelectionFixture, ATroopWhoseParentIsGoneIsParentless) {
  const Entity tower = Unit(kLocalPlayer, 7);
  const Entity troop = Unit(kLocalPlayer, 12, tower);
  // The troop's ChildrenComponent still holds the destroyed tower's handle, so a parent that is
  // set is not yet a parent that exists.
  Sim().DestroyEntity(tower);
  Select(troop, true);
  EXPECT_TRUE(Frame(*Selected).empty());
  Select(troop, false);
  EXPECT_TRUE(Frame(*Selected).empty()) << "no parent was stored, so none is told";
}

TEST_F(SelectionFixture, PreSelectionFollowsThePointerFromUnitToUnit) {
  const Entity a = Unit(kLocalPlayer, 1);
  // Belongs to another player: unlike the selected-units pass, pre-selection takes such a unit
  // too.
  const Entity b = Unit(2, 2);
  const auto pre = static_cast<std::int32_t>(Data::SelectionType::PreSelection);
  Status.MousePositionType = MousePositionType::InBound;
  Picked = a;
  EXPECT_EQ(Frame(*PreSelection), (Events{{ActorEventType::SelectionOn, a.Index, pre}}));
  EXPECT_TRUE(Frame(*PreSelection).empty()) << "resting on the same unit";
  Picked = b;
  // The lists are compared in order, so the old unit's off must come before the new one's on.
  EXPECT_EQ(Frame(*PreSelection), (Events{{ActorEventType::SelectionOff, a.Index, pre}, {ActorEventType::SelectionOn, b.Index, pre}}));
  EXPECT_EQ(PreSelection->PreSelectedEntity(), b);
  ASSERT_FALSE(Cursors.Set.empty());
  EXPECT_EQ(Cursors.Set.back(), (std::pair<std::string, float>{"unit", 0.0f}));

  // Targeting mode drops it, and nothing is pre-selected until targeting ends.
  Status.SetSelectionMode(SelectionMode::TargetSelection);
  const std::size_t cursorsBefore = Cursors.Set.size();
  EXPECT_EQ(Frame(*PreSelection), (Events{{ActorEventType::SelectionOff, b.Index, pre}}));
  EXPECT_TRUE(Frame(*PreSelection).empty());
  EXPECT_EQ(Cursors.Set.size(), cursorsBefore) << "the cursor is left to targeting";
  Status.SetSelectionMode(SelectionMode::PreSelection);
  // Picked never changed. The unit comes on again because targeting cleared the pre-selection, so
  // b counts as new.
  EXPECT_EQ(Frame(*PreSelection), (Events{{ActorEventType::SelectionOn, b.Index, pre}}));

  // Empty ground: dropped, and the default cursor shown every frame.
  Picked = Entity();
  EXPECT_EQ(Frame(*PreSelection), (Events{{ActorEventType::SelectionOff, b.Index, pre}}));
  Frame(*PreSelection);
  // Also keeps the index two from the end from wrapping below zero.
  ASSERT_GE(Cursors.Set.size(), 2u);
  EXPECT_EQ(Cursors.Set[Cursors.Set.size() - 1].first, "default");
  EXPECT_EQ(Cursors.Set[Cursors.Set.size() - 2].first, "default");

  // Pointer over the HUD: dropped, cursor untouched.
  Picked = a;
  // Pre-selects a again so that there is something to drop. This frame may set a cursor itself, so
  // the count is taken after it.
  Frame(*PreSelection);
  Status.MousePositionType = MousePositionType::OutOfBound;
  const std::size_t cursorsOverHud = Cursors.Set.size();
  EXPECT_EQ(Frame(*PreSelection), (Events{{ActorEventType::SelectionOff, a.Index, pre}}));
  EXPECT_EQ(Cursors.Set.size(), cursorsOverHud);

  // Multiple pre-selection picks nothing and leaves the cursor alone.
  Status.MousePositionType = MousePositionType::InBound;
  // Picked is still a and the pointer is back in bounds, so only the Multiple type holds
  // pre-selection back. No off is raised either, since a was already dropped over the HUD.
  Status.PreSelectionType = PreSelectionType::Multiple;
  EXPECT_TRUE(Frame(*PreSelection).empty());
  EXPECT_EQ(Cursors.Set.size(), cursorsOverHud);
}

TEST(SelectionControllerTest, HotSpotsAndMobile) {
  std::vector<float> hotspots;
  const auto record = [&](const Host::CursorImage*, Platform::Vector2 hotspot, Host::CursorMode) { hotspots.push_back(hotspot.y); };
  // The first image is the default cursor and the other three are empty, so the 12 for the invalid
  // and location cursors comes from its height of 24. The callback records y here, not x as the
  // fixture does; half the width would be 16.
  Host::SelectionController desktop(Host::CursorImage{32, 24, {}}, {}, {}, {}, record);
  desktop.ShowDefaultCursor();
  desktop.ShowSelectUnitCursor();
  desktop.ShowInvalidCursor();
  desktop.ShowSelectLocationCursor();
  EXPECT_EQ(hotspots, (std::vector<float>{0, 0, 12, 12}));  // half the default cursor's height
  // The last argument makes this one mobile: neither call reaches the callback, so the shared list
  // stays at the desktop controller's four entries.
  Host::SelectionController phone(Host::CursorImage{32, 24, {}}, {}, {}, {}, record, true);
  phone.ShowInvalidCursor();
  phone.ShowDefaultCursor();
  EXPECT_EQ(hotspots.size(), 4u);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
