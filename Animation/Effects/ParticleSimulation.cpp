/*
 * Moves, colours and emits particles on the CPU, one time step at a time. Play, Stop and Pause
 * only set flags and timers; Advance does the work, first ageing the live particles and then
 * emitting new ones from an accumulated fractional count. Both paths take their colours from
 * ColorAt, which multiplies the start colour by the gradient.
 */
#include "Animation/Effects/ParticleSimulation.h"

#include <algorithm>
#include <cmath>

namespace VORN::ZQ_AnimationSystem {

namespace {

// Needs at least one key, sorted by rising time. With keys 1 at 0.2 and 0 at 0.6, time 0.3 gives f
// = 0.25 and the result 0.75. Two keys at the same time make a hard step: the earlier one holds at
// that time, and blending goes on from the later one just after it.
template <class Key, class Get>
auto Blend(const std::vector<Key>& keys, float time, Get get) {
  if (time <= keys.front().Time) return get(keys.front());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (time <= keys[i].Time) {
      const float span = keys[i].Time - keys[i - 1].Time;
      const float f = span > 0.0f ? (time - keys[i - 1].Time) / span : 1.0f;
      return get(keys[i - 1]) * (1.0f - f) + get(keys[i]) * f;
    }
  }
  return get(keys.back());
}

// Supplies the two operators Blend needs, and leaves alpha out because it has its own keys.
struct Rgb {
  float r, g, b;
  Rgb operator*(float f) const { return {r * f, g * f, b * f}; }
  Rgb operator+(const Rgb& o) const { return {r + o.r, g + o.g, b + o.b}; }
};

}  // namespace

ParticleColor ParticleGradient::Evaluate(float time) const {
  ParticleColor out{1.0f, 1.0f, 1.0f, 1.0f};
  if (!ColorKeys.empty()) {
    const Rgb c = Blend(ColorKeys, time, [](const GradientColorKey& k) { return Rgb{k.Color.r, k.Color.g, k.Color.b}; });
    out.r = c.r;
    out.g = c.g;
    out.b = c.b;
  }
  if (!AlphaKeys.empty()) out.a = Blend(AlphaKeys, time, [](const GradientAlphaKey& k) { return k.Alpha; });
  return out;
}

// Size() reads only Age, so all six arrays must be emptied together to stay parallel.
void ParticleArrays::Clear() {
  Position.clear();
  Velocity.clear();
  Age.clear();
  Lifetime.clear();
  StartColor.clear();
  Color.clear();
}

ParticleSystem::ParticleSystem(ParticleSystemSettings settings, std::uint32_t seed)
    : Main(std::move(settings)), m_random(seed) {}

void ParticleSystem::Play() {
  // Resuming leaves the emission state as it was: a system paused while its last particles were
  // living out stays without emission until Play is called again.
  if (m_paused) {
    m_paused = false;
    return;
  }
  if (!m_emitting) {
    m_time = 0.0f;
    m_emitDebt = 0.0f;
  }
  m_emitting = true;
  m_started = true;
}

void ParticleSystem::Stop(bool clear) {
  // The started flag stays set, so IsPlaying remains true while kept particles are alive. Lifting
  // the pause lets them go on ageing.
  m_emitting = false;
  m_paused = false;
  if (clear) m_particles.Clear();
}

void ParticleSystem::Pause() {
  if (IsPlaying()) m_paused = true;
}

void ParticleSystem::Emit(Platform::Vector3 origin) {
  // A full system returns before drawing random numbers, so the stream advances only for particles
  // that are really created.
  if (m_particles.Size() >= static_cast<std::size_t>(std::max(0, Main.MaxParticles))) return;
  // A direction uniform on the sphere: z uniform in [-1, 1], the angle about it uniform.
  const float z = m_random.Range(-1.0f, 1.0f);
  const float angle = m_random.Range(0.0f, 6.2831853f);
  // Keeps the direction at length 1: z = 0.6 gives a ring radius of 0.8. The clamp keeps rounding
  // from putting a negative number under the root.
  const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
  const Platform::Vector3 direction{ring * std::cos(angle), ring * std::sin(angle), z};
  m_particles.Position.push_back(origin);
  m_particles.Velocity.push_back(direction * Main.StartSpeed);
  m_particles.Age.push_back(0.0f);
  // The floor keeps the later division of age by lifetime away from zero.
  m_particles.Lifetime.push_back(std::max(Main.StartLifetime, 1e-6f));
  m_particles.StartColor.push_back(Main.StartColor);
  m_particles.Color.push_back(ColorAt(Main.StartColor, 0.0f));
}

ParticleColor ParticleSystem::ColorAt(ParticleColor start, float lifeFraction) const {
  if (!Main.ColorOverLifetimeEnabled) return start;
  const ParticleColor g = Main.ColorOverLifetime.Evaluate(lifeFraction);
  return {start.r * g.r, start.g * g.g, start.b * g.b, start.a * g.a};
}

void ParticleSystem::Advance(float gameDeltaTime, float realDeltaTime, Platform::Vector3 origin) {
  if (m_paused) return;
  const float dt = std::max(0.0f, (UseUnscaledTime ? realDeltaTime : gameDeltaTime) * SimulationSpeed);
  if (!(dt > 0.0f)) return;  // also NaN

  // Age, move and colour the live particles; the dead ones leave by swapping with the last.
  ParticleArrays& p = m_particles;
  // The index does not move on after a removal, because the particle swapped into the slot has not
  // been aged in this step yet. The order of particles is therefore not kept.
  for (std::size_t i = 0; i < p.Size();) {
    p.Age[i] += dt;
    if (p.Age[i] >= p.Lifetime[i]) {
      const std::size_t last = p.Size() - 1;
      p.Position[i] = p.Position[last];
      p.Velocity[i] = p.Velocity[last];
      p.Age[i] = p.Age[last];
      p.Lifetime[i] = p.Lifetime[last];
      p.StartColor[i] = p.StartColor[last];
      p.Color[i] = p.Color[last];
      p.Position.pop_back();
      p.Velocity.pop_back();
      p.Age.pop_back();
      p.Lifetime.pop_back();
      p.StartColor.pop_back();
      p.Color.pop_back();
      continue;
    }
    p.Position[i] = p.Position[i] + p.Velocity[i] * dt;
    // The fraction stays below 1 here, since particles that reached their lifetime were just
    // removed.
    p.Color[i] = ColorAt(p.StartColor[i], p.Age[i] / p.Lifetime[i]);
    ++i;
  }

  if (!m_emitting) return;
  float step = dt;
  const float duration = std::max(Main.Duration, 1e-3f);
  while (step > 0.0f && m_emitting) {
    // Cuts the step at the end of the cycle. With a duration of 1, 0.9 elapsed and a step of 0.3,
    // the first part is 0.1; a looping system then emits for the other 0.2 in a new cycle, and any
    // other system stops.
    const float part = std::min(step, duration - m_time);
    // Fractions carry over between frames: at 10 particles per second and steps of 0.016, the debt
    // grows by 0.16 and passes 1 on the seventh step, leaving 0.12.
    m_emitDebt += std::max(0.0f, Main.EmissionRate) * part;
    // At most MaxParticles per step, so a huge rate or delta cannot loop for long.
    for (std::int32_t n = 0; m_emitDebt >= 1.0f && n < std::max(1, Main.MaxParticles); ++n) {
      Emit(origin);
      // Paid even when Emit refused because the system is full, so blocked particles do not burst
      // out later.
      m_emitDebt -= 1.0f;
    }
    // Drops whatever the loop limit left over, carrying at most one particle forward.
    m_emitDebt = std::min(m_emitDebt, 1.0f);
    m_time += part;
    step -= part;
    if (m_time >= duration) {
      if (Main.Looping) {
        m_time = 0.0f;
        // A long step spans at most one more cycle of emission: what a frame can show.
        step = std::min(step, duration);
      } else {
        m_emitting = false;
      }
    }
  }
}

}  // namespace VORN::ZQ_AnimationSystem
