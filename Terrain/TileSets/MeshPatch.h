#pragma once
// Tile meshes and the tables that hold them. A patch is one tile's mesh in tile space: x and z in
// tile units around the tile centre, y the height. Patches are shared, never changed once built:
// collections and dictionaries hold them through shared pointers, and a clamped patch shares the
// triangle and texture-coordinate lists of its source.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Terrain/TileMap/TileInfo.h"
#include "Terrain/TileMap/TileMap.h"
#include "platform/types/Vector.h"

namespace VORN::TileSystem {

struct MeshPatch {
  // Where the points of the left, top, right and bottom side and of the inner lattice begin in
  // `points`; set by the procedural cliff meshes only.
  std::int32_t leftEdgeStartId = 0, topEdgeStartId = 0, rightEdgeStartId = 0, bottomEdgeStartId = 0,
               innerPtStartId = 0;
  std::vector<Vertex> vertices;  // kept for the record's shape; nothing fills it
  std::vector<Platform::Vector3> points;
  std::vector<Platform::Vector3> normals;  // one per point
  std::vector<Platform::Vector2> uvs;      // always empty
  // The authored texture coordinates, one per point; null: the patch has none.
  std::shared_ptr<const std::vector<Platform::Vector2>> uv2s;
  // Three indices into `points` per triangle; null reads as no triangles.
  std::shared_ptr<const std::vector<std::int32_t>> tris;

  const std::vector<std::int32_t>& Tris() const;

  // The shared flat unit tile: corners (-0.5, 0, -0.5), (0.5, 0, -0.5), (0.5, 0, 0.5),
  // (-0.5, 0, 0.5) with up normals, triangles (0, 2, 1) and (3, 2, 0), no texture coordinates.
  static const std::shared_ptr<const MeshPatch>& FlatMeshPatch();
};

// An undirected edge between two points of a mesh by index: equal to the same pair in either
// order, hashed as Edge is. Nothing builds meshes with it at present.
struct MeshEdge {
  std::int32_t Start = 0;
  std::int32_t End = 0;

  MeshEdge() = default;
  MeshEdge(std::int32_t s, std::int32_t e) : Start(s), End(e) {}
  friend bool operator==(const MeshEdge& a, const MeshEdge& b) {
    return (a.Start == b.Start && a.End == b.End) || (a.Start == b.End && a.End == b.Start);
  }
  std::uint32_t Hash() const { return Edge{Start, End}.Hash(); }
};

using MeshPatchRef = std::shared_ptr<const MeshPatch>;

// The variants of one configuration, in authoring order.
struct MeshPatchCollection {
  TileInfo key;
  std::vector<MeshPatchRef> meshPatches;

  MeshPatchCollection() = default;
  explicit MeshPatchCollection(const TileInfo& k) : key(k) {}
};

// From configuration to its collection. Keys enumerate in the order they were inserted, so that
// everything built from a table comes out the same on every run.
class TileSetDictionary {
 public:
  bool ContainsKey(const TileInfo& key) const { return m_index.contains(key); }
  // The collection under `key`, or null.
  const MeshPatchCollection* Find(const TileInfo& key) const;
  MeshPatchCollection* Find(const TileInfo& key);
  // Inserts a collection under its key; false (and nothing changed) when the key is present.
  bool Insert(MeshPatchCollection collection);
  // The collections in insertion order.
  const std::vector<MeshPatchCollection>& Collections() const { return m_collections; }
  std::vector<TileInfo> Keys() const;
  std::size_t Count() const { return m_collections.size(); }
  void Clear();

 private:
  std::vector<MeshPatchCollection> m_collections;
  std::unordered_map<TileInfo, std::size_t, TileInfoHash> m_index;
};

}  // namespace VORN::TileSystem
