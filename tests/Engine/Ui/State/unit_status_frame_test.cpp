// The unit status frame's views of a unit in a drawn game of the sample, and the anchor points
// of unit-bound elements.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>


#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Scripting/Api/CameraApi.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "tests/Engine/Host/ControlledPlayTesting.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Ui/State/UiStateTesting.h"

namespace VORN::Engine::Ui {
namespace {

using namespace StateTesting;

// Traces one Unit-mode frame from the call that shows it through two refreshes. The unit count and
// Info are there at once, while the component views stay zeroed until the refresh that moves
// DataVersion from 0 to 1.
TEST(UnitStatusFrameViews, AreZeroedUntilTheFirstRefreshAndReadOncePerFrame) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  const Entity ship = p.OwnUnits("PlayerShip").at(0);
  // A label's TypeId: the built-in unit status pass has shown the ship's health bar (TypeId 0).
  constexpr std::int32_t label = UiTypeIds::UnitStatusTypeUnitLabel;
  ui.ShowUnitStatusUi(UnitStatusMode::Unit, ship, label, 0, 0, {}, UnitAttachmentPosition::Center, std::nullopt);
  UnitStatusFrame* frame = ui.GetUnitStatusFrame(UnitStatusMode::Unit, ship, label);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->UnitCount, 1);
  EXPECT_EQ(frame->UnitEntity, ship);
  ASSERT_NE(frame->Info, nullptr);
  EXPECT_EQ(frame->Info->Name, "PlayerShip");
  EXPECT_EQ(frame->DataVersion, 0);
  EXPECT_EQ(frame->UnitHealth().MaxHealth, FP(0)) << "zeroed before the first refresh";
  p.Frames(1);
  EXPECT_EQ(frame->DataVersion, 1);
  const FP max = frame->UnitHealth().MaxHealth;
  EXPECT_EQ(max, FP(2000));
  // A change between two reads of one frame is seen at the next refresh.
  auto health = p.Entities().GetComponentData<UnitHealthComponent>(ship);
  health.MaxHealth = FP(1234);
  p.Entities().SetComponentData(ship, health);
  // The component already holds 1234 here, yet the view still gives the 2000 read earlier in the
  // same frame; only after the next refresh does it give 1234.
  EXPECT_EQ(frame->UnitHealth().MaxHealth, max);
  p.Frames(1);
  EXPECT_EQ(frame->UnitHealth().MaxHealth, FP(1234));

  // A frame for a unit that does not exist stands for none and ends at its first refresh.
  const Entity gone{999999, 7};
  ui.ShowUnitStatusUi(UnitStatusMode::Unit, gone, 0, 0, 0, {}, UnitAttachmentPosition::Center, std::nullopt);
  // Looked up anew each time instead of being kept in a pointer, because the refresh below ends
  // this frame.
  ASSERT_NE(ui.GetUnitStatusFrame(UnitStatusMode::Unit, gone, 0), nullptr);
  EXPECT_EQ(ui.GetUnitStatusFrame(UnitStatusMode::Unit, gone, 0)->UnitCount, 0);
  p.Frames(1);
  EXPECT_EQ(ui.GetUnitStatusFrame(UnitStatusMode::Unit, gone, 0), nullptr);
}

// The ids of a buffer's elements, in order.
template <class T>
std::vector<std::int32_t> IdsOf(const std::vector<T>& elements) {
  std::vector<std::int32_t> ids;
  for (const T& e : elements) ids.push_back(e.Id);
  return ids;
}

// Checks the views against the entity manager in three steps: a tower for buffers and behaviour, a
// living creep for movement, and a Selected frame with no unit for the defaults.
TEST(UnitStatusFrameViews, BufferAndBehaviourViewsReadTheUnitsRealComponentsOncePerFrame) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  auto& em = p.Entities();
  const Entity tower = p.OwnUnits("ArrowTower").at(0);
  ui.ShowUnitStatusUi(UnitStatusMode::Unit, tower, 0, 0, 0, {}, UnitAttachmentPosition::Center, std::nullopt);
  UnitStatusFrame* frame = ui.GetUnitStatusFrame(UnitStatusMode::Unit, tower, 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->UnitWeapons().empty()) << "empty before the first refresh";
  EXPECT_TRUE(frame->UnitAbilities().empty());
  EXPECT_EQ(frame->UnitWeaponData().UnitDataRevision, 0);
  p.Frames(1);

  // These copies keep the values from before the edits below. Both must be non-empty, or the id
  // comparisons would pass on two empty lists and the [0] reads further down would have no
  // element.
  const auto weapons = em.GetBuffer<Simulation::WeaponBufferElement>(tower).ToVector();
  const auto abilities = em.GetBuffer<Simulation::AbilityBufferElement>(tower).ToVector();
  ASSERT_FALSE(weapons.empty());
  ASSERT_FALSE(abilities.empty());
  EXPECT_EQ(IdsOf(frame->UnitWeapons()), IdsOf(weapons));
  EXPECT_EQ(IdsOf(frame->UnitAbilities()), IdsOf(abilities));
  EXPECT_EQ(frame->UnitWeaponData().UnitDataRevision, em.GetComponentData<Simulation::WeaponComponent>(tower).UnitDataRevision);
  EXPECT_EQ(frame->UnitAbilityComponent().UnitDataRevision,
            em.GetComponentData<Simulation::AbilityComponent>(tower).UnitDataRevision);
  // The buffer is asked for only if the tower has it. A missing tag buffer becomes an empty list
  // and fails the next assertion, whereas missing behaviours just mean an expected count of zero.
  const auto tags = em.HasBuffer<Simulation::Components::UnitTagBufferElement>(tower)
                        ? em.GetBuffer<Simulation::Components::UnitTagBufferElement>(tower).ToVector()
                        : std::vector<Simulation::Components::UnitTagBufferElement>{};
  ASSERT_FALSE(tags.empty()) << "the tower carries its Tower tag";
  ASSERT_EQ(frame->UnitTags().size(), tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(frame->UnitTags()[i].TagNameId, tags[i].TagNameId);
  const auto behaviors = em.HasBuffer<Simulation::PassiveBehaviorBufferElement>(tower)
                             ? em.GetBuffer<Simulation::PassiveBehaviorBufferElement>(tower).ToVector()
                             : std::vector<Simulation::PassiveBehaviorBufferElement>{};
  EXPECT_EQ(frame->UnitBehaviors().size(), behaviors.size());
  ASSERT_TRUE(em.HasComponent<Simulation::TdBehaviorComponent>(tower));
  const auto td = em.GetComponentData<Simulation::TdBehaviorComponent>(tower);
  EXPECT_EQ(frame->TdBehavior().TdBehaviorType, td.TdBehaviorType);
  // Equality with the component alone would also hold for a view that was never filled if the
  // tower had the default type, so the type must differ from the default.
  EXPECT_NE(frame->TdBehavior().TdBehaviorType, Simulation::TdBehaviorComponent{}.TdBehaviorType);

  // A change inside one frame is not read again until the next refresh.
  const FP cooldown = weapons[0].Cooldown;
  // ElementAt changes the stored element in place. The views were read above in this same frame,
  // so both must still return the old cooldown and id.
  em.GetBuffer<Simulation::WeaponBufferElement>(tower).ElementAt(0).Cooldown = cooldown + FP(7);
  const auto firstAbility = abilities[0].Id;
  em.GetBuffer<Simulation::AbilityBufferElement>(tower).ElementAt(0).Id = firstAbility + 1000;
  EXPECT_EQ(frame->UnitWeapons()[0].Cooldown, cooldown);
  EXPECT_EQ(frame->UnitAbilities()[0].Id, firstAbility);
  // The real id goes back before the next frame, so the simulation does not run with the altered
  // ability.
  em.GetBuffer<Simulation::AbilityBufferElement>(tower).ElementAt(0).Id = firstAbility;
  p.Frames(1);
  // Compared with the live buffer, not with cooldown + 7, since the simulation may change the
  // cooldown during the frame.
  EXPECT_EQ(frame->UnitWeapons()[0].Cooldown, em.GetBuffer<Simulation::WeaponBufferElement>(tower)[0].Cooldown);

  // A creep's movement and waypoints.
  Entity creep;
  ASSERT_TRUE(p.FramesUntil(
      [&] {
        // Takes the first living waypoint unit of another player. The speed must be above zero,
        // because a zero speed would make the movement check below pass on a zeroed view as well.
        for (Entity e : em.CreateEntityQuery<Simulation::Movement::WaypointsMoveComponent>().ToEntityArray())
          if (em.GetComponentData<UnitComponent>(e).PlayerId != p.Player() && em.GetComponentData<UnitStatsComponent>(e).Alive() &&
              em.GetComponentData<Simulation::Movement::MovementComponent>(e).m_originalMoveSpeed > FP(0)) {
            creep = e;
            return true;
          }
        return false;
      },
      20000));
  ui.ShowUnitStatusUi(UnitStatusMode::Unit, creep, 0, 0, 0, {}, UnitAttachmentPosition::Center, std::nullopt);
  UnitStatusFrame* creepFrame = ui.GetUnitStatusFrame(UnitStatusMode::Unit, creep, 0);
  ASSERT_NE(creepFrame, nullptr);
  p.Frames(1);
  // The creep could be gone after the frame just played, and its components can be read only while
  // it exists.
  ASSERT_TRUE(em.Exists(creep));
  const auto movement = em.GetComponentData<Simulation::Movement::MovementComponent>(creep);
  EXPECT_EQ(creepFrame->UnitMovement().m_originalMoveSpeed, movement.m_originalMoveSpeed);
  EXPECT_EQ(creepFrame->UnitMovement().Destination, movement.Destination);
  auto changed = movement;
  changed.m_originalMoveSpeed = movement.m_originalMoveSpeed + FP(3);
  em.SetComponentData(creep, changed);
  EXPECT_EQ(creepFrame->UnitMovement().m_originalMoveSpeed, movement.m_originalMoveSpeed) << "read once per frame";
  em.SetComponentData(creep, movement);

  // A frame without a unit reads nothing.
  ui.ShowUnitStatusUi(UnitStatusMode::Selected, Entity(), UiTypeIds::UnitStatusTypeSelected, 0, 0, {}, UnitAttachmentPosition::Center,
                      std::nullopt);
  UnitStatusFrame* none = ui.GetUnitStatusFrame(UnitStatusMode::Selected, Entity(), UiTypeIds::UnitStatusTypeSelected);
  ASSERT_NE(none, nullptr);
  p.Frames(1);
  ASSERT_TRUE(none->UnitEntity.IsNull());
  EXPECT_TRUE(none->UnitWeapons().empty());
  EXPECT_TRUE(none->UnitAbilities().empty());
  EXPECT_TRUE(none->UnitTags().empty());
  EXPECT_TRUE(none->UnitBehaviors().empty());
  EXPECT_EQ(none->UnitMovement().m_originalMoveSpeed, FP(0));
  EXPECT_EQ(none->UnitWeaponData().UnitDataRevision, 0);
  EXPECT_EQ(none->TdBehavior().TargetEntity, Entity());
  EXPECT_EQ(none->WanderBehavior().Enabled, Simulation::WanderBehavior{}.Enabled);
}

// Follows one Selected frame through selections of none, one and two units. UnitEntity is set only
// at a count of one; with two it is null again and the health view falls back to zero.
TEST(UnitStatusFrameViews, ASelectedFrameCountsTheSelectionAndResolvesOnlyASingleUnit) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  ui.ShowUnitStatusUi(UnitStatusMode::Selected, Entity(), UiTypeIds::UnitStatusTypeSelected, 0, 0, {}, UnitAttachmentPosition::Center,
                      std::nullopt);
  UnitStatusFrame* frame = ui.GetUnitStatusFrame(UnitStatusMode::Selected, Entity(), UiTypeIds::UnitStatusTypeSelected);
  ASSERT_NE(frame, nullptr);
  p.Frames(1);
  EXPECT_EQ(frame->UnitCount, 0);
  const Entity ship = p.OwnUnits("PlayerShip").at(0);
  const Entity tower = p.OwnUnits("ArrowTower").at(0);
  p.Game().Input().EnqueueSelectUnitAction(ship);
  // The select action is queued, so its effect is awaited over later frames. The assertion also
  // guards the reads of UnitEntity and Info that follow.
  ASSERT_TRUE(p.FramesUntil([&] { return frame->UnitCount == 1; }, 600));
  EXPECT_EQ(frame->UnitEntity, ship);
  EXPECT_EQ(frame->Info->Name, "PlayerShip");
  p.Game().Input().EnqueueSelectUnitAction(tower);
  ASSERT_TRUE(p.FramesUntil([&] { return frame->UnitCount == 2; }, 600));
  EXPECT_TRUE(frame->UnitEntity.IsNull());
  EXPECT_EQ(frame->UnitHealth().MaxHealth, FP(0)) << "no unit to read";
  // Info outlives the resolved unit, so a non-null Info does not mean that there is a unit to
  // read; UnitEntity and UnitCount tell that.
  EXPECT_EQ(frame->Info->Name, "PlayerShip") << "the last resolved unit stays";
}

// The start-up pre-selection frame follows the unit under the mouse (a real pointer over an
// enemy, through target picking and pre-selection); once that unit has died the frame stays, the
// same instance, and reads no unit from the next refresh on.
TEST(UnitStatusFrameViews, APreSelectedUnitThatDiesLeavesItsFrameInPlaceWithNoUnit) {
  VORNPlayer::OverridingLevelSource = QVBridge::Testing::SampleSource();
  QVBridge::Testing::ControlledFramePlay p;
  p.play.loop.MainCamera().PixelWidth = 640;
  p.play.loop.MainCamera().PixelHeight = 360;
  p.play.host->CallWaves = true;
  p.play.host->Start();
  p.play.RunUntilTicks(1);
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  UiStateSystem& ui = *FindUiStateSystem(p.Game().World());
  UnitStatusFrame* frame = ui.GetUnitStatusFrame(UnitStatusMode::PreSelected, Entity(), UiTypeIds::UnitStatusTypeSelected);
  ASSERT_NE(frame, nullptr);
  // Kept beside the pointer, since equal addresses alone would not show that the frame had not
  // been ended and replaced by another.
  const std::int32_t instance = frame->InstanceId;
  // The first enemy to come out.
  std::optional<Entity> enemy;
  for (int i = 0; i < 60 * 60 && !enemy; ++i) {
    p.Frame();
    // The scan does not stop at a match, so if several enemies qualify in one frame the last in
    // query order is kept. The outer loop then ends; without a match it gives up after 3600
    // frames.
    for (Entity e : p.Entities().CreateEntityQuery<UnitComponent>().ToEntityArray()) {
      const auto unit = p.Entities().GetComponentData<UnitComponent>(e);
      if (unit.PlayerId != p.Game().Level().CurrentPlayerId && unit.UnitType() == pb::UnitComponent_UnitType_UNIT &&
          p.Entities().HasComponent<UnitStatsComponent>(e) && p.Entities().GetComponentData<UnitStatsComponent>(e).Alive())
        enemy = e;
    }
  }
  ASSERT_TRUE(enemy) << "no enemy came";
  p.Frames(30);
  p.GiveBodyBounds(*enemy);
  // The pointer follows it while it lives.
  const auto alive = [&] { return p.Entities().Exists(*enemy) && p.Entities().GetComponentData<UnitStatsComponent>(*enemy).Alive(); };
  bool seen = false;
  // The pointer position is computed afresh for each frame, as the enemy moves. The loop ends at
  // its death or after 7200 frames, and the assertion on alive() below tells the two apart.
  for (int i = 0; i < 60 * 120 && alive(); ++i) {
    p.Mouse(Platform::Host::InputEventType::MouseMove, 0, p.Position(*enemy));
    p.Frame();
    if (frame->UnitCount == 1 && frame->UnitEntity == *enemy) seen = true;
  }
  ASSERT_TRUE(seen) << "the enemy was pre-selected";
  ASSERT_FALSE(alive()) << "the enemy fell";
  // Its body stays pre-selected while picking still finds it under the pointer; once the unit is
  // gone the frame reads none.
  for (int i = 0; i < 60 * 30 && p.Entities().Exists(*enemy); ++i) p.Frame();
  ASSERT_FALSE(p.Entities().Exists(*enemy)) << "the body is removed";
  // One more frame lets a refresh run after the entity is gone, as the loop above stops as soon as
  // it is removed.
  p.Frame();
  // Unlike the Unit-mode frame of a missing unit, which its first refresh ends, this one must be
  // found again at the same address.
  EXPECT_EQ(ui.GetUnitStatusFrame(UnitStatusMode::PreSelected, Entity(), UiTypeIds::UnitStatusTypeSelected), frame);
  EXPECT_EQ(frame->InstanceId, instance);
  EXPECT_EQ(frame->UnitCount, 0);
  EXPECT_TRUE(frame->UnitEntity.IsNull());
  EXPECT_EQ(frame->UnitHealth().MaxHealth, FP(0)) << "no unit to read";
}

TEST(UiStateSystemExtensions, GetPositionAnchorsAtTheCentreTheTopOrTheOrigin) {
  Presentation::UnitSelectionComponent selection;
  // The coordinates used here and for the origin all differ, so a point taken from the wrong
  // source or axis cannot match by chance.
  selection.Center = Platform::Vector3(1.0f, 2.0f, 3.0f);
  selection.Top = 5.5f;
  const FVector origin(FP(7), FP(8), FP(9));
  struct Case {
    UnitAttachmentPosition attachment;
    Platform::Vector3 expected;
  };
  // Top keeps X and Z of Center and replaces only the height: (1, 2, 3) with 5.5 gives (1, 5.5,
  // 3). Origin ignores the selection and converts the given position, here to (7, 8, 9).
  for (const Case& c : {Case{UnitAttachmentPosition::Center, {1.0f, 2.0f, 3.0f}}, Case{UnitAttachmentPosition::Top, {1.0f, 5.5f, 3.0f}},
                        Case{UnitAttachmentPosition::Origin, {7.0f, 8.0f, 9.0f}}})
    EXPECT_EQ(UiStateSystemExtensions::GetPosition(c.attachment, selection, origin), c.expected);
  Presentation::InterpolatedPosition interpolated;
  interpolated.Value = FVector(FP(-1), FP(0), FP(4));
  EXPECT_EQ(UiStateSystemExtensions::GetPosition(UnitAttachmentPosition::Origin, selection, interpolated),
            Platform::Vector3(-1.0f, 0.0f, 4.0f));
  // The value 7 is none of the attachments tried above and must raise an exception whose text
  // carries the number. Returning normally reaches ADD_FAILURE, so the test cannot pass without
  // the throw.
  try {
    UiStateSystemExtensions::GetPosition(static_cast<UnitAttachmentPosition>(7), selection, origin);
    ADD_FAILURE() << "an unknown attachment gave a point";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Unhandled attachment type: 7");
  }
}

}  // namespace
}  // namespace VORN::Engine::Ui
