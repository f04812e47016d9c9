// The built-in unit status pass in a drawn game of a copy of the sample whose units ask for
// different health bars: the kind table, the one decision per unit at its first sight (a unit
// first seen dead never gets a bar), the damage-statistics frames following the developer toggle
// both ways, and the upgradable-ability frames of this player's structures (once, and never in
// a level that runs outside the meta layer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"
#include "tests/Engine/Host/HostTesting.h"
#include "tests/LevelCopy.h"
#include "vorn/engine/unit.pb.h"

namespace VORN::Engine::Ui {
namespace {

using QVBridge::LevelSource;
using QVBridge::VORNPlayer;
using Simulation::Components::UnitComponent;
using Simulation::Components::UnitStatsComponent;

TEST(BuiltInUnitStatusPass, HealthBarKindsByOption) {
  namespace pb = ::vorn::engine::proto;
  struct Case {
    std::int32_t option;
    std::int32_t kind;
    bool warned;
  };
  const Case cases[] = {
      {pb::Unit_HealthBarOption_HealthBarType_GENERAL, 0, false},
      {pb::Unit_HealthBarOption_HealthBarType_SHIP, 2, false},
      {pb::Unit_HealthBarOption_HealthBarType_HERO, 3, false},
      {pb::Unit_HealthBarOption_HealthBarType_DOT_MANA, 8, false},
      {pb::Unit_HealthBarOption_HealthBarType_DOT_HEALTH, 9, false},
      {pb::Unit_HealthBarOption_HealthBarType_HEALTH_WITH_MANA, 13, false},
      {4, 0, true},  // the gap in the enumeration
      {99, 0, true},
      {-1, 0, true},
  };
  for (const Case& c : cases) {
    Platform::CapturingLogSink log;
    EXPECT_EQ(HealthBarOptionToUnitStatusType(c.option), c.kind) << c.option;
    const auto warnings = log.Messages(Platform::LogLevel::Warning);
    if (c.warned) {
      ASSERT_EQ(warnings.size(), 1u) << c.option;
      EXPECT_EQ(warnings[0], "Unsupported health bar option: " + std::to_string(c.option));
    } else {
      EXPECT_TRUE(warnings.empty()) << c.option;
    }
  }
}

// A copy of the sample with three creeps of the default enemy placed at the start, and these
// health bars: the footman a health bar with mana, the grunt a hero bar although its type hides
// the status bar (the flag only matters for DEFAULT), the brute DEFAULT with the bar hidden, the
// wisp DEFAULT; the ship keeps its ship bar and the towers none.
struct BarsLevel : VORN::Testing::SampleLevelCopy {
  BarsLevel() : SampleLevelCopy("vorn-ui-bars") {
    Edit("Unit.json", [](nlohmann::json& j) {
      auto& u = j["units"];
      // The sample's flagship shows its health through the ship status view only; here it asks
      // for the built-in ship bar.
      u["PlayerShip"]["healthBar"] = {{"type", "SHIP"}, {"showWhenFull", true}};
      u["Footman"]["healthBar"] = {{"type", "HEALTH_WITH_MANA"}};
      u["CreepBase"].erase("healthBar");
      u["Grunt"]["healthBar"] = {{"type", "HERO"}};
      u["Grunt"]["hideUnitStatusBar"] = true;
      u["Brute"]["hideUnitStatusBar"] = true;
    });
    Edit("GameEntityList.json", [](nlohmann::json& j) {
      auto& list = j["GameEntityList"];
      for (const char* name : {"Grunt", "Brute", "Wisp"})
        list.push_back({{"UnitName", name}, {"Position", {6, 0, 18}}, {"Rotation", {0, 0, 0, 1}}, {"Player", -1}});
    });
  }
  LevelSource Source(bool noBrackMoor = false) const {
    LevelSource source = QVBridge::StandAloneSource(folder, std::string(VORN_PACKAGES), QVBridge::LevelOrigin::Bundled);
    source.NoBrackMoor = noBrackMoor;
    return source;
  }
};

struct PassPlay {
  explicit PassPlay(const LevelSource& source) {
    VORNPlayer::OverridingLevelSource = source;
    play.host->RandomSeed = 5;
    play.host->WriteLoadingTimeFile = false;
    play.host->Start();
    play.RunUntilTicks(5);
  }
  ~PassPlay() {
    UiDebugToggle::ShowDamageStats = false;
    play.host.reset();
    VORNPlayer::OverridingLevelSource.reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      play.loop.RunFrame();
      play.clock.Advance(1.0 / 60.0);
    }
  }
  UiStateSystem& Ui() { return *FindUiStateSystem(play.host->Game()->World()); }
  Platform::Ecs::EntityManager& Entities() { return play.host->Game()->World().SimulationWorld().EntityManager(); }
  std::string TypeName(Entity unit) {
    const auto* record = play.host->Game()->Level().Catalogs().Units->Find(Entities().GetComponentData<UnitComponent>(unit).TypeId());
    return record != nullptr ? record->Name : "?";
  }
  std::vector<Entity> Units() { return Entities().CreateEntityQuery<UnitComponent>().ToEntityArray(); }
  // The Property of each live TypeId `typeId` unit status frame, by the unit's type name.
  std::map<std::string, std::vector<std::int32_t>> StatusFrames(std::int32_t typeId) {
    std::map<std::string, std::vector<std::int32_t>> found;
    for (const auto& [id, frame] : Ui().UiFrames()) {
      if (frame->Type != UiFrameType::UnitStatusFrame || frame->TypeId != typeId) continue;
      const auto& status = static_cast<const UnitStatusFrame&>(*frame);
      if (status.Mode == UnitStatusMode::Unit && Entities().Exists(status.BoundEntity))
        found[TypeName(status.BoundEntity)].push_back(status.Property);
    }
    return found;
  }
  std::vector<Entity> AbilityFrameUnits() {
    std::vector<Entity> units;
    for (const auto& [id, frame] : Ui().UiFrames())
      if (frame->Type == UiFrameType::AbilitiesFrame && frame->TypeId == UiTypeIds::AbilityFrameUpgradable)
        units.push_back(static_cast<const AbilitiesFrame&>(*frame).BindingEntity);
    return units;
  }
  Presentation::UiStateComponent StateOf(Entity unit) {
    const Entity twin = Ui().PresentationEntityOf(unit);
    EXPECT_FALSE(twin.IsNull());
    return Ui().PresentationManager().GetComponentData<Presentation::UiStateComponent>(twin);
  }
  void SetDead(Entity unit, bool dead) {
    auto stats = Entities().GetComponentData<UnitStatsComponent>(unit);
    Entities().SetComponentData(unit, stats.MarkDeath(dead));
  }

  QVBridge::Testing::FramePlay play{60};
};

TEST(BuiltInUnitStatusPass, EachUnitGetsTheBarItsTypeAsksForOnce) {
  BarsLevel level;
  PassPlay p(level.Source());
  ASSERT_NE(p.play.host->Game(), nullptr) << p.play.host->LoadError;
  const auto expectBars = [&p](const std::map<std::string, std::int32_t>& expected) {
    const auto bars = p.StatusFrames(UiTypeIds::UnitStatusTypeGeneral);
    for (const auto& [name, kind] : expected) {
      ASSERT_EQ(bars.count(name), 1u) << name;
      for (const std::int32_t property : bars.at(name)) EXPECT_EQ(property, kind) << name;
    }
    for (const char* none : {"Brute", "ArrowTower", "Barracks"}) EXPECT_EQ(bars.count(none), 0u) << none << " has no bar";
  };
  expectBars({{"PlayerShip", UiTypeIds::UnitStatusTypeShip},
              {"Grunt", UiTypeIds::UnitStatusTypeHero},
              {"Wisp", UiTypeIds::UnitStatusTypeGeneral}});
  // Every live unit has been seen once: its decision is recorded.
  for (const Entity unit : p.Units()) {
    if (!p.Ui().PresentationEntityOf(unit).IsNull()) {
      EXPECT_TRUE(Has(p.StateOf(unit), UiStateType::UnitStatus)) << p.TypeName(unit);
    }
  }

  // A bar hidden from outside stays hidden: the decision is not made again.
  const Entity ship = [&] {
    for (const Entity unit : p.Units())
      if (p.TypeName(unit) == "PlayerShip") return unit;
    return Entity();
  }();
  p.Ui().HideUnitStatusUi(UnitStatusMode::Unit, ship, UiTypeIds::UnitStatusTypeGeneral);
  p.Frames(3);
  EXPECT_EQ(p.StatusFrames(UiTypeIds::UnitStatusTypeGeneral).count("PlayerShip"), 0u);
  // A script's dotted mana bar for a unit that has its bar only shows that bar again: the key is
  // (unit, TypeId 0) and the kind stays.
  const Entity wisp = [&] {
    for (const Entity unit : p.Units())
      if (p.TypeName(unit) == "Wisp") return unit;
    return Entity();
  }();
  ASSERT_FALSE(wisp.IsNull());
  p.Ui().ShowUnitStatusUi(UnitStatusMode::Unit, wisp, UiTypeIds::UnitStatusTypeGeneral, 0, UiTypeIds::UnitStatusTypeDotManaBar, {},
                          UnitAttachmentPosition::Center, std::nullopt);
  EXPECT_EQ(p.StatusFrames(UiTypeIds::UnitStatusTypeGeneral).at("Wisp"), std::vector<std::int32_t>{0});

  // First sight of a unit that is not alive: the decision is made without a bar, and the unit
  // does not get one when it lives again. (The twin's record is cleared and its bar hidden to
  // stand for a unit the pass has not seen.)
  p.Ui().HideUnitStatusUi(UnitStatusMode::Unit, wisp, UiTypeIds::UnitStatusTypeGeneral);
  p.Ui().PresentationManager().SetComponentData(p.Ui().PresentationEntityOf(wisp), Presentation::UiStateComponent{});
  p.SetDead(wisp, true);
  p.Ui().Update();
  EXPECT_TRUE(Has(p.StateOf(wisp), UiStateType::UnitStatus));
  EXPECT_EQ(p.StatusFrames(UiTypeIds::UnitStatusTypeGeneral).count("Wisp"), 0u);
  p.SetDead(wisp, false);
  p.Ui().Update();
  p.Ui().Update();
  EXPECT_EQ(p.StatusFrames(UiTypeIds::UnitStatusTypeGeneral).count("Wisp"), 0u) << "decided at first sight for good";

  // The barracks' footmen, which come later, get theirs when first seen.
  for (int i = 0; i < 1200 && p.StatusFrames(UiTypeIds::UnitStatusTypeGeneral).count("Footman") == 0; ++i) p.Frames(1);
  expectBars({{"Footman", UiTypeIds::UnitStatusTypeHealthWithMana}});
}

TEST(BuiltInUnitStatusPass, DamageStatisticsFollowTheToggleBothWaysAndSkipMissilesAndTheDefaultEnemy) {
  BarsLevel level;
  PassPlay p(level.Source());
  ASSERT_NE(p.play.host->Game(), nullptr) << p.play.host->LoadError;
  // The units that count: not missiles, not of the default enemy (-1), seen by the presentation.
  const auto counted = [&p] {
    std::size_t n = 0;
    for (const Entity unit : p.Units()) {
      const auto info = p.Entities().GetComponentData<UnitComponent>(unit);
      if (info.UnitType() != ::vorn::engine::proto::UnitComponent_UnitType_MISSILE && info.PlayerId != -1 &&
          !p.Ui().PresentationEntityOf(unit).IsNull())
        ++n;
    }
    return n;
  };
  const auto shown = [&p] {
    std::size_t n = 0;
    for (const auto& [name, properties] : p.StatusFrames(UiTypeIds::UnitStatusTypeDamageStats)) n += properties.size();
    return n;
  };
  EXPECT_EQ(shown(), 0u) << "off by default";
  UiDebugToggle::ShowDamageStats = true;
  p.Ui().Update();
  const std::size_t first = counted();
  EXPECT_GT(first, 0u);
  EXPECT_EQ(shown(), first);
  for (const auto& [name, properties] : p.StatusFrames(UiTypeIds::UnitStatusTypeDamageStats))
    EXPECT_TRUE(name != "Grunt" && name != "Brute" && name != "Wisp") << name << " belongs to the default enemy";
  // Units that appear while the toggle is on get theirs too (the barracks' footmen).
  p.Frames(600);
  p.Ui().Update();
  EXPECT_GT(counted(), first);
  EXPECT_EQ(shown(), counted());
  UiDebugToggle::ShowDamageStats = false;
  p.Ui().Update();
  EXPECT_EQ(shown(), 0u) << "all hidden in the same update";
}

TEST(BuiltInUnitStatusPass, UpgradeIconsOnceForThisPlayersStructuresAndNeverOutsideTheMetaLayer) {
  BarsLevel level;
  {
    PassPlay p(level.Source());
    ASSERT_NE(p.play.host->Game(), nullptr) << p.play.host->LoadError;
    const std::int32_t player = p.play.host->Game()->Level().CurrentPlayerId;
    std::vector<Entity> structures;
    for (const Entity unit : p.Units()) {
      const auto info = p.Entities().GetComponentData<UnitComponent>(unit);
      if (info.UnitType() == ::vorn::engine::proto::UnitComponent_UnitType_STRUCTURE && info.PlayerId == player)
        structures.push_back(unit);
    }
    ASSERT_FALSE(structures.empty());
    auto icons = p.AbilityFrameUnits();
    EXPECT_EQ(icons.size(), structures.size());
    for (const Entity structure : structures) {
      EXPECT_EQ(std::count(icons.begin(), icons.end(), structure), 1) << p.TypeName(structure);
      EXPECT_TRUE(Has(p.StateOf(structure), UiStateType::UpgradeIcon));
    }
    // A script hiding one removes it for good.
    p.Ui().HideAbilitiesUi(structures[0], UiTypeIds::AbilityFrameUpgradable);
    p.Frames(3);
    icons = p.AbilityFrameUnits();
    EXPECT_EQ(std::count(icons.begin(), icons.end(), structures[0]), 0);
    EXPECT_EQ(icons.size(), structures.size() - 1);
  }
  PassPlay outside(level.Source(true));
  ASSERT_NE(outside.play.host->Game(), nullptr) << outside.play.host->LoadError;
  outside.Frames(3);
  EXPECT_TRUE(outside.AbilityFrameUnits().empty());
}

}  // namespace
}  // namespace VORN::Engine::Ui
