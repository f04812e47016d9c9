#pragma once
// NPCManager: the kernel's service for the home page's animated characters. It makes sure an
// instanced-animation renderer exists (one found among the loaded scenes, else a new one on an
// object "VORN Player" kept across scene loads) and lets the scripts play the characters' clips
// while sound is allowed. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Animation/Gpu/GpuAnimationManager.h"
#include "Shell/Services/TamsoSingleton.h"

namespace VORN::BrackMoor {

// The scene component that owns an instanced-animation manager.
class GpuAnimationHost final : public Platform::SceneComponent {
 public:
  explicit GpuAnimationHost(std::unique_ptr<ZQ_AnimationSystem::GpuAnimationManager> manager) : Manager(std::move(manager)) {}
  std::unique_ptr<ZQ_AnimationSystem::GpuAnimationManager> Manager;
};

class NPCManager final : public TamsoSingleton<NPCManager> {
 public:
  static constexpr std::string_view Name = "NPCManager";
  static constexpr std::string_view RendererObjectName = "VORN Player";

  struct NPC {
    std::int32_t AnimatorId = 0;
    Platform::SceneObjectId NpcContainer;
    std::function<void()> m_clickCallback;
  };

  Platform::Routine Initialize(ProgressCallback progressCallback) override;
  float LoadingWeight() const override { return 1.0f; }

  void PlayAnimation(std::int32_t npcId, const std::string& clipName);
  // Take a sound path and have no effect.
  void LoadSound(std::string_view) {}
  void PlaySound(std::string_view) {}
  NPC AddNpc(std::string_view) { return NPC{}; }
  bool RemoveNpc(std::int32_t) { return true; }

  ZQ_AnimationSystem::GpuAnimationManager* Renderer() const noexcept { return m_gpuAnimationManager; }

  // Makes the renderer when none is found: a manager over the host's renderer and frame time.
  // None when the app has no renderer (headless without drawing).
  using RendererFactory = std::function<std::unique_ptr<ZQ_AnimationSystem::GpuAnimationManager>()>;
  static void SetRendererFactory(RendererFactory factory) { Factory() = std::move(factory); }

 private:
  static RendererFactory& Factory();
  void EnsureRenderer();

  ZQ_AnimationSystem::GpuAnimationManager* m_gpuAnimationManager = nullptr;
  Platform::SceneObjectId m_rendererObject;
  std::map<std::int32_t, NPC> m_activeNpcs;
};

}  // namespace VORN::BrackMoor
