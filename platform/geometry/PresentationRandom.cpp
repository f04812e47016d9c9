#include "platform/geometry/PresentationRandom.h"

namespace VORN::Platform::Geometry {

void PresentationRandom::InitState(std::uint32_t seed) noexcept {
  // Each word from the previous by the classic 1812433253 multiplier: spreads one seed over
  // the whole state and never leaves all four words zero (the one state xorshift cannot leave).
  m_state[0] = seed;
  for (std::uint32_t i = 1; i < 4; ++i) {
    m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + i;
  }
}

std::uint32_t PresentationRandom::NextUInt() noexcept {
  std::uint32_t t = m_state[0];
  t ^= t << 11;
  t ^= t >> 8;
  m_state[0] = m_state[1];
  m_state[1] = m_state[2];
  m_state[2] = m_state[3];
  m_state[3] = m_state[3] ^ (m_state[3] >> 19) ^ t;
  return m_state[3];
}

float PresentationRandom::Value() noexcept {
  // 23 bits over 2^23 - 1 steps, so that both 0 and 1 occur.
  return static_cast<float>(NextUInt() & 0x7FFFFFu) / 8388607.0f;
}

float PresentationRandom::Range(float min, float max) noexcept {
  const float t = Value();
  return min + (max - min) * t;
}

std::int32_t PresentationRandom::Range(std::int32_t min, std::int32_t max) noexcept {
  if (max <= min) return min;
  // The span in 64 bits: max - min overflows 32 bits for ranges wider than INT32_MAX.
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
  return static_cast<std::int32_t>(min + static_cast<std::int64_t>(NextUInt() % span));
}

PresentationRandom& PresentationRandom::Global() noexcept {
  static PresentationRandom global(0);
  return global;
}

}  // namespace VORN::Platform::Geometry
