// The boss bars over the sample's HUD asset: entries stack downwards and shrink (1, 2/3, 1/2) and
// never grow back; the percentage list rounds up ("1%" at 1 of 1000) and writes only a changed
// value, the large list writes "cur/max" every update; in a drawn game of the sample, a boss's
// entry leaves (in either list) in the first pass without its frame, the rest move up, and the
// boss area hides with its last entry.

#include "Engine/Ui/Hud/BossStatus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "platform/ecs/EntityManager.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Common::FixedPointMath::FP;
using HubTesting::Hud;
using HubTesting::HubPlay;
using Platform::Canvas::Node;
using Platform::Ecs::Entity;
namespace C = Simulation::Components;

constexpr std::int32_t Boss = Ui::UiTypeIds::UnitStatusTypeBoss;
constexpr std::int32_t BigBoss = Ui::UiTypeIds::UnitStatusTypeBossBig;

// Boss units of a world of their own, and their status frames as the UI state system makes them.
struct Bosses {
  Bosses() { proto.set_display_name("boss/unnamed_key"); }
  Ui::UnitStatusFrame& Add(std::int32_t typeId, double health, double maxHealth) {
    const Entity unit = entities.CreateEntity();
    C::UnitHealthComponent value;
    value.MaxHealth = FP(maxHealth);
    value.SetCurHealth(FP(health));
    entities.AddComponentData(unit, value);
    auto& frame = *frames.emplace_back(std::make_unique<Ui::UnitStatusFrame>(static_cast<std::int32_t>(frames.size() + 1), typeId));
    frame.BoundEntity = frame.UnitEntity = unit;
    frame.Info = &info;
    Refresh();
    return frame;
  }
  void SetHealth(Ui::UnitStatusFrame& frame, double health) {
    C::UnitHealthComponent value = entities.GetComponentData<C::UnitHealthComponent>(frame.UnitEntity);
    value.SetCurHealth(FP(health));
    entities.SetComponentData(frame.UnitEntity, value);
    Refresh();
  }
  // A new rendered frame: every frame's views read the world again.
  void Refresh() {
    for (auto& frame : frames) Refresh(*frame);
  }
  void Refresh(Ui::UnitStatusFrame& frame) {
    frame.DataView = Ui::SimulationDataView{entities.GetComponentLookup<C::UnitStatsComponent>(true),
                                            entities.GetComponentLookup<C::UnitHealthComponent>(true),
                                            entities.GetComponentLookup<C::UnitManaComponent>(true),
                                            entities.GetComponentLookup<C::UnitShieldComponent>(true)};
    ++frame.DataVersion;
  }

  Platform::Ecs::EntityManager entities;
  vorn::engine::proto::Unit proto;
  Data::UnitInfo info{"Boss", proto};
  std::vector<std::unique_ptr<Ui::UnitStatusFrame>> frames;
};

std::string TextAt(const Platform::Canvas::NodeHandle& node) {
  return node && node->TextComponent ? node->TextComponent->Value : "<none>";
}

TEST(BossStatusBars, EntriesStackDownwardsAndShrinkAsBossesCome) {
  VORNPlayer::OverridingLevelSource.reset();
  Hud hud;
  Node& panel = *hud.asset->Reference("m_bossInfo");
  EXPECT_FALSE(panel.Find("Item")->ActiveSelf());
  EXPECT_FALSE(panel.Find("Item2")->ActiveSelf());
  auto list = std::make_unique<BossStatusUi>(*hud.hub, 0);
  Bosses bosses;
  const std::vector<double> healths = {1000, 1, 500};
  const std::vector<float> scales = {1.0f, 2.0f / 3.0f, 0.5f};
  for (std::size_t n = 0; n < healths.size(); ++n) {
    list->Update(bosses.Add(Boss, healths[n], 1000));
    ASSERT_EQ(list->Items().size(), n + 1);
    EXPECT_FLOAT_EQ(list->Scale(), scales[n]);
    // Each entry at the running sum of the unscaled heights above it, times the scale.
    float sum = 0.0f;
    for (const auto& item : list->Items()) {
      const Node& root = *item.Info.Root.Get();
      EXPECT_FLOAT_EQ(root.Transform.LocalScale.x, scales[n]);
      EXPECT_FLOAT_EQ(root.Transform.LocalScale.y, scales[n]);
      EXPECT_FLOAT_EQ(root.Transform.AnchoredPosition.x, 0.0f);
      EXPECT_FLOAT_EQ(root.Transform.AnchoredPosition.y, -scales[n] * sum);
      sum += root.LocalRect().Height;
    }
  }
  EXPECT_TRUE(panel.ActiveSelf()) << "the boss area shows with its entries";
  const auto& items = list->Items();
  EXPECT_EQ(items[1].Info.Root->Transform.AnchoredPosition.y, -0.5f * 72.0f);
  EXPECT_EQ(items[0].Info.Root->Parent(), &panel);
  EXPECT_TRUE(items[0].Info.Root->ActiveSelf());
  // Full health, 1 of 1000 rounded up, and half; the bars' share of the full length.
  EXPECT_EQ(TextAt(items[0].Info.HealthText), "100%");
  EXPECT_EQ(TextAt(items[1].Info.HealthText), "1%");
  EXPECT_EQ(TextAt(items[2].Info.HealthText), "50%");
  const float full = items[0].Info.HealthFill->Parent()->LocalRect().Width;
  EXPECT_FLOAT_EQ(items[0].Info.HealthFill->Transform.SizeDelta.x, full);
  EXPECT_NEAR(items[2].Info.HealthFill->Transform.SizeDelta.x, full / 2.0f, 1e-3f);
  EXPECT_EQ(TextAt(items[0].Info.Name), "boss/unnamed_key") << "an untranslated name shows its key";
  // The entries go with their list.
  const Platform::Canvas::NodeHandle first = items[0].Info.Root;
  list.reset();
  EXPECT_FALSE(first);
}

TEST(BossStatusBars, PercentagesAreRoundedUpAndWrittenOnChangeAbsoluteHealthEveryUpdate) {
  VORNPlayer::OverridingLevelSource.reset();
  Hud hud;
  BossStatusUi percent(*hud.hub, 0);
  BossStatusUi absolute(*hud.hub, 1);
  Bosses bosses;
  Ui::UnitStatusFrame& small = bosses.Add(Boss, 1000, 1000);
  Ui::UnitStatusFrame& big = bosses.Add(BigBoss, 1000, 1000);
  percent.Update(small);
  absolute.Update(big);
  EXPECT_EQ(absolute.Items()[0].Info.Root->Parent(), hud.asset->Reference("m_bossInfo"));
  EXPECT_EQ(absolute.Items()[0].Info.Root->Name(), "Item2");
  struct Step {
    double Health;
    const char* Percent;
    const char* Absolute;
  };
  for (const Step& step : std::vector<Step>{{1, "1%", "1/1000"}, {290, "29%", "290/1000"}, {999.5, "100%", "999/1000"}}) {
    bosses.SetHealth(small, step.Health);
    bosses.SetHealth(big, step.Health);
    percent.Update(small);
    absolute.Update(big);
    EXPECT_EQ(TextAt(percent.Items()[0].Info.HealthText), step.Percent) << step.Health;
    EXPECT_EQ(TextAt(absolute.Items()[0].Info.HealthText), step.Absolute) << step.Health;
  }
  // The same rounded value is not written again; the absolute text is.
  percent.Items()[0].Info.HealthText->TextComponent->Value = "kept";
  absolute.Items()[0].Info.HealthText->TextComponent->Value = "kept";
  bosses.SetHealth(small, 999.9);
  bosses.SetHealth(big, 999.9);
  percent.Update(small);
  absolute.Update(big);
  EXPECT_EQ(TextAt(percent.Items()[0].Info.HealthText), "kept");
  EXPECT_EQ(TextAt(absolute.Items()[0].Info.HealthText), "999/1000");
  EXPECT_EQ(percent.Items().size(), 1u) << "a frame of a known boss updates its entry";
  // A health whose hundredfold leaves the fixed-point range still reads right.
  BossStatusUi giants(*hud.hub, 0);
  giants.Update(bosses.Add(Boss, 25'000'000, 30'000'000));
  EXPECT_EQ(TextAt(giants.Items()[0].Info.HealthText), "84%");
}

// Units of the drawn sample game, at least `count` of them.
std::vector<Entity> Units(HubPlay& p, std::size_t count) {
  auto& entities = p.play.host->Game()->World().SimulationWorld().EntityManager();
  for (int i = 0; i < 1200; ++i) {
    std::vector<Entity> units;
    for (const Entity e : entities.CreateEntityQuery<C::UnitComponent>().ToEntityArray())
      if (entities.GetComponentData<C::UnitStatsComponent>(e).Alive() && !p.Ui().PresentationEntityOf(e).IsNull())
        units.push_back(e);
    if (units.size() >= count) return units;
    p.Frames(1);
  }
  throw std::logic_error("too few units in twenty seconds");
}

TEST(BossStatusInAGame, AnEntryLeavesInThePassWithoutItsFrameAndTheRestMoveUp) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  const std::vector<Entity> units = Units(p, 2);
  auto& ui = p.Ui();
  const auto show = [&](Entity unit, std::int32_t typeId) {
    ui.ShowUnitStatusUi(Ui::UnitStatusMode::Unit, unit, typeId, 0, 0, {}, Ui::UnitAttachmentPosition::Center, std::nullopt);
  };
  // One UI state update and one hub pass, without a tick between them.
  const auto pass = [&] {
    ui.Update();
    p.hud.hub->LateUpdate();
  };
  show(units[0], Boss);
  show(units[1], Boss);
  show(units[0], BigBoss);
  pass();
  pass();
  const BossStatusUi& bosses = p.hud.hub->BossStatus();
  const BossStatusUi& big = p.hud.hub->BigBossStatus();
  ASSERT_EQ(bosses.Items().size(), 2u);
  ASSERT_EQ(big.Items().size(), 1u);
  EXPECT_FLOAT_EQ(bosses.Scale(), 2.0f / 3.0f);
  EXPECT_EQ(bosses.Items()[0].Entity, units[0]);
  const Node* second = bosses.Items()[1].Info.Root.Get();
  EXPECT_NE(second->Transform.AnchoredPosition.y, 0.0f);

  ui.HideUnitStatusUi(Ui::UnitStatusMode::Unit, units[0], Boss);
  pass();
  ASSERT_EQ(bosses.Items().size(), 1u);
  EXPECT_EQ(bosses.Items()[0].Entity, units[1]);
  EXPECT_EQ(bosses.Items()[0].Info.Root.Get(), second);
  EXPECT_FLOAT_EQ(second->Transform.AnchoredPosition.y, 0.0f) << "moved up";
  EXPECT_FLOAT_EQ(bosses.Scale(), 2.0f / 3.0f) << "the smallest scale reached stays";
  Node& panel = *p.hud.asset->Reference("m_bossInfo");
  const std::size_t entries = panel.ChildCount();

  // The large list's entry goes with its frame too, and the area hides with the last entry.
  ui.HideUnitStatusUi(Ui::UnitStatusMode::Unit, units[0], BigBoss);
  ui.HideUnitStatusUi(Ui::UnitStatusMode::Unit, units[1], Boss);
  pass();
  EXPECT_TRUE(bosses.Items().empty());
  EXPECT_TRUE(big.Items().empty());
  EXPECT_EQ(panel.ChildCount(), entries - 2) << "the entries' objects are destroyed";
  EXPECT_FALSE(panel.ActiveSelf());
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
