// Running site operations: each operation type's placement, the orientations, and a list's
// chained, weighted run with fading in and dropping of faded elements. Lists are linked by hand
// in an entity's buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Presentation/Actors/SiteOperations.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "platform/ecs/World.h"
#include "platform/log/Log.h"
#include "tests/Engine/Presentation/SiteOperationTesting.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;
using Buffer = Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>;
using Proto = ::vorn::engine::proto::SiteOperation;
using Common::BlittableNullable;

FVector V(float x, float y, float z) { return FVector(FP(x), FP(y), FP(z)); }
FQuaternion AboutY(float degrees) { return FQuaternion::Euler(FP::Zero, FP(degrees), FP::Zero); }

// Each component may differ by 0.002, since rotated offsets pass through fixed-point trigonometry.
// Results that are plain copies are compared with EXPECT_EQ instead.
void ExpectNear(const FVector& actual, const FVector& expected, const std::string& what) {
  EXPECT_NEAR(actual.x.AsFloat(), expected.x.AsFloat(), 2e-3f) << what;
  EXPECT_NEAR(actual.y.AsFloat(), expected.y.AsFloat(), 2e-3f) << what;
  EXPECT_NEAR(actual.z.AsFloat(), expected.z.AsFloat(), 2e-3f) << what;
}
// The same rotation (q or -q).
void ExpectSameRotation(const FQuaternion& actual, const FQuaternion& expected, const std::string& what) {
  // For unit quaternions the absolute dot is the cosine of half the angle between them. A
  // tolerance of 5e-3 therefore accepts rotations up to about 11 degrees apart, so expected angles
  // must stand further from the wrong answers than that; the closest ones here are tens of degrees
  // away.
  EXPECT_NEAR(std::abs(FQuaternion::Dot(actual, expected).AsFloat()), 1.0f, 5e-3f) << what;
}

// Fields other than the type and orientation keep their defaults. A test sets only what its
// operation type reads, and a Rotate without a Y turns by nothing.
SiteOperation Op(SiteOperationType type, std::int32_t orientation = Proto::WORLD_ORIENTATION) {
  SiteOperation op;
  op.Type = type;
  op.Orientation = orientation;
  return op;
}

// A model entity's operation buffer, for lists linked by hand.
struct SiteOperationFixture : ::testing::Test {
  // gtest builds a new fixture for each test, so the world and the buffer start empty every time.
  // Within one test the buffer keeps growing with each list made.
  Platform::Ecs::World World{"W"};
  Platform::Ecs::Entity Model;

  void SetUp() override {
    // The buffer component is part of the entity from its creation, because Elements() fetches it
    // and never adds it.
    Model = World.EntityManager().CreateEntity({Platform::Ecs::ComponentType::ReadWrite<SiteOperationBufferElement>()});
  }
  Buffer Elements() { return World.EntityManager().GetBuffer<SiteOperationBufferElement>(Model); }

  // Appends the elements behind whatever the buffer already holds and returns a list whose first
  // element points at them. Several lists can therefore share the buffer, each reached only
  // through its own links.
  SiteOperations MakeList(std::initializer_list<Testing::ListElement> elements) {
    Buffer buffer = Elements();
    SiteOperations list;
    list.SiteOperationList = Testing::LinkByHand(buffer, elements);
    return list;
  }
  std::vector<float> Weights(const SiteOperations& list) {
    std::vector<float> weights;
    Buffer buffer = Elements();
    // Follows the links from the first element until a NextElement without a value, so the weights
    // come in list order. Slots that were dropped, or belong to another list, do not show up.
    for (BlittableNullable<std::int32_t> i = list.SiteOperationList.FirstElement; i.HasValue(); i = buffer[i.Value].NextElement) {
      weights.push_back(buffer[i.Value].Weight.AsFloat());
    }
    return weights;
  }
};

// --- One operation

TEST(SiteOperation, EachTypePlacesTheInputAsItsTypeSays) {
  // The three coordinates differ, so an operation that changes or swaps the wrong axis cannot
  // match by chance.
  const FVector input = V(1, 2, 3);
  const FQuaternion inputRotation = AboutY(90);  // turns +z onto +x
  SiteOperation offsetWorld = Op(SiteOperationType::Offset);
  offsetWorld.Offset = V(0, 0, 1);
  SiteOperation offsetActor = Op(SiteOperationType::Offset, Proto::ACTOR_ORIENTATION);
  offsetActor.Offset = V(0, 0, 1);
  // This orientation uses the host's rotation, which the call below passes as identity. The offset
  // stays on +z and gives (1, 2, 4), where the rotation reaching the operation would give (2, 2,
  // 3).
  SiteOperation offsetHost = Op(SiteOperationType::Offset, Proto::ACTOR_ORIENTATION_IGNORING_OTHER_SITE_OPERATIONS);
  offsetHost.Offset = V(0, 0, 1);
  // In the world orientation the rotation replaces the incoming one, giving 90 degrees. On the
  // actor orientation it is added to the incoming 90 and gives 180.
  SiteOperation rotate = Op(SiteOperationType::Rotate);
  rotate.Y = FP(90);
  SiteOperation rotateOnActor = Op(SiteOperationType::Rotate, Proto::ACTOR_ORIENTATION);
  rotateOnActor.Y = FP(90);
  // The same Y field is an angle for Rotate and a height here. The other absolute types read
  // Offset instead, and the single-axis ones take just their own component of it: absolute x turns
  // (1, 2, 3) into (7, 2, 3).
  SiteOperation height = Op(SiteOperationType::AbsoluteHeight);
  height.Y = FP(5);
  SiteOperation absolute = Op(SiteOperationType::AbsoluteOffset);
  absolute.Offset = V(7, 8, 9);
  SiteOperation absoluteX = Op(SiteOperationType::AbsoluteX);
  absoluteX.Offset = V(7, 8, 9);
  SiteOperation absoluteY = Op(SiteOperationType::AbsoluteY);
  absoluteY.Offset = V(7, 8, 9);
  SiteOperation absoluteZ = Op(SiteOperationType::AbsoluteZ);
  absoluteZ.Offset = V(7, 8, 9);
  // The orbit starts on +x from the input and goes round towards +z at constant height. With
  // radius 2 around (1, 2, 3) it is at (3, 2, 3) at progress 0, at (1, 2, 5) after 90 degrees and
  // at (-1, 2, 3) after 180.
  SiteOperation orbit = Op(SiteOperationType::Orbit);
  orbit.OrbitRadius = FP(2);
  orbit.OrbitSpeed = FP(180);  // half a turn per second of progress
  SiteOperation orbitLater = orbit;
  // The angle counts from the initial progress: at progress 1 only 0.5 has elapsed, so the place
  // is the one the plain orbit reaches at 0.5.
  orbitLater.InitialProgress = FP(0.5f);

  struct Case {
    const char* name;
    SiteOperation op;
    float progress;
    FVector position;
    FQuaternion rotation;
    // True for the Offset and Rotate rows whatever their orientation, so the earlier input is
    // there even when the frame in use does not need it.
    bool holds;  // records its input for the move orientation
  };
  const Case cases[] = {
      {"identity", Op(SiteOperationType::Identity), 0, input, inputRotation, false},
      {"missile", Op(SiteOperationType::Missile), 0, input, inputRotation, false},
      {"offset in the world", offsetWorld, 0, V(1, 2, 4), inputRotation, true},
      {"offset in the rotation reaching it", offsetActor, 0, V(2, 2, 3), inputRotation, true},
      {"offset in the host's rotation", offsetHost, 0, V(1, 2, 4), inputRotation, true},
      {"rotate in the world", rotate, 0, input, AboutY(90), true},
      {"rotate on the rotation reaching it", rotateOnActor, 0, input, AboutY(180), true},
      {"absolute height", height, 0, V(1, 5, 3), inputRotation, false},
      {"absolute offset", absolute, 0, V(7, 8, 9), inputRotation, false},
      {"absolute x", absoluteX, 0, V(7, 2, 3), inputRotation, false},
      {"absolute y", absoluteY, 0, V(1, 8, 3), inputRotation, false},
      {"absolute z", absoluteZ, 0, V(1, 2, 9), inputRotation, false},
      {"orbit at its start", orbit, 0, V(3, 2, 3), inputRotation, false},
      {"orbit after half a second", orbit, 0.5f, V(1, 2, 5), inputRotation, false},
      {"orbit after a second", orbit, 1, V(-1, 2, 3), inputRotation, false},
      {"orbit from a later start", orbitLater, 1, V(1, 2, 5), inputRotation, false},
  };
  for (const Case& c : cases) {
    // Running an operation writes its hold state into it, so each case runs on a copy of its own.
    SiteOperation op = c.op;
    FVector position;
    FQuaternion rotation;
    // The host stands far away at (100, 100, 100). An operation that started from the host instead
    // of from its input would miss every expected position.
    op.CalculatePosition(V(100, 100, 100), FQuaternion::identity, input, inputRotation, Simulation::Target{}, {}, FP(c.progress),
                         position, rotation);
    ExpectNear(position, c.position, c.name);
    ExpectSameRotation(rotation, c.rotation, c.name);
    EXPECT_EQ(static_cast<bool>(op.OnHold), c.holds) << c.name;
    if (c.holds) {
      EXPECT_EQ(op.HoldPosition, input) << c.name;
    }
  }
}

// The angle is Y + Dy * (progress - InitialProgress). At progress 2.5 that is 30 + 90 * 0.5 = 75
// degrees, and at the initial progress it is exactly Y. The position passes through unchanged.
TEST(SiteOperation, RotateTurnsAtItsRatesFromTheAngleAtInstallation) {
  SiteOperation op = Op(SiteOperationType::Rotate);
  op.Y = FP(30);
  op.Dy = FP(90);
  op.InitialProgress = FP(2);
  for (const auto& [progress, degrees] : {std::pair{2.0f, 30.0f}, std::pair{2.5f, 75.0f}, std::pair{3.0f, 120.0f}}) {
    FVector position;
    FQuaternion rotation;
    op.CalculatePosition({}, FQuaternion::identity, V(1, 0, 0), FQuaternion::identity, {}, {}, FP(progress), position, rotation);
    ExpectSameRotation(rotation, AboutY(degrees), std::to_string(progress));
    EXPECT_EQ(position, V(1, 0, 0));
  }
}

// Both runs must use the same operation object, because the first one stores its input in it. The
// second run brings another position, rotation and progress, and still returns the stored pair
// exactly.
TEST(SiteOperation, HoldPositionKeepsItsFirstInputWhateverTheHostDoesLater) {
  SiteOperation op = Op(SiteOperationType::HoldPosition);
  FVector position;
  FQuaternion rotation;
  op.CalculatePosition({}, {}, V(1, 2, 3), AboutY(45), {}, {}, FP::Zero, position, rotation);
  op.CalculatePosition({}, {}, V(9, 9, 9), AboutY(-90), {}, {}, FP(5), position, rotation);
  EXPECT_EQ(position, V(1, 2, 3));
  EXPECT_EQ(rotation, AboutY(45));
}

TEST(SiteOperation, MoveOrientationFacesTheWayTheInputMovedAndKeepsItWhileItStands) {
  SiteOperation op = Op(SiteOperationType::Offset, Proto::MOVE_ORIENTATION);
  // +z is the forward axis of the frame, so one unit of it shows in the output which way the frame
  // faces.
  op.Offset = V(0, 0, 1);
  FVector position;
  FQuaternion rotation;
  // First run: no earlier input, so the rotation reaching the operation (none) is the frame.
  op.CalculatePosition({}, {}, V(0, 0, 0), FQuaternion::identity, {}, {}, FP::Zero, position, rotation);
  ExpectNear(position, V(0, 0, 1), "first run");
  // The input went from (0, 0, 0) to (1, 0, 0), so forward becomes +x and the offset lands one
  // unit beyond the input, at (2, 0, 0).
  op.CalculatePosition({}, {}, V(1, 0, 0), FQuaternion::identity, {}, {}, FP::Zero, position, rotation);
  ExpectNear(position, V(2, 0, 0), "moved along +x");
  // No displacement gives no new direction. The +x frame must survive, since falling back to the
  // incoming identity would give (1, 0, 1).
  op.CalculatePosition({}, {}, V(1, 0, 0), FQuaternion::identity, {}, {}, FP::Zero, position, rotation);
  ExpectNear(position, V(2, 0, 0), "standing still");
  // A purely vertical move is no direction on the ground.
  op.CalculatePosition({}, {}, V(1, 5, 0), FQuaternion::identity, {}, {}, FP::Zero, position, rotation);
  // The new height of 5 comes through in the output, but the frame still faces +x from the last
  // horizontal move.
  ExpectNear(position, V(2, 5, 0), "moved up");
}

TEST(SiteOperation, EventOrientationTurnsTowardItsOwnTargetOnly) {
  // The handle is made up and no world exists in this test. The operation only compares targets
  // and uses the position handed to it, without looking the unit up.
  const Platform::Ecs::Entity unit{3, 1};
  SiteOperation installed = Op(SiteOperationType::Offset, Proto::EVENT_ORIENTATION);
  installed.Offset = V(0, 0, 1);
  installed.EventDirection = FQuaternion::identity;  // the event's own direction
  installed.ActionTarget = Simulation::Target::FromEntity(unit);
  // Seen from the input at the origin, the target lies towards -z once height is ignored. Turning
  // the offset (0, 0, 1) that way gives (0, 0, -1); cases that keep the event's direction leave it
  // at (0, 0, 1).
  const BlittableNullable<FVector> behind(V(0, 7, -5));  // height does not tilt the frame
  // The frame turns only if the action's target equals the installed one, its position is known
  // and it lies some horizontal distance away. Each row after the first breaks one of these
  // conditions and falls back to the event direction. In the last row the target is straight above
  // the input, which leaves no direction to face.
  struct Case {
    const char* name;
    Simulation::Target actionTarget;
    BlittableNullable<FVector> targetPosition;
    FVector expected;
  };
  const Case cases[] = {
      {"its target, position known", Simulation::Target::FromEntity(unit), behind, V(0, 0, -1)},
      {"its target, position unknown", Simulation::Target::FromEntity(unit), {}, V(0, 0, 1)},
      {"another unit", Simulation::Target::FromEntity({4, 1}), behind, V(0, 0, 1)},
      {"a location", Simulation::Target::FromLocation(V(0, 0, -5)), behind, V(0, 0, 1)},
      {"its target, already reached", Simulation::Target::FromEntity(unit), BlittableNullable<FVector>(V(0, 3, 0)), V(0, 0, 1)},
  };
  for (const Case& c : cases) {
    SiteOperation op = installed;
    FVector position;
    FQuaternion rotation;
    op.CalculatePosition({}, {}, V(0, 0, 0), FQuaternion::identity, c.actionTarget, c.targetPosition, FP::Zero, position, rotation);
    ExpectNear(position, c.expected, c.name);
  }
}

// --- A list

TEST_F(SiteOperationFixture, AnEmptyListOrOneIdentityElementGivesTheHostPlacement) {
  for (bool empty : {true, false}) {
    SiteOperations list = empty ? SiteOperations{} : MakeList({{Op(SiteOperationType::Identity)}});
    Buffer buffer = Elements();
    // Update has no host parameter: it reads the host's placement from these two fields, so they
    // must be set before the call.
    list.LastHostPosition = V(4, 5, 6);
    list.LastHostRotation = AboutY(30);
    FVector position;
    FQuaternion rotation;
    list.Update(FP::Zero, FP(0.1f), buffer, position, rotation);
    EXPECT_EQ(position, V(4, 5, 6)) << empty;
    EXPECT_EQ(rotation, AboutY(30)) << empty;
    // An update of an empty list is counted too.
    EXPECT_EQ(list.UpdateCount, 1) << empty;
  }
}

// The second element takes the first one's output as its input. The host's 90 degrees turn +z onto
// +x, so (1, 0, 1) becomes (2, 0, 1) and then (3, 0, 1).
TEST_F(SiteOperationFixture, ChainedOffsetsEachTurnByTheRotationReachingThem) {
  SiteOperation offset = Op(SiteOperationType::Offset, Proto::ACTOR_ORIENTATION);
  offset.Offset = V(0, 0, 1);
  SiteOperations list = MakeList({{offset}, {offset}});
  list.LastHostPosition = V(1, 0, 1);
  list.LastHostRotation = AboutY(90);
  FVector position;
  FQuaternion rotation;
  Buffer buffer = Elements();
  list.Update(FP::Zero, FP::Zero, buffer, position, rotation);
  // The first element gave weight to the last: only the second's output shows, two steps along +x.
  ExpectNear(position, V(3, 0, 1), "position");
  ExpectSameRotation(rotation, AboutY(90), "rotation");
  // The list was linked without explicit weights. Within a chain only the last element carries
  // weight, otherwise the intermediate place would be mixed into the result.
  EXPECT_EQ(Weights(list), (std::vector<float>{0.0f, 1.0f}));
  EXPECT_TRUE(buffer[0].SiteOperation.OnHold);  // the runs were written back
}

// Two equally weighted rotations meet half way along the shorter arc. From 0 to 90 that is 45; 270
// is the same as -90, so the blend is -45 and not 135, which would face the opposite way.
TEST_F(SiteOperationFixture, RotationsBlendByWeightTheShorterWayRound) {
  struct Case {
    float second;    // degrees about y of the second element
    float expected;  // the half-way blend
  };
  for (const Case& c : {Case{90, 45}, Case{270, -45}}) {
    SiteOperation first = Op(SiteOperationType::Rotate);
    SiteOperation second = Op(SiteOperationType::Rotate);
    second.Y = FP(c.second);
    // The third value makes the second element start from the host's placement instead of the
    // first element's output. Each pass appends two more elements to the same buffer, and the new
    // list links only its own.
    SiteOperations list = MakeList({{first, 0.5f}, {second, 0.5f, true}});
    list.WeightSpeed = FP(1);  // fading, but not on the first update
    list.LastHostPosition = V(2, 0, 0);
    list.LastHostRotation = FQuaternion::identity;
    FVector position;
    FQuaternion rotation;
    Buffer buffer = Elements();
    list.Update(FP::Zero, FP(0.25f), buffer, position, rotation);
    // Had the first update applied its 0.25 s at speed 1, the weights would have moved away from
    // one half and the expected angles would no longer hold.
    EXPECT_EQ(Weights(list), (std::vector<float>{0.5f, 0.5f})) << c.second;
    ExpectNear(position, V(2, 0, 0), std::to_string(c.second));
    ExpectSameRotation(rotation, AboutY(c.expected), std::to_string(c.second));
  }
}

TEST_F(SiteOperationFixture, ANewElementFadesInAtWeightSpeedAndTheFadedOnesAreDropped) {
  SiteOperation oldOffset = Op(SiteOperationType::Offset);
  oldOffset.Offset = V(1, 0, 0);
  SiteOperation newOffset = Op(SiteOperationType::Offset);
  newOffset.Offset = V(0, 0, 1);
  // The new element starts again from the host, so its own output is (0, 0, 1). If it were chained
  // to the old one it would be (1, 0, 1), and the old offset would never fade out of the result.
  SiteOperations list = MakeList({{oldOffset, 1.0f}, {newOffset, 0.0f, true}});
  list.WeightSpeed = FP(2);
  FVector position;
  FQuaternion rotation;
  Buffer buffer = Elements();
  // A step of 0.125 s at speed 2 moves 0.25 of weight per update. These values are exact in
  // binary, which is why the weights can be compared for equality.
  const FP step = FP(0.125f);
  list.Update(FP::Zero, step, buffer, position, rotation);  // the first update uses no time step
  EXPECT_EQ(Weights(list), (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(position, V(1, 0, 0));
  list.Update(step, step, buffer, position, rotation);
  EXPECT_EQ(Weights(list), (std::vector<float>{0.75f, 0.25f}));
  // 0.75 * (1, 0, 0) + 0.25 * (0, 0, 1), with the host at the origin.
  ExpectNear(position, V(0.75f, 0, 0.25f), "a quarter faded in");
  // These two updates bring the new weight to 0.5 and then 0.75, so the next one completes the
  // fade.
  list.Update(step, step, buffer, position, rotation);
  list.Update(step, step, buffer, position, rotation);
  // After 0.5 s of steps the new element has all the weight, and the old one, faded out before
  // the reset, is dropped in the same update.
  list.Update(step, step, buffer, position, rotation);
  EXPECT_EQ(Weights(list), (std::vector<float>{1.0f}));
  // Dropping an element does not move the others: the list now begins at slot 1, and slot 0 stays
  // in the buffer marked as free. Indices held by the remaining elements stay valid.
  EXPECT_EQ(list.SiteOperationList.FirstElement.Value, 1);
  EXPECT_FALSE(buffer[0].HasValue);
  EXPECT_EQ(position, V(0, 0, 1));
}

TEST_F(SiteOperationFixture, DumpOfAnEmptyListSaysSo) {
  Platform::CapturingLogSink log;
  Buffer buffer = Elements();
  // A list without a first element prints this single line, without the BEGIN and END lines.
  SiteOperations{}.DumpSiteOperationList(buffer);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Info), (std::vector<std::string>{"Empty list."}));
}

// The printed numbers are buffer slots and not positions in the list. The free slot 0 is skipped
// yet counted in the length, hence 3 for two elements. An Offset prints its vector, while the
// Orbit prints only its type.
TEST_F(SiteOperationFixture, DumpListsTheElementsInListOrderWithTheirSlots) {
  SiteOperation offset = Op(SiteOperationType::Offset);
  offset.Offset = V(1, 0, 0);
  Buffer buffer = Elements();
  buffer.Add(SiteOperationBufferElement{});  // a free slot before the list
  SiteOperations list = MakeList({{offset}, {Op(SiteOperationType::Orbit)}});
  // The handle is fetched again after MakeList has added elements, so the dump works on the
  // current buffer.
  buffer = Elements();
  Platform::CapturingLogSink log;
  list.DumpSiteOperationList(buffer);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Info),
            (std::vector<std::string>{"BEGIN LIST: (buffer.Length = 3)", "  1, <offset: (1.0, 0.0, 0.0)>", "  2, <Orbit>", "END LIST."}));
}

// --- Displayed ranges

TEST(UnitDataExtensions, TheDisplayedRangeAddsTheUnitsRadiusOnlyWhenAskedAndTheUnitExists) {
  namespace pb = ::vorn::engine::proto;
  Platform::Ecs::World world("W");
  Platform::Ecs::EntityManager& manager = world.EntityManager();
  const Platform::Ecs::Entity unit =
      manager.CreateEntity({Platform::Ecs::ComponentType::ReadWrite<Simulation::Components::UnitStatsComponent>()});
  Simulation::Components::UnitStatsComponent stats;
  stats.OriginalRadius = FP(0.5f);
  manager.SetComponentData(unit, stats);
  // Creating and destroying an entity leaves a handle that refers to nothing, which stands for a
  // unit that no longer exists. Its radius must then be left out instead of being read.
  const Platform::Ecs::Entity gone = manager.CreateEntity();
  manager.DestroyEntity(gone);

  Data::WeaponInfo weapon;
  weapon.Stats = Data::WeaponStats{};
  weapon.Stats->Range = FP(5);
  Simulation::WeaponBufferElement weaponElement;
  Data::AbilityInfo ability;
  ability.Range = FP(3);
  Simulation::AbilityBufferElement abilityElement;
  struct Case {
    pb::DistanceExtendModes mode;
    Platform::Ecs::Entity unit;
    float weaponRange, abilityRange;
  };
  // The radius of 0.5 is added only in the second case: 5 becomes 5.5 and 3 becomes 3.5. In the
  // third the mode asks for it, but the unit is gone and the plain ranges remain.
  for (const Case& c : {Case{pb::NO_EXTEND, unit, 5, 3}, Case{pb::INCLUDE_SOURCE_UNIT_RADIUS, unit, 5.5f, 3.5f},
                        Case{pb::INCLUDE_SOURCE_UNIT_RADIUS, gone, 5, 3}}) {
    // A weapon carries the mode in a field of its own, an ability in its proto, so both must be
    // set for each case.
    weapon.DistanceExtendMode = c.mode;
    ability.Proto.set_distance_extend_mode(c.mode);
    EXPECT_EQ(UnitDataExtensions::DisplayRange(weapon, c.unit, weaponElement, manager), FP(c.weaponRange)) << c.mode;
    EXPECT_EQ(UnitDataExtensions::DisplayRange(ability, c.unit, abilityElement, manager), FP(c.abilityRange)) << c.mode;
  }
  // The mode is still the loop's last one, which includes the radius. Without stats the range
  // counts as 0, so only the unit's 0.5 is left.
  weapon.Stats.reset();  // the default record
  EXPECT_EQ(UnitDataExtensions::DisplayRange(weapon, unit, weaponElement, manager), FP(0.5f));
}

}  // namespace
}  // namespace VORN::Engine::Presentation
