// The simulation at scale: the generated lane level with a thousand units, played as
// `vorn simulate` plays a level (both worlds, every system, the level's scripts), allocates
// nothing from the heap once its waves have spawned. A counting allocator (this program's own
// operator new) counts every allocation of 100 ticks.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "tests/Engine/Simulation/LaneLevel.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<std::int64_t> g_allocations{0};

void* Allocate(std::size_t bytes) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t bytes, std::align_val_t alignment) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  if (void* memory = std::aligned_alloc(align, (std::max<std::size_t>(bytes, 1) + align - 1) / align * align)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment) { return AllocateAligned(bytes, alignment); }
void* operator new[](std::size_t bytes, std::align_val_t alignment) { return AllocateAligned(bytes, alignment); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

namespace VORN::Engine::Simulation {
namespace {

TEST(SimulationAtScale, AThousandUnitsAllocateNothingOnceTheWavesHaveSpawned) {
  Testing::LaneLevelOptions options;
  options.Lanes = 8;
  options.CreepsPerLane = 125;
  Testing::LaneGame lane(std::string(VORN_SAMPLE_LEVELS) + "/sample", VORN_PACKAGES, options);
  lane.PlayUntilSpawned(16);
  const std::int64_t units = lane.LiveUnits();
  ASSERT_GE(units, 1000);  // the grunts, the towers and the ship

  g_allocations = 0;
  g_counting = true;
  for (int tick = 0; tick < 100; ++tick) lane.Tick();
  g_counting = false;

  EXPECT_EQ(g_allocations.load(), 0) << "heap allocations in 100 ticks of " << units << " units";
  EXPECT_EQ(lane.LiveUnits(), units);  // the window is steady: nobody spawned or died
}

}  // namespace
}  // namespace VORN::Engine::Simulation
