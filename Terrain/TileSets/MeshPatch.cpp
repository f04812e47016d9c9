/*
 * Finds tile collections by configuration while keeping their insertion order, and supplies shared
 * fallback mesh data. The dictionary keeps the collections in a vector and maps each key to a
 * position in it, so insertion and clearing must change both together.
 */
#include "Terrain/TileSets/MeshPatch.h"

namespace VORN::TileSystem {

const std::vector<std::int32_t>& MeshPatch::Tris() const {
  static const std::vector<std::int32_t> none;
  return tris ? *tris : none;
}

const std::shared_ptr<const MeshPatch>& MeshPatch::FlatMeshPatch() {
  static const std::shared_ptr<const MeshPatch> flat = [] {
    auto patch = std::make_shared<MeshPatch>();
    patch->points = {{-0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, -0.5f}, {0.5f, 0.0f, 0.5f}, {-0.5f, 0.0f, 0.5f}};
    patch->normals.assign(4, Platform::Vector3{0.0f, 1.0f, 0.0f});
    // Both triangles wind so that their cross product points up, matching the normals: for (0, 2,
    // 1), (1, 0, 1) x (1, 0, 0) = (0, 1, 0).
    patch->tris = std::make_shared<const std::vector<std::int32_t>>(std::vector<std::int32_t>{0, 2, 1, 3, 2, 0});
    return std::shared_ptr<const MeshPatch>(std::move(patch));
  }();
  return flat;
}

const MeshPatchCollection* TileSetDictionary::Find(const TileInfo& key) const {
  // Positions survive a reallocation of the vector, but the returned pointer does not: use it
  // before the next Insert or Clear.
  const auto it = m_index.find(key);
  return it == m_index.end() ? nullptr : &m_collections[it->second];
}

MeshPatchCollection* TileSetDictionary::Find(const TileInfo& key) {
  const auto it = m_index.find(key);
  return it == m_index.end() ? nullptr : &m_collections[it->second];
}

bool TileSetDictionary::Insert(MeshPatchCollection collection) {
  if (m_index.contains(collection.key)) return false;
  m_index.emplace(collection.key, m_collections.size());
  m_collections.push_back(std::move(collection));
  return true;
}

std::vector<TileInfo> TileSetDictionary::Keys() const {
  std::vector<TileInfo> keys;
  keys.reserve(m_collections.size());
  for (const MeshPatchCollection& collection : m_collections) keys.push_back(collection.key);
  return keys;
}

void TileSetDictionary::Clear() {
  m_collections.clear();
  m_index.clear();
}

}  // namespace VORN::TileSystem
