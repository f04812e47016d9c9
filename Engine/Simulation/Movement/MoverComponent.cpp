/*
 * Builds the flight record of a launched missile. For a launch with a mover definition, the
 * definition is first read into parameters, including its random spreads; the constant-speed
 * overload then fills the fields every mover shares, and last the formulas are added and the orbit
 * geometry is derived from the results. The random draws are part of the simulation's shared
 * stream, so their number and order decide what later draws return.
 */
#include "Engine/Simulation/Movement/MoverComponent.h"

#include <stdexcept>

#include "Engine/Data/Catalogs/EffectRecords.h"
#include "Engine/Data/Catalogs/UpgradeData.h"
#include "Engine/Simulation/Evaluation/ValidatorEvaluation.h"
#include "platform/log/Log.h"
#include "vorn/engine/mover.pb.h"

namespace VORN::Engine::Simulation::Movement {

namespace {

namespace pb = ::vorn::engine::proto;

// A random spread of [0, range]; drawn even for a range of 0, so the stream advances the same
// way whatever the data says.
FP Spread(FRandom& random, double range) { return random.Next(FP::Zero, FP(range)); }

}  // namespace

// Guidance and ballistic movers draw twice from `random`, the other motions not at all. The values
// are not final: MoverComponent::New adds the formula results afterwards.
MoverParameters MoverParameters::FromProto(const std::string& name, const pb::Mover& proto, FRandom& random) {
  MoverParameters p;
  p.NoRotation = proto.no_rotation();
  p.Upright = proto.upright();
  p.StayOnNavMesh = proto.stay_on_nav_mesh();
  switch (proto.oneof_motion_type_case()) {
    case pb::Mover::kGuidance: {
      const pb::GuidanceMover& m = proto.guidance();
      // Acceleration draws before speed, in separate statements that fix the order; swapping them
      // would give both fields different values from the same stream.
      p.Acceleration = FP(m.acceleration()) + Spread(random, m.acceleration_range());
      p.CurrentSpeed = FP(m.speed()) + Spread(random, m.speed_range());
      p.MinSpeed = FP(m.min_speed());
      p.MaxSpeed = FP(m.max_speed());
      return p;
    }
    case pb::Mover::kBallistic: {
      const pb::BallisticMover& m = proto.ballistic();
      p.FlightTime = FP(m.flight_time()) + Spread(random, m.flight_time_range());
      p.CurrentSpeed = FP(m.speed()) + Spread(random, m.speed_range());
      p.Gravity = FP(m.gravity());
      return p;
    }
    case pb::Mover::kSineWave: {
      const pb::SineWaveMover& m = proto.sine_wave();
      // A sine wave needs at least one peak, so 0 or a negative count is logged and replaced by 1,
      // and the flight still uses the definition's speed and amplitude.
      if (m.peak_count() < 1) {
        Platform::Log::Error("Mover " + name + " has an invalid PeakCount " + std::to_string(m.peak_count()));
        p.PeakCount = 1;
      } else {
        p.PeakCount = m.peak_count();
      }
      p.CurrentSpeed = FP(m.speed());
      p.Amplitude = FP(m.amplitude());
      return p;
    }
    case pb::Mover::kOrbiting: {
      const pb::OrbitingMover& m = proto.orbiting();
      // Up is the fallback axis, so the orbit always has a direction to turn about.
      p.Axis = FVector::up();
      if (m.has_axis()) {
        const FVector axis(FP(m.axis().right()), FP(m.axis().up()), FP(m.axis().forward()));
        // An axis too short to normalise (its square is 0 in fixed point) counts as none.
        if (axis.sqrMagnitude() > FP::Zero) p.Axis = FVector::Normalize(axis);
      }
      p.DegreePerSecond = FP(m.degree_per_second());
      p.Speed = FP(m.speed());
      p.Radius = FP(m.radius());
      p.LifeTimer = FP(m.life_period());
      // A life period of 0 or less means no time limit, so the flag stays false.
      p.DestroyIfTimeUp = m.life_period() > 0.0;
      return p;
    }
    case pb::Mover::ONEOF_MOTION_TYPE_NOT_SET: {
      Platform::Log::Error("Invalid mover type None for mover " + name);
      // Returns a fresh parameter set instead of `p`, so the three flags read at the top are
      // dropped here.
      return FromSpeed(FP::One);
    }
  }
  // Reached only by a motion case that has no branch above, such as one newly added to the
  // definition; each branch returns by itself.
  throw std::invalid_argument("Unhandled mover type " + std::to_string(static_cast<int>(proto.oneof_motion_type_case())));
}

MoverComponent MoverComponent::New(const Data::EffectLaunchMissile& effect, const EffectCaster& caster, const EffectSource& source,
                                   FVector startLocation, FVector launchOffset, Simulation::Target target, FVector lastTargetLocation,
                                   FVector targetOffset, std::int32_t impactEffect, std::int32_t areaSearchEffect,
                                   MissileDeathType deathType, const Data::MoverInfo& moverInfo, FRandom& random, bool unitOrLocation,
                                   bool arriveOnSearchHit, bool dynamicSearchArea, Platform::Ecs::EntityManager& entityManager) {
  // `moverInfo.Proto` must be set, as it is dereferenced without a test.
  const pb::Mover& proto = *moverInfo.Proto;
  MoverParameters parameters = MoverParameters::FromProto(effect.Mover.Name(), proto, random);
  // The fields every mover shares, as a mover of constant speed has them; then the model's own.
  MoverComponent mover = New(caster, startLocation, launchOffset, target, source, lastTargetLocation, targetOffset, effect.EffectId,
                             impactEffect, areaSearchEffect, deathType, FP::Zero, unitOrLocation, arriveOnSearchHit, dynamicSearchArea);
  // The cast relies on MoverType having the same numbers as the definition's motion cases, so the
  // two must change together. It replaces the Guidance type set by the shared overload, just as
  // the next line replaces its zero-speed parameters.
  mover.Type = static_cast<MoverType>(proto.oneof_motion_type_case());
  mover.Parameters = parameters;
  mover.StartPosition = startLocation;

  MoverParameters& p = mover.Parameters;
  // Formula results come on top of the base value and its spread: a speed of 10 with a drawn
  // spread of 1.5 and a formula result of 3 flies at 14.5.
  const auto sum = [&](const auto& expressions) {
    return ValidatorExtension::Accumulate(&expressions, caster, source, target, entityManager, nullptr);
  };
  switch (mover.Type) {
    case MoverType::Guidance:
      p.Acceleration += sum(proto.guidance().acceleration_expressions());
      p.CurrentSpeed += sum(proto.guidance().speed_expressions());
      break;
    case MoverType::Ballistic:
      p.FlightTime += sum(proto.ballistic().flight_time_expressions());
      p.CurrentSpeed += sum(proto.ballistic().speed_expressions());
      break;
    case MoverType::SineWave: p.CurrentSpeed += sum(proto.sine_wave().speed_expressions()); break;
    case MoverType::Orbiting: {
      mover.DestroyIfOrphan = proto.orbiting().bind_to_owner();
      mover.LastStartPosition = startLocation;
      // The radius must be complete before the circle length, the angular speed and the start
      // vector are derived from it.
      p.Radius += sum(proto.orbiting().radius_expressions());
      p.CircleLength = p.Radius * FP::PiTimes2;
      // A non-zero path speed overrides the data's degrees per second. With radius 2 the circle is
      // about 12.57 long; at speed 6.28 a turn takes about 2 seconds, which gives about 180
      // degrees per second. A negative speed gives a negative rate, so the orbit runs the other
      // way.
      if (p.Speed != FP::Zero) {
        // The time of one turn; an orbit of radius 0 has none, and keeps the data's angular
        // speed rather than turning by the -1 of a zero division.
        const FP turnTime = p.CircleLength / p.Speed;
        if (turnTime != FP::Zero) p.DegreePerSecond = FP(360) / turnTime;
      }
      // The cross product with `r` gives a vector at right angles to the axis, which fails if the
      // two are parallel. (1,1,1) is parallel only to an axis with three equal components, and
      // that case uses (1,0,0) instead. For the up axis (0,1,0) the product is (1,0,-1), which at
      // radius 2 becomes about (1.41, 0, -1.41).
      const FVector r = (p.Axis.x == p.Axis.y && p.Axis.y == p.Axis.z) ? FVector(FP::One, FP::Zero, FP::Zero)
                                                                       : FVector(FP::One, FP::One, FP::One);
      p.InitialVector = FVector::Normalize(FVector::Cross(p.Axis, r)) * p.Radius;
      break;
    }
    // A definition without a motion arrives here as None, which would leave the missile inactive.
    // It is rebuilt as a guided mover of speed 1, with `unitOrLocation` off whatever the caller
    // passed.
    case MoverType::None:
    default:
      Platform::Log::Error("Invalid mover of type " + std::to_string(static_cast<int>(mover.Type)) + " used in effect " + effect.Name);
      return New(caster, startLocation, launchOffset, target, source, lastTargetLocation, targetOffset, effect.EffectId, impactEffect,
                 areaSearchEffect, deathType, FP::One, false, arriveOnSearchHit, dynamicSearchArea);
  }
  return mover;
}

// StartPosition, LastStartPosition and DestroyIfOrphan keep their defaults here; the overload
// above sets them itself where its motion needs them. Note that `source` and the effect ids stand
// in a different order in the two parameter lists.
MoverComponent MoverComponent::New(const EffectCaster& caster, FVector startLocation, FVector launchOffset, Simulation::Target target,
                                   const EffectSource& source, FVector lastTargetLocation, FVector targetOffset,
                                   std::int32_t launchEffect, std::int32_t impactEffect, std::int32_t areaSearchEffect,
                                   MissileDeathType deathType, FP speed, bool unitOrLocation, bool arriveOnSearchHit,
                                   bool dynamicSearchArea) {
  MoverComponent mover;
  mover.Type = MoverType::Guidance;
  mover.Parameters = MoverParameters::FromSpeed(speed);
  mover.Caster = caster;
  mover.Source = source;
  mover.Target = target;
  mover.LaunchEffect = launchEffect;
  mover.ImpactEffect = impactEffect;
  mover.AreaSearchEffect = areaSearchEffect;
  mover.DeathType = deathType;
  mover.UnitOrLocation = unitOrLocation;
  mover.ArriveOnSearchHit = arriveOnSearchHit;
  mover.DynamicSearchArea = dynamicSearchArea;
  // The first flight step starts from the launch point.
  mover.MoverLocation = startLocation;
  mover.LaunchOffset = launchOffset;
  mover.LastTargetLocation = lastTargetLocation;
  mover.TargetOffset = targetOffset;
  return mover;
}

}  // namespace VORN::Engine::Simulation::Movement
