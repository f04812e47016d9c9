// Frames of the script-built UI as script values: one userdata per live node (equal, and the
// same table key, however often it is handed out), a weak hold that reads as nil once the node
// is destroyed, nil taken where a frame goes, and nothing else taken for one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "Engine/Scripting/Api/LuaApiBinding.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "RuntimeTesting.h"
#include "platform/canvas/CanvasTree.h"

namespace {
using namespace VORN::Engine::Scripting;
using namespace VORN::Engine::Scripting::Testing;
using VORN::Scenes::LevelPlayer::DefaultTriggerBuiltIn;
using VORN::Scenes::LevelPlayer::QuarneScriptingEngineProvider;
namespace Canvas = VORN::Platform::Canvas;

// The registered functions are plain function pointers and can hold no state, so the canvas and
// the recorded texts live at namespace scope and the fixture renews them for each test.
std::unique_ptr<Canvas::Canvas> g_canvas;
std::vector<std::string> g_records;

// The index counts the children at the time of the call: once "first" is destroyed, 0 means
// "second".
ApiFrame Child(std::int32_t index) { return ApiFrame{g_canvas->Root().Child(static_cast<std::size_t>(index)).Handle()}; }
// Get() gives null both for a frame passed as nil and for one whose node is destroyed, so both
// read as "none".
std::string Describe(ApiFrame frame) {
  const Canvas::Node* node = frame.Node.Get();
  return node != nullptr ? node->Name() : std::string("none");
}
void Record(std::string text) { g_records.push_back(std::move(text)); }

// A test calls Load first, which creates the runtime, and may then call Run on the same Lua state.
class FrameHandleTest : public ::testing::Test {
 protected:
  FrameHandleTest() : provider(std::string(DefaultTriggerBuiltIn())), timers(entities) {
    // The records outlive a single test and would otherwise carry over into the next.
    g_records.clear();
    g_canvas = std::make_unique<Canvas::Canvas>();
    g_canvas->Root().CreateChild("first");
    g_canvas->Root().CreateChild("second");
    registry.Add("Child", {"index"}, &Child);
    registry.Add("Describe", {"frame"}, &Describe);
    registry.Add("Record", {"text"}, &Record);
  }
  ~FrameHandleTest() override {
    // Script values hold handles to nodes of the canvas, so the runtime goes first.
    runtime.reset();
    g_canvas.reset();
  }
  void Load(const std::string& script) {
    scripts = {{"Level", script}};
    ScriptingSystem::World world;
    world.EntityManager = &entities;
    world.Timers = &timers;
    world.ScriptData = &scripts;
    runtime = std::make_unique<ScriptingSystem>(world, &provider);
    // The timers are built before the runtime exists, so they are given it here.
    timers.Runtime = runtime.get();
    // The functions must be in place before the scripts run, since a script calls them as soon as
    // it is loaded.
    ASSERT_TRUE(LuaApiBinding::Install(*runtime, registry));
    runtime->Initialize();
  }
  void Run(const std::string& code) {
    dynamic_cast<QuarneScriptingEngineProvider::QuarneScriptingEngine*>(runtime->GetScriptingEngine())->Evaluate(code, "test");
  }

  ScriptingApiRegistry registry;
  VORN::Platform::Ecs::EntityManager entities;
  QuarneScriptingEngineProvider provider;
  FakeTimers timers;
  std::vector<NamedScript> scripts;
  // Declared last because the world it is given points to the members above.
  std::unique_ptr<ScriptingSystem> runtime;
};

TEST_F(FrameHandleTest, OneValuePerLiveFrameThatReadsAsNilOnceDestroyed) {
  // The names are globals, so the code passed to Run can still reach them. Lua finds a userdata
  // key by identity, so reading "kept" through a new Child(0) shows that it is the same value.
  Load(R"(
    First, Again, Second = VORN.Child(0), VORN.Child(0), VORN.Child(1)
    Keyed = { [First] = "kept" }
    VORN.Record(tostring(rawequal(First, Again)) .. " " .. tostring(First == Again) .. " " .. tostring(First == Second))
    VORN.Record(Keyed[VORN.Child(0)] .. " " .. tostring(First) .. " " .. type(First))
    VORN.Record(VORN.Describe(Second) .. " " .. VORN.Describe(nil))
    for _, wrong in ipairs({ {}, 3, "first" }) do
      VORN.Record(tostring(pcall(VORN.Describe, wrong)))
    end
  )");
  // The three "false" come from pcall: a table, a number and a string are each refused with an
  // error.
  EXPECT_EQ(g_records, (std::vector<std::string>{"true true false", "kept Frame(first) userdata", "second none",
                                                  "false", "false", "false"}));
  g_records.clear();
  // Destroyed from the C++ side while the script still holds First and Again.
  g_canvas->Destroy(g_canvas->Root().Child(0));
  Run(R"(
    VORN.Record(VORN.Describe(First) .. " " .. tostring(First) .. " " .. tostring(First == Again))
    First, Again, Keyed = nil, nil, nil
    collectgarbage("collect")
    VORN.Record(VORN.Describe(VORN.Child(0)))
  )");
  // The destroyed frame's handles are no frame; the second is child 0 now, a value of its own.
  EXPECT_EQ(g_records, (std::vector<std::string>{"none Frame(destroyed) true", "second"}));
}

}  // namespace
