#pragma once
// The UI state tests' drawn game: the sample (or a given level folder) played through the level
// host on the recording backend at 60 frames a second, with look-ups of its units and UI frames.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "tests/Engine/Host/HostTesting.h"

namespace vorn::engine::proto {}

namespace VORN::Engine::Ui::StateTesting {

namespace pb = ::vorn::engine::proto;
namespace fs = std::filesystem;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using QVBridge::LevelSource;
using QVBridge::VORNPlayer;
using Simulation::Components::UnitComponent;
using Simulation::Components::UnitHealthComponent;
using Simulation::Components::UnitStatsComponent;

// The sample (or a given level folder) played at 60 frames a second.
struct UiPlay {
  explicit UiPlay(std::optional<LevelSource> source = std::nullopt) {
    VORNPlayer::OverridingLevelSource = source ? *source : QVBridge::Testing::SampleSource();
    play.host->RandomSeed = 5;
    play.host->CallWaves = true;  // the waves come as the level's timers call them
    play.host->WriteLoadingTimeFile = false;
    play.host->Start();
    play.RunUntilTicks(5);
  }
  ~UiPlay() {
    play.host.reset();
    VORNPlayer::OverridingLevelSource.reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      play.loop.RunFrame();
      play.clock.Advance(1.0 / 60.0);
    }
  }
  // Runs frames until `done` holds (at most `maxFrames`); whether it held.
  template <class Done>
  bool FramesUntil(Done done, int maxFrames = 60000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      Frames(1);
    }
    return done();
  }
  Simulation::HeadlessGame& Game() { return *play.host->Game(); }
  UiStateSystem& Ui() { return *FindUiStateSystem(Game().World()); }
  Platform::Ecs::EntityManager& Entities() { return Game().World().SimulationWorld().EntityManager(); }
  std::int32_t Player() { return Game().Level().CurrentPlayerId; }
  // The own units of a unit type (by catalog name).
  std::vector<Entity> OwnUnits(const std::string& typeName) {
    std::vector<Entity> found;
    const auto* record = Game().Level().Catalogs().Units->Find(typeName);
    for (Entity e : Entities().CreateEntityQuery<UnitComponent>().ToEntityArray()) {
      const auto unit = Entities().GetComponentData<UnitComponent>(e);
      if (record != nullptr && unit.TypeId() == record->Id && unit.PlayerId == Player() &&
          Entities().GetComponentData<UnitStatsComponent>(e).Alive())
        found.push_back(e);
    }
    return found;
  }
  // The abilities frames of a TypeId (of one unit, when given).
  std::vector<AbilitiesFrame*> AbilityFramesOf(std::int32_t typeId, Entity unit = Entity()) {
    std::vector<AbilitiesFrame*> frames;
    for (AbilitiesFrame* frame : FramesOf<AbilitiesFrame>(UiFrameType::AbilitiesFrame))
      if (frame->TypeId == typeId && (unit.IsNull() || frame->BindingEntity == unit)) frames.push_back(frame);
    return frames;
  }
  template <class Frame>
  std::vector<Frame*> FramesOf(UiFrameType type) {
    std::vector<Frame*> frames;
    for (const auto& [id, frame] : Ui().UiFrames())
      if (frame->Type == type) frames.push_back(static_cast<Frame*>(frame.get()));
    return frames;
  }

  QVBridge::Testing::FramePlay play{60};
};

inline UiCommand Command(UiCommandType type, std::int32_t typeId = 0, Entity e = Entity(), std::int32_t playerId = 0) {
  UiCommand command;
  command.Type = type;
  command.TypeId = typeId;
  command.BindingEntity = e;
  command.PlayerId = playerId;
  return command;
}

}  // namespace VORN::Engine::Ui::StateTesting
