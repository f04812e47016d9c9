#pragma once
// The asset folder and catalogue of the prop and sprite manager tests: files written into a
// scratch folder, listed in the catalogue, loaded by a routine pumped a frame at a time, and the
// draws one call submits to the recording renderer.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Animation/Gpu/AnimationAssets.h"
#include "Animation/Props/SceneAssets.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/recording/RecordingBackend.h"
#include "platform/prefs/PersistentData.h"
#include "platform/routines/Routine.h"

namespace VORN::ZQ_AnimationSystem::Testing {

class UnitAssetFolder {
 public:
  UnitAssetFolder() : m_catalog(m_folder.Path()) {
    VivideUtil::Reinitialize();
    RegisterSceneAssetTypes();
    RegisterGpuAnimationAssetTypes();
  }
  ~UnitAssetFolder() { VivideUtil::Reinitialize(); }
  UnitAssetFolder(const UnitAssetFolder&) = delete;
  UnitAssetFolder& operator=(const UnitAssetFolder&) = delete;

  void Write(std::string_view name, std::string_view text) const { m_folder.WriteFile(name, text); }
  void List(std::string_view catalogueJson) { m_catalog.AddFromJson(catalogueJson); }

  // Runs `routine` to its end, pumping the catalogue before it once a frame.
  void Run(Platform::Routine routine) {
    Platform::RoutineRunner runner;
    runner.Start(std::move(routine));
    for (int frame = 0; frame < 50 && runner.RunningCount() > 0; ++frame) {
      m_catalog.Pump();
      runner.Pump();
    }
    ASSERT_EQ(runner.RunningCount(), 0u) << "the loading routine did not end";
  }

  const std::vector<std::string>& StartedLoads() const { return m_catalog.StartedLoads(); }

  // The draws `render` submits to `renderer`.
  template <class Render>
  static std::vector<Platform::Host::ModelDraw> Frame(Platform::Host::RecordingRenderer& renderer, Render&& render) {
    renderer.DiscardModelDraws();
    render();
    const auto draws = renderer.QueuedModelDraws();
    return {draws.begin(), draws.end()};
  }

 private:
  Platform::ScopedDataFolder m_folder;
  Platform::AssetCatalog m_catalog;
  Platform::ScopedAssetCatalog m_current{m_catalog};
};

}  // namespace VORN::ZQ_AnimationSystem::Testing
