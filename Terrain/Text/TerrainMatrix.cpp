/*
 * Copies all sixteen elements between the two matrix types through At(row, column) on both sides,
 * so the result does not depend on how either type orders its elements in memory.
 */
#include "Terrain/Text/TerrainMatrix.h"

namespace VORN::ZQ::TerrainData {

Platform::Host::Matrix4 ToMatrix4X4(const FMatrix& matrix) {
  Platform::Host::Matrix4 result;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) result.At(row, column) = matrix.At(row, column);
  return result;
}

FMatrix ToFMatrix(const Platform::Host::Matrix4& matrix) {
  FMatrix result;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) result.At(row, column) = matrix.At(row, column);
  return result;
}

}  // namespace VORN::ZQ::TerrainData
