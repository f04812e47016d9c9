// The missile flight models: guided pursuit, ballistic arcs, sine waves and orbits, with the
// degenerate inputs (no flight time, a base line of length zero) landing instead of dividing by
// zero.

#include <gtest/gtest.h>

#include "Engine/Simulation/Movement/MissileFlight.h"
#include "math/FMath.h"

namespace VORN::Engine::Simulation::Movement {
namespace {

using Common::FixedPointMath::FMath;

const FP Dt = FP(0.0625);

FVector V(double x, double y, double z) { return FVector(FP(x), FP(y), FP(z)); }

// Flies until arrival (or `limit` ticks), moving the missile to each new location.
template <class Step>
int Fly(Step step, MoverFlight& flight, MoverParameters& p, FQuaternion& rotation, int limit = 1000) {
  for (int tick = 1; tick <= limit; ++tick) {
    if (step(Dt, flight, p, rotation) == FlightResult::Arrived) return tick;
    flight.MoverLocation = flight.NewLocation;
  }
  return 0;
}

TEST(BallisticFlight, FlightTimeGivesEvenGroundStepsAndArrivesOnTime) {
  MoverFlight flight;
  flight.MoverLocation = V(0, 0, 0);
  flight.LastTargetLocation = V(16, 0, 0);
  MoverParameters p;
  p.FlightTime = FP(1);
  p.Gravity = FP(10);
  FQuaternion rotation;
  FP previousX;
  FP peak;
  for (int tick = 1; tick <= 15; ++tick) {
    ASSERT_EQ(BallisticMove(Dt, flight, p, rotation), FlightResult::Flying) << tick;
    EXPECT_NEAR((flight.NewLocation.x - previousX).AsDouble(), 1.0, 1e-6) << tick;
    previousX = flight.NewLocation.x;
    peak = FMath::Max(peak, flight.NewLocation.y);
    flight.MoverLocation = flight.NewLocation;
  }
  EXPECT_GT(peak, FP(1));  // a positive gravity lifts the arc
  EXPECT_EQ(BallisticMove(Dt, flight, p, rotation), FlightResult::Arrived);
}

TEST(BallisticFlight, ZeroGravityFliesStraightAndNoFlightTimeStillLands) {
  MoverFlight flight;
  flight.MoverLocation = V(0, 0, 0);
  flight.LastTargetLocation = V(8, 4, 0);
  MoverParameters p;
  p.CurrentSpeed = FP(4);
  FQuaternion rotation;
  while (BallisticMove(Dt, flight, p, rotation) == FlightResult::Flying) {
    // Height follows the ground progress linearly.
    EXPECT_NEAR(flight.NewLocation.y.AsDouble(), flight.NewLocation.x.AsDouble() / 2.0, 1e-3);
    flight.MoverLocation = flight.NewLocation;
  }
  EXPECT_NEAR(flight.MoverLocation.x.AsDouble(), 8.0, 0.3);

  // Neither flight time nor speed, standing over its destination: it lands, and does not sink
  // by a division by zero.
  MoverFlight over;
  over.MoverLocation = V(3, 5, 3);
  over.LastTargetLocation = V(3, 0, 3);
  MoverParameters still;
  EXPECT_EQ(BallisticMove(Dt, over, still, rotation), FlightResult::Arrived);
  // Away from it: crawls at the smallest speed.
  over.MoverLocation = V(0, 0, 3);
  ASSERT_EQ(BallisticMove(Dt, over, still, rotation), FlightResult::Flying);
  EXPECT_LT(over.NewLocation.x, FP(0.001));
  EXPECT_GE(over.NewLocation.y, FP::Zero);
}

TEST(GuidedFlight, SpeedClampZeroSpeedAndFacing) {
  MoverFlight flight;
  flight.MoverLocation = V(0, 0, 0);
  flight.LastTargetLocation = V(0, 0, 10);
  MoverParameters p;
  p.MinSpeed = FP(8);
  p.MaxSpeed = FP(4);  // the maximum wins
  p.Acceleration = FP(100);
  FQuaternion rotation;
  ASSERT_EQ(GuidedMove(Dt, flight, p, rotation), FlightResult::Flying);
  EXPECT_EQ(p.CurrentSpeed, FP(4));
  EXPECT_NEAR(flight.NewLocation.z.AsDouble(), 0.25, 1e-6);
  EXPECT_EQ(rotation, FQuaternion::LookRotation(V(0, 0, 1)));
  EXPECT_NEAR(Fly(GuidedMove, flight, p, rotation), 40, 1);  // 10 units at 4 per second, the last step lands

  // Speed 0: never moves, arrives only when already on the destination.
  MoverParameters stopped;
  MoverFlight away;
  away.LastTargetLocation = V(1, 0, 0);
  EXPECT_EQ(Fly(GuidedMove, away, stopped, rotation, 50), 0);
  away.MoverLocation = away.LastTargetLocation;
  EXPECT_EQ(GuidedMove(Dt, away, stopped, rotation), FlightResult::Arrived);
  // A negative speed on the destination arrives too, instead of stepping along a zero vector
  // normalised by a division by zero.
  MoverParameters backwards;
  backwards.CurrentSpeed = backwards.MinSpeed = backwards.MaxSpeed = FP(-2);
  EXPECT_EQ(GuidedMove(Dt, away, backwards, rotation), FlightResult::Arrived);

  // No rotation keeps the launch facing; upright turns only about the vertical.
  MoverFlight climb;
  climb.LastTargetLocation = V(0, 10, 10);
  MoverParameters fixed;
  fixed.CurrentSpeed = fixed.MinSpeed = fixed.MaxSpeed = FP(1);
  fixed.NoRotation = true;
  FQuaternion launch = FQuaternion::LookRotation(V(1, 0, 0));
  GuidedMove(Dt, climb, fixed, launch);
  EXPECT_EQ(launch, FQuaternion::LookRotation(V(1, 0, 0)));
  fixed.NoRotation = false;
  fixed.Upright = true;
  GuidedMove(Dt, climb, fixed, launch);
  EXPECT_EQ(launch, FQuaternion::LookRotation(V(0, 0, 10)));
}

TEST(SineWaveFlight, HalfWaveCrossingsStrictEndAndZeroLength) {
  MoverFlight flight;
  flight.StartPosition = flight.MoverLocation = V(0, 1, 0);
  flight.LastTargetLocation = V(10, 1, 0);
  MoverParameters p;
  p.CurrentSpeed = FP(8);  // half a unit per tick
  p.Amplitude = FP(2);
  p.PeakCount = 1;
  FQuaternion rotation;
  FP widest;
  for (int tick = 1; tick <= 20; ++tick) {  // 20 ticks: exactly L = 10, which does not arrive
    ASSERT_EQ(SineWaveMove(Dt, flight, p, rotation), FlightResult::Flying) << tick;
    EXPECT_EQ(flight.NewLocation.y, FP(1));  // the launch height
    if (FMath::Abs(flight.NewLocation.z) > FMath::Abs(widest)) widest = flight.NewLocation.z;
    flight.MoverLocation = flight.NewLocation;
  }
  EXPECT_NEAR(FMath::Abs(widest).AsDouble(), 2.0, 1e-3);  // the peak of the half wave, at the middle
  EXPECT_NEAR(flight.MoverLocation.z.AsDouble(), 0.0, 1e-3);  // back on the base line at the end
  EXPECT_EQ(SineWaveMove(Dt, flight, p, rotation), FlightResult::Arrived);

  // A destination straight over the launch point: no base line, the missile lands.
  MoverFlight overhead;
  overhead.StartPosition = overhead.MoverLocation = V(3, 0, 3);
  overhead.LastTargetLocation = V(3, 9, 3);
  MoverParameters slow;
  EXPECT_EQ(SineWaveMove(Dt, overhead, slow, rotation), FlightResult::Arrived);
}

TEST(SineWaveFlight, FacingUsesTheHeightDifference) {
  MoverFlight flight;
  flight.StartPosition = flight.MoverLocation = V(0, 5, 0);
  flight.LastTargetLocation = V(10, 5, 0);  // same height as the missile
  MoverParameters p;
  p.CurrentSpeed = FP(1);
  p.PeakCount = 1;
  FQuaternion rotation;
  ASSERT_EQ(SineWaveMove(Dt, flight, p, rotation), FlightResult::Flying);
  EXPECT_EQ(rotation, FQuaternion::LookRotation(V(10, 0, 0)));  // level, not tilted up by y = 5
}

TEST(OrbitingFlight, AngleWrapsWithTheSignOfTheDividendAndApproachesTheCircle) {
  struct Case {
    double angle, speed, expect;
  };
  for (const Case c : {Case{350, 320, 10}, Case{-350, -320, -10}}) {  // a step of 20 degrees
    MoverFlight flight;
    flight.LastStartPosition = V(0, 0, 0);
    flight.MoverLocation = V(2, 0, 0);
    MoverParameters p;
    p.Axis = V(0, 1, 0);
    p.InitialVector = V(2, 0, 0);
    p.Radius = FP(2);
    p.DegreePerSecond = FP(c.speed);
    p.CurrentAngle = FP(c.angle);
    FQuaternion rotation;
    ASSERT_EQ(OrbitingMove(Dt, flight, p, rotation), FlightResult::Flying);
    EXPECT_EQ(p.CurrentAngle, FP(c.expect));
    EXPECT_NEAR(flight.NewLocation.magnitude().AsDouble(), 2.0, 1e-3);  // on the circle: placed on P
  }
  // Launched at the centre: it travels toward the orbit point by the angle step as a distance.
  MoverFlight flight;
  flight.LastStartPosition = flight.MoverLocation = V(0, 0, 0);
  MoverParameters p;
  p.Axis = V(0, 1, 0);
  p.InitialVector = V(4, 0, 0);
  p.Radius = FP(4);
  p.DegreePerSecond = FP(16);  // one unit per tick
  p.DestroyIfTimeUp = true;
  p.LifeTimer = FP(0.125);
  FQuaternion rotation;
  ASSERT_EQ(OrbitingMove(Dt, flight, p, rotation), FlightResult::Flying);
  EXPECT_NEAR(flight.NewLocation.x.AsDouble(), 1.0, 1e-3);
  flight.MoverLocation = flight.NewLocation;
  EXPECT_EQ(OrbitingMove(Dt, flight, p, rotation), FlightResult::Arrived);  // life ran out
}

}  // namespace
}  // namespace VORN::Engine::Simulation::Movement
