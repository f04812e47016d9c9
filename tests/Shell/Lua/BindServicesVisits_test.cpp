// The data service's visits of the data files, the JSON conversion and OperateAsDouble from the
// scripts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>


#include "vorn/engine/data.pb.h"
#include "tests/Shell/Lua/BindServicesTesting.h"

namespace fs = std::filesystem;

namespace VORN::BrackMoor {
namespace {

using Testing::BindTest;
using Testing::ReadFile;
using Testing::WrongCall;
using Testing::Write;

// ---- The data-file visits, the JSON conversion and OperateAsDouble from the scripts ----

// Runs frames until the routine handle of the global `name` has ended; the handle.
Lua::RoutineHandle RunToEnd(Lua::LuaEnv& env, const char* name, const std::function<void()>& frame) {
  // The handle is taken once, so a script that reassigns the global later does not matter. After
  // 100 frames the handle comes back even if it is still running, and it may be null, so callers
  // check both.
  const Lua::RoutineHandle handle = env.Global(name).AsRoutine();
  for (int i = 0; i < 100 && handle && !handle->done; ++i) frame();
  return handle;
}

// The script leaves its results in globals, which later Run calls read. The visitor finds Visit
// through its metatable, so a binding that looked at the table's raw fields only would refuse it.
TEST_F(BindTest, AScriptsVisitorSeesTheRowsInOrderAndEachReturnedRoutineEndsBeforeTheNextRow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A visitor object whose class lends it Visit; the campaign's visit returns a routine of three
  // frames, the others nothing.
  Run(R"(
    local Visitor = {}
    Visitor.__index = Visitor
    function Visitor:Visit(file, key, getType)
      self.seen[#self.seen + 1] = key .. '=' .. file
      self.types[getType()] = true
      if key == 'campaign' then
        return Routine.Start(function()
          for _ = 1, 3 do coroutine.yield() end
          self.seen[#self.seen + 1] = 'campaign routine ended'
        end)
      end
    end
    visitor = setmetatable({seen = {}, types = {}}, Visitor)
    -- Started from a script's routine, which waits for the visits.
    waiter = Routine.Start(function()
      visits = DataService.VisitDataFiles(visitor)
      firstStep = #visitor.seen
      coroutine.yield(visits)
      waiterSaw = #visitor.seen
    end)
    -- The getter's type decodes with DataService.
    local getType = nil
    for name in pairs(visitor.types) do getType = name end
    decodedType = tostring(DataService.Decode(getType, ''))
  )");
  // The first row is visited inside the VisitDataFiles call itself, hence one row seen before the
  // waiter yields. The script depends on this too: it reads visitor.types right after starting the
  // waiter, before a single frame has run.
  EXPECT_EQ(Run("return tostring(firstStep) .. ',' .. tostring(Routine.IsDone(visits))"), "1,false");
  // The waiter yields on the visits and so ends after them; by the time it is done the second call
  // has little or nothing left to run.
  const Lua::RoutineHandle waiter = RunToEnd(Env(), "waiter", [this] { Frame(); });
  const Lua::RoutineHandle visits = RunToEnd(Env(), "visits", [this] { Frame(); });
  ASSERT_TRUE(visits && visits->done);
  EXPECT_EQ(visits->error, "");

  std::vector<std::string> expected;
  for (const DataManager::DataFileRow& row : DataManager::DataFiles()) {
    expected.push_back(std::string(row.key) + "=" + std::string(row.file));
    // The line stands directly behind its own row. If the next row were visited while the
    // three-frame routine still ran, the two would swap and the comparison below would fail.
    if (row.key == "campaign") expected.emplace_back("campaign routine ended");
  }
  // Guards against an empty or shortened table, for which the comparison could pass without
  // proving much. The campaign's extra line is part of the 22.
  ASSERT_EQ(expected.size(), 22u);
  std::vector<std::string> seen;
  const int count = std::stoi(Run("return tostring(#visitor.seen)"));
  // Lua lists start at 1, so the loop runs from 1 up to and including the count.
  for (int i = 1; i <= count; ++i) seen.push_back(Run("return visitor.seen[" + std::to_string(i) + "]"));
  EXPECT_EQ(seen, expected);
  // The types are keys of a table, where equal names fall together, so a count of 1 means that the
  // getter gave the same type on every visit.
  EXPECT_EQ(Run("local n = 0 for name in pairs(visitor.types) do n = n + 1 end return n .. ':' .. decodedType"),
            "1:DataService message vorn.engine.proto.DataFile");
  // The waiting routine went on only after the last visit: it saw the full list of 22, not a part
  // of it.
  EXPECT_EQ(Run("return tostring(waiterSaw)"), "22");
  EXPECT_TRUE(waiter && waiter->done && waiter->error.empty());
  EXPECT_EQ(Env().RunningRoutines(), 0u);
  EXPECT_TRUE(shell.log.Messages(Platform::LogLevel::Exception).empty());
}

// Covers four ways for a visit to fail: an error in a later row, an error in the very first row, a
// return value of the wrong kind, and an error inside the routine that the visit returned. In each
// case the failure belongs to the handle and is not raised in the calling script, so Run returns
// normally even when the first row fails.
TEST_F(BindTest, AFailingVisitEndsTheVisitsWithAnErrorNamingTheFunctionAndTheRow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* name;
    const char* visit;  // the body of Visit(self, file, key, getType), after the row is noted
    // The key of the failing row, which is also the last one the visitor may note.
    const char* lastRow;
    const char* error;
  };
  const Case cases[] = {
      {"raises", "if key == 'dungeon' then error('no dungeon') end", "dungeon",
       "DataService.VisitDataFiles: the visit of \"dungeon\" failed: "},
      {"raises on the first row", "error('at once')", "card_definition",
       "DataService.VisitDataFiles: the visit of \"card_definition\" failed: "},
      {"returns a number", "if key == 'scaling_setting' then return 42 end", "scaling_setting",
       "DataService.VisitDataFiles: the visit of \"scaling_setting\" returned a number instead of a routine or nothing"},
      {"its routine fails", "if key == 'dungeon' then return Routine.Start(function() coroutine.yield() error('late') end) end",
       "dungeon", "DataService.VisitDataFiles: the routine that the visit of \"dungeon\" returned failed: "},
  };
  // Runs parallel to `cases` by index. The entry for the returned number is empty because no Lua
  // error was raised there, and an empty substring matches any text.
  const char* messages[] = {"no dungeon", "at once", "", "late"};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The exceptions are counted per case below, so those of the case before must go first.
    shell.log.Clear();
    // The key is noted before the case's body runs, so the failing row itself appears in `seen`.
    Run(std::string("seen = {} visits = DataService.VisitDataFiles({Visit = function(self, file, key, getType) "
                    "seen[#seen + 1] = key ") + c.visit + " end})");
    const Lua::RoutineHandle visits = RunToEnd(Env(), "visits", [this] { Frame(); });
    ASSERT_TRUE(visits && visits->done) << c.name;
    EXPECT_THAT(visits->error, ::testing::HasSubstr(c.error)) << c.name;
    EXPECT_THAT(visits->error, ::testing::HasSubstr(messages[i])) << c.name;
    // The visits stopped at the failing row, and nothing is left running.
    EXPECT_EQ(Run("return seen[#seen]"), c.lastRow) << c.name;
    // The handle is already done here; the extra frames would bring out a row visited after the
    // failure.
    for (int frame = 0; frame < 3; ++frame) Frame();
    EXPECT_EQ(Run("return seen[#seen]"), c.lastRow) << c.name;
    EXPECT_EQ(Env().RunningRoutines(), 0u) << c.name;
    const std::vector<std::string> exceptions = shell.log.Messages(Platform::LogLevel::Exception);
    // One failure is logged once, also in the last case, where a routine inside the visits fails
    // and the visits fail because of it.
    ASSERT_EQ(exceptions.size(), 1u) << c.name;
    EXPECT_THAT(exceptions[0], ::testing::HasSubstr(c.error)) << c.name;
  }
}

TEST_F(BindTest, ScriptsConvertTheJsonDataFilesOfTheCurrentFolder) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const fs::path root = shell.folder.Path() / "project";
  const fs::path data = root / "Assets/Bundles/Data";
  Write(data / "Map.json", R"({"units": {"Ship": {"components": {"health": {"maxHealth": 5}}}}})");
  Write(data / "Mines.json", R"({"units": {}, "colour": "red"})");
  // The member initialiser stores the old folder before the constructor's body changes it. The
  // current folder belongs to the whole process, and the destructor puts it back even when an
  // assertion leaves the test early.
  struct CurrentFolder {
    fs::path before = fs::current_path();
    explicit CurrentFolder(const fs::path& to) { fs::current_path(to); }
    ~CurrentFolder() { fs::current_path(before); }
  } inProject(root);
  // The result names the source that was kept. Map.json is converted and removed, whereas
  // Mines.json is converted too but stays beside its bytes.
  EXPECT_EQ(Run("return table.concat(DataService.ConvertJsonToBytes(), ',')"), "Assets/Bundles/Data/Mines.json");
  EXPECT_FALSE(fs::exists(data / "Map.json"));
  EXPECT_TRUE(fs::exists(data / "Mines.json") && fs::exists(data / "Mines.bytes"));
  vorn::engine::proto::DataFile map;
  // Parsing the bytes as the message shows that the values survive the change of format: the JSON
  // name maxHealth arrives as the field max_health with its 5.
  ASSERT_TRUE(map.ParseFromString(ReadFile(data / "Map.bytes")));
  ASSERT_EQ(map.units_size(), 1);
  EXPECT_EQ(map.units(0).value().components().health().max_health(), 5);

  // The text breaks off after the colon, so it cannot be parsed. The source must still be there
  // after the error, since nothing was made from it.
  Write(data / "Dungeons.json", "{\"units\": ");
  const WrongCall cases[] = {
      {"DataService.ConvertJsonToBytes()", "DataService.ConvertJsonToBytes: Failed to parse Assets/Bundles/Data/Dungeons.json"},
  };
  ExpectWrongCalls(cases);
  EXPECT_TRUE(fs::exists(data / "Dungeons.json"));
}

TEST_F(BindTest, OperateAsDoubleKeepsTheKindOfItsValue) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* call;
    const char* result;  // math.type and value
  };
  // An integer argument gives an integer rounded down: 7 * 1.5 is 10.5 and becomes 10, while -10.5
  // becomes -11, where cutting off the fraction would give -10. A float argument gives a float,
  // cut to steps of 2^-32: 0.1 * 2^32 is 429496729.6, and 429496729 / 2^32 is the 0.09999999986
  // expected below.
  const Case cases[] = {
      {"7, function(x) return x * 1.5 end", "integer 10"},
      {"-7, function(x) return x * 1.5 end", "integer -11"},  // the floor
      {"7.0, function(x) return x * 1.5 end", "float 10.5"},
      {"2, function(x) return x + 0.7 end", "integer 2"},
      {"-2, function(x) return x - 0.7 end", "integer -3"},
      {"3.0, function(x) return x / 2 end", "float 1.5"},
      {"2147483647, function(x) return x end", "integer 2147483647"},
      {"-2147483648, function(x) return x end", "integer -2147483648"},
      {"1.25, function() return 4 end", "float 4"},                 // an integer result takes the value's kind
      {"1, function() return 1e100 end", "integer 2147483647"},     // saturated
      {"0.1, function(x) return x end", "float 0.099999999860301614"},  // truncated to 2^-32
  };
  for (const Case& c : cases) {
    // Here math.type tells integer 4 from float 4, which print alike, and 17 significant digits
    // are enough to show the small loss in the 0.1 case.
    EXPECT_EQ(Run(std::string("local r = DataService.OperateAsDouble(") + c.call +
                  ") return math.type(r) .. ' ' .. string.format('%.17g', r)"),
              c.result)
        << c.call;
  }
  // The string '5' is refused although Lua's own arithmetic would convert it, and a missing
  // argument is reported as "no value", apart from an explicit nil. The last three are refused in
  // the call itself, unlike a failing visit, which ends the returned handle. The field name must
  // be Visit with a capital.
  const WrongCall wrong[] = {
      {"DataService.OperateAsDouble(nil, function(x) return x end)", "DataService.OperateAsDouble: argument 1 must be a number (got a nil)"},
      {"DataService.OperateAsDouble('5', function(x) return x end)", "argument 1 must be a number (got a string)"},
      {"DataService.OperateAsDouble(1 << 40, function(x) return x end)", "argument 1 must be a 32-bit integer or a float"},
      {"DataService.OperateAsDouble(5, 5)", "DataService.OperateAsDouble: argument 2 must be a function (got a number)"},
      {"DataService.OperateAsDouble(5)", "argument 2 must be a function (got a no value)"},
      {"DataService.OperateAsDouble(5, function() return '6' end)", "the function must return a number (got a string)"},
      {"DataService.OperateAsDouble(5, function() error('inner') end)", "DataService.OperateAsDouble: the function failed: "},
      {"DataService.VisitDataFiles()", "DataService.VisitDataFiles: argument 1 must be a visitor table with a Visit function (got a no value)"},
      {"DataService.VisitDataFiles(function() end)", "must be a visitor table with a Visit function (got a function)"},
      {"DataService.VisitDataFiles({visit = function() end})", "DataService.VisitDataFiles: argument 1 must be a visitor table"},
  };
  ExpectWrongCalls(wrong);
  // A refused VisitDataFiles must not leave a routine behind.
  EXPECT_EQ(Env().RunningRoutines(), 0u);
}

}  // namespace
}  // namespace VORN::BrackMoor
