// The hub's developer read-outs and its screenshots: the card statistics' lines and shares, the
// damage labels over units and the selected-unit panel, each following its switch, in drawn games
// of the sample; and the snapshot capturer as the hub makes it and hands it to the end of a game.
#include <gtest/gtest.h>

#include <string>

#include "Engine/Host/SnapshotsCapturer.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Movement/MovementComponents.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/Hud/CardStatistics.h"
#include "Engine/Ui/Hud/InfoPanels.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"
#include "tests/Engine/Ui/Hud/HudDataTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using HubTesting::Command;
using HubTesting::Hud;
using HubTesting::HubPlay;
using Common::FixedPointMath::FP;
using Stats = UiManager::CardStatisticsController;

// The switches are process-wide: every test leaves them off.
struct Switches {
  Switches(bool damage, bool unitInfo) {
    Ui::UiDebugToggle::ShowDamageStats = damage;
    Simulation::DebugToggle::ShowUnitInfo = unitInfo;
  }
  // A failed ASSERT returns from the middle of a test, and the destructor still runs then, so a
  // switch cannot stay on for the tests that follow in the same process.
  ~Switches() {
    Ui::UiDebugToggle::ShowDamageStats = false;
    Simulation::DebugToggle::ShowUnitInfo = false;
  }
};

TEST(CardStatistics, TheLinesGiveTotalsAndSharesLargestFirst) {
  Simulation::GameStatistics statistics;
  statistics.AddManaConsumed(FP(41.6));
  // The total is 100 + 300 = 400, so A has 300 / 400 = 75.0% and B has 25.0%. B is stored first,
  // yet A must print first because its amount is larger.
  statistics.CardDamageDealt["B"] = 100.0f;
  statistics.CardDamageDealt["A"] = 300.0f;
  // Counts add up over calls, so two ArrowTower calls print 2. The count sections keep the colour
  // tags for the total and the share but leave them empty.
  statistics.AddCardTowerBuilt("ArrowTower");
  statistics.AddCardTowerBuilt("ArrowTower");
  statistics.AddCardDeathCount("Knight");
  const std::string text = Stats::Format(statistics);
  EXPECT_EQ(text,
            "<b><color=#EFEFEF>Mana Consumed</color></b><pos=50%><color=yellow>42</color>\n"
            "<b><color=#EFEFEF>Damage Dealt</color></b><pos=50%><color=yellow>400.0</color>\n"
            "  A<pos=50%><color=yellow>300.0</color><pos=75%><color=green>75.0%</color>\n"
            "  B<pos=50%><color=yellow>100.0</color><pos=75%><color=green>25.0%</color>\n"
            "<b><color=#EFEFEF>Tower Built</color></b><pos=50%><color=yellow></color>\n"
            "  ArrowTower<pos=50%><color=yellow>2</color><pos=75%><color=green></color>\n"
            "<b><color=#EFEFEF>Death Count</color></b><pos=50%><color=yellow></color>\n"
            "  Knight<pos=50%><color=yellow>1</color><pos=75%><color=green></color>\n");
}

TEST(CardStatistics, EmptyMapsAreLeftOutAndATotalOfZeroHasZeroShares) {
  Simulation::GameStatistics statistics;
  EXPECT_EQ(Stats::Format(statistics), "<b><color=#EFEFEF>Mana Consumed</color></b><pos=50%><color=yellow>0</color>\n");
  // Two amounts of zero make a total of zero. The share would be 0 / 0, which is not a number in
  // floating point, so the formatter has to give 0.0% for such a total. With equal amounts, A
  // prints before B.
  statistics.CardDamageHealed["A"] = 0.0f;
  statistics.CardDamageHealed["B"] = 0.0f;
  statistics.CardDamageBarrier["C"] = 2.5f;
  const std::string text = Stats::Format(statistics);
  EXPECT_NE(text.find("Damage Healed</color></b><pos=50%><color=yellow>0.0</color>\n"
                      "  A<pos=50%><color=yellow>0.0</color><pos=75%><color=green>0.0%</color>\n"
                      "  B<pos=50%><color=yellow>0.0</color><pos=75%><color=green>0.0%</color>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  C<pos=50%><color=yellow>2.5</color><pos=75%><color=green>100.0%</color>\n"), std::string::npos);
  EXPECT_EQ(text.find("Damage Dealt"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST(CardStatistics, ThePanelFollowsItsSwitchInTheSamePassAndReadsTheGame) {
  HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  Platform::Canvas::Node* panel = p.hud.hub->CardStatistics().Panel();
  ASSERT_NE(panel, nullptr);
  p.Frames(1);
  EXPECT_FALSE(panel->ActiveSelf());
  {
    Switches on(true, false);
    p.Frames(1);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_EQ(p.hud.TextOf("m_cardStatisticsUi"), p.hud.hub->CardStatistics().Text());
    // Searching backwards from position 0 can match only at the front, so a result of 0 means the
    // text begins with the mana line.
    EXPECT_EQ(p.hud.TextOf("m_cardStatisticsUi").rfind("<b><color=#EFEFEF>Mana Consumed</color></b>", 0), 0u);
    // The game's own record: a card's damage shows in the next pass.
    HubTesting::AddCardDamageDealt(*p.play.host->Game(), "Cannon", FP(12));
    p.Frames(1);
    EXPECT_NE(p.hud.TextOf("m_cardStatisticsUi").find("  Cannon<pos=50%><color=yellow>12.0</color>"), std::string::npos);
  }
  p.Frames(1);
  EXPECT_FALSE(panel->ActiveSelf());
}

// The damage-statistics views the hub keeps now.
std::vector<const UnitDamageStats*> DamageLabels(HubPlay& p) {
  // The game side supplies the frames and the hub the views, joined by the frame id. A frame
  // without a view, or with a view of another class, gives null from the dynamic_cast and is left
  // out. Use the pointers before more frames run, since a label goes when its frame goes.
  std::vector<const UnitDamageStats*> labels;
  for (const auto& [id, frame] : p.Ui().UiFrames())
    if (frame->TypeId == UiManager::UnitStatusTypeDamageStats && frame->Type == Ui::UiFrameType::UnitStatusFrame)
      if (const auto* label = dynamic_cast<const UnitDamageStats*>(p.hud.hub->UnitStatusView(id))) labels.push_back(label);
  return labels;
}

TEST(UnitDamageStats, ALabelShowsTheDamageInTenthsAndTheSwitchRemovesThem) {
  HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  const Platform::Ecs::Entity unit = p.AnyUnit();
  auto& units = p.play.host->Game()->World().SimulationWorld().EntityManager();
  {
    Switches on(true, false);
    // A label needs a frame in the game's UI state and then a view in the hub; three frames leave
    // time for both.
    p.Frames(3);
    const auto labels = DamageLabels(p);
    ASSERT_FALSE(labels.empty());
    // Every label starts hidden (no damage dealt yet).
    for (const UnitDamageStats* label : labels) EXPECT_FALSE(label->Root()->ActiveSelf());

    // The tenths decide what is seen: 12.34 gives 123 and reads 12.3, while 0.05 gives 0 tenths
    // and hides the label although the damage is not zero. The hidden case stands between shown
    // ones, so the label has to go and come back.
    const struct {
      double damage;
      std::int32_t tenths;
      const char* text;  // null: hidden
    } cases[] = {{12.34, 123, "12.3"}, {0.05, 0, nullptr}, {7.0, 70, "7.0"}, {0.1, 1, "0.1"}};
    for (const auto& k : cases) {
      SCOPED_TRACE(k.damage);
      // The component is copied, changed in one field and written back, so its other fields keep
      // the game's values. The damage is replaced, not added to: the second case is 0.05, not
      // 12.39.
      Simulation::Components::DamageStatsComponent damage = units.GetComponentData<Simulation::Components::DamageStatsComponent>(unit);
      damage.Damage = FP(k.damage);
      units.SetComponentData(unit, damage);
      p.Frames(1);
      const UnitDamageStats* label = nullptr;
      for (const auto& [id, frame] : p.Ui().UiFrames()) {
        if (frame->Type != Ui::UiFrameType::UnitStatusFrame || frame->TypeId != UiManager::UnitStatusTypeDamageStats) continue;
        if (!(static_cast<const Ui::UnitStatusFrame&>(*frame).UnitEntity == unit)) continue;
        label = dynamic_cast<const UnitDamageStats*>(p.hud.hub->UnitStatusView(id));
      }
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->Damage10(), k.tenths);
      EXPECT_EQ(label->Root()->ActiveSelf(), k.text != nullptr);
      if (k.text != nullptr) {
        EXPECT_EQ(label->Root()->FirstTextInChildren(true)->Value, k.text);
      }
    }
  }
  // Off: the frames go, and their labels with them.
  p.Frames(2);
  EXPECT_TRUE(DamageLabels(p).empty());
}

TEST(SelectedUnitUi, ThePanelFollowsItsSwitchAndNamesTheSelection) {
  HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  Platform::Canvas::Node* panel = p.hud.hub->SelectedUnitPanel();
  ASSERT_NE(panel, nullptr);
  p.Frames(1);
  EXPECT_FALSE(panel->ActiveSelf());
  {
    Switches on(false, true);
    p.Frames(1);
    EXPECT_TRUE(panel->ActiveSelf());
    // The pre-selected frame: nothing under the pointer.
    EXPECT_EQ(p.hud.TextOf("m_selectedUnitStatusUi"), "No selection");
    // A frame of one unit: the report.
    const Platform::Ecs::Entity unit = p.AnyUnit();
    p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::ShowUnitStatusUi, UiManager::UnitStatusTypeSelected, unit));
    p.Frames(2);
    const std::string report = p.hud.TextOf("m_selectedUnitStatusUi");
    // Only headings are compared, since the values depend on which unit AnyUnit returned. The
    // leading line breaks require Global Tags and Waypoint to start lines of their own.
    for (const char* piece : {"<b><color=#8900FF>Name</color></b>: ", "<b><color=#8900FF>Player</color></b>: ",
                              "\n<b><color=#8900FF>Global Tags</color></b>: ", "\n<b><color=#8900FF>Waypoint</color></b>: ",
                              "<b><color=#8900FF>Selection</color></b>: priority "}) {
      EXPECT_NE(report.find(piece), std::string::npos) << piece << " in " << report;
    }
    EXPECT_NE(report.find("Entity: " + unit.ToString()), std::string::npos) << report;
  }
  // Off: the panel goes and keeps its last text.
  const std::string last = p.hud.TextOf("m_selectedUnitStatusUi");
  p.Frames(1);
  EXPECT_FALSE(panel->ActiveSelf());
  EXPECT_EQ(p.hud.TextOf("m_selectedUnitStatusUi"), last);
}

TEST(SelectedUnitUi, TheFormattersPrintTheirEdgeCases) {
  // The formatters get their frame and components as arguments, so a hub without a game is enough.
  // It is declared before the view that refers to it and so outlives it.
  Hud hud;
  SelectedUnitUi view(*hud.hub);
  Ui::UnitStatusFrame frame(9, UiManager::UnitStatusTypeSelected);
  frame.UnitCount = 0;
  EXPECT_EQ(view.Text(frame), "No selection");
  frame.UnitCount = 3;
  EXPECT_EQ(view.Text(frame), "Selected 3 units.");
  // A frame without a unit: no behaviour component is enabled.
  EXPECT_EQ(view.FormatUnitBehavior(frame), "Invalid behavior type.");

  // The whole part is padded to two digits, so 3 becomes 03.00. The leading space and the closing
  // bracket belong to the returned text.
  EXPECT_EQ(SelectedUnitUi::TagDuration(12.5f), " 12.50)");
  EXPECT_EQ(SelectedUnitUi::TagDuration(3.0f), " 03.00)");
  // Durations of 9999 or more in either direction count as untimed. NaN compares false with every
  // number, so the range check has to send it to Inf as well.
  for (const float untimed : {9999.0f, -9999.0f, 1.0e30f, std::numeric_limits<float>::infinity(), std::nanf("")})
    EXPECT_EQ(SelectedUnitUi::TagDuration(untimed), "Inf") << untimed;
  Simulation::Components::UnitTagBufferElement tag;
  tag.TagNameId = 4;
  tag.Duration = FP(12.5);
  tag.Count = 1;
  // With null as the first argument the tag appears under its number, 4. One of the two spaces
  // after the colon comes from TagDuration.
  EXPECT_EQ(SelectedUnitUi::FormatUnitTags(nullptr, {tag}), "[4:  12.50)  1]");

  // A duration left at its default prints as Forever. A disabled behaviour prints a stack of 0
  // even though 5 is stored, and the damage response is added for the entry with a remaining
  // cooldown, not for the one without.
  Simulation::PassiveBehaviorBufferElement forever;
  forever.Enabled = true;
  forever.StackCount = 2;
  Simulation::PassiveBehaviorBufferElement disabled;
  disabled.StackCount = 5;
  disabled.Duration = FP(3);
  disabled.DamageResponseStatus.RemainingCooldown = FP(1.5);
  EXPECT_EQ(SelectedUnitUi::FormatBehaviors(frame, {forever, disabled}),
            "\n (: Enabled,  Stack: 2, Duration: Forever, ElapsedTime: 0.0)"
            "\n (: Disabled,  Stack: 0, Duration: 3.0, ElapsedTime: 0.0) DamageResponse: 1.5");

  Simulation::Movement::WaypointsMoveComponent waypoint;
  waypoint.WaypointsId = 0;
  EXPECT_EQ(SelectedUnitUi::FormatWaypoint(frame, waypoint), "\n  not on waypoint.");

  Simulation::Components::UnitStatsComponent stats;
  stats.UnitState.Set(Simulation::Components::UnitStateFlags::Air, true);
  stats.UnitState.Set(Simulation::Components::UnitStateFlags::Selectable, true);
  // The pairs give the static count first and the dynamic count second, so Stealth reads (1,0) and
  // SuppressWeapon reads (0,2).
  stats.UnitState.Stealth.StaticCount = 1;
  stats.UnitState.SuppressWeapon.DynamicCount = 2;
  stats.UnitState.SuppressCollision.StaticCount = 1;  // not shown
  EXPECT_EQ(view.FormatUnitStats(stats), " Air Selectable [Stealth: (1,0)] [no weapon: (0,2)]");
}

TEST(Snapshots, TheHubsCapturerFollowsTheSettingAndGoesToTheGameController) {
  HubPlay p;
  ASSERT_TRUE(p.play.host->IsRunning());
  p.Frames(1);
  SnapshotsCapturer& snapshots = p.hud.hub->Snapshots();
  EXPECT_TRUE(snapshots.Started());
  // The spotlight setting is off in the hub's preferences.
  EXPECT_EQ(p.hud.hub->TakeScreenShot(0.0f), -1);
  EXPECT_EQ(p.hud.hub->CurrentGameStats().Snapshots, &snapshots);

  // With room, a capture due while the hub's pause menu shows is dropped.
  snapshots.MAX_SCREENSHOTS = SnapshotsCapturer::DefaultCapacity;
  int captures = 0;
  // This function calls done before it returns, so the picture is ready within the same call. It
  // is 2 by 2 pixels of 4 bytes each, hence 16 bytes.
  snapshots.Capture = [&captures](std::function<void(const Platform::Host::Image&)> done) {
    ++captures;
    Platform::Host::Image screen;
    screen.Width = screen.Height = 2;
    screen.Pixels.assign(16, 255);
    done(screen);
  };
  Platform::Host::RecordingRenderer renderer;
  snapshots.Renderer = &renderer;
  p.hud.hub->ShowPauseMenu();
  EXPECT_TRUE(p.hud.hub->IsPauseMenuOpen());
  // The returned number identifies the shot. The one dropped behind the pause menu uses up 0, so
  // the next gets 1. Its capture still ran, as the count of 1 shows; only the picture was not
  // kept.
  EXPECT_EQ(p.hud.hub->TakeScreenShot(0.0f), 0);
  p.Frames(1);
  EXPECT_EQ(captures, 1);
  EXPECT_TRUE(snapshots.Screenshots.empty());
  p.hud.hub->HidePauseMenu();
  EXPECT_FALSE(p.hud.hub->IsPauseMenuOpen());
  EXPECT_EQ(p.hud.hub->TakeScreenShot(0.0f), 1);
  p.Frames(1);
  EXPECT_EQ(snapshots.GetSnapshots().size(), 1u);
  EXPECT_TRUE(p.hud.hub->DeleteScreenShot(1));
  EXPECT_FALSE(p.hud.hub->DeleteScreenShot(1));
  // The renderer is a local declared after the play that owns the hub and is destroyed before it,
  // so the capturer's pointer is cleared first.
  snapshots.Renderer = nullptr;
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
