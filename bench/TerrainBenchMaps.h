#pragma once
// The generated tile maps the terrain benchmarks build on: raised plateaus in a checkerboard of
// 8 x 8 point blocks with cliffs between them, every fourth point of a plateau's rim a ramp, the
// layers painted in stripes.

#include <vector>

#include "Terrain/TileMap/TerrainData.h"

namespace VORN::Bench {

namespace TD = ZQ::TerrainData;

// Five profile curves, each a gentle S from (0, 0, 0) to (1, 0, 1).
inline std::vector<TD::BezierSplineData> Curves() {
  TD::BezierSplineData curve;
  TD::BezierPointData start, end;
  start.LocalRotation = end.LocalRotation = {0.0f, 0.0f, 0.0f, 1.0f};
  start.LocalScale = end.LocalScale = {1.0f, 1.0f, 1.0f};
  end.LocalPosition = {1.0f, 0.0f, 1.0f};
  start.FollowingControlPointLocalPosition = {0.5f, 0.0f, 0.0f};
  start.PrecedingControlPointLocalPosition = {-0.5f, 0.0f, 0.0f};
  end.PrecedingControlPointLocalPosition = {0.0f, 0.0f, -0.5f};
  end.FollowingControlPointLocalPosition = {0.0f, 0.0f, 0.5f};
  curve.EndPoints = {start, end};
  return std::vector<TD::BezierSplineData>(5, curve);
}

// A side x side control-point map of plateaus one step up (none with `flat`: flat tiles only).
inline TD::TileMapDataContainer PlateauMap(int side, bool flat = false) {
  TD::TileMapDataContainer data;
  data.MapWidth = data.MapHeight = side;
  data.TileSize = 1.0f;
  data.MapYScale = 1.0f;
  data.SubdivLevel = 3;
  data.SpListData = Curves();
  data.CtrlPtsData.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
  for (int col = 0; col < side; ++col) {
    for (int row = 0; row < side; ++row) {
      TD::CtrlPtData& point = data.CtrlPtsData[static_cast<std::size_t>(row + col * side)];
      const bool raised = !flat && ((col / 8) + (row / 8)) % 2 == 1;
      point.Position = {static_cast<float>(col), raised ? 1.0f : 0.0f, static_cast<float>(row)};
      point.IsRamp = raised && (col % 8 == 0 || row % 8 == 0) && (col + row) % 4 == 0;
      point.TileSetId = 0;
      point.TextureValue = {1, (col / 5) % 2, (row / 7) % 2, 0};
      point.TextureVariation = {0, col % 4, row % 4, 0};
    }
  }
  return data;
}

}  // namespace VORN::Bench
