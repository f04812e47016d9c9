#include "Engine/Simulation/Movement/MissileFlight.h"

#include "math/FMath.h"

namespace VORN::Engine::Simulation::Movement {

namespace {

using Common::FixedPointMath::FMath;

// A missile this close to its orbit radius (the raw FP of the double 0.1, truncated) is on it.
const FP OrbitTolerance = FP::FromRaw(429496729);
const FP FullTurn = FP(360);

FVector Flat(const FVector& v) noexcept { return FVector(v.x, FP::Zero, v.z); }

void Face(const FVector& v, const MoverParameters& p, FQuaternion& rotation) {
  if (p.NoRotation || v.sqrMagnitude() <= FP::Epsilon) return;
  if (p.Upright) {
    const FVector w = Flat(v);
    if (w.sqrMagnitude() > FP::Epsilon) rotation = FQuaternion::LookRotation(w);
    return;
  }
  rotation = FQuaternion::LookRotation(v);
}

}  // namespace

FlightResult GuidedMove(FP dt, MoverFlight& flight, MoverParameters& p, FQuaternion& rotation) {
  p.AdjustSpeed(dt);
  const FVector d = flight.LastTargetLocation - flight.MoverLocation;
  Face(d, p, rotation);
  if (!flight.AreaSearchHit) {
    const FP s = p.CurrentSpeed * dt;
    const FP length = d.magnitude();
    // A negative speed (a minimum below zero in the data) standing on its destination has no
    // direction to step in: it arrives rather than normalising a zero vector.
    if (s < length && length > FP::Zero) {
      flight.NewLocation = flight.MoverLocation + FVector::Normalize(d) * s;
      return FlightResult::Flying;
    }
  }
  return FlightResult::Arrived;
}

FlightResult BallisticMove(FP dt, MoverFlight& flight, MoverParameters& p, FQuaternion& rotation) {
  p.ElapsedFlightTime += dt;
  const FVector h0 = Flat(flight.LastTargetLocation - flight.MoverLocation);
  const FP g = h0.magnitude();
  if (flight.AreaSearchHit || (p.FlightTime > FP::Zero && p.ElapsedFlightTime >= p.FlightTime) ||
      (p.CurrentSpeed > FP::Zero && g < p.CurrentSpeed * dt)) {
    return FlightResult::Arrived;
  }
  const FP t = p.FlightTime > FP::Zero ? p.FlightTime - p.ElapsedFlightTime + dt : g / FMath::Max(p.CurrentSpeed, FP::Epsilon);
  // No time left with no flight time set means the missile already stands over its
  // destination: it lands instead of dividing by zero (which would make it sink).
  if (t <= FP::Zero) return FlightResult::Arrived;
  const FVector h = h0 * (dt / t);
  const FP vy = (flight.LastTargetLocation.y - flight.MoverLocation.y) / t + (p.Gravity * t) / FP(2);
  const FP dy = vy * dt;
  if (!p.NoRotation && h.sqrMagnitude() > FP::Zero) {
    rotation = p.Upright ? FQuaternion::LookRotation(h) : FQuaternion::LookRotation(FVector(h.x, h.y + dy, h.z));
  }
  flight.NewLocation = (flight.MoverLocation + h) + FVector(FP::Zero, dy, FP::Zero);
  return FlightResult::Flying;
}

FlightResult SineWaveMove(FP dt, MoverFlight& flight, MoverParameters& p, FQuaternion& rotation) {
  const FVector d = Flat(flight.LastTargetLocation - flight.StartPosition);
  const FP length = d.magnitude();
  flight.TraveledDistance += p.CurrentSpeed * dt;
  // A base line of length zero (the destination over the launch point) has no wave to fly.
  if (flight.AreaSearchHit || flight.TraveledDistance > length || length == FP::Zero) return FlightResult::Arrived;
  const FP k = (FMath::Pi * FP(p.PeakCount)) / length;
  const FP w = FMath::Sin(flight.TraveledDistance * k);
  const FVector u = d / length;
  const FVector side = FVector::Cross(u, FVector::up());
  flight.NewLocation = flight.StartPosition + (side * (w * p.Amplitude) + u * flight.TraveledDistance);
  // The missile looks at its destination from where it is, height difference included.
  Face(flight.LastTargetLocation - flight.MoverLocation, p, rotation);
  return FlightResult::Flying;
}

FlightResult OrbitingMove(FP dt, MoverFlight& flight, MoverParameters& p, FQuaternion& rotation) {
  if (flight.AreaSearchHit) return FlightResult::Arrived;
  if (p.DestroyIfTimeUp) {
    p.LifeTimer = p.LifeTimer - dt;
    if (p.LifeTimer <= FP::Zero) return FlightResult::Arrived;
  }
  const FVector r = flight.LastStartPosition - flight.MoverLocation;
  FVector axis = p.Axis;
  if (r.sqrMagnitude() > FP::Zero && FVector::Dot(FVector::Normalize(FVector::zero() - r), p.Axis) < FP::Zero) {
    axis = FVector::zero() - p.Axis;
  }
  const FP s = p.DegreePerSecond * dt;
  const FP c = p.CurrentAngle;
  p.CurrentAngle = (c + s) % FullTurn;
  const FVector orbitPoint = flight.LastStartPosition + FQuaternion::AngleAxis(c, axis) * p.InitialVector;
  const FVector toPoint = orbitPoint - flight.MoverLocation;
  Face(toPoint, p, rotation);
  const FP distance = toPoint.magnitude();
  if (FMath::Abs(r.magnitude() - p.Radius) >= OrbitTolerance && distance > FP::Zero) {
    flight.NewLocation = flight.MoverLocation + FVector::ClampMagnitude((toPoint / distance) * s, distance);
  } else {
    flight.NewLocation = orbitPoint;
  }
  return FlightResult::Flying;
}

}  // namespace VORN::Engine::Simulation::Movement
