// `vorn info` run as a program, and the integrity of the bundled sample level.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/apps/RunVorn.h"
#include "vorn/engine/data.pb.h"
#include "vorn/engine/terrain.pb.h"
#include "vorn/engine/waypoints.pb.h"

namespace {

namespace fs = std::filesystem;
namespace pb = vorn::engine::proto;
using ::testing::HasSubstr;
using ::testing::Not;
using VORN::Testing::ReadText;
using VORN::Testing::RunResult;
using VORN::Testing::RunVorn;

const fs::path kSample = VORN_SAMPLE_LEVEL;
const fs::path kTestData = VORN_TESTDATA;

// The line of the report that starts with the file's name (after the indent), or "".
std::string FileLine(const std::string& out, const std::string& file) {
  // The newline and the indent tie the match to the start of a report line, and the space after
  // the name keeps a longer name with the same beginning from matching.
  const std::string start = "\n  " + file + " ";
  const std::size_t at = out.find(start);
  if (at == std::string::npos) return "";
  // Skips the newline and the two spaces of the indent, then takes the rest of the line. In "x\n
  // Unit.json ok\n" the match is at 1 and the next newline at 16, so 12 characters from 4 are
  // taken: "Unit.json ok". The search for the end starts at at + 1 because at is itself a newline.
  // On a last line without a newline the count is huge and substr stops at the end of the text.
  return out.substr(at + 3, out.find('\n', at + 1) - at - 3);
}

TEST(VornInfo, SampleLevelReadsCleanlyAndTheSameEveryRun) {
  const RunResult first = RunVorn({"info", kSample.string()});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_EQ(first.err, "");
  for (const char* file : {"Unit.json", "Actor.json", "Weapon.json", "Effect.json", "Behavior.json", "Upgrade.json",
                           "SpawnPatterns.json", "Ability.json", "Mover.json", "Validator.json", "Settings.json",
                           "SpawnWaves.json", "Localization.json", "UserData.json", "Waypoints.json",
                           "GameEntityList.json", "Terrain.json"}) {
    // A file without a line in the report gives "", which does not hold " ok ", so a file left out
    // of the report fails here too.
    EXPECT_THAT(FileLine(first.out, file), HasSubstr(" ok ")) << file;
  }
  EXPECT_THAT(first.out, HasSubstr("merged module (14 of 14 data files)"));
  EXPECT_THAT(first.out, HasSubstr("module sample, version 1.0.0, MAP"));
  EXPECT_THAT(first.out, HasSubstr("Levels are read as data files only here"));
  EXPECT_THAT(first.out, Not(HasSubstr("does not have")));

  // The second run is a new process, so the comparison fails if the report holds anything that
  // changes from one process to the next.
  const RunResult second = RunVorn({"info", kSample.string()});
  EXPECT_EQ(second.out, first.out);
}

TEST(VornInfo, BrokenFilesAreReportedAndFailTheRun) {
  const fs::path folder = kTestData / "broken_level";
  const RunResult run = RunVorn({"info", folder.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(FileLine(run.out, "Unit.json"), HasSubstr("FAILED  JSON syntax error: "));
  EXPECT_THAT(FileLine(run.out, "Weapon.json"), HasSubstr("FAILED  protobuf parse error: "));
  EXPECT_THAT(FileLine(run.out, "Weapon.json"), HasSubstr("line 3"));
  // A failed section does not stop the others: Settings.json is still read, and it is the one file
  // behind "1 of 14" below.
  EXPECT_THAT(FileLine(run.out, "Settings.json"), HasSubstr(" ok "));
  EXPECT_THAT(FileLine(run.out, "Actor.json"), HasSubstr("MISSING (required)"));
  EXPECT_THAT(FileLine(run.out, "SpawnWaves.json"), HasSubstr("absent  (optional)"));
  EXPECT_THAT(FileLine(run.out, "Waypoints.json"), HasSubstr("absent  (optional)"));
  // What did read is still merged and reported.
  EXPECT_THAT(run.out, HasSubstr("merged module (1 of 14 data files)"));
  EXPECT_THAT(run.out, HasSubstr("module broken, version 0.1, MAP"));
  // Two unreadable files and eight missing required ones; one line on stderr.
  EXPECT_EQ(run.err, "vorn info: 10 files of " + folder.string() + " could not be read\n");
}

TEST(VornInfo, BakedDataFileWinsOverTheSections) {
  // An empty data.bytes is an empty data file; the broken Unit.json beside it is not read.
  const RunResult run = RunVorn({"info", (kTestData / "baked_level").string()});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // Zero bytes are a valid protobuf message with no field set, so the file counts as read and the
  // run succeeds.
  EXPECT_THAT(FileLine(run.out, "data.bytes"), HasSubstr(" ok      (empty)"));
  EXPECT_THAT(run.out, Not(HasSubstr("Unit.json")));
  // With data.bytes present the total is one file and not the fourteen JSON sections, which shows
  // that the sections were not even counted.
  EXPECT_THAT(run.out, HasSubstr("merged module (1 of 1 data files)"));
}

// A level folder in the temporary folder, removed at the end.
struct TempLevel {
  // The process id keeps test programs that run at the same time apart. Within one process every
  // TempLevel has the same path, so two must not be alive at once: the second would empty the
  // folder of the first. This initializer runs before the constructor body, which needs the path.
  fs::path folder = fs::temp_directory_path() / ("vorn_info_side_" + std::to_string(::getpid()));
  TempLevel() {
    // Clears what an earlier process with the same id may have left; a stray data.bytes or side
    // file would change what the program reads.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The one section of broken_level that reads. The tests that use this folder therefore start
    // with a good Settings.json and no other section, and always see missing required files.
    fs::copy(kTestData / "broken_level" / "Settings.json", folder / "Settings.json");
  }
  ~TempLevel() { fs::remove_all(folder); }
  // Binary mode keeps the bytes as they are given. The stream is a temporary that closes at the
  // end of the statement, so the file is complete before the program is started.
  void Write(const std::string& name, const std::string& bytes) const { std::ofstream(folder / name, std::ios::binary) << bytes; }
};

TEST(VornInfo, SideFilesSayWhichFormWasReadAndAFailedOneFailsTheRun) {
  TempLevel level;
  level.Write("Waypoints.json", ReadText(kSample / "Waypoints.json"));
  // The -c option sends the compressed text to standard output, so the Waypoints.json of the
  // sample is left untouched. The quotes keep a path with spaces in one piece for the shell.
  const std::string gzip = "gzip -c '" + (kSample / "Waypoints.json").string() + "' > '" + (level.folder / "Waypoints.gz.bytes").string() + "'";
  // Without a gzip program the command returns a nonzero status and the test stops here, before it
  // could blame the reader for a missing file.
  ASSERT_EQ(std::system(gzip.c_str()), 0);
  level.Write("GameEntityList.bytes", std::string("\x0a\x7f\x01", 3));  // a record cut short
  level.Write("Terrain.gz.bytes", "this is not gzip");
  const RunResult run = RunVorn({"info", level.folder.string()});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  // The gzip form comes before the JSON text and wins.
  EXPECT_THAT(FileLine(run.out, "Waypoints.gz.bytes"), HasSubstr("gzip JSON ok      WayPointsData: RoutesData 2"));
  // The report names the form that was read and is silent about the one passed over, although a
  // good Waypoints.json lies in the folder.
  EXPECT_THAT(run.out, Not(HasSubstr("Waypoints.json")));
  EXPECT_THAT(FileLine(run.out, "GameEntityList.bytes"),
              HasSubstr("binary    FAILED  Failed to load file GameEntityList.bytes: not a valid GameEntityListContainer message"));
  EXPECT_THAT(FileLine(run.out, "Terrain.gz.bytes"), HasSubstr("gzip JSON FAILED  Invalid gzip stream in Terrain.gz.bytes: "));
  // Ten missing required sections and the two side files.
  EXPECT_EQ(run.err, "vorn info: 12 files of " + level.folder.string() + " could not be read\n");
}

// A folder with the name of a data file is not one, as the loader sees it: the sample with
// folders named data.bytes and Terrain.bytes reads its JSON sections and Terrain.json, as the
// sample itself does.
TEST(VornInfo, AFolderNamedLikeADataFileIsNotOne) {
  // The process id is in the parent folder, so it is the parent that is cleared first and removed
  // at the end, with the copy inside it.
  const fs::path folder = fs::temp_directory_path() / ("vorn_info_folders_" + std::to_string(::getpid())) / "sample";
  fs::remove_all(folder.parent_path());
  // The recursive copy makes the target folder itself but not its missing parents, so the parent
  // has to be there first.
  fs::create_directories(folder.parent_path());
  fs::copy(kSample, folder, fs::copy_options::recursive);
  fs::create_directories(folder / "data.bytes");
  std::ofstream(folder / "data.bytes" / "inside", std::ios::binary) << "x";
  fs::create_directories(folder / "Terrain.bytes");
  const RunResult run = RunVorn({"info", folder.string()});
  const RunResult sample = RunVorn({"info", kSample.string()});
  // Removed before the first ASSERT, which would leave the test at once and the folder behind.
  // Both runs are finished by now and only their captured output is used.
  fs::remove_all(folder.parent_path());
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_THAT(run.out, HasSubstr("data files (protobuf JSON sections, in load order):"));
  EXPECT_THAT(FileLine(run.out, "Terrain.json"), HasSubstr("JSON text ok "));
  // Drops everything up to the end of the "Level folder" line, since the two runs were given
  // different paths. The + 1 steps over the newline in front of that line, so that the search
  // finds the one that ends it. What remains must be equal to the last character.
  const auto level = [](const std::string& out) { return out.substr(out.find('\n', out.find("\nLevel folder ") + 1)); };
  EXPECT_EQ(level(run.out), level(sample.out));
}

TEST(VornInfo, ADamagedBakedDataFileIsAFailure) {
  TempLevel level;
  level.Write("data.bytes", std::string("\x0a\xff\xff\xff\x0f", 5));
  const RunResult run = RunVorn({"info", level.folder.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(FileLine(run.out, "data.bytes"), HasSubstr("binary    FAILED  Failed to load file data.bytes from data module "));
  // The good Settings.json of TempLevel is in the folder too, but "0 of 1" shows that a data.bytes
  // that fails is not made up for by reading the JSON sections.
  EXPECT_THAT(run.out, HasSubstr("merged module (0 of 1 data files)"));
}

TEST(VornInfo, MalformedSideFileTextIsAFailure) {
  TempLevel level;
  // The two files fail at different stages: this text breaks off and is not JSON at all, while the
  // next is well-formed JSON with a word where the message has no text field. The reports name the
  // stage, "JSON syntax error" or "protobuf parse error".
  level.Write("Waypoints.json", "{\"RoutesData\": ");
  level.Write("Terrain.json", "{\"TileMapData\": {\"MapWidth\": \"wide\"}}");
  const RunResult run = RunVorn({"info", level.folder.string()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(FileLine(run.out, "Waypoints.json"), HasSubstr("JSON text FAILED  JSON syntax error: "));
  EXPECT_THAT(FileLine(run.out, "Terrain.json"), HasSubstr("JSON text FAILED  protobuf parse error: "));
  EXPECT_THAT(FileLine(run.out, "GameEntityList.json"), HasSubstr("absent  (optional)"));
}

TEST(VornInfo, TheBakedSampleReadsInItsBinaryForms) {
  const fs::path baked = kTestData / ".." / ".." / "Engine" / "Data" / "testdata" / "loading" / "BakedLevels" / "sample";
  const RunResult run = RunVorn({"info", baked.string()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_THAT(FileLine(run.out, "data.bytes"), HasSubstr("binary    ok      units "));
  for (const char* file : {"Waypoints.bytes", "GameEntityList.bytes", "Terrain.bytes"}) {
    EXPECT_THAT(FileLine(run.out, file), HasSubstr("binary    ok ")) << file;
  }
  EXPECT_THAT(run.out, HasSubstr("module sample, version 1.0.0, MAP"));
  // The same module as the JSON sample: the same counts per map.
  const RunResult json = RunVorn({"info", kSample.string()});
  // Cuts out the part of the report from "merged module" up to the module line, which holds the
  // counts.
  const auto counts = [](const std::string& out) { return out.substr(out.find("merged module"), out.find("  module sample") - out.find("merged module")); };
  // Starting at the first newline leaves out the "merged module" line itself, which must differ:
  // one file was read for the baked level and fourteen for the JSON sample.
  EXPECT_EQ(counts(run.out).substr(counts(run.out).find('\n')), counts(json.out).substr(counts(json.out).find('\n')));
}

TEST(VornInfo, RejectsWhatIsNotALevelFolder) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"info", (kTestData / "no_such_level").string()}, "no such folder"},
      {{"info", (kTestData / "broken_level" / "Unit.json").string()}, "not a folder"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunVorn(c.args);
    // Exit status 2 is for an argument that is not a level folder; a folder with unreadable files
    // gives 1. Nothing is reported on standard output, and the reason takes exactly one line.
    EXPECT_EQ(run.exitCode, 2) << c.error;
    EXPECT_EQ(run.out, "") << c.error;
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// The reader skips members that name no field, so a misspelt key in the sample would vanish
// without a word. Every member must survive a read and a write.
TEST(SampleLevel, EveryMemberNamesASchemaField) {
  for (const fs::directory_entry& entry : fs::directory_iterator(kSample)) {
    const std::string name = entry.path().filename().string();
    // Other files of the level, such as its script, have no message type to be read into.
    if (entry.path().extension() != ".json") continue;
    std::unique_ptr<google::protobuf::Message> message;
    if (name == "Waypoints.json") {
      message = std::make_unique<pb::WayPointsData>();
    } else if (name == "GameEntityList.json") {
      message = std::make_unique<pb::GameEntityListContainer>();
    } else if (name == "Terrain.json") {
      message = std::make_unique<pb::TerrainDataContainer>();
    } else {
      // Each remaining JSON file is taken for a section of the data file. A JSON file of another
      // type added to the sample needs its own branch above.
      message = std::make_unique<pb::DataFile>();
    }
    const std::string text = ReadText(entry.path());
    ASSERT_TRUE(VORN::Proto::ParseJson(text, *message)) << name;
    // A patch from the file to what was read back: members that were dropped show as removals.
    // The writer leaves out empty lists and default values, so those removals are no loss.
    const nlohmann::json original = nlohmann::json::parse(text);
    nlohmann::json lost = nlohmann::json::array();
    // For {"a": 1, "b": 2} where only "a" is a field, the text read back is {"a": 1} and the patch
    // is one "remove" of "/b". The value 2 is not a default, so the change is kept as lost.
    // Changes that are not removals, such as a value that came back different, are always kept.
    for (const nlohmann::json& change : nlohmann::json::diff(original, nlohmann::json::parse(VORN::Proto::ToJson(*message)))) {
      if (change["op"] == "remove") {
        // The patch gives just the path of a removed member, so its value is looked up in the
        // original, the only side that still has it.
        const nlohmann::json& value = original.at(nlohmann::json::json_pointer(change["path"].get<std::string>()));
        // false and 0 need separate tests because JSON values of different types do not compare
        // equal; 0 also covers 0.0. Anything else that vanished, an empty text or object included,
        // counts as lost.
        if ((value.is_array() && value.empty()) || value == false || value == 0) continue;
      }
      lost.push_back(change);
    }
    EXPECT_TRUE(lost.empty()) << name << ": " << lost.dump();
  }
}

// Works for the maps of the messages, whose entries give their name through key() and not as the
// first of a pair. The names are copied, so a set does not follow later changes to its map.
template <class Map>
std::set<std::string> Keys(const Map& map) {
  std::set<std::string> keys;
  for (const auto& entry : map) keys.insert(entry.key());
  return keys;
}

// Every name that one definition of the sample gives for another names a definition that is
// there, so that the level loads without dangling references once catalogs are built.
TEST(SampleLevel, NamesResolve) {
  pb::DataFile data;
  for (const char* file : {"Unit.json", "Actor.json", "Weapon.json", "Effect.json", "Behavior.json", "Upgrade.json",
                           "SpawnPatterns.json", "Ability.json", "Mover.json", "Validator.json", "Settings.json",
                           "SpawnWaves.json", "Localization.json", "UserData.json"}) {
    // A fresh message for each file, merged into the whole afterwards. References cross files, so
    // nothing can be checked until all sections are in.
    pb::DataFile section;
    ASSERT_TRUE(VORN::Proto::ParseJson(ReadText(kSample / file), section)) << file;
    VORN::Proto::Merge(data, section);
  }
  pb::WayPointsData waypoints;
  ASSERT_TRUE(VORN::Proto::ParseJson(ReadText(kSample / "Waypoints.json"), waypoints));
  pb::GameEntityListContainer entities;
  ASSERT_TRUE(VORN::Proto::ParseJson(ReadText(kSample / "GameEntityList.json"), entities));

  // Taken after the last merge, as the sets are copies: a section merged later would be missing
  // from them and its names would be reported as dangling.
  const auto units = Keys(data.units()), weapons = Keys(data.weapons()), abilities = Keys(data.abilities());
  const auto effects = Keys(data.effects()), behaviors = Keys(data.behaviors()), movers = Keys(data.movers());
  const auto validators = Keys(data.validators()), expressions = Keys(data.expressions());
  const auto actors = Keys(data.actors()), macros = Keys(data.actor_event_macros());
  const auto patterns = Keys(data.spawn_patterns()), groups = Keys(data.spawn_pattern_groups());
  const auto texts = Keys(data.localization_entries()), routes = Keys(waypoints.routesdata());

  std::vector<std::string> dangling;
  // Collects instead of failing at once, so that one run lists every dangling name. If unit A
  // lists weapon W and no weapon W is defined, the entry is "unit A -> W".
  const auto expect = [&](const std::set<std::string>& names, const std::string& name, const std::string& where) {
    if (!names.contains(name)) dangling.push_back(where + " -> " + name);
  };
  for (const auto& entry : data.units()) {
    const std::string& name = entry.key();
    const auto& unit = entry.value();
    // Optional names are checked only when they are set, since an unset text field reads as an
    // empty name and would be looked up like any other. The lists need no such test: an unset
    // message reads as its default, with empty lists, and the loops do nothing.
    if (unit.has_parent()) expect(units, unit.parent(), "unit " + name);
    if (unit.has_display_name()) expect(texts, unit.display_name(), "unit " + name);
    for (const auto& weapon : unit.references().weapon_list()) expect(weapons, weapon, "unit " + name);
    for (const auto& ability : unit.references().ability_list()) expect(abilities, ability, "unit " + name);
    for (const auto& behavior : unit.references().behavior_list()) expect(behaviors, behavior, "unit " + name);
    for (const auto& dependent : unit.dependent_units()) expect(units, dependent, "unit " + name);
  }
  for (const auto& entry : data.weapons()) {
    const std::string& name = entry.key();
    const auto& weapon = entry.value();
    // Checked without a condition, unlike the critical effect: a weapon of the sample is expected
    // to name its effect.
    expect(effects, weapon.effect(), "weapon " + name);
    if (weapon.has_critical_effect()) expect(effects, weapon.critical_effect(), "weapon " + name);
    for (const auto& validator : weapon.validators()) expect(validators, validator, "weapon " + name);
  }
  for (const auto& entry : data.effects()) {
    const std::string& name = entry.key();
    const auto& effect = entry.value();
    const std::string where = "effect " + name;
    if (effect.has_parent()) expect(effects, effect.parent(), where);
    for (const auto& c : effect.switch_effect().cases()) {
      expect(effects, c.effect(), where);
      if (c.has_validator()) expect(validators, c.validator(), where);
    }
    // An effect is checked by the kinds of data it has. The names inside are required once the
    // launch is there, but without this condition every effect that launches nothing would have
    // its unset names looked up.
    if (effect.has_launch_missile()) {
      expect(units, effect.launch_missile().missile_unit(), where);
      expect(movers, effect.launch_missile().mover(), where);
      expect(effects, effect.launch_missile().impact_effect(), where);
    }
    if (effect.has_area_search()) expect(effects, effect.area_search().effect(), where);
    if (effect.has_apply_behavior()) expect(behaviors, effect.apply_behavior().behavior(), where);
    for (const auto& formula : effect.damage().expressions()) {
      // A formula may also be given without a named expression, and then there is no name to
      // resolve.
      if (formula.has_named_expression()) expect(expressions, formula.named_expression().name(), where);
    }
  }
  for (const auto& entry : data.abilities()) {
    const std::string& name = entry.key();
    const auto& ability = entry.value();
    expect(effects, ability.effect(), "ability " + name);
    // Title and description are keys of the localization entries, not the shown text, so both must
    // be found there.
    expect(texts, ability.title(), "ability " + name);
    expect(texts, ability.description(), "ability " + name);
    for (const auto& validator : ability.validators()) expect(validators, validator, "ability " + name);
  }
  for (const auto& entry : data.upgrades()) {
    const std::string& name = entry.key();
    const auto& upgrade = entry.value();
    for (const auto& modification : upgrade.effect_modifications()) expect(effects, modification.effect(), "upgrade " + name);
  }
  // Takes its events as auto because unit actors, model actors and macros all pass theirs through
  // it. Only actions that create an actor carry a name to check here.
  const auto actions = [&](const auto& events, const std::string& where) {
    for (const auto& event : events) {
      for (const auto& action : event.actions()) {
        if (action.has_create()) expect(actors, action.create().actor(), where);
      }
    }
  };
  for (const auto& entry : data.actors()) {
    const std::string& name = entry.key();
    const auto& actor = entry.value();
    const std::string where = "actor " + name;
    if (actor.has_parent()) expect(actors, actor.parent(), where);
    // A unit actor is tied to its unit by having the same name, so its own key is looked up among
    // the units. Templates are exempt.
    if (actor.has_unit_actor() && !actor.template_()) expect(units, name, where);
    for (const auto& macro : actor.unit_actor().event_macros()) expect(macros, macro, where);
    actions(actor.unit_actor().events(), where);
    actions(actor.model_actor().events(), where);
    if (actor.has_action_actor()) {
      expect(effects, actor.action_actor().effect(), where);
      if (actor.action_actor().has_launch_model()) expect(actors, actor.action_actor().launch_model(), where);
      if (actor.action_actor().has_impact_model()) expect(actors, actor.action_actor().impact_model(), where);
    }
  }
  // Actors refer to macros by name only, so the events inside the macros are checked once here,
  // for used and unused macros alike.
  for (const auto& entry : data.actor_event_macros()) actions(entry.value().events(), "actor event macro " + entry.key());
  for (const auto& entry : data.spawn_waves()) {
    const std::string& name = entry.key();
    const auto& wave = entry.value();
    for (const auto& lane : wave.spawn_lanes()) {
      // The routes come from Waypoints.json, which is not a section of the data file, so this ties
      // two separately read files together.
      expect(routes, lane.route_name(), "wave " + name);
      for (const auto& sub : lane.sub_waves()) {
        // Each sub-wave must name a pattern; the unit type and the group pattern are checked only
        // if given. The units within a group are covered by the loop over the groups below.
        expect(patterns, sub.pattern_name(), "wave " + name);
        if (sub.has_unit_type()) expect(units, sub.unit_type(), "wave " + name);
        if (sub.has_group_pattern()) expect(groups, sub.group_pattern(), "wave " + name);
      }
    }
  }
  for (const auto& entry : data.spawn_pattern_groups()) {
    const std::string& name = entry.key();
    const auto& group = entry.value();
    for (const auto& unit : group.spawn_group_pattern()) expect(units, unit.unit(), "spawn group " + name);
  }
  // These last lists have no key of their own, so the place reported is a fixed label and the
  // missing name alone tells which item it was.
  for (const auto& entity : entities.gameentitylist()) expect(units, entity.unitname(), "game entity");
  for (const auto& limit : data.ingame_settings().tower_build_limits()) expect(units, limit.card_name(), "build limit");
  for (const auto& unit : data.trigger_settings().used_units()) expect(units, unit, "trigger settings");
  for (const auto& behavior : data.trigger_settings().used_behaviors()) expect(behaviors, behavior, "trigger settings");
  for (const auto& effect : data.trigger_settings().used_effects()) expect(effects, effect, "trigger settings");
  EXPECT_THAT(dangling, ::testing::IsEmpty());
}

}  // namespace
