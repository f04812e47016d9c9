// The HUD's model in a drawn game of the sample level, played through the level host on the
// recording backend: the start-up frames, the UI commands and their player filtering, the frame
// keys and instance ids, the camera focus, the wave status, the messages arriving through the
// simulation's hooks, the unit views and the abilities frame (on a copy of the sample whose
// towers upgrade and downgrade by morphing).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Host/LocalPlayerControls.h"
#include "Engine/Scripting/Api/CameraApi.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/SpawnSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Units/UnitPresentationComponents.h"
#include "Engine/Ui/State/HudEventRelay.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "tests/Engine/Host/ControlledPlayTesting.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::Ui {
namespace {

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

UiCommand Command(UiCommandType type, std::int32_t typeId = 0, Entity e = Entity(), std::int32_t playerId = 0) {
  UiCommand command;
  command.Type = type;
  command.TypeId = typeId;
  command.BindingEntity = e;
  command.PlayerId = playerId;
  return command;
}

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

// A listener behind the relay that records what reaches it.
struct Recorder final : Simulation::EffectEvents, Simulation::DirectStateEvents, Simulation::ResourceEffectEvents {
  void UnitDeathMessage(Entity unit, FVector, FP bounty) override { deaths.emplace_back(unit, bounty); }
  void CallWaveMessage(std::int32_t gold, std::int32_t mana) override { calls.emplace_back(gold, mana); }
  void ShowAbilitiesUi(Entity unit, bool show) override { panels.emplace_back(unit, show); }
  void AddGoldEffectMessage(Entity unit, const Simulation::Components::PositionComponent&, FP amount) override {
    golds.emplace_back(unit, amount);
  }
  void OnUnitDied(Entity unit, Entity) override { died.push_back(unit); }
  std::vector<std::pair<Entity, FP>> deaths, golds;
  std::vector<std::pair<std::int32_t, std::int32_t>> calls;
  std::vector<std::pair<Entity, bool>> panels;
  std::vector<Entity> died;
};

TEST(HudEventRelay, PostsMessagesAndPassesEveryEventOnUnchangedAndRestoresTheChain) {
  UiPlay p;
  Simulation::EffectWorldServices& services = *p.Game().Services();
  Recorder next;
  // The relay the host installed, in front of a recording listener.
  HudEventRelay relay(p.Ui());
  services.SetEffectEventsListener(&next);
  services.SetDirectEventsListener(&next);
  services.Resources().SetEvents(&next);
  relay.Install(services, nullptr);
  EXPECT_EQ(services.EffectEventsListener(), &relay);
  p.Ui().ClearUiMessages();
  const Entity unit{12, 1};
  relay.UnitDeathMessage(unit, FVector(FP(1), FP(0), FP(2)), FP(0));
  relay.UnitDeathMessage(unit, FVector(), FP(-3));
  relay.CallWaveMessage(0, 25);
  relay.AddGoldEffectMessage(unit, Simulation::Components::PositionComponent(FVector(FP(4), FP(0), FP(5))), FP(7));
  relay.OnUnitDied(unit, Entity());
  relay.ShowAbilitiesUi(unit, true);
  const auto* deaths = p.Ui().GetMessages<UnitDeathMessage>();
  ASSERT_NE(deaths, nullptr);
  ASSERT_EQ(deaths->size(), 2u);
  EXPECT_EQ((*deaths)[0].Bounty, FP(0)) << "a zero bounty is still a message";
  EXPECT_EQ((*deaths)[0].Position.Value, FVector(FP(1), FP(0), FP(2)));
  EXPECT_EQ((*deaths)[1].Bounty, FP(-3));
  ASSERT_EQ(p.Ui().GetMessages<CallWaveMessage>()->size(), 1u);
  EXPECT_EQ(p.Ui().GetMessages<CallWaveMessage>()->front().AddedMane, 25);
  ASSERT_EQ(p.Ui().GetMessages<AddGoldEffectMessage>()->size(), 1u);
  EXPECT_EQ(p.Ui().GetMessages<AddGoldEffectMessage>()->front().GoldAmount, FP(7));
  EXPECT_EQ(p.Ui().QueuedCommandCount(), 1u);
  // Everything went on to the listener behind.
  EXPECT_EQ(next.deaths.size(), 2u);
  EXPECT_EQ(next.calls, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 25}}));
  EXPECT_EQ(next.golds.size(), 1u);
  EXPECT_EQ(next.died, std::vector<Entity>{unit});
  ASSERT_EQ(next.panels.size(), 1u);
  relay.Uninstall();
  EXPECT_EQ(services.EffectEventsListener(), &next);
  EXPECT_EQ(services.DirectEventsListener(), &next);
  EXPECT_EQ(services.Resources().Events(), &next);
}

TEST(UnitStatusFrameViews, AreZeroedUntilTheFirstRefreshAndReadOncePerFrame) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  const Entity ship = p.OwnUnits("PlayerShip").at(0);
  // A label's TypeId: the built-in unit status pass has shown the ship's health bar (TypeId 0).
  constexpr std::int32_t label = UiTypeIds::UnitStatusTypeUnitLabel;
  ui.ShowUnitStatusUi(UnitStatusMode::Unit, ship, label, 0, 0, {}, UnitAttachmentPosition::Center, std::nullopt);
  UnitStatusFrame* frame = ui.GetUnitStatusFrame(UnitStatusMode::Unit, ship, label);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->UnitCount, 1);
  EXPECT_EQ(frame->UnitEntity, ship);
  ASSERT_NE(frame->Info, nullptr);
  EXPECT_EQ(frame->Info->Name, "PlayerShip");
  EXPECT_EQ(frame->DataVersion, 0);
  EXPECT_EQ(frame->UnitHealth().MaxHealth, FP(0)) << "zeroed before the first refresh";
  p.Frames(1);
  EXPECT_EQ(frame->DataVersion, 1);
  const FP max = frame->UnitHealth().MaxHealth;
  EXPECT_EQ(max, FP(2000));
  // A change between two reads of one frame is seen at the next refresh.
  auto health = p.Entities().GetComponentData<UnitHealthComponent>(ship);
  health.MaxHealth = FP(1234);
  p.Entities().SetComponentData(ship, health);
  EXPECT_EQ(frame->UnitHealth().MaxHealth, max);
  p.Frames(1);
  EXPECT_EQ(frame->UnitHealth().MaxHealth, FP(1234));

  // A frame for a unit that does not exist stands for none and ends at its first refresh.
  const Entity gone{999999, 7};
  ui.ShowUnitStatusUi(UnitStatusMode::Unit, gone, 0, 0, 0, {}, UnitAttachmentPosition::Center, std::nullopt);
  ASSERT_NE(ui.GetUnitStatusFrame(UnitStatusMode::Unit, gone, 0), nullptr);
  EXPECT_EQ(ui.GetUnitStatusFrame(UnitStatusMode::Unit, gone, 0)->UnitCount, 0);
  p.Frames(1);
  EXPECT_EQ(ui.GetUnitStatusFrame(UnitStatusMode::Unit, gone, 0), nullptr);
}

// The ids of a buffer's elements, in order.
template <class T>
std::vector<std::int32_t> IdsOf(const std::vector<T>& elements) {
  std::vector<std::int32_t> ids;
  for (const T& e : elements) ids.push_back(e.Id);
  return ids;
}

TEST(UnitStatusFrameViews, BufferAndBehaviourViewsReadTheUnitsRealComponentsOncePerFrame) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  auto& em = p.Entities();
  const Entity tower = p.OwnUnits("ArrowTower").at(0);
  ui.ShowUnitStatusUi(UnitStatusMode::Unit, tower, 0, 0, 0, {}, UnitAttachmentPosition::Center, std::nullopt);
  UnitStatusFrame* frame = ui.GetUnitStatusFrame(UnitStatusMode::Unit, tower, 0);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->UnitWeapons().empty()) << "empty before the first refresh";
  EXPECT_TRUE(frame->UnitAbilities().empty());
  EXPECT_EQ(frame->UnitWeaponData().UnitDataRevision, 0);
  p.Frames(1);

  const auto weapons = em.GetBuffer<Simulation::WeaponBufferElement>(tower).ToVector();
  const auto abilities = em.GetBuffer<Simulation::AbilityBufferElement>(tower).ToVector();
  ASSERT_FALSE(weapons.empty());
  ASSERT_FALSE(abilities.empty());
  EXPECT_EQ(IdsOf(frame->UnitWeapons()), IdsOf(weapons));
  EXPECT_EQ(IdsOf(frame->UnitAbilities()), IdsOf(abilities));
  EXPECT_EQ(frame->UnitWeaponData().UnitDataRevision, em.GetComponentData<Simulation::WeaponComponent>(tower).UnitDataRevision);
  EXPECT_EQ(frame->UnitAbilityComponent().UnitDataRevision,
            em.GetComponentData<Simulation::AbilityComponent>(tower).UnitDataRevision);
  const auto tags = em.HasBuffer<Simulation::Components::UnitTagBufferElement>(tower)
                        ? em.GetBuffer<Simulation::Components::UnitTagBufferElement>(tower).ToVector()
                        : std::vector<Simulation::Components::UnitTagBufferElement>{};
  ASSERT_FALSE(tags.empty()) << "the tower carries its Tower tag";
  ASSERT_EQ(frame->UnitTags().size(), tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(frame->UnitTags()[i].TagNameId, tags[i].TagNameId);
  const auto behaviors = em.HasBuffer<Simulation::PassiveBehaviorBufferElement>(tower)
                             ? em.GetBuffer<Simulation::PassiveBehaviorBufferElement>(tower).ToVector()
                             : std::vector<Simulation::PassiveBehaviorBufferElement>{};
  EXPECT_EQ(frame->UnitBehaviors().size(), behaviors.size());
  ASSERT_TRUE(em.HasComponent<Simulation::TdBehaviorComponent>(tower));
  const auto td = em.GetComponentData<Simulation::TdBehaviorComponent>(tower);
  EXPECT_EQ(frame->TdBehavior().TdBehaviorType, td.TdBehaviorType);
  EXPECT_NE(frame->TdBehavior().TdBehaviorType, Simulation::TdBehaviorComponent{}.TdBehaviorType);

  // A change inside one frame is not read again until the next refresh.
  const FP cooldown = weapons[0].Cooldown;
  em.GetBuffer<Simulation::WeaponBufferElement>(tower).ElementAt(0).Cooldown = cooldown + FP(7);
  const auto firstAbility = abilities[0].Id;
  em.GetBuffer<Simulation::AbilityBufferElement>(tower).ElementAt(0).Id = firstAbility + 1000;
  EXPECT_EQ(frame->UnitWeapons()[0].Cooldown, cooldown);
  EXPECT_EQ(frame->UnitAbilities()[0].Id, firstAbility);
  em.GetBuffer<Simulation::AbilityBufferElement>(tower).ElementAt(0).Id = firstAbility;
  p.Frames(1);
  EXPECT_EQ(frame->UnitWeapons()[0].Cooldown, em.GetBuffer<Simulation::WeaponBufferElement>(tower)[0].Cooldown);

  // A creep's movement and waypoints.
  Entity creep;
  ASSERT_TRUE(p.FramesUntil(
      [&] {
        for (Entity e : em.CreateEntityQuery<Simulation::Movement::WaypointsMoveComponent>().ToEntityArray())
          if (em.GetComponentData<UnitComponent>(e).PlayerId != p.Player() && em.GetComponentData<UnitStatsComponent>(e).Alive() &&
              em.GetComponentData<Simulation::Movement::MovementComponent>(e).m_originalMoveSpeed > FP(0)) {
            creep = e;
            return true;
          }
        return false;
      },
      20000));
  ui.ShowUnitStatusUi(UnitStatusMode::Unit, creep, 0, 0, 0, {}, UnitAttachmentPosition::Center, std::nullopt);
  UnitStatusFrame* creepFrame = ui.GetUnitStatusFrame(UnitStatusMode::Unit, creep, 0);
  ASSERT_NE(creepFrame, nullptr);
  p.Frames(1);
  ASSERT_TRUE(em.Exists(creep));
  const auto movement = em.GetComponentData<Simulation::Movement::MovementComponent>(creep);
  EXPECT_EQ(creepFrame->UnitMovement().m_originalMoveSpeed, movement.m_originalMoveSpeed);
  EXPECT_EQ(creepFrame->UnitMovement().Destination, movement.Destination);
  auto changed = movement;
  changed.m_originalMoveSpeed = movement.m_originalMoveSpeed + FP(3);
  em.SetComponentData(creep, changed);
  EXPECT_EQ(creepFrame->UnitMovement().m_originalMoveSpeed, movement.m_originalMoveSpeed) << "read once per frame";
  em.SetComponentData(creep, movement);

  // A frame without a unit reads nothing.
  ui.ShowUnitStatusUi(UnitStatusMode::Selected, Entity(), UiTypeIds::UnitStatusTypeSelected, 0, 0, {}, UnitAttachmentPosition::Center,
                      std::nullopt);
  UnitStatusFrame* none = ui.GetUnitStatusFrame(UnitStatusMode::Selected, Entity(), UiTypeIds::UnitStatusTypeSelected);
  ASSERT_NE(none, nullptr);
  p.Frames(1);
  ASSERT_TRUE(none->UnitEntity.IsNull());
  EXPECT_TRUE(none->UnitWeapons().empty());
  EXPECT_TRUE(none->UnitAbilities().empty());
  EXPECT_TRUE(none->UnitTags().empty());
  EXPECT_TRUE(none->UnitBehaviors().empty());
  EXPECT_EQ(none->UnitMovement().m_originalMoveSpeed, FP(0));
  EXPECT_EQ(none->UnitWeaponData().UnitDataRevision, 0);
  EXPECT_EQ(none->TdBehavior().TargetEntity, Entity());
  EXPECT_EQ(none->WanderBehavior().Enabled, Simulation::WanderBehavior{}.Enabled);
}

TEST(UnitStatusFrameViews, ASelectedFrameCountsTheSelectionAndResolvesOnlyASingleUnit) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  ui.ShowUnitStatusUi(UnitStatusMode::Selected, Entity(), UiTypeIds::UnitStatusTypeSelected, 0, 0, {}, UnitAttachmentPosition::Center,
                      std::nullopt);
  UnitStatusFrame* frame = ui.GetUnitStatusFrame(UnitStatusMode::Selected, Entity(), UiTypeIds::UnitStatusTypeSelected);
  ASSERT_NE(frame, nullptr);
  p.Frames(1);
  EXPECT_EQ(frame->UnitCount, 0);
  const Entity ship = p.OwnUnits("PlayerShip").at(0);
  const Entity tower = p.OwnUnits("ArrowTower").at(0);
  p.Game().Input().EnqueueSelectUnitAction(ship);
  ASSERT_TRUE(p.FramesUntil([&] { return frame->UnitCount == 1; }, 600));
  EXPECT_EQ(frame->UnitEntity, ship);
  EXPECT_EQ(frame->Info->Name, "PlayerShip");
  p.Game().Input().EnqueueSelectUnitAction(tower);
  ASSERT_TRUE(p.FramesUntil([&] { return frame->UnitCount == 2; }, 600));
  EXPECT_TRUE(frame->UnitEntity.IsNull());
  EXPECT_EQ(frame->UnitHealth().MaxHealth, FP(0)) << "no unit to read";
  EXPECT_EQ(frame->Info->Name, "PlayerShip") << "the last resolved unit stays";
}

// The start-up pre-selection frame follows the unit under the mouse (a real pointer over an
// enemy, through target picking and pre-selection); once that unit has died the frame stays, the
// same instance, and reads no unit from the next refresh on.
TEST(UnitStatusFrameViews, APreSelectedUnitThatDiesLeavesItsFrameInPlaceWithNoUnit) {
  VORNPlayer::OverridingLevelSource = QVBridge::Testing::SampleSource();
  QVBridge::Testing::ControlledFramePlay p;
  p.play.loop.MainCamera().PixelWidth = 640;
  p.play.loop.MainCamera().PixelHeight = 360;
  p.play.host->CallWaves = true;
  p.play.host->Start();
  p.play.RunUntilTicks(1);
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  UiStateSystem& ui = *FindUiStateSystem(p.Game().World());
  UnitStatusFrame* frame = ui.GetUnitStatusFrame(UnitStatusMode::PreSelected, Entity(), UiTypeIds::UnitStatusTypeSelected);
  ASSERT_NE(frame, nullptr);
  const std::int32_t instance = frame->InstanceId;
  // The first enemy to come out.
  std::optional<Entity> enemy;
  for (int i = 0; i < 60 * 60 && !enemy; ++i) {
    p.Frame();
    for (Entity e : p.Entities().CreateEntityQuery<UnitComponent>().ToEntityArray()) {
      const auto unit = p.Entities().GetComponentData<UnitComponent>(e);
      if (unit.PlayerId != p.Game().Level().CurrentPlayerId && unit.UnitType() == pb::UnitComponent_UnitType_UNIT &&
          p.Entities().HasComponent<UnitStatsComponent>(e) && p.Entities().GetComponentData<UnitStatsComponent>(e).Alive())
        enemy = e;
    }
  }
  ASSERT_TRUE(enemy) << "no enemy came";
  p.Frames(30);
  p.GiveBodyBounds(*enemy);
  // The pointer follows it while it lives.
  const auto alive = [&] { return p.Entities().Exists(*enemy) && p.Entities().GetComponentData<UnitStatsComponent>(*enemy).Alive(); };
  bool seen = false;
  for (int i = 0; i < 60 * 120 && alive(); ++i) {
    p.Mouse(Platform::Host::InputEventType::MouseMove, 0, p.Position(*enemy));
    p.Frame();
    if (frame->UnitCount == 1 && frame->UnitEntity == *enemy) seen = true;
  }
  ASSERT_TRUE(seen) << "the enemy was pre-selected";
  ASSERT_FALSE(alive()) << "the enemy fell";
  // Its body stays pre-selected while picking still finds it under the pointer; once the unit is
  // gone the frame reads none.
  for (int i = 0; i < 60 * 30 && p.Entities().Exists(*enemy); ++i) p.Frame();
  ASSERT_FALSE(p.Entities().Exists(*enemy)) << "the body is removed";
  p.Frame();
  EXPECT_EQ(ui.GetUnitStatusFrame(UnitStatusMode::PreSelected, Entity(), UiTypeIds::UnitStatusTypeSelected), frame);
  EXPECT_EQ(frame->InstanceId, instance);
  EXPECT_EQ(frame->UnitCount, 0);
  EXPECT_TRUE(frame->UnitEntity.IsNull());
  EXPECT_EQ(frame->UnitHealth().MaxHealth, FP(0)) << "no unit to read";
}

TEST(UiStateSystemExtensions, GetPositionAnchorsAtTheCentreTheTopOrTheOrigin) {
  Presentation::UnitSelectionComponent selection;
  selection.Center = Platform::Vector3(1.0f, 2.0f, 3.0f);
  selection.Top = 5.5f;
  const FVector origin(FP(7), FP(8), FP(9));
  struct Case {
    UnitAttachmentPosition attachment;
    Platform::Vector3 expected;
  };
  for (const Case& c : {Case{UnitAttachmentPosition::Center, {1.0f, 2.0f, 3.0f}}, Case{UnitAttachmentPosition::Top, {1.0f, 5.5f, 3.0f}},
                        Case{UnitAttachmentPosition::Origin, {7.0f, 8.0f, 9.0f}}})
    EXPECT_EQ(UiStateSystemExtensions::GetPosition(c.attachment, selection, origin), c.expected);
  Presentation::InterpolatedPosition interpolated;
  interpolated.Value = FVector(FP(-1), FP(0), FP(4));
  EXPECT_EQ(UiStateSystemExtensions::GetPosition(UnitAttachmentPosition::Origin, selection, interpolated),
            Platform::Vector3(-1.0f, 0.0f, 4.0f));
  try {
    UiStateSystemExtensions::GetPosition(static_cast<UnitAttachmentPosition>(7), selection, origin);
    ADD_FAILURE() << "an unknown attachment gave a point";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Unhandled attachment type: 7");
  }
}

TEST(AbilitiesFrame, TheShipsPanelFollowsTheRealSelectAction) {
  UiPlay p;
  UiStateSystem& ui = p.Ui();
  const Entity ship = p.OwnUnits("PlayerShip").at(0);
  p.Game().Input().EnqueueSelectUnitAction(ship);
  const UiStateSystem::EntityKey menu{UiStateSystem::KeyOf(ship), UiTypeIds::AbilityFrameTowerMenu};
  ASSERT_TRUE(p.FramesUntil([&] { return ui.AbilityFrameKeys.count(menu) == 1; }, 600));
  const auto frames = p.AbilityFramesOf(UiTypeIds::AbilityFrameTowerMenu);
  ASSERT_EQ(frames.size(), 1u);
  const AbilitiesFrame& frame = *frames[0];
  EXPECT_EQ(frame.TypeId, UiTypeIds::AbilityFrameTowerMenu);
  EXPECT_EQ(frame.BindingEntity, ship);
  ASSERT_EQ(frame.Abilities.size(), 1u);
  EXPECT_EQ(frame.Abilities[0]->Name, "RallyCry");
  EXPECT_EQ(frame.AbilityCosts.size(), 1u);
  EXPECT_EQ(frame.AbilityStates.size(), 1u);
  EXPECT_EQ(frame.UnitMana.MaxMana, FP(100));
  p.Game().Input().EnqueueDeselectUnitAction(ship);
  EXPECT_TRUE(p.FramesUntil([&] { return ui.AbilityFrameKeys.count(menu) == 0; }, 600));
}

// A copy of the sample whose arrow tower (cost 100) upgrades into the cannon tower (cost 250),
// which downgrades back, both by morphing with the cost difference, plus a plain priced ability.
struct MorphLevel {
  MorphLevel() {
    const fs::path sample = fs::path(VORN_SAMPLE_LEVELS) / "sample";
    folder = fs::temp_directory_path() / ("vorn-ui-morph-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(sample, folder, fs::copy_options::recursive);
    Edit("Effect.json", [](nlohmann::json& j) {
      j["effects"]["MorphToCannon"] = {{"morph", {{"targetUnit", "CannonTower"}}}};
      j["effects"]["MorphToArrow"] = {{"morph", {{"targetUnit", "ArrowTower"}}}};
    });
    Edit("Ability.json", [](nlohmann::json& j) {
      auto& a = j["abilities"];
      a["UpgradeToCannon"] = {{"abilityType", "INSTANT"}, {"castType", "MANUAL"}, {"effect", "MorphToCannon"}, {"useUnitCostDifference", true}};
      a["DowngradeToArrow"] = {{"abilityType", "INSTANT"}, {"castType", "MANUAL"}, {"effect", "MorphToArrow"}, {"useUnitCostDifference", true}};
      a["PricedSpell"] = {{"abilityType", "INSTANT"}, {"castType", "MANUAL"}, {"effect", "RallyCrySearch"}, {"cost", {{"gold", 30}}}};
    });
    Edit("Unit.json", [](nlohmann::json& j) {
      auto& u = j["units"];
      u["ArrowTower"]["components"]["unitValue"]["goldCost"] = 100;
      u["CannonTower"]["components"]["unitValue"]["goldCost"] = 250;
      u["ArrowTower"]["references"]["abilityList"] = {"UpgradeToCannon", "PricedSpell"};
      u["CannonTower"]["references"]["abilityList"] = {"DowngradeToArrow"};
      u["CannonTower"]["affinityIndex"] = 3;
    });
  }
  ~MorphLevel() { fs::remove_all(folder); }
  template <class F>
  void Edit(const std::string& file, F edit) {
    std::ifstream in(folder / file);
    nlohmann::json j = nlohmann::json::parse(in);
    in.close();
    edit(j);
    std::ofstream(folder / file) << j.dump(2);
  }
  LevelSource Source() const { return QVBridge::StandAloneSource(folder, std::string(VORN_PACKAGES), QVBridge::LevelOrigin::Bundled); }
  fs::path folder;
};

TEST(AbilitiesFrame, ShowsTheMorphCostDifferenceTheCardAndWhichAbilityIsAimed) {
  MorphLevel level;
  UiPlay p(level.Source());
  ASSERT_NE(p.play.host->Game(), nullptr);
  UiStateSystem& ui = p.Ui();
  const auto& units = *p.Game().Level().Catalogs().Units;
  const auto& abilities = *p.Game().Level().Catalogs().Abilities;
  const Entity tower = p.OwnUnits("ArrowTower").at(0);
  ui.ShowAbilitiesUi(tower, UiTypeIds::AbilityFrameUpgradable, 0);  // the built-in pass has shown it already
  auto frames = p.AbilityFramesOf(UiTypeIds::AbilityFrameUpgradable, tower);
  ASSERT_EQ(frames.size(), 1u);
  AbilitiesFrame& frame = *frames[0];
  // The tower keeps its base type's sell ability first; the entries are found by name.
  const auto index = [&](const std::string& name) {
    for (std::size_t i = 0; i < frame.Abilities.size(); ++i)
      if (frame.Abilities[i]->Name == name) return i;
    ADD_FAILURE() << "no " << name;
    return std::size_t{0};
  };
  ASSERT_EQ(frame.Abilities.size(), 3u);
  ASSERT_EQ(frame.AbilityCosts.size(), 3u);
  ASSERT_EQ(frame.AbilityLocalStates.size(), 3u);
  const std::size_t up = index("UpgradeToCannon"), priced = index("PricedSpell");
  EXPECT_EQ(frame.AbilityCosts[up], FP(150)) << "250 - 100";
  EXPECT_EQ(frame.AbilityCosts[priced], FP(30));
  EXPECT_EQ(frame.AbilityLocalStates[up].CardId, units.Find("CannonTower")->Proto->card_id());
  EXPECT_EQ(frame.AbilityLocalStates[up].AffinityIndex, 3);
  EXPECT_EQ(frame.AbilityLocalStates[priced].CardId, 0);
  EXPECT_EQ(frame.AbilityLocalStates[priced].BuildLimit, nullptr);

  // Aiming the upgrade from this tower marks exactly that entry; when aiming stops, none.
  auto* input = p.play.host->Controls()->LocalInput();
  ASSERT_NE(input, nullptr);
  p.Frames(1);
  EXPECT_FALSE(frame.AbilityLocalStates[up].IsActivated);
  const std::int32_t upgrade = abilities.GetAbilityId("UpgradeToCannon");
  const Simulation::SelectionStatus saved = input->Status;
  input->Status.Mode = Simulation::SelectionMode::TargetSelection;
  input->Status.TargetingSourceType = Simulation::TargetingSourceType::Unit;
  input->Status.TargetingEntity = tower;
  input->Status.TargetingAbility = upgrade;
  ui.Update();
  for (std::size_t i = 0; i < frame.Abilities.size(); ++i) EXPECT_EQ(frame.AbilityLocalStates[i].IsActivated, i == up) << i;
  input->Status = saved;
  ui.Update();
  for (const AbilityLocalState& local : frame.AbilityLocalStates) EXPECT_FALSE(local.IsActivated);

  // The same frame after the tower has become a cannon tower: the lists are rebuilt.
  const Entity cannonTower = tower;
  auto unit = p.Entities().GetComponentData<UnitComponent>(cannonTower);
  unit.Info.TypeId = units.Find("CannonTower")->Id;
  p.Entities().SetComponentData(cannonTower, unit);
  ui.Update();
  ASSERT_EQ(frame.Abilities.size(), 2u);
  EXPECT_EQ(frame.UnitType, unit.TypeId());
  const std::size_t down = index("DowngradeToArrow");
  EXPECT_EQ(frame.AbilityCosts[down], FP(-150)) << "100 - 250";
  EXPECT_EQ(frame.AbilityLocalStates[down].CardId, units.Find("ArrowTower")->Proto->card_id());

  // A dead unit's frame ends though its entity stays.
  auto stats = p.Entities().GetComponentData<UnitStatsComponent>(tower);
  stats.MarkDeath(true);
  p.Entities().SetComponentData(tower, stats);
  ui.Update();
  EXPECT_EQ(ui.AbilityFrameKeys.count({UiStateSystem::KeyOf(tower), UiTypeIds::AbilityFrameUpgradable}), 0u);
  EXPECT_TRUE(p.AbilityFramesOf(UiTypeIds::AbilityFrameUpgradable, tower).empty());
}

}  // namespace
}  // namespace VORN::Engine::Ui
