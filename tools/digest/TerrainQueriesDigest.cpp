// Digest section of the tile map's height and terrain-type queries, which game-data validators
// read inside the tick: a fixture map built in code through the terrain text's own number
// conversion, then both queries swept over grid points, halves and their neighbours, and wild
// coordinates, each height also taken to fixed point as the validators take it.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Terrain/TileMap/TileMap.h"
#include "tools/digest/Digest.h"

using VORN::Engine::Common::FixedPointMath::FP;
using VORN::TileSystem::TileMapGenerator;
using VORN::Tools::Digest::Hasher;
using VORN::Tools::Digest::Inputs;
namespace TD = VORN::ZQ::TerrainData;

namespace {

// A height as a terrain text could hold it: an integer, a short decimal, or any finite double.
float FixtureHeight(Inputs& inputs) {
  const uint64_t kind = inputs.Below(4);
  if (kind == 0) return TD::TextNumberToFloat(static_cast<std::int64_t>(inputs.Below(41)) - 20);
  if (kind == 1) return TD::TextNumberToFloat(static_cast<double>(static_cast<std::int64_t>(inputs.Below(2001)) - 1000) / 100.0);
  if (kind == 2) return TD::TextNumberToFloat(static_cast<double>(inputs.Below(5)) * 1e-9);  // tiny, near the epsilon
  const double value = inputs.Double();
  return TD::TextNumberToFloat(std::isfinite(value) ? value : 0.5);
}

TD::TileMapDataContainer FixtureMap(Inputs& inputs, std::int32_t width, std::int32_t height) {
  TD::TileMapDataContainer data;
  data.MapWidth = width;
  data.MapHeight = height;
  data.TileSize = TD::TextNumberToFloat(static_cast<std::int64_t>(2));
  data.MapYScale = TD::TextNumberToFloat(1.5);
  data.CtrlPtsData.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (TD::CtrlPtData& point : data.CtrlPtsData) {
    const float x = FixtureHeight(inputs), y = FixtureHeight(inputs), z = FixtureHeight(inputs);
    point.Position = TD::FVector3(x, y, z);
    // Mostly four layers of 0, 1 or 2; now and then a short array.
    const std::size_t layers = inputs.Below(8) == 0 ? inputs.Below(4) : 4;
    for (std::size_t k = 0; k < layers; ++k) point.TextureValue.push_back(static_cast<std::int32_t>(inputs.Below(3)));
    point.TextureVariation.assign(4, 0);
  }
  return data;
}

void Query(Hasher& hasher, const TileMapGenerator& map, float x, float z) {
  const float height = map.GetTerrainHeightAtPoint(x, z);
  hasher.Float(height);
  const FP fixed(height);
  hasher.Raw(fixed);
  hasher.Bool(fixed > FP::Epsilon);
  hasher.I32(map.GetTerrainTypeAtPoint(x, z));
}

}  // namespace

VORN_DIGEST_SECTION(TerrainQueries) {
  Inputs inputs(0x1911);
  // The number conversion itself, over every kind of number a text can hold.
  for (int k = 0; k < 20000; ++k) {
    const uint64_t bits = inputs.Next();
    const double value = inputs.Double();
    hasher.Float(TD::TextNumberToFloat(static_cast<std::int64_t>(bits)));
    hasher.Float(TD::TextNumberToFloat(bits));
    hasher.Float(TD::TextNumberToFloat(bits >> (bits & 63)));
    hasher.Float(TD::TextNumberToFloat(value));
  }
  for (const auto& [width, height] : {std::pair{37, 23}, std::pair{1, 1}, std::pair{2, 9}}) {
    const TD::TileMapDataContainer data = FixtureMap(inputs, width, height);
    TileMapGenerator map;
    std::string error;
    hasher.Bool(map.UnWrapAndApplyData(&data, nullptr, error));
    hasher.Float(map.GetMapSize().x);
    hasher.Float(map.GetMapSize().y);
    hasher.Float(map.GetMapCenter().x);
    hasher.Float(map.GetMapCenter().y);
    // Every grid point, every half between points and the floats on either side of each half,
    // one step beyond the map on every side.
    for (std::int32_t i = -2; i <= 2 * width; ++i) {
      for (std::int32_t j = -2; j <= 2 * height; ++j) {
        const float x = static_cast<float>(i) * 0.5f, z = static_cast<float>(j) * 0.5f;
        Query(hasher, map, x, z);
        Query(hasher, map, std::nextafter(x, -1e9f), std::nextafter(z, 1e9f));
        Query(hasher, map, std::nextafter(x, 1e9f), std::nextafter(z, -1e9f));
      }
    }
    // Positions as the validators pass them (fixed point to float), and any float at all.
    for (int k = 0; k < 20000; ++k) {
      const FP fx = inputs.Within(width + 2), fz = inputs.Within(height + 2);
      Query(hasher, map, fx.AsFloat(), fz.AsFloat());
      const float x = inputs.Float(), z = inputs.Float();
      Query(hasher, map, x, z);
    }
  }
}
