// Target picking: the fixed-point ground and sphere tests, the float face and box tests, the
// actor-hit pass, the selection column, the preference rules and the sorted actor list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Engine/Host/Selection/SelectionPreference.h"
#include "Engine/Host/Targeting/SelectionSystem.h"
#include "Engine/Host/Targeting/TargetPicking.h"
#include "math/FixedMathVivideExtensions.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = ::vorn::engine::proto;
using Platform::Quaternion;
using Platform::Vector3;
using Presentation::ActorComponent;
using Presentation::ActorSelectionShape;
using Presentation::ModelActorComponent;
using Presentation::ModelActorStateComponent;

FVector V(double x, double y, double z) { return FVector(FP(static_cast<float>(x)), FP(static_cast<float>(y)), FP(static_cast<float>(z))); }
FVector Raw(std::int64_t x, std::int64_t y, std::int64_t z) { return FVector(FP::FromRaw(x), FP::FromRaw(y), FP::FromRaw(z)); }
constexpr std::int64_t kOne = FP::ONE;
const FVector4 kGround(FP::Zero, FP::One, FP::Zero, FP::Zero);

TEST(SelectionSystemTest, FixedPointGroundTest) {
  struct Case {
    const char* name;
    FVector start, direction;
    bool hit;
    FP t;
  };
  const Case cases[] = {
      // Within the epsilon of the plane: no hit, t 0, whatever the direction.
      {"start on the plane", Raw(0, GroundPickEpsilon.RawValue(), 0), Raw(0, -kOne, 0), false, FP::Zero},
      {"start just below the epsilon", Raw(0, -GroundPickEpsilon.RawValue(), 0), Raw(0, kOne, 0), false, FP::Zero},
      // Parallel: |n·dir| <= raw 4294967 gives the largest FP and no hit.
      {"parallel at the threshold", Raw(0, 2 * kOne, 0), Raw(kOne, -4294967, 0), false, FP::MaxValue},
      {"parallel flat", Raw(0, 2 * kOne, 0), Raw(kOne, 0, 0), false, FP::MaxValue},
      // One raw past the threshold is a real (very long) hit: 2 / (4294968 / 2^32).
      {"just past the threshold", Raw(0, 2 * kOne, 0), Raw(0, -4294968, 0), true,
       FP::FromRaw(2 * kOne) / FP::FromRaw(-4294968) * FP::FromRaw(-kOne)},
      {"straight down", Raw(0, 3 * kOne, 0), Raw(0, -kOne, 0), true, FP(3)},
      {"ground behind the start", Raw(0, 3 * kOne, 0), Raw(0, kOne, 0), false, FP(-3)},
      // 3e6 / 0.001 is beyond the FP range: the division saturates rather than wrapping.
      {"saturated quotient", Raw(0, 3000000 * kOne, 0), Raw(0, -4294968, 0), true, FP::MaxValue},
  };
  for (const Case& c : cases) {
    FP t = FP::FromRaw(12345);
    EXPECT_EQ(SelectionSystem::RayPlane(c.start, c.direction, kGround, GroundPickEpsilon, t), c.hit) << c.name;
    EXPECT_EQ(t.RawValue(), c.t.RawValue()) << c.name;
  }
  // The pick constants are the raw values the picking pass is specified with.
  EXPECT_EQ(SelectionSystem::ParallelThreshold.RawValue(), 4294967);
  EXPECT_EQ(UnboundedActorPickRadius.RawValue(), 858993472);
  EXPECT_EQ(GroundPickEpsilon.RawValue(), 429496729);
}

TEST(SelectionSystemTest, FloatGroundTest) {
  float t = -5;
  EXPECT_TRUE(SelectionSystem::RayPlane(Vector3{1, 4, 1}, Vector3{0, -2, 0}, Platform::Vector4{0, 1, 0, 0}, 0.001f, t));
  EXPECT_FLOAT_EQ(t, 2.0f);
  EXPECT_FALSE(SelectionSystem::RayPlane(Vector3{1, 4, 1}, Vector3{1, 0.0005f, 0}, Platform::Vector4{0, 1, 0, 0}, 0.001f, t));
  EXPECT_EQ(t, std::numeric_limits<float>::max());
  EXPECT_FALSE(SelectionSystem::RayPlane(Vector3{1, 0.0005f, 1}, Vector3{0, -1, 0}, Platform::Vector4{0, 1, 0, 0}, 0.001f, t));
  EXPECT_EQ(t, 0.0f);
  // A plane off the origin: y = 1 is (0, 1, 0, 1).
  EXPECT_TRUE(SelectionSystem::RayPlane(Vector3{0, 4, 0}, Vector3{0, -1, 0}, Platform::Vector4{0, 1, 0, 1}, 0.001f, t));
  EXPECT_FLOAT_EQ(t, 3.0f);
}

// The textbook ray-sphere intersection in double: the smaller root of |s + t d - c|² = r²,
// clamped to 0 inside, and no hit when both roots lie behind the start.
bool ReferenceSphere(const double s[3], const double d[3], const double c[3], double r, double& t) {
  double m[3] = {s[0] - c[0], s[1] - c[1], s[2] - c[2]};
  const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double b = 2 * (m[0] * d[0] + m[1] * d[1] + m[2] * d[2]);
  const double k = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] - r * r;
  const double disc = b * b - 4 * a * k;
  if (disc < 0) return false;
  const double t0 = (-b - std::sqrt(disc)) / (2 * a), t1 = (-b + std::sqrt(disc)) / (2 * a);
  if (t1 < 0) return false;
  t = t0 < 0 ? 0 : t0;
  return true;
}

TEST(SelectionSystemTest, SphereTestAgreesWithTheTextbookForm) {
  struct Case {
    double start[3], direction[3], center[3], radius;
  };
  const double k = 1 / std::sqrt(2.0), q = 1 / std::sqrt(3.0);
  const Case cases[] = {
      {{0, 10, 0}, {0, -1, 0}, {0, 0, 0}, 1},           // straight through the centre
      {{0.5, 10, 0}, {0, -1, 0}, {0, 0, 0}, 1},         // off-centre chord
      {{0.999, 10, 0}, {0, -1, 0}, {0, 0, 0}, 1},       // nearly grazing
      {{1.5, 10, 0}, {0, -1, 0}, {0, 0, 0}, 1},         // miss
      {{0, 0.2, 0}, {0, -1, 0}, {0, 0, 0}, 1},          // inside: distance 0
      {{0, 5, 0}, {0, 1, 0}, {0, 0, 0}, 1},             // outside, moving away
      {{-7, 9, -3}, {k, -k, 0}, {1.25, 0.5, -3.1}, 0.8}, // diagonal
      {{20, 30, 20}, {-q, -q, -q}, {3, 12, 2.5}, 2.2},   // camera-like ray
      {{20, 30, 20}, {-q, -q, -q}, {3, 5, 2.5}, 2.2},    // the same ray passing above it
  };
  for (const Case& c : cases) {
    double expected = 0;
    const bool expectedHit = ReferenceSphere(c.start, c.direction, c.center, c.radius, expected);
    FP t;
    FVector point;
    const FVector start = V(c.start[0], c.start[1], c.start[2]);
    const FVector direction = V(c.direction[0], c.direction[1], c.direction[2]);
    const bool hit = SelectionSystem::CheckRaySphereIntersection(start, direction, V(c.center[0], c.center[1], c.center[2]),
                                                                 FP(static_cast<float>(c.radius)), t, point);
    ASSERT_EQ(hit, expectedHit) << c.start[0] << "," << c.start[1];
    if (!hit) {
      EXPECT_EQ(t, -FP::One);
      EXPECT_EQ(point, FVector::MaxValue());
      continue;
    }
    EXPECT_NEAR(t.AsDouble(), expected, 1e-5) << c.start[0] << "," << c.start[1];
    const FVector along = start + direction * t;
    EXPECT_EQ(point, along);
  }
}

TEST(SelectionSystemTest, FaceTestTravelsAgainstTheNormalOnly) {
  Vector3 hit{9, 9, 9};
  float distance = 7;
  // Identity frame: the face's normal is +y. A ray going up never enters through it.
  EXPECT_FALSE(SelectionSystem::RayPlane(Vector3{0, -3, 0}, Vector3{0, 1, 0}, Vector3{}, Quaternion{0, 0, 0, 1}, hit, distance));
  EXPECT_EQ(hit, (Vector3{}));
  EXPECT_EQ(distance, 0.0f);
  // The direction is normalised first: the distance is along the unit ray.
  ASSERT_TRUE(SelectionSystem::RayPlane(Vector3{1, 5, 2}, Vector3{0, -10, 0}, Vector3{0, 1, 0}, Quaternion{0, 0, 0, 1}, hit, distance));
  EXPECT_FLOAT_EQ(distance, 4.0f);
  EXPECT_FLOAT_EQ(hit.x, 1.0f);
  EXPECT_NEAR(hit.y, 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(hit.z, 2.0f);
  // A face behind the start still reports its (negative) distance.
  ASSERT_TRUE(SelectionSystem::RayPlane(Vector3{0, -2, 0}, Vector3{0, -1, 0}, Vector3{}, Quaternion{0, 0, 0, 1}, hit, distance));
  EXPECT_FLOAT_EQ(distance, -2.0f);
}

TEST(SelectionSystemTest, BoxFacesInOrder) {
  const Quaternion identity{0, 0, 0, 1};
  const float s = std::sqrt(0.5f);
  const Quaternion yaw90{0, s, 0, s};  // forward turns to +x, right to -z
  struct Case {
    const char* name;
    Vector3 start, direction, center, size;
    Quaternion rotation;
    bool hit;
    float distance;
  };
  const Case cases[] = {
      {"top face from above", {0.5f, 5, 0.5f}, {0, -1, 0}, {}, {2, 2, 2}, identity, true, 4},
      {"top missed, side hit", {5, 1.2f, 0}, {-1, -0.1f, 0}, {}, {2, 2, 2}, identity, true, std::sqrt(16.16f)},
      {"bottom from below", {0, -6, 0}, {0, 1, 0}, {}, {2, 2, 2}, identity, true, 5},
      {"back face along +z", {0, 0, -6}, {0, 0, 1}, {}, {2, 2, 4}, identity, true, 4},
      {"front face along -z", {0, 0, 6}, {0, 0, -1}, {}, {2, 2, 4}, identity, true, 4},
      {"right face along -x", {6, 0, 0}, {-1, 0, 0}, {}, {4, 2, 2}, identity, true, 4},
      {"left face along +x", {-6, 0, 0}, {1, 0, 0}, {}, {4, 2, 2}, identity, true, 4},
      {"miss beside", {3, 5, 0}, {0, -1, 0}, {}, {2, 2, 2}, identity, false, 0},
      // Turned a quarter about y, a box 4 wide and 1 deep shows its front face (0.5 out) to +x.
      {"turned box, front towards +x", {6, 0, 0}, {-1, 0, 0}, {}, {4, 2, 1}, yaw90, true, 5.5f},
      {"turned box, 0.7 across its width", {6, 0, 0.7f}, {-1, 0, 0}, {}, {4, 2, 1}, yaw90, true, 5.5f},
      {"turned box, beyond its width", {6, 0, 2.1f}, {-1, 0, 0}, {}, {4, 2, 1}, yaw90, false, 0},
      {"unturned box, beyond its depth", {6, 0, 0.7f}, {-1, 0, 0}, {}, {4, 2, 1}, identity, false, 0},
      {"offset centre", {10.5f, 9, -4}, {0, -1, 0}, {10, 1, -4}, {2, 2, 2}, identity, true, 7},
  };
  for (const Case& c : cases) {
    float distance = -99;
    EXPECT_EQ(SelectionSystem::RayCube(c.start, c.direction, c.center, c.size, c.rotation, distance), c.hit) << c.name;
    EXPECT_NEAR(distance, c.distance, 1e-5) << c.name;
  }
}

// --- The actor-hit pass

struct ActorFixture {
  std::vector<ActorComponent> actors;
  std::vector<ModelActorComponent> models;
  std::vector<ModelActorStateComponent> states;

  ActorComponent& Add(std::int32_t actorId, FVector position, float boundRadius, ActorSelectionShape shape = ActorSelectionShape::SPHERE) {
    ActorComponent actor;
    actor.ActorId = actorId;
    actor.SelectionShape = shape;
    actor.BoundRadius = boundRadius;
    actor.SelectionScale = {1, 1, 1};
    ModelActorComponent model;
    model.ModelScale = 1;
    ModelActorStateComponent state;
    state.Position = position;
    state.Rotation = Common::FixedPointMath::FQuaternion::identity;
    actors.push_back(actor);
    models.push_back(model);
    states.push_back(state);
    return actors.back();
  }
  void Run(const FVector& start, const FVector& direction, std::vector<HitResult>& hits, std::vector<HitActorResult>& actorHits) const {
    TargetPicking::HitActors(start, direction, actors, models, states, hits, actorHits);
  }
};

Platform::Ecs::Entity UnitEntity(std::int32_t index) {
  Platform::Ecs::Entity e;
  e.Index = index;
  e.Version = 1;
  return e;
}

TEST(TargetPickingTest, ActorHitPassQueuesUnitsAndActors) {
  ActorFixture f;
  const FVector down = Raw(0, -kOne, 0);
  // A selectable body of unit 1 (sphere of radius 1 at the origin).
  ActorComponent& body = f.Add(10, V(0, 0, 0), 1);
  body.IsUnitBody = true;
  body.SourceEntity = UnitEntity(1);
  // An unselectable body of unit 2 with bounds (GPU animation): listed, never a unit hit.
  ActorComponent& unselectable = f.Add(11, V(0, 0, 0), 1);
  unselectable.IsUnitBody = true;
  unselectable.IsUnselectableUnitActor = true;
  unselectable.AnimationType = Data::ActorResourceType::GpuAnimation;
  unselectable.SourceEntity = UnitEntity(2);
  // Actors without bounds: hit only within 0.2 of their position.
  f.Add(12, V(0.19, 0, 0), 5);
  f.Add(13, V(0.21, 0, 0), 5);
  // A particle actor has no bounds, so its bound radius plays no part either.
  f.Add(14, V(3, 0, 0), 5).AnimationType = Data::ActorResourceType::ParticleAnimation;

  std::vector<HitResult> hits;
  std::vector<HitActorResult> actorHits;
  f.Run(V(0, 10, 0), down, hits, actorHits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].Entity, UnitEntity(1));
  EXPECT_EQ(hits[0].Distance, FP(9));
  std::vector<std::int32_t> ids;
  for (const HitActorResult& h : actorHits) ids.push_back(h.ActorId);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{10, 11, 12}));
}

TEST(TargetPickingTest, BoundsScaleOffsetAndBonus) {
  ActorFixture f;
  ActorComponent& actor = f.Add(1, V(5, 0, 5), 0.5f);
  actor.BoundOffset = {0, 1, 2};
  f.models[0].ModelScale = 2;
  f.models[0].SelectionBonusRadius = FP::Half;
  // A quarter turn about y takes the offset's forward (z) to +x.
  const float s = std::sqrt(0.5f);
  f.states[0].Rotation = Common::FixedPointMath::FixedMathVivideExtensions::ToFQuaternion(Quaternion{0, s, 0, s});
  const SelectionBound bound = TargetPicking::GetBound(f.actors[0], f.models[0], f.states[0]);
  EXPECT_NEAR(bound.Center.x.AsDouble(), 9, 1e-6);
  EXPECT_NEAR(bound.Center.y.AsDouble(), 2, 1e-6);
  EXPECT_NEAR(bound.Center.z.AsDouble(), 5, 1e-6);
  EXPECT_EQ(bound.Radius, FP(1) + FP::Half);
  // A bonus that more than cancels the radius leaves 0, never a negative radius.
  f.models[0].SelectionBonusRadius = FP(-3);
  EXPECT_EQ(TargetPicking::GetBound(f.actors[0], f.models[0], f.states[0]).Radius, FP::Zero);
}

TEST(TargetPickingTest, CubeShapedBodyUsesTheBoxTest) {
  ActorFixture f;
  // Bound radius 1, selection scale (1, 0.25, 1): a box 2 × 0.5 × 2 around the origin.
  ActorComponent& body = f.Add(1, V(0, 0, 0), 1, ActorSelectionShape::CUBE);
  body.IsUnitBody = true;
  body.SourceEntity = UnitEntity(3);
  body.SelectionScale = {1, 0.25f, 1};
  std::vector<HitResult> hits;
  std::vector<HitActorResult> actorHits;
  // Straight down on the top face (y = 0.25).
  f.Run(V(0.5, 4.25, 0.5), Raw(0, -kOne, 0), hits, actorHits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].Distance.AsDouble(), 4, 1e-6);
  // 0.6 above the origin misses the flat box though a sphere of radius 1 would be hit.
  hits.clear();
  f.Run(V(-5, 0.6, 0), Raw(kOne, 0, 0), hits, actorHits);
  EXPECT_TRUE(hits.empty());
  // An unknown shape never hits.
  f.actors[0].SelectionShape = static_cast<ActorSelectionShape>(7);
  hits.clear();
  f.Run(V(0.5, 4.25, 0.5), Raw(0, -kOne, 0), hits, actorHits);
  EXPECT_TRUE(hits.empty());
}

TEST(TargetPickingTest, SelectionColumnIsTheVolumeWeightedCentre) {
  TargetPicking::UnitColumn column(V(7, 0, 7));
  EXPECT_EQ(column.Center, V(7, 0, 7));  // no actor: the unit's position, top 0
  EXPECT_EQ(column.Top, FP::Zero);
  column.Add({V(0, 1, 0), FP(1)});
  column.Add({V(3, 1, 0), FP(2)});  // weight 8 of 9
  EXPECT_NEAR(column.Center.x.AsDouble(), 3.0 * 8 / 9, 1e-8);
  EXPECT_NEAR(column.Center.y.AsDouble(), 1, 1e-8);
  EXPECT_EQ(column.Top, FP(3));
  // Radii of 0 add no weight and never divide by zero.
  TargetPicking::UnitColumn flat(V(0, 0, 0));
  flat.Add({V(1, 1, 1), FP::Zero});
  flat.Add({V(5, 5, 5), FP::Zero});
  EXPECT_EQ(flat.Center, V(1, 1, 1));
  EXPECT_EQ(flat.Top, FP(5));
}

// --- Preference

struct Unit {
  Components::UnitComponent unit;
  Components::UnitStatsComponent stats;
  TdBehaviorComponent behavior;
};

Unit MakeUnit(std::int32_t team, pb::UnitComponent_UnitType type = pb::UnitComponent_UnitType_UNIT,
              pb::BehaviorComponent_BehaviorType behavior = pb::BehaviorComponent_BehaviorType_DO_NOTHING, bool alive = true,
              bool selectable = true, std::int32_t priority = 0) {
  Unit u;
  u.unit.TeamId = team;
  u.unit.PlayerId = team;
  u.unit.Info.UnitType = type;
  u.stats.EntityState = Components::EntityState::Normal;
  u.stats.UnitState.Set(Components::UnitStateFlags::Dead, !alive);
  u.stats.UnitState.Set(Components::UnitStateFlags::Selectable, selectable);
  u.stats.SelectionPriority = priority;
  u.behavior.Enabled = true;
  u.behavior.TdBehaviorType = behavior;
  return u;
}

PreferenceCandidate Candidate(const Unit& u, double distance) { return {&u.unit, &u.stats, &u.behavior, FP(static_cast<float>(distance))}; }

TEST(SelectionPreferenceTest, RulesInOrder) {
  constexpr std::int32_t kPlayer = 1;
  const auto hero = pb::BehaviorComponent_BehaviorType_TD_HERO;
  const auto troop = pb::BehaviorComponent_BehaviorType_TD_TOWER_TROOP;
  const auto pet = pb::BehaviorComponent_BehaviorType_TD_HERO_PET;
  const auto unitType = pb::UnitComponent_UnitType_UNIT;
  const auto structure = pb::UnitComponent_UnitType_STRUCTURE;
  const auto missile = pb::UnitComponent_UnitType_MISSILE;
  struct Case {
    const char* name;
    Unit candidate;
    double candidateDistance;
    Unit current;
    double currentDistance;
    bool prefer;
  };
  const Case cases[] = {
      {"live over dead, farther", MakeUnit(2), 9, MakeUnit(2, unitType, hero, false), 1, true},
      {"dead never displaces a live one", MakeUnit(1, unitType, hero, false), 1, MakeUnit(2), 9, false},
      {"selectable over not", MakeUnit(2), 9, MakeUnit(1, unitType, hero, true, false), 1, true},
      {"not selectable loses", MakeUnit(1, unitType, hero, true, false), 1, MakeUnit(2), 9, false},
      {"own team over enemy", MakeUnit(1), 9, MakeUnit(2), 1, true},
      {"enemy does not displace own", MakeUnit(2), 1, MakeUnit(1), 9, false},
      {"two other teams: current stays", MakeUnit(3), 1, MakeUnit(2), 9, false},
      {"higher selection priority", MakeUnit(2, unitType, troop, true, true, 5), 9, MakeUnit(2, unitType, hero), 1, true},
      {"hero over tower troop", MakeUnit(1, unitType, hero), 9, MakeUnit(1, unitType, troop), 1, true},
      {"troop does not displace hero", MakeUnit(1, unitType, troop), 1, MakeUnit(1, unitType, hero), 9, false},
      {"plain unit over hero pet", MakeUnit(1), 9, MakeUnit(1, unitType, pet), 1, true},
      {"same type: nearer", MakeUnit(2), 1, MakeUnit(2), 2, true},
      {"same type: equal distance keeps current", MakeUnit(2), 2, MakeUnit(2), 2, false},
      {"structure over missile", MakeUnit(2, structure), 9, MakeUnit(2, missile), 1, true},
      {"missile does not displace structure", MakeUnit(2, missile), 1, MakeUnit(2, structure), 9, false},
      {"unit over structure", MakeUnit(2, unitType), 9, MakeUnit(2, structure), 1, true},
      {"structure does not displace unit", MakeUnit(2, structure), 1, MakeUnit(2, unitType), 9, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SelectionPreference::Prefer(kPlayer, Candidate(c.candidate, c.candidateDistance), Candidate(c.current, c.currentDistance)),
              c.prefer)
        << c.name;

  // A disabled or missing behaviour counts 0: a disabled hero no longer beats a plain unit.
  Unit disabledHero = MakeUnit(1, unitType, hero);
  disabledHero.behavior.Enabled = false;
  EXPECT_EQ(SelectionPreference::GetSelectPriority(disabledHero.unit, &disabledHero.behavior), 0);
  EXPECT_EQ(SelectionPreference::GetSelectPriority(disabledHero.unit, nullptr), 0);
  EXPECT_FALSE(SelectionPreference::IsPreSelectable(MakeUnit(1, missile).unit, MakeUnit(1, missile).stats));
  EXPECT_FALSE(SelectionPreference::IsPreSelectable(MakeUnit(1).unit, MakeUnit(1, unitType, hero, false).stats));
  EXPECT_TRUE(SelectionPreference::IsPreSelectable(MakeUnit(1, structure).unit, MakeUnit(1, structure).stats));
}

TEST(TargetPickingTest, ChooseTargetWalksHitsInOrderAndSkipsGoneUnits) {
  std::map<std::int32_t, Unit> units;
  units[1] = MakeUnit(2);
  units[2] = MakeUnit(2);
  units[3] = MakeUnit(2, pb::UnitComponent_UnitType_UNIT, pb::BehaviorComponent_BehaviorType_DO_NOTHING, false);
  const TargetPicking::CandidateLookup lookup = [&](Platform::Ecs::Entity e, std::size_t, PreferenceCandidate& out) {
    auto found = units.find(e.Index);
    if (found == units.end()) return false;
    out = {&found->second.unit, &found->second.stats, &found->second.behavior, FP::Zero};
    return true;
  };
  // Equal distances: the first queued stays; unit 9 is gone and skipped; the dead one loses.
  const std::vector<HitResult> equal = {{UnitEntity(9), FP(1)}, {UnitEntity(1), FP(4)}, {UnitEntity(2), FP(4)}, {UnitEntity(3), FP(1)}};
  EXPECT_EQ(TargetPicking::ChooseTarget(1, equal, lookup), UnitEntity(1));
  const std::vector<HitResult> nearer = {{UnitEntity(1), FP(4)}, {UnitEntity(2), FP(3)}};
  EXPECT_EQ(TargetPicking::ChooseTarget(1, nearer, lookup), UnitEntity(2));
  const std::vector<HitResult> gone = {{UnitEntity(9), FP(1)}};
  EXPECT_EQ(TargetPicking::ChooseTarget(1, gone, lookup), Platform::Ecs::Entity());
  EXPECT_EQ(TargetPicking::ChooseTarget(1, {}, lookup), Platform::Ecs::Entity());
}

// The pass tests its actors in blocks and leaves clear misses to a single-precision look; the
// actors it lists must still be exactly those the fixed-point sphere test hits, also at raw
// steps from the surface, past a block's end and for rays whose direction is not quite or not at
// all of unit length.
TEST(TargetPickingTest, ActorHitPassAgreesWithTheExactSphereTestAtTheSurface) {
  ActorFixture f;
  const std::int64_t offsets[] = {-(std::int64_t{1} << 30), -(1 << 20), -(1 << 16), -4, -1, 0, 1, 4, 1 << 16, 1 << 22, 1 << 25, 1 << 26, 1 << 28};
  for (const float radius : {0.5f, 1.0f, 2.5f})
    for (const std::int64_t offset : offsets) {
      // On the x axis, which both rays' lines cross at right angles at the origin.
      const FVector center(FP(radius) + FP::FromRaw(offset), FP::Zero, FP::Zero);
      f.Add(static_cast<std::int32_t>(f.actors.size()) + 1, center, radius).IsUnitBody = true;
    }
  ASSERT_GT(f.actors.size(), 16u);
  const FVector start = V(0, 10, -7.5);
  const FVector unit = FVector::Normalize(V(0, -4, 3));
  const FVector longer = V(0, -12, 9);
  // 0.02% long: the exact test reaches farther from the line the farther the sphere.
  const FVector nearlyUnit = unit * FP(1.0002f);
  for (const FVector* ray : {&unit, &longer, &nearlyUnit}) {
    const FVector& direction = *ray;
    std::vector<HitActorResult> expected;
    for (std::size_t i = 0; i < f.actors.size(); ++i) {
      const SelectionBound bound = TargetPicking::GetBound(f.actors[i], f.models[i], f.states[i]);
      FP t;
      FVector point;
      if (SelectionSystem::CheckRaySphereIntersection(start, direction, bound.Center, bound.Radius, t, point))
        expected.push_back({f.actors[i].ActorId});
    }
    std::vector<HitResult> hits;
    std::vector<HitActorResult> actorHits;
    f.Run(start, direction, hits, actorHits);
    std::vector<std::int32_t> want, got;
    for (const HitActorResult& hit : expected) want.push_back(hit.ActorId);
    for (const HitActorResult& hit : actorHits) got.push_back(hit.ActorId);
    EXPECT_EQ(got, want);
    EXPECT_EQ(hits.size(), want.size());
    if (ray == &unit) {
      EXPECT_GT(want.size(), 3u) << "some actors graze the sphere";
      EXPECT_LT(want.size(), f.actors.size()) << "and some miss";
    }
  }
}

TEST(TargetPickingTest, HitActorsSortedInOrdinalOrder) {
  const Data::ActorInfo a(1, "a", Data::ActorType::ModelActor);
  const Data::ActorInfo upperB(2, "B", Data::ActorType::ModelActor);
  const Data::ActorInfo c(3, "c", Data::ActorType::ModelActor);
  const Data::ActorInfo accented(4, "\xC3\xA9", Data::ActorType::ModelActor);  // é sorts after every ASCII name
  const TargetPicking::ActorLookup lookup = [&](std::int32_t id) -> const Data::ActorInfo* {
    switch (id) {
      case 1: return &a;
      case 2: return &upperB;
      case 3: return &c;
      case 4: return &accented;
      default: return nullptr;
    }
  };
  std::vector<const Data::ActorInfo*> output = {&c};  // replaced, not appended to
  TargetPicking::CollectHitActors(std::vector<HitActorResult>{{4}, {3}, {1}, {99}, {2}, {1}}, lookup, output);
  std::vector<std::string> names;
  for (const Data::ActorInfo* info : output) names.push_back(info->ActorName);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "a", "c", "\xC3\xA9"}));
}

}  // namespace
}  // namespace VORN::Engine::Simulation
