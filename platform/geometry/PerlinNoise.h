#pragma once
// Two-dimensional gradient (Perlin) noise for the presentation: a smooth, deterministic field
// over the plane with values in [0, 1]. The same (x, y) gives the same value on every machine
// (plain IEEE single-precision arithmetic, no table built at run time). Lattice points give 0.5;
// the field repeats every 256 units on both axes.

namespace VORN::Platform::Geometry {

// The noise at (x, y), in [0, 1]. Not-a-number or infinite coordinates give 0.5.
float PerlinNoise(float x, float y) noexcept;

}  // namespace VORN::Platform::Geometry
