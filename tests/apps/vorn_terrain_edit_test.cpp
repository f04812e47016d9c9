// `vorn terrain --edit` run as a program: an edited text that reads back, and the exit codes and
// messages of operations it cannot apply, with nothing written.
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/apps/RunVorn.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using VORN::Testing::ReadText;
using VORN::Testing::RunVorn;

// Owns one temporary folder for the length of a scope. The process id keeps test programs running
// side by side apart, and the counter keeps apart several instances within one program, such as
// the one made for each case in the loop below. The destructor removes the whole tree, so paths
// handed out are good only while the object lives.
class Scratch {
 public:
  Scratch() {
    m_root = fs::temp_directory_path() / ("vorn_terrain_edit_test_" + std::to_string(::getpid()) + "_" +
                                          std::to_string(s_count++));
    fs::create_directories(m_root);
  }
  ~Scratch() { fs::remove_all(m_root); }
  // Binary mode stores the bytes exactly as given. The stream is a temporary that closes at the
  // end of its statement, so the text is on disk before the program under test opens it. An
  // existing file is replaced, but folders are not created: a name with a subfolder needs that
  // folder made first.
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(m_root / name, std::ios::binary) << text;
    return m_root / name;
  }
  fs::path Path(const std::string& name) const { return m_root / name; }
  // Every file in the folder, for checking that no temporary file stayed behind.
  std::size_t FileCount() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_root), {})); }

 private:
  static inline int s_count = 0;
  fs::path m_root;
};

TEST(VornTerrainEdit, AppliesTheOperationsAndWritesATextThatReadsBack) {
  const Scratch scratch;
  // Order matters: setHeight gives (10, 10) height 1 before the ramp is tried beside it at (11,
  // 10), and a ramp is refused where the point and its neighbours are level.
  const fs::path ops = scratch.Write("ops.json", R"([
    {"kind": "setHeight", "col": 10, "row": 10, "height": 1},
    {"kind": "ramp", "col": 11, "row": 10},
    {"kind": "paint", "col": 5, "row": 5, "layer": 1},
    {"kind": "placeProp", "template": "Props/Tree", "position": [3, 0, 4], "tag": "tree1"},
    {"kind": "fence", "endTemplate": "Props/FenceEnd", "middleTemplate": "Props/Fence",
     "start": [2, 0, 20], "end": [12, 0, 20], "endSize": 1, "middleDepth": 1.5}
  ])");
  const fs::path out = scratch.Path("Terrain.json");
  const std::string before = ReadText(fs::path(VORN_SAMPLE_LEVEL) / "Terrain.json");
  const auto run = RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--edit", ops.string(), "--out", out.string()});
  // Fatal on failure, because the checks below read the file this run should have written.
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Operations are numbered from 0, so the fifth is "operation 4". The fence is 10 long; less an
  // end piece of 1 at both ends that is 8, and 8 / 1.5 has room for 5 whole middle pieces.
  EXPECT_EQ(run.out, "operation 4 (fence): placed 5 middle pieces and 2 end pieces\n"
                     "applied 5 operations; changed: TileMapData, PropsData\n"
                     "wrote " + out.string() + "\n");
  EXPECT_EQ(ReadText(fs::path(VORN_SAMPLE_LEVEL) / "Terrain.json"), before);  // the level is untouched
  const std::string text = ReadText(out);
  EXPECT_THAT(text, HasSubstr("\"PresetName\": \"Meadow\""));  // a member the records do not know stays
  EXPECT_THAT(text, HasSubstr("\"tree1\""));
  EXPECT_THAT(text, HasSubstr("\"MapYScale\": 1.0"));
  // The two are ops.json and Terrain.json. The count takes in direct entries, folders too, so it
  // has to come before levels/ is created below.
  EXPECT_EQ(scratch.FileCount(), 2u);

  // The edited text is a level's terrain the program reads: its meshes build from it.
  fs::create_directories(scratch.Path("levels/edited"));
  fs::copy_file(out, scratch.Path("levels/edited/Terrain.json"));
  const auto built = RunVorn({"terrain", scratch.Path("levels/edited").string()});
  EXPECT_EQ(built.exitCode, 0) << built.err;
  EXPECT_THAT(built.out, HasSubstr("map: 49 x 25 control points"));
}

TEST(VornTerrainEdit, ABadOperationExitsOneNamingItAndWritesNothing) {
  struct Case {
    const char* name;
    std::string ops;
    const char* error;
  };
  std::string many = "[";
  // Twice the limit of 10000, with each entry valid by itself, so the length alone is the reason
  // for refusal. The closing bracket is added in the table.
  for (int i = 0; i < 20000; ++i) many += i == 0 ? R"({"kind":"raise","col":1,"row":1})" : R"(,{"kind":"raise","col":1,"row":1})";
  // In the first two cases operation 0 is valid, which shows that a later failure also discards
  // the work before it. The UTF-8 case is an ordinary literal, not a raw one, so that \xC0\xAF
  // become two real bytes.
  const Case cases[] = {
      {"fails while applying", R"([{"kind": "raise", "col": 3, "row": 3}, {"kind": "ramp", "col": 20, "row": 12}])",
       ": operation 1 (ramp): control point (20, 12) and its four neighbours are level or more than 1 apart in height; no ramp fits there; nothing written\n"},
      {"fails while reading", R"([{"kind": "raise", "col": 3, "row": 3}, {"kind": "raise", "col": "3", "row": 3}])",
       ": operation 1 (raise): \"col\": expected an integer, found a string\n"},
      {"huge operation count", many + "]", ": the list holds more than 10000 operations\n"},
      {"string that is not UTF-8", "[{\"kind\": \"placeProp\", \"template\": \"\xC0\xAF\", \"position\": [0, 0, 0]}]",
       "invalid string: ill-formed UTF-8 byte"},
      {"not a list", "{}", ": expected a list of operations, found an object\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Scratch scratch;
    const fs::path ops = scratch.Write("ops.json", c.ops);
    // The output exists beforehand, so the test can tell a file left alone from one emptied or
    // replaced.
    const fs::path out = scratch.Write("out.json", "the previous text");
    const auto run = RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--edit", ops.string(), "--out", out.string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.err, HasSubstr(c.error));
    // The first newline must also be the last character. With empty output both sides would be
    // equal too, so the check above is what demands a message.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
    EXPECT_EQ(ReadText(out), "the previous text");
    EXPECT_EQ(scratch.FileCount(), 2u);  // no temporary file left
  }
}

TEST(VornTerrainEdit, RoadOperationsWriteTheRoadSection) {
  const Scratch scratch;
  fs::create_directories(scratch.Path("levels/roads"));
  // The level starts without RoadData, so the edit has to create that section.
  scratch.Write("levels/roads/Terrain.json", R"({"TileMapData": {"MapWidth": 8, "MapHeight": 8, "TileSize": 1}})");
  const std::string level = scratch.Path("levels/roads").string();
  // Nodes are numbered from 0 as they are added: the second hangs on node 0 and becomes 1, and the
  // third operation splits the stretch between them.
  const fs::path ops = scratch.Write("ops.json", R"([
    {"kind": "addRoadNode", "x": 1, "z": 2, "width": 1},
    {"kind": "addRoadNode", "after": 0, "x": 5, "z": 2, "width": 2},
    {"kind": "insertRoadNode", "from": 0, "to": 1}
  ])");
  const fs::path out = scratch.Path("out.json");
  const auto run = RunVorn({"terrain", level, "--edit", ops.string(), "--out", out.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("applied 3 operations; changed: RoadData"));
  const std::string text = ReadText(out);
  EXPECT_THAT(text, HasSubstr("\"Radius\":1.5"));  // the inserted node: between radii 1 and 2
  // Halfway between x 1 and x 5. Both this and the radius check match exact text, including the
  // missing space after the colon.
  EXPECT_THAT(text, HasSubstr("{\"X\":3.0,"));

  // A node index the roads do not have: exit 1 naming the operation, nothing written.
  const fs::path bad = scratch.Write("bad.json", R"([
    {"kind": "addRoadNode", "x": 1, "z": 2},
    {"kind": "moveRoadNode", "node": 4, "x": 2, "z": 2}
  ])");
  const fs::path kept = scratch.Write("kept.json", "the previous text");
  const auto failed = RunVorn({"terrain", level, "--edit", bad.string(), "--out", kept.string()});
  EXPECT_EQ(failed.exitCode, 1);
  // The one node counted is the one operation 0 of this list added; the earlier run wrote to
  // out.json and left the level without roads.
  EXPECT_THAT(failed.err, HasSubstr("operation 1 (moveRoadNode): road node 4 does not exist (the roads have 1 nodes); nothing written"));
  EXPECT_EQ(ReadText(kept), "the previous text");
}

TEST(VornTerrainEdit, UsageAndFileErrors) {
  const Scratch scratch;
  // A valid, empty list, so the failures below come from the arguments and paths alone.
  const fs::path ops = scratch.Write("ops.json", "[]");
  // --edit and --out go together, and not with --obj.
  EXPECT_EQ(RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--edit", ops.string()}).exitCode, 2);
  // Exit code 2 stands for a wrong command line; files that cannot be read or written give 1.
  EXPECT_EQ(RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--out", scratch.Path("o.json").string()}).exitCode, 2);
  EXPECT_EQ(RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--edit", ops.string(), "--out", scratch.Path("o.json").string(),
                     "--obj", scratch.Path("o.obj").string()})
                .exitCode,
            2);
  const auto missing = RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--edit", scratch.Path("none.json").string(), "--out",
                                scratch.Path("o.json").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("none.json is not a file"));
  // An output in a folder that does not exist: nothing is written anywhere.
  const auto nowhere = RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--edit", ops.string(), "--out",
                                scratch.Path("no/such/folder/o.json").string()});
  EXPECT_EQ(nowhere.exitCode, 1);
  EXPECT_THAT(nowhere.err, HasSubstr("cannot create a file beside it"));
  // An empty list writes the text again, unchanged in substance.
  const auto empty = RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--edit", ops.string(), "--out", scratch.Path("o.json").string()});
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_THAT(empty.out, HasSubstr("applied 0 operations; changed: nothing"));
  // A replaced file keeps its mode.
  const fs::path kept = scratch.Write("kept.json", "old");
  ::chmod(kept.c_str(), 0640);
  // Mode 0640 differs from the 0644 or 0600 a newly created file commonly gets, so a replacement
  // that dropped the old mode would show.
  ASSERT_EQ(RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--edit", ops.string(), "--out", kept.string()}).exitCode, 0);
  struct stat info {};
  ASSERT_EQ(::stat(kept.c_str(), &info), 0);
  // The mask strips the file type bits, which st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
