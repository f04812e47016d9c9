#pragma once
// The four missile flight models: one step per tick and active missile. A step reads where the
// missile is, writes where it will be after this tick, may turn it, and tells the caller when
// the missile arrives (the caller then turns it to keep its facing and places it on its
// destination).

#include <cstdint>
#include <string>

#include "math/FP.h"
#include "math/FRandom.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"

namespace vorn::engine::proto {
class Mover;
}

namespace VORN::Engine::Simulation::Movement {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FQuaternion;
using Common::FixedPointMath::FVector;

// A flight model's parameters and running state.
struct MoverParameters {
  bool NoRotation = false;
  bool Upright = false;
  bool StayOnNavMesh = false;
  FP Acceleration;
  FP CurrentSpeed;
  FP MinSpeed;
  FP MaxSpeed;
  FP FlightTime;
  FP ElapsedFlightTime;
  FP Gravity;
  FP Amplitude;
  std::int32_t PeakCount = 0;
  FVector Axis;
  FVector InitialVector;
  FP DegreePerSecond;
  FP Speed;
  FP Radius;
  FP CircleLength;
  FP LifeTimer;
  FP CurrentAngle;
  bool DestroyIfTimeUp = false;

  // The parameters of a mover definition: its numbers with their random spreads, drawn from
  // `random` in a fixed order (guided: acceleration then speed; ballistic: flight time then
  // speed; none for the other models, even when a range is 0). A definition without a motion
  // is logged and flies as FromSpeed(1).
  static MoverParameters FromProto(const std::string& name, const ::vorn::engine::proto::Mover& proto,
                                   Common::FixedPointMath::FRandom& random);
  // Constant speed: everything zero but the current, minimum and maximum speed.
  static MoverParameters FromSpeed(FP speed) noexcept {
    MoverParameters p;
    p.CurrentSpeed = speed;
    p.MinSpeed = speed;
    p.MaxSpeed = speed;
    return p;
  }

  // The guided model's speed update: accelerate, then clamp (MaxSpeed wins over MinSpeed).
  void AdjustSpeed(FP deltaTime) noexcept {
    CurrentSpeed = CurrentSpeed + Acceleration * deltaTime;
    if (CurrentSpeed < MinSpeed) CurrentSpeed = MinSpeed;
    if (CurrentSpeed > MaxSpeed) CurrentSpeed = MaxSpeed;
  }
};

// The positions a flight step works on.
struct MoverFlight {
  FVector StartPosition;       // launch point (sine-wave base line)
  FVector LastStartPosition;   // orbit centre
  FVector MoverLocation;       // where the missile is
  FVector LastTargetLocation;  // its destination
  FVector NewLocation;         // written by the step
  FP TraveledDistance;         // along the sine-wave base line
  bool AreaSearchHit = false;  // an in-flight search found a unit: arrive now
};

enum class FlightResult : std::uint8_t { Flying, Arrived };

FlightResult GuidedMove(FP dt, MoverFlight& flight, MoverParameters& p, FQuaternion& rotation);
FlightResult BallisticMove(FP dt, MoverFlight& flight, MoverParameters& p, FQuaternion& rotation);
FlightResult SineWaveMove(FP dt, MoverFlight& flight, MoverParameters& p, FQuaternion& rotation);
FlightResult OrbitingMove(FP dt, MoverFlight& flight, MoverParameters& p, FQuaternion& rotation);

}  // namespace VORN::Engine::Simulation::Movement
