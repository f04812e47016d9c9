// The region functions from Lua over a small in-memory region store.
#include <gtest/gtest.h>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/LuaApiBinding.h"
#include "Engine/Scripting/Api/ScriptRegions.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "RuntimeTesting.h"
#include "platform/build/Build.h"
#include "platform/log/Log.h"

namespace {
using namespace VORN::Engine::Scripting;
using VORN::Platform::CapturingLogSink;
using VORN::Platform::LogLevel;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;
using VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider;

class FakeRegions final : public ScriptRegions {
 public:
  explicit FakeRegions(VORN::Platform::Ecs::EntityManager& entities) : m_entities(entities) {}
  // Store holds each region's data and Order the sequence of creation, which a map keyed by entity
  // would lose. Adding or removing a region must touch both.
  std::map<Entity, Info> Store;
  std::vector<Entity> Order;
  std::vector<std::string> Calls;
  std::vector<Entity> Inside;

  Entity Add(const std::string& name, float x, float z, float w, float h) {
    const Entity e = m_entities.CreateEntity();
    Store[e] = {name, FP::FromFloat(x), FP::FromFloat(z), FP::FromFloat(w), FP::FromFloat(h), false};
    Order.push_back(e);
    return e;
  }
  Entity CreateRegion(FP x, FP z, FP sizeX, FP sizeY) override {
    const Entity e = m_entities.CreateEntity();
    // A region made by a script has an empty name, which is why FindRegion("") finds it later.
    Store[e] = {"", x, z, sizeX, sizeY, false};
    Order.push_back(e);
    return e;
  }
  // Only notes the request: the region stays in Store, which is how the test tells the queued
  // removal from the immediate one in ApplyRemoveRegion.
  void EnqueueRemoveRegion(Entity region) override { Calls.push_back("enqueue remove " + region.ToString()); }
  void ApplyRemoveRegion(Entity region) override {
    Store.erase(region);
    std::erase(Order, region);
    m_entities.DestroyEntity(region);
  }
  std::vector<Entity> Regions() const override { return Order; }
  bool IsRegion(Entity entity) const override { return Store.count(entity) != 0; }
  // at() throws for an entity that is not stored, so a handle must be checked with IsRegion before
  // it gets here.
  Info Get(Entity region) const override { return Store.at(region); }
  ScriptingSystem::Float2 GetRandomPointInRegion(Entity) override { return {0.25f, 0.5f}; }
  std::vector<Entity> GetUnitsInRegion(Entity) override { return Inside; }
  void SetRendering(Entity region, bool rendering) override { Store.at(region).Rendering = rendering; }
  void MoveRegion(Entity region, FP x, FP z) override {
    Store.at(region).CenterX = x;
    Store.at(region).CenterZ = z;
  }

 private:
  VORN::Platform::Ecs::EntityManager& m_entities;
};

// Line is registered as a plain function, which can carry no state of its own, so the lines go to
// a global that the test clears first.
std::vector<std::string> g_lines;
void Line(std::string text) { g_lines.push_back(std::move(text)); }

TEST(RegionApiTest, RegionFunctionsResolveTheirHandlesAndReportInvalidOnes) {
  g_lines.clear();
  VORN::Platform::Ecs::EntityManager entities;
  FakeRegions regions(entities);
  // Centre (0,0) and size 4 by 2 cover x from -2 to 2 and z from -1 to 1, edges included: (2,1)
  // and (-2,-1) are inside, while x = 2.01 and z = -1.01 are outside.
  const Entity lane = regions.Add("Lane", 0, 0, 4, 2);
  const Entity unitA = entities.CreateEntity();
  const Entity unitB = entities.CreateEntity();
  // B stands before A, so the expected output shows that the store's order is kept.
  regions.Inside = {unitB, unitA};
  const Entity plain = entities.CreateEntity();  // exists, but is no region

  ScriptingApiRegistry registry = ScriptingApiRegistry::Default();
  // Line is added on top of the default functions, so this registry must be the one handed to
  // Install.
  registry.Add("Line", {"text"}, &Line);
  // `plain` is written out as the Lua table form of an entity, Index and Version under
  // UnsafeEntity, so the script can hold a handle that no region function gave it.
  std::vector<NamedScript> scripts = {{"Level", "local plain = { UnsafeEntity = { Index = " + std::to_string(plain.Index) +
                                                    ", Version = " + std::to_string(plain.Version) + " } }\n" + R"(
    local function p(v) return v == nil and "nil" or tostring(v) end
    local lane = VORN.FindRegion("Lane")
    VORN.Line(VORN.RegionName(lane) .. " " .. tostring(VORN.RegionExists("Lane")) .. " " .. tostring(VORN.RegionExists("Sea")))
    VORN.Line(tostring(VORN.FindRegion("Sea") == VORN.RegionAny))
    VORN.Line(p(VORN.GetCenterOfRegion(VORN.FindRegion("Sea"))))
    VORN.Line(tostring(VORN.CheckPointInRegion(lane, 2, 1)) .. " " .. tostring(VORN.CheckPointInRegion(lane, 2.01, 0)) ..
              " " .. tostring(VORN.CheckPointInRegion(lane, -2, -1)) .. " " .. tostring(VORN.CheckPointInRegion(lane, 0, -1.01)))
    local made = VORN.CreateRegion(10, -4, 3, 5)
    VORN.Line(p(VORN.GetCenterOfRegion(made)) .. " " .. p(VORN.GetSizeOfRegion(made)) .. " '" .. VORN.RegionName(made) .. "'")
    VORN.Line(tostring(VORN.FindRegion("") == made))
    VORN.HideRegion(made)
    VORN.MoveRegion(made, 1.5, 2)
    VORN.Line(p(VORN.GetCenterOfRegion(made)) .. " " .. p(VORN.GetRandomPointInRegion(made)))
    local units = VORN.GetUnitsInRegion(lane)
    VORN.Line(#units .. " " .. tostring(units[1]) .. " " .. tostring(units[2]))
    VORN.RemoveRegion(lane)
    VORN.RemoveRegionSync(made)
    VORN.Line("'" .. VORN.RegionName(made) .. "' " .. p(VORN.GetSizeOfRegion(made)) .. " " .. p(VORN.GetUnitsInRegion(made)))
    local ok, err = pcall(VORN.RegionName, plain)
    VORN.Line(err)
  )"}};
  QuarneScriptingEngineProvider provider{std::string(DefaultTriggerBuiltIn())};
  ScriptingSystem::World world;
  world.EntityManager = &entities;
  world.ScriptData = &scripts;
  world.Regions = &regions;
  ScriptingSystem runtime(world, &provider);
  ASSERT_TRUE(LuaApiBinding::Install(runtime, registry));
  CapturingLogSink log;
  // The switch is global, so it is on only while the level script runs and is turned off before
  // the checks.
  VORN::Platform::Build::OutputDebugLog = true;
  runtime.Initialize();
  VORN::Platform::Build::OutputDebugLog = false;

  // Looking up an unknown name gives RegionAny, whose centre reads as (0,0). After
  // RemoveRegionSync the handle is stale at once: name '', size (0,0), unit list nil. An entity
  // that exists but is no region raises an error instead, which pcall catches.
  EXPECT_EQ(g_lines, (std::vector<std::string>{
                         "Lane true false", "true", "(0,0)", "true false true false", "(10,-4) (3,5) ''", "true",
                         "(1.5,2) (0.25,0.5)", "2 " + unitB.ToString() + " " + unitA.ToString(), "'' (0,0) nil",
                         "Entity " + plain.ToString() + " is not a region."}));
  const std::string hint = "\nEnable ThrowTriggerErrorAsException flag in play settings to see full stack trace.";
  std::vector<std::string> reported = log.Messages(LogLevel::Error);
  // Only error lines that carry the hint are compared; other errors logged during the run are left
  // out.
  std::erase_if(reported, [&](const std::string& line) { return line.find(hint) == std::string::npos; });
  // The centre report comes from the lookup of "Sea", the other two from the removed region.
  // RegionName on the removed region reports nothing.
  EXPECT_EQ(reported, (std::vector<std::string>{"GetCenterOfRegion called on an invalid region." + hint,
                                                "GetSizeOfRegion called on an invalid region." + hint,
                                                "GetUnitsInRegion called on an invalid region." + hint}));
  // HideRegion draws the outline: the inverted names are what scripts rely on.
  EXPECT_EQ(regions.Calls, (std::vector<std::string>{"enqueue remove " + lane.ToString()}));
  EXPECT_FALSE(regions.Store.count(lane) == 0);
}

TEST(RegionApiTest, HideDrawsAndRevealStopsDrawing) {
  VORN::Platform::Ecs::EntityManager entities;
  FakeRegions regions(entities);
  // Add leaves Rendering false, so the true expected below can only come from HideRegion.
  const Entity region = regions.Add("R", 0, 0, 1, 1);
  std::vector<NamedScript> scripts = {{"Level", R"(
    local r = VORN.FindRegion("R")
    VORN.HideRegion(r)
  )"}};
  QuarneScriptingEngineProvider provider{std::string(DefaultTriggerBuiltIn())};
  ScriptingSystem::World world;
  world.EntityManager = &entities;
  world.ScriptData = &scripts;
  world.Regions = &regions;
  ScriptingSystem runtime(world, &provider);
  ASSERT_TRUE(LuaApiBinding::Install(runtime));
  runtime.Initialize();
  EXPECT_TRUE(regions.Store.at(region).Rendering);
  auto* engine = dynamic_cast<QuarneScriptingEngineProvider::QuarneScriptingEngine*>(runtime.GetScriptingEngine());
  // The level script's `r` is local to its own chunk, so the region is looked up again by name.
  engine->Evaluate("VORN.RevealRegion(VORN.FindRegion('R'))", "reveal");
  EXPECT_FALSE(regions.Store.at(region).Rendering);
}

}  // namespace
