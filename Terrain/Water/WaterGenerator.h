#pragma once
// One water body: from a water level and a pick location on the control-point grid, the basin's
// control points (flood-filled below the level), its tiles and region, a vertex grid of 8 x 8
// cells per tile over the region at the water level with each basin vertex's depth measured by a
// downward ray onto the ground, and the adaptive mesh of QuadTreeMesh. Positions are in grid
// units (one unit per tile edge), local to the body; the map's tile size is not applied.
//
// The ground is a seam: any ray cast with a layer filter (TerrainGround casts onto the tile
// meshes). The material is data the host resolves: a body drawn with a material it was given, or
// one waiting for the host to load `materialToLoad` and hand it over.
//
// Main thread only; presentation only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Terrain/TileMap/TerrainLimits.h"
#include "Terrain/TileMap/TileMap.h"
#include "Terrain/Water/QuadTreeMesh.h"
#include "platform/host/HostMath.h"
#include "platform/host/Material.h"
#include "platform/host/Mesh.h"

namespace VORN::WaterMesh {

// Casts `ray` up to `maxDistance` against the colliders on the layers of `layerMask` and gives the
// nearest hit point; false when nothing is hit.
using GroundRayCast = std::function<bool(const Platform::Host::Ray& ray, float maxDistance, std::uint32_t layerMask,
                                         Vector3& hitPoint)>;

// The mask of every layer.
inline constexpr std::uint32_t AllLayers = 0xFFFFFFFFu;
// The mask of one layer number (0..31); a number outside that range (a layer the host does not
// know) selects no layer.
constexpr std::uint32_t LayerMask(std::int32_t layer) {
  return layer >= 0 && layer < 32 ? 1u << static_cast<std::uint32_t>(layer) : 0u;
}

// An integer rectangle in control-point units.
struct RectInt {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const RectInt&, const RectInt&) = default;
};

// What the body is drawn with.
struct WaterRenderer {
  std::optional<Platform::Host::Material> material;  // none yet: the body is drawn without one
  std::string materialToLoad;                        // an address the host is asked to load; empty: none
};

class WaterGenerator {
 public:
  // The material asset loaded when a body is given none.
  static constexpr std::string_view DefaultMaterialAddress = "Assets/Bundles/Terrain/Materials/water.mat";
  static constexpr std::int32_t SubdivLevel = 3;  // 2^3 = 8 cells per tile edge
  static constexpr std::int32_t MaxTreeDepth = 3;
  // The most vertices a body's grid may have (TerrainLimits.h). A larger one is refused before
  // anything is allocated.
  static constexpr std::int64_t MaxGridVertices = TileSystem::MaxWaterGridVertices;
  // The depth ray: cast straight down from this height above the water level, this far.
  static constexpr float RayStartAbove = 10.0f;
  static constexpr float RayLength = 15.0f;
  static constexpr float RayOffset = 0.005f;

  float waterLevel = -0.5f;
  std::optional<Platform::Host::Material> Mat;
  WaterRenderer meshRender;
  // The mesh shown (the mesh holder's) and the last one built; the same mesh after a build.
  std::shared_ptr<const Platform::Host::MeshData> meshFilter;
  std::shared_ptr<const Platform::Host::MeshData> m_generatedWaterMesh;
  VertexGrid vts;
  std::set<std::int32_t> usedTileIds;
  RectInt region;
  const TileSystem::TileMapGenerator* m_tilemap = nullptr;
  GroundRayCast ground;                   // null: nothing is ever hit
  std::uint32_t groundLayerMask = AllLayers;  // the layers the depth ray sees
  // Grid vertices the bodies of one build may still bake together (MaxWaterGridVerticesInAll),
  // shared by the manager's generators; null: only this body's own bound.
  std::int64_t* gridVerticesLeft = nullptr;
  bool isInit = false;
  bool showGizmo = false;

  // Keeps `mat` (when given) and, when the renderer has no material yet, gives it `Mat` or asks
  // for DefaultMaterialAddress.
  void Init(const Platform::Host::Material* mat);
  // The host's loaded material for `materialToLoad`.
  void AssignLoadedMaterial(Platform::Host::Material material);

  // Builds the body's mesh from a pick location (x column, y row). Nothing without a tile map.
  // A pick location that is not a number or lies off the map, or a basin whose grid would exceed
  // MaxGridVertices (or the vertices left of `gridVerticesLeft`, which a build takes from), gives
  // an empty mesh and false with the reason in `error`; a pick location on
  // dry ground gives an empty mesh and true.
  bool GenerateWaterMesh(Vector2 controlPtLoc, std::string* error = nullptr);

  // ---- The steps of GenerateWaterMesh ----
  // The basin's control points (flood fill), then `usedTileIds` and `region`.
  void GetRegion(float level, std::int32_t x, std::int32_t y);
  // Breadth-first from (x, y) over the control points strictly below `level`; `recorded` (one
  // entry per control point) marks them and the list gives them in the order found.
  static std::vector<std::pair<std::int32_t, std::int32_t>> FloodFill(std::vector<bool>& recorded, float level,
                                                                      const std::vector<TileSystem::ControlPoint>& ctrlPts,
                                                                      std::int32_t x, std::int32_t y,
                                                                      std::int32_t mapWidth, std::int32_t mapHeight);
  // The vertex grid over `rect`, (W * 2^subdiv + 1) x (H * 2^subdiv + 1) vertices, with each
  // vertex's validity and depth. `tilesPerColumn` is the tile map's mapHeight - 1.
  void BakeVerts(const RectInt& rect, std::int32_t subdivLevel, std::int32_t tilesPerColumn, float level);
  // Whether a tile of the basin has `vert` on its boundary or inside.
  bool CheckVertValidation(const Vertex& vert, std::int32_t tilesPerColumn) const;
  // The depth under `vert` from one ray on the layers of `layerMask`.
  void BakeOneVertDepth(Vertex& vert, std::uint32_t layerMask, float level) const;

  // Forgets the shown and the built mesh.
  void Destroy();

 private:
  std::vector<bool> m_usedTiles;  // usedTileIds as one flag per tile of the map
};

}  // namespace VORN::WaterMesh
