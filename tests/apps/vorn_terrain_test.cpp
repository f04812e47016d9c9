// `vorn terrain` run as a program: the sample's terrain summary and OBJ file, and the exit codes of
// folders and texts it cannot use.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/apps/RunVorn.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using VORN::Testing::ReadText;
using VORN::Testing::RunVorn;

// A level folder <temp>/levels/<name> with the given terrain text (no asset catalogue beside it).
class TempLevel {
 public:
  explicit TempLevel(const std::string& terrain) {
    m_root = fs::temp_directory_path() / ("vorn_terrain_test_" + std::to_string(::getpid()) + "_" +
                                          std::to_string(s_count++));
    fs::create_directories(Folder());
    if (!terrain.empty()) std::ofstream(Folder() / "Terrain.json") << terrain;
  }
  ~TempLevel() { fs::remove_all(m_root); }
  fs::path Folder() const { return m_root / "levels" / "level"; }
  fs::path Root() const { return m_root; }

 private:
  static inline int s_count = 0;
  fs::path m_root;
};

TEST(VornTerrain, DescribesTheSampleAndWritesItsMeshAsObj) {
  const TempLevel scratch("");
  const fs::path obj = scratch.Root() / "terrain.obj";
  const auto run = RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--obj", obj.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "map: 49 x 25 control points, tile size 1, Y scale 1\n"
            "tiles: 1152\n"
            "vertices: 11277\n"
            "triangles: 11170\n"
            "mesh hash: f3ba1239ef0fc9f0\n"
            "wrote " + obj.string() + "\n");
  // Every face names existing vertices, texture coordinates and normals.
  std::istringstream lines(ReadText(obj));
  std::size_t v = 0, vt = 0, vn = 0, faces = 0, maxIndex = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "v") ++v;
    if (kind == "vt") ++vt;
    if (kind == "vn") ++vn;
    if (kind != "f") continue;
    ++faces;
    for (std::string corner; words >> corner;) {
      std::size_t index = std::stoul(corner);
      EXPECT_GE(index, 1u);
      maxIndex = std::max(maxIndex, index);
      EXPECT_EQ(corner, std::to_string(index) + "/" + std::to_string(index) + "/" + std::to_string(index));
    }
  }
  EXPECT_EQ(v, 11277u);
  EXPECT_EQ(vt, v);
  EXPECT_EQ(vn, v);
  EXPECT_EQ(faces, 11170u);
  EXPECT_LE(maxIndex, v);
}

TEST(VornTerrain, ExitCodesOfWhatItCannotUse) {
  const TempLevel badText(R"({"TileMapData": {"MapWidth": 32.0, "MapHeight": 4}})");
  const TempLevel notJson("{\n  \"TileMapData\": [");
  const TempLevel noText("");
  const TempLevel tooLarge(R"({"TileMapData": {"MapWidth": 100000, "MapHeight": 100000}})");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  const Case cases[] = {
      {{"terrain", badText.Folder().string()}, 1, "Terrain.json: TileMapData.MapWidth: "},
      {{"terrain", notJson.Folder().string()}, 1, "line 2"},
      {{"terrain", noText.Folder().string()}, 1, "holds no Terrain.json"},
      {{"terrain", tooLarge.Folder().string()}, 1, "100000 x 100000"},
      {{"terrain", (noText.Root() / "missing").string()}, 1, "is not a folder"},
      {{"terrain", VORN_SAMPLE_LEVEL, "--obj", (noText.Root() / "no" / "such" / "x.obj").string()}, 1,
       "cannot be written"},
      {{"terrain"}, 2, "level-folder is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto run = RunVorn(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_THAT(run.err, HasSubstr(c.err));
  }
  const auto help = RunVorn({"terrain", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("--obj"));
}

TEST(VornTerrain, WarnsAboutDataItSkipsAndStillBuilds) {
  // No asset catalogue beside this level: its tile set is missing; a clamp id is off the map.
  const TempLevel level(R"({"TileMapData": {"MapWidth": 4, "MapHeight": 4, "TileSize": 1, "MapYScale": 1,
    "SubdivLevel": 2, "ClampTileId": [99]}, "TileSetSetting": {"TileSetPaths": ["TileSets/Meadow"]}})");
  const auto run = RunVorn({"terrain", level.Folder().string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("warning: ClampTileId[0]: tile 99 is not on the map"));
  EXPECT_THAT(run.err, HasSubstr("warning: TileSetSetting.TileSetPaths[0]: the catalogue has no tile set"));
  EXPECT_THAT(run.out, HasSubstr("tiles: 9\n"));
  // The one inner tile is flat; the border tiles have no tile set to draw them and are flat too.
  EXPECT_THAT(run.out, HasSubstr("vertices: 36\n"));
}

TEST(VornTerrain, WaypointsListTheLanesMadeFromTheRoads) {
  // Three road nodes on a right angle; "Corner" runs along them, "Spur" has a node without a
  // position, which is skipped with a warning.
  const std::string roads = R"("RoadData": {"NodesData": [{"Radius": 1, "ArcRadius": 0.5}, {"Radius": 1, "ArcRadius": 0.5},
      {"Radius": 1, "ArcRadius": 0.5}], "PtList": [{"X": 0, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 4}]})";
  const std::string node = R"({"Radius": 1, "ArcRadius": 0.5})";
  const TempLevel level("{" + roads + R"(, "WaypointsData": {"PathNameData": ["Corner", "Spur"],
      "RawPathesData": [[)" + node + "," + node + "," + node + "], [" + node + "," + node + R"(]],
      "RawPathesLocData": [[{"X": 0, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 0}, {"X": 4, "Y": 0, "Z": 4}],
                           [{"X": 4, "Y": 0, "Z": 4}]],
      "DisableRallyStatus": [false, true]}})");
  const auto run = RunVorn({"terrain", level.Folder().string(), "--waypoints"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Sampled every unit: the corner around (3, 0, 1) gets its middle and its end.
  EXPECT_EQ(run.out,
            "Corner: 5 point pairs\n"
            "  left (-0.5, 0, 0.9) right (-0.5, 0, -0.9)\n"
            "  left (3, 0, 0.9) right (3, 0, -0.9)\n"
            "  left (3.07, 0, 0.93) right (4.34, 0, -0.34)\n"
            "  left (3.1, 0, 1) right (4.9, 0, 1)\n"
            "  left (3.1, 0, 4) right (4.9, 0, 4)\n"
            "\n"
            "Spur: 0 point pairs, rally disabled\n");
  EXPECT_EQ(run.err,
            "vorn terrain: warning: WaypointsData.RawPathesData[1][1]: no position in RawPathesLocData[1]; skipped\n");

  // A level without roads or raw paths (the sample) lists nothing; two lanes of one name fail.
  const auto sample = RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--waypoints"});
  EXPECT_EQ(sample.exitCode, 0) << sample.err;
  EXPECT_EQ(sample.out, "");
  const TempLevel twice(R"({"WaypointsData": {"PathNameData": ["Lane", "Lane"], "RawPathesData": [[], []],
      "RawPathesLocData": [[], []]}})");
  const auto clash = RunVorn({"terrain", twice.Folder().string(), "--waypoints"});
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_THAT(clash.err, HasSubstr("Terrain.json: two waypoint routes are named \"Lane\""));
  EXPECT_EQ(clash.out, "");
  EXPECT_EQ(RunVorn({"terrain", VORN_SAMPLE_LEVEL, "--waypoints", "--obj", "x.obj"}).exitCode, 2);
}

}  // namespace
