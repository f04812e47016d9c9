#pragma once
// One prop as the prop-editing operations hold it: its template, where it stands, its footprint
// and the record values the terrain text keeps for it.

#include <cstdint>
#include <string>

#include "platform/host/HostMath.h"

namespace VORN::TerrainEditor {

struct PropItem {
  std::string SourcePrefab;  // the template's address (an entry of PrefabsPath); empty: none
  Platform::Vector3 Position;
  Platform::Quaternion Rotation = Platform::Host::Identity;
  Platform::Vector3 Scale{1.0f, 1.0f, 1.0f};
  Platform::Vector2 BoxSize;       // footprint half extents: x along x, y along z
  Platform::Host::Matrix4 Matrix;  // the placement as written to the text's MatrixData
  std::int32_t PropsId = -1;       // index of the template in the editor's Prefabs
  std::string SourceCategory;      // the brush category's name; empty: none
  std::int32_t IdInCatogory = 0;
  std::int32_t Layer = 0;  // the prop layer (PropLayers)
  std::string Tag;         // the prop's tag (PropTags); empty: none
  // The placed copy's local scale along x, as the scene would hold it; a footprint follows scale
  // changes relative to it.
  float InstanceScaleX = 1.0f;
};

}  // namespace VORN::TerrainEditor
