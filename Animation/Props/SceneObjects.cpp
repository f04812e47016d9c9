/*
 * Keeps nodes in a tree under one root, which owns them, and in a flat list of plain pointers
 * beside it; also loads the model catalogue on first need.
 */
#include "Animation/Props/SceneObjects.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "math/Utilities/VivideUtil.h"

namespace VORN::ZQ_AnimationSystem {

SceneNode& SceneObjects::Add(std::unique_ptr<SceneNode> node) {
  SceneNode& added = m_root.AddChild(std::move(node));
  m_listed.push_back(&added);
  return added;
}

void SceneObjects::Destroy(SceneNode* node) {
  std::erase(m_listed, node);
  // The returned owner is dropped at once, which destroys the node with its children.
  m_root.RemoveChild(node);
}

Platform::Routine LoadModelCatalogue(std::shared_ptr<const AnimationModelCollection>& catalogue) {
  if (catalogue) co_return;
  std::shared_ptr<AnimationModelCollection> loaded;
  co_await VivideUtil::LoadAsset<AnimationModelCollection>(
      std::string(AnimationModelCollection::AssetPath),
      [&loaded](std::shared_ptr<AnimationModelCollection> asset) { loaded = std::move(asset); });
  if (!loaded) {
    throw std::runtime_error("Failed to load the model catalogue at " + std::string(AnimationModelCollection::AssetPath));
  }
  // Set only after a successful load, so a failed one leaves it empty and can be tried again.
  catalogue = std::move(loaded);
}

}  // namespace VORN::ZQ_AnimationSystem
