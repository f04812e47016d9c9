/*
 * Wraps the device tuner: the launch starts it, and a loading phase is then bracketed by a start
 * call that returns a handle and a stop call that takes it back. A start by phase name is turned
 * into metadata and forwarded to the metadata overload, which notes the active scene in the
 * annotation before it calls the tuner.
 */
#include "Shell/Services/AndroidPerformanceTunerManager.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

namespace VORN::BrackMoor {

namespace {

// Looked up on each call instead of kept, so a call goes to the tuner current at that moment; one
// must be installed by then.
Platform::PerformanceTuner& Tuner() { return *Platform::ShellServiceFacades::Current().Tuner; }

std::string ResultName(Platform::TunerResult result) { return std::string(Platform::TunerResultName(result)); }

}  // namespace

Platform::Routine AndroidPerformanceTunerManager::Initialize(ProgressCallback progressCallback) {
  const Platform::TunerResult started = Tuner().Start();
  Platform::Log::Info("Android Performance Tuner started with code: " + ResultName(started));
  // The handler captures nothing, so it stays valid however long the tuner keeps it.
  Tuner().SetTelemetryHandler([](std::string requestName) {
    Platform::Log::Info("Telemetry uploaded with request name: " + requestName);
  });
  // A failed start still counts as initialised: the codes are only reported.
  if (progressCallback) progressCallback(1.0f);
  m_initialized = true;
  co_return;
}

std::int32_t AndroidPerformanceTunerManager::LoadingState(std::string_view loadingStateName) {
  std::string upper(loadingStateName);
  // Changes ASCII letters only, whatever the locale: "ColdStart" becomes "COLDSTART" and gives 2,
  // while "cold_start" matches nothing and gives 0.
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static constexpr std::array<std::pair<std::string_view, std::int32_t>, 5> States{
      {{"FIRSTRUN", 1}, {"COLDSTART", 2}, {"WARMSTART", 3}, {"HOTSTART", 4}, {"INTERLEVEL", 5}}};
  for (const auto& [name, state] : States) {
    if (upper == name) return state;
  }
  return 0;
}

AndroidPerformanceTunerManager::Scene AndroidPerformanceTunerManager::SceneOf(std::string_view sceneName) {
  // The build's scene list, in order.
  static constexpr std::array<std::string_view, 13> Scenes{
      "Launch", "Loading", "Homepage", "LevelPlayer", "EditorEntry", "LoomEditor", "TerrainEditorMain",
      "ArcadeProxy", "AssetPreviewer", "ArcadeMapLauncher", "Arcade", "UIPreviewer", "UnitPreviewer"};
  // Position decides the value, so this list and the enum must keep the same order: "Homepage" at
  // index 2 gives 3. The match is case-sensitive, so "homepage" is Invalid.
  for (std::size_t i = 0; i < Scenes.size(); ++i) {
    if (Scenes[i] == sceneName) return static_cast<Scene>(i + 1);
  }
  return Scene::Invalid;
}

std::uint64_t AndroidPerformanceTunerManager::StartRecordingLoadingTime(std::optional<std::string_view> loadingStateName) {
  if (!loadingStateName) throw std::invalid_argument("loadingStateName");
  Platform::LoadingTimeMetadata metadata;
  metadata.State = LoadingState(*loadingStateName);
  return StartRecordingLoadingTime(std::optional<Platform::LoadingTimeMetadata>(metadata));
}

std::uint64_t AndroidPerformanceTunerManager::StartRecordingLoadingTime(
    std::optional<Platform::LoadingTimeMetadata> loadingMetadata) {
  Platform::Log::Info("Android Performance Tuner StartRecordingLoadingTime");
  const Platform::LoadingTimeMetadata metadata = loadingMetadata.value_or(Platform::LoadingTimeMetadata{});
  // Read when the recording starts, so a phase that changes the scene stays under the one it began
  // in. The cast needs the enum's numbers to agree with the protobuf enum's.
  m_annotation.set_scene(static_cast<::vorn::brackmoor::proto::Annotation::Scene>(SceneOf(World().ActiveSceneName())));
  const auto [result, handle] = Tuner().StartRecordingLoadingTime(metadata, m_annotation.scene());
  Platform::Log::Info("Android Performance Tuner StartRecordingLoadingTime finished with result " + ResultName(result) +
                      " (Handle: " + std::to_string(handle) + ")");
  return handle;
}

void AndroidPerformanceTunerManager::StopRecordingLoadingTime(std::uint64_t handle) {
  Platform::Log::Info("Android Performance Tuner StopRecordingLoadingTime (Handle: " + std::to_string(handle) + ")");
  const Platform::TunerResult result = Tuner().StopRecordingLoadingTime(handle);
  Platform::Log::Info("Android Performance Tuner StopRecordingLoadingTime finished with code: " + ResultName(result));
}

}  // namespace VORN::BrackMoor
