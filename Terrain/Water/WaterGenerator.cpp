/*
 * Turns a pick location and a water level into the mesh of one water body. GenerateWaterMesh runs
 * its steps in a fixed order: GetRegion flood-fills the wet control points and derives the tiles
 * and rectangle they touch, BakeVerts lays a fine vertex grid over that rectangle, and
 * QuadTreeMesh makes the mesh from the grid. The tile set links the steps, since
 * CheckVertValidation reads its flag form to decide which vertices belong to the basin. Size
 * limits are tested between the region and the bake, before the grid is allocated.
 */
#include "Terrain/Water/WaterGenerator.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <sstream>
#include <utility>

namespace VORN::WaterMesh {

using Platform::Host::Material;
using Platform::Host::MeshData;
using Platform::Host::Ray;

void WaterGenerator::Init(const Material* mat) {
  if (mat != nullptr) Mat = *mat;
  if (!meshRender.material) {
    if (Mat) {
      meshRender.material = Mat;
      meshRender.materialToLoad.clear();
    } else {
      meshRender.materialToLoad = std::string(DefaultMaterialAddress);
    }
  }
  isInit = true;
}

void WaterGenerator::AssignLoadedMaterial(Material material) {
  meshRender.material = std::move(material);
  meshRender.materialToLoad.clear();
}

void WaterGenerator::Destroy() {
  meshFilter.reset();
  m_generatedWaterMesh.reset();
}

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

std::string Describe(Vector2 p) {
  std::ostringstream out;
  out << '(' << p.x << ", " << p.y << ')';
  return out.str();
}

}  // namespace

bool WaterGenerator::GenerateWaterMesh(Vector2 pick, std::string* error) {
  // Without a map the call counts as a success and returns before the clearing below, so an
  // earlier mesh stays in place.
  if (m_tilemap == nullptr) return true;
  const TileSystem::TileMapGenerator& map = *m_tilemap;
  // Shown empty until the new mesh is built, so a refused body never shows an old one.
  vts = VertexGrid();
  usedTileIds.clear();
  region = RectInt();
  auto empty = std::make_shared<const MeshData>();
  m_generatedWaterMesh = empty;
  meshFilter = empty;

  // The start cell is the pick location truncated; it must name a control point of the map (a
  // location off the map would also make the region's arithmetic overflow).
  const double tx = std::trunc(static_cast<double>(pick.x));
  const double ty = std::trunc(static_cast<double>(pick.y));
  // Truncation turns -0.4 into -0.0, which is not below zero, so such a pick names column or row
  // 0, while -1.0 is refused. The finite test also keeps NaN and infinity from the integer casts
  // below.
  if (!std::isfinite(tx) || !std::isfinite(ty) || tx < 0.0 || ty < 0.0 || tx >= map.mapWidth || ty >= map.mapHeight) {
    SetError(error, "the pick location " + Describe(pick) + " lies outside the " + std::to_string(map.mapWidth) +
                        " x " + std::to_string(map.mapHeight) + " control points of the map");
    return false;
  }
  GetRegion(waterLevel, static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty));

  const std::int64_t cells = std::int64_t{1} << SubdivLevel;
  // Each side has one vertex more than it has cells: 10 x 6 tiles at 8 cells give 81 x 49 = 3969.
  // The product is formed in 64 bits because it can pass the 32-bit range before the limit is
  // tested.
  const std::int64_t vertices = (std::int64_t{region.width} * cells + 1) * (std::int64_t{region.height} * cells + 1);
  if (vertices > MaxGridVertices) {
    SetError(error, "the basin's region of " + std::to_string(region.width) + " x " + std::to_string(region.height) +
                        " tiles needs a grid of " + std::to_string(vertices) + " vertices, more than " +
                        std::to_string(MaxGridVertices) + " (MaxWaterGridVertices)");
    usedTileIds.clear();
    m_usedTiles.clear();
    return false;
  }
  // This return comes before the shared budget is charged, so a dry body costs the others nothing.
  // A map one control point wide has no tiles, so its set is empty as well.
  if (usedTileIds.empty()) return true;  // dry ground: nothing below the level
  if (gridVerticesLeft != nullptr) {
    if (vertices > *gridVerticesLeft) {
      SetError(error, "the basin needs a grid of " + std::to_string(vertices) + " vertices, and the level's water bodies " +
                          "may have " + std::to_string(TileSystem::MaxWaterGridVerticesInAll) +
                          " in all (MaxWaterGridVerticesInAll)");
      usedTileIds.clear();
      m_usedTiles.clear();
      return false;
    }
    *gridVerticesLeft -= vertices;
  }

  BakeVerts(region, SubdivLevel, map.mapHeight - 1, waterLevel);
  QuadTreeMesh tree(vts, MaxTreeDepth);
  auto mesh = std::make_shared<const MeshData>(tree.GenerateMesh());
  m_generatedWaterMesh = mesh;
  meshFilter = mesh;
  return true;
}

std::vector<std::pair<std::int32_t, std::int32_t>> WaterGenerator::FloodFill(
    std::vector<bool>& recorded, float level, const std::vector<TileSystem::ControlPoint>& ctrlPts, std::int32_t x,
    std::int32_t y, std::int32_t mapWidth, std::int32_t mapHeight) {
  std::vector<std::pair<std::int32_t, std::int32_t>> found;
  const std::int64_t count = std::int64_t{mapWidth} * mapHeight;
  if (mapWidth <= 0 || mapHeight <= 0 || static_cast<std::int64_t>(ctrlPts.size()) < count) return found;
  recorded.assign(static_cast<std::size_t>(count), false);
  std::deque<std::pair<std::int32_t, std::int32_t>> queue;
  queue.emplace_back(x, y);
  while (!queue.empty()) {
    const auto [cx, cy] = queue.front();
    queue.pop_front();
    if (cx < 0 || cy < 0 || cx >= mapWidth || cy >= mapHeight) continue;
    // Control points are stored column by column: with mapHeight 5, point (2, 3) has index 3 + 2 *
    // 5 = 13.
    const auto index = static_cast<std::size_t>(cy) + static_cast<std::size_t>(cx) * static_cast<std::size_t>(mapHeight);
    // The flag is tested on taking a point from the queue, so one queued by several neighbours is
    // recorded once. The negated comparison also treats a NaN height as dry.
    if (recorded[index] || !(ctrlPts[index].height < level)) continue;
    recorded[index] = true;
    found.emplace_back(cx, cy);
    queue.emplace_back(cx + 1, cy);
    queue.emplace_back(cx, cy + 1);
    queue.emplace_back(cx - 1, cy);
    queue.emplace_back(cx, cy - 1);
  }
  return found;
}

void WaterGenerator::GetRegion(float level, std::int32_t x, std::int32_t y) {
  const TileSystem::TileMapGenerator& map = *m_tilemap;
  const std::int32_t w = map.mapWidth, h = map.mapHeight;
  std::vector<bool> recorded;
  const auto points = FloodFill(recorded, level, map.ctrlPts, x, y, w, h);

  // The rectangle starts as 2 x 2 units at the pick and can only grow, so it may cover more than
  // the basin's tiles. One wet point (3, 4) on a large map gives x 2..5 and y 3..6, although it
  // touches four tiles.
  std::int32_t xMin = x, yMin = y, xMax = x + 2, yMax = y + 2;
  usedTileIds.clear();
  const std::int32_t tilesPerColumn = h - 1;
  const auto tile = [&](std::int32_t col, std::int32_t row) { usedTileIds.insert(row + col * tilesPerColumn); };
  for (const auto& [col, row] : points) {
    xMin = std::min(xMin, std::max(0, col - 1));
    xMax = std::max(xMax, std::min(w, col + 1));
    yMin = std::min(yMin, std::max(0, row - 1));
    yMax = std::max(yMax, std::min(h, row + 1));
    if (col > 0 && row > 0) tile(col - 1, row - 1);
    if (col > 0 && row < h - 1) tile(col - 1, row);
    if (col < w - 1 && row > 0) tile(col, row - 1);
    if (col < w - 1 && row < h - 1) tile(col, row);
  }
  region = {xMin, yMin, xMax - xMin, yMax - yMin};
  m_usedTiles.assign(static_cast<std::size_t>(std::max(w - 1, 0)) * static_cast<std::size_t>(std::max(h - 1, 0)), false);
  for (std::int32_t id : usedTileIds) m_usedTiles[static_cast<std::size_t>(id)] = true;
}

void WaterGenerator::BakeVerts(const RectInt& rect, std::int32_t subdivLevel, std::int32_t tilesPerColumn, float level) {
  const std::int32_t cells = 1 << subdivLevel;
  const float step = static_cast<float>(cells);
  const std::int32_t width = rect.width * cells + 1, height = rect.height * cells + 1;
  vts = VertexGrid(width, height);
  for (std::int32_t i = 0; i < width; ++i) {
    for (std::int32_t j = 0; j < height; ++j) {
      Vertex& v = vts.At(i, j);
      // Dividing by a power of two keeps whole tile edges exact, which CheckVertValidation's
      // equality tests rely on. For rect.x = 2, width 3 and 8 cells, i = 12 gives u = 1.5,
      // position 3.5 and texture coordinate 0.5.
      const float u = static_cast<float>(i) / step, w = static_cast<float>(j) / step;
      v.position = {static_cast<float>(rect.x) + u, level, static_cast<float>(rect.y) + w};
      v.uv = {rect.width > 0 ? u / static_cast<float>(rect.width) : 0.0f,
              rect.height > 0 ? w / static_cast<float>(rect.height) : 0.0f};
      v.isValid = CheckVertValidation(v, tilesPerColumn);
      if (v.isValid) BakeOneVertDepth(v, groundLayerMask, level);
    }
  }
}

bool WaterGenerator::CheckVertValidation(const Vertex& vert, std::int32_t tilesPerColumn) const {
  if (m_tilemap == nullptr || tilesPerColumn <= 0) return false;
  const std::int32_t tileColumns = m_tilemap->mapWidth - 1;
  const float x = vert.position.x, z = vert.position.z;
  const float fx = std::floor(x), fz = std::floor(z);
  // Grid positions stay within a capped region inside the map's range, so they fit an int.
  const auto col = static_cast<std::int32_t>(fx), row = static_cast<std::int32_t>(fz);
  const auto basin = [&](std::int32_t c, std::int32_t r) {
    if (c < 0 || r < 0 || c >= tileColumns || r >= tilesPerColumn) return false;
    const auto id = static_cast<std::size_t>(r) + static_cast<std::size_t>(c) * static_cast<std::size_t>(tilesPerColumn);
    return id < m_usedTiles.size() && m_usedTiles[id];
  };
  // A vertex on a tile edge belongs to both neighbours, and one on a corner to four tiles. At
  // (4.0, 2.5) the tiles (4, 2) and (3, 2) are tried; one in the basin is enough.
  const bool wholeX = fx == x, wholeZ = fz == z;
  return basin(col, row) || (wholeX && basin(col - 1, row)) || (wholeZ && basin(col, row - 1)) ||
         (wholeX && wholeZ && basin(col - 1, row - 1));
}

// Depth is negative where the ground lies below the water: at level -0.5, ground at -2 gives -1.5.
// A miss, or no ray cast at all, counts as ground at height -1, so the same level gives -0.5.
void WaterGenerator::BakeOneVertDepth(Vertex& vert, std::uint32_t layerMask, float level) const {
  const Ray ray{{vert.position.x + RayOffset, level + RayStartAbove, vert.position.z + RayOffset}, {0.0f, -1.0f, 0.0f}};
  Vector3 hit;
  if (ground && ground(ray, RayLength, layerMask, hit))
    vert.depth = hit.y - level;
  else
    vert.depth = -1.0f - level;
}

}  // namespace VORN::WaterMesh
