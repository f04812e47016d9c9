/*
 * Checks the scene world: lookup by path and type, component hooks, routines, and scene loads.
 * Probe components write their hooks to a list owned by the test, so both the calls and their
 * order can be compared as strings. That list is declared before the world in each test that uses
 * one, because the world's end still runs hooks that write to it. Time moves only through Frame,
 * which resumes waiting routines and carries out requested loads, while Destroy takes effect on
 * ids and hooks at once.
 */
#include "platform/scene/SceneWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/Log.h"

namespace VORN::Platform {
namespace {

// Records its creation and destruction in a shared log.
class Probe : public SceneComponent {
 public:
  // The log is kept by reference and must outlive the component, up to and including its destroy
  // hook.
  Probe(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
  int frames = 0;

 protected:
  void Awake() override { m_log.push_back("awake " + m_name); }
  void OnDestroy() override { m_log.push_back("destroy " + m_name); }

 private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

// Never added to an object, so a lookup of this type has to come back null.
class Other : public SceneComponent {};

// Counts only after a wait, so frames stays 0 until the first Frame. It has no end of its own and
// stops only when its component's object is destroyed.
Routine CountFrames(Probe& probe) {
  while (true) {
    co_await NextFrame{};
    ++probe.frames;
  }
}

TEST(SceneWorldTest, PathsFindActiveObjectsFromTheTop) {
  SceneWorld world;
  // Created before the nested layer of the same name, so a search that ignored the path would find
  // this one first.
  const SceneObjectId stray = world.CreateObject("LoadingLayer");  // a top-level one of the same name
  const SceneObjectId ui = world.CreateObject("UIRoot");
  const SceneObjectId layer = world.CreateObject("LoadingLayer", ui);
  const SceneObjectId page = world.CreateObject("Page", layer);
  EXPECT_EQ(world.Find("UIRoot"), ui);
  EXPECT_EQ(world.Find("UIRoot/LoadingLayer"), layer);
  EXPECT_EQ(world.Find("UIRoot/LoadingLayer/Page"), page);
  EXPECT_EQ(world.Find("LoadingLayer"), stray);
  EXPECT_TRUE(world.Find("UIRoot/Missing").IsNone());
  EXPECT_TRUE(world.Find("Page").IsNone());  // not top-level
  EXPECT_TRUE(world.Find("").IsNone());
  // An empty segment matches nothing; a doubled slash is not folded into one.
  EXPECT_TRUE(world.Find("UIRoot//LoadingLayer").IsNone());
  world.SetActive(layer, false);
  // The page's own flag is still on; an inactive object anywhere along the path is enough to break
  // it.
  EXPECT_TRUE(world.Find("UIRoot/LoadingLayer/Page").IsNone());
  EXPECT_EQ(world.FindChild(ui, "LoadingLayer"), layer);  // children by name, active or not
}

TEST(SceneWorldTest, ComponentsByTypeInTheOrderAddedSkippingInactiveObjects) {
  std::vector<std::string> log;
  SceneWorld world;
  const SceneObjectId a = world.CreateObject("A");
  const SceneObjectId b = world.CreateObject("B");
  Probe& first = world.AddComponent<Probe>(a, log, "a");
  Probe& second = world.AddComponent<Probe>(b, log, "b");
  EXPECT_EQ(log, (std::vector<std::string>{"awake a", "awake b"}));
  EXPECT_EQ(world.FindComponent<Probe>(), &first);
  EXPECT_EQ(world.GetComponent<Probe>(b), &second);
  EXPECT_EQ(world.GetComponent<Other>(b), nullptr);
  EXPECT_EQ(world.FindComponent<Other>(), nullptr);
  world.SetActive(a, false);
  EXPECT_EQ(world.FindComponent<Probe>(), &second);
  // Asking for the base type matches derived components too, under the same rule of first added on
  // an active object.
  EXPECT_EQ(world.FindComponent<SceneComponent>(), &second);
}

TEST(SceneWorldTest, DestroyRunsTheHooksOfTheSubtreeAndStopsItsRoutines) {
  std::vector<std::string> log;
  SceneWorld world;
  const SceneObjectId parent = world.CreateObject("Parent");
  const SceneObjectId child = world.CreateObject("Child", parent);
  Probe& top = world.AddComponent<Probe>(parent, log, "parent");
  Probe& below = world.AddComponent<Probe>(child, log, "child");
  top.StartRoutine(CountFrames(top));
  world.Frame();
  EXPECT_EQ(top.frames, 1);
  log.clear();
  world.Destroy(parent);
  // Hooks run inside Destroy, parent before child, without waiting for a Frame.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy parent", "destroy child"}));
  EXPECT_TRUE(top.IsDestroyed() && below.IsDestroyed());  // still readable until the frame ends
  EXPECT_FALSE(world.IsAlive(child));
  EXPECT_EQ(world.FindComponent<Probe>(), nullptr);
  // Past this point top and below are no longer read, since their memory is only promised until
  // the frame ends.
  world.Frame();
  world.Destroy(parent);  // a dead id: nothing
  EXPECT_EQ(log.size(), 2u);
  EXPECT_TRUE(IsDestroyed(nullptr));
}

TEST(SceneWorldTest, AComponentMayDestroyItsOwnObjectFromItsRoutine) {
  std::vector<std::string> log;
  SceneWorld world;
  const SceneObjectId object = world.CreateObject("Self");
  Probe& probe = world.AddComponent<Probe>(object, log, "self");
  // The lambda captures nothing and takes the probe as a parameter. Captures would live in the
  // temporary lambda object, which is gone after this statement, while parameters are kept in the
  // coroutine's own frame across the wait.
  probe.StartRoutine([](Probe& p) -> Routine {
    co_await NextFrame{};
    // This destroys the owner of the very routine that is running, so the world must let it go on
    // to its next suspension or end.
    p.World().Destroy(p.Object());
    p.frames = 7;  // the component is still in memory for the rest of the frame
  }(probe));
  world.Frame();
  EXPECT_FALSE(world.IsAlive(object));
  EXPECT_EQ(log.back(), "destroy self");
  world.Frame();
}

TEST(SceneWorldTest, ASceneLoadReplacesAllButTheSurvivors) {
  std::vector<std::string> log;
  SceneWorld world;
  int launches = 0;
  // The running number in the name tells which load made a page, so the log can show page1 leaving
  // and page2 arriving.
  world.RegisterScene("Launch", [&](SceneWorld& w) {
    ++launches;
    w.AddComponent<Probe>(w.CreateObject("Page"), log, "page" + std::to_string(launches));
  });
  const auto first = world.LoadSceneAsync("Launch");
  EXPECT_FALSE(first->IsDone());
  world.Frame();
  EXPECT_TRUE(first->IsDone());
  EXPECT_FALSE(first->Failed());
  EXPECT_EQ(world.ActiveSceneName(), "Launch");

  const SceneObjectId kept = world.CreateObject("Kernel");
  world.AddComponent<Probe>(world.CreateObject("Service", kept), log, "service");
  // The call is given the child, yet the whole tree is kept. Had the service been lost in the next
  // load, its destroy entry would show up in the log.
  world.DontDestroyOnLoad(world.Graph().Children(kept).front());  // marks the top-level object
  EXPECT_TRUE(world.SurvivesSceneLoads(kept));
  log.clear();
  world.LoadSceneAsync("Launch");
  world.Frame();
  // The old scene is torn down before the new one is built.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy page1", "awake page2"}));
  EXPECT_TRUE(world.IsAlive(kept));

  // An unknown scene fails with an error and replaces nothing.
  CapturingLogSink errors;
  const auto missing = world.LoadSceneAsync("Nowhere");
  world.Frame();
  // A failed load also counts as done, so code waiting for it is not left hanging; Failed tells
  // the two outcomes apart.
  EXPECT_TRUE(missing->IsDone() && missing->Failed());
  EXPECT_EQ(errors.Messages(LogLevel::Error).size(), 1u);
  EXPECT_EQ(world.ActiveSceneName(), "Launch");
  EXPECT_FALSE(world.FindActiveByName("Page").IsNone());
}

TEST(SceneWorldTest, RoutinesAwaitASceneLoad) {
  std::vector<std::string> log;  // outlives the world, whose end runs the hooks
  SceneWorld world;
  world.RegisterScene("Loading", [](SceneWorld& w) { w.CreateObject("LoadingScreen"); });
  const SceneObjectId host = world.CreateObject("Host");
  // Without this the load would destroy the host, and with it the routine that is waiting for the
  // load.
  world.DontDestroyOnLoad(host);
  Probe& probe = world.AddComponent<Probe>(host, log, "host");
  bool seen = false;
  probe.StartRoutine([](SceneWorld& w, bool& found) -> Routine {
    const auto load = w.LoadSceneAsync("Loading");
    // The handle is a local of the routine, so it stays held for the whole wait.
    co_await *load;
    found = !w.FindActiveByName("LoadingScreen").IsNone();
  }(world, seen));
  EXPECT_FALSE(seen);
  world.Frame();
  // One Frame both builds the scene and resumes the routine waiting on it.
  EXPECT_TRUE(seen);
  EXPECT_EQ(probe.RunningRoutines(), 0u);
}

TEST(SceneWorldTest, TheWorldsEndRunsEveryHook) {
  std::vector<std::string> log;
  {
    SceneWorld world;
    world.AddComponent<Probe>(world.CreateObject("One"), log, "one");
    const SceneObjectId two = world.CreateObject("Two");
    world.AddComponent<Probe>(world.CreateObject("Inner", two), log, "inner");
    // Drops the awake entries, leaving only what the world's end writes when this block closes.
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"destroy one", "destroy inner"}));
}

TEST(SceneWorldTest, ManyObjectsComeAndGo) {
  SceneWorld world;
  for (int round = 0; round < 50; ++round) {
    std::vector<SceneObjectId> made;
    for (int i = 0; i < 100; ++i) made.push_back(world.CreateObject("x"));
    // No Frame runs in any round, so 5,000 objects come and go on immediate destruction alone, and
    // the final count of 1 shows that none linger.
    for (const SceneObjectId id : made) world.Destroy(id);
  }
  const SceneObjectId last = world.CreateObject("Last");
  EXPECT_EQ(world.Find("Last"), last);
  EXPECT_EQ(world.Graph().Count(), 1u);
}

}  // namespace
}  // namespace VORN::Platform
