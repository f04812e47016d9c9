// The views that follow units, made by the hub over the sample's HUD asset in a drawn game of the
// sample: the built-in health bars (kind by owner and option, hidden when full unless asked, the
// fills with shield, the text that changes only with the whole number, gone in the pass the unit
// dies), the dot bars' share of their length, a label keeping its first text at its turned offset,
// and a speech bubble's width, title and hide animation before it returns to its pool.
//
// The camera looks along +z: the screen point of (x, y, z) is (667 + x, 375 + y). The game's
// components are set by the test between passes; the passes run without ticks in between.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/Hud/UnitStatusBars.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "tests/Engine/Host/HostTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Common::FixedPointMath::FP;
using Platform::Canvas::Node;
using Platform::Ecs::Entity;
namespace C = Simulation::Components;

const Platform::AssetCatalog& SampleCatalog() {
  static const std::unique_ptr<Platform::AssetCatalog> catalog = [] {
    RegisterMediaAssetTypes();
    return Platform::AssetCatalog::FromFolder(VORN_ASSETS_DIR);
  }();
  return *catalog;
}

Platform::Host::Camera FlatCamera() {
  Platform::Host::Camera camera;
  camera.Position = {0.0f, 0.0f, -10.0f};
  camera.Orthographic = true;
  camera.OrthographicSize = 375.0f;
  camera.PixelWidth = 1334;
  camera.PixelHeight = 750;
  return camera;
}

// A copy of the sample in `folder` whose flagship asks for the built-in ship bar, shown when full
// (the sample's own shows its health through the ship status view only).
LevelSource ShipBarSample(const std::filesystem::path& folder) {
  std::filesystem::copy(std::string(VORN_SAMPLE_LEVELS) + "/sample", folder, std::filesystem::copy_options::recursive);
  const std::filesystem::path units = folder / "Unit.json";
  std::stringstream text;
  text << std::ifstream(units).rdbuf();
  std::string json = text.str();
  const std::string none = R"("healthBar": { "type": "NONE" },)";
  const std::size_t ship = json.find("\"PlayerShip\"");
  const std::size_t at = json.find(none, ship);
  if (ship == std::string::npos || at == std::string::npos) throw std::logic_error("the sample's flagship has no bar option to change");
  json.replace(at, none.size(), R"("healthBar": { "type": "SHIP", "showWhenFull": true },)");
  std::ofstream(units, std::ios::trunc) << json;
  return StandAloneSource(folder.string(), std::string(VORN_PACKAGES), LevelOrigin::Bundled);
}

// The sample played at 60 frames a second with the hub bound over the sample's HUD (its flagship
// with the built-in ship bar).
struct BarsPlay {
  BarsPlay() {
    VORNPlayer::OverridingLevelSource = ShipBarSample(folder.Path() / "sample");
    play.host->RandomSeed = 5;
    play.host->WriteLoadingTimeFile = false;
    play.host->Start();
    while (!play.host->LoadFailed() && !play.host->IsRunning()) Frames(1);
  }
  ~BarsPlay() {
    play.host.reset();
    VORNPlayer::OverridingLevelSource.reset();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      play.loop.RunFrame();
      play.clock.Advance(1.0 / 60.0);
      hub->LateUpdate();
    }
  }
  // One UI state update and one hub pass, without a tick between them.
  void Pass() {
    Ui().Update();
    hub->LateUpdate();
  }
  Ui::UiStateSystem& Ui() { return *Ui::FindUiStateSystem(play.host->Game()->World()); }
  Platform::Ecs::EntityManager& Entities() { return play.host->Game()->World().SimulationWorld().EntityManager(); }
  // The first live unit of a type, waiting for one at most `frames` frames.
  Entity UnitOf(const std::string& typeName, int frames = 1200) {
    const auto* record = play.host->Game()->Level().Catalogs().Units->Find(typeName);
    for (int i = 0; i <= frames; ++i) {
      for (const Entity e : Entities().CreateEntityQuery<C::UnitComponent>().ToEntityArray())
        if (Entities().GetComponentData<C::UnitComponent>(e).TypeId() == record->Id &&
            Entities().GetComponentData<C::UnitStatsComponent>(e).Alive() && !Ui().PresentationEntityOf(e).IsNull())
          return e;
      Frames(1);
    }
    ADD_FAILURE() << "no " << typeName;
    return Entity();
  }
  Ui::UnitStatusFrame& FrameOf(Entity unit, std::int32_t typeId) {
    Ui::UnitStatusFrame* frame = Ui().GetUnitStatusFrame(Ui::UnitStatusMode::Unit, unit, typeId);
    if (frame == nullptr) throw std::logic_error("no frame of TypeId " + std::to_string(typeId));
    return *frame;
  }
  template <class View>
  const View* ViewOf(Entity unit, std::int32_t typeId) {
    Ui::UnitStatusFrame* frame = Ui().GetUnitStatusFrame(Ui::UnitStatusMode::Unit, unit, typeId);
    return frame != nullptr ? dynamic_cast<const View*>(hub->UnitStatusView(frame->InstanceId)) : nullptr;
  }
  template <class T, class Edit>
  void Change(Entity unit, Edit edit) {
    T value = Entities().GetComponentData<T>(unit);
    edit(value);
    Entities().SetComponentData(unit, value);
  }
  void Show(Entity unit, std::int32_t typeId, std::int32_t property, std::string title, std::string text,
            Platform::Vector3 offset = {}, Ui::UnitAttachmentPosition at = Ui::UnitAttachmentPosition::Center) {
    Ui().ShowUnitStatusUi(Ui::UnitStatusMode::Unit, unit, typeId, 0, property, offset, at, Ui::UiTextAttributes{title, text});
  }
  // The selection column of a unit as the views read it.
  Presentation::UnitSelectionComponent Selection(Entity unit) {
    return Ui().PresentationManager().GetComponentData<Presentation::UnitSelectionComponent>(Ui().PresentationEntityOf(unit));
  }

  Platform::ScopedDataFolder folder;
  Platform::Preferences preferences{folder.Path() / "prefs.json"};
  Platform::Canvas::Canvas canvas{{1334.0f, 750.0f}};
  Animation::Tweening::TweenEngine tweens;
  Platform::Host::Camera camera = FlatCamera();
  std::unique_ptr<HudAsset> asset = HudAsset::Load(SampleCatalog(), canvas.Root());
  std::unique_ptr<UiManager> hub = [this] {
    UiManager::Setup setup;
    setup.Canvas = &canvas;
    setup.Asset = asset.get();
    setup.Tweens = &tweens;
    setup.Camera = &camera;
    setup.Preferences = &preferences;
    return std::make_unique<UiManager>(setup);
  }();
  Testing::FramePlay play{60, [this] {
    HostScene scene;
    scene.Hud = hub.get();
    return scene;
  }()};
};

// The screen point of a world point through the flat camera.
Platform::Vector2 Screen(float x, float y) { return {667.0f + x, 375.0f + y}; }

void ExpectAt(const Node& node, Platform::Vector2 screen, const char* what) {
  EXPECT_NEAR(node.WorldPosition().x, screen.x, 0.01f) << what;
  EXPECT_NEAR(node.WorldPosition().y, screen.y, 0.01f) << what;
}

Node& Part(const Node& root, std::string_view path) {
  Node* node = root.Find(path);
  if (node == nullptr) throw std::logic_error("no part " + std::string(path));
  return *node;
}

TEST(UnitHealthBars, TheBuiltInBarsShowFillAndLeaveWithTheirUnits) {
  BarsPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  using Kind = UnitHealthBarUi::HealthBarType;
  // The ship's bar (SHIP, shown when full) and a footman's (GENERAL, owned: the troop bar,
  // hidden when full).
  const Entity ship = p.UnitOf("PlayerShip");
  const Entity footman = p.UnitOf("Footman");
  p.Pass();
  const auto* shipBar = p.ViewOf<UnitHealthBarUi>(ship, Ui::UiTypeIds::UnitStatusTypeGeneral);
  const auto* footmanBar = p.ViewOf<UnitHealthBarUi>(footman, Ui::UiTypeIds::UnitStatusTypeGeneral);
  ASSERT_NE(shipBar, nullptr);
  ASSERT_NE(footmanBar, nullptr);
  EXPECT_EQ(shipBar->Kind(), Kind::ShipHealthBar);
  EXPECT_FALSE(shipBar->HideIfFull());
  EXPECT_EQ(footmanBar->Kind(), Kind::TroopHealthBar);
  EXPECT_TRUE(footmanBar->HideIfFull());
  EXPECT_EQ(shipBar->Root()->Parent(), p.asset->Reference("m_shipHealthBar")->Parent()) << "a copy of the ship bar template";
  EXPECT_EQ(footmanBar->Root()->Parent(), p.asset->Reference("m_troopHealthBar")->Parent());

  // At full health the ship's bar shows over its selection top; the footman's is hidden.
  p.Change<C::UnitHealthComponent>(ship, [](auto& h) { h.SetCurHealth(h.MaxHealth); });
  p.Pass();
  ASSERT_TRUE(shipBar->Root()->ActiveSelf());
  const auto column = p.Selection(ship);
  ExpectAt(*shipBar->Root(), Screen(column.Center.x, column.Top + 0.2f), "over the ship's top");
  EXPECT_FALSE(footmanBar->Root()->ActiveSelf()) << "full and not asked for when full";

  // One hit shows it: health and health plus shield over the sum of the maxima.
  Node& fill = Part(*footmanBar->Root(), "HealthBar/fill");
  Node& shield = Part(*footmanBar->Root(), "HealthBar/shield");
  Node& text = Part(*footmanBar->Root(), "HealthBar/text");
  p.Change<C::UnitHealthComponent>(footman, [](auto& h) { h.SetCurHealth(FP(45)); });  // of 90
  p.Change<C::UnitShieldComponent>(footman, [](auto& s) {
    s.MaxShield = FP(30);
    s.SetCurShield(FP(15));
  });
  p.Pass();
  EXPECT_TRUE(footmanBar->Root()->ActiveSelf());
  EXPECT_FLOAT_EQ(fill.ImageComponent->FillAmount, 45.0f / 120.0f);
  EXPECT_FLOAT_EQ(shield.ImageComponent->FillAmount, 60.0f / 120.0f);
  EXPECT_LT(shield.SiblingIndex(), fill.SiblingIndex()) << "the shield is drawn under the health";
  EXPECT_FALSE(text.ActiveSelf()) << "the hub's bars show no text";
  EXPECT_EQ(text.TextComponent->Value, "45");

  // The text is written only when the whole number changes.
  text.TextComponent->Value = "untouched";
  p.Change<C::UnitHealthComponent>(footman, [](auto& h) { h.SetCurHealth(FP(45.75)); });
  p.Pass();
  EXPECT_EQ(text.TextComponent->Value, "untouched");
  p.Change<C::UnitHealthComponent>(footman, [](auto& h) { h.SetCurHealth(FP(44.9)); });
  p.Pass();
  EXPECT_EQ(text.TextComponent->Value, "44");

  // Full again (health and shield), hidden again.
  p.Change<C::UnitHealthComponent>(footman, [](auto& h) { h.SetCurHealth(h.MaxHealth); });
  p.Change<C::UnitShieldComponent>(footman, [](auto& s) { s.SetCurShield(s.MaxShield); });
  p.Pass();
  EXPECT_FALSE(footmanBar->Root()->ActiveSelf());

  // Dead: the bar goes back to its pool in the same pass.
  const std::size_t free = p.hub->TroopHealthBarPool()->FreeCount();
  const std::size_t views = p.hub->UnitStatusViewCount();
  p.Change<C::UnitStatsComponent>(footman, [](auto& s) { s.MarkDeath(true); });
  p.Pass();
  EXPECT_EQ(p.ViewOf<UnitHealthBarUi>(footman, Ui::UiTypeIds::UnitStatusTypeGeneral), nullptr);
  EXPECT_EQ(p.hub->UnitStatusViewCount(), views - 1);
  EXPECT_EQ(p.hub->TroopHealthBarPool()->FreeCount(), free + 1);
}

TEST(UnitHealthBars, ScriptsChooseTheKindByPropertyAndTheScaleCountsForLaterBars) {
  BarsPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  using Kind = UnitHealthBarUi::HealthBarType;
  // The towers and the barracks have no built-in bar (NONE): their TypeId 0 frames are free.
  const Entity tower = p.UnitOf("ArrowTower");
  const Entity barracks = p.UnitOf("Barracks");
  p.hub->SetUnitHealthBarUiScale(1.5f);
  p.Show(tower, Ui::UiTypeIds::UnitStatusTypeGeneral, Ui::UiTypeIds::UnitStatusTypeHealthWithMana, "", "");
  p.Change<C::UnitManaComponent>(tower, [](auto& m) {
    m.MaxMana = FP(40);
    m.SetCurMana(FP(10));
  });
  p.Change<C::UnitHealthComponent>(tower, [](auto& h) {
    h.MaxHealth = FP(100);
    h.SetCurHealth(FP(80));
  });
  p.Pass();
  p.hub->SetUnitHealthBarUiScale(1.0f);
  // An unowned unit (player -1) gets the creep bar.
  p.Change<C::UnitComponent>(barracks, [](auto& u) { u.PlayerId = -1; });
  p.Show(barracks, Ui::UiTypeIds::UnitStatusTypeGeneral, Ui::UiTypeIds::UnitStatusTypeGeneral, "", "");
  p.Pass();
  const auto* withMana = p.ViewOf<UnitHealthBarUi>(tower, Ui::UiTypeIds::UnitStatusTypeGeneral);
  const auto* creep = p.ViewOf<UnitHealthBarUi>(barracks, Ui::UiTypeIds::UnitStatusTypeGeneral);
  ASSERT_NE(withMana, nullptr);
  ASSERT_NE(creep, nullptr);
  EXPECT_EQ(withMana->Kind(), Kind::HealthWithMana);
  EXPECT_EQ(creep->Kind(), Kind::CreepHealthBar);
  EXPECT_EQ(withMana->Root()->Parent(), p.asset->Find("WorldUi/InGameObjectsLayer/HealthBarWithMana")->Parent());
  EXPECT_EQ(creep->Root()->Parent(), p.asset->Reference("m_creepHealthBar")->Parent());
  EXPECT_TRUE(withMana->HideIfFull()) << "the tower's health-bar option does not ask for it when full";
  EXPECT_FLOAT_EQ(Part(*withMana->Root(), "Health/fill").ImageComponent->FillAmount, 0.8f);
  EXPECT_FLOAT_EQ(Part(*withMana->Root(), "ManaBackground/mana").ImageComponent->FillAmount, 0.25f);
  EXPECT_EQ(withMana->Root()->Transform.LocalScale.x, 1.5f) << "made at the scale of its time";
  EXPECT_EQ(withMana->Root()->Transform.LocalScale.y, 1.5f);
  EXPECT_EQ(creep->Root()->Transform.LocalScale.x, 1.0f);
  // A TypeId the views do not know gets no view.
  const Entity ship = p.UnitOf("PlayerShip");
  p.Show(ship, Ui::UiTypeIds::UnitStatusTypeHealthWithMana, 0, "", "");
  p.Pass();
  EXPECT_NE(p.Ui().GetUnitStatusFrame(Ui::UnitStatusMode::Unit, ship, Ui::UiTypeIds::UnitStatusTypeHealthWithMana), nullptr);
  EXPECT_EQ(p.ViewOf<UnitStatusFrameUi>(ship, Ui::UiTypeIds::UnitStatusTypeHealthWithMana), nullptr);
}

TEST(UnitHealthBars, DotBarsFillTheirShareOfTheLength) {
  BarsPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  const Entity ship = p.UnitOf("PlayerShip");
  p.Show(ship, Ui::UiTypeIds::UnitStatusTypeDotManaBar, 0, "", "");
  p.Show(ship, Ui::UiTypeIds::UnitStatusTypeDotHealthBar, 0, "", "");
  struct Case {
    double curMana, maxMana, curHealth;
    float mana, health;  // the filled shares
  };
  const Case cases[] = {
      {3, 4, 500, 0.75f, 0.25f},
      {4, 4, 2000, 1.0f, 1.0f},
      {9, 4, 2500, 1.0f, 1.0f},  // at or above the maximum: the whole length
      {0, 4, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    p.Change<C::UnitManaComponent>(ship, [&c](auto& m) {
      m.MaxMana = FP(c.maxMana);
      m.SetCurMana(FP(c.curMana));
    });
    p.Change<C::UnitHealthComponent>(ship, [&c](auto& h) { h.SetCurHealth(FP(c.curHealth)); });
    p.Pass();
    const auto* mana = p.ViewOf<DotManaBar>(ship, Ui::UiTypeIds::UnitStatusTypeDotManaBar);
    const auto* health = p.ViewOf<DotHealthBar>(ship, Ui::UiTypeIds::UnitStatusTypeDotHealthBar);
    ASSERT_NE(mana, nullptr);
    ASSERT_NE(health, nullptr);
    const float length = Part(*mana->Root(), "empty").LocalRect().Width;
    EXPECT_NEAR(Part(*mana->Root(), "fill").LocalRect().Width, length * c.mana, 1e-3f) << c.curMana << "/" << c.maxMana;
    EXPECT_NEAR(Part(*health->Root(), "fill").LocalRect().Width, length * c.health, 1e-3f) << c.curHealth;
    EXPECT_EQ(Part(*mana->Root(), "fill").LocalRect().Height, Part(*mana->Root(), "empty").LocalRect().Height);
  }
  const auto column = p.Selection(ship);
  ExpectAt(*p.ViewOf<DotManaBar>(ship, Ui::UiTypeIds::UnitStatusTypeDotManaBar)->Root(),
           Screen(column.Center.x, column.Top + 0.4f), "the damage-statistics height over the top");
  EXPECT_NE(p.ViewOf<DotManaBar>(ship, Ui::UiTypeIds::UnitStatusTypeDotManaBar)->Root(),
            p.ViewOf<DotHealthBar>(ship, Ui::UiTypeIds::UnitStatusTypeDotHealthBar)->Root());
}

// The rotation of `offset` by a quaternion through its rotation matrix (an oracle independent of
// the views' own formula).
Platform::Vector3 Turned(const Common::FixedPointMath::FQuaternion& rotation, Platform::Vector3 v) {
  double x = rotation.x.AsFloat(), y = rotation.y.AsFloat(), z = rotation.z.AsFloat(), w = rotation.w.AsFloat();
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  x /= n, y /= n, z /= n, w /= n;
  const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                          {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                          {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  return {static_cast<float>(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z),
          static_cast<float>(m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z),
          static_cast<float>(m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z)};
}

TEST(UnitLabels, ALabelKeepsItsFirstTextAndFollowsItsTurnedOffset) {
  BarsPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  const Entity ship = p.UnitOf("PlayerShip");
  const Platform::Vector3 offset{2.0f, 1.0f, 0.0f};
  p.Show(ship, Ui::UiTypeIds::UnitStatusTypeUnitLabel, 0, "", "Flagship", offset, Ui::UnitAttachmentPosition::Top);
  p.Pass();
  const auto* label = p.ViewOf<UnitLabel>(ship, Ui::UiTypeIds::UnitStatusTypeUnitLabel);
  ASSERT_NE(label, nullptr);
  Node& root = *label->Frame().Root.Get();
  EXPECT_TRUE(root.ActiveSelf());
  EXPECT_EQ(label->Frame().Text->TextComponent->Value, "Flagship");
  const auto column = p.Selection(ship);
  Ui::UnitStatusFrame& frame = p.FrameOf(ship, Ui::UiTypeIds::UnitStatusTypeUnitLabel);
  const Platform::Vector3 v = Turned(frame.UnitRotation().Value, offset);
  ExpectAt(root, Screen(column.Center.x + v.x, column.Top + v.y), "top plus the turned offset");
  // Shown again with another text, or the frame's text changed: the first text stays.
  p.Show(ship, Ui::UiTypeIds::UnitStatusTypeUnitLabel, 0, "", "Renamed");
  frame.TextAttributes->Text = "Renamed";
  p.Pass();
  EXPECT_EQ(label->Frame().Text->TextComponent->Value, "Flagship");
  // Hidden: the label goes back to its pool hidden.
  p.Ui().HideUnitStatusUi(Ui::UnitStatusMode::Unit, ship, Ui::UiTypeIds::UnitStatusTypeUnitLabel);
  p.Pass();
  EXPECT_FALSE(root.ActiveSelf());
  EXPECT_EQ(p.hub->UnitLabelPool()->FreeCount(), 1u);
}

TEST(SpeechBubbles, WidthTitleAndTheHideAnimationBeforeThePool) {
  BarsPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  const Entity ship = p.UnitOf("PlayerShip");
  const Entity tower = p.UnitOf("ArrowTower");
  p.Show(ship, Ui::UiTypeIds::UnitStatusTypeSpeechBubble, 180, "", "Hold the line!");
  p.Show(tower, Ui::UiTypeIds::UnitStatusTypeSpeechBubble, 240, "bubble.no_such_title", "Fire!");
  p.Pass();
  const auto* plain = p.ViewOf<SpeechBubble>(ship, Ui::UiTypeIds::UnitStatusTypeSpeechBubble);
  const auto* titled = p.ViewOf<SpeechBubble>(tower, Ui::UiTypeIds::UnitStatusTypeSpeechBubble);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(titled, nullptr);
  EXPECT_EQ(plain->Frame().MaxWidth->LocalRect().Width, 180.0f) << "the script's width";
  EXPECT_EQ(titled->Frame().MaxWidth->LocalRect().Width, 240.0f);
  EXPECT_EQ(plain->Frame().Text->TextComponent->Value, "Hold the line!");
  EXPECT_FALSE(plain->Frame().TitleObject->ActiveSelf()) << "no title, no title area";
  EXPECT_TRUE(titled->Frame().TitleObject->ActiveSelf());
  EXPECT_EQ(titled->Frame().TitleText->TextComponent->Value, "bubble.no_such_title") << "untranslated: the title itself";
  Node& bubble = *plain->Frame().Root.Get();
  EXPECT_TRUE(bubble.ActiveSelf());
  const auto column = p.Selection(ship);
  ExpectAt(bubble, Screen(column.Center.x, column.Top + 0.2f), "the speech-bubble height over the top");
  p.tweens.Update(1.0f);  // the show animation ends
  EXPECT_FLOAT_EQ(bubble.Transform.LocalScale.x, 1.0f);

  // Hidden: the hide animation plays first; the bubble returns to the pool when it ends.
  p.Ui().HideUnitStatusUi(Ui::UnitStatusMode::Unit, ship, Ui::UiTypeIds::UnitStatusTypeSpeechBubble);
  p.Pass();
  EXPECT_EQ(p.ViewOf<SpeechBubble>(ship, Ui::UiTypeIds::UnitStatusTypeSpeechBubble), nullptr) << "the view is gone";
  EXPECT_TRUE(bubble.ActiveSelf()) << "still shrinking";
  EXPECT_EQ(p.hub->SpeechBubblePool()->FreeCount(), 0u);
  p.tweens.Update(0.05f);
  EXPECT_LT(bubble.Transform.LocalScale.x, 1.0f);
  EXPECT_EQ(p.hub->SpeechBubblePool()->FreeCount(), 0u);
  p.tweens.Update(1.0f);
  EXPECT_EQ(p.hub->SpeechBubblePool()->FreeCount(), 1u);
  EXPECT_FALSE(bubble.ActiveSelf());
  // The next bubble reuses it and pops in again.
  p.Show(ship, Ui::UiTypeIds::UnitStatusTypeSpeechBubble, 120, "", "Again");
  p.Pass();
  const auto* again = p.ViewOf<SpeechBubble>(ship, Ui::UiTypeIds::UnitStatusTypeSpeechBubble);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Frame().Root.Get(), &bubble);
  EXPECT_EQ(again->Frame().MaxWidth->LocalRect().Width, 120.0f);
  EXPECT_EQ(p.hub->SpeechBubblePool()->FreeCount(), 0u);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
