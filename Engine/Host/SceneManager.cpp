/*
 * Keeps scene builders by name and owns the one scene built from them. Immediate and requested
 * loads both end in LoadSceneNow, which alone replaces the active scene.
 */
#include "Engine/Host/SceneManager.h"

#include <stdexcept>
#include <utility>

#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

SceneManager::~SceneManager() { m_active.reset(); }

void SceneManager::AddScene(std::string name, Builder builder) { m_builders[std::move(name)] = std::move(builder); }

void SceneManager::LoadSceneNow(const std::string& name) {
  const auto found = m_builders.find(name);
  if (found == m_builders.end() || !found->second) throw std::invalid_argument("No scene is named \"" + name + "\".");
  // A direct load also drops an earlier request, which would otherwise replace this scene at the
  // next frame boundary.
  m_pending.reset();
  // The old scene goes completely before the new one is built: one level host at a time.
  m_active.reset();
  m_activeName.clear();
  m_active = found->second();
  m_activeName = name;
  ++m_loads;
}

void SceneManager::LoadScene(const std::string& name) {
  if (!m_builders.contains(name)) {
    Platform::Log::Error("No scene is named \"" + name + "\": the scene stays.");
    return;
  }
  m_pending = name;
}

bool SceneManager::ApplyPendingLoad() {
  if (!m_pending) return false;
  // Moved into a local because LoadSceneNow resets m_pending, which would destroy a name passed by
  // reference from it.
  const std::string name = std::move(*m_pending);
  m_pending.reset();
  LoadSceneNow(name);
  return true;
}

}  // namespace VORN::Engine::QVBridge
