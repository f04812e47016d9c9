// `vorn view <level-folder> <resource> [--assets DIR] [--clip NAME] [--headless] [--frames N]
// [--screenshot FILE]`: shows one GPU-animated model of the asset catalogue playing a clip, or
// one prop model, sprite or flipbook/particle effect of it through its drawing manager, for
// checking art: the resource stands at the origin facing the camera, which looks at it slightly
// from above. The catalogue comes from --assets, else an `assets` folder beside the levels
// folder (as for `vorn play`). The clip is --clip, else "idle" when the model has it, else its
// first clip. In a window it runs until the window closes (or --frames frames after the model
// appears); headless (EGL, a fake clock at 60 frames a second) it runs --frames frames (60
// unless given) after the model appears, and --screenshot writes the last one as PNG.
//
// Exit 0; 1 with the reason when the folder or catalogue is missing, the catalogue has no such
// model, prop, sprite or effect, the model does not load, it has no such clip, a file cannot be written or the display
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
#include "Animation/Effects/EffectTemplates.h"
#include "Animation/Effects/ParticleManager.h"
#include "Animation/Effects/ParticleSystemManager.h"
#include "Animation/Gpu/GpuAnimationManager.h"
#include "Animation/Props/PropModelManager.h"
#include "Animation/Props/SceneAssets.h"
#include "Animation/Sprites/SpriteManager.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Host/EffectAssets.h"
#include "Engine/Host/GpuModelAssets.h"
#include "Engine/Host/ResourceCollection.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/LoadLog.h"
#include "apps/vorn/Pictures.h"
#include "apps/vorn/LevelPaths.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Camera.h"
#include "platform/host/Clock.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Image.h"
#include "platform/routines/Routine.h"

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

// The frame loop's side: the catalogue's loads, the managers' loading and drawing, and the
// GPU model's playback. Only the manager of the shown resource's kind is made.
class ViewHandler final : public Host::FrameHandler {
 public:
  // Made after the loop, whose time they read.
  Anim::GpuAnimationManager* gpu = nullptr;
  Anim::PropModelManager* props = nullptr;
  Anim::SpriteManager* sprites = nullptr;
  Anim::ParticleManager* particles = nullptr;
  const Host::FrameTime* time = nullptr;
  std::int32_t unit = -1;
  Platform::RoutineRunner loads;  // the prop and sprite managers' loading

  void OnUpdate() override {
    if (gpu != nullptr) {
      if (unit >= 0) gpu->UpdateUnitTransform(unit, {}, Host::Identity, {1, 1, 1}, false, {1, 1, 1});
      gpu->Update();
    }
    if (props != nullptr) {
      props->Update();
      props->Render();
    }
    if (sprites != nullptr) {
      sprites->Update(time != nullptr ? time->DeltaTime : 0.0f);
      sprites->Render();
    }
    if (particles != nullptr) particles->Update();
  }
  void OnPump() override {
    Platform::AssetCatalog::Current().Pump();
    loads.Pump();
  }
};

enum class Kind { Model, Prop, Sprite, Effect };

int Fail(const std::string& reason) {
  std::fprintf(stderr, "vorn view: %s\n", reason.c_str());
  return 1;
}

// The camera looks at the resource's centre from its front, a little from above.
void PlaceCamera(Host::FrameLoop& loop, Platform::Vector3 centre, float radius) {
  Host::CameraRigPose pose;
  pose.FocalPoint = {centre.x, centre.z};
  pose.FocalPointHeight = centre.y;
  pose.Pitch = 15.0f;
  pose.Yaw = 180.0f;
  pose.Distance = std::max(3.0f, 3.2f * std::max(centre.y, radius));
  Host::PlaceOnRig(loop.MainCamera(), pose);
}

// Shows the frames once the resource stands, then writes the screenshot when asked.
template <typename Step>
int ShowAndSave(const ViewOptions& options, Host::FrameLoop& loop, const Step& step, std::string& png) {
  const std::int32_t frames = options.frames > 0 ? options.frames : (options.headless ? 60 : 0);
  ShowFrames(loop, frames, step, options.screenshot.empty() ? nullptr : &png);
  if (!options.screenshot.empty()) {
    if (png.empty()) return Fail("no frame was captured for " + options.screenshot);
    if (!WriteFileBytes(options.screenshot, png)) return Fail(options.screenshot + " cannot be written");
  }
  return 0;
}

// A prop model, sprite or effect: loaded by its kind's drawing manager (with the catalogue's
// hooks, as a drawn game makes them), spawned at the origin and drawn every frame.
template <typename Step>
int ViewSceneUnit(const ViewOptions& options, Kind kind, const Platform::AssetCatalog& catalog, Host::Renderer& renderer,
                  ViewHandler& handler, Host::FrameLoop& loop, const Step& step, std::string& png) {
  namespace Bridge = Engine::QVBridge;
  std::unique_ptr<Anim::PropModelManager> props;
  std::unique_ptr<Anim::SpriteManager> sprites;
  std::unique_ptr<Anim::ParticleManager> particles;
  const std::vector<std::string> names{options.resource};
  switch (kind) {
    case Kind::Prop:
      props = std::make_unique<Anim::PropModelManager>(renderer, Bridge::CatalogPropAssets(catalog, renderer));
      props->Init(nullptr, Bridge::CatalogMeshEffects(catalog));
      handler.loads.Start(props->ASyncLoadUnits(names));
      break;
    case Kind::Sprite:
      sprites = std::make_unique<Anim::SpriteManager>(renderer, Bridge::CatalogSpriteAssets(catalog, renderer));
      sprites->Init();
      sprites->SetMainCamera(&loop.MainCamera());
      handler.loads.Start(sprites->AsyncLoadUnits(names));
      break;
    default:
      particles = std::make_unique<Anim::ParticleManager>(renderer, &loop.Time(), Bridge::CatalogEffectMaterials(catalog, renderer),
                                                          Bridge::CatalogEffectFactories(catalog, renderer, &loop.Time()));
      particles->Init();
      particles->SetMainCamera(&loop.MainCamera());
      particles->StartLoadingLevelUnits(names);
      break;
  }
  const auto finished = [&] {
    return props ? props->FinishLoading() : sprites ? sprites->FinishLoading() : particles->FinishLoading();
  };
  const auto typeId = [&] {
    return props ? props->GetAnimationTypeId(options.resource)
                 : sprites ? sprites->GetAnimationTypeId(options.resource) : particles->GetAnimationTypeId(options.resource);
  };
  // The managers' handler pointers go before the managers do, however this returns.
  struct Detach {
    ViewHandler& handler;
    ~Detach() {
      handler.loads.StopAll();
      handler.props = nullptr;
      handler.sprites = nullptr;
      handler.particles = nullptr;
    }
  } detach{handler};
  handler.props = props.get();
  handler.sprites = sprites.get();
  handler.particles = particles.get();
  for (int frame = 0; frame < MaxLoadFrames && !finished(); ++frame) {
    step();
    if (loop.Input().QuitRequested()) return 0;
  }
  if (!finished() || typeId() < 0) return Fail(options.resource + " did not load");

  Platform::Vector3 centre{};  // an effect plays about its origin
  float radius = 1.0f;
  if (props) props->GetUnitBoundsInfo(options.resource, centre, radius);
  if (sprites) sprites->GetUnitBoundsInfo(options.resource, centre, radius);
  // A particle effect is framed by how far its particles fly; a flipbook keeps the unit sphere.
  if (particles) {
    if (auto* systems = dynamic_cast<Anim::ParticleSystemManager*>(particles->PsManager())) {
      systems->GetUnitBoundsInfo(options.resource, centre, radius);
    }
  }
  PlaceCamera(loop, centre, radius);
  if (props) props->SpawnNewUnit(options.resource, 0, {}, Host::Identity);
  if (sprites) sprites->SpawnNewUnit(options.resource, 0, {}, Host::Identity);
  if (particles) {
    const std::int32_t effect = particles->SpawnNewUnit(options.resource, 0, {}, Host::Identity);
    if (effect >= 0) particles->Play(effect);
  }
  return ShowAndSave(options, loop, step, png);
}

int View(const ViewOptions& options) {
  QuietLog quiet;
  std::error_code ec;
  const fs::path folder(options.folder);
  if (!fs::is_directory(folder, ec)) return Fail(options.folder + " is not a folder");
  const fs::path absolute = AbsoluteLevelFolder(folder);
  const fs::path assets = !options.assets.empty() ? fs::path(options.assets) : absolute.parent_path().parent_path() / "assets";
  Engine::QVBridge::RegisterMediaAssetTypes();
  Anim::RegisterGpuAnimationAssetTypes();
  Anim::RegisterSceneAssetTypes();
  Anim::RegisterEffectTemplateTypes();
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
  Kind kind = Kind::Model;
  if (collection.GpuAnimations.Find(options.resource)) {
    kind = Kind::Model;
  } else if (collection.Props.Find(options.resource)) {
    kind = Kind::Prop;
  } else if (collection.Sprites.Find(options.resource) || collection.AtlasSprites.Find(options.resource) ||
             collection.AnimatedSprites.Find(options.resource)) {
    kind = Kind::Sprite;
  } else if (collection.Particles.Find(options.resource)) {
    kind = Kind::Effect;
  } else {
    return Fail("the asset catalogue in " + assets.string() + " has no model, prop, sprite or effect " + options.resource);
  }
  if (kind != Kind::Model && !options.clip.empty())
    return Fail(options.resource + " is not an animated model: it has no clip " + options.clip);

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
  handler.time = &loop.Time();
  const auto step = [&] {
    loop.RunFrame();
    if (options.headless) fakeClock.Advance(1.0 / 60.0);
  };
  std::string png;
  if (kind != Kind::Model) {
    try {
      return ViewSceneUnit(options, kind, *catalog, renderer, handler, loop, step, png);
    } catch (const std::exception& error) {
      return Fail(error.what());
    }
  }
  const auto gpu =
      std::make_unique<Anim::GpuAnimationManager>(renderer, &loop.Time(), Engine::QVBridge::CatalogDrawAssets(*catalog, renderer));
  handler.gpu = gpu.get();
  try {
    gpu->Init();
  } catch (const std::exception& error) {
    return Fail(std::string("the model cannot be drawn: ") + error.what());
  }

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

    Platform::Vector3 centre;
    float radius = 0.0f;
    gpu->GetUnitBoundsInfo(options.resource, centre, radius);
    PlaceCamera(loop, centre, radius);
    handler.unit = gpu->SpawnNewUnit(typeId, 0, {}, Host::Identity, {1, 1, 1}, false, {1, 1, 1});
    if (!clip.empty()) gpu->PlayClip(handler.unit, clips.at(clip));
    return ShowAndSave(options, loop, step, png);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}

}  // namespace

Command AddViewCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("view", "Show one unit model, prop, sprite or effect of the asset catalogue");
  auto options = std::make_shared<ViewOptions>();
  parser->add_option("level-folder", options->folder, "The level's folder (the catalogue is beside the levels folder)")->required();
  parser->add_option("resource", options->resource, "The model's, prop's, sprite's or effect's name in the catalogue")->required();
  parser->add_option("--assets", options->assets, "The asset catalogue's folder (default: assets beside the levels folder)");
  parser->add_option("--clip", options->clip, "The clip to play (default: idle, else the model's first)");
  parser->add_flag("--headless", options->headless, "Draw without a display (EGL), at 60 frames a second of a fake clock");
  parser->add_option("--frames", options->frames, "Rendered frames to run once the model shows (headless default 60)")
      ->check(CLI::Range(1, 100'000'000));
  parser->add_option("--screenshot", options->screenshot, "Write the last frame as PNG (needs --frames or --headless)");
  return {parser, [options] { return View(*options); }};
}

}  // namespace VORN::App
