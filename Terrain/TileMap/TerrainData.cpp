#include "Terrain/TileMap/TerrainData.h"

#include <cmath>
#include <limits>

namespace VORN::ZQ::TerrainData {

namespace {

using Element = float FMatrix::*;
constexpr Element MatrixElements[16] = {
    &FMatrix::M00, &FMatrix::M01, &FMatrix::M02, &FMatrix::M03, &FMatrix::M10, &FMatrix::M11,
    &FMatrix::M12, &FMatrix::M13, &FMatrix::M20, &FMatrix::M21, &FMatrix::M22, &FMatrix::M23,
    &FMatrix::M30, &FMatrix::M31, &FMatrix::M32, &FMatrix::M33};

}  // namespace

float FMatrix::At(int row, int column) const { return this->*MatrixElements[(row & 3) * 4 + (column & 3)]; }
float& FMatrix::At(int row, int column) { return this->*MatrixElements[(row & 3) * 4 + (column & 3)]; }

std::int32_t LayerIdOfKey(std::string_view key) {
  if (key.empty()) return 0;
  // The first character is one code point, however many bytes it takes in UTF-8.
  std::size_t first = 1;
  while (first < key.size() && (static_cast<unsigned char>(key[first]) & 0xC0) == 0x80) ++first;
  std::string_view rest = key.substr(first);
  bool negative = false;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return 0;
  std::int64_t value = 0;
  for (const char c : rest) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return 0;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

float RoundToTwoDecimals(float value) {
  // In double, as the unit placement writes its values: scaled by 100, rounded to the nearest
  // integer with halves to even, scaled back. Values too large to have decimals stay as they are.
  const double wide = value;
  if (!(std::fabs(wide) < 1e16)) return value;
  const double scaled = wide * 100.0;
  double rounded = std::floor(scaled);
  const double fraction = scaled - rounded;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
  return static_cast<float>(rounded / 100.0);
}

SerializableUnit::SerializableUnit(std::string unitName, Platform::Vector3 position, Platform::Quaternion rotation)
    : UnitName(std::move(unitName)),
      Position{RoundToTwoDecimals(position.x), RoundToTwoDecimals(position.y), RoundToTwoDecimals(position.z)},
      Rotation{RoundToTwoDecimals(rotation.x), RoundToTwoDecimals(rotation.y), RoundToTwoDecimals(rotation.z),
               RoundToTwoDecimals(rotation.w)} {}

float TextNumberToFloat(double value) {
  // A finite double beyond the float range rounds to the largest float or to infinity, as IEEE
  // narrowing does; done by hand, since the cast leaves that case undefined.
  constexpr double largest = std::numeric_limits<float>::max();
  constexpr double overflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103: halfway to 2^128
  if (std::isfinite(value) && std::fabs(value) > largest) {
    const float limit = std::fabs(value) >= overflow ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
    return value < 0 ? -limit : limit;
  }
  return static_cast<float>(value);
}
float TextNumberToFloat(std::int64_t value) { return static_cast<float>(value); }
float TextNumberToFloat(std::uint64_t value) { return static_cast<float>(value); }

}  // namespace VORN::ZQ::TerrainData
