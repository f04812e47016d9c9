// `vorn terrain <level folder> [--obj FILE] [--assets DIR] [--view [--headless] [--frames N]
// [--screenshot FILE]]`: builds the level's terrain meshes from its terrain text and tile sets,
// prints what was built and a hash of the combined mesh, and writes the combined mesh as a
// Wavefront OBJ file for any model viewer. With --view the terrain alone is loaded as a level
// loads it and drawn, in a window or headless (EGL, a fake clock at 60 frames a second), seen
// whole from the south through the editor camera (one finger drags the ground, two zoom and
// pan); --screenshot writes the last frame as PNG.
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Host/LevelTerrainIo.h"
#include "Terrain/Editor/CameraDrag.h"
#include "Terrain/MeshBuilding/LevelTerrain.h"
#include "Terrain/Text/TerrainText.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Pictures.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Image.h"
#include "platform/routines/Routine.h"

namespace VORN::App {

namespace {

namespace fs = std::filesystem;
namespace TD = ZQ::TerrainData;

namespace Host = Platform::Host;

struct TerrainOptions {
  std::vector<std::string> folder;
  std::string obj;
  std::string assets;
  bool view = false;
  bool headless = false;
  std::int32_t frames = 0;  // 0: until the window closes; 2 headless
  std::string screenshot;
};

constexpr int ViewWidth = 1280;
constexpr int ViewHeight = 720;
// A terrain load that has not ended after this many frames is given up.
constexpr int MaxLoadFrames = 6000;

// The frame loop's side: the catalogue's loads, the load routine and the terrain's draw.
class TerrainViewHandler final : public Host::FrameHandler {
 public:
  Engine::QVBridge::SceneTerrain* terrain = nullptr;
  Host::FrameLoop* loop = nullptr;
  Platform::RoutineRunner routines;
  // The editor camera once the terrain shows: one finger drags the ground, two zoom and pan.
  bool useRig = false;
  TerrainEditor::CameraRig rig;
  TerrainEditor::CameraDrag drag;
  void OnUpdate() override {
    if (useRig) {
      drag.Update(loop->Input(), rig);
      loop->MainCamera() = rig.WorldCamera();
    }
    terrain->Draw();
  }
  void OnPump() override {
    Platform::AssetCatalog::Current().Pump();
    routines.Pump();
  }
};

int ViewTerrain(const TerrainOptions& options, const std::string& text, Platform::AssetCatalog& catalog) {
  const auto fail = [](const std::string& reason) {
    std::fprintf(stderr, "vorn terrain: %s\n", reason.c_str());
    return 1;
  };
  QuietLog quiet;
  std::unique_ptr<Host::HostBackend> backend;
  try {
    backend = OpenDisplay(options.headless, Host::ScreenSize{ViewWidth, ViewHeight}, "VORN - terrain");
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  const Platform::ScopedAssetCatalog useCatalog(catalog);
  Host::FakeClock fakeClock;
  Host::SteadyClock steadyClock;
  const Host::Clock& clock = options.headless ? static_cast<const Host::Clock&>(fakeClock) : steadyClock;
  Engine::QVBridge::SceneTerrain terrain(catalog, backend->GetRenderer());
  TerrainViewHandler handler;
  handler.terrain = &terrain;
  Host::FrameLoop loop(*backend, clock, handler);
  handler.loop = &loop;
  loop.SetClearColor({0.16f, 0.22f, 0.14f, 1.0f});
  loop.MainCamera().PixelWidth = ViewWidth;
  loop.MainCamera().PixelHeight = ViewHeight;
  const auto step = [&] {
    loop.RunFrame();
    if (options.headless) fakeClock.Advance(1.0 / 60.0);
  };

  std::string failure;
  bool ended = false;
  handler.routines.Start([](Platform::Routine load, std::string& error, bool& done) -> Platform::Routine {
    try {
      co_await load;
    } catch (const std::exception& e) {
      error = e.what();
    }
    done = true;
  }(terrain.Loader().LoadFileFromJsonAsync(text, true, {}), failure, ended));
  std::string png;
  try {
    for (int frame = 0; !ended && frame < MaxLoadFrames; ++frame) {
      step();
      if (loop.Input().QuitRequested()) return 0;
    }
    if (!ended) return fail("the terrain was still loading after " + std::to_string(MaxLoadFrames) + " frames");
    if (!failure.empty()) return fail(failure);
    // The editor camera's rig starts where the whole map shows.
    const Host::CameraRigPose pose = Engine::Terrain::TerrainDrawing::OverviewPose(*terrain.Io().TileMapGenerator());
    handler.rig.Position = {pose.FocalPoint.x, pose.FocalPointHeight, pose.FocalPoint.y};
    handler.rig.EulerAngles = {pose.Pitch, pose.Yaw, 0.0f};
    handler.rig.CameraLocalPosition = {0.0f, 0.0f, -pose.Distance};
    handler.rig.Lens = loop.MainCamera();
    handler.drag.Start();
    handler.useRig = true;
    Host::PlaceOnRig(loop.MainCamera(), pose);
    const std::int32_t frames = options.frames > 0 ? options.frames : (options.headless ? 2 : 0);
    ShowFrames(loop, frames, step, options.screenshot.empty() ? nullptr : &png);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  if (!options.screenshot.empty()) {
    if (png.empty()) return fail("no frame was captured for " + options.screenshot);
    if (!WriteFileBytes(options.screenshot, png)) return fail(options.screenshot + " cannot be written");
    std::printf("wrote %s\n", options.screenshot.c_str());
  }
  return 0;
}

// The largest terrain text read: larger ones are refused before anything parses them.
constexpr std::uintmax_t kMaxTerrainTextBytes = std::uintmax_t{256} << 20;

// The mesh as OBJ: positions, texture coordinates and normals, one face per triangle (indices
// from 1). False when the file cannot be written completely.
bool WriteObj(const Platform::Host::MeshData& mesh, const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fprintf(file, "# the combined terrain mesh\no TerrainCombined\n") > 0;
  for (const auto& p : mesh.Positions) ok = ok && std::fprintf(file, "v %.9g %.9g %.9g\n", p.x, p.y, p.z) > 0;
  for (const auto& t : mesh.Uv0) ok = ok && std::fprintf(file, "vt %.9g %.9g\n", t.x, t.y) > 0;
  for (const auto& n : mesh.Normals) ok = ok && std::fprintf(file, "vn %.9g %.9g %.9g\n", n.x, n.y, n.z) > 0;
  const bool uv = mesh.Uv0.size() == mesh.Positions.size(), normals = mesh.Normals.size() == mesh.Positions.size();
  for (std::size_t i = 0; ok && i + 2 < mesh.Indices.size(); i += 3) {
    ok = std::fputc('f', file) != EOF;
    for (std::size_t k = 0; ok && k < 3; ++k) {
      const unsigned long long v = static_cast<unsigned long long>(mesh.Indices[i + k]) + 1;
      if (uv && normals)
        ok = std::fprintf(file, " %llu/%llu/%llu", v, v, v) > 0;
      else if (normals)
        ok = std::fprintf(file, " %llu//%llu", v, v) > 0;
      else
        ok = std::fprintf(file, " %llu", v) > 0;
    }
    ok = ok && std::fputc('\n', file) != EOF;
  }
  ok = std::fflush(file) == 0 && ok && !std::ferror(file);
  return std::fclose(file) == 0 && ok;
}

int RunTerrain(const TerrainOptions& options) {
  const fs::path folder(options.folder.front());
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "vorn terrain: %s is not a folder\n", folder.string().c_str());
    return 1;
  }
  const fs::path textPath = folder / "Terrain.json";
  if (!fs::is_regular_file(textPath, ec)) {
    std::fprintf(stderr, "vorn terrain: %s holds no Terrain.json\n", folder.string().c_str());
    return 1;
  }
  const std::uintmax_t size = fs::file_size(textPath, ec);
  if (ec || size > kMaxTerrainTextBytes) {
    std::fprintf(stderr, "vorn terrain: %s cannot be read%s\n", textPath.string().c_str(),
                 ec ? "" : " (larger than 256 MiB)");
    return 1;
  }
  std::ifstream in(textPath, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    std::fprintf(stderr, "vorn terrain: %s cannot be read\n", textPath.string().c_str());
    return 1;
  }
  TD::TerrainDataContainer root;
  if (const TD::TerrainTextResult parsed = TD::ParseTerrainText(text, root); !parsed.ok()) {
    std::fprintf(stderr, "vorn terrain: %s: %s\n", textPath.string().c_str(), parsed.ToString().c_str());
    return 1;
  }

  // The asset catalogue (--assets, else beside the levels folder, as `vorn play` finds it);
  // without one the tile sets are missing and their tiles are drawn flat.
  const fs::path assets = !options.assets.empty() ? fs::path(options.assets)
                                                  : fs::absolute(folder).lexically_normal().parent_path().parent_path() / "assets";
  std::unique_ptr<Platform::AssetCatalog> catalog;
  if (!options.assets.empty() && !fs::is_regular_file(assets / Platform::AssetCatalog::CatalogFileName, ec)) {
    std::fprintf(stderr, "vorn terrain: %s holds no %s\n", options.assets.c_str(),
                 std::string(Platform::AssetCatalog::CatalogFileName).c_str());
    return 1;
  }
  Engine::QVBridge::RegisterMediaAssetTypes();
  if (fs::is_regular_file(assets / Platform::AssetCatalog::CatalogFileName, ec)) {
    try {
      catalog = Platform::AssetCatalog::FromFolder(assets);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vorn terrain: the asset catalogue in %s cannot be read: %s\n", assets.string().c_str(),
                   error.what());
      return 1;
    }
  } else {
    catalog = std::make_unique<Platform::AssetCatalog>();
  }
  catalog->SetCompletionDelay(0);

  TileSystem::TileMapMeshes meshes;
  meshes.problems = [](const std::string& where, const std::string& message) {
    std::fprintf(stderr, "vorn terrain: warning: %s: %s\n", where.c_str(), message.c_str());
  };
  std::string error;
  if (!TileSystem::BuildLevelTerrain(root, *catalog, meshes, error)) {
    std::fprintf(stderr, "vorn terrain: %s: %s\n", textPath.string().c_str(), error.c_str());
    return 1;
  }

  const auto& mesh = meshes.combinedMesh;
  std::printf("map: %d x %d control points, tile size %g, Y scale %g\n", meshes.map.mapWidth, meshes.map.mapHeight,
              static_cast<double>(meshes.map.tileSize), static_cast<double>(meshes.map.mapYScale));
  std::printf("tiles: %zu\n", meshes.tileObjects.size());
  std::printf("vertices: %zu\n", mesh.Positions.size());
  std::printf("triangles: %zu\n", mesh.Indices.size() / 3);
  std::printf("mesh hash: %016" PRIx64 "\n", TileSystem::MeshHash(mesh));
  if (!options.obj.empty()) {
    if (!WriteObj(meshes.CombinedMeshInWorld(), options.obj)) {
      std::fprintf(stderr, "vorn terrain: %s cannot be written\n", options.obj.c_str());
      return 1;
    }
    std::printf("wrote %s\n", options.obj.c_str());
  }
  if (options.view) {
    std::fflush(stdout);
    catalog->SetCompletionDelay(1);
    return ViewTerrain(options, text, *catalog);
  }
  return 0;
}

}  // namespace

Command AddTerrainCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("terrain", "Build a level's terrain meshes and describe them");
  parser->footer(
      "Reads the level's Terrain.json and the tile sets it names (through the asset catalogue\n"
      "beside the levels folder), builds every tile mesh and the combined terrain mesh, and prints\n"
      "the map size, the tile, vertex and triangle counts and a hash of the combined mesh. Data the\n"
      "terrain cannot use is reported as a warning and skipped. With --obj, also writes the\n"
      "combined mesh as a Wavefront OBJ file. With --view, also loads the terrain as a level\n"
      "loads it and draws it alone, seen whole from the south, in a window or with --headless\n"
      "without a display; --screenshot writes the last frame as PNG.\n\n"
      "Exit status: 0 when the terrain was built, 1 when the folder, its terrain text or the OBJ\n"
      "file cannot be used (a text that does not parse names the place it failed at), 2 on a\n"
      "usage error.");
  auto options = std::make_shared<TerrainOptions>();
  parser->add_option("level-folder", options->folder, "The level folder to read")->required()->expected(1);
  parser->add_option("--obj", options->obj, "Write the combined mesh to this OBJ file")->type_name("FILE");
  parser->add_option("--assets", options->assets, "The asset catalogue's folder (default: assets beside the levels folder)");
  CLI::Option* view = parser->add_flag("--view", options->view, "Draw the terrain alone, in a window or headless");
  parser->add_flag("--headless", options->headless, "With --view: draw without a display (EGL)")->needs(view);
  parser->add_option("--frames", options->frames, "With --view: rendered frames once the terrain shows (headless default 2)")
      ->check(CLI::Range(1, 100'000'000))
      ->needs(view);
  parser->add_option("--screenshot", options->screenshot, "With --view: write the last frame as PNG")->type_name("FILE")->needs(view);
  return {parser, [options] { return RunTerrain(*options); }};
}

}  // namespace VORN::App
