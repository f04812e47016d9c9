#pragma once
// Prop templates as the level's props are stamped from them, and the seam through which they are
// loaded: the asset side reads the glTF template of an address; tests hand in fakes.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/routines/Routine.h"
#include "platform/types/Vector.h"

namespace VORN::TileSystem {

// The render layer whose props stay individually movable instead of being static-batched.
inline constexpr const char* DynamicRenderLayer = "dynamic";
inline constexpr const char* PropsRenderLayer = "props";

struct PropTemplateAsset {
  std::string Name;                             // names the copies
  std::string RenderLayer = PropsRenderLayer;  // the copies' render layer
  // The vertices of the template's first mesh in its own space (what a navmesh cut is shaped by);
  // empty when it has none.
  std::vector<Platform::Vector3> MeshVertices;
  std::shared_ptr<const void> Drawable;  // what the presentation draws; none headless
};

using PropTemplate = std::shared_ptr<const PropTemplateAsset>;

// Loads templates by address as one batch: the routine reports every address by its index in the
// list, in list order, with its template or with null when there is none, and ends once all are
// reported. An address the routine never reports counts as not found.
using PropTemplateLoader = std::function<Platform::Routine(
    std::vector<std::string> addresses, std::function<void(std::size_t index, PropTemplate found)> report)>;

}  // namespace VORN::TileSystem
