#pragma once
// What the terrain's headless pixel tests share: the plateau map (a raised block of tiles with
// cliff sides built from straight profile curves on a 10 x 10 map) and the pixel checks within
// 1 px of a computed screen point.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "Terrain/Loader/TerrainSeams.h"
#include "platform/host/Image.h"
#include "platform/host/Renderer.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::Terrain::Testing {

inline constexpr int PlateauSize = 10;  // control points a side; the plateau stands on points 3..6

inline nlohmann::json Vec(float x, float y, float z) { return {{"X", x}, {"Y", y}, {"Z", z}}; }

// A prop's placement matrix in the terrain text: moved to `at`, unturned and unscaled.
inline nlohmann::json PropMatrix(Platform::Vector3 at) {
  return {{"M00", 1.0}, {"M01", 0.0}, {"M02", 0.0}, {"M03", at.x}, {"M10", 0.0}, {"M11", 1.0}, {"M12", 0.0}, {"M13", at.y},
          {"M20", 0.0}, {"M21", 0.0}, {"M22", 1.0}, {"M23", at.z}, {"M30", 0.0}, {"M31", 0.0}, {"M32", 0.0}, {"M33", 1.0}};
}

// The road data of one straight road along x from `x0` to `x1` at `z`, 0.35 wide either side
// with a thin border.
inline nlohmann::json StraightRoad(float x0, float x1, float z) {
  const nlohmann::json node = {{"Radius", 0.35}, {"ArcRadius", 0.5}, {"IsCurveCenter", false}, {"TexBlend", 0.0}};
  nlohmann::json start = node, end = node;
  start["EIndexList"] = {0};
  end["EIndexList"] = {1};
  return {{"NodesData", {start, end}},
          {"EdgesData",
           {{{"StartNodeIndex", 0}, {"EndNodeIndex", 1}, {"NextEdgeIndex", 1}, {"TwinEdgeIndex", 1}},
            {{"StartNodeIndex", 1}, {"EndNodeIndex", 0}, {"NextEdgeIndex", 0}, {"TwinEdgeIndex", 0}}}},
          {"PtList", {Vec(x0, 0.0f, z), Vec(x1, 0.0f, z)}},
          {"BorderOuter", 0.1},
          {"BorderInner", 0.1},
          {"BorderUvScale", 0.15},
          {"FirstBorderCenterHeight", 0.01},
          {"UseSecondBorder", false},
          {"DisableProjectToTerrain", false}};
}

// The control point's paint: its "TextureValue" and "TextureVariation" (4 layers each).
using PlateauPaint = std::function<void(int col, int row, bool raised, nlohmann::json& value, nlohmann::json& variation)>;

// The plateau's terrain text, its top `height` above the ground, painted by `paint`, with the
// members of `extra` beside the tile map.
inline std::string PlateauText(const PlateauPaint& paint, float height = 1.0f, nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json points = nlohmann::json::array();
  for (int col = 0; col < PlateauSize; ++col) {
    for (int row = 0; row < PlateauSize; ++row) {
      const bool raised = col >= 3 && col <= 6 && row >= 3 && row <= 6;
      nlohmann::json value = {0, 0, 0, 0}, variation = {0, 0, 0, 0};
      if (paint) paint(col, row, raised, value, variation);
      points.push_back({{"Position", Vec(static_cast<float>(col), raised ? height : 0.0f, static_cast<float>(row))},
                        {"TileSetId", 0},
                        {"TextureValue", value},
                        {"TextureVariation", variation}});
    }
  }
  nlohmann::json start = {{"LocalPosition", Vec(0, 0, 0)},
                          {"LocalRotation", {{"X", 0}, {"Y", 0}, {"Z", 0}, {"W", 1}}},
                          {"LocalScale", Vec(1, 1, 1)},
                          {"PrecedingControlPointLocalPosition", Vec(-0.3f, 0, -0.3f)},
                          {"FollowingControlPointLocalPosition", Vec(0.3f, 0, 0.3f)}};
  nlohmann::json end = start;
  end["LocalPosition"] = Vec(1, 0, 1);
  const nlohmann::json curve = {{"EndPoints", {start, end}}};
  nlohmann::json text = std::move(extra);
  text["TileMapData"] = {{"MapWidth", PlateauSize},
                         {"MapHeight", PlateauSize},
                         {"TileSize", 1},
                         {"MapYScale", 1},
                         {"SubdivLevel", 2},
                         {"SpListData", {curve, curve, curve, curve, curve}},
                         {"CtrlPtsData", points}};
  return text.dump();
}

// A store without tile sets and text assets (the tiles are drawn flat); the materials and the
// textures are the test's own.
class NoTileSetStore : public TerrainAssetStore {
 public:
  Platform::Routine LoadTileSet(std::string, std::shared_ptr<const TileSystem::TileSet>& out) override {
    out = nullptr;
    co_return;
  }
  Platform::Routine LoadText(std::string, std::shared_ptr<const std::string>& out) override {
    out = nullptr;
    co_return;
  }
};

// Whether the segment from `a` to `b` meets the box [lo, hi] x [0, top] x [lo, hi] (the plateau
// and its cliffs when lo and hi bound them).
inline bool SegmentCrossesBox(Platform::Vector3 a, Platform::Vector3 b, float lo, float hi, float top) {
  float t0 = 0.0f, t1 = 1.0f;
  const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
  const float mins[3] = {lo, 0.0f, lo}, maxs[3] = {hi, top, hi};
  for (int k = 0; k < 3; ++k) {
    const float d = to[k] - from[k];
    if (std::abs(d) < 1e-9f) {
      if (from[k] < mins[k] || from[k] > maxs[k]) return false;
      continue;
    }
    float u = (mins[k] - from[k]) / d, v = (maxs[k] - from[k]) / d;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

inline std::uint8_t Channel(float value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Whether a pixel within 1 px of screen point (x, y) has `colour` (each channel within `tolerance`).
inline bool ColourNear(const Platform::Host::Image& image, Platform::Vector3 screen, Platform::Host::Color colour, int tolerance = 2) {
  const int cx = static_cast<int>(std::floor(screen.x)), cy = static_cast<int>(std::floor(screen.y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const Platform::Host::Rgba8 p = image.AtScreen(cx + dx, cy + dy);
      if (std::abs(p.r - Channel(colour.r)) <= tolerance && std::abs(p.g - Channel(colour.g)) <= tolerance &&
          std::abs(p.b - Channel(colour.b)) <= tolerance)
        return true;
    }
  }
  return false;
}

inline std::string Describe(const Platform::Host::Image& image, Platform::Vector3 screen) {
  const Platform::Host::Rgba8 p = image.AtScreen(static_cast<int>(screen.x), static_cast<int>(screen.y));
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ") at (" +
         std::to_string(screen.x) + ", " + std::to_string(screen.y) + ")";
}

}  // namespace VORN::Engine::Terrain::Testing
