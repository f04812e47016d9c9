/*
 * Reduces a running game to one number, so that two runs of a level can be compared by a single
 * value. StateHash feeds the clock, the action totals and the units word by word to one hasher,
 * whose running value depends on their order. Adding, dropping or moving a field changes the
 * result, so values compare only between builds that hash the same sequence.
 */
#include "Engine/Simulation/Flow/GameStateHash.h"

#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"

namespace VORN::Engine::Simulation {
namespace {

class Fnv1a {
 public:
  // Takes the bytes lowest first by shifting, so the result does not depend on the machine's byte
  // order. FNV-1a needs the XOR before the multiplication.
  void Add(std::int64_t value) noexcept {
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
      m_hash ^= bits & 0xffu;
      m_hash *= 1099511628211ull;
      bits >>= 8;
    }
  }
  std::uint64_t Value() const noexcept { return m_hash; }

 private:
  std::uint64_t m_hash = 14695981039346656037ull;
};

}  // namespace

std::uint64_t StateHash(const HeadlessGame& game) {
  const InputSystem& input = game.Input();
  const ActionSystem& actions = game.Actions();
  const auto& manager = game.World().SimulationWorld().EntityManager();
  Fnv1a hash;
  hash.Add(input.FrameCount());
  hash.Add(input.GameTime().RawValue());
  hash.Add(input.ScaledGameTime().RawValue());
  hash.Add(actions.TotalExecuted());
  hash.Add(actions.NextEntityId());
  for (const auto e : actions.GetUnitComponentGroup().ToEntityArray()) {
    const auto& unit = manager.GetComponentData<Components::UnitComponent>(e);
    const auto& position = manager.GetComponentData<Components::PositionComponent>(e).Value;
    const auto& health = manager.GetComponentData<Components::UnitHealthComponent>(e);
    hash.Add(manager.GetComponentData<Components::IdComponent>(e).Id);
    hash.Add(unit.PlayerId);
    // Raw fixed-point values go in, so a difference in the last bit shows.
    hash.Add(position.x.RawValue());
    hash.Add(position.y.RawValue());
    hash.Add(position.z.RawValue());
    hash.Add(health.CurHealth().RawValue());
  }
  // Without a random stream no word is added for the draw.
  if (const auto* shared = game.World().GetExistingSimulationSystem<SharedDataSystem>()) {
    if (const auto* random = shared->PeekRandom()) {
      auto copy = *random;
      hash.Add(copy.Next());
    }
  }
  return hash.Value();
}

std::int32_t UnitCheckPointHash(const HeadlessGame& game) { return CheckPointSystem::ComputeHash(game.Actions().GetUnitComponentGroup()); }

}  // namespace VORN::Engine::Simulation
