// `vorn view <level-folder> <resource> [--assets DIR] [--clip NAME] [--headless] [--frames N]
// [--screenshot FILE]`: shows one GPU-animated model of the asset catalogue playing a clip, for
// checking art: the model stands at the origin facing the camera, which looks at it slightly
// from above. The catalogue comes from --assets, else an `assets` folder beside the levels
// folder (as for `vorn play`). The clip is --clip, else "idle" when the model has it, else its
// first clip. In a window it runs until the window closes (or --frames frames after the model
// appears); headless (EGL, a fake clock at 60 frames a second) it runs --frames frames (60
// unless given) after the model appears, and --screenshot writes the last one as PNG.
//
// Exit 0; 1 with the reason when the folder or catalogue is missing, the catalogue has no such
// model, the model does not load, it has no such clip, a file cannot be written or the display
// cannot be had.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Host/GpuModelAssets.h"
#include "Engine/Host/ResourceCollection.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Pictures.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Camera.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Image.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;
namespace Host = Platform::Host;
namespace Anim = ZQ_AnimationSystem;

struct ViewOptions {
  std::string folder;
  std::string resource;
  std::string assets;
  std::string clip;
  bool headless = false;
  std::int32_t frames = 0;  // 0: until the window closes; 60 headless
  std::string screenshot;
};

constexpr int Width = 640;
constexpr int Height = 480;
constexpr int MaxLoadFrames = 600;

// The frame loop's side: the catalogue's loads, the manager's loading and drawing, and the
// model's playback.
class ViewHandler final : public Host::FrameHandler {
 public:
  Anim::GpuAnimationManager* gpu = nullptr;  // made after the loop, whose time it reads
  std::int32_t unit = -1;

  void OnUpdate() override {
    if (gpu == nullptr) return;
    if (unit >= 0) gpu->UpdateUnitTransform(unit, {}, Host::Identity, {1, 1, 1}, false, {1, 1, 1});
    gpu->Update();
  }
  void OnPump() override { Platform::AssetCatalog::Current().Pump(); }
};

int Fail(const std::string& reason) {
  std::fprintf(stderr, "vorn view: %s\n", reason.c_str());
  return 1;
}

int View(const ViewOptions& options) {
  QuietLog quiet;
  std::error_code ec;
  const fs::path folder(options.folder);
  if (!fs::is_directory(folder, ec)) return Fail(options.folder + " is not a folder");
  const fs::path absolute = fs::absolute(folder).lexically_normal();
  const fs::path assets = !options.assets.empty() ? fs::path(options.assets) : absolute.parent_path().parent_path() / "assets";
  Engine::QVBridge::RegisterMediaAssetTypes();
  Anim::RegisterGpuAnimationAssetTypes();
  if (!fs::is_regular_file(assets / Platform::AssetCatalog::CatalogFileName, ec))
    return Fail(assets.string() + " holds no " + std::string(Platform::AssetCatalog::CatalogFileName));
  std::unique_ptr<Platform::AssetCatalog> catalog;
  try {
    catalog = Platform::AssetCatalog::FromFolder(assets);
  } catch (const std::exception& error) {
    return Fail("the asset catalogue in " + assets.string() + " cannot be read: " + error.what());
  }
  const Platform::ScopedAssetCatalog useCatalog(*catalog);
  const Engine::QVBridge::ResourceCollection collection = Engine::QVBridge::ResourceCollection::FromCatalog(*catalog);
  if (!collection.GpuAnimations.Find(options.resource))
    return Fail("the asset catalogue in " + assets.string() + " has no model " + options.resource);

  std::unique_ptr<Host::HostBackend> backend;
  try {
    backend = OpenDisplay(options.headless, Host::ScreenSize{Width, Height}, "VORN - " + options.resource);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }

  Host::FakeClock fakeClock;
  Host::SteadyClock steadyClock;
  const Host::Clock& clock = options.headless ? static_cast<const Host::Clock&>(fakeClock) : steadyClock;
  Host::Renderer& renderer = backend->GetRenderer();
  ViewHandler handler;
  Host::FrameLoop loop(*backend, clock, handler);
  loop.SetClearColor({0.16f, 0.22f, 0.14f, 1.0f});
  loop.MainCamera().PixelWidth = Width;
  loop.MainCamera().PixelHeight = Height;
  const auto gpu =
      std::make_unique<Anim::GpuAnimationManager>(renderer, &loop.Time(), Engine::QVBridge::CatalogDrawAssets(*catalog, renderer));
  handler.gpu = gpu.get();
  try {
    gpu->Init();
  } catch (const std::exception& error) {
    return Fail(std::string("the model cannot be drawn: ") + error.what());
  }

  const auto step = [&] {
    loop.RunFrame();
    if (options.headless) fakeClock.Advance(1.0 / 60.0);
  };
  std::string png;
  try {
    gpu->StartLoadingLevelUnits({options.resource});
    std::int32_t typeId = -1;
    for (int frame = 0; frame < MaxLoadFrames && typeId < 0; ++frame) {
      step();
      if (gpu->Models().FinishLoading()) typeId = gpu->GetAnimationTypeId(options.resource);
      if (gpu->Models().FinishLoading() && typeId < 0) break;
      if (loop.Input().QuitRequested()) return 0;
    }
    if (typeId < 0) return Fail("the model " + options.resource + " did not load");

    // The clip: the one asked for, else idle, else the first.
    const std::map<std::string, std::int32_t>& clips = gpu->Models().GetAllClipNames(typeId);
    std::string clip = options.clip;
    if (clip.empty() && !clips.empty()) clip = clips.contains("idle") ? "idle" : clips.begin()->first;
    if (!clip.empty() && !clips.contains(clip)) {
      std::string names;
      for (const auto& [name, id] : clips) names += (names.empty() ? "" : ", ") + name;
      return Fail("the model " + options.resource + " has no clip " + clip + " (its clips: " + (names.empty() ? "none" : names) + ")");
    }

    // The camera looks at the model's centre from its front, a little from above.
    Platform::Vector3 centre;
    float radius = 0.0f;
    gpu->GetUnitBoundsInfo(options.resource, centre, radius);
    Host::CameraRigPose pose;
    pose.FocalPoint = {centre.x, centre.z};
    pose.FocalPointHeight = centre.y;
    pose.Pitch = 15.0f;
    pose.Yaw = 180.0f;
    pose.Distance = std::max(3.0f, 3.2f * std::max(centre.y, radius));
    Host::PlaceOnRig(loop.MainCamera(), pose);

    handler.unit = gpu->SpawnNewUnit(typeId, 0, {}, Host::Identity, {1, 1, 1}, false, {1, 1, 1});
    if (!clip.empty()) gpu->PlayClip(handler.unit, clips.at(clip));
    const std::int32_t frames = options.frames > 0 ? options.frames : (options.headless ? 60 : 0);
    ShowFrames(loop, frames, step, options.screenshot.empty() ? nullptr : &png);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }

  if (!options.screenshot.empty()) {
    if (png.empty()) return Fail("no frame was captured for " + options.screenshot);
    if (!WriteFileBytes(options.screenshot, png)) return Fail(options.screenshot + " cannot be written");
  }
  return 0;
}

}  // namespace

Command AddViewCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("view", "Show one unit model of the asset catalogue playing a clip");
  auto options = std::make_shared<ViewOptions>();
  parser->add_option("level-folder", options->folder, "The level's folder (the catalogue is beside the levels folder)")->required();
  parser->add_option("resource", options->resource, "The model's name in the catalogue")->required();
  parser->add_option("--assets", options->assets, "The asset catalogue's folder (default: assets beside the levels folder)");
  parser->add_option("--clip", options->clip, "The clip to play (default: idle, else the model's first)");
  parser->add_flag("--headless", options->headless, "Draw without a display (EGL), at 60 frames a second of a fake clock");
  parser->add_option("--frames", options->frames, "Rendered frames to run once the model shows (headless default 60)")
      ->check(CLI::Range(1, 100'000'000));
  parser->add_option("--screenshot", options->screenshot, "Write the last frame as PNG (needs --frames or --headless)");
  return {parser, [options] { return View(*options); }};
}

}  // namespace VORN::App
