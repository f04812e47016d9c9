#pragma once
// Between the terrain text's matrix record and the engine's float matrix: element (row r,
// column c) copied to the same row and column either way.

#include "Terrain/TileMap/TerrainData.h"
#include "platform/host/HostMath.h"

namespace VORN::ZQ::TerrainData {

Platform::Host::Matrix4 ToMatrix4X4(const FMatrix& matrix);
// The record of an engine matrix (the record's constructor from an engine matrix).
FMatrix ToFMatrix(const Platform::Host::Matrix4& matrix);

}  // namespace VORN::ZQ::TerrainData
