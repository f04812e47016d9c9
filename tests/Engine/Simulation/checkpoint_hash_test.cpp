#include <gtest/gtest.h>

#include <cstring>
#include <span>

#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/World/SystemSlots.h"
#include "platform/build/Build.h"
#include "tests/Engine/Simulation/SimulationTesting.h"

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
  static constexpr std::int32_t InternalBufferCapacity = 4;
  std::int32_t Id = 0;
  Entity Target;
};

}  // namespace

template <>
struct CheckPoints::CheckPointFields<Targeting> {
  template <class Self, class F>
  static void Visit(Self& c, F&& field) {
    field(c.Mode);
    field(c.Range);
    field(c.Target);
  }
};
template <>
struct CheckPoints::CheckPointFields<WeaponSlot> {
  template <class Self, class F>
  static void Visit(Self& c, F&& field) {
    field(c.Id);
    field(c.Target);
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

TEST(CheckPointDiff, FirstDifferingFieldInOrder) {
  using Record = CheckPoints::UnitCheckPointRecord;
  auto make = [](FP x, FP mana) {
    Components::UnitManaComponent m;
    m.SetCurMana(mana);
    return Record::From(Components::IdComponent{1}, Components::PositionComponent(FVector(x, FP(0), FP(0))), {}, {}, {}, {}, m, {},
                        {}, {}, {});
  };
  std::string diff;
  EXPECT_FALSE(CheckPoints::Diff(make(FP(1), FP(5)), make(FP(1), FP(5)), diff));
  EXPECT_EQ(diff, "");
  EXPECT_TRUE(CheckPoints::Diff(make(FP(1), FP(5)), make(FP(1), FP(6)), diff));
  EXPECT_EQ(diff, "Difference in UnitManaComponent");
  EXPECT_TRUE(CheckPoints::Diff(make(FP(1), FP(5)), make(FP(2), FP(6)), diff));
  EXPECT_EQ(diff, "PositionComponent: (1:0000000100000000,0:0000000000000000,0:0000000000000000) vs. "
                  "(2:0000000200000000,0:0000000000000000,0:0000000000000000)");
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

TEST(CheckPointSystems, NothingKeptWhenTheReplayCanNeverBeSaved) {
  CheckPointWorld on;
  Testing::SimulationFixture f;
  LocalInputProxy ring(ReplayRecord::MapData{}, false);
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
