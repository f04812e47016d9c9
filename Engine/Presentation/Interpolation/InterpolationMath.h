#pragma once
// The arithmetic of interpolation between ticks, free of any world so that it can be checked on
// its own: the presentation clock's per-frame advance and the blend of a twin's two samples.

#include "Engine/Presentation/Interpolation/InterpolationComponents.h"

namespace VORN::Engine::Presentation {

// The presentation clock (seconds of simulation time). All four values start at 0.
struct PresentationClock {
  float GameTime = 0.0f;            // trails the simulation by up to one tick
  float ScaledDeltaTime = 0.0f;     // this frame's step times the speed factor
  float ScaledGameTime = 0.0f;      // the clock of scaled game time
  float AnimationTimeScale = 0.0f;  // the factor of clip playback this frame
};

// What one frame's advance reads of the input clock and the engine.
struct ClockInputs {
  float SimulationGameTime = 0.0f;        // S: the input clock's GameTime
  float SimulationScaledGameTime = 0.0f;  // its ScaledGameTime
  float VivideTime = 0.0f;                // real time at which the last tick was admitted
  float NextDeltaTime = 0.0f;             // real-time interval after which the next tick is due
  float AnimationTimeScale = 0.0f;        // the input clock's animation time scale
  float SpeedFactor = 1.0f;               // the time-scale manager's speed factor
  float Now = 0.0f;                       // real time now (the input clock's time base)
  float FrameDuration = 0.0f;             // the last rendered frame's duration
};

// One frame's advance. At or past S the clock holds (zero scaled step and animation scale).
// With the next tick overdue it snaps to S; otherwise it closes the gap in proportion to the
// real time left until the tick is due, never passing S.
void AdvancePresentationClock(PresentationClock& clock, const ClockInputs& inputs) noexcept;

// Blends the twin's samples for a presentation clock at `presentationGameTime`, as weight
// t = (GameTime2 - now) / (GameTime2 - GameTime1) of the older sample, unclamped for the
// position (a clock outside the samples extrapolates along their line). Equal times show the
// newer sample.
//
// Rotation: for 0 < t and samples that differ, the normalised linear blend of the two float
// quaternions from Rotation2 towards Rotation1 by t clamped to [0, 1], taking the shorter path:
// when their dot product is negative Rotation1 is negated first (q and -q are the same
// rotation), so the blend never swings the long way round. Otherwise Rotation2 exactly.
void BlendSamples(InterpolatedPosition& position, InterpolatedRotation& rotation, float presentationGameTime) noexcept;

}  // namespace VORN::Engine::Presentation
