#pragma once
// The two small data types of the prop-placement tools: the brush settings and a prop category.
// Neither has behaviour of its own; the values in the comments are the initial ones, every other
// member starts at zero, false or none.

#include <cstdint>
#include <string>
#include <vector>

#include "Terrain/Editing/PropItem.h"
#include "platform/host/HostMath.h"

namespace VORN::TerrainEditor {

struct PropCollection;

struct BrushSetting {
  enum class BRUSHMODE : std::int32_t { Paint = 0, Precise = 1, Erase = 2, Selection = 3, Linear = 4 };
  enum class MOUSESTATE : std::int32_t { Idel = 0, Mousedown = 1, Mousedrage = 2 };
  enum class SNAPOPTION : std::int32_t { None = 0, Grid = 1, ObjectCorner = 2, ObjectBorder = 3 };

  MOUSESTATE Mousestate = MOUSESTATE::Idel;
  BRUSHMODE Brushmode = BRUSHMODE::Paint;
  SNAPOPTION Snapping = SNAPOPTION::None;
  Platform::Vector3 TerrainNormal;
  float Radius = 0.5f;  // half the side of the square the brush selects, world units
  float RectSize = 0.3f;
  float InitialRotation = 0.0f;
  float InitialScale = 1.0f;
  bool RandomSize = false;
  bool RandomRotation = false;
  float MinScale = 0.7f;
  float MaxScale = 1.5f;
  float MinRotation = 0.0f;
  float MaxRotation = 360.0f;
  float m_currentSizeVariation = 1.0f;
  float m_currentRotationVariation = 0.0f;
  bool ShowGizmos = true;
  bool UseAutoBoxSize = false;
  float AutoBoxSizeHeight = 0.3f;
  bool OffsetLayer = false;
  float OffsetLayerHeight = 1.0f;
  bool IgnoreCollider = false;
  Platform::Host::Ray m_ray;
  std::int32_t TargetLayer = 0;
  std::int32_t CastLayers = 0;
  bool IsInit = false;
  Platform::Host::Matrix4 m_mat;
  float GridSize = 0.5f;
  Platform::Vector3 GridOrigin{0.0f, 0.0f, 0.0f};
  Platform::Vector2 m_originMouse;
  float m_originRotation = 0.0f;
  float SectionHeight = 0.2f;
  bool ValidPlacement = false;

  // The brush's own transform: where it stands on the ground (world units) and its
  // local-to-world matrix, which a placement multiplies its offset by.
  Platform::Vector3 Position;
  Platform::Host::Matrix4 LocalToWorld;
  // The props picked as one group; null when none.
  PropCollection* MultiSelection = nullptr;
};

// A prop category of the brush palette.
struct Category {
  std::string Name;
  std::vector<PropItem> SourceItems;
};

}  // namespace VORN::TerrainEditor
