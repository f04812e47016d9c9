#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <span>

#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "platform/build/Build.h"
#include "tests/Engine/Simulation/SimulationTesting.h"
#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Engine::Simulation {
namespace {

using CheckPoints::TypeList;
using Common::FixedPointMath::FP;
using Platform::Ecs::Entity;

// A component with padding after its int32 and an entity reference, and a buffer element
// holding an entity: the shapes of the combat and movement records.
struct Targeting {
  std::int32_t Mode = 0;
  FP Range;
  Entity Target;
};
struct WeaponSlot {
  std::int32_t Id = 0;
  Entity Target;
};

}  // namespace

template <>
struct CheckPoints::CheckPointFields<Targeting> {
  template <class Self, class F>
  static void Visit(Self& c, F&& field) {
    field("Mode", c.Mode);
    field("Range", c.Range);
    field("Target", c.Target);
  }
};
template <>
struct CheckPoints::CheckPointFields<WeaponSlot> {
  template <class Self, class F>
  static void Visit(Self& c, F&& field) {
    field("Id", c.Id);
    field("Target", c.Target);
  }
};

namespace {

using TestHelper = CheckPoints::CheckPointHelper<TypeList<Components::IdComponent, Components::PositionComponent, Targeting>,
                                                 TypeList<WeaponSlot>>;
using TestRecord = TestHelper::Record;

TestRecord Make(std::int32_t id, Targeting targeting, std::vector<WeaponSlot> weapons) {
  Components::PositionComponent position(FVector(FP(1), FP(2), FP(3)));
  return TestRecord::From(Components::IdComponent{id}, position, targeting, std::span<const WeaponSlot>(weapons));
}

TEST(CheckPointRecord, LayoutPaddingAndEntityReferences) {
  // Id 4 | pad 4 | Position 32 (28 + 4) | Targeting 24 (4 + pad 4 + 8 + 8) | 8 x WeaponSlot 12.
  EXPECT_EQ(TestRecord::MemorySize, 8u + 32u + 24u + 96u);
  EXPECT_EQ(TestRecord::Size, 4 + 32 + 24 + 96);
  EXPECT_EQ(TestRecord::EntityFieldCount(), 1 + 8);

  // The same values written from storage with garbage in the padding give the same bytes.
  Targeting dirty;
  std::memset(static_cast<void*>(&dirty), 0xAB, sizeof dirty);
  dirty.Mode = 2;
  dirty.Range = FP(5);
  dirty.Target = Entity{7, 3};
  Targeting clean;
  clean.Mode = 2;
  clean.Range = FP(5);
  clean.Target = Entity{9, 1};
  const TestRecord a = Make(1, dirty, {{4, Entity{1, 1}}});
  const TestRecord b = Make(1, clean, {{4, Entity{2, 5}}});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  EXPECT_EQ(a.Field<2>().Target, Entity::Null());
  EXPECT_EQ(a.Field<3>()[0].Target, Entity::Null());
  for (std::size_t i = 8 + 28; i < 8 + 32; ++i) EXPECT_EQ(a.MemoryForm()[i], std::byte{0}) << i;

  // A value difference does change the hash.
  clean.Range = FP(6);
  EXPECT_NE(Make(1, clean, {{4, {}}}).GetHashCode(), b.GetHashCode());
}

TEST(CheckPointRecord, BuffersKeepTheirFirstEightElements) {
  std::vector<WeaponSlot> ten, eight, three;
  for (int i = 1; i <= 10; ++i) ten.push_back({i, {}});
  eight.assign(ten.begin(), ten.begin() + 8);
  three.assign(ten.begin(), ten.begin() + 3);
  EXPECT_EQ(Make(1, {}, ten), Make(1, {}, eight));
  const auto slots = Make(1, {}, three).Field<3>();
  EXPECT_EQ(slots[2].Id, 3);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(slots[static_cast<std::size_t>(i)].Id, 0);
}

TEST(CheckPointRecord, ARecordOverwrittenWithAnotherUnitIsThatUnitsFreshRecord) {
  // The systems walk all units with one record: after a unit with full buffers, garbage in
  // its padding and entity references, a unit with fewer elements must leave no trace.
  Targeting dirty;
  std::memset(static_cast<void*>(&dirty), 0xAB, sizeof dirty);
  dirty.Target = Entity{7, 3};
  std::vector<WeaponSlot> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back({i, Entity{i, 1}});
  const std::vector<WeaponSlot> two{{5, {}}, {6, Entity{2, 2}}};
  Components::PositionComponent position(FVector(FP(4), FP(5), FP(6)));
  TestRecord record = Make(1, dirty, ten);
  for (const auto& weapons : {two, std::vector<WeaponSlot>{}, ten}) {
    Targeting clean;
    clean.Mode = static_cast<std::int32_t>(weapons.size());
    record.Assign(Components::IdComponent{2}, position, clean, std::span<const WeaponSlot>(weapons));
    const TestRecord fresh = TestRecord::From(Components::IdComponent{2}, position, clean, std::span<const WeaponSlot>(weapons));
    EXPECT_EQ(record, fresh) << weapons.size() << " weapons";
    EXPECT_EQ(record.GetHashCode(), fresh.GetHashCode());
    // The hash skips the slots it knows to be empty: it is still the hash of the whole form.
    EXPECT_EQ(record.GetHashCode(), CheckPoints::RecordHash(record.MemoryForm())) << weapons.size() << " weapons";
  }
}

TEST(CheckPointRecord, HashIsRotateSevenXorOverTheMemoryForm) {
  const std::byte bytes[] = {std::byte{1}, std::byte{2}, std::byte{0xFF}};
  std::uint32_t h = 0;
  h = ((h << 7) | (h >> 25)) ^ 1u;
  h = ((h << 7) | (h >> 25)) ^ 2u;
  h = ((h << 7) | (h >> 25)) ^ 0xFFu;
  EXPECT_EQ(CheckPoints::RecordHash(bytes), static_cast<std::int32_t>(h));
  EXPECT_EQ(CheckPoints::RecordHash({}), 0);
  // Enough bytes to wrap all 32 bits: the result reads as a signed value.
  std::vector<std::byte> ones(40, std::byte{0xFF});
  std::uint32_t g = 0;
  for (int i = 0; i < 40; ++i) g = ((g << 7) | (g >> 25)) ^ 0xFFu;
  EXPECT_EQ(CheckPoints::RecordHash(ones), static_cast<std::int32_t>(g));
}

TEST(CheckPointRecord, HashMatchesTheByteChainAtEveryLengthAndAlignment) {
  // The hash folds blocks instead of chaining byte by byte: it must agree with the chain for
  // every length (short inputs, block edges, tails of each size), every start address and
  // bytes of every value, up to a unit record's length.
  auto chain = [](std::span<const std::byte> bytes) {
    std::uint32_t h = 0;
    for (const std::byte b : bytes) h = ((h << 7) | (h >> 25)) ^ static_cast<std::uint32_t>(b);
    return static_cast<std::int32_t>(h);
  };
  std::vector<std::byte> bytes(CheckPoints::UnitCheckPointRecord::MemorySize + 64);
  std::uint32_t state = 12345;
  for (std::byte& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::byte>(state >> 24);
  }
  for (std::size_t start = 0; start < 8; ++start) {
    for (std::size_t length = 0; length <= 200; ++length) {
      const std::span<const std::byte> part(bytes.data() + start, length);
      ASSERT_EQ(CheckPoints::RecordHash(part), chain(part)) << "start " << start << ", length " << length;
    }
  }
  const std::span<const std::byte> record(bytes.data() + 3, CheckPoints::UnitCheckPointRecord::MemorySize);
  EXPECT_EQ(CheckPoints::RecordHash(record), chain(record));
  const std::vector<std::byte> ones(1000, std::byte{0xFF});
  EXPECT_EQ(CheckPoints::RecordHash(ones), chain(ones));
  // Folded in pieces cut anywhere (the record's fields one by one), with gaps of zero bytes
  // left out, it gives the same hash.
  std::vector<std::byte> gappy(record.begin(), record.end());
  for (std::size_t cut = 0; cut < gappy.size(); cut += 37) {
    for (std::size_t i = cut + 11; i < std::min(gappy.size(), cut + 29); ++i) gappy[i] = std::byte{0};
  }
  CheckPoints::RecordFold fold;
  for (std::size_t cut = 0; cut < gappy.size(); cut += 37) {
    fold.Add(gappy.data(), cut, std::min(gappy.size(), cut + 11));
    fold.Add(gappy.data(), std::min(gappy.size(), cut + 29), std::min(gappy.size(), cut + 37));
  }
  EXPECT_EQ(fold.Hash(gappy.size()), chain(gappy));
}

TEST(CheckPointRecord, PackedFormRoundTripsAndRefusesWrongLengths) {
  Targeting t;
  t.Mode = -1;
  t.Range = FP::FromRaw(-1);
  const TestRecord written = Make(42, t, {{7, {}}, {8, {}}});
  const auto bytes = written.ToByteArray();
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(TestRecord::Size));
  TestRecord read;
  ASSERT_TRUE(TestRecord::FromByteArray(bytes, read));
  EXPECT_EQ(read, written);
  EXPECT_EQ(read.GetHashCode(), written.GetHashCode());
  EXPECT_EQ(read.GetHashCode(), CheckPoints::RecordHash(read.MemoryForm()));
  EXPECT_EQ(read.Field<0>().Id, 42);

  // Truncated or over-long input (a damaged replay) is refused and leaves a zero record.
  for (const std::size_t length : {std::size_t{0}, bytes.size() - 1, bytes.size() + 1}) {
    std::vector<std::uint8_t> other(bytes);
    other.resize(length);
    EXPECT_FALSE(TestRecord::FromByteArray(other, read));
    EXPECT_EQ(read, TestRecord{});
  }
}

TEST(CheckPointExactText, FixedPointFloatAndVectors) {
  EXPECT_EQ(CheckPoints::ToExactString(FP(1)), "1:0000000100000000");
  EXPECT_TRUE(CheckPoints::ToExactString(FP(-1)).ends_with(":FFFFFFFF00000000"));
  EXPECT_EQ(CheckPoints::ToExactString(1.0f), "1(3F800000)");
  EXPECT_EQ(CheckPoints::ToExactString(FVector(FP(1), FP(0), FP(1))), "(1:0000000100000000,0:0000000000000000,1:0000000100000000)");
}

// Every value of one unit record, all zero unless a case sets it.
struct UnitParts {
  Components::IdComponent Id{1};
  Components::PositionComponent Position;
  Components::RotationComponent Rotation;
  TurningComponent Turning;
  Components::UnitComponent Unit;
  Components::UnitStatsComponent Stats;
  Components::UnitHealthComponent Health;
  Components::UnitManaComponent Mana;
  Components::UnitShieldComponent Shield;
  Components::UnitPropertyModifierComponent Modifiers;
  WeaponComponent Weapon;
  AbilityComponent Ability;
  TdBehaviorComponent Behavior;
  Components::UnitTagComponent Tags;
  ChildrenComponent Children;
  Components::UnitValueComponent Value;
  Movement::MoverComponent Mover;
  Movement::MovementComponent Movement;
  Movement::WaypointsMoveComponent Waypoints;
  Movement::PathfindingStateComponent Pathfinding;
  std::vector<WeaponBufferElement> Weapons;
  std::vector<AbilityBufferElement> Abilities;
  std::vector<PassiveBehaviorBufferElement> Behaviors;
  std::vector<Movement::PathfindingWayPoints> Corners;

  CheckPoints::UnitCheckPointRecord Record() const {
    return CheckPoints::UnitCheckPointRecord::From(
        Id, Position, Rotation, Turning, Unit, Stats, Health, Mana, Shield, Modifiers, Weapon, Ability, Behavior, Tags, Children,
        Value, Mover, Movement, Waypoints, Pathfinding, std::span<const WeaponBufferElement>(Weapons),
        std::span<const AbilityBufferElement>(Abilities), std::span<const PassiveBehaviorBufferElement>(Behaviors),
        std::span<const Movement::PathfindingWayPoints>(Corners));
  }
};

TEST(CheckPointDiff, FirstDifferingFieldInOrder) {
  const FVector origin(FP(1), FP(0), FP(0));
  UnitParts base;
  base.Position = Components::PositionComponent(origin);
  base.Weapons.resize(3);
  base.Corners.resize(2);
  const std::string zero = "0:0000000000000000";
  const std::string one = "1:0000000100000000";
  struct Case {
    const char* name;
    void (*change)(UnitParts&);
    std::string diff;
  };
  const Case cases[] = {
      {"mana", [](UnitParts& u) { u.Mana.SetCurMana(FP(6)); }, "Difference in UnitManaComponent"},
      {"position before mana",
       [](UnitParts& u) {
         u.Mana.SetCurMana(FP(6));
         u.Position.Value.x = FP(2);
       },
       "PositionComponent: (" + one + "," + zero + "," + zero + ") vs. (2:0000000200000000," + zero + "," + zero + ")"},
      {"turning", [](UnitParts& u) { u.Turning.TurningSpeed = FP(1); },
       "TurningComponent: {Target:(" + zero + "," + zero + "," + zero + "," + zero + "),Speed:" + zero + ",Duration:" + zero +
           "} vs. {Target:(" + zero + "," + zero + "," + zero + "," + zero + "),Speed:" + one + ",Duration:" + zero + "}"},
      {"unit", [](UnitParts& u) { u.Unit.PlayerId = 2; }, "UnitComponent: 0:0:0 vs. 0:2:0"},
      {"destination", [](UnitParts& u) { u.Movement.Destination.z = FP(1); },
       "MovementComponent: (" + zero + "," + zero + "," + zero + ") vs. (" + zero + "," + zero + "," + one + ")"},
      {"weapon slot", [](UnitParts& u) { u.Weapons[1].Cooldown = FP(1); },
       "WeaponBufferElement[1]: VORN::Engine::Simulation::WeaponBufferElement vs. "
       "VORN::Engine::Simulation::WeaponBufferElement"},
      {"weapon past the old length", [](UnitParts& u) { u.Weapons.resize(4); u.Weapons[3].Id = 7; },
       "WeaponBufferElement[3]: VORN::Engine::Simulation::WeaponBufferElement vs. "
       "VORN::Engine::Simulation::WeaponBufferElement"},
      {"path corner", [](UnitParts& u) { u.Corners[1].Value.x = FP(1); },
       "PathfindingWayPoints[1]: (" + zero + "," + zero + "," + zero + ") vs. (" + one + "," + zero + "," + zero + ")"},
      {"behaviour state", [](UnitParts& u) { u.Behavior.DefenseRadius = FP(3); }, "Difference in TdBehaviorComponent"},
      {"mover", [](UnitParts& u) { u.Mover.LaunchEffect = 4; }, "Difference in MoverComponent"},
  };
  std::string diff = "stale";
  EXPECT_FALSE(CheckPoints::Diff(base.Record(), base.Record(), diff));
  EXPECT_EQ(diff, "");
  for (const Case& c : cases) {
    UnitParts changed = base;
    c.change(changed);
    EXPECT_TRUE(CheckPoints::Diff(base.Record(), changed.Record(), diff)) << c.name;
    EXPECT_EQ(diff, c.diff) << c.name;
  }
}

TEST(CheckPointRecord, UnitRecordClearsEveryEntityReference) {
  const Entity some{7, 3};
  const Entity other{9, 1};
  UnitParts a;
  a.Weapons.resize(1);
  a.Abilities.resize(1);
  a.Behaviors.resize(1);
  UnitParts b = a;
  a.Behavior.TargetEntity = some;
  a.Behavior.FormationPartner = some;
  a.Behavior.FollowUnitParams.Target = some;
  a.Behavior.CastAbilityParams.CastingAbilityTarget.Entity = some;
  a.Children.Parent = some;
  a.Children.RallyPointUnit = some;
  a.Mover.Source.Entity = some;
  a.Mover.Target.Entity = some;
  a.Weapons[0].Target = some;
  a.Abilities[0].Target.Entity = some;
  b.Behavior.TargetEntity = other;
  b.Mover.Target.Entity = other;
  // The missile's caster and a retained caster clear whole: owner and team too.
  a.Mover.Caster.Entity = some;
  a.Mover.Caster.PlayerId = 3;
  a.Behaviors[0].RetainedCaster = EffectCaster{};
  a.Behaviors[0].RetainedCaster.Value.PlayerId = 2;
  EXPECT_EQ(a.Record(), b.Record());
  EXPECT_EQ(a.Record().GetHashCode(), b.Record().GetHashCode());
  // Anything else still tells records apart.
  b.Behaviors[0].StackCount = 2;
  EXPECT_NE(a.Record(), b.Record());

  const std::vector<std::string> paths = CheckPoints::ListAllDataEntities();
  ASSERT_EQ(paths.size(), CheckPoints::UnitRecordEntityFields);
  EXPECT_EQ(paths.front(), ".C13(TdBehaviorComponent).TargetEntity(Entity)");
  EXPECT_EQ(paths.back(), ".B3(BlittableArray8).items(PassiveBehaviorBufferElement).RetainedCaster(EffectCasterOrNull).Value(EffectCaster).Entity(Entity)");
  EXPECT_NO_THROW(CheckPoints::CheckRecordEntityFields());
  // A packed unit record reads back equal.
  a.Corners = {FVector(FP(1), FP(2), FP(3))};
  CheckPoints::UnitCheckPointRecord read;
  ASSERT_TRUE(CheckPoints::UnitCheckPointRecord::FromByteArray(a.Record().ToByteArray(), read));
  EXPECT_EQ(read, a.Record());
}

TEST(CheckPointText, DetailForm) {
  UnitParts u;
  u.Id.Id = 12;
  u.Unit.TeamId = 1;
  u.Unit.PlayerId = 2;
  u.Position = Components::PositionComponent(FVector(FP(1), FP(0), FP(2)));
  u.Tags.LastEffectTreeId = 5;
  u.Abilities.resize(3);
  u.Abilities[2].Id = 40;  // no catalog: shown by id
  u.Corners = {FVector::zero(), FVector(FP(3), FP(0), FP(0))};
  const auto record = u.Record();
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08X", static_cast<unsigned>(static_cast<std::uint32_t>(record.GetHashCode())));
  const std::string z = "0:0000000000000000";
  const std::string expected = std::string("# = ") + hash + "\n" + "Id = 12\n" + "  Name = \n" + "  Player = 1:2\n" +
                               "  Position = (1:0000000100000000," + z + ",2:0000000200000000)\n" + "  Turning = {Target:(" + z +
                               "," + z + "," + z + "," + z + "),Speed:" + z + ",Duration:" + z + "}\n" +
                               "  LastEffectTreeId = 5\n" + "  Ability[2] = #40\n" + "  Waypoint[1] = (3:0000000300000000," + z +
                               "," + z + ")\n" + "  Movement = (" + z + "," + z + "," + z + ")\n";
  EXPECT_EQ(CheckPoints::FormatDetail(record, nullptr), expected);
  EXPECT_EQ(CheckPoints::Format(record, nullptr), "12@@(1.0, 0.0, 2.0)");
}

// --- The systems in a world

struct CheckPointWorld {
  CheckPointWorld() { Platform::Build::EnableDebugDeterministicLog = true; }
  ~CheckPointWorld() { Platform::Build::EnableDebugDeterministicLog = false; }
};

TEST(CheckPointSystems, HashIndependentOfVisitingOrderAndRecordedPerTick) {
  std::int32_t hashes[2] = {};
  for (int order = 0; order < 2; ++order) {
    CheckPointWorld on;
    Testing::SimulationFixture f;
    ASSERT_NE(f.World->GetExistingSimulationSystem<BeforeActionCheckPointSystem>(), nullptr);
    const auto query = f.Actions.GetUnitComponentGroup();
    EXPECT_EQ(CheckPointSystem::ComputeHash(query), 0);  // no units
    // The same three units created in two orders: different storage order, same hash.
    const std::int32_t ids[2][3] = {{1, 2, 3}, {3, 1, 2}};
    for (const std::int32_t id : ids[order]) f.MakeUnit(id, id, FVector(FP(id), FP(0), FP(2 * id)));
    hashes[order] = CheckPointSystem::ComputeHash(query);
    f.Step();
    EXPECT_EQ(f.World->GetExistingSimulationSystem<BeforeActionCheckPointSystem>()->LastHash(), hashes[order]);
    EXPECT_EQ(f.World->GetExistingSimulationSystem<AfterActionCheckPointSystem>()->LastHash(), hashes[order]);
    const auto record = f.Proxy.CreateReplayRecord();
    ASSERT_EQ(record.check_points_size(), 2);
    EXPECT_EQ(record.check_points(0).key(), "BeforeActionCheckPointSystem");
    EXPECT_EQ(record.check_points(0).value().frame_hashes(0), hashes[order]);
    EXPECT_EQ(record.check_points(0).value().frame_snapshots(0).entities_size(), 3);
  }
  EXPECT_NE(hashes[0], 0);
  EXPECT_EQ(hashes[0], hashes[1]);
}

TEST(CheckPointSystems, ReusedSnapshotEqualsAFreshOneAsUnitsComeAndGo) {
  // The systems keep their snapshot map from tick to tick: after units die, are born, change or
  // share an id, it must hold exactly what a fresh map would, and the same hash.
  CheckPointWorld on;
  Testing::SimulationFixture f;
  const auto query = f.Actions.GetUnitComponentGroup();
  using Packed = std::map<std::int32_t, std::vector<std::uint8_t>>;
  Packed reused;
  CheckPoints::UnitCheckPointHelper::PackedIndex index;
  auto expectFresh = [&](const char* stage, std::size_t units) {
    Packed fresh;
    CheckPoints::UnitCheckPointHelper::PackedIndex freshIndex;
    const std::int32_t hash = CheckPoints::UnitCheckPointHelper::HashAndSnapshot(query, fresh, freshIndex);
    // Without the slot counts every entry is rewritten whole.
    index.Clear();
    EXPECT_EQ(CheckPoints::UnitCheckPointHelper::HashAndSnapshot(query, reused, index), hash) << stage;
    EXPECT_EQ(CheckPointSystem::ComputeHash(query), hash) << stage;
    EXPECT_EQ(reused, fresh) << stage;
    EXPECT_EQ(reused.size(), units) << stage;
  };
  const Entity first = f.MakeUnit(1, 1, FVector(FP(1), FP(0), FP(0)));
  const Entity second = f.MakeUnit(2, 1);
  std::vector<Entity> rest{f.MakeUnit(3, 2)};
  expectFresh("three units", 3);
  f.Manager.DestroyEntity(second);
  rest.push_back(f.MakeUnit(5, 2));
  f.Manager.SetComponentData(first, Components::PositionComponent(FVector(FP(4), FP(0), FP(0))));
  expectFresh("one gone, one new, one moved", 3);
  // Two units with one id: one entry, the hash still counts both.
  rest.push_back(f.MakeUnit(3, 1, FVector(FP(9), FP(0), FP(0))));
  expectFresh("a shared id", 3);
  f.Manager.DestroyEntity(first);
  for (const Entity e : rest) f.Manager.DestroyEntity(e);
  expectFresh("none left", 0);
}

TEST(CheckPointSystems, AnEntryRewrittenFromItsSlotCountsEqualsAFreshOneAsBuffersGrowAndShrink) {
  // With the buffer slot counts kept beside the map, an entry is rewritten only where the new
  // record or the old entry holds slots: a slot a buffer gave up must still end up zero, also
  // when a unit sharing the id, a dead unit's id reused or a dropped count map hides what the
  // entry held. The counts also tell a recording where an entry's bytes other than zero can
  // be: none may lie outside the ranges they give.
  CheckPointWorld on;
  Testing::SimulationFixture f;
  const auto query = f.Actions.GetUnitComponentGroup();
  using Packed = std::map<std::int32_t, std::vector<std::uint8_t>>;
  Packed reused;
  CheckPoints::UnitCheckPointHelper::PackedIndex filled;
  auto abilities = [&](Entity e, std::int32_t count) {
    auto buffer = f.Manager.GetBuffer<AbilityBufferElement>(e);
    buffer.Clear();
    for (std::int32_t i = 0; i < count; ++i) {
      AbilityBufferElement ability;
      ability.Id = 100 + i;
      ability.PrepTime = FP(i + 1);
      buffer.Add(ability);
    }
  };
  auto expectFresh = [&](const char* stage) {
    Packed fresh;
    CheckPoints::UnitCheckPointHelper::PackedIndex freshIndex;
    const std::int32_t hash = CheckPoints::UnitCheckPointHelper::HashAndSnapshot(query, fresh, freshIndex);
    EXPECT_EQ(CheckPoints::UnitCheckPointHelper::HashAndSnapshot(query, reused, filled), hash) << stage;
    EXPECT_EQ(reused, fresh) << stage;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    for (const auto& [id, bytes] : reused) {
      const auto* known = filled.Find(id);
      const auto counts = known ? *known : CheckPoints::UnitCheckPointRecord::AllFilled();
      CheckPoints::UnitCheckPointRecord::PackedRanges(counts, ranges);
      std::vector<std::uint8_t> outside = bytes;
      std::size_t covered = 0;
      for (const auto& [begin, end] : ranges) {
        ASSERT_LE(begin, end);
        ASSERT_LE(end, outside.size());
        std::fill(outside.begin() + begin, outside.begin() + end, std::uint8_t{0});
        covered += end - begin;
      }
      EXPECT_EQ(outside, std::vector<std::uint8_t>(bytes.size(), 0)) << stage << ", id " << id;
      // A unit without abilities leaves most of its record to be skipped.
      if (std::string(stage) == "shrunk" && id == 2) {
        EXPECT_LT(covered, bytes.size() / 2);
      }
    }
  };
  const Entity a = f.MakeUnit(1, 1);
  const Entity b = f.MakeUnit(2, 1);
  abilities(a, 8);
  abilities(b, 12);  // past the eight slots a record holds
  expectFresh("full buffers");
  abilities(a, 3);
  abilities(b, 0);
  expectFresh("shrunk");
  abilities(a, 5);
  expectFresh("grown again");
  const Entity twin = f.MakeUnit(1, 2);  // the same id: its record replaces the first one's
  abilities(twin, 7);
  expectFresh("a shared id with more slots");
  f.Manager.DestroyEntity(twin);
  expectFresh("the twin gone");
  f.Manager.DestroyEntity(a);
  expectFresh("the unit gone");
  const Entity reborn = f.MakeUnit(1, 1);
  abilities(reborn, 2);
  expectFresh("its id reused");
  filled.Clear();  // counts lost: every entry is taken to be full
  abilities(reborn, 1);
  expectFresh("without counts");
  // Ids the index finds by hash rather than by position keep their counts the same way.
  const Entity far = f.MakeUnit(CheckPoints::UnitCheckPointHelper::PackedIndex::DenseIds + 5, 1);
  const Entity negative = f.MakeUnit(-3, 2);
  abilities(far, 6);
  abilities(negative, 4);
  expectFresh("ids past the dense ones");
  abilities(far, 1);
  f.Manager.DestroyEntity(negative);
  expectFresh("one shrunk, one gone");
}

TEST(CheckPointSystems, NothingKeptWhenTheReplayCanNeverBeSaved) {
  CheckPointWorld on;
  Testing::SimulationFixture f;
  LocalInputProxy ring(false);
  f.Input.SetInputProxy(&ring);
  f.MakeUnit(1, 1);
  // Thousands of ticks in ring mode: recording refuses nothing and stores nothing.
  for (int i = 0; i < 3000; ++i) f.Step();
  EXPECT_NE(f.World->GetExistingSimulationSystem<AfterActionCheckPointSystem>()->LastHash(), 0);
  EXPECT_THROW((void)ring.CreateReplayRecord(), std::logic_error);
  // A recorded checkpoint would make a second one of the same frame a frame mismatch.
  EXPECT_NO_THROW(ring.RecordCheckPoint("AfterActionCheckPointSystem", 1, {}));
  EXPECT_NO_THROW(ring.RecordCheckPoint("AfterActionCheckPointSystem", 1, {}));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
