/*
 * Checks a generator that builds one weather mesh out of scattered drops and fades a particle
 * system's emission rate in and out through routines. Init picks the drop locations, turns each
 * into a triangle or a quad depending on the mesh type, and hands the mesh to the particle system.
 * The fades advance once when started and once per pump, reading the frame time through a
 * callback, so the tests drive time by hand and compare the recorded calls with exact sequences. A
 * fixed random seed makes the scattered drops repeatable.
 */
#include "Animation/Weather/WeatherParticleMeshGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/geometry/PerlinNoise.h"
#include "platform/host/HostMath.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_WeatherSystem {
namespace {

using Platform::Vector2;
using Platform::Vector3;

// Records what the generator asks of its particle system.
class RecordingParticleSystem final : public IWeatherMeshParticleSystem {
 public:
  void SetParticleMesh(const Platform::Geometry::MeshData& mesh) override {
    // Counting the calls lets a test tell a mesh that was built once from one that was rebuilt
    // with equal contents.
    ++meshAssignments;
    // Only the address is kept. It is compared with the generator's own mesh and never
    // dereferenced, so it may outlive that mesh.
    lastMesh = &mesh;
  }
  void SetEmissionRateOverTime(float rate) override { rates.push_back(rate); }
  void SetActive(bool active) override { activeCalls.push_back(active); }

  int meshAssignments = 0;
  const Platform::Geometry::MeshData* lastMesh = nullptr;
  std::vector<float> rates;
  std::vector<bool> activeCalls;
};

// The generator holds pointers to the particles and the random source, so both are declared before
// it and are destroyed after it. Each Fixture starts from the same seed, with its own recorder and
// runner.
struct Fixture {
  RecordingParticleSystem particles;
  Platform::Geometry::PresentationRandom random{2933};
  WeatherParticleMeshGenerator generator{&particles, &random};
  float frameTime = 1.0f;
  Platform::RoutineRunner runner;

  Fixture() {
    // The callback reads frameTime through this, so a test can change the step at any moment, but
    // the Fixture must stay where it was constructed.
    generator.FrameTime = [this] { return frameTime; };
  }
  // Pumps until the routines end; the number of pumps it took.
  int RunToEnd(int limit = 1000) {
    // The limit keeps a routine that never ends from hanging the test; in that case the result
    // equals the limit.
    int pumps = 0;
    while (runner.RunningCount() > 0 && pumps < limit) {
      runner.Pump();
      ++pumps;
    }
    return pumps;
  }
};

TEST(WeatherMeshes, CountsOfEachKind) {
  struct Case {
    MeshType type;
    std::size_t vertices, uvs, triangles;
  } cases[] = {
      {MeshType::Rain, 150, 0, 50},
      {MeshType::Snow, 200, 200, 100},
      {MeshType::Ripple, 200, 200, 100},
  };
  // With 50 drops, rain takes 3 vertices and 1 triangle per drop (150 and 50) and no texture
  // coordinates, while snow and ripples take 4 vertices and 2 triangles (200 and 100).
  for (const Case& c : cases) {
    Fixture f;
    f.generator.MeshType = c.type;
    f.generator.Init();
    const auto& mesh = f.generator.RainMesh;
    EXPECT_EQ(mesh.Vertices.size(), c.vertices);
    EXPECT_EQ(mesh.Uv.size(), c.uvs);
    EXPECT_EQ(mesh.TriangleCount(), c.triangles);
    EXPECT_EQ(mesh.Indices.size(), c.triangles * 3);
    for (std::uint32_t index : mesh.Indices) ASSERT_LT(index, mesh.Vertices.size());
    EXPECT_EQ(f.generator.m_rainDropLocations.size(), 50u);
    EXPECT_TRUE(f.generator.IsInit);
    // The particle system must receive the generator's own RainMesh, not a copy of it.
    EXPECT_EQ(f.particles.lastMesh, &mesh);
  }
}

TEST(WeatherMeshes, RainDropsAreUprightTrianglesOnNoiseHeights) {
  Fixture f;
  f.generator.Init();
  const auto& mesh = f.generator.RainMesh;
  const float h = f.generator.RainDropHight, w = f.generator.RainDropWidth;
  for (std::size_t i = 0; i < f.generator.m_rainDropLocations.size(); ++i) {
    const Vector3 p = f.generator.m_rainDropLocations[i];
    ASSERT_GE(p.x, -20.0f);
    ASSERT_LE(p.x, 20.0f);
    ASSERT_GE(p.z, -20.0f);
    ASSERT_LE(p.z, 20.0f);
    // Exact float equality holds because the expected height repeats the same noise call and
    // multiplication on the stored x and z.
    ASSERT_EQ(p.y, Platform::Geometry::PerlinNoise(p.x, p.z) * h);
    // Each drop owns three consecutive vertices: the apex, then the base corner at +w, then the
    // one at -w. Drop 2, for example, uses vertices 6 to 8.
    EXPECT_EQ(mesh.Vertices[3 * i], (Vector3{p.x, p.y + h, p.z}));
    EXPECT_EQ(mesh.Vertices[3 * i + 1], (Vector3{p.x + w, p.y, p.z}));
    EXPECT_EQ(mesh.Vertices[3 * i + 2], (Vector3{p.x - w, p.y, p.z}));
    const std::uint32_t k = static_cast<std::uint32_t>(3 * i);
    EXPECT_EQ(mesh.Indices[3 * i], k);
    EXPECT_EQ(mesh.Indices[3 * i + 2], k + 2);
  }
  // The same seed scatters the same drops; another does not.
  Fixture same;
  same.generator.Init();
  EXPECT_EQ(same.generator.RainMesh.Vertices, mesh.Vertices);
  Fixture other;
  // Reseeding has to come before Init, which is where the random source is drawn on.
  other.random.InitState(1);
  other.generator.Init();
  EXPECT_NE(other.generator.RainMesh.Vertices, mesh.Vertices);
}

TEST(WeatherMeshes, FlakesStandUpAndRipplesLieFlat) {
  for (MeshType type : {MeshType::Snow, MeshType::Ripple}) {
    Fixture f;
    f.generator.MeshType = type;
    f.generator.Init();
    const auto& mesh = f.generator.RainMesh;
    // Drop 1 is used instead of drop 0 so that the per-drop offsets show: its quad starts at
    // vertex 4 and at index 6.
    const Vector3 p = f.generator.m_rainDropLocations[1];
    const float h = f.generator.RainDropHight;
    // Snow quads rise along y and ripple quads extend along z, which is what leaves ripples flat
    // on the ground at height 0.
    const Vector3 up = type == MeshType::Snow ? Vector3{0, h, 0} : Vector3{0, 0, h};
    if (type == MeshType::Ripple) {
      EXPECT_EQ(p.y, 0.0f);
    } else {
      EXPECT_EQ(p.y, Platform::Geometry::PerlinNoise(p.x, p.z) * h);
    }
    const Vector3 side{h / 2, 0, 0};
    EXPECT_EQ(mesh.Vertices[4], p + up + side);
    EXPECT_EQ(mesh.Vertices[5], p + up - side);
    EXPECT_EQ(mesh.Vertices[6], p + side);
    EXPECT_EQ(mesh.Vertices[7], p - side);
    EXPECT_EQ((std::vector<Vector2>(mesh.Uv.begin() + 4, mesh.Uv.begin() + 8)),
              (std::vector<Vector2>{{1, 1}, {0, 1}, {1, 0}, {0, 0}}));
    // The two triangles, 4-6-5 and 7-5-6, share the edge between vertices 5 and 6.
    EXPECT_EQ((std::vector<std::uint32_t>(mesh.Indices.begin() + 6, mesh.Indices.begin() + 12)),
              (std::vector<std::uint32_t>{4, 6, 5, 7, 5, 6}));
  }
}

TEST(WeatherMeshes, UnknownTypeNegativeAndHugeCounts) {
  Fixture unknown;
  // A type outside the enum yields an empty mesh but still counts as initialised, and the mesh is
  // still handed over once.
  unknown.generator.MeshType = static_cast<MeshType>(7);
  unknown.generator.Init();
  EXPECT_TRUE(unknown.generator.RainMesh.Vertices.empty());
  EXPECT_TRUE(unknown.generator.IsInit);
  EXPECT_EQ(unknown.particles.meshAssignments, 1);
  Fixture negative;
  negative.generator.RainDropCount = -5;
  negative.generator.Init();
  EXPECT_TRUE(negative.generator.RainMesh.Vertices.empty());
  Fixture huge;
  huge.generator.MeshType = MeshType::Snow;
  // One drop over the limit makes Init throw before the mesh is assigned or IsInit is set.
  huge.generator.RainDropCount = WeatherParticleMeshGenerator::MaxRainDropCount + 1;
  EXPECT_THROW(huge.generator.Init(), std::length_error);
  EXPECT_FALSE(huge.generator.IsInit);
  EXPECT_EQ(huge.particles.meshAssignments, 0);
}

TEST(WeatherFades, FadeInRampsUpRoundingUpAndBuildsTheMeshOnce) {
  struct Case {
    float time, frame;
    std::vector<float> rates;
  } cases[] = {
      {10.0f, 1.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // about one particle per second each second
      {2.0f, 0.75f, {4, 8, 10}},                      // 3.75 and 7.5 round up; 11.25 lands on 10
      {0.0f, 1.0f, {}},                               // no fade: the rate is left alone
  };
  for (const Case& c : cases) {
    Fixture f;
    f.frameTime = c.frame;
    f.runner.Start(f.generator.GraduallyStart(c.time));
    f.RunToEnd();
    EXPECT_TRUE(f.generator.IsInit);
    // The rates are compared before the second fade-in, which would append its own values to the
    // same list.
    EXPECT_EQ(f.particles.rates, c.rates) << c.time << " s at " << c.frame;
    EXPECT_EQ(f.particles.meshAssignments, 1);
    // A second fade-in does not rebuild the mesh.
    const auto drops = f.generator.m_rainDropLocations;
    f.runner.Start(f.generator.GraduallyStart(c.time));
    f.RunToEnd();
    EXPECT_EQ(f.particles.meshAssignments, 1);
    EXPECT_EQ(f.generator.m_rainDropLocations, drops);
  }
  // Uneven steps: every rate a whole number, never falling, ending exactly at the maximum.
  Fixture f;
  // Over 10 seconds up to a rate of 10, the rate is the elapsed seconds rounded up. Step 1 gives
  // 0.3, so 1; step 33 gives 9.9, so 10; step 34 passes 10 seconds and ends the fade, hence 34
  // rates.
  f.frameTime = 0.3f;
  f.runner.Start(f.generator.GraduallyStart(10.0f));
  f.RunToEnd();
  ASSERT_EQ(f.particles.rates.size(), 34u);
  EXPECT_EQ(f.particles.rates.front(), 1.0f);
  EXPECT_EQ(f.particles.rates.back(), 10.0f);
  for (std::size_t i = 1; i < f.particles.rates.size(); ++i) {
    EXPECT_GE(f.particles.rates[i], f.particles.rates[i - 1]);
    EXPECT_EQ(f.particles.rates[i], std::ceil(f.particles.rates[i]));
  }
}

TEST(WeatherFades, FadeOutRampsDownThenDeactivatesAfterTheWait) {
  Fixture f;
  f.frameTime = 0.75f;
  // The remaining share of 10 is rounded up: 0.75 of 2 seconds leaves 6.25, so 7, and 1.5 seconds
  // leaves 2.5, so 3.
  f.runner.Start(f.generator.GraduallyStop(2.0f, 1.0f));
  EXPECT_EQ(f.particles.rates, (std::vector<float>{7}));  // the first step runs at once
  f.runner.Pump();
  f.runner.Pump();
  EXPECT_EQ(f.particles.rates, (std::vector<float>{7, 3, 0}));  // (1 - 1.125) x 10 stays at 0
  EXPECT_TRUE(f.particles.activeCalls.empty());
  f.runner.Pump();  // the fade is over: the wait starts
  f.runner.Pump();  // waited 0.75 s
  EXPECT_TRUE(f.particles.activeCalls.empty());
  f.runner.Pump();  // 1.5 s: deactivated
  EXPECT_EQ(f.particles.activeCalls, (std::vector<bool>{false}));
  EXPECT_EQ(f.runner.RunningCount(), 1u);
  f.runner.Pump();  // and ends one frame later
  EXPECT_EQ(f.runner.RunningCount(), 0u);
  // A fade-out of duration 0 sets no rate and deactivates after the wait.
  Fixture zero;
  zero.runner.Start(zero.generator.GraduallyStop(0.0f, 0.0f));
  EXPECT_TRUE(zero.particles.rates.empty());
  EXPECT_EQ(zero.particles.activeCalls, (std::vector<bool>{false}));
  EXPECT_EQ(zero.RunToEnd(), 1);
}

TEST(WeatherFades, WithoutAClockFadesCompleteAtOnce) {
  Fixture f;
  f.generator.FrameTime = nullptr;
  f.runner.Start(f.generator.GraduallyStart(10.0f));
  f.runner.Start(f.generator.GraduallyStop(10.0f, 5.0f));
  // Each fade jumps to its final rate in its first step, and the order of the two Start calls
  // gives 10 before 0.
  EXPECT_EQ(f.particles.rates, (std::vector<float>{10, 0}));
  f.runner.Pump();  // the fade-in ends; the fade-out's wait starts
  f.runner.Pump();  // and takes one frame
  EXPECT_EQ(f.runner.RunningCount(), 1u);
  EXPECT_EQ(f.particles.activeCalls, (std::vector<bool>{false}));
  EXPECT_EQ(f.RunToEnd(), 1);
  // Not-a-number frame times end a fade too.
  f.generator.FrameTime = [] { return std::nanf(""); };
  // The mesh exists by now, so this start only concerns the rate, which goes straight to the
  // maximum.
  f.runner.Start(f.generator.GraduallyStart(10.0f));
  EXPECT_EQ(f.particles.rates.back(), 10.0f);
  EXPECT_EQ(f.RunToEnd(), 1);
}

// With a null particle system both fades still run to their end and the 50 rain triangles are
// built. The fixed ten pumps are more than these short fades need, so a routine that got stuck
// would show in the running count.
TEST(WeatherFades, AGeneratorWithoutAParticleSystemOnlyBuilds) {
  Platform::Geometry::PresentationRandom random(5);
  WeatherParticleMeshGenerator generator(nullptr, &random);
  generator.FrameTime = [] { return 0.5f; };
  Platform::RoutineRunner runner;
  runner.Start(generator.GraduallyStart(1.0f));
  runner.Start(generator.GraduallyStop(1.0f, 0.5f));
  for (int i = 0; i < 10; ++i) runner.Pump();
  EXPECT_EQ(runner.RunningCount(), 0u);
  EXPECT_EQ(generator.RainMesh.TriangleCount(), 50u);
}

}  // namespace
}  // namespace VORN::ZQ_WeatherSystem
