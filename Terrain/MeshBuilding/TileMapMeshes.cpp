/*
 * Turns a tile map into one combined terrain mesh. UnWrapAndApplyData takes in the map and its
 * curves, empties the patch caches and shapes the edges; Regenerate then picks a patch per tile,
 * builds the tile meshes, colours them and joins them. Patches come from the cliff generator or
 * from the tile sets, which must be added beforehand, and many tiles may share one, so height and
 * rotation are kept on the tile. PostLoading assigns materials and drops the build data, while the
 * combined mesh and its tile ranges stay for TilesOf to cut from.
 */
#include "Terrain/MeshBuilding/TileMapMeshes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "Terrain/TileSets/MeshDataGenerator.h"
#include "platform/geometry/PresentationRandom.h"

namespace VORN::TileSystem {

namespace TD = ZQ::TerrainData;
using Platform::Vector2;
using Platform::Vector3;
using Platform::Geometry::BezierHandleMode;
using Platform::Geometry::BezierPoint;
using Platform::Geometry::BezierSpline;
using Platform::Host::MeshData;

namespace {

std::string TileAt(std::int32_t col, std::int32_t row) {
  return "tile (" + std::to_string(col) + ", " + std::to_string(row) + ")";
}

// The point turned by `quarterTurns` times -90 degrees about the up axis (left-handed, y up),
// exactly: tile rotations are always whole quarter turns.
Vector3 TurnQuarter(Vector3 p, std::int32_t quarterTurns) {
  // The mask wraps any count into 0 to 3, so 5 acts as 1 and -1 as 3. One turn takes (1, y, 0) to
  // (0, y, 1).
  switch (quarterTurns & 3) {
    case 1: return {-p.z, p.y, p.x};
    case 2: return {-p.x, p.y, -p.z};
    case 3: return {p.z, p.y, -p.x};
    default: return p;
  }
}

// A cliff vertex from a profile curve, as the tile sets evaluate it.
Vertex ProfileVertex(const Vertex& start, const Vertex& end, float t, const BezierSpline& spline, float tileSize,
                     bool reverse) {
  return MeshDataGenerator::GetVertexFromSpline(start, end, t, spline, tileSize, reverse);
}

// The cast truncates, so the angle has to be an exact multiple of 90. GetMeshPatchData stores 0,
// -90, -180 or -270, which give 0 to 3.
std::int32_t QuarterTurns(float yRotation) { return static_cast<std::int32_t>(yRotation / -90.0f); }

// Hashes the raw bytes of the elements, so T must have no padding, and values that compare equal
// but differ in bits, such as 0.0 and -0.0, hash differently.
template <class T>
void HashBytes(std::uint64_t& hash, const std::vector<T>& values) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
  const std::size_t count = values.size() * sizeof(T);
  for (std::size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 1099511628211ull;
  }
  // The length too, so that moving data between lists changes the hash.
  for (std::uint64_t n = values.size(), k = 0; k < 8; ++k, n >>= 8) {
    hash ^= n & 0xffu;
    hash *= 1099511628211ull;
  }
}

}  // namespace

// A tile without a patch reads as an empty list, so callers need no null check. The reference is
// good only while the source patch lives, and ReverseMesh replaces that patch.
const std::vector<Vector3>& TileMesh::Positions() const {
  static const std::vector<Vector3> none;
  return source ? source->points : none;
}

const std::vector<Vector3>& TileMesh::Normals() const {
  static const std::vector<Vector3> none;
  return source ? source->normals : none;
}

const std::vector<std::int32_t>& TileMesh::Triangles() const {
  static const std::vector<std::int32_t> none;
  return source ? source->Tris() : none;
}

MeshData TileMesh::ToMeshData() const {
  MeshData data;
  data.Positions = Positions();
  data.Normals = Normals();
  data.Uv0 = Uv0;
  if (Uv1) data.Uv1 = *Uv1;
  data.Colors.assign(data.Positions.size(), color);
  data.Indices.assign(Triangles().begin(), Triangles().end());
  return data;
}

BezierSpline DeSerializeBezierSpline(const TD::BezierSplineData& data) {
  BezierSpline spline;
  spline.Points.reserve(data.EndPoints.size());
  for (const TD::BezierPointData& source : data.EndPoints) {
    BezierPoint point;
    point.LocalPosition = source.LocalPosition.ToVector3();
    point.LocalRotation = source.LocalRotation.ToQuaternion();
    point.LocalScale = source.LocalScale.ToVector3();
    // The text may hold any integer; one the package does not know keeps the default mode.
    const auto mode = static_cast<std::int32_t>(source.HandleMode);
    if (mode >= 0 && mode <= 2) point.HandleMode = static_cast<BezierHandleMode>(mode);
    point.SetPrecedingControlPointLocalPosition(source.PrecedingControlPointLocalPosition.ToVector3());
    point.SetFollowingControlPointLocalPosition(source.FollowingControlPointLocalPosition.ToVector3());
    spline.Points.push_back(point);
  }
  return spline;
}

// The order of the lists is part of the result: swapping two calls changes every hash.
std::uint64_t MeshHash(const MeshData& mesh) {
  std::uint64_t hash = 14695981039346656037ull;
  HashBytes(hash, mesh.Positions);
  HashBytes(hash, mesh.Normals);
  HashBytes(hash, mesh.Uv0);
  HashBytes(hash, mesh.Uv1);
  HashBytes(hash, mesh.Colors);
  HashBytes(hash, mesh.Indices);
  return hash;
}

// Keeps tileSets and tileSetDicts the same length, since TileSetPatch uses one index for both.
// Sets are matched by pointer, not by content, so a shared set gets its dictionary built once.
void TileMapMeshes::AddTileSet(std::shared_ptr<const TileSet> tileSet) {
  if (tileSet == nullptr) tileSet = std::make_shared<const TileSet>();
  for (std::size_t i = 0; i < tileSets.size(); ++i) {
    if (tileSets[i] == tileSet) {
      tileSets.push_back(tileSet);
      tileSetDicts.push_back(tileSetDicts[i]);
      return;
    }
  }
  // The dictionary is made first because the next line moves tileSet away.
  tileSetDicts.push_back(std::make_shared<const TileSetDictionary>(MeshDataGenerator::GetTileSetDict(*tileSet)));
  tileSets.push_back(std::move(tileSet));
}

// The key is the tile alone, so a second, different problem of the same tile stays untold until
// Regenerate clears the set.
void TileMapMeshes::Report(std::int32_t tileIndex, const std::string& where, const std::string& message) {
  // A tile is chosen four times per regeneration; its problem is told once.
  if (!m_reportedTiles.insert(tileIndex).second) return;
  if (problems) problems(where, message);
}

bool TileMapMeshes::UnWrapAndApplyData(const TD::TileMapDataContainer* data, std::string& error) {
  // The map: size, settings, control points, tiles, paint links and edge end points, every index
  // of the data checked (the tile map's own work).
  // The tile map leaves itself as it was when it refuses the data.
  const bool disableBorder = map.DisableBorder;
  // Set ahead of the unwrapping and put back by hand on refusal, so that a refused text leaves the
  // old map, flag and meshes together.
  map.DisableBorder = data != nullptr && data->DisableBorder;
  if (!map.UnWrapAndApplyData(data, problems, error)) {
    map.DisableBorder = disableBorder;
    return false;
  }

  spList.clear();
  if (data != nullptr)
    for (const TD::BezierSplineData& curve : data->SpListData) spList.push_back(DeSerializeBezierSpline(curve));
  // The cache keys hold relative heights and curve ids but neither the curves' shapes nor the tile
  // size, so patches of the previous map would match wrongly. m_rampPatches holds raw pointers
  // into cached patches and must go with them.
  m_terrainMeshPatchDict.clear();
  m_borderMeshPatchDict.clear();
  m_rampMeshPatchDict.clear();
  m_borderTilesetMeshPatchDict.clear();
  m_rampPatches.clear();
  m_stats = {};
  // All flat tiles share this one patch, and GetMeshPatchData recognises a flat tile by comparing
  // pointers with it. It is remade only when the tile size changes; a size of 2 doubles every
  // point of a copy.
  if (m_flatMeshPatch == nullptr || m_flatSize != map.tileSize) {
    if (map.tileSize == 1.0f) {
      m_flatMeshPatch = MeshPatch::FlatMeshPatch();
    } else {
      auto flat = std::make_shared<MeshPatch>(*MeshPatch::FlatMeshPatch());
      for (Vector3& p : flat->points) p = p * map.tileSize;
      m_flatMeshPatch = std::move(flat);
    }
    m_flatSize = map.tileSize;
  }
  // Made only now because it is given the new map and the new curves. Where a reflection yields
  // nothing, the generator gets an empty patch instead.
  m_cliffs = std::make_unique<CliffMeshGenerator>(
      CliffSettings::FromTileMap(
          map, ProfileVertex,
          [](const MeshPatch& patch, float height, float bottomScale) {
            std::optional<MeshPatch> reflected = MeshDataGenerator::ReflectMeshAtHight(&patch, height, bottomScale);
            return reflected ? std::move(*reflected) : MeshPatch();
          }),
      spList);
  Log("Start to generate terrain");

  tileObjects.clear();
  if (hasTerrainGroup) terrainGroupScale = {1.0f, 1.0f, 1.0f};
  InitTiles("tile", "terrain", true);
  // The tile map has already applied ClampTileId and SpecialTileVariations and linked the paint.

  if (!spList.empty()) {
    // With three curves, ids 0 to 2 are usable. Any other id leaves the edges as the tile map made
    // them, and the load goes on.
    if (map.outerSplineID < 0 || static_cast<std::size_t>(map.outerSplineID) >= spList.size()) {
      if (problems)
        problems("TileMapData.SpListData", "holds " + std::to_string(spList.size()) + " curves, the edge curve " +
                                               std::to_string(map.outerSplineID) + " is missing; edges stay straight");
    } else {
      // Has to come before Regenerate, which builds the cliffs from these edges.
      RegenerateEdges();
    }
  }
  Log("FinishGenerate splines");
  Regenerate();
  Log("Regenerateded all tiles");
  // The map's height scale sits on the group and is not worked into the vertices;
  // CombinedMeshInWorld applies it. Without data it is 1.
  terrainGroupScale = {1.0f, data != nullptr ? map.mapYScale : 1.0f, 1.0f};
  Log("Updated all texture data");
  return true;
}

void TileMapMeshes::InitTiles(const std::string& name, const std::string& layer, bool addCollider) {
  hasTerrainGroup = true;
  // The height scale outlives the reset, so a Regenerate after DestroyTileMeshData keeps the scale
  // that UnWrapAndApplyData set.
  const float rememberedY = terrainGroupScale.y;
  terrainGroupScale = {1.0f, 1.0f, 1.0f};
  tileObjects.assign(map.tiles.size(), TileObject());
  meshPatches.assign(map.tiles.size(), nullptr);
  // Width and height count control points, so a 5 by 4 map names 4 by 3 tiles.
  for (std::int32_t col = 0; col + 1 < map.mapWidth; ++col) {
    for (std::int32_t row = 0; row + 1 < map.mapHeight; ++row) {
      const auto index = static_cast<std::size_t>(map.TileIndex(col, row));
      TileObject& object = tileObjects[index];
      object.name = TileObjectName(col, row, name);
      object.layer = layer;
      object.hasCollider = addCollider;
      object.localPosition = map.tiles[index].position;
    }
  }
  terrainGroupScale = {1.0f, rememberedY, 1.0f};
}

void TileMapMeshes::RegenerateEdges() {
  const BezierSpline& spline = spList[static_cast<std::size_t>(map.outerSplineID)];
  const VertexFromSpline fromSpline = ProfileVertex;
  std::string error;
  // An edge that fails is reported and the loop carries on, so one bad edge does not stop the
  // others.
  for (auto* edges : {&map.hEdges, &map.vEdges}) {
    for (std::size_t i = 0; i < edges->size(); ++i) {
      if (!ReGenerateEdge((*edges)[i], map.ctrlPts, spline, map.subdivLevel, map.tileSize, fromSpline, error) &&
          problems)
        problems(std::string(edges == &map.hEdges ? "horizontal" : "vertical") + " edge " + std::to_string(i), error);
    }
  }
}

void TileMapMeshes::Regenerate() {
  // After DestroyTileMeshData the tile objects are gone: a regeneration makes them again rather
  // than leaving the combined mesh empty.
  if (tileObjects.size() != map.tiles.size()) InitTiles("tile", "terrain", true);
  // Seeding here makes the random picks in TileSetPatch repeat for the same seed. They depend on
  // how many draws come before them, so changing the loop order below or the number of choices per
  // tile changes how existing maps look.
  Platform::Geometry::PresentationRandom::Global().InitState(static_cast<std::uint32_t>(map.RandomSeed));
  m_reportedTiles.clear();
  // Each tile is chosen once from each of its four corners, and the last choice stands. No mesh is
  // generated yet.
  for (std::int32_t col = 0; col < map.mapWidth; ++col)
    for (std::int32_t row = 0; row < map.mapHeight; ++row) ReGenerateCpRelatedMesh(col, row, 0, false, false, false);
  // With all choices settled, each tile's mesh and UVs are built once. ApplyTransform is needed
  // here too, since GetMeshPatchData skipped it for flat tiles.
  for (std::size_t i = 0; i < map.tiles.size(); ++i) {
    ApplyTransform(static_cast<std::int32_t>(i));
    GenerateMesh(static_cast<std::int32_t>(i));
    ApplyMesh(static_cast<std::int32_t>(i));
  }
  // The paint points go over the tiles before the colours are read, and the colours are set before
  // BuildCombinedMesh copies them to the vertices.
  for (const TextureControlPoint& point : map.texCtrlPts) UpdateAllTiles(point, map.tiles);
  for (std::size_t i = 0; i < map.tiles.size() && i < tileObjects.size(); ++i) {
    const Platform::Vector4 color = TileMeshColor(map.tiles[i]);
    tileObjects[i].mesh.color = {color.x, color.y, color.z, color.w};
  }
  BuildCombinedMesh();
}

// A control point is a corner of up to four tiles: its own and those one column back, one row
// back, or both. The guards drop tiles off the map, so point (0, 0) reaches tile (0, 0) alone
// while an inner point reaches four.
void TileMapMeshes::ReGenerateCpRelatedMesh(std::int32_t col, std::int32_t row, std::int32_t inSplineID,
                                            bool /*useVariation*/, bool isBottom, bool generateMesh) {
  const std::int32_t w = map.mapWidth, h = map.mapHeight;
  if (col < w - 1 && row < h - 1) GetMeshPatchData(col, row, inSplineID, false, isBottom, generateMesh);
  if (col > 0 && row < h - 1) GetMeshPatchData(col - 1, row, inSplineID, false, isBottom, generateMesh);
  if (row > 0 && col < w - 1) GetMeshPatchData(col, row - 1, inSplineID, false, isBottom, generateMesh);
  if (col > 0 && row > 0) GetMeshPatchData(col - 1, row - 1, inSplineID, false, isBottom, generateMesh);
}

// Chooses the patch for one tile from its corner heights and stores it in meshPatches, with the
// height and rotation on the tile. The tile's mesh is rebuilt only when `generateMesh` is set;
// otherwise the caller must do it, as Regenerate does.
void TileMapMeshes::GetMeshPatchData(std::int32_t col, std::int32_t row, std::int32_t inSplineID, bool reverse,
                                     bool isBottom, bool generateMesh) {
  if (col < 0 || row < 0 || col >= map.mapWidth - 1 || row >= map.mapHeight - 1) return;
  const auto index = static_cast<std::size_t>(map.TileIndex(col, row));
  if (index >= meshPatches.size() || index >= map.tiles.size() || index >= tileObjects.size()) return;
  map.UpdateTileSet(col, row);
  Tile& tile = map.tiles[index];
  if (!isBottom) tileObjects[index].materialVariant = -1;

  float heights[4];
  for (std::int32_t c = 0; c < 4; ++c)
    heights[c] = map.ctrlPts[static_cast<std::size_t>(map.CornerIndex(col, row, c))].height;
  // Patches are chosen by height above the lowest corner, so the same shape serves at any
  // altitude. Corners 2, 3, 3, 2 give z = 2 and r = 0, 1, 1, 0, and z becomes the tile's own
  // height. With DisableBorder r stays zero and every tile counts as level.
  const float z = std::min({heights[0], heights[1], heights[2], heights[3]});
  float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (!map.DisableBorder)
    for (int c = 0; c < 4; ++c) r[c] = heights[c] - z;

  ChosenPatch chosen;
  bool procedural = false;
  // The exact comparison holds because equal heights subtract to exactly 0.
  if (r[0] == 0.0f && r[1] == 0.0f && r[2] == 0.0f && r[3] == 0.0f) {
    if (tile.type == TileType::Border) {
      static const std::shared_ptr<const MeshPatch> none = std::make_shared<const MeshPatch>();
      chosen.patch = none;  // a flat border tile has no geometry
    } else {
      chosen.patch = m_flatMeshPatch;
      // A ramp whose corners are level becomes a Flat tile here.
      tile.type = TileType::Flat;
    }
  } else if (isBottom || tile.tileSetId < 1) {
    // Ids below 1 name no tile set, so those tiles get a generated cliff, as does any sloped tile
    // when `isBottom` is set.
    chosen = ProceduralPatch(col, row, inSplineID, reverse, r, tile);
    procedural = true;
  } else {
    chosen = TileSetPatch(col, row, r, tile);
  }
  // Must be worked out before the next line, which moves the pointer out of `chosen`.
  const bool flat = chosen.patch == m_flatMeshPatch;
  meshPatches[index] = std::move(chosen.patch);

  tile.position.y = z;
  tile.y_rotation = chosen.rotation;
  if (!flat || generateMesh) ApplyTransform(static_cast<std::int32_t>(index));
  if (generateMesh) {
    GenerateMesh(static_cast<std::int32_t>(index));
    ApplyMesh(static_cast<std::int32_t>(index));
  }
  // Runs after the patch is stored, because GetCornerNormal finds it through meshPatches.
  if (procedural) GetCornerNormal(col, row);
}

TileMapMeshes::ChosenPatch TileMapMeshes::ProceduralPatch(std::int32_t col, std::int32_t row,
                                                          std::int32_t inSplineID, bool reverse, const float (&r)[4],
                                                          Tile& tile) {
  // The inequality works as an exclusive or: `reverse` flips whatever CheckTileReverse decides.
  const bool reversed = CheckTileReverse(r[0], r[1], r[2], r[3], col, row, map.mapWidth, map.mapHeight) != reverse;
  std::int32_t sp[4] = {0, 0, 0, 0};
  // Sides 0 and 2 are horizontal edges, 1 and 3 vertical ones. A side with no edge in the list
  // keeps curve 0.
  for (std::int32_t e = 0; e < 4; ++e) {
    const auto& edges = (e % 2 == 0) ? map.hEdges : map.vEdges;
    const std::int32_t edge = map.TileEdgeIndex(col, row, e);
    if (edge >= 0 && static_cast<std::size_t>(edge) < edges.size()) sp[e] = edges[static_cast<std::size_t>(edge)].splineID;
  }
  const TileInfo key(r[0], r[1], r[2], r[3], sp[0], sp[1], sp[2], sp[3], inSplineID, reversed);
  // Border tiles have a cache of their own, because the generator is told about them and may build
  // another shape for the same key.
  PatchCache& cache = tile.type == TileType::Border ? m_borderMeshPatchDict : m_terrainMeshPatchDict;
  ++m_stats.lookups;
  // Ramps reuse a patch only unrotated: GetCornerNormal writes normals in the tile's corner order
  // and takes no account of rotation.
  const std::int32_t turns = tile.type == TileType::Ramp ? 1 : 4;
  // A cached patch found under the key turned k times is reused by rotating the tile, so k = 3
  // gives -270 degrees. Only when no turn matches is a new patch built, stored under the unturned
  // key.
  for (std::int32_t k = 0; k < turns; ++k) {
    const auto it = cache.find(key.Rotation(k));
    if (it != cache.end()) {
      ++m_stats.hits;
      return {it->second, -90.0f * static_cast<float>(k)};
    }
  }
  auto patch = std::make_shared<MeshPatch>();
  std::string error;
  if (!m_cliffs->GenerateMeshPatchData(col, row, key, map.ctrlPts, map.hEdges, map.vEdges,
                                       tile.type == TileType::Border, tile.type == TileType::Ramp, *patch, error)) {
    Report(map.TileIndex(col, row), TileAt(col, row), "its cliff cannot be built (" + error + "); drawn flat");
    // The failure is not cached, so each later choice with this key tries the build again.
    return {m_flatMeshPatch, 0.0f};
  }
  cache.emplace(key, patch);
  // Keeps a writable pointer so that GetCornerNormal can change the normals later. It does not own
  // the patch, so it must not outlast the cache entry.
  if (tile.type == TileType::Ramp) m_rampPatches.emplace(patch.get(), patch.get());
  return {patch, 0.0f};
}

TileMapMeshes::ChosenPatch TileMapMeshes::TileSetPatch(std::int32_t col, std::int32_t row, const float (&r)[4],
                                                       Tile& tile) {
  // Ids start at 1, and the caller sends only ids of at least 1 here.
  const std::int32_t s = tile.tileSetId - 1;
  if (static_cast<std::size_t>(s) >= tileSetDicts.size()) {
    Report(map.TileIndex(col, row), TileAt(col, row),
           "names tile set " + std::to_string(tile.tileSetId) + ", " + std::to_string(tileSetDicts.size()) +
               " are loaded; drawn flat");
    return {m_flatMeshPatch, 0.0f};
  }
  struct Candidate {
    MeshPatchRef patch;
    float rotation;
    TileInfo key;
    std::int32_t index;
  };
  std::vector<Candidate> candidates;
  const TileSetDictionary& dict = *tileSetDicts[static_cast<std::size_t>(s)];
  const TileInfo base(r[0], r[1], r[2], r[3]);
  // Gathers the patches of all four turns. A key that a turn leaves unchanged finds the same
  // collection again, which offers the same patches at another angle. The order, by turn and then
  // by index, gives MeshPatchVariation its meaning, so changing it changes the look of saved maps.
  for (std::int32_t k = 0; k < 4; ++k) {
    const TileInfo key = base.Rotation(k);
    if (const MeshPatchCollection* collection = dict.Find(key)) {
      for (std::size_t i = 0; i < collection->meshPatches.size(); ++i)
        candidates.push_back({collection->meshPatches[i], -90.0f * static_cast<float>(k), key, static_cast<std::int32_t>(i)});
    }
  }
  if (candidates.empty()) return {m_flatMeshPatch, 0.0f};

  const auto n = static_cast<std::int32_t>(candidates.size());
  std::int32_t g = 0;
  // Below 1 the pick is random. From 1 up it is a fixed choice that wraps: with 3 candidates,
  // variation 5 gives g = 1 and is stored as 2, which picks the same candidate next time.
  if (tile.MeshPatchVariation < 1) {
    g = Platform::Geometry::PresentationRandom::Global().Range(0, n);
  } else {
    g = (tile.MeshPatchVariation - 1) % n;
    tile.MeshPatchVariation = g + 1;
  }
  const Candidate& pick = candidates[static_cast<std::size_t>(g)];
  ChosenPatch chosen{pick.patch, pick.rotation};
  // The patch operations refuse a patch whose lists disagree; the tile is then drawn flat.
  try {
    if (tile.type == TileType::Border && tileSets[static_cast<std::size_t>(s)]->BorderTileMirror) {
      // The mirrored patch is cached per turned key, tile set and patch index. The lookup creates
      // a null entry when there is none, and null is what marks it as still to be built.
      auto& mirrored = m_borderTilesetMeshPatchDict[pick.key][{s, pick.index}];
      ++m_stats.lookups;
      if (mirrored == nullptr) {
        std::optional<MeshPatch> reflected = MeshDataGenerator::ReflectMeshAtHight(pick.patch.get(), 0.5f, 2.0f);
        mirrored = std::make_shared<const MeshPatch>(reflected ? std::move(*reflected) : MeshPatch());
      } else {
        ++m_stats.hits;
      }
      chosen.patch = mirrored;
    }
    // Clamping comes after mirroring and makes a new patch on each choice, so the cached and tile
    // set patches stay unclamped for other tiles.
    if (tile.Clamp) chosen.patch = std::make_shared<const MeshPatch>(MeshDataGenerator::ClampMesh(*chosen.patch));
  } catch (const std::out_of_range& error) {
    // If the reflection threw, the lookup above has left a null entry behind. After a clamp
    // failure this drops a good mirror, which is simply rebuilt on the next choice.
    m_borderTilesetMeshPatchDict[pick.key].erase({s, pick.index});
    Report(map.TileIndex(col, row), TileAt(col, row),
           "patch " + std::to_string(pick.index) + " of tile set " + std::to_string(tile.tileSetId) + " is refused (" +
               error.what() + "); drawn flat");
    return {m_flatMeshPatch, 0.0f};
  }
  return chosen;
}

std::string TileMapMeshes::TileObjectName(std::int32_t col, std::int32_t row, const std::string& name) {
  // Formatted in place: a map names tens of thousands of tiles. Two 32-bit numbers and the comma
  // take at most 23 characters.
  char digits[32];
  // Each number has room for 12 characters, and the longest, -2147483648, takes 11, so the
  // conversion cannot fail. Column 3, row 7 and the name "tile" give "3,7tile".
  char* end = std::to_chars(digits, digits + 12, col).ptr;
  *end++ = ',';
  end = std::to_chars(end, end + 12, row).ptr;
  std::string result;
  result.reserve(static_cast<std::size_t>(end - digits) + name.size());
  result.append(digits, end).append(name);
  return result;
}

// Projects the texture straight down. Points run around the tile's centre, so a point half a tile
// out at x gets u = 0.5 * 0.9375 + 0.5 = 0.96875, just inside the texture's border. `tileSize`
// must not be zero.
std::vector<Vector2> TileMapMeshes::CalculateUV(const MeshPatch& patch, float tileSize, float yRotation) {
  const std::int32_t d = QuarterTurns(yRotation);
  std::vector<Vector2> uvs;
  uvs.reserve(patch.points.size());
  for (const Vector3& p : patch.points) {
    const float u = p.x / tileSize * 0.9375f + 0.5f, v = p.z / tileSize * 0.9375f + 0.5f;
    // The UVs turn along with the tile, so the texture keeps its direction on the map. One turn
    // moves (x, z) to (-z, x), whose UV is (1 - v, u).
    switch (d) {
      case 1: uvs.push_back({1.0f - v, u}); break;
      case 2: uvs.push_back({1.0f - u, 1.0f - v}); break;
      case 3: uvs.push_back({v, 1.0f - u}); break;
      default: uvs.push_back({u, v}); break;
    }
  }
  return uvs;
}

void TileMapMeshes::ApplyTransform(std::int32_t tileIndex) {
  const auto i = static_cast<std::size_t>(tileIndex);
  if (i >= tileObjects.size()) return;
  tileObjects[i].yRotation = map.tiles[i].y_rotation;
  tileObjects[i].localPosition = map.tiles[i].position;
}

void TileMapMeshes::GenerateMesh(std::int32_t tileIndex) {
  const auto i = static_cast<std::size_t>(tileIndex);
  if (i >= tileObjects.size()) return;
  TileObject& object = tileObjects[i];
  // Set before the patch is checked, so a tile without a patch still counts as having a mesh,
  // which ApplyMesh relies on.
  object.hasMesh = true;
  const MeshPatch* patch = meshPatches[i].get();
  if (patch == nullptr) return;
  TileMesh& mesh = object.mesh;
  mesh.source = meshPatches[i];
  // UVs that come with the patch win; only a patch without them gets the projection from above.
  mesh.Uv0 = !patch->uvs.empty() ? patch->uvs : CalculateUV(*patch, map.tiles[i].tileSize, map.tiles[i].y_rotation);
  mesh.Uv1 = patch->uv2s;
}

void TileMapMeshes::ApplyMesh(std::int32_t tileIndex) {
  const auto i = static_cast<std::size_t>(tileIndex);
  if (i >= tileObjects.size()) return;
  TileObject& object = tileObjects[i];
  // Border tiles keep their collider but without a mesh. GenerateMesh has to run first, as it sets
  // hasMesh.
  if (object.hasCollider && object.hasMesh) object.colliderHasMesh = map.tiles[i].type != TileType::Border;
}

void TileMapMeshes::GetCornerNormal(std::int32_t col, std::int32_t row) {
  const auto index = static_cast<std::size_t>(map.TileIndex(col, row));
  if (map.tiles[index].type != TileType::Ramp) return;
  // The cached patch itself changes: every tile sharing it sees the new normals.
  const auto it = m_rampPatches.find(meshPatches[index].get());
  // The shared flat patch that stands in for a failed ramp is not registered, so its normals are
  // left alone.
  if (it == m_rampPatches.end()) return;
  MeshPatch* patch = it->second;
  if (patch == nullptr || patch->normals.size() < 4) return;
  // The first four vertices of a ramp patch are taken as the tile's corners in this order.
  const std::int32_t corners[4][2] = {{col, row}, {col, row + 1}, {col + 1, row + 1}, {col + 1, row}};
  for (std::size_t k = 0; k < 4; ++k)
    patch->normals[k] = map.ctrlPts[static_cast<std::size_t>(map.ControlPointIndex(corners[k][0], corners[k][1]))]
                            .vertexData.normal;
}

// Swapping two corners turns triangle (0, 1, 2) into (0, 2, 1), which faces the other way, and the
// normals are negated to match. The combined mesh holds copies, so it shows the change only after
// BuildCombinedMesh.
void TileMapMeshes::ReverseMesh(std::int32_t tileIndex) {
  const auto i = static_cast<std::size_t>(tileIndex);
  if (i >= tileObjects.size()) return;
  TileMesh& mesh = tileObjects[i].mesh;
  if (mesh.source == nullptr) return;
  // The patch is shared: the tile turns a copy of its own.
  auto reversed = std::make_shared<MeshPatch>(*mesh.source);
  std::vector<std::int32_t> tris = reversed->Tris();
  for (std::size_t t = 0; t + 2 < tris.size(); t += 3) std::swap(tris[t + 1], tris[t + 2]);
  reversed->tris = std::make_shared<const std::vector<std::int32_t>>(std::move(tris));
  for (Vector3& n : reversed->normals) n = -n;
  mesh.source = std::move(reversed);
}

void TileMapMeshes::BuildCombinedMesh() {
  hasCombined = true;
  combinedMesh = MeshData();
  combinedTileRanges.clear();
  combinedHasCollider = false;
  // The first pass only counts, so that the lists can be sized once and filled by position in the
  // second.
  std::size_t vertexCount = 0, indexCount = 0;
  bool anyUv1 = false;
  for (const TileObject& object : tileObjects) {
    vertexCount += object.mesh.Positions().size();
    indexCount += object.mesh.Triangles().size();
    anyUv1 = anyUv1 || object.mesh.Uv1 != nullptr;
    combinedHasCollider = combinedHasCollider || object.hasCollider;
  }
  if (vertexCount > std::numeric_limits<std::uint32_t>::max()) {
    if (problems)
      problems("TerrainCombined", std::to_string(vertexCount) + " vertices do not fit 32-bit indices; left empty");
    return;
  }
  MeshData& out = combinedMesh;
  out.Positions.resize(vertexCount);
  out.Normals.resize(vertexCount);
  out.Uv0.resize(vertexCount);
  // One tile with a second UV list is enough to size it for all vertices; tiles without one keep
  // the default value.
  if (anyUv1) out.Uv1.resize(vertexCount);
  out.Colors.resize(vertexCount);
  out.Indices.resize(indexCount);
  combinedTileRanges.reserve(tileObjects.size());
  std::size_t at = 0, indexAt = 0;
  for (const TileObject& object : tileObjects) {
    const TileMesh& mesh = object.mesh;
    // Every tile gets a range, even an empty one, so range i always belongs to tile i. TilesOf
    // depends on this.
    combinedTileRanges.push_back({at, mesh.Positions().size(), indexAt, mesh.Triangles().size()});
    const std::vector<Vector3>& positions = mesh.Positions();
    const std::vector<Vector3>& normals = mesh.Normals();
    const auto base = static_cast<std::uint32_t>(at);
    const std::int32_t turns = QuarterTurns(object.yRotation);
    const std::size_t n = positions.size();
    const auto offset = static_cast<std::ptrdiff_t>(at);
    // The turn is about the patch's own origin, so it has to come before the shift to the tile's
    // place.
    for (std::size_t v = 0; v < n; ++v) out.Positions[at + v] = TurnQuarter(positions[v], turns) + object.localPosition;
    for (std::size_t v = 0; v < n; ++v)
      out.Normals[at + v] = v < normals.size() ? TurnQuarter(normals[v], turns) : Vector3{0.0f, 1.0f, 0.0f};
    // A UV list shorter than the points fills what it can, and a longer one is cut, so it cannot
    // run into the next tile's part.
    std::copy_n(mesh.Uv0.begin(), std::min(n, mesh.Uv0.size()), out.Uv0.begin() + offset);
    if (mesh.Uv1) std::copy_n(mesh.Uv1->begin(), std::min(n, mesh.Uv1->size()), out.Uv1.begin() + offset);
    std::fill_n(out.Colors.begin() + offset, n, mesh.color);
    // Patch indices start at 0 for each tile: index 2 of a tile whose vertices begin at 100
    // becomes 102.
    for (std::int32_t index : mesh.Triangles()) out.Indices[indexAt++] = base + static_cast<std::uint32_t>(index);
    at += n;
  }
  combinedRendererEnabled = !DisableTerrain;
}

// Copies the tiles marked in `take` into a mesh of their own, numbering the vertices afresh. Tiles
// beyond the end of `take` are left out.
MeshData TilesOf(const MeshData& mesh, const std::vector<CombinedTileRange>& ranges, const std::vector<bool>& take) {
  MeshData out;
  const std::size_t vertices = mesh.Positions.size();
  // An attribute is carried over only if it has one entry per vertex, as the ranges could not
  // address it otherwise.
  const auto has = [vertices](const auto& attribute) { return attribute.size() == vertices; };
  const bool normals = has(mesh.Normals), uv0 = has(mesh.Uv0), uv1 = has(mesh.Uv1), colors = has(mesh.Colors);
  for (std::size_t tile = 0; tile < ranges.size() && tile < take.size(); ++tile) {
    if (!take[tile]) continue;
    const CombinedTileRange& range = ranges[tile];
    // Written as a subtraction because first plus count could wrap around for a bad range. Such a
    // tile is skipped as a whole.
    if (range.FirstVertex > vertices || range.VertexCount > vertices - range.FirstVertex) continue;
    if (range.FirstIndex > mesh.Indices.size() || range.IndexCount > mesh.Indices.size() - range.FirstIndex) continue;
    const auto base = static_cast<std::uint32_t>(out.Positions.size());
    const auto from = static_cast<std::ptrdiff_t>(range.FirstVertex);
    const auto to = from + static_cast<std::ptrdiff_t>(range.VertexCount);
    out.Positions.insert(out.Positions.end(), mesh.Positions.begin() + from, mesh.Positions.begin() + to);
    if (normals) out.Normals.insert(out.Normals.end(), mesh.Normals.begin() + from, mesh.Normals.begin() + to);
    if (uv0) out.Uv0.insert(out.Uv0.end(), mesh.Uv0.begin() + from, mesh.Uv0.begin() + to);
    if (uv1) out.Uv1.insert(out.Uv1.end(), mesh.Uv1.begin() + from, mesh.Uv1.begin() + to);
    if (colors) out.Colors.insert(out.Colors.end(), mesh.Colors.begin() + from, mesh.Colors.begin() + to);
    const auto inside = [&range](std::uint32_t index) {
      return index >= range.FirstVertex && index - range.FirstVertex < range.VertexCount;
    };
    for (std::size_t t = 0; t + 3 <= range.IndexCount; t += 3) {
      const std::uint32_t* triangle = &mesh.Indices[range.FirstIndex + t];
      // A corner outside the tile's own vertices would reach another tile's: the triangle goes.
      if (!inside(triangle[0]) || !inside(triangle[1]) || !inside(triangle[2])) continue;
      // With FirstVertex 100 and 8 vertices already written, index 102 becomes 10.
      for (int c = 0; c < 3; ++c) out.Indices.push_back(base + static_cast<std::uint32_t>(triangle[c] - range.FirstVertex));
    }
  }
  return out;
}

MeshData TileMapMeshes::CombinedMeshInWorld() const {
  MeshData world = combinedMesh;
  const float sy = terrainGroupScale.y;
  for (Vector3& p : world.Positions) p.y *= sy;
  // Normals by the inverse transpose of the scale, as its cofactors so that a zero scale is safe.
  for (Vector3& n : world.Normals) n = Platform::Normalized({n.x * sy, n.y, n.z * sy});
  return world;
}

// Gives each tile its material variant and then frees the build data. The tile objects and the
// combined mesh stay usable.
std::vector<MaterialVariant> TileMapMeshes::PostLoading() {
  std::vector<MaterialVariant> variants = MaterialVariants();
  for (std::size_t i = 0; i < map.tiles.size() && i < tileObjects.size(); ++i)
    tileObjects[i].materialVariant = GetTileMatId(map.tiles[i]);
  ClearScene();
  return variants;
}

void TileMapMeshes::ClearScene() {
  // The entries are nulled but the list keeps its length, because GetMeshPatchData ignores tiles
  // beyond its end. Tile meshes hold their own reference to their patch and are not affected.
  std::fill(meshPatches.begin(), meshPatches.end(), nullptr);
  m_terrainMeshPatchDict.clear();
  m_borderMeshPatchDict.clear();
  m_rampMeshPatchDict.clear();
  m_rampPatches.clear();
  map.hEdges.clear();
  map.vEdges.clear();
}

// The map and the combined mesh remain. Until Regenerate makes the tile objects again,
// GetTilesFromChunkData returns nothing.
void TileMapMeshes::DestroyTileMeshData() {
  meshPatches.clear();
  tileObjects.clear();
}

std::vector<std::int32_t> TileMapMeshes::GetTilesFromChunkData(const TD::TileMapDataContainer& data,
                                                               Vector2 leftBottomCorner, Vector2 size) const {
  std::vector<std::int32_t> result;
  if (tileObjects.empty()) return result;
  // In 64 bits: a chunk of any size reads as the tiles it covers.
  const auto clampWide = [](float value) {
    // The negated test also catches NaN, which ends up at the negative limit. Converting such
    // values directly would be undefined, and two limits of 2^50 still add up without overflow.
    if (!(std::fabs(value) < 1e15f)) return value > 0.0f ? std::int64_t{1} << 50 : -(std::int64_t{1} << 50);
    return static_cast<std::int64_t>(value);
  };
  const std::int64_t x0 = clampWide(std::floor(leftBottomCorner.x)), z0 = clampWide(std::floor(leftBottomCorner.y));
  const std::int64_t w = clampWide(std::ceil(size.x)), h = clampWide(std::ceil(size.y));
  // The last column is inclusive and stops at the map's last tile: start 2 and width 3 on a map 10
  // points wide give columns 2 to 4, with 8 as the limit.
  const std::int64_t colEnd = std::min<std::int64_t>(x0 + w - 1, std::int64_t{data.MapWidth} - 2);
  const std::int64_t rowEnd = std::min<std::int64_t>(z0 + h - 1, std::int64_t{data.MapHeight} - 2);
  const std::int64_t tileCount = static_cast<std::int64_t>(tileObjects.size());
  for (std::int64_t col = std::max<std::int64_t>(0, x0); col <= colEnd; ++col) {
    for (std::int64_t row = std::max<std::int64_t>(0, z0); row <= rowEnd; ++row) {
      // Tiles are numbered column by column: with a MapHeight of 5 there are 4 rows, so tile (2,
      // 1) is 1 + 2 * 4 = 9. The sizes come from `data`, hence the check against the tile objects
      // that exist.
      const std::int64_t index = row + col * (std::int64_t{data.MapHeight} - 1);
      if (index < tileCount) result.push_back(static_cast<std::int32_t>(index));
    }
  }
  return result;
}

}  // namespace VORN::TileSystem
