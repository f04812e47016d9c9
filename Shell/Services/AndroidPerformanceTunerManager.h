#pragma once
// AndroidPerformanceTunerManager: the kernel's first service. It starts the device performance
// tuner during the launch and lets the scripts time loading phases, annotated with the scene
// they run in. The tuner's result codes are only logged. Main thread only.

#include <cstdint>
#include <optional>
#include <string_view>

#include "Shell/Services/TamsoSingleton.h"
#include "vorn/brackmoor/performance_tuner.pb.h"
#include "platform/services/ShellServiceFacades.h"

namespace VORN::BrackMoor {

class AndroidPerformanceTunerManager final : public TamsoSingleton<AndroidPerformanceTunerManager> {
 public:
  static constexpr std::string_view Name = "AndroidPerformanceTunerManager";

  // The annotation's scene: the scene's index in the build's scene list + 1.
  enum class Scene : std::int32_t {
    Invalid = 0,
    AssetsScenesLaunchLaunch = 1,
    AssetsScenesLoadingLoading = 2,
    AssetsScenesHomepageHomepage = 3,
    AssetsScenesLevelplayerLevelplayer = 4,
    AssetsScenesLoomeditorEditorentry = 5,
    AssetsScenesLoomeditorLoomeditor = 6,
    AssetsScenesStandaloneterraineditorTerraineditormain = 7,
    AssetsScenesLoomeditorArcadeproxy = 8,
    AssetsScenesStandaloneterraineditorAssetpreviewer = 9,
    AssetsScenesArcadeArcademaplauncher = 10,
    AssetsScenesArcadeArcade = 11,
    AssetsScenesLoomeditorUipreviewer = 12,
    AssetsScenesLoomeditorUnitpreviewer = 13,
  };

  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  bool IsInitialized() const noexcept { return m_initialized; }

  // "FIRSTRUN" 1, "COLDSTART" 2, "WARMSTART" 3, "HOTSTART" 4, "INTERLEVEL" 5 (after upper-casing),
  // anything else 0. A missing name throws std::invalid_argument.
  std::uint64_t StartRecordingLoadingTime(std::optional<std::string_view> loadingStateName);
  // Missing metadata records with state 0 and source 0.
  std::uint64_t StartRecordingLoadingTime(std::optional<Platform::LoadingTimeMetadata> loadingMetadata);
  void StopRecordingLoadingTime(std::uint64_t handle);

  static std::int32_t LoadingState(std::string_view loadingStateName);
  // The scene value of a scene by its name in the build's scene list; Invalid for any other.
  static Scene SceneOf(std::string_view sceneName);

  // The tuner's messages: the fidelity parameters (never set: they keep their default) and the
  // annotation of the latest recording (its scene).
  const ::vorn::brackmoor::proto::FidelityParams& FidelityParams() const noexcept { return m_fidelityParams; }
  const ::vorn::brackmoor::proto::Annotation& Annotation() const noexcept { return m_annotation; }

 private:
  bool m_initialized = false;
  ::vorn::brackmoor::proto::FidelityParams m_fidelityParams;
  ::vorn::brackmoor::proto::Annotation m_annotation;
};

}  // namespace VORN::BrackMoor
