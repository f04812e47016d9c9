// `vorn terrain <level folder> [--obj FILE] [--assets DIR] [--view [--headless] [--frames N]
// [--screenshot FILE]]`: builds the level's terrain meshes from its terrain text and tile sets,
// prints what was built and a hash of the combined mesh, and writes the combined mesh as a
// Wavefront OBJ file for any model viewer. With --view the terrain alone is loaded as a level
// loads it and drawn, in a window or headless (EGL, a fake clock at 60 frames a second), seen
// whole from the south through the editor camera (one finger drags the ground, two zoom and
// pan), under the level's weather (its Settings.json's light, sky colour and rain or snow);
// --screenshot writes the last frame as PNG. With --waypoints it prints the lanes
// generated from the roads instead.
// `vorn terrain <level folder> --edit OPS --out FILE`: applies a list of editing operations
// (Terrain/Editing/README.md) to the terrain text and writes the edited text to FILE.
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

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Data/Loading/LoadingCodecs.h"
#include "Engine/Host/LevelTerrainIo.h"
#include "Terrain/Editing/EditOperations.h"
#include "Terrain/Editing/TerrainTextWriter.h"
#include "Terrain/Editor/CameraDrag.h"
#include "Terrain/MeshBuilding/LevelTerrain.h"
#include "Terrain/Text/TerrainText.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/LevelPaths.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Pictures.h"
#include "apps/vorn/TerrainWaypoints.h"
#include "apps/vorn/TerrainWeather.h"
#include "Animation/Weather/WeatherManager.h"
#include "Engine/Host/HostWeatherScene.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/files/FileRead.h"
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
  bool waypoints = false;
  std::string edit;  // the operations file
  std::string out;   // where the edited terrain text goes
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
  // The level's weather: its fades and particles advance every rendered frame.
  ZQ_WeatherSystem::WeatherManager* weather = nullptr;
  Engine::QVBridge::HostWeatherScene* weatherScene = nullptr;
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
    if (weather != nullptr) weather->PumpRoutines();
    if (weatherScene != nullptr) weatherScene->Update();
  }
  void OnPump() override {
    Platform::AssetCatalog::Current().Pump();
    routines.Pump();
  }
};

int ViewTerrain(const TerrainOptions& options, const std::string& text, Platform::AssetCatalog& catalog,
                const TerrainWeatherSettings& levelWeather) {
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
  // Under the level's weather, as a drawn game shows it: its light, its sky and its particles.
  Engine::QVBridge::HostWeatherScene weatherScene(loop);
  ZQ_WeatherSystem::WeatherManager weather(weatherScene, loop.Time());
  weather.Start();
  weatherScene.UseMainCamera();
  handler.weather = &weather;
  handler.weatherScene = &weatherScene;
  handler.routines.Start(weather.LoadDataAndInit(levelWeather.time, levelWeather.weather, levelWeather.hasRain,
                                                 levelWeather.hasSnow, levelWeather.hasCloud, levelWeather.hasStar));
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

// Writes `text` to a new file beside `path` and renames it over `path`, so that `path` holds
// either its old content or all of `text`. False, with the reason in `error`, when any step fails
// (the temporary file is removed).
bool WriteWhole(const fs::path& path, const std::string& text, std::string& error) {
  std::string temporary = path.string() + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = std::string("cannot create a file beside it: ") + std::strerror(errno);
    return false;
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = std::string("cannot write: ") + std::strerror(errno);
      ok = false;
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  if (ok && ::fsync(fd) != 0) {
    error = std::string("cannot write: ") + std::strerror(errno);
    ok = false;
  }
  // mkstemp makes the file readable by its owner only: the file keeps the mode of the one it
  // replaces, or a new file's usual mode.
  if (ok) {
    struct stat existing {};
    mode_t mode = 0;
    if (::stat(path.c_str(), &existing) == 0) {
      mode = existing.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    (void)::fchmod(fd, mode);
  }
  if (::close(fd) != 0 && ok) {
    error = std::string("cannot write: ") + std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = std::string("cannot replace it: ") + std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// --edit: the operations are read and checked whole, applied in order, and the text is written
// only when every one of them succeeded.
int RunEdit(const TerrainOptions& options, const fs::path& textPath, const std::string& text,
            TD::TerrainDataContainer root) {
  namespace Edit = TerrainEditor;
  const fs::path opsPath(options.edit);
  std::error_code ec;
  if (!fs::is_regular_file(opsPath, ec)) {
    std::fprintf(stderr, "vorn terrain: %s is not a file\n", opsPath.string().c_str());
    return 1;
  }
  const std::uintmax_t size = fs::file_size(opsPath, ec);
  if (ec || size > Edit::MaxEditOperationsBytes) {
    std::fprintf(stderr, "vorn terrain: %s cannot be read%s\n", opsPath.string().c_str(),
                 ec ? "" : " (larger than 16 MiB)");
    return 1;
  }
  std::ifstream in(opsPath, std::ios::binary);
  const std::string opsText{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    std::fprintf(stderr, "vorn terrain: %s cannot be read\n", opsPath.string().c_str());
    return 1;
  }
  const Edit::EditOperationsResult read = Edit::ReadEditOperations(opsText, Edit::DefaultEditOperationKinds());
  if (!read.ok) {
    std::fprintf(stderr, "vorn terrain: %s: %s\n", opsPath.string().c_str(), read.error.c_str());
    return 1;
  }
  Edit::EditSession session(std::move(root));
  std::string error;
  const bool applied = Edit::ApplyEditOperations(read.operations, session, error);
  for (const std::string& warning : session.warnings)
    std::fprintf(stderr, "vorn terrain: warning: %s: %s\n", textPath.string().c_str(), warning.c_str());
  if (!applied) {
    std::fprintf(stderr, "vorn terrain: %s: %s; nothing written\n", opsPath.string().c_str(), error.c_str());
    return 1;
  }
  for (const std::string& note : session.notes) std::printf("%s\n", note.c_str());
  const std::vector<std::string> changed = session.Finish();
  std::string edited;
  if (!Edit::WriteTerrainTextOver(text, session.Root(), changed, edited, error)) {
    std::fprintf(stderr, "vorn terrain: the edited terrain cannot be written: %s; nothing written\n", error.c_str());
    return 1;
  }
  // What is written must read back: checked before anything reaches the disk.
  TD::TerrainDataContainer check;
  if (const TD::TerrainTextResult parsed = TD::ParseTerrainText(edited, check); !parsed.ok()) {
    std::fprintf(stderr, "vorn terrain: the edited terrain text does not read back (%s); nothing written\n",
                 parsed.ToString().c_str());
    return 1;
  }
  if (!WriteWhole(options.out, edited, error)) {
    std::fprintf(stderr, "vorn terrain: %s: %s; nothing written\n", options.out.c_str(), error.c_str());
    return 1;
  }
  std::string sections;
  for (const std::string& name : changed) sections += (sections.empty() ? "" : ", ") + name;
  std::printf("applied %zu operations; changed: %s\n", read.operations.size(), sections.empty() ? "nothing" : sections.c_str());
  std::printf("wrote %s\n", options.out.c_str());
  return 0;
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
  // Read as the level loader reads it: no link followed, within the terrain's bound.
  std::string text;
  if (const Platform::FileReadResult read = Platform::ReadWholeFileBelow(folder, "Terrain.json", Engine::QVBridge::MaxTerrainBytes, text);
      !read.ok()) {
    std::fprintf(stderr, "vorn terrain: %s cannot be read: %s\n", textPath.string().c_str(), Platform::DescribeFileReadError(read).c_str());
    return 1;
  }
  TD::TerrainDataContainer root;
  if (const TD::TerrainTextResult parsed = TD::ParseTerrainText(text, root); !parsed.ok()) {
    std::fprintf(stderr, "vorn terrain: %s: %s\n", textPath.string().c_str(), parsed.ToString().c_str());
    return 1;
  }
  if (options.waypoints) return PrintTerrainWaypoints(root, text, textPath);
  if (!options.edit.empty()) return RunEdit(options, textPath, text, std::move(root));

  // The asset catalogue (--assets, else beside the levels folder, as `vorn play` finds it);
  // without one the tile sets are missing and their tiles are drawn flat.
  Engine::QVBridge::RegisterMediaAssetTypes();
  const std::unique_ptr<Platform::AssetCatalog> catalog = OpenAssetCatalog("terrain", options.assets, AssetsBesideLevels(folder), "");
  if (!catalog) return 1;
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
    std::string weatherWarning;
    const TerrainWeatherSettings levelWeather = ReadTerrainWeather(folder, weatherWarning);
    if (!weatherWarning.empty()) std::fprintf(stderr, "vorn terrain: warning: %s\n", weatherWarning.c_str());
    return ViewTerrain(options, text, *catalog, levelWeather);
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
      "without a display; --screenshot writes the last frame as PNG. With --waypoints, prints\n"
      "instead the lanes the waypoint builder makes of the raw paths over the roads (sampled every\n"
      "world unit, rounded to two decimals as the waypoint file stores them): one block per lane,\n"
      "its name and count of point pairs, then the left and right point of each; nothing for a\n"
      "level without them.\n\n"
      "With --edit OPS --out FILE, instead applies the editing operations listed in OPS (a JSON\n"
      "list; see Terrain/Editing/README.md) in order and writes the edited terrain text to FILE.\n"
      "Every operation is checked before any is applied; a bad one is named by its index and\n"
      "kind, and then nothing is written.\n\n"
      "Exit status: 0 when the terrain was built (or edited and written), 1 when the folder, its\n"
      "terrain text, the OBJ file, the operations or the output cannot be used (a text that does\n"
      "not parse names the place it failed at) or when two lanes share a name, 2 on a usage error.");
  auto options = std::make_shared<TerrainOptions>();
  parser->add_option("level-folder", options->folder, "The level folder to read")->required()->expected(1);
  CLI::Option* obj =
      parser->add_option("--obj", options->obj, "Write the combined mesh to this OBJ file")->type_name("FILE");
  parser->add_flag("--waypoints", options->waypoints, "Print the lanes generated from the roads instead")->excludes(obj);
  CLI::Option* edit =
      parser->add_option("--edit", options->edit, "Apply the editing operations of this JSON file")->type_name("OPS");
  CLI::Option* out =
      parser->add_option("--out", options->out, "Write the edited terrain text to this file")->type_name("FILE");
  edit->needs(out)->excludes(obj)->excludes("--waypoints");
  out->needs(edit);
  parser->add_option("--assets", options->assets, "The asset catalogue's folder (default: assets beside the levels folder)");
  CLI::Option* view = parser->add_flag("--view", options->view, "Draw the terrain alone, in a window or headless");
  view->excludes(edit)->excludes("--waypoints");
  parser->add_flag("--headless", options->headless, "With --view: draw without a display (EGL)")->needs(view);
  parser->add_option("--frames", options->frames, "With --view: rendered frames once the terrain shows (headless default 2)")
      ->check(CLI::Range(1, 100'000'000))
      ->needs(view);
  parser->add_option("--screenshot", options->screenshot, "With --view: write the last frame as PNG")->type_name("FILE")->needs(view);
  return {parser, [options] { return RunTerrain(*options); }};
}

}  // namespace VORN::App
