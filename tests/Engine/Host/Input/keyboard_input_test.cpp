// The developer keys in a drawn level: the sample (or a copy whose tower slots carry the
// abilities of every cheat) played through the level host on the recording backend, with key
// events queued on the device as a person at a keyboard makes them. The clock keys act on the
// game's clock, the cheats only while the cheat switch is on and never in a multiplayer game,
// and a replay of a game they changed says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Host/Input/KeyboardInputSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Replay/ReplayReader.h"
#include "platform/build/Build.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Host/ControlledPlayTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

namespace pb = ::vorn::engine::proto;
using Common::FixedPointMath::FP;
using Host::KeyboardInputSystem;
using Platform::Ecs::Entity;
using Platform::Host::InputEvent;
using Platform::Host::InputEventType;
using Platform::Host::KeyCode;
using Simulation::Components::UnitComponent;

// The cheat switch for one test, restored afterwards.
struct CheatSwitch {
  explicit CheatSwitch(bool on) : previous(Platform::Build::EnableCheat) { Platform::Build::EnableCheat = on; }
  ~CheatSwitch() { Platform::Build::EnableCheat = previous; }
  bool previous;
};

// A HUD whose command text field has the keyboard.
class TypingHud final : public InputHud {
 public:
  bool IsPointerOverUi(std::int32_t) const override { return false; }
  bool IsCommandTextInputActive() const override { return true; }
  void OnJoystickButtonDown(std::int32_t) override {}
  void OnJoystickButtonUp(std::int32_t) override {}
  void FakeJoystickInput(float, float, bool, bool) override {}
};

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy of the sample whose tower slots also carry an enhancement, a maxed enhancement and the
// system sell ability, and whose script counts the gold-changed events and keeps the last
// change in the end-of-game statistics.
class CheatLevel {
 public:
  explicit CheatLevel(const std::filesystem::path& root) : m_folder(root / "levels" / "sample") {
    std::filesystem::create_directories(m_folder.parent_path());
    std::filesystem::copy(std::filesystem::path(VORN_SAMPLE_LEVELS) / "sample", m_folder, std::filesystem::copy_options::recursive);
    nlohmann::ordered_json units = nlohmann::ordered_json::parse(ReadText(m_folder / "Unit.json"));
    auto& list = units["units"]["Tower Slot"]["references"]["abilityList"];
    for (const char* name : {"Tower Slot Enhance 2", "Tower Slot Enhance Max", "GameSystem Sell"}) list.push_back(name);
    std::ofstream(m_folder / "Unit.json") << units.dump(2);
    nlohmann::ordered_json abilities = nlohmann::ordered_json::parse(ReadText(m_folder / "Ability.json"));
    for (const char* name : {"Tower Slot Enhance 2", "Tower Slot Enhance Max", "GameSystem Sell"}) {
      abilities["abilities"][name] = {{"abilityType", "INSTANT"}, {"castType", "MANUAL"}, {"effect", "SellTowerEffect"},
                                      {"stats", {{"period", 0}}}};
    }
    std::ofstream(m_folder / "Ability.json") << abilities.dump(2);
    std::ofstream(m_folder / "Trigger.lua.txt", std::ios::app)
        << "\nlocal goldEvents = 0\n"
           "VORN.TriggerAddOnGoldChangeEvent(function(player, change)\n"
           "  goldEvents = goldEvents + 1\n"
           "  VORN.LogEndGameNumberValue('Test - gold events', goldEvents)\n"
           "  VORN.LogEndGameNumberValue('Test - last gold change', change)\n"
           "end)\n";
  }
  LevelSource Source() const { return StandAloneSource(m_folder, std::string(VORN_PACKAGES), LevelOrigin::Bundled); }

 private:
  std::filesystem::path m_folder;
};

// The level played through the host with the keyboard of the frame loop's device.
struct KeyboardPlay : Testing::ControlledFramePlay {
  explicit KeyboardPlay(LevelSource source, InputHud* hud = nullptr) : ControlledFramePlay(hud) {
    VORNPlayer::OverridingLevelSource = std::move(source);
    // The game streams its replay, which F5 saves where the game records to.
    play.host->RecordReplay = true;
    play.host->RecordPath = data.Path() / "game.replay";
    play.host->Start();
    play.RunUntilTicks(1);
  }
  // The host goes before the data folder it records into.
  ~KeyboardPlay() { play.host.reset(); }
  // Presses the keys together in one frame and lets them go in the next.
  void Press(std::initializer_list<KeyCode> keys) {
    for (KeyCode key : keys) play.backend.QueueEvent(InputEvent{InputEventType::KeyDown, static_cast<std::int32_t>(key)});
    Frames(1);
    for (KeyCode key : keys) play.backend.QueueEvent(InputEvent{InputEventType::KeyUp, static_cast<std::int32_t>(key)});
    Frames(1);
  }
  Simulation::SharedData& Level() { return Game().Level(); }
  FP Gold() { return Level().PlayerData->GetPlayerInfo(Level().CurrentPlayerId).Gold(); }
  float TimeScale() { return Game().Input().TimeScales().TimeScale(); }
  KeyboardInputSystem* Keyboard() {
    return dynamic_cast<KeyboardInputSystem*>(Game().World().GetExistingPresentationSystem<Simulation::KeyboardInputSystem>());
  }
  std::string TypeName(Entity e) {
    const Data::UnitInfo* info = Level().UnitTypeData->Find(Entities().GetComponentData<UnitComponent>(e).TypeId());
    return info != nullptr ? info->Name : std::string();
  }
  // The live units of a type, and of a type and player.
  std::vector<Entity> Units(std::string_view type, std::int32_t player = 0) {
    std::vector<Entity> found;
    for (Entity e : Entities().CreateEntityQuery<UnitComponent>().ToEntityArray()) {
      if (TypeName(e) != type) continue;
      if (player != 0 && Entities().GetComponentData<UnitComponent>(e).PlayerId != player) continue;
      found.push_back(e);
    }
    return found;
  }
  double Stat(const std::string& key) {
    const auto& stats = Game().EndGame().EndGameStats;
    const auto found = stats.find(key);
    return found != stats.end() && std::holds_alternative<double>(found->second) ? std::get<double>(found->second) : -1.0;
  }
  // The replays F5 saved to the data folder, and whether each is marked as changed by cheats.
  // The replays F5 saved (to the path the game records to), each with whether it is marked.
  std::vector<bool> SavedReplaysMarked() {
    std::vector<bool> marked;
    const std::filesystem::path file = data.Path() / "game.replay";
    if (!std::filesystem::is_regular_file(file)) return marked;
    const std::optional<Simulation::ReplayData> replay = Simulation::ReplayReader::ReadFile(file);
    if (!replay) return marked;
    bool cheats = false;
    for (const auto& checkPoint : replay->CheckPoints) cheats = cheats || checkPoint.Name == Simulation::ReplayData::CheatsCheckPoint;
    marked.push_back(cheats);
    return marked;
  }

  Platform::ScopedDataFolder data;
};

TEST(KeyboardCheatNames, TheCastKeysMatchTheirAbilitiesByName) {
  struct Case {
    std::string_view name;
    bool morph, enhance, sell;
  };
  for (const Case& c : {Case{"TowerMorph ArrowTower L1", true, false, false}, Case{"TowerMorph", false, false, false},
                        Case{"towermorph ArrowTower", false, false, false}, Case{"Tower Arrow Enhance 2", false, true, false},
                        Case{"Tower Arrow Enhance Max", false, false, false}, Case{"Tower Arrow Enhance Maximum", false, false, false},
                        Case{"Tower Max Enhance 1", false, false, false}, Case{"Tower Arrow Enhance", false, false, false},
                        Case{"TowerArrow Enhance 1", false, false, false}, Case{"GameSystem Sell", false, false, true},
                        Case{"GameSystem Sell ", false, false, false}, Case{"SellTower", false, false, false}}) {
    EXPECT_EQ(KeyboardInputSystem::IsMorphCheatAbility(c.name), c.morph) << c.name;
    EXPECT_EQ(KeyboardInputSystem::IsEnhanceCheatAbility(c.name), c.enhance) << c.name;
    EXPECT_EQ(KeyboardInputSystem::IsSellCheatAbility(c.name), c.sell) << c.name;
  }
}

// With the cheat switch off the cheat keys change nothing, while the clock keys drive the
// debug speed, pause and single steps, and F5 saves a replay that is not marked.
TEST(KeyboardInputInALevel, WithCheatsOffOnlyTheClockKeysAct) {
  const CheatSwitch cheats(false);
  KeyboardPlay p(Testing::SampleSource());
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  ASSERT_NE(p.Keyboard(), nullptr);
  p.Frames(10);
  const FP gold = p.Gold();
  const std::size_t slots = p.Units("Tower Slot").size();
  ASSERT_EQ(slots, 5u);
  p.Press({KeyCode::LeftShift, KeyCode::Equals});
  p.Press({KeyCode::KeypadPlus});
  p.Press({KeyCode::LeftShift, KeyCode::U});
  p.Press({KeyCode::End});
  p.Frames(30);
  EXPECT_EQ(p.Gold(), gold);
  EXPECT_EQ(p.Units("Tower Slot").size(), slots);
  EXPECT_FALSE(p.Game().EndGame().GameEnded());
  EXPECT_EQ(p.Keyboard()->CheatsApplied(), 0);

  // The clock takes a new scale at its next tick.
  p.Press({KeyCode::PageUp});
  p.Frames(8);
  EXPECT_FLOAT_EQ(p.TimeScale(), 1.5f);
  p.Press({KeyCode::PageDown});
  p.Frames(8);
  EXPECT_FLOAT_EQ(p.TimeScale(), 1.0f);
  p.Press({KeyCode::PageUp});
  p.Press({KeyCode::PageUp});
  p.Frames(8);
  EXPECT_FLOAT_EQ(p.TimeScale(), 2.25f);
  p.Press({KeyCode::R});
  p.Frames(8);
  EXPECT_FLOAT_EQ(p.TimeScale(), 1.0f);

  // Paused, the game stands; N lets exactly one tick through; P again resumes.
  p.Press({KeyCode::P});
  p.Frames(8);
  const std::int32_t paused = p.Game().Input().FrameCount();
  p.Frames(30);
  EXPECT_EQ(p.Game().Input().FrameCount(), paused);
  p.Press({KeyCode::N});
  p.Frames(30);
  EXPECT_EQ(p.Game().Input().FrameCount(), paused + 1);
  p.Press({KeyCode::P});
  p.Frames(30);
  EXPECT_GT(p.Game().Input().FrameCount(), paused + 1);

  p.Press({KeyCode::F5});
  EXPECT_EQ(p.SavedReplaysMarked(), std::vector<bool>{false});
}

// The text field keeps the clock keys from the game but not the cheats.
TEST(KeyboardInputInALevel, WhileTheCommandTextFieldHasTheKeyboardOnlyTheCheatsAct) {
  const CheatSwitch cheats(true);
  TypingHud typing;
  KeyboardPlay p(Testing::SampleSource(), &typing);
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  p.Frames(10);
  const FP gold = p.Gold();
  const std::int32_t ticks = p.Game().Input().FrameCount();
  p.Press({KeyCode::PageUp});
  p.Press({KeyCode::P});
  p.Frames(8);
  EXPECT_FLOAT_EQ(p.TimeScale(), 1.0f);
  EXPECT_GT(p.Game().Input().FrameCount(), ticks) << "not paused";
  p.Press({KeyCode::Equals});
  EXPECT_EQ(p.Gold(), gold + FP(KeyboardInputSystem::CheatGold));
}

// Shift and "=" add 100,000 gold with one gold-changed event; the replay of the game is marked.
TEST(KeyboardInputInALevel, ShiftAndEqualsAddOneHundredThousandGoldInOneEventAndMarkTheReplay) {
  const CheatSwitch cheats(true);
  const Platform::ScopedDataFolder levels;
  const CheatLevel level(levels.Path());
  KeyboardPlay p(level.Source());
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  p.Frames(10);
  const FP gold = p.Gold();
  const double events = p.Stat("Test - gold events");
  p.Press({KeyCode::RightShift, KeyCode::Equals});
  p.Frames(10);
  EXPECT_EQ(p.Gold(), gold + FP(100000));
  EXPECT_EQ(p.Stat("Test - gold events"), events + 1);
  EXPECT_EQ(p.Stat("Test - last gold change"), 100000.0);
  EXPECT_EQ(p.Keyboard()->CheatsApplied(), 1);

  p.Press({KeyCode::F5});
  EXPECT_EQ(p.SavedReplaysMarked(), std::vector<bool>{true});
}

// U, I and J choose among the enabled, shown abilities of player 1's structures only; I never
// takes a maxed enhancement. U casts one build on one slot; Shift and U one on every slot.
TEST(KeyboardInputInALevel, TheTowerCastsChooseAmongPlayerOnesTowersOnly) {
  const CheatSwitch cheats(true);
  const Platform::ScopedDataFolder levels;
  const CheatLevel level(levels.Path());
  KeyboardPlay p(level.Source());
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  std::vector<Entity> slots = p.Units("Tower Slot", 1);
  ASSERT_EQ(slots.size(), 5u);
  // One slot becomes another player's, and one slot hides its sell ability.
  const Entity foreign = slots[0];
  auto unit = p.Entities().GetComponentData<UnitComponent>(foreign);
  unit.PlayerId = 2;
  p.Entities().SetComponentData(foreign, unit);
  const Entity hiding = slots[1];
  const std::int32_t sell = p.Level().AbilityData->GetAbility("GameSystem Sell")->Id;
  {
    auto buffer = p.Entities().GetBuffer<Simulation::AbilityBufferElement>(hiding);
    for (std::int32_t i = 0; i < buffer.Length(); ++i)
      if (buffer.ElementAt(i).Id == sell) buffer.ElementAt(i).Hide = true;
  }

  const auto names = [&](const std::vector<KeyboardInputSystem::CastCandidate>& candidates) {
    std::multiset<std::string> found;
    for (const auto& c : candidates) {
      EXPECT_NE(c.Entity, foreign);
      EXPECT_EQ(p.Entities().GetComponentData<UnitComponent>(c.Entity).PlayerId, 1);
      found.insert(p.Level().AbilityData->GetAbilityName(c.AbilityId));
    }
    return found;
  };
  const auto enhance = names(p.Keyboard()->CastCandidates(&KeyboardInputSystem::IsEnhanceCheatAbility));
  EXPECT_EQ(enhance.size(), 4u);
  EXPECT_EQ(enhance.count("Tower Slot Enhance 2"), 4u);
  const auto sells = names(p.Keyboard()->CastCandidates(&KeyboardInputSystem::IsSellCheatAbility));
  EXPECT_EQ(sells.size(), 3u);
  EXPECT_EQ(sells.count("GameSystem Sell"), 3u);
  // The four slots' three builds and the placed arrow tower's upgrade.
  const auto morphs = p.Keyboard()->CastCandidates(&KeyboardInputSystem::IsMorphCheatAbility);
  const auto morphNames = names(morphs);
  EXPECT_EQ(morphNames.size(), 13u);
  EXPECT_EQ(morphNames.count("TowerMorph ArrowTower L2"), 1u);
  for (std::size_t i = 1; i < morphs.size(); ++i) EXPECT_LE(morphs[i - 1].Order, morphs[i].Order);

  // U casts one of them: a slot is built on, or the arrow tower upgraded. Shift and U cast one
  // on every structure that has one: every slot of player 1 is built on and every arrow tower
  // upgraded; the foreign slot stays.
  p.Level().PlayerData->GetPlayerInfo(1).SetGold(FP(100000));
  p.Press({KeyCode::U});
  p.Frames(20);
  EXPECT_EQ(4 - p.Units("Tower Slot", 1).size() + p.Units("ArrowTowerVeteran").size(), 1u);
  const std::vector<Entity> arrows = p.Units("ArrowTower", 1);
  ASSERT_FALSE(arrows.empty());
  p.Press({KeyCode::LeftShift, KeyCode::U});
  p.Frames(20);
  EXPECT_TRUE(p.Units("Tower Slot", 1).empty());
  for (const Entity arrow : arrows) EXPECT_EQ(p.TypeName(arrow), "ArrowTowerVeteran");
  ASSERT_EQ(p.Units("Tower Slot", 2).size(), 1u);
  EXPECT_EQ(p.Units("Tower Slot", 2)[0], foreign);
  EXPECT_EQ(p.Keyboard()->CheatsApplied(), 2);
}

// A multiplayer game refuses every cheat, whatever the switch.
TEST(KeyboardInputInALevel, AMultiplayerGameRefusesTheCheats) {
  const CheatSwitch cheats(true);
  Testing::CapturedLog log;
  KeyboardPlay p(Testing::SampleSource());
  ASSERT_TRUE(p.play.host->IsRunning()) << p.play.host->LoadError;
  p.Frames(10);
  p.Level().IsMultiplayer = true;
  const FP gold = p.Gold();
  p.Press({KeyCode::Equals});
  p.Press({KeyCode::LeftShift, KeyCode::U});
  p.Press({KeyCode::Home});
  p.Frames(30);
  EXPECT_EQ(p.Gold(), gold);
  EXPECT_EQ(p.Units("Tower Slot").size(), 5u);
  EXPECT_FALSE(p.Game().EndGame().GameEnded());
  EXPECT_EQ(p.Keyboard()->CheatsApplied(), 0);
  EXPECT_TRUE(log.Has("Warning: Cheats are refused in a multiplayer game."));
  p.Level().IsMultiplayer = false;
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
