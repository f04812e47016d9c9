/*
 * Start-up adopts or builds the character renderer and keeps a raw pointer to it, while a scene
 * component owns it. PlayAnimation goes through that pointer once it has found the component still
 * there. Without a renderer start-up still completes, and clips are skipped.
 */
#include "Shell/Services/NPCManager.h"

#include <exception>

#include "Shell/Services/UISoundManager.h"

namespace VORN::BrackMoor {

NPCManager::RendererFactory& NPCManager::Factory() {
  static RendererFactory factory;
  return factory;
}

Platform::Routine NPCManager::Initialize(ProgressCallback progressCallback) {
  EnsureRenderer();
  if (progressCallback) progressCallback(1.0f);
  co_return;
}

void NPCManager::EnsureRenderer() {
  if (m_gpuAnimationManager != nullptr) return;
  if (GpuAnimationHost* existing = World().FindComponent<GpuAnimationHost>(); existing != nullptr && existing->Manager) {
    m_gpuAnimationManager = existing->Manager.get();
    m_rendererObject = existing->Object();
    return;
  }
  if (!Factory()) return;
  std::unique_ptr<ZQ_AnimationSystem::GpuAnimationManager> manager = Factory()();
  if (!manager) return;
  // Init runs before the scene object is made, so a failure leaves no empty object behind; the
  // pointer stays null and a later Initialize tries again.
  try {
    manager->Init();
  } catch (const std::exception& failure) {
    Platform::Log::Error(std::string("The home page's character renderer could not start: ") + failure.what());
    return;
  }
  const Platform::SceneObjectId object = World().CreateObject(std::string(RendererObjectName));
  GpuAnimationHost& host = World().AddComponent<GpuAnimationHost>(object, std::move(manager));
  World().DontDestroyOnLoad(object);
  // `manager` was moved from above, so the pointer must come from the host.
  m_gpuAnimationManager = host.Manager.get();
  m_rendererObject = object;
}

void NPCManager::PlayAnimation(std::int32_t npcId, const std::string& clipName) {
  // The characters move only while sound is on, as the sound setting also stands for liveliness.
  if (!UISoundManager::IsSoundAllowed() || m_gpuAnimationManager == nullptr) return;
  // The renderer outlives scene loads, but a host destroyed on its own leaves it behind.
  if (World().GetComponent<GpuAnimationHost>(m_rendererObject) == nullptr) {
    // Null also lets EnsureRenderer, which returns early on a set pointer, find or build another.
    m_gpuAnimationManager = nullptr;
    return;
  }
  m_gpuAnimationManager->PlayClip(npcId, clipName);
}

}  // namespace VORN::BrackMoor
