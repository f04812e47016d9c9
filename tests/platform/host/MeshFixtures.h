#pragma once
// Small meshes for model-drawing tests and benchmarks.

#include <utility>

#include "platform/host/Mesh.h"

namespace VORN::Platform::Host::Testing {

// A flat square of side 2 around the origin, facing up, with normals and texture coordinates
// (u along x, v along z).
inline MeshData GroundQuad() {
  MeshData data;
  data.Positions = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
  data.Normals.assign(4, {0, 1, 0});
  data.Uv0 = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  data.Indices = {0, 2, 1, 2, 3, 1};
  return data;
}

// A cube of side 2 x `halfSide` around the origin with a normal per face; front faces wind
// clockwise seen from outside, as the ground quad's do seen from above.
inline MeshData Cube(float halfSide = 1.0f) {
  MeshData data;
  struct Face {
    Vector3 n, u, v;  // u x v = -n
  };
  const Face faces[] = {{{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {0, 0, 1}, {1, 0, 0}},
                        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                        {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}};
  for (const Face& f : faces) {
    const auto base = static_cast<std::uint32_t>(data.Positions.size());
    for (const auto& [s, t] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}}) {
      data.Positions.push_back((f.n + f.u * s + f.v * t) * halfSide);
      data.Normals.push_back(f.n);
    }
    for (const std::uint32_t i : {0u, 2u, 1u, 2u, 3u, 1u}) data.Indices.push_back(base + i);
  }
  return data;
}

}  // namespace VORN::Platform::Host::Testing
