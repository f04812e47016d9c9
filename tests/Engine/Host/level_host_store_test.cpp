// The level's own store and the device as the level's scripts reach them, through the level host;
// the grid's area searches on the scene's debug drawer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "Engine/Presentation/Debug/DebugDrawer.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "platform/log/Log.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Host/LevelHostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Testing::CapturedLog;
using Testing::FramePlay;
using Testing::Hashes;
using Testing::HashesOf;
using Testing::LevelHost;
using Testing::PumpLoad;
using Testing::SampleSource;

// ---- The level's own store

// A copy of the sample under `root` whose script runs `script` after its own.
std::filesystem::path StoreLevel(const std::filesystem::path& root, const std::string& script) {
  const std::filesystem::path level = root / "levels" / "store";
  std::filesystem::create_directories(level.parent_path());
  std::filesystem::copy(std::string(VORN_SAMPLE_LEVELS) + "/sample", level, std::filesystem::copy_options::recursive);
  std::ofstream(level / "Trigger.lua.txt", std::ios::app) << "\n" << script;
  return level;
}

// A downloaded level's scripts open no store, buy nothing and read no price: like the host's other
// commands that touch the player's account, the store is for the levels we ship and trust.
TEST_F(LevelHost, ADownloadedLevelsStoreCommandsAreRefused) {
  const std::filesystem::path level = StoreLevel(m_folder.Path(),
                                                 "VORN.InitializeInAppPurchase(function(productId) end, { 'level.pack' })\n"
                                                 "VORN.PurchaseIapProduct('level.pack')\n"
                                                 "VORN.LogEndGameStringValue('Store price', "
                                                 "tostring(VORN.GetIapProductLocalizedPrice('level.pack')))\n");
  for (const LevelOrigin origin : {LevelOrigin::Downloaded, LevelOrigin::Bundled}) {
    const bool trusted = origin != LevelOrigin::Downloaded;
    SCOPED_TRACE(trusted ? "bundled" : "downloaded");
    Platform::CapturingLogSink log;
    VORNPlayer::OverridingLevelSource = StandAloneSource(level, std::string(VORN_PACKAGES), origin);
    VORNPlayer host;
    std::vector<std::string> reached;
    host.OnInitializeInAppPurchase = [&](std::weak_ptr<QVBridge::CustomIapWorld>, const std::vector<Simulation::CustomIapProduct>&,
                                         std::function<void(bool)>) { reached.push_back("InitializeInAppPurchase"); };
    host.OnStoreCommand = [&](const std::string& command, const std::string&) -> std::optional<std::string> {
      reached.push_back(command);
      return std::string("0,99 EUR");
    };
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    while (host.Game()->Input().FrameCount() < 3) host.StepHeadless();
    const auto& stats = host.Game()->EndGame().EndGameStats;
    const auto price = stats.find("Store price");
    ASSERT_NE(price, stats.end());
    const auto warnings = log.Messages(Platform::LogLevel::Warning);
    if (trusted) {
      EXPECT_EQ(reached, (std::vector<std::string>{"InitializeInAppPurchase", "PurchaseIapProduct", "GetIapProductLocalizedPrice"}));
      EXPECT_EQ(std::get<std::string>(price->second), "0,99 EUR");
    } else {
      EXPECT_TRUE(reached.empty()) << ::testing::PrintToString(reached);
      EXPECT_EQ(std::get<std::string>(price->second), "");
      for (const char* command : {"InitializeInAppPurchase", "PurchaseIapProduct", "GetIapProductLocalizedPrice"})
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                             std::string("The level is not trusted: its scripts' store command ") + command + " is refused."),
                  1)
            << command << ::testing::PrintToString(warnings);
    }
    host.RemoveWorld();
  }
  VORNPlayer::OverridingLevelSource.reset();
}

// The products a level's script opens its store with: made by CreateCustomIapProduct with their
// price, or bare ids at price 0, mixed in one list; a list holding anything else (a number, a
// table without an id, a price that is no finite number) is refused to the script, and nothing
// reaches the app.
TEST_F(LevelHost, ALevelsStoreProductsCarryTheirPricesAndAListOfOtherValuesIsRefused) {
  struct Case {
    const char* list;
    const char* offered;  // "id price; ..." or nullptr when refused
  };
  const Case cases[] = {
      {"{ VORN.CreateCustomIapProduct('level.pack', 1.5), 'level.extra' }", "level.pack 1.5; level.extra 0; "},
      {"{ { product_id = 'level.hand', price = 2.25 }, { product_id = 'level.free' } }", "level.hand 2.25; level.free 0; "},
      {"{}", ""},
      {"{ 'level.pack', 42 }", nullptr},
      {"{ { price = 1 } }", nullptr},
      {"{ { product_id = 'level.pack', price = 'cheap' } }", nullptr},
      {"{ { product_id = 'level.pack', price = 0/0 } }", nullptr},
      {"{ { product_id = 'level.pack', price = math.huge } }", nullptr},
  };
  std::string script = "local function open(i, list)\n"
                       "  local ok = pcall(VORN.InitializeInAppPurchase, function(productId) end, list)\n"
                       "  VORN.LogEndGameBooleanValue('Store opened ' .. i, ok)\n"
                       "end\n";
  for (std::size_t i = 0; i < std::size(cases); ++i)
    script += "open(" + std::to_string(i) + ", " + cases[i].list + ")\n";
  // A bad price is refused where the product is made, too.
  script += "VORN.LogEndGameBooleanValue('Made with NaN', (pcall(VORN.CreateCustomIapProduct, 'p', 0/0)))\n";
  const std::filesystem::path level = StoreLevel(m_folder.Path(), script);
  VORNPlayer::OverridingLevelSource = StandAloneSource(level, std::string(VORN_PACKAGES), LevelOrigin::Bundled);
  VORNPlayer host;
  std::vector<std::string> offered;
  host.OnInitializeInAppPurchase = [&](std::weak_ptr<QVBridge::CustomIapWorld>, const std::vector<Simulation::CustomIapProduct>& products,
                                       std::function<void(bool)>) {
    std::ostringstream text;
    for (const auto& product : products) text << product.ProductId << ' ' << product.Price << "; ";
    offered.push_back(text.str());
  };
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  while (host.Game()->Input().FrameCount() < 3) host.StepHeadless();
  const auto& stats = host.Game()->EndGame().EndGameStats;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].list);
    const auto opened = stats.find("Store opened " + std::to_string(i));
    ASSERT_NE(opened, stats.end());
    EXPECT_EQ(std::get<bool>(opened->second), cases[i].offered != nullptr);
    if (cases[i].offered != nullptr) expected.push_back(cases[i].offered);
  }
  EXPECT_EQ(offered, expected);
  const auto nan = stats.find("Made with NaN");
  ASSERT_NE(nan, stats.end());
  EXPECT_FALSE(std::get<bool>(nan->second));
  host.RemoveWorld();
  VORNPlayer::OverridingLevelSource.reset();
}

// A level whose script opens a store of one product and records each purchase's product id: the
// store's handle on the world records a purchase as an input, so the script hears it at the next
// tick and a replay of the game hears it at the same tick without any store. The handle expires
// with the world.
TEST_F(LevelHost, AStorePurchaseOfTheLevelsProductIsARecordedInputThatTheReplayReproduces) {
  const std::filesystem::path level = StoreLevel(
      m_folder.Path(), "VORN.InitializeInAppPurchase(function(productId) VORN.LogEndGameStringValue('Store bought', productId) end, "
                       "{ 'level.pack' })\n");
  const auto bought = [](Simulation::HeadlessGame& game) -> std::string {
    const auto found = game.EndGame().EndGameStats.find("Store bought");
    return found == game.EndGame().EndGameStats.end() ? "(none)" : std::get<std::string>(found->second);
  };
  const std::filesystem::path replay = m_folder.Path() / "store.zip";
  Hashes played{};
  std::weak_ptr<QVBridge::CustomIapWorld> world;
  {
    VORNPlayer::OverridingLevelSource = StandAloneSource(level, std::string(VORN_PACKAGES), LevelOrigin::Bundled);
    VORNPlayer host;
    std::vector<std::string> offered;
    host.OnInitializeInAppPurchase = [&](std::weak_ptr<QVBridge::CustomIapWorld> handle,
                                         const std::vector<Simulation::CustomIapProduct>& products, std::function<void(bool)> initialized) {
      world = std::move(handle);
      for (const auto& product : products) offered.push_back(product.ProductId);
      EXPECT_FALSE(initialized) << "the script gave no initialisation callback";
    };
    host.RandomSeed = 9;
    host.CallWaves = true;
    host.RecordReplay = true;
    host.RecordPath = replay;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    // The script opens its store when it starts, in the first tick.
    while (host.Game()->Input().FrameCount() < 100) host.StepHeadless();
    EXPECT_EQ(offered, std::vector<std::string>{"level.pack"});
    ASSERT_FALSE(world.expired());
    world.lock()->EnqueueOnCustomIapSucceeded("level.pack");
    EXPECT_EQ(bought(*host.Game()), "(none)") << "not outside a tick";
    host.StepHeadless();
    EXPECT_EQ(host.Game()->Input().FrameCount(), 101);
    EXPECT_EQ(bought(*host.Game()), "level.pack");
    while (host.Game()->Input().FrameCount() < 200) host.StepHeadless();
    played = HashesOf(*host.Game());
    host.SaveReplay();
    host.RemoveWorld();
    EXPECT_TRUE(world.expired()) << "the handle goes with the world";
  }
  EXPECT_TRUE(world.expired());
  VORNPlayer::OverridingLevelSource.reset();
  VORNPlayer host;
  host.ReplayFilePath = replay.string();
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  while (host.Game()->Input().FrameCount() < 100) host.StepHeadless();
  EXPECT_EQ(bought(*host.Game()), "(none)");
  host.StepHeadless();
  EXPECT_EQ(bought(*host.Game()), "level.pack");
  while (host.Game()->Input().FrameCount() < played.ticks) host.StepHeadless();
  EXPECT_EQ(HashesOf(*host.Game()), played);
}

// ---- The grid's area searches on the scene's debug drawer

// A scene with a debug drawer fills the grid's drawing slot; with the developer switch on, each
// search queues its shape in the drawer (20 segments, half a second), and the game ends with the
// hashes of a game played without drawer and switch.
TEST_F(LevelHost, TheGridsSearchesDrawOnTheScenesDebugDrawerOnlyUnderTheSwitch) {
  VORNPlayer::OverridingLevelSource = SampleSource();
  Presentation::DebugDrawer drawer;
  drawer.Awake();
  std::uint64_t drawn = 0;
  {
    HostScene scene;
    scene.Debug = &drawer;
    VORNPlayer host(scene);
    host.RandomSeed = 4;
    host.CallWaves = true;
    host.Start();
    PumpLoad(host);
    ASSERT_TRUE(host.IsRunning()) << host.LoadError;
    bool listed = false;
    for (const Simulation::ServiceSlot& slot : host.Game()->World().ServiceSlots()) {
      if (slot.Name != "GridPartitionSystem.DebugDraw") continue;
      listed = true;
      EXPECT_EQ(slot.SlotState, Simulation::ServiceSlot::State::Set);
    }
    EXPECT_TRUE(listed || host.Game()->World().ServiceSlots().empty()) << "checked in development builds";
    while (host.Game()->Input().FrameCount() < 100) host.StepHeadless();
    EXPECT_TRUE(Presentation::DebugDrawer::Meshes().empty()) << "the switch is off";
    // On: the game's own searches (the units' target searches) show their shapes.
    Simulation::DebugToggle::DrawAllAreaSearch = true;
    while (host.Game()->Input().FrameCount() < 200) host.StepHeadless();
    EXPECT_FALSE(Presentation::DebugDrawer::Meshes().empty());
    drawer.Awake();  // an empty queue again

    auto& grid = *host.Game()->World().GetExistingSimulationSystem<Simulation::GridPartitionSystem>();
    const Simulation::FVector center(Simulation::FP(10), Simulation::FP(2), Simulation::FP(12));
    grid.GetUnitsInCircle(center, Simulation::FP(3), ::vorn::engine::proto::CHECK_CLOSEST_EDGE);
    grid.GetUnitsInCircleSector(center, Simulation::FVector::forward(), Simulation::FP(60), Simulation::FP(4), Simulation::FP(1),
                                ::vorn::engine::proto::CHECK_CLOSEST_EDGE);
    grid.GetUnitsInRectangle(center, Simulation::FVector::right(), Simulation::FP(2), Simulation::FP(5),
                             ::vorn::engine::proto::CHECK_CLOSEST_EDGE);
    Simulation::DebugToggle::DrawAllAreaSearch = false;
    const auto meshes = Presentation::DebugDrawer::Meshes();
    ASSERT_EQ(meshes.size(), 3u);
    // The circle: 20 segments and its spin marker, around the ground point.
    EXPECT_EQ(meshes[0].Mesh.size(), 21u);
    EXPECT_TRUE(meshes[0].Spin);
    EXPECT_FLOAT_EQ(meshes[0].Center.x, 10.0f);
    EXPECT_FLOAT_EQ(meshes[0].Center.y, 0.0f);
    EXPECT_FLOAT_EQ(meshes[0].Center.z, 12.0f);
    EXPECT_FLOAT_EQ(meshes[0].SpinRadius, 3.0f);
    // The sector: both arcs of 20 segments, its two edges and the marker; the rectangle: four
    // sides and the marker.
    EXPECT_EQ(meshes[1].Mesh.size(), 43u);
    EXPECT_EQ(meshes[2].Mesh.size(), 5u);
    for (const Presentation::DebugMesh& mesh : meshes) EXPECT_FLOAT_EQ(mesh.LifeTime(), 0.5f);

    // The same seed without a drawer and without the switch ends with the same hashes.
    drawn = Simulation::StateHash(*host.Game());
  }
  VORNPlayer plain;
  plain.RandomSeed = 4;
  plain.CallWaves = true;
  plain.Start();
  PumpLoad(plain);
  ASSERT_TRUE(plain.IsRunning()) << plain.LoadError;
  while (plain.Game()->Input().FrameCount() < 200) plain.StepHeadless();
  EXPECT_EQ(Simulation::StateHash(*plain.Game()), drawn);
}

// ---- The device as scripts reach it

// The level's scripts replaced by one that keeps the screen on at once and gives the device its
// own sleep timeout back two seconds of game time later, noting each step as an end-game
// statistic (so a call that raised would leave its note out).
LevelSource ScreenSleepSource() {
  LevelSource source = SampleSource();
  source.OnAfterDataLoad = [](const std::string&, Simulation::SharedData& data) {
    data.ScriptData = {{"Level", R"(
      VORN.SetScreenSleep(false)
      VORN.LogEndGameStringValue('screen', 'on')
      VORN.TriggerAddTimerEventElapsed(function()
        VORN.SetScreenSleep(true)
        VORN.LogEndGameStringValue('screen', 'may sleep')
      end, 2)
    )"}};
    data.GeneratedScriptData.clear();
  };
  return source;
}

std::string ScreenNote(Simulation::HeadlessGame& game) {
  const auto& stats = game.EndGame().EndGameStats;
  const auto found = stats.find("screen");
  return found == stats.end() ? "(none)" : std::get<std::string>(found->second);
}

TEST_F(LevelHost, AScriptsScreenSleepSwitchReachesTheDeviceAndIsANoOpWithoutOne) {
  VORNPlayer::OverridingLevelSource = ScreenSleepSource();
  {
    FramePlay play(60);
    play.host->RandomSeed = 3;
    EXPECT_TRUE(play.backend.ScreenSleep()) << "a headless device starts with its own timeout";
    play.host->Start();
    play.RunUntilTicks(4);
    ASSERT_TRUE(play.host->IsRunning()) << play.host->LoadError;
    EXPECT_EQ(ScreenNote(*play.host->Game()), "on");
    EXPECT_FALSE(play.backend.ScreenSleep());
    EXPECT_EQ(play.backend.Device().ScreenSleepSettings(), 1);
    play.RunUntilTicks(60);  // 16 ticks a second: the timer has elapsed
    EXPECT_EQ(ScreenNote(*play.host->Game()), "may sleep");
    EXPECT_TRUE(play.backend.ScreenSleep());
    EXPECT_EQ(play.backend.Device().ScreenSleepSettings(), 2);
  }
  // Headless (vorn simulate): no device, and the calls change nothing and raise nothing.
  CapturedLog log;
  VORNPlayer host;
  host.RandomSeed = 3;
  host.Start();
  PumpLoad(host);
  ASSERT_TRUE(host.IsRunning()) << host.LoadError;
  while (host.Game()->Input().FrameCount() < 4) host.StepHeadless();
  EXPECT_EQ(ScreenNote(*host.Game()), "on");
  while (host.Game()->Input().FrameCount() < 60) host.StepHeadless();
  EXPECT_EQ(ScreenNote(*host.Game()), "may sleep");
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("SetScreenSleep"), std::string::npos) << line;
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
