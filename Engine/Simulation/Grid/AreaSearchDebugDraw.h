#pragma once
// AreaSearchDebugDraw: where the grid's area searches show their shapes while the developer
// switch DebugToggle::DrawAllAreaSearch is on. The host fills it with its debug drawer when it
// has one (HostServices::AreaSearchDebugDraw); a game without one (every headless game) draws
// nothing. Drawing reads the query's arguments only and never reaches back into the simulation,
// so a game plays the same with the switch on or off, with or without a drawer.

#include <cstdint>

#include "math/FP.h"
#include "math/FVector.h"

namespace VORN::Engine::Simulation {

class AreaSearchDebugDraw {
 public:
  using FP = Common::FixedPointMath::FP;
  using FVector = Common::FixedPointMath::FVector;

  // What the grid's searches ask for: circles and sectors of this many segments, every shape
  // shown for half a second.
  static constexpr std::int32_t Segments = 20;
  static FP Seconds() noexcept { return FP::Half; }

  virtual ~AreaSearchDebugDraw() = default;
  // A horizontal wire circle of `radius` around `center` (a ground point, y 0).
  virtual void DrawCircle(const FVector& center, FP radius, std::int32_t segments, FP seconds) = 0;
  // A ring sector between the radii that opens `angleDegrees` in total around `orientation`
  // (normalised, in the ground plane).
  virtual void DrawSector(const FVector& center, FP innerRadius, FP outerRadius, FP angleDegrees, const FVector& orientation,
                          std::int32_t segments, FP seconds) = 0;
  // A rectangle `length` long along `orientation` (normalised, in the ground plane) and `width`
  // wide across it, centred on `center`.
  virtual void DrawRectangle(const FVector& center, const FVector& orientation, FP width, FP length, FP seconds) = 0;
};

}  // namespace VORN::Engine::Simulation
