/*
 * Gives the tests plain values whose defaulted equality lets assertions compare whole components,
 * plus an empty tag and a buffer element.
 */
#pragma once
// Small component types shared by the entity-component system tests.

#include <cstdint>

namespace VORN::Platform::Ecs::Testing {

struct Position {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t Z = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Velocity {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t Z = 0;
  friend bool operator==(const Velocity&, const Velocity&) = default;
};

struct Health {
  std::int32_t Value = 0;
  friend bool operator==(const Health&, const Health&) = default;
};

// Carries no data; its presence on an entity is the information.
struct DeadTag {};

struct Waypoint {
  // Two elements fit inline, so a third needs storage elsewhere.
  static constexpr std::int32_t InternalBufferCapacity = 2;
  std::int32_t Id = 0;
  friend bool operator==(const Waypoint&, const Waypoint&) = default;
};

}  // namespace VORN::Platform::Ecs::Testing
