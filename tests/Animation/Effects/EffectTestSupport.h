#pragma once
// Shared by the effect and beam tests: a recording renderer, a frame clock the test sets, and
// materials served by address like the host's catalogue would, with every address asked for.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Animation/Effects/QuadBatch.h"
#include "platform/device/Device.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/Material.h"
#include "platform/host/recording/RecordingBackend.h"

namespace VORN::ZQ_AnimationSystem::Testing {

// A sprite-sheet material as the effect materials carry it.
inline Platform::Host::Material SheetMaterial(int columns, int rows, float duration, bool looping, bool animated,
                                              const std::string& shader = "Effects/QuadSprite") {
  Platform::Host::Material material(shader);
  material.SetInt("_ColCount", columns);
  material.SetInt("_RowCount", rows);
  material.SetFloat("_Duration", duration);
  material.SetFloat("_Looping", looping ? 1.0f : 0.0f);
  material.SetFloat("_Animated", animated ? 1.0f : 0.0f);
  return material;
}

struct EffectAssets {
  std::map<std::string, Platform::Host::Material> Materials;  // by address
  std::vector<std::string> Requested;                         // every address asked for

  EffectMaterialLoader Loader() {
    return [this](const std::string& address) -> std::optional<Platform::Host::Material> {
      Requested.push_back(address);
      const auto found = Materials.find(address);
      if (found == Materials.end()) return std::nullopt;
      return found->second;
    };
  }
};

// The device facts of a device with or without instanced drawing, in a development build (whose
// engine log is on by default: the tests read its warnings).
inline Platform::DeviceFacts InstancingFacts(bool instancing) {
  Platform::DeviceFacts facts;
  facts.SupportsInstancing = instancing;
  facts.IsDevelopmentBuild = true;
  return facts;
}

// Runs a routine on a runner until it ends (at most `limit` pumps).
inline void RunToEnd(Platform::Routine routine, int limit = 100) {
  Platform::RoutineRunner runner;
  runner.Start(std::move(routine));
  for (int i = 0; i < limit && runner.RunningCount() > 0; ++i) runner.Pump();
}

}  // namespace VORN::ZQ_AnimationSystem::Testing
