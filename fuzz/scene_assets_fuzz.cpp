// The prop-template and sprite file readers: arbitrary bytes either are refused with a
// SceneAssetError naming the place, or read into a template whose every node stays within the
// depth and size limits and whose every renderer has between one and the most materials.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Animation/Props/SceneAssets.h"

namespace {

using namespace VORN::ZQ_AnimationSystem;

std::size_t Check(const PropTemplateNode& node, int depth) {
  if (depth > MaxTemplateDepth || node.Name.empty()) __builtin_trap();
  if (node.MeshRenderer && (node.MeshRenderer->Materials.empty() || node.MeshRenderer->Materials.size() > MaxRendererMaterials)) {
    __builtin_trap();
  }
  std::size_t count = 1;
  for (const PropTemplateNode& child : node.Children) count += Check(child, depth + 1);
  return count;
}

template <class Read>
void Try(Read read) {
  try {
    read();
  } catch (const SceneAssetError& e) {
    if (std::string(e.what()).empty()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Try([&] {
    const auto prop = std::static_pointer_cast<PropTemplate>(PropTemplate::FromFile(text));
    if (Check(prop->Root, 1) > MaxTemplateNodes) __builtin_trap();
  });
  Try([&] { SpriteAsset::FromFile(text); });
  Try([&] { SpriteAtlasAsset::FromFile(text); });
  Try([&] {
    const auto animated = std::static_pointer_cast<AnimatedSpriteTemplate>(AnimatedSpriteTemplate::FromFile(text));
    for (const AnimatedSpriteStateDescription& state : animated->States) {
      if (state.Frames < 1 || state.Frames > animated->Columns * animated->Rows) __builtin_trap();
    }
  });
  return 0;
}
