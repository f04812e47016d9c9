// `vorn check` of small data files that would make gigabytes of definitions or of unknown
// fields: refused before they are built, or loaded without keeping what the schema does not
// know, in small memory. A test program of its own, so that the memory of the program it runs is
// not hidden by that of other tests; each file is written piece by piece, so that this process
// stays small too (a spawned process starts in its memory).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/apps/MeasuredRun.h"
#include "tests/apps/RunVorn.h"
#include "tests/proto/WireFragments.h"

namespace VORN::Testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;

// The most a check that builds little may take. A 16 MiB file of empty definitions took 2.7 GB
// before it was bounded; the sample itself takes some 40 MB.
constexpr long PeakBound = (AddressSanitized ? 768 : 160) * 1024;

using Test::Varint;

using Test::LengthField;

// Appends `count` pieces made by `piece` to `file`, a MiB or so at a time.
void AppendPieces(const fs::path& file, std::size_t count, const std::function<std::string(std::size_t)>& piece) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  std::string buffer;
  for (std::size_t i = 0; i < count; ++i) {
    buffer += piece(i);
    if (buffer.size() > (1u << 20)) {
      out << buffer;
      buffer.clear();
    }
  }
  out << buffer;
}

// An empty unit named u<number> as an entry of the `units` map (field 1 of a data file).
std::string EmptyUnitEntry(std::size_t number) {
  char name[16];
  std::snprintf(name, sizeof name, "u%07zu", number);
  return LengthField(1, LengthField(1, name) + LengthField(2, ""));
}

// Adds `count` empty definitions g0, g1, ... at the start of the map `map` (which holds some
// already) of the JSON data file `file`.
void Grow(const fs::path& file, const std::string& map, std::size_t count) {
  const std::string text = ReadText(file);
  const std::string opening = "\"" + map + "\": {";
  const std::size_t at = text.find(opening) + opening.size();
  ASSERT_NE(at, std::string::npos + opening.size()) << file;
  std::ofstream(file, std::ios::trunc) << text.substr(0, at);
  AppendPieces(file, count, [](std::size_t i) { return "\"g" + std::to_string(i) + "\": {},"; });
  std::ofstream(file, std::ios::app) << text.substr(at);
}

// How many definitions the map `map` of the sample's JSON data file `file` holds, so that the
// cases below stay at their bounds as the sample grows.
std::size_t SampleCount(const std::string& file, const std::string& map) {
  return nlohmann::json::parse(ReadText(fs::path(VORN_SAMPLE_LEVEL) / file)).at(map).size();
}

class VornCheckMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("vorn_check_memory_test_" + std::to_string(::getpid()));
    fs::create_directories(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }

  // A copy of the sample in its baked form (data.bytes) named `name`.
  fs::path Baked(const std::string& name) {
    const fs::path level = m_root / name;
    fs::copy(VORN_BAKED_SAMPLE, level, fs::copy_options::recursive);
    return level;
  }
  // A copy of the sample in its JSON form named `name`.
  fs::path Json(const std::string& name) {
    const fs::path level = m_root / name;
    fs::copy(VORN_SAMPLE_LEVEL, level, fs::copy_options::recursive);
    return level;
  }
  // `vorn check` of `level`, measured; its report in `report`.
  MeasuredRun Check(const fs::path& level, std::string& report) {
    const fs::path log = m_root / (level.filename().string() + ".log");
    const MeasuredRun run = RunMeasured(VORN_PROGRAM, {"check", "--packages", VORN_PACKAGES, level.string()}, log.string());
    report = ReadText(log);
    return run;
  }

  fs::path m_root;
};

// Files past the bound of a data file's definitions, in both forms: 1,200,000 empty units
// (16.8 MB of bytes), 400,000 given three times (a map keeps one of each, but each is built
// first), the sample's Unit.json grown to 32,769 units. Each is refused before a definition is
// built, naming the file, its largest catalogue and the bound; at 32,768 units it still loads.
TEST_F(VornCheckMemory, DataFilesPastTheDefinitionBoundAreRefusedCheaply) {
  const std::string bound = "; a data file holds at most 32768\n";
  const fs::path units = Baked("units");
  AppendPieces(units / "data.bytes", 1200000, EmptyUnitEntry);
  const fs::path thrice = Baked("thrice");
  AppendPieces(thrice / "data.bytes", 1200000, [](std::size_t i) { return EmptyUnitEntry(i % 400000); });
  const std::size_t sampleUnits = SampleCount("Unit.json", "units");
  const fs::path json = Json("json");
  Grow(json / "Unit.json", "units", 32769 - sampleUnits);
  struct Case {
    fs::path level;
    std::string reason;  // a regular expression: the baked sample's other definitions are not counted here
  };
  const std::string bakedUnits = " definitions, " + std::to_string(1200000 + sampleUnits) + " of them units";
  const Case refused[] = {
      {units, "Failed to load file data\\.bytes from data module units: it holds 1[0-9]{6}" + bakedUnits},
      {thrice, "Failed to load file data\\.bytes from data module thrice: it holds 1[0-9]{6}" + bakedUnits},
      {json, "Failed to load file .*/json/Unit\\.json: it holds 32769 definitions, 32769 of them units"},
  };
  for (const Case& c : refused) {
    std::string report;
    const MeasuredRun run = Check(c.level, report);
    EXPECT_EQ(run.exitCode, 1) << report;
    EXPECT_THAT(report, ContainsRegex("vorn check: loading " + c.level.filename().string() + " failed: " + c.reason));
    EXPECT_THAT(report, HasSubstr(bound));
    EXPECT_LT(run.peakKilobytes, PeakBound) << c.level;
  }

  std::string report;
  const fs::path atBound = Json("at_bound");
  Grow(atBound / "Unit.json", "units", 32768 - sampleUnits);
  const MeasuredRun run = Check(atBound, report);
  EXPECT_EQ(run.exitCode, 0) << report;
  EXPECT_THAT(report, HasSubstr("\nresult: loaded\n"));
  // With the unit of the level's package.
  EXPECT_THAT(report, ContainsRegex("\n  units +32769 \\([0-9]+ kept\\)\n"));
}

// The data files of one level together: Unit.json and Actor.json grown to 32,768 definitions
// each, within the bound of a file, fill the level's bound; the next file (Weapon.json, the
// sample's weapons) passes it.
TEST_F(VornCheckMemory, ALevelsDataFilesTogetherAreBounded) {
  const fs::path level = Json("together");
  Grow(level / "Unit.json", "units", 32768 - SampleCount("Unit.json", "units"));
  Grow(level / "Actor.json", "actors", 32768 - SampleCount("Actor.json", "actors") - SampleCount("Actor.json", "actorEventMacros"));
  std::string report;
  const MeasuredRun run = Check(level, report);
  EXPECT_EQ(run.exitCode, 1) << report;
  EXPECT_THAT(report, HasSubstr("vorn check: loading together failed: Failed to load file " + (level / "Weapon.json").string() +
                                ": with it the data files of the level hold " + std::to_string(65536 + SampleCount("Weapon.json", "weapons")) +
                                " definitions; a level holds at most 65536\n"));
}

// Adds the event macro `name`, holding `events` empty events, at the start of the actor event
// macros of the JSON section `file` (which need not hold any: a section file may hold any
// catalogue).
void AddJsonEventMacro(const fs::path& file, const std::string& name, std::size_t events) {
  const std::string text = ReadText(file);
  ASSERT_EQ(text.front(), '{') << file;
  std::ofstream(file, std::ios::trunc) << "{\"actorEventMacros\": {\"" << name << "\": {\"events\": [{}";
  AppendPieces(file, events - 1, [](std::size_t) { return std::string(",{}"); });
  std::ofstream(file, std::ios::app) << "]}}," << text.substr(1);
}

// Definitions within their bound that hold millions of messages: an event macro of 8,388,608
// empty events (16 MiB of bytes; 2 GB when built) and one of 5,242,880 in Actor.json (15 MiB of
// text; 1.3 GB). Each is refused before anything is built, naming the file and the bound.
TEST_F(VornCheckMemory, DataFilesPastTheMessageBoundAreRefusedCheaply) {
  const std::string bound = "messages; a data file holds at most 1048576\n";
  const fs::path baked = Baked("dense");
  // An entry of the event macros (field 22): its name, then the macro's events (its field 1).
  const std::size_t events = std::size_t{8} << 20;
  AppendPieces(baked / "data.bytes", 1, [&](std::size_t) {
    const std::string head = LengthField(1, "bomb") + Varint(2 << 3 | 2) + Varint(2 * events);
    return Varint(22 << 3 | 2) + Varint(head.size() + 2 * events) + head;
  });
  AppendPieces(baked / "data.bytes", events, [](std::size_t) { return std::string("\x0a\x00", 2); });
  const fs::path json = Json("dense_json");
  AddJsonEventMacro(json / "Actor.json", "bomb", std::size_t{5} << 20);
  struct Case {
    fs::path level;
    std::string reason;
  };
  const Case refused[] = {
      {baked, "Failed to load file data.bytes from data module dense: it holds more than 1048576 "},
      {json, "Failed to load file " + (json / "Actor.json").string() + ": it holds more than 1048576 "},
  };
  for (const Case& c : refused) {
    std::string report;
    const MeasuredRun run = Check(c.level, report);
    EXPECT_EQ(run.exitCode, 1) << report;
    EXPECT_THAT(report, HasSubstr("vorn check: loading " + c.level.filename().string() + " failed: " + c.reason + bound));
    EXPECT_LT(run.peakKilobytes, PeakBound) << c.level;
  }
}

// The messages of one level's data files together: Unit.json and Actor.json each hold 720,000
// more, within the bound of a file; Weapon.json's 720,000 pass the level's 2,097,152.
TEST_F(VornCheckMemory, ALevelsMessagesTogetherAreBounded) {
  const fs::path level = Json("dense_together");
  for (const char* file : {"Unit.json", "Actor.json", "Weapon.json"}) AddJsonEventMacro(level / file, std::string("m") + file, 720000);
  std::string report;
  const MeasuredRun run = Check(level, report);
  EXPECT_EQ(run.exitCode, 1) << report;
  EXPECT_THAT(report, ContainsRegex("vorn check: loading dense_together failed: Failed to load file .*/Weapon\\.json: with it the "
                                    "data files of the level hold 21[0-9]{5} messages; a level holds at most 2097152\n"));
}

// Unknown fields are passed over, not kept: a 15 MiB unknown field, five million small unknown
// varints at the top, and as many inside one unit. Each level loads as the sample does, with
// the same report in every run, in small memory (the varints took 210 and 280 MB when kept).
TEST_F(VornCheckMemory, UnknownFieldsAreNotKept) {
  const std::string unknownVarint = Varint(900 << 3) + std::string(1, '\0');
  std::string unknownVarints;
  for (int i = 0; i < (1 << 18); ++i) unknownVarints += unknownVarint;
  const fs::path big = Baked("bomb");
  AppendPieces(big / "data.bytes", 1, [](std::size_t) { return Varint(900 << 3 | 2) + Varint(15u << 20); });
  AppendPieces(big / "data.bytes", 15, [](std::size_t) { return std::string(1u << 20, 'x'); });
  const fs::path top = Baked("bomb_top");
  AppendPieces(top / "data.bytes", 20, [&](std::size_t) { return unknownVarints; });
  const fs::path inUnit = Baked("bomb_unit");
  AppendPieces(inUnit / "data.bytes", 1, [&](std::size_t) {
    return Varint(1 << 3 | 2) + Varint(4 + 1 + Varint(20 * unknownVarints.size()).size() + 20 * unknownVarints.size()) +
           LengthField(1, "zz") + Varint(2 << 3 | 2) + Varint(20 * unknownVarints.size());
  });
  AppendPieces(inUnit / "data.bytes", 20, [&](std::size_t) { return unknownVarints; });

  std::string plain;
  ASSERT_EQ(Check(Baked("bomb_plain"), plain).exitCode, 0) << plain;
  // The report from its catalogs on: the lines before name the folder.
  const auto body = [](const std::string& report) { return report.substr(std::min(report.find("\ncatalogs "), report.size())); };
  for (const fs::path& level : {big, top}) {
    std::string first;
    std::string second;
    const MeasuredRun run = Check(level, first);
    EXPECT_EQ(run.exitCode, 0) << first;
    EXPECT_LT(run.peakKilobytes, PeakBound) << level;
    Check(level, second);
    EXPECT_EQ(body(first), body(plain)) << level;
    EXPECT_EQ(body(second), body(first)) << level;
  }
  // One unit more, named zz, which the level cannot reach.
  std::string report;
  const MeasuredRun run = Check(inUnit, report);
  EXPECT_EQ(run.exitCode, 0) << report;
  EXPECT_LT(run.peakKilobytes, PeakBound);
  EXPECT_THAT(report, HasSubstr("\nresult: loaded\n"));
}

}  // namespace
}  // namespace VORN::Testing
