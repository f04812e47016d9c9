// The HUD's model in a drawn game of the sample level, played through the level host on the
// recording backend: the start-up frames, the UI commands and their player filtering, the frame
// keys and instance ids, the camera focus, the wave status and the messages arriving through the
// simulation's hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>


#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Scripting/Api/CameraApi.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/Engine/Ui/State/UiStateTesting.h"

namespace VORN::Engine::Ui {
namespace {

using namespace StateTesting;

TEST(UiStateSystemInADrawnGame, StartsWithThePlayerPreSelectionAndWaveFramesAndHeadlessGamesHaveNone) {
  UiPlay p;
  const auto& frames = p.Ui().UiFrames();
  // The start-up frames come first; the others are the built-in unit status pass's: health bars
  // (unit status TypeId 0) and upgradable-ability icons (abilities TypeId 3).
  ASSERT_GE(frames.size(), 3u);
  for (const auto& [id, frame] : frames) {
    if (id <= 3) continue;
    EXPECT_TRUE((frame->Type == UiFrameType::UnitStatusFrame && frame->TypeId == UiTypeIds::UnitStatusTypeGeneral) ||
                (frame->Type == UiFrameType::AbilitiesFrame && frame->TypeId == UiTypeIds::AbilityFrameUpgradable))
        << "frame " << id;
  }
  const auto* player = dynamic_cast<const PlayerFrame*>(frames.at(1).get());
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->PlayerId, p.Player());
  EXPECT_EQ(player->TypeId, 0);
  const auto* preSelected = dynamic_cast<const UnitStatusFrame*>(frames.at(2).get());
  ASSERT_NE(preSelected, nullptr);
  EXPECT_EQ(preSelected->Mode, UnitStatusMode::PreSelected);
  EXPECT_EQ(preSelected->TypeId, UiTypeIds::UnitStatusTypeSelected);
  EXPECT_TRUE(preSelected->BoundEntity.IsNull());
  const auto* wave = dynamic_cast<const WaveStatusFrame*>(frames.at(3).get());
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->TypeId, UiTypeIds::WaveStatusMain);
  EXPECT_EQ(wave->TotalWave, p.Game().World().GetExistingSimulationSystem<Simulation::SpawnSystem>()->TotalWaveCount());
  // The player's gold is the player record's, rounded down.
  for (const auto& record : p.Game().Level().PlayerData->AllPlayers())
    if (record->PlayerId() == p.Player()) {
      EXPECT_EQ(player->PlayerGold, record->Gold().AsInt());
    }

  // A game without a frame loop keeps the placeholder: no HUD model, no relay.
  p.play.host.reset();
  VORNPlayer headless;
  headless.WriteLoadingTimeFile = false;
  headless.Start();
  QVBridge::Testing::PumpLoad(headless);
  ASSERT_NE(headless.Game(), nullptr);
  EXPECT_EQ(FindUiStateSystem(headless.Game()->World()), nullptr);
}

TEST(UiStateSystemInADrawnGame, EveryCommandTypeShowsOrHidesItsFrameAtTheNextUpdate) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  const Entity ship = p.OwnUnits("PlayerShip").at(0);
  struct Case {
    UiCommandType show, hide;
    UiFrameType type;
    std::int32_t typeId;
  };
  const Case cases[] = {
      {UiCommandType::ShowAbilitiesUi, UiCommandType::HideAbilitiesUi, UiFrameType::AbilitiesFrame, UiTypeIds::AbilityFrameHero},
      {UiCommandType::ShowUnitStatusUi, UiCommandType::HideUnitStatusUi, UiFrameType::UnitStatusFrame, UiTypeIds::UnitStatusTypeBoss},
      {UiCommandType::ShowPlayerUi, UiCommandType::HidePlayerUi, UiFrameType::PlayerFrame, 0},
      {UiCommandType::ShowWaveStatusUi, UiCommandType::HideWaveStatusUi, UiFrameType::WaveStatusFrame, UiTypeIds::WaveStatusMain},
      {UiCommandType::SetCameraFocusUnit, UiCommandType::ClearCameraFocusUnit, UiFrameType::CameraFocusFrame, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToString(c.show));
    const std::int32_t playerKey = c.type == UiFrameType::PlayerFrame ? 7 : 0;  // a second player frame
    const std::size_t before = p.FramesOf<UiFrame>(c.type).size();
    if (c.type == UiFrameType::PlayerFrame || c.type == UiFrameType::WaveStatusFrame) {
      // The wave status frame exists from start-up: hide it first, then show it anew.
      if (c.type == UiFrameType::WaveStatusFrame) {
        ui.EnqueueUiCommand(Command(c.hide));
        p.Frames(1);
        ASSERT_EQ(p.FramesOf<UiFrame>(c.type).size(), before - 1);
      }
    }
    const std::size_t base = p.FramesOf<UiFrame>(c.type).size();
    ui.EnqueueUiCommand(Command(c.show, c.typeId, ship, playerKey));
    EXPECT_EQ(p.FramesOf<UiFrame>(c.type).size(), base) << "nothing runs before the next update";
    p.Frames(1);
    const auto shown = p.FramesOf<UiFrame>(c.type);
    ASSERT_EQ(shown.size(), base + 1);
    EXPECT_EQ(shown.back()->TypeId, c.typeId);
    EXPECT_EQ(shown.back()->InstanceId, ui.LastInstanceId());
    ui.EnqueueUiCommand(Command(c.hide, c.typeId, ship, playerKey));
    p.Frames(1);
    EXPECT_EQ(p.FramesOf<UiFrame>(c.type).size(), base);
  }
  // A type outside 1 to 10 is an internal error, named when it has a name.
  EXPECT_THROW(
      {
        try {
          ui.ExecuteCommand(Command(UiCommandType::Invalid));
        } catch (const std::logic_error& e) {
          EXPECT_STREQ(e.what(), "Unhandled UI command type Invalid");
          throw;
        }
      },
      std::logic_error);
  try {
    ui.ExecuteCommand(Command(static_cast<UiCommandType>(11)));
    ADD_FAILURE() << "type 11 ran";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Unhandled UI command type 11");
  }
}

TEST(UiStateSystemInADrawnGame, OnlyUnitCommandsAreFilteredByPlayerAndCommandsRunInArrivalOrder) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  const Entity ship = p.OwnUnits("PlayerShip").at(0);
  const std::int32_t other = p.Player() + 1;
  const auto status = [&](std::int32_t typeId) { return ui.GetUnitStatusFrame(UnitStatusMode::Unit, ship, typeId); };

  ui.EnqueueUiCommand(Command(UiCommandType::ShowUnitStatusUi, 5, ship, other));
  ui.EnqueueUiCommand(Command(UiCommandType::ShowUnitStatusUi, 6, ship, 0));
  ui.EnqueueUiCommand(Command(UiCommandType::ShowUnitStatusUi, 8, ship, p.Player()));
  ui.EnqueueUiCommand(Command(UiCommandType::ShowAbilitiesUi, 1, ship, other));
  ui.EnqueueUiCommand(Command(UiCommandType::ShowPlayerUi, 0, Entity(), other));
  p.Frames(1);
  EXPECT_EQ(status(5), nullptr) << "meant for another device";
  EXPECT_NE(status(6), nullptr) << "player 0 is every player";
  EXPECT_NE(status(8), nullptr);
  EXPECT_EQ(ui.AbilityFrameKeys.count({UiStateSystem::KeyOf(ship), 1}), 0u);
  EXPECT_EQ(ui.PlayerFrameKeys.count(other), 1u) << "player frames are keyed, not filtered";
  // A hide for another player is skipped as well.
  ui.EnqueueUiCommand(Command(UiCommandType::HideUnitStatusUi, 6, ship, other));
  p.Frames(1);
  EXPECT_NE(status(6), nullptr);

  // Show then hide in one update leaves nothing; hide then show leaves a frame.
  ui.EnqueueUiCommand(Command(UiCommandType::ShowUnitStatusUi, 4, ship));
  ui.EnqueueUiCommand(Command(UiCommandType::HideUnitStatusUi, 4, ship));
  ui.EnqueueUiCommand(Command(UiCommandType::HideUnitStatusUi, 6, ship));
  ui.EnqueueUiCommand(Command(UiCommandType::ShowUnitStatusUi, 6, ship));
  p.Frames(1);
  EXPECT_EQ(status(4), nullptr);
  ASSERT_NE(status(6), nullptr);

  // A repeated show keeps the first frame and its fields; a frame shown again after a hide gets
  // a new, larger id.
  UiCommand slot = Command(UiCommandType::ShowUnitStatusUi, 3, ship);
  slot.UiSlotKey = 1;
  ui.EnqueueUiCommand(slot);
  slot.UiSlotKey = 2;
  ui.EnqueueUiCommand(slot);
  p.Frames(1);
  ASSERT_NE(status(3), nullptr);
  EXPECT_EQ(status(3)->UiSlotKey, 1);
  const std::int32_t first = status(3)->InstanceId;
  ui.EnqueueUiCommand(Command(UiCommandType::HideUnitStatusUi, 3, ship));
  ui.EnqueueUiCommand(slot);
  p.Frames(1);
  ASSERT_NE(status(3), nullptr);
  EXPECT_GT(status(3)->InstanceId, first);
  EXPECT_EQ(status(3)->UiSlotKey, 2);

  // The current player's frame hidden and shown again is a new frame.
  const std::int32_t playerFrame = ui.PlayerFrameKeys.at(p.Player());
  ui.EnqueueUiCommand(Command(UiCommandType::HidePlayerUi, 0, Entity(), p.Player()));
  p.Frames(1);
  EXPECT_EQ(ui.PlayerFrameKeys.count(p.Player()), 0u);
  ui.EnqueueUiCommand(Command(UiCommandType::ShowPlayerUi, 0, Entity(), p.Player()));
  p.Frames(1);
  EXPECT_GT(ui.PlayerFrameKeys.at(p.Player()), playerFrame);
}

TEST(UiStateSystemInADrawnGame, CameraFocusKeepsItsFirstUnitAndEndsWithItsEntity) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  const Entity ship = p.OwnUnits("PlayerShip").at(0);
  const Entity tower = p.OwnUnits("ArrowTower").at(0);
  UiCommand focus = Command(UiCommandType::SetCameraFocusUnit, 0, ship);
  focus.Duration = 1.5f;
  focus.Offset = Platform::Vector3(2.0f, 9.0f, -1.0f);
  ui.EnqueueUiCommand(focus);
  p.Frames(1);
  auto frames = p.FramesOf<CameraFocusFrame>(UiFrameType::CameraFocusFrame);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->Delay.RawValue(), FP::FromRaw(std::int64_t{3} << 31).RawValue());
  EXPECT_EQ(frames[0]->Offset.x, 2.0f);
  EXPECT_EQ(frames[0]->Offset.y, -1.0f) << "the ground offset is (x, z)";
  EXPECT_TRUE(frames[0]->EntityValid);
  // A second focus only re-shows the frame.
  focus.BindingEntity = tower;
  ui.EnqueueUiCommand(focus);
  p.Frames(1);
  frames = p.FramesOf<CameraFocusFrame>(UiFrameType::CameraFocusFrame);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->Unit, ship);

  // The scripts' camera functions reach the same queue; the float's error is kept.
  ui.EnqueueUiCommand(Command(UiCommandType::ClearCameraFocusUnit));
  ASSERT_NE(Scripting::CameraApiHost::Current, nullptr);
  ASSERT_TRUE(Scripting::CameraApiHost::Current->QueueUiCommand);
  Scripting::CameraFocusCommand scripted;
  scripted.CommandType = Scripting::CameraFocusCommand::Type::SetCameraFocusUnit;
  scripted.BindingEntity = tower;
  scripted.Duration = 0.1f;
  Scripting::CameraApiHost::Current->QueueUiCommand(scripted);
  p.Frames(1);
  frames = p.FramesOf<CameraFocusFrame>(UiFrameType::CameraFocusFrame);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->Unit, tower);
  EXPECT_EQ(frames[0]->Delay.RawValue(), static_cast<std::int64_t>(0.1f * 4294967296.0f));

  // Focus on a unit that does not exist: the frame ends at its first refresh.
  ui.EnqueueUiCommand(Command(UiCommandType::ClearCameraFocusUnit));
  ui.EnqueueUiCommand(Command(UiCommandType::SetCameraFocusUnit, 0, Entity{999999, 3}));
  p.Frames(1);
  EXPECT_TRUE(p.FramesOf<CameraFocusFrame>(UiFrameType::CameraFocusFrame).empty());
  EXPECT_TRUE(ui.CameraFocusFrameKeys.empty());
}

TEST(UiStateSystemInADrawnGame, TheWaveStatusFrameShowsTheTotalOnceSpawningIsFinished) {
  UiPlay p;
  auto* spawn = p.Game().World().GetExistingSimulationSystem<Simulation::SpawnSystem>();
  ASSERT_NE(spawn, nullptr);
  const auto frames = p.FramesOf<WaveStatusFrame>(UiFrameType::WaveStatusFrame);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0]->WaveIndicators, &spawn->WaveIndicators) << "shared, not copied";
  EXPECT_EQ(frames[0]->Status, spawn->Status);
  // The game played to its end: the counter shows the total whatever the last wave's id.
  ASSERT_TRUE(p.FramesUntil([&] { return spawn->Status == Simulation::SpawnStatus::Finished || p.play.host->Game() == nullptr; }, 40000));
  p.Frames(1);
  EXPECT_EQ(frames[0]->Status, Simulation::SpawnStatus::Finished);
  EXPECT_EQ(frames[0]->CurrentWave, spawn->TotalWaveCount());
  EXPECT_EQ(frames[0]->TotalWave, spawn->TotalWaveCount());
}

TEST(UiStateSystemInADrawnGame, WaveStartsAndDeathsArriveThroughTheHooksAndClearToEmptyLists) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  EXPECT_EQ(ui.GetMessages<UnitDeathMessage>(), nullptr) << "no unit has died yet";
  std::vector<WaveStartMessage> starts;
  std::vector<UnitDeathMessage> deaths;
  // The hub's reading: each frame takes every list, then clears.
  const auto read = [&] {
    if (const auto* list = ui.GetMessages<WaveStartMessage>()) starts.insert(starts.end(), list->begin(), list->end());
    if (const auto* list = ui.GetMessages<UnitDeathMessage>()) deaths.insert(deaths.end(), list->begin(), list->end());
    ui.ClearUiMessages();
  };
  ASSERT_TRUE(p.FramesUntil([&] {
    read();
    return !deaths.empty();
  })) << p.Game().Input().FrameCount() << " ticks " << starts.size() << " starts " << p.play.host->IsRunning();
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.front().WaveId, 1);
  EXPECT_TRUE(starts.front().StartByCallWave) << "the host calls the waves";
  const UnitDeathMessage& first = deaths.front();
  EXPECT_FALSE(first.E.IsNull());
  EXPECT_EQ(first.Position.Teleport, 0);
  ASSERT_NE(ui.GetMessages<UnitDeathMessage>(), nullptr);
  EXPECT_TRUE(ui.GetMessages<UnitDeathMessage>()->empty()) << "registered and empty after a clear";
}

}  // namespace
}  // namespace VORN::Engine::Ui
