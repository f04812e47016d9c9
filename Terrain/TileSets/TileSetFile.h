#pragma once
// The tile-set file: a node-tree XML document (format in README.md) holding a set's name, id,
// border flag and its collections of inline patch meshes. Reading is strict: a file that breaks
// a rule is refused as a whole, with the element it broke the rule at.

#include <cstddef>
#include <string>
#include <string_view>

#include "Terrain/TileSets/TileSet.h"

namespace VORN::TileSystem {

struct TileSetFileResult {
  bool Ok = true;
  std::string Where;    // the element, e.g. "TileSet/Collection[2]/MeshPatch[1]/Tris"; empty when read
  std::string Message;  // what was wrong there

  bool ok() const { return Ok; }
  // "<where>: <message>", or "" when the file was read.
  std::string ToString() const;
};

// The most points one patch may hold, so that a patch and its reflection index within 32 bits.
inline constexpr std::size_t MaxPatchPoints = 1u << 20;
// The largest file read: larger ones are refused before anything parses them.
inline constexpr std::size_t MaxTileSetFileBytes = std::size_t{64} << 20;

// Reads the document into `tileSet`, which is replaced only when the whole file is good. The
// persisted collections become MeshPatchList; the class counts and IsValid follow from them by
// the rule AddMeshPatch counts with, and Keys lists the configurations in file order.
TileSetFileResult ReadTileSetFile(std::string_view contents, TileSet& tileSet);

// The document of a set's persisted collections (the empty list when it has none), which
// ReadTileSetFile reads back to the same set.
std::string WriteTileSetFile(const TileSet& tileSet);

}  // namespace VORN::TileSystem
