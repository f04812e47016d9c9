/*
 * Ticks a small simulated world and checks which units count as inside axis-aligned rectangles,
 * which enter and leave calls that raises, how rectangles load from JSON, and what a drawing host
 * receives. Tests write positions straight into the entity manager, step the world, then compare
 * the log in Scripts.Calls and the answers of RegionSystem's queries. Steps and log clearing are
 * part of each expectation: a unit's position passes through the grid before membership sees it,
 * and a log not cleared would mix in earlier calls. Each test builds its own fixture, so no
 * entity, region or log entry carries over.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Regions/RegionOutlines.h"
#include "Engine/Simulation/Regions/RegionSystem.h"
#include "SimulationTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Components::PositionComponent;
using Components::UnitStatsComponent;
using Platform::Ecs::Entity;
using FVector2 = Common::FixedPointMath::FVector2;

FP D(double v) { return FP::FromRaw(static_cast<std::int64_t>(v * 4294967296.0)); }
FVector At(double x, double z) { return FVector(D(x), FP::Zero, D(z)); }

struct RegionFixture : Testing::SimulationFixture {
  // Fetched in a member initializer, which runs after the base fixture is built, so World already
  // exists here.
  RegionSystem& Regions = *World->GetExistingSimulationSystem<RegionSystem>();

  explicit RegionFixture(const HostServices& services = {}) : SimulationFixture(services) {
    // One tick runs before the test body, and what it logged is dropped, so every test starts from
    // a ticked world and an empty log.
    Actions.SetScriptingSystem(&Scripts);
    Step();
    Scripts.Calls.clear();
  }

  Entity Unit(double x, double z) {
    const Entity e = MakeUnit(0, 1, At(x, z));
    // Setting the component replaces all of the unit's stats: apart from the Normal state they are
    // the defaults, whatever MakeUnit gave it.
    UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    Manager.SetComponentData(e, stats);
    return e;
  }
  // Writes the position directly, with no move order, so the unit jumps there at once and is never
  // seen in between.
  void Place(Entity e, double x, double z) { Manager.SetComponentData(e, PositionComponent(At(x, z))); }
  // The width w runs along x and the height h along z, both full sizes around the centre. With -1
  // as the last argument the region answers to the empty name.
  Entity Region(double x, double z, double w, double h) { return RegionSystem::CreateRegion(Manager, D(w), D(h), At(x, z), -1); }

  // The grid the regions read is the one rebuilt at the end of the previous tick: a change of
  // position shows in the second step after it.
  std::vector<std::string> StepTwice() {
    Scripts.Calls.clear();
    Step();
    Step();
    return Scripts.Calls;
  }
  // The expected log line holds only the entity indices, region first, then unit.
  static std::string Enter(Entity r, Entity u) { return "OnUnitEnterRegion " + std::to_string(r.Index) + " " + std::to_string(u.Index); }
  static std::string Leave(Entity r, Entity u) { return "OnUnitLeaveRegion " + std::to_string(r.Index) + " " + std::to_string(u.Index); }
};

// The region spans -2 to 2 on both axes. Unit c starts inside at (1, 1) and goes out to (5, 5),
// while a and b come in from x = 10 and x = -10.
TEST(RegionMembership, TwoEnterAndOneLeaveInOneTickGiveEnterEnterLeave) {
  RegionFixture f;
  const Entity a = f.Unit(10, 10);
  const Entity b = f.Unit(-10, 10);
  const Entity c = f.Unit(1, 1);
  f.Step();  // the grid now holds the units
  const Entity region = f.Region(0, 0, 4, 4);
  // The first evaluation only records who is inside.
  EXPECT_EQ(f.StepTwice(), std::vector<std::string>{});
  EXPECT_EQ(f.Regions.Members(region), std::vector<Entity>{c});

  f.Place(a, 0.5, 0.5);
  f.Place(b, -1, -1);
  f.Place(c, 5, 5);
  f.Scripts.Calls.clear();
  f.Step();  // the region still reads last tick's grid
  EXPECT_EQ(f.Scripts.Calls, std::vector<std::string>{});
  f.Step();
  // An ASSERT, because the lines below index the third call and build a range of the first two.
  ASSERT_EQ(f.Scripts.Calls.size(), 3u);
  EXPECT_EQ(f.Scripts.Calls[2], RegionFixture::Leave(region, c));
  // Both enters come first, in the grid's order.
  const std::vector<std::string> enters(f.Scripts.Calls.begin(), f.Scripts.Calls.begin() + 2);
  EXPECT_TRUE((enters == std::vector<std::string>{RegionFixture::Enter(region, a), RegionFixture::Enter(region, b)}) ||
              (enters == std::vector<std::string>{RegionFixture::Enter(region, b), RegionFixture::Enter(region, a)}));

  // Staying inside raises nothing.
  EXPECT_EQ(f.StepTwice(), std::vector<std::string>{});
}

TEST(RegionMembership, DestroyedUnitLeavesWithoutAnEvent) {
  RegionFixture f;
  f.Region(0, 0, 4, 4);
  const Entity a = f.Unit(0, 0);
  // Anything logged while the unit settles in is cleared by the next StepTwice, so only a call
  // made after the destruction can fail the test.
  f.StepTwice();
  f.Manager.DestroyEntity(a);
  EXPECT_EQ(f.StepTwice(), std::vector<std::string>{});
}

TEST(RegionMembership, RegionMadeAndRemovedAtRunTime) {
  RegionFixture f;
  const Entity a = f.Unit(20, 20);
  const Entity b = f.Unit(0, 0);
  f.StepTwice();
  const Entity region = f.Region(20, 20, 2, 2);
  // Found by its empty name; first evaluation records a without an event.
  Entity found;
  ASSERT_TRUE(f.Regions.GetRegionByName("", found));
  EXPECT_EQ(found, region);
  EXPECT_EQ(f.Regions.GetRegionName(region), "");
  EXPECT_EQ(f.StepTwice(), std::vector<std::string>{});
  EXPECT_EQ(f.Regions.Members(region), std::vector<Entity>{a});
  // The region covers 19 to 21 on both axes, so (20.5, 19.5) is inside it, off centre.
  f.Place(b, 20.5, 19.5);
  EXPECT_EQ(f.StepTwice(), std::vector<std::string>{RegionFixture::Enter(region, b)});

  // Removed through the action queue: members dropped, entity destroyed, no leave events.
  f.Actions.EnqueueRemoveRegionAction(region);
  EXPECT_EQ(f.StepTwice(), std::vector<std::string>{});
  EXPECT_FALSE(f.Manager.Exists(region));
  EXPECT_TRUE(f.Regions.Members(region).empty());
  EXPECT_FALSE(f.Regions.GetRegionByName("", found));
  // The variable still held the region from the first lookup, so null here shows that a failed
  // lookup resets its output.
  EXPECT_TRUE(found.IsNull());

  // The same through the remove queue of the system itself.
  const Entity other = f.Region(20, 20, 2, 2);
  f.StepTwice();
  EXPECT_EQ(f.Regions.Members(other).size(), 2u);
  // Here the test destroys the entity itself; the action queue above did both halves, dropping the
  // members and destroying the entity.
  f.Regions.EnqueueRegionRemove(other);
  f.Manager.DestroyEntity(other);
  f.Step();
  EXPECT_TRUE(f.Regions.Members(other).empty());
}

TEST(RegionMembership, MovingARegionEntersNewUnitsAndLeavesOldOnes) {
  RegionFixture f;
  const Entity region = f.Region(0, 0, 2, 2);
  const Entity a = f.Unit(0, 0);
  const Entity b = f.Unit(30, 30);
  f.StepTwice();
  f.Regions.MoveRegion(region, At(30, 30));
  f.Scripts.Calls.clear();
  f.Step();  // units did not move: the grid is current, the move shows at once
  // The enter comes before the leave here too, though the region moved and not the units.
  EXPECT_EQ(f.Scripts.Calls, (std::vector<std::string>{RegionFixture::Enter(region, b), RegionFixture::Leave(region, a)}));
  EXPECT_EQ(f.Regions.GetRegionCenter(region), FVector2(FP(30), FP(30)));
}

TEST(RegionGeometry, InsideTestIncludesTheEdges) {
  // Region centred at (10, -4), 4 wide along x and 2 long along z.
  struct Case {
    double x, z;
    bool inside;
  };
  // The edges are x 8 to 12 and z -5 to -3: points on each edge and two corners count as inside,
  // points 0.001 beyond do not. The last point is the centre with both signs flipped, which
  // catches a lost sign.
  const Case cases[] = {{8, -4, true},  {12, -4, true},  {10, -5, true},      {10, -3, true},  {8, -5, true},
                        {12, -3, true}, {10, -4, true},  {7.999, -4, false},  {12.001, -4, false},
                        {10, -5.001, false}, {10, -2.999, false}, {-10, 4, false}};
  RegionFixture f;
  const Entity region = f.Region(10, -4, 4, 2);
  std::vector<Entity> expected;
  for (const Case& c : cases) {
    const Entity u = f.Unit(c.x, c.z);
    EXPECT_EQ(f.Regions.CheckPointInRegion(region, FVector2(D(c.x), D(c.z))), c.inside) << c.x << "," << c.z;
    // The static test takes half sizes, so the 4 by 2 region is passed as 2 and 1.
    EXPECT_EQ(RegionSystem::CheckPointInRect(FVector2(D(c.x), D(c.z)), FVector2(FP(10), FP(-4)), FP(2), FP(1)), c.inside);
    if (c.inside) expected.push_back(u);
  }
  f.StepTwice();
  std::vector<Entity> inside = f.Regions.GetUnitsInRegion(region);
  std::vector<Entity> members = f.Regions.Members(region);
  // The expected units are in creation order while the queries may follow the grid's, so both
  // results are sorted by index before comparing.
  auto byIndex = [](Entity l, Entity r) { return l.Index < r.Index; };
  std::sort(inside.begin(), inside.end(), byIndex);
  std::sort(members.begin(), members.end(), byIndex);
  EXPECT_EQ(inside, expected);
  EXPECT_EQ(members, expected);
}

TEST(RegionGeometry, RandomPointsStayInsideAndFlagsToggle) {
  RegionFixture f;
  const Entity region = f.Region(5, 5, 3, 1);
  for (int i = 0; i < 200; ++i) {
    const FVector2 p = f.Regions.GetRandomPointInRegion(region);
    ASSERT_TRUE(f.Regions.CheckPointInRegion(region, p));
  }
  EXPECT_FALSE(f.Manager.GetComponentData<RegionComponent>(region).Rendering);
  // Hiding sets Rendering and revealing clears it, the reverse of what the names suggest.
  f.Regions.HideRegion(region);
  EXPECT_TRUE(f.Manager.GetComponentData<RegionComponent>(region).Rendering);
  f.Regions.RevealRegion(region);
  EXPECT_FALSE(f.Manager.GetComponentData<RegionComponent>(region).Rendering);
  EXPECT_EQ(f.Regions.GetRegionSize(region), FVector2(FP(3), FP(1)));
}

TEST(RegionHostile, NegativeAndHugeSizes) {
  RegionFixture f;
  const Entity unit = f.Unit(0, 0);
  // The unit stands exactly on the centre, so a negative size must hold nothing at all, not act as
  // its absolute value.
  const Entity negative = f.Region(0, 0, -4, 4);
  const Entity flat = f.Region(0, 0, 4, -0.001);
  // The largest raw value is just under 2^31 units, so half of it is just under 2^30 and (1000,
  // -1000) lies well inside, as long as the edge arithmetic does not overflow.
  const Entity huge = RegionSystem::CreateRegion(f.Manager, FP::FromRaw(INT64_MAX), FP::FromRaw(INT64_MAX), At(0, 0), -1);
  f.StepTwice();
  EXPECT_TRUE(f.Regions.Members(negative).empty());
  EXPECT_TRUE(f.Regions.Members(flat).empty());
  EXPECT_FALSE(f.Regions.CheckPointInRegion(negative, FVector2(FP::Zero, FP::Zero)));
  EXPECT_TRUE(f.Regions.GetUnitsInRegion(negative).empty());
  EXPECT_EQ(f.Regions.Members(huge), std::vector<Entity>{unit});
  EXPECT_TRUE(f.Regions.CheckPointInRegion(huge, FVector2(FP(1000), FP(-1000))));
}

TEST(RegionLoading, LevelListWithRepeatsAndBadEntries) {
  RegionFixture f;
  nlohmann::ordered_json level;
  auto& list = level["RegionList"];
  list.push_back({{"regionName", "Dock"}, {"center", {{"X", 4}, {"Y", 0}, {"Z", 2}}}, {"sizeX", 6}, {"sizeY", 8}});
  list.push_back({{"regionName", "Gate"}, {"center", 7}, {"sizeX", 1}, {"sizeY", 1}});              // center not an object
  list.push_back({{"regionName", "Gate"}, {"center", {{"X", 1}, {"Y", 0}}}, {"sizeX", 1}, {"sizeY", 1}});  // no Z
  list.push_back("not an entry");
  // These bytes are not valid UTF-8. The JSON value holds them, but dumping it with default
  // settings would throw, so the name has to be matched as plain bytes.
  list.push_back({{"regionName", "\xff\xfe"}, {"center", {{"X", 1}, {"Y", 0}, {"Z", 1}}}, {"sizeX", 1}, {"sizeY", 1}});
  // The same name 10,000 times: only the first is made; later indices are never reused.
  for (int i = 0; i < 10000; ++i) {
    // A size of 1e300 is far beyond the fixed-point range, so this entry also tests the conversion
    // of the size.
    list.push_back({{"regionName", "Spam"}, {"center", {{"X", i}, {"Y", 0}, {"Z", 0}}}, {"sizeX", 1e300}, {"sizeY", 1}});
  }
  // Three are made: Dock, the one with the odd bytes and the first Spam. An id is the entry's
  // place in the list, and rejected entries use theirs up: the two Gates and the string take 1 to
  // 3, so the next ids are 4 and 5.
  EXPECT_EQ(f.Regions.LoadRegions(level), 3);
  EXPECT_EQ(f.Regions.GetRegionIdByName("Dock"), 0);
  EXPECT_EQ(f.Regions.GetRegionIdByName("Gate"), -1);
  EXPECT_EQ(f.Regions.GetRegionIdByName("\xff\xfe"), 4);
  EXPECT_EQ(f.Regions.GetRegionIdByName("Spam"), 5);
  EXPECT_EQ(f.Regions.GetRegionNameById(5), "Spam");
  EXPECT_EQ(f.Regions.GetRegionNameById(-1), "");
  Entity dock;
  ASSERT_TRUE(f.Regions.GetRegionByName("Dock", dock));
  // The ground plane is X and Z, so the centre's Y of 0 does not appear; sizeY is the extent along
  // z.
  EXPECT_EQ(f.Regions.GetRegionCenter(dock), FVector2(FP(4), FP(2)));
  EXPECT_EQ(f.Regions.GetRegionSize(dock), FVector2(FP(6), FP(8)));
  EXPECT_EQ(f.Regions.GetRegionName(dock), "Dock");
  Entity none;
  EXPECT_FALSE(f.Regions.GetRegionByName("Gate", none));

  // No list, a list of the wrong type, a root that is not an object: nothing is made.
  for (const char* text : {R"({})", R"({"RegionList": 5})", R"([1, 2])", R"({"RegionList": []})"}) {
    // A fresh world for each text, so a count of 0 cannot come from names already taken.
    RegionFixture g;
    EXPECT_EQ(g.Regions.LoadRegions(nlohmann::ordered_json::parse(text)), 0) << text;
  }
  f.StepTwice();  // the huge region evaluates without trouble
}

// What a drawing host's outline list receives.
struct RecordedOutlines final : RegionOutlines {
  struct Quad {
    Platform::Vector3 Position, Scale;
  };
  std::vector<Quad> Quads;
  // Counted apart from the quads, so a test can tell a list cleared and refilled from one left as
  // it was.
  int Clears = 0;
  void ClearMatrices() override {
    Quads.clear();
    ++Clears;
  }
  void AddMatrices(Platform::Vector3 position, Platform::Vector3 scale) override { Quads.push_back({position, scale}); }
};

HostServices WithOutlines(RecordedOutlines& outlines) {
  HostServices services;
  // Only the address is stored, so the list must outlive the world that draws into it; the test
  // declares it before the fixture for that reason.
  services.RegionRenderingManager = &outlines;
  return services;
}

TEST(RegionOutlines, EveryTickRefillsTheListWithTheDrawnRegions) {
  RecordedOutlines outlines;
  RegionFixture f(WithOutlines(outlines));
  const Entity drawn = f.Region(30.5, 12, 4, 6);
  f.Region(0, 0, 2, 2);  // not drawn
  f.Step();
  EXPECT_TRUE(outlines.Quads.empty());
  // The inverted names: HideRegion draws the outline.
  f.Regions.HideRegion(drawn);
  const int clears = outlines.Clears;
  f.Step();
  EXPECT_EQ(outlines.Clears, clears + 1);
  ASSERT_EQ(outlines.Quads.size(), 1u);
  // Exact comparison works because 30.5 has an exact value both in fixed point and as a float.
  EXPECT_EQ(outlines.Quads[0].Position.x, 30.5f);
  EXPECT_EQ(outlines.Quads[0].Position.z, 12.0f);
  EXPECT_EQ(outlines.Quads[0].Scale.x, 4.0f);
  EXPECT_EQ(outlines.Quads[0].Scale.y, 1.0f);
  EXPECT_EQ(outlines.Quads[0].Scale.z, 6.0f);
  // Moved: the next tick's quad follows; every tick gives one quad, not one more.
  f.Regions.MoveRegion(drawn, At(10, 10));
  f.Step();
  // The second step would show a second quad if the list were added to without being cleared.
  f.Step();
  ASSERT_EQ(outlines.Quads.size(), 1u);
  EXPECT_EQ(outlines.Quads[0].Position.x, 10.0f);
  // A tick without drawn regions leaves the list empty.
  f.Regions.RevealRegion(drawn);
  f.Step();
  EXPECT_TRUE(outlines.Quads.empty());
  // A removed region draws no more.
  f.Regions.HideRegion(drawn);
  f.Step();
  ASSERT_EQ(outlines.Quads.size(), 1u);
  // Destroyed directly, without either remove queue: the outline must go on the next tick all the
  // same.
  f.Manager.DestroyEntity(drawn);
  f.Step();
  EXPECT_TRUE(outlines.Quads.empty());
}

}  // namespace
}  // namespace VORN::Engine::Simulation
