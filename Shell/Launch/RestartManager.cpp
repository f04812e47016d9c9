/*
 * Takes the app back to the launch scene from a temporary object that outlives the scene loads.
 * Two routines run side by side: Run goes through the restart's steps in order, while
 * AnimateTweens moves whatever has been put in m_tweens. The cloud steps queue tweens and wait on
 * one of them, so those waits end only because AnimateTweens is running. The tween list only
 * grows, which keeps indexes valid until the component goes.
 */
#include "Shell/Launch/RestartManager.h"

#include <cmath>
#include <numbers>
#include <string>

#include "Shell/Launch/LaunchUi.h"
#include "platform/device/Device.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

namespace {

// The cases are the numeric values of the Ease enum, so reordering it would change the curves.
// Each curve runs from 0 to 1; at t = 0.5 sine in gives about 0.29 and sine out about 0.71.
float Eased(float t, int ease) {
  switch (ease) {
    case 1: return 1.0f - std::cos(t * std::numbers::pi_v<float> / 2.0f);  // sine in
    case 2: return std::sin(t * std::numbers::pi_v<float> / 2.0f);         // sine out
    default: return t;
  }
}

}  // namespace

RestartManager::CloudCanvasLoader& RestartManager::CloudCanvas() {
  static CloudCanvasLoader loader;
  return loader;
}

void RestartManager::Restart(Platform::SceneWorld& world) {
  // The named object is itself the mark of a running restart.
  if (!world.FindActiveByName(ObjectName).IsNone()) return;
  const Platform::SceneObjectId object = world.CreateObject(std::string(ObjectName));
  world.DontDestroyOnLoad(object);
  world.AddComponent<RestartManager>(object).StartRestart();
}

void RestartManager::StartRestart() {
  StartRoutine(AnimateTweens());
  StartRoutine(Run());
}

Platform::Routine RestartManager::Run() {
  Platform::SceneWorld& world = World();
  Platform::SceneObjectId container;
  const CloudCanvasLoader& loader = CloudCanvas();
  const Platform::SceneObjectId canvas = loader ? loader(world, Object()) : Platform::SceneObjectId{};
  co_await Platform::NextFrame{};  // the asset load's frame
  // The canvas may have gone during the frame waited for, so it is checked again. A canvas without
  // the named child leaves `container` none and takes the same path as a failed load.
  if (!canvas.IsNone() && world.IsAlive(canvas)) {
    // Under this object the canvas outlasts both scene loads and is removed together with it.
    if (world.Graph().Parent(canvas) != Object()) world.Graph().SetParent(canvas, Object(), false);
    container = world.FindChild(canvas, CloudContainerName);
  }
  if (container.IsNone()) {
    Platform::Log::Warning("RestartManager: the loading-cloud canvas could not be loaded; restarting without clouds");
  } else {
    const UiCanvas* rect = world.GetComponent<UiCanvas>(canvas);
    // A 1080 by 1920 canvas is scaled up; a square or wide one, or one without a UiCanvas, keeps
    // its scale.
    if (rect != nullptr && rect->PixelHeight > rect->PixelWidth) {
      world.Graph().Get(container)->LocalScale = {PortraitScale, PortraitScale, PortraitScale};
    }
    co_await ShowClouds(container);
  }

  Platform::Log::Info("Load loading scene");
  // The load is held in a local: a temporary inside a co_await expression is not safe with
  // every compiler this tree supports.
  const auto loading = world.LoadSceneAsync(std::string(LoadingScene));
  co_await *loading;

  constexpr std::string_view removed[] = {"UIRoot", "GameKernel", "LanguageSource"};
  std::vector<std::pair<std::string_view, Platform::SceneObjectId>> found;
  // Every object found is disabled before the first is destroyed. They are kept in `found` because
  // a lookup of active objects would no longer see them once disabled.
  for (const std::string_view name : removed) {
    const Platform::SceneObjectId object = world.FindActiveByName(name);
    if (object.IsNone()) continue;
    Platform::Log::Info("Disabling " + std::string(name));
    world.SetActive(object, false);
    found.emplace_back(name, object);
  }
  for (const auto& [name, object] : found) {
    Platform::Log::Info("Destroying " + std::string(name));
    world.Destroy(object);
  }

  Platform::Log::Info("Load launch scene");
  const auto launch = world.LoadSceneAsync(std::string(LaunchScene));
  co_await *launch;

  if (!container.IsNone() && world.IsAlive(container)) co_await HideClouds(container);
  // Also reached without clouds; it ends both routines' component and lets a later Restart begin.
  world.Destroy(Object());
}

Platform::Routine RestartManager::ShowClouds(Platform::SceneObjectId container) {
  Platform::SceneWorld& world = World();
  world.SetActive(container, true);
  for (const Platform::SceneObjectId cloud : world.Graph().Children(container)) {
    Platform::SceneObject* object = world.Graph().Get(cloud);
    const float x0 = object->LocalPosition.x;
    // The start position is set now because the tween first writes in a later frame. A cloud
    // resting at 100 jumps to 2100 and slides back to 100.
    object->LocalPosition = {x0 + CloudOffset, object->LocalPosition.y, 0.0f};
    AddTween({cloud, Property::LocalX, x0 + CloudOffset, x0, 0.0f, Random(0.5f, 1.0f), Ease::SineOut});
    if (UiImage* image = world.GetComponent<UiImage>(cloud)) {
      const float alpha = image->Alpha;
      // Hidden at once, since a delayed tween writes nothing until its delay is over.
      image->Alpha = 0.0f;
      const float duration = Random(0.15f, 0.4f);
      AddTween({cloud, Property::Alpha, 0.0f, alpha, Random(0.0f, 0.3f), duration, Ease::Linear});
    }
  }
  const float x = world.Graph().Get(container)->LocalPosition.x;
  // The container's one-second tween is the one waited for: slides take at most 1 second and fades
  // end by 0.7, so the clouds are in place when it is done.
  co_await WaitForTween(AddTween({container, Property::LocalX, x, 0.0f, 0.0f, 1.0f, Ease::Linear}));
}

Platform::Routine RestartManager::HideClouds(Platform::SceneObjectId container) {
  Platform::SceneWorld& world = World();
  for (const Platform::SceneObjectId cloud : world.Graph().Children(container)) {
    const float x = world.Graph().Get(cloud)->LocalPosition.x;
    const float speed = Random(1500.0f, 2000.0f);
    // The duration follows from the speed: at 1600 units a second the 2000 units take 1.25
    // seconds.
    AddTween({cloud, Property::LocalX, x, x - CloudOffset, 0.0f, CloudOffset / speed, Ease::SineIn});
    if (UiImage* image = world.GetComponent<UiImage>(cloud)) {
      const float delay = Random(0.2f, 0.4f);
      AddTween({cloud, Property::Alpha, image->Alpha, 0.0f, delay, Random(0.3f, 0.5f), Ease::Linear});
    }
  }
  const float x = world.Graph().Get(container)->LocalPosition.x;
  // ShowClouds left the container at 0, so this tween moves nothing and acts as a one-second
  // timer. The fades end within 0.9 seconds.
  co_await WaitForTween(AddTween({container, Property::LocalX, x, 0.0f, 0.0f, 1.0f, Ease::Linear}));
}

std::size_t RestartManager::AddTween(Tween tween) {
  m_tweens.push_back(tween);
  return m_tweens.size() - 1;
}

// A target that is gone is skipped, yet its tween still runs on to done, so a routine waiting for
// it is released.
void RestartManager::Apply(const Tween& tween, float progress) {
  Platform::SceneWorld& world = World();
  const float value = tween.from + (tween.to - tween.from) * Eased(progress, static_cast<int>(tween.ease));
  if (tween.property == Property::LocalX) {
    if (Platform::SceneObject* object = world.Graph().Get(tween.target)) object->LocalPosition.x = value;
  } else if (UiImage* image = world.GetComponent<UiImage>(tween.target)) {
    image->Alpha = value;
  }
}

Platform::Routine RestartManager::AnimateTweens() {
  while (true) {
    co_await Platform::NextFrame{};
    const float delta = Platform::Device::DeltaTime();
    for (Tween& tween : m_tweens) {
      if (tween.done) continue;
      tween.elapsed += delta;
      if (tween.elapsed < tween.delay) continue;
      // With delay 0.3 and duration 0.4, an elapsed time of 0.5 gives t = 0.5. The cap at 1 makes
      // the last write land on the end value, and a zero duration finishes at once instead of
      // dividing by zero.
      const float t = tween.duration > 0.0f ? std::min(1.0f, (tween.elapsed - tween.delay) / tween.duration) : 1.0f;
      Apply(tween, t);
      tween.done = t >= 1.0f;
    }
  }
}

// Waits by index, not by reference, because a later AddTween may move the vector's elements.
Platform::Routine RestartManager::WaitForTween(std::size_t index) {
  while (!m_tweens[index].done) co_await Platform::NextFrame{};
}

float RestartManager::Random(float low, float high) {
  // The generator starts from a fixed seed in each new component, so restarts draw the same
  // sequence.
  return std::uniform_real_distribution<float>(low, high)(m_random);
}

}  // namespace VORN::BrackMoor
