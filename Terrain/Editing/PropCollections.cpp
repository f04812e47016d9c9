/*
 * Computes transforms for props handled together. A group gets its own transform from its props'
 * footprints (CalculatePivot), then records each prop relative to it (CalPropsMatrix); once the
 * group has been moved, turned or scaled, UpdatePropsTransform multiplies the two back into the
 * props and their quadtree elements. The order matters, since the relative matrices only fit the
 * transform they were taken from. A modular run is separate: UpdatePropsList recomputes it whole
 * from its end points and mesh sizes, filling lists of positions and rotations without placing
 * props.
 */
#include "Terrain/Editing/PropCollections.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VORN::TerrainEditor {

using Platform::Quaternion;
using Platform::Vector3;
using Platform::Host::Matrix4;

// ---- PropCollection ----

void PropCollection::CalculatePivot() {
  const float inf = std::numeric_limits<float>::infinity();
  float minX = inf, maxX = -inf, minZ = inf, maxZ = -inf, minY = inf, maxY = -inf;
  const PropItem* single = nullptr;
  std::size_t count = 0;
  for (const PropNode& node : PropNodes) {
    if (node == nullptr || node->Value == nullptr) continue;
    const PropItem& prop = *node->Value;
    // BoxSize holds half sizes, its y running along z: a prop at x 10 with BoxSize.x 2 covers 8 to
    // 12.
    minX = std::min(minX, prop.Position.x - prop.BoxSize.x);
    maxX = std::max(maxX, prop.Position.x + prop.BoxSize.x);
    minZ = std::min(minZ, prop.Position.z - prop.BoxSize.y);
    maxZ = std::max(maxZ, prop.Position.z + prop.BoxSize.y);
    minY = std::min(minY, prop.Position.y);
    maxY = std::max(maxY, prop.Position.y);
    single = &prop;
    ++count;
  }
  // Without a usable prop the bounds are still infinite and their midpoint would be NaN, so the
  // previous pivot stays.
  if (count == 0) return;
  BoundingSize = std::max({maxX - minX, maxZ - minZ, 1.0f});
  Position = {(minX + maxX) / 2.0f, (minY + maxY) / 2.0f, (minZ + maxZ) / 2.0f};
  // A lone prop lends the group its rotation and scale, and CalPropsMatrix then records the
  // identity for it; otherwise both would apply twice.
  Rotation = count == 1 ? single->Rotation : Platform::Host::Identity;
  Scale = count == 1 ? single->Scale : Vector3{1.0f, 1.0f, 1.0f};
}

void PropCollection::CalPropsMatrix() {
  PropsLocalMatrix.clear();
  if (PropNodes.size() == 1) {
    PropsLocalMatrix.emplace_back();
    return;
  }
  for (const PropNode& node : PropNodes) {
    // An unusable node still takes a slot, because UpdatePropsTransform pairs nodes with matrices
    // by index.
    if (node == nullptr || node->Value == nullptr) {
      PropsLocalMatrix.emplace_back();
      continue;
    }
    const PropItem& prop = *node->Value;
    // Only Position is taken off, so this expects the unrotated, unscaled group that
    // CalculatePivot leaves for several props.
    PropsLocalMatrix.push_back(TrsMatrix(prop.Position - Position, prop.Rotation, prop.Scale));
  }
}

void PropCollection::UpdatePropsTransform(PropEditing& propControl) {
  if (PropsLocalMatrix.empty()) return;
  const Matrix4 group = TrsMatrix(Position, Rotation, Scale);
  const std::size_t count = std::min(PropNodes.size(), PropsLocalMatrix.size());
  for (std::size_t i = 0; i < count; ++i) {
    const PropNode& node = PropNodes[i];
    if (node == nullptr || node->Value == nullptr) continue;
    PropItem& prop = *node->Value;
    // With an unrotated group at (10, 0, 10) and scale 2, a prop recorded at offset (1, 0, 0)
    // lands at (12, 0, 10) with its scale doubled.
    Decompose(group * PropsLocalMatrix[i], prop.Position, prop.Rotation, prop.Scale);
    propControl.UpdateProp(node, false);
  }
  propControl.ReconstructTree();
}

// ---- ModularPropCollection ----

void ModularPropCollection::UpdateMeshes(const Platform::Geometry::MeshData* endMesh,
                                         const Platform::Geometry::MeshData* middleMesh) {
  m_endPropMesh = endMesh;
  m_middleProMesh = middleMesh;
}

void ModularPropCollection::UpdateDimentionParameters() {
  if (m_middleProMesh != nullptr && !m_middleProMesh->Vertices.empty()) {
    float low = m_middleProMesh->Vertices.front().z, high = low;
    for (const Vector3& v : m_middleProMesh->Vertices) {
      low = std::min(low, v.z);
      high = std::max(high, v.z);
    }
    SpaceDistance = 2.0f * ((high - low) / 2.0f);  // twice the bounds' extent along z
  }
  if (m_endPropMesh != nullptr) {
    // Starting from 0 means an end mesh lying wholly at negative z counts as size 0.
    float largest = 0.0f;
    for (const Vector3& v : m_endPropMesh->Vertices) largest = std::max(largest, v.z);
    EndPropSize = largest;
  }
}

void ModularPropCollection::UpdatePropsList() {
  if (PropPrefabEnd.SourcePrefabPath.empty() || PropPrefabMiddle.SourcePrefabPath.empty()) return;
  UpdateDimentionParameters();
  const Vector3 run = EndPos - StartPos;
  const float distance = Platform::Magnitude(run);
  m_totalLength = distance - 2.0f * EndPropSize;
  m_direction = Platform::Normalized(run);
  // As written, a run shorter than one piece divides by a count of 0 and a depth of 0 gives an
  // unbounded count: such runs get no middle pieces, and the count is capped.
  const double count = SpaceDistance > 0.0f ? std::floor(static_cast<double>(m_totalLength) / SpaceDistance) : 0.0;
  UnitCount = count >= 1.0 ? static_cast<std::int32_t>(std::min<double>(count, MaxUnitCount)) : 0;
  // The leftover length is spread over the pieces. For a run of 10 with EndPropSize 0.5 and
  // SpaceDistance 2, 9 remains, 4 pieces fit, each segment is 2.25 and the z scale 1.125; the
  // piece centres lie at 1.625, 3.875, 6.125 and 8.375 from StartPos.
  const float segment = UnitCount > 0 ? m_totalLength / static_cast<float>(UnitCount) : 0.0f;
  MiddlePropZScale = UnitCount > 0 ? segment / SpaceDistance : 1.0f;
  MiddlePropPositions.clear();
  MiddlePropRotations.clear();
  EndPropPositions.clear();
  EndPropRotations.clear();
  const bool still = distance <= 0.001f;
  const Quaternion forward = still ? Platform::Host::Identity : LookRotation(m_direction, Platform::Host::Up);
  const Quaternion backward = still ? Platform::Host::Identity : LookRotation(-m_direction, Platform::Host::Up);
  EndPropPositions.push_back(StartPos + Platform::Host::Up * EndPropYOffset);
  EndPropPositions.push_back(EndPos + Platform::Host::Up * EndPropYOffset);
  EndPropRotations.push_back(forward);
  EndPropRotations.push_back(backward);
  for (std::int32_t i = 0; i < UnitCount; ++i) {
    const float along = EndPropSize + segment * static_cast<float>(i) + segment / 2.0f;
    MiddlePropPositions.push_back(StartPos + m_direction * along + Platform::Host::Up * MiddlePropYOffset);
    MiddlePropRotations.push_back(forward);
  }
}

}  // namespace VORN::TerrainEditor
