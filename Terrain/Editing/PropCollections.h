#pragma once
// Groups of props handled as one (a selection moved together) and modular runs (a straight run
// of pieces between two points, such as a fence: an end piece at each end and repeated middle
// pieces stretched to fill the run).

#include <cstdint>
#include <string>
#include <vector>

#include "Terrain/Editing/PropEditing.h"
#include "Terrain/TileMap/TerrainData.h"
#include "platform/geometry/MeshData.h"
#include "platform/host/HostMath.h"

namespace VORN::TerrainEditor {

struct PropCollection {
  std::vector<PropNode> PropNodes;  // the props' quadtree elements
  Platform::Vector3 Position;
  Platform::Quaternion Rotation = Platform::Host::Identity;
  Platform::Vector3 Scale{1.0f, 1.0f, 1.0f};
  float BoundingSize = 1.0f;
  std::vector<Platform::Host::Matrix4> PropsLocalMatrix;  // per prop, relative to the group

  // The centre of the props' footprints (x, z) and height range (y); the largest of the x and z
  // extents and 1 as BoundingSize; a single prop's rotation and scale, else none.
  void CalculatePivot();
  // Each prop's matrix relative to the group (the identity for a single prop).
  void CalPropsMatrix();
  // Puts every prop where the group's transform times its relative matrix says, through the
  // editor's UpdateProp. The quadtree is rebuilt once, after the last prop: a rebuild after
  // every prop would make moving a group of n props cost n rebuilds of the whole tree.
  void UpdatePropsTransform(PropEditing& propControl);
};

// A stored prop choice.
struct PropItemData {
  std::string SourcePrefabPath;
  std::string SourceCategoryName;
  std::int32_t IdInCatogory = 0;
  ZQ::TerrainData::FVector2 BoxSize;
};

// A stored group.
struct PropCollectionData {
  std::string Name;
  std::vector<PropItemData> Props;
  std::vector<ZQ::TerrainData::FMatrix> PropsLocalMatrix;
  float BoundingSize = 1.0f;
};

struct ModularPropCollection {
  // The most middle pieces a run is given; a longer run keeps this many, stretched.
  static constexpr std::int32_t MaxUnitCount = 4096;

  Platform::Vector3 StartPos, EndPos;
  float EndPropYOffset = 0.0f;
  float MiddlePropYOffset = 0.0f;
  PropItemData PropPrefabEnd, PropPrefabMiddle;  // set when their path is not empty
  std::vector<Platform::Vector3> MiddlePropPositions;
  std::vector<Platform::Quaternion> MiddlePropRotations;
  float MiddlePropZScale = 1.0f;
  float MiddlePropXScale = 1.0f;
  std::vector<Platform::Vector3> EndPropPositions;
  std::vector<Platform::Quaternion> EndPropRotations;
  float EndPropSize = 0.0f;     // how far an end piece reaches along the run
  float SpaceDistance = 0.0f;   // the depth of one middle piece along the run
  std::int32_t UnitCount = 0;   // middle pieces
  Platform::Vector3 m_direction;
  float m_totalLength = 0.0f;   // the run between the end pieces
  const Platform::Geometry::MeshData* m_endPropMesh = nullptr;   // not owned
  const Platform::Geometry::MeshData* m_middleProMesh = nullptr; // not owned

  // The first mesh of each template (either may be null: the dimension it gives stays as set).
  void UpdateMeshes(const Platform::Geometry::MeshData* endMesh, const Platform::Geometry::MeshData* middleMesh);
  // SpaceDistance from the middle mesh's depth, EndPropSize from the end mesh's largest z.
  void UpdateDimentionParameters();
  // The pieces' positions and rotations along the run. A run with no room for a middle piece
  // (too short, or a depth of 0 or less) gets the two end pieces and no middle pieces.
  void UpdatePropsList();
};

}  // namespace VORN::TerrainEditor
