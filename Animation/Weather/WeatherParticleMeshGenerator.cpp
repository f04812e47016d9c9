/*
 * Scatters random positions, turns them into one triangle or quad mesh, and ramps a particle
 * system's emission rate frame by frame. Init fills m_rainDropLocations, from which BuildRain or
 * BuildQuads fills RainMesh, and then hands the mesh over. GraduallyStart runs Init when IsInit is
 * unset; GraduallyStop does not, and ends by deactivating the effect. Each fade keeps its elapsed
 * time to itself but writes the same rate, so with two running at once the last to step decides
 * it.
 */
#include "Animation/Weather/WeatherParticleMeshGenerator.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/geometry/PerlinNoise.h"
#include "platform/host/HostMath.h"

namespace VORN::ZQ_WeatherSystem {
namespace {

using Platform::Vector2;
using Platform::Vector3;

constexpr Vector3 kUp{0.0f, 1.0f, 0.0f};
constexpr Vector3 kRight{1.0f, 0.0f, 0.0f};
constexpr Vector3 kForward{0.0f, 0.0f, 1.0f};

}  // namespace

WeatherParticleMeshGenerator::WeatherParticleMeshGenerator(IWeatherMeshParticleSystem* particleSystem,
                                                           Platform::Geometry::PresentationRandom* random)
    : m_particleSystem(particleSystem),
      m_random(random != nullptr ? random : &Platform::Geometry::PresentationRandom::Global()) {}

void WeatherParticleMeshGenerator::Init() {
  // Checked before anything is cleared, so a refused count leaves the earlier mesh and positions
  // as they were. At the limit, quads need 4 × 16,777,216 = 67,108,864 vertices, which 32-bit
  // indices can hold.
  if (RainDropCount > MaxRainDropCount) {
    throw std::length_error("WeatherParticleMeshGenerator: RainDropCount " + std::to_string(RainDropCount) +
                            " is above " + std::to_string(MaxRainDropCount));
  }
  RainMesh.Clear();
  m_rainDropLocations.clear();
  const bool noiseHeight = MeshType == ZQ_WeatherSystem::MeshType::Rain || MeshType == ZQ_WeatherSystem::MeshType::Snow;
  switch (MeshType) {
    case ZQ_WeatherSystem::MeshType::Rain:
    case ZQ_WeatherSystem::MeshType::Snow:
    case ZQ_WeatherSystem::MeshType::Ripple: {
      const std::int32_t count = RainDropCount > 0 ? RainDropCount : 0;
      m_rainDropLocations.reserve(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i) {
        // Two draws per position, x before z. The height is noise at (x, z) and takes no draw, so
        // one random sequence gives the same x and z for each mesh type.
        const float x = m_random->Range(-RegionSize, RegionSize);
        const float z = m_random->Range(-RegionSize, RegionSize);
        const float y = noiseHeight ? Platform::Geometry::PerlinNoise(x, z) * RainDropHight : 0.0f;
        m_rainDropLocations.push_back({x, y, z});
      }
      if (MeshType == ZQ_WeatherSystem::MeshType::Rain) {
        BuildRain();
      } else {
        // kUp stands the quads upright in the x-y plane; kForward lays them flat in x-z.
        BuildQuads(MeshType == ZQ_WeatherSystem::MeshType::Snow ? kUp : kForward);
      }
      break;
    }
    default:
      break;  // an unknown type builds nothing
  }
  if (m_particleSystem != nullptr) m_particleSystem->SetParticleMesh(RainMesh);
  IsInit = true;
}

void WeatherParticleMeshGenerator::BuildRain() {
  const float h = RainDropHight;
  const float w = RainDropWidth;
  RainMesh.Vertices.reserve(m_rainDropLocations.size() * 3);
  RainMesh.Indices.reserve(m_rainDropLocations.size() * 3);
  std::uint32_t next = 0;
  for (const Vector3& p : m_rainDropLocations) {
    // Apex, right, left: a drop at the origin with height 0.5 and width 0.1 gives (0, 0.5, 0),
    // (0.1, 0, 0) and (-0.1, 0, 0).
    RainMesh.Vertices.push_back(p + kUp * h);
    RainMesh.Vertices.push_back(p + kRight * w);
    RainMesh.Vertices.push_back(p - kRight * w);
    RainMesh.Indices.insert(RainMesh.Indices.end(), {next, next + 1, next + 2});
    next += 3;
  }
}

void WeatherParticleMeshGenerator::BuildQuads(Vector3 up) {
  const float h = RainDropHight;
  // Half the height to either side makes a square; RainDropWidth plays no part here.
  const Vector3 side = kRight * (h / 2.0f);
  RainMesh.Vertices.reserve(m_rainDropLocations.size() * 4);
  RainMesh.Uv.reserve(m_rainDropLocations.size() * 4);
  RainMesh.Indices.reserve(m_rainDropLocations.size() * 6);
  std::uint32_t k = 0;
  for (const Vector3& p : m_rainDropLocations) {
    RainMesh.Vertices.push_back(p + up * h + side);
    RainMesh.Vertices.push_back(p + up * h - side);
    RainMesh.Vertices.push_back(p + side);
    RainMesh.Vertices.push_back(p - side);
    RainMesh.Uv.insert(RainMesh.Uv.end(), {Vector2{1.0f, 1.0f}, Vector2{0.0f, 1.0f}, Vector2{1.0f, 0.0f}, Vector2{0.0f, 0.0f}});
    // The corners are k top right, k+1 top left, k+2 bottom right, k+3 bottom left, in the order
    // of the Uv entries. Both triangles share the diagonal k+1 to k+2 and wind the same way, so
    // they face the same side.
    RainMesh.Indices.insert(RainMesh.Indices.end(), {k, k + 2, k + 1, k + 3, k + 1, k + 2});
    k += 4;
  }
}

void WeatherParticleMeshGenerator::SetRate(float rate) {
  if (m_particleSystem != nullptr) m_particleSystem->SetEmissionRateOverTime(rate);
}

float WeatherParticleMeshGenerator::NextFrameTime() const {
  return FrameTime ? FrameTime() : std::numeric_limits<float>::infinity();
}

Platform::Routine WeatherParticleMeshGenerator::GraduallyStart(float time) {
  if (!IsInit) Init();
  float elapsed = 0.0f;
  while (elapsed < time) {
    elapsed += NextFrameTime();
    // With time 2, frames of 0.5 and MaxParticleRate 10, the rates are 3, 5, 8 and 10. The test
    // also keeps an infinite elapsed time out of the division.
    const float fraction = elapsed < time ? elapsed / time : 1.0f;
    SetRate(std::ceil(fraction * static_cast<float>(MaxParticleRate)));
    co_await Platform::NextFrame{};
  }
}

Platform::Routine WeatherParticleMeshGenerator::GraduallyStop(float time, float waitTimeToDeactive) {
  // A time of 0 or less skips the ramp, so the rate stays as it was until the effect is
  // deactivated.
  float elapsed = 0.0f;
  while (elapsed < time) {
    elapsed += NextFrameTime();
    const float fraction = elapsed < time ? elapsed / time : 1.0f;
    SetRate(std::ceil((1.0f - fraction) * static_cast<float>(MaxParticleRate)));
    co_await Platform::NextFrame{};
  }
  float waited = 0.0f;
  while (waited < waitTimeToDeactive) {
    // Yields before reading the clock, so the frame that set the last rate is not counted twice.
    co_await Platform::NextFrame{};
    waited += NextFrameTime();
  }
  if (m_particleSystem != nullptr) m_particleSystem->SetActive(false);
  co_await Platform::NextFrame{};
}

}  // namespace VORN::ZQ_WeatherSystem
