// The data service's upgrades and readers (DataService) from the scripts, and the level's
// loading hooks that lend it their data.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>


#include "Engine/Host/GameController/LevelGameController.h"
#include "vorn/brackmoor/card.pb.h"
#include "vorn/engine/data.pb.h"
#include "tests/Shell/Lua/BindServicesTesting.h"

namespace fs = std::filesystem;

namespace VORN::BrackMoor {
namespace {

using Testing::BindTest;
using Testing::ReadFile;
using Testing::WrongCall;

// ---- The data service's upgrades and readers (DataService) ----

// A level's data with one unit, an upgrade "hp" at level 3 that raises its health by 0.5 a level
// and one "regen" at level 2 that scales its regeneration by 0.1 a level, built by the scripts'
// own encoder.
constexpr const char* ShipData = R"(
  local pb = require 'pb'
  local health = {'units', 'Ship', 'components', 'health'}
  local function at(last) local p = {table.unpack(health)} p[#p + 1] = last return p end
  shipBytes = pb.encode('vorn.engine.proto.DataFile', {
    units = {Ship = {components = {health = {maxHealth = 10, regeneration = 100}}}},
    dataUpgrades = {
      hp = {level = 3, upgrades = {{valueType = 'ADDITIVE', valueGainsPerLevel = 0.5, path = at('max_health')}}},
      regen = {level = 2, upgrades = {{valueType = 'SCALED', valueGainsPerLevel = 0.1, path = at('regeneration')}}},
    },
  })
  function Health(data)
    return DataService.GetFromDictionary(data.units, 'Ship').components.health
  end
)";

// A level's game controller over the app's Lua environment (no scene of the scripts current), and
// the ship's data for its loading hooks.
struct LevelHooks {
  // Needs the global shipBytes, so ShipData must have been run in this environment first. The
  // outcome of parsing is kept in `parsed` because ASSERT macros cannot be used in a constructor;
  // each test asserts it before using the file.
  explicit LevelHooks(Lua::LuaEnv& env) : controller(scenes, Shell(env)) {
    parsed = file.ParseFromString(*env.DoString("return shipBytes", "test")[0].AsString());
  }
  // Static because it is called in the initializer list, before the controller exists. Only the
  // Lua state is filled in; the other fields keep their defaults.
  static VORN::Scenes::LevelPlayer::AppShell Shell(Lua::LuaEnv& env) {
    VORN::Scenes::LevelPlayer::AppShell app;
    app.LuaEnv = env.State();
    return app;
  }
  // Declared above the controller, which is constructed over it and so must be destroyed before
  // it.
  Engine::QVBridge::SceneManager scenes;
  VORN::Scenes::LevelPlayer::GameController controller;
  // The message lent to the hooks. They change it in place, so a test reads the results straight
  // from here.
  vorn::engine::proto::DataFile file;
  bool parsed = false;
};

// Upgrades the shipped card file through paths of snake_case field names and list indexes, then
// compares the whole message with one edited through the generated setters, so that a stray change
// anywhere would show.
TEST_F(BindTest, ScriptsUpgradeTheCardFileInPlaceAndReadItsListsThroughTheirViews) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string cardBytes = ReadFile(fs::path(VORN_SOURCE_DIR) / "content/shell/Data/Card/CardDefinitions.bytes");
  ASSERT_FALSE(cardBytes.empty());
  lua_State* L = Env().State();
  // The bytes are binary and may hold zeros, so they are pushed with their length. lua_setglobal
  // pops the string again, which leaves the stack as it was.
  lua_pushlstring(L, cardBytes.data(), cardBytes.size());
  lua_setglobal(L, "cardBytes");
  // The first upgrade adds 3 × 0.5 to 100, and 101.5 is stored as 101. Level 0 and level -2 change
  // nothing; had -2 counted, 1 would have been taken off again. Indexes in a path start at 0 and
  // may have spaces around them, so '1' is the card that Lua reads as list[2].
  EXPECT_EQ(Run(R"(
    cards = DataService.Decode('vorn.brackmoor.proto.CardDefinitions', cardBytes)
    local list = DataService.ToList(cards.card_definitions)
    local first, second = list[1], list[2]
    local before = table.concat({#list, first.name, first.base_power_index, second.display_name,
                                 table.concat(DataService.ToList(first.tower.tower_units), '+')}, ',')
    local up = {valueType = 'ADDITIVE', valueGainsPerLevel = 0.5, path = {'card_definitions', ' 0 ', 'base_power_index'}}
    DataService.ApplyOneDataFieldUpgradeToMessage(3, up, cards)
    DataService.ApplyOneDataFieldUpgradeToMessage(0, up, cards)
    DataService.ApplyOneDataFieldUpgradeToMessage(-2, up, cards)
    DataService.ApplyOneDataFieldUpgradeToMessage(1, {valueType = 'SET', stringValue = 'Great Cannon',
                                                      path = {'card_definitions', '1', 'display_name'}}, cards)
    -- The views read before the upgrades follow their way again and see the new values.
    return before .. ' -> ' .. first.base_power_index .. ',' .. second.display_name .. ',' .. tostring(cards)
  )"),
            "8,archer_tower,100,Cannon,archer_tower_1 -> 101,Great Cannon,DataService message "
            "vorn.brackmoor.proto.CardDefinitions");
  // The encoded message is the card file with exactly those two changes.
  vorn::brackmoor::proto::CardDefinitions expected;
  ASSERT_TRUE(expected.ParseFromString(cardBytes));
  expected.mutable_card_definitions(0)->set_base_power_index(101);
  expected.mutable_card_definitions(1)->set_display_name("Great Cannon");
  vorn::brackmoor::proto::CardDefinitions upgraded;
  // The scripts' bytes are parsed and serialized again by the same generated class as the expected
  // message, so the comparison does not depend on how Encode orders its output.
  ASSERT_TRUE(upgraded.ParseFromString(*Env().DoString("return DataService.Encode(cards)", "test")[0].AsString()));
  EXPECT_EQ(upgraded.SerializeAsString(), expected.SerializeAsString());
  EXPECT_EQ(Run("return tostring(DataService.LoadingWeight())"), "35.0");
}

// Health goes from 10 to 11.5, floored to 11. Regeneration is scaled by 1 + 2 × 0.1; that factor
// in single precision is 1.2000000476837158, which times 100 gives the long number expected below.
// The two upgrades touch different fields, so the order in which the dictionary yields them does
// not matter. They stay in the message after being applied, so applying them again raises the
// values again. Views use max_health where the scripts' own pb module uses maxHealth.
TEST_F(BindTest, ScriptsApplyADataFilesUpgradesAndWalkItsDictionaryOfUpgrades) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(ShipData);
  EXPECT_EQ(Run(R"(
    local data = DataService.Decode('vorn.engine.proto.DataFile', shipBytes)
    local health = Health(data)
    local hp = DataService.GetFromDictionary(data.data_upgrades, 'hp')
    local out = {health.max_health, tostring(DataService.GetFromDictionary(data.data_upgrades, 'missing')),
                 tostring(DataService.GetFromDictionary(data.units, '')), hp.level}
    DataService.ApplyAllDataUpgrades(data)
    out[#out + 1] = health.max_health
    out[#out + 1] = string.format('%.17g', health.regeneration)
    -- The same upgrade once more, through the readers: 11 + 1.5 floored.
    local upgrades = DataService.ToList(hp.upgrades)
    out[#out + 1] = #upgrades .. ':' .. table.concat(DataService.ToList(upgrades[1].path), '.')
    DataService.ApplyOneDataFieldUpgradeToMessage(hp.level, upgrades[1], data)
    out[#out + 1] = health.max_health
    local again = require('pb').decode('vorn.engine.proto.DataFile', DataService.Encode(data))
    out[#out + 1] = again.units.Ship.components.health.maxHealth
    return table.concat(out, ',')
  )"),
            "10,nil,nil,3,11,120.00000476837158,1:units.Ship.components.health.max_health,12,12");
}

// The passes' tasks run when the test says so: until then the messages refuse every use.
TEST_F(BindTest, TheBackgroundUpgradeHoldsItsMessageUntilItsHandleEnds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Queues the passes' tasks until RunPending is called. It is declared before the scope that
  // installs it, so it outlives that scope.
  Platform::ManualTaskScheduler tasks;
  Platform::ScopedTaskScheduler scoped(tasks);
  Run(ShipData);
  // The results are globals because later chunks and the C++ side read them. After the collection
  // no script variable refers to the second message, so its pass has to keep it alive by itself.
  // Its only upgrade is empty, which makes the path invalid.
  Run(R"(
    data = DataService.Decode('vorn.engine.proto.DataFile', shipBytes)
    health = Health(data)
    pass = DataService.ApplyAllDataUpgradesInBackground(data)
    -- A second pass whose message the script lets go at once, and whose last upgrade raises.
    local bad = require('pb').encode('vorn.engine.proto.DataFile', {dataUpgrades = {x = {level = 1, upgrades = {{}}}}})
    dropped = DataService.ApplyAllDataUpgradesInBackground(DataService.Decode('vorn.engine.proto.DataFile', bad))
    collectgarbage('collect')
  )");
  // Frames alone must not end a pass while its task is still queued.
  Frame();
  Frame();
  // Reading a field and starting another pass both raise, each under its own prefix, while
  // tostring still works and reports the state.
  EXPECT_EQ(Run(R"(
    local _, read = pcall(function() return health.max_health end)
    local _, again = pcall(DataService.ApplyAllDataUpgradesInBackground, data)
    return table.concat({read, again, tostring(data), tostring(Routine.IsDone(pass))}, '|')
  )"),
            "DataService message field: the message is being upgraded in the background|"
            "DataService.ApplyAllDataUpgradesInBackground: the message is being upgraded in the background|"
            "DataService message (being upgraded)|false");
  // One task for each pass, the dropped message's included.
  ASSERT_EQ(tasks.RunPending(), 2);
  const Lua::RoutineHandle pass = Env().Global("pass").AsRoutine();
  const Lua::RoutineHandle dropped = Env().Global("dropped").AsRoutine();
  ASSERT_TRUE(pass && dropped);
  // The routines learn on a later frame that their tasks are finished; ten frames bound the wait
  // if one never does.
  for (int frame = 0; frame < 10 && !(pass->done && dropped->done); ++frame) Frame();
  ASSERT_TRUE(pass->done && dropped->done);
  // The failed upgrade does not appear in its handle's error, which stays empty; it is logged as
  // an exception instead.
  EXPECT_TRUE(pass->error.empty() && dropped->error.empty());
  // The view taken before the pass is usable again and shows 10 + 1.5 floored, so the pass was
  // applied exactly once.
  EXPECT_EQ(Run("collectgarbage('collect') return health.max_health .. ',' .. tostring(Routine.IsDone(pass))"), "11,true");
  const std::vector<std::string> exceptions = shell.log.Messages(Platform::LogLevel::Exception);
  ASSERT_EQ(exceptions.size(), 1u);
  // The path is printed between the two spaces, and here it is empty.
  EXPECT_THAT(exceptions[0], ::testing::HasSubstr("Invalid path  pointing at a vorn.engine.proto.DataFile"));
}

// Every call has to fail with its own message and leave the data alone.
TEST_F(BindTest, WrongDataServiceArgumentsAreLuaErrors) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(ShipData);
  // Globals, so that each case can use them. `upgrades` is the plain Lua table that ToList
  // returns, which is why the cases that pass it as a message or a list expect "got a table".
  Run(R"(
    data = DataService.Decode('vorn.engine.proto.DataFile', shipBytes)
    cards = DataService.Decode('vorn.brackmoor.proto.CardDefinitions', '')
    upgrades = DataService.ToList(DataService.GetFromDictionary(data.data_upgrades, 'hp').upgrades)
    maxHealth = {'units', 'Ship', 'components', 'health', 'max_health'}
  )");
  // Each entry pairs a chunk with text from the error it must raise. Level 0 with a nil message
  // still fails, so the arguments are checked before a level of 0 is skipped. A path to a unit
  // that is not there raises instead of adding one. getmetatable yields a boolean, which keeps the
  // real metatable and its __gc out of the scripts' reach.
  const WrongCall cases[] = {
      {"DataService.ApplyAllDataUpgrades()", "DataService.ApplyAllDataUpgrades: argument 1 must be a message of DataService (got a no value)"},
      {"DataService.ApplyAllDataUpgrades(shipBytes)", "must be a message of DataService (got a string)"},
      {"DataService.ApplyAllDataUpgrades(data.units)", "must be a message of DataService (got a dictionary)"},
      {"DataService.ApplyAllDataUpgrades(cards)", "must be a vorn.engine.proto.DataFile (got a vorn.brackmoor.proto.CardDefinitions)"},
      {"DataService.ApplyAllDataUpgradesInBackground(Health(data))", "must be a vorn.engine.proto.DataFile (got a vorn.engine.proto.HealthComponent)"},
      {"DataService.ApplyAllDataUpgradesInBackground({})", "DataService.ApplyAllDataUpgradesInBackground: argument 1 must be a message"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1.5, upgrades[1], data)", "argument 1 must be a 32-bit whole number"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, 'add', data)", "argument 2 must be a vorn.engine.proto.DataFieldUpgrade message or a table (got a string)"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, cards, data)", "argument 2 must be a vorn.engine.proto.DataFieldUpgrade (got a vorn.brackmoor.proto.CardDefinitions)"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {valueType = 'DOUBLED'}, data)", "DataService.ApplyOneDataFieldUpgradeToMessage: argument 2:"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, upgrades[1], upgrades)", "argument 3 must be a message of DataService (got a table)"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(0, upgrades[1], nil)", "argument 3 must be a message"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {}, data)", "Invalid path  pointing at a vorn.engine.proto.DataFile"},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {valueType = 'SET', stringValue = 'x', path = maxHealth}, data)", "DataService.ApplyOneDataFieldUpgradeToMessage: "},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {valueType = 'SET', path = maxHealth}, data)", "DataService.ApplyOneDataFieldUpgradeToMessage: "},
      {"DataService.ApplyOneDataFieldUpgradeToMessage(1, {path = {'units', 'Gone'}}, data)", "DataService.ApplyOneDataFieldUpgradeToMessage: "},
      {"DataService.GetFromDictionary(data.units, 5)", "DataService.GetFromDictionary: argument 2 must be a string"},
      {"DataService.GetFromDictionary(data.units)", "argument 2 must be a string"},
      {"DataService.GetFromDictionary(Health(data), 'x')", "argument 1 must be a dictionary of DataService (got a message)"},
      {"DataService.ToList(data.units)", "DataService.ToList: argument 1 must be a list of DataService (got a dictionary)"},
      {"DataService.ToList(upgrades)", "must be a list of DataService (got a table)"},
      {"DataService.Decode('vorn.engine.proto.NoSuchThing', '')", "DataService.Decode: no message type vorn.engine.proto.NoSuchThing"},
      {"DataService.Decode('vorn.engine.proto.DataFile', '\\255\\255\\255')", "DataService.Decode: the bytes are no vorn.engine.proto.DataFile"},
      {"DataService.Encode(data.data_upgrades)", "DataService.Encode: argument 1 must be a message of DataService (got a dictionary)"},
      {"return data.no_such_field", "vorn.engine.proto.DataFile has no field no_such_field"},
      {"return data[1]", "must be a string"},
      {"return data.units.Ship", "a dictionary is read through DataService.GetFromDictionary"},
      {"return upgrades[1].path[1]", "a list is read through DataService.ToList"},
      {"data.units = 1", "a message changes only through the upgrade functions"},
      {"getmetatable(data).__gc(data)", "attempt to index a boolean value"},
  };
  // Several cases combine a valid upgrade with a bad argument, so the starting values 10 and 100
  // must still be there afterwards.
  ExpectWrongCalls(cases);
  // Nothing was changed by the refused calls, and the environment goes on.
  EXPECT_EQ(Run("return Health(data).max_health .. ',' .. tostring(Health(data).regeneration)"), "10,100.0");
}

// The level's loading hooks lend the loaded data to the scripts: changed in place during the call
// (in preload, during the routine, in the background too), refused once the loan has ended, and
// a preload dropped half-way ends its loan only after its pass's task.
TEST_F(BindTest, TheLevelsLoadingHooksLendItsDataToDataServiceUntilTheirEnd) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(ShipData);
  // The load hook keeps its message in the global `kept` on purpose, to try it after the loan has
  // ended. The preload hook returns a coroutine that yields until its background pass is done and
  // reads the health while the loan still holds.
  Run(R"(
    SimulationManager = {instance = {}}
    function SimulationManager:GetInstance() return self.instance end
    local sim = SimulationManager.instance
    function sim:ApplyUpgradeToHost(data)
      kept = data
      DataService.ApplyAllDataUpgrades(data)
    end
    function sim:ApplyUpgradeInPreload(data)
      return coroutine.create(function()
        local pass = DataService.ApplyAllDataUpgradesInBackground(data)
        while not Routine.IsDone(pass) do coroutine.yield() end
        preloaded = Health(data).max_health
      end)
    end
  )");
  LevelHooks hooks(Env());
  ASSERT_TRUE(hooks.parsed);
  auto& controller = hooks.controller;
  auto& file = hooks.file;
  // Looks the value up anew on every call, so each check sees the file as the latest hook left it.
  // Entry 0 is the single unit, Ship.
  const auto maxHealth = [&file] { return file.units(0).value().components().health().max_health(); };

  // The upgrade reaches the C++ message itself: 10 + 1.5 is floored to 11.
  controller.OnDataFileLoaded(file);
  EXPECT_EQ(maxHealth(), 11);
  EXPECT_EQ(Run("local ok, e = pcall(function() return kept.units end) return tostring(e) .. '|' .. tostring(kept)"),
            "DataService message field: the level's data was lent to its loading hook only, which has ended|"
            "DataService message (its loan has ended)");

  // The hook returns an optional, so it is asserted before being moved from. Pumping it to its end
  // applies the upgrades a second time: 11 + 1.5 gives 12.
  std::optional<Platform::Routine> preload = controller.OnDataFilePreloaded(file);
  ASSERT_TRUE(preload);
  ASSERT_TRUE(PumpToEnd(std::move(*preload)));
  EXPECT_EQ(maxHealth(), 12);
  EXPECT_EQ(Run("return tostring(preloaded)"), "12");

  // The pass's task runs only 50 ms after the preload has been dropped; the drop waits for it.
  Platform::ManualTaskScheduler later;
  Platform::RoutineRunner runner;
  {
    // The scheduler is installed only while the routine starts. Start runs it far enough to queue
    // the pass's task, which the pending count below confirms, and the task stays with `later`
    // after the scope ends.
    Platform::ScopedTaskScheduler scoped(later);
    preload = controller.OnDataFilePreloaded(file);
    runner.Start(std::move(*preload));
  }
  ASSERT_EQ(runner.RunningCount(), 1u);
  ASSERT_EQ(later.PendingCount(), 1);
  // The task has to run on another thread, because the main thread is blocked in StopAll until it
  // has finished.
  std::thread worker([&later] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    later.RunPending();
  });
  runner.StopAll();
  // Checked before the join on purpose: 12 + 1.5 floored to 13 is visible here only because
  // StopAll waited for the task. After the join the check would pass even without that wait. It is
  // an EXPECT because returning early would destroy a joinable thread, which ends the process.
  EXPECT_EQ(maxHealth(), 13);
  // The worker holds a reference to `later`, so it must finish before that goes out of scope.
  worker.join();
  EXPECT_TRUE(shell.log.Messages(Platform::LogLevel::Exception).empty());
}

// The scripts' own simulation manager applies the level's data upgrades in both loading hooks.
TEST_F(BindTest, TheScriptsSimulationManagerAppliesTheLevelsDataUpgradesWhenItLoadsAndPreloads) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Run(ShipData);
  // Runs the shipped script in place of the hand-written manager of the test above. The leading @
  // tells Lua to treat the chunk name as a file name in its error messages.
  Env().DoString(ReadFile(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua/Manager/SimulationManager.lua.txt"),
                 "@Manager/SimulationManager");
  LevelHooks hooks(Env());
  ASSERT_TRUE(hooks.parsed);
  auto& controller = hooks.controller;
  auto& file = hooks.file;
  // A reference into the lent message, which works only because the hooks change that message in
  // place instead of replacing it.
  const auto& health = file.units(0).value().components().health();

  controller.OnDataFileLoaded(file);
  EXPECT_EQ(health.max_health(), 11);
  // The same single-precision factor as in the scripts' own test: 1.2000000476837158 × 100.
  EXPECT_DOUBLE_EQ(health.regeneration(), 120.00000476837158);
  std::optional<Platform::Routine> preload = controller.OnDataFilePreloaded(file);
  ASSERT_TRUE(preload);
  ASSERT_TRUE(PumpToEnd(std::move(*preload)));
  // The preload upgrades what the load hook left: 11 + 1.5 floored to 12.
  EXPECT_EQ(health.max_health(), 12);
  EXPECT_TRUE(shell.log.Messages(Platform::LogLevel::Exception).empty());
}

}  // namespace
}  // namespace VORN::BrackMoor
