// The ship spell bar, the joystick ability bar and the ship status view over the sample's HUD
// asset. The bars are fed hand-built abilities frames (the frames are plain) where a case needs
// costs, charges or cooldowns the sample does not have; the ship status view and the taps that
// reach local input run in a drawn game of the sample, whose "PlayerShip" is the ship, between
// passes without ticks.
//
// Taps of spells that cannot be cast show a notification; the tests give the three notification
// keys texts of their own so the panel shows which one came.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/Hud/ShipSpellBar.h"
#include "platform/analytics/EventLogger.h"
#include "platform/canvas/EventSystem.h"
#include "platform/log/Log.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"
#include "tests/Engine/Ui/Hud/HudDataTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Common::FixedPointMath::FP;
using HubTesting::Command;
using Platform::Canvas::Node;
using Platform::Ecs::Entity;
using Platform::Host::Color;
namespace C = Simulation::Components;

constexpr const char* NotEnoughMana = "ui/ingame/not_enough_mana";
constexpr const char* NeedGear = "ui/general/need_gear";
constexpr const char* NotReady = "ui/ingame/spell_is_not_ready";

// The three notification texts: each key shows as itself in angle brackets. A level's load
// replaces the texts, so a game sets them again once loaded.
struct NotificationTexts {
  NotificationTexts() { SetTexts(); }
  static void SetTexts() {
    Ui::Hud::HudTranslations::Reset();
    std::vector<std::pair<std::string, std::string>> texts;
    for (const char* key : {NotEnoughMana, NeedGear, NotReady}) texts.emplace_back(key, std::string("<") + key + ">");
    HubTesting::WithDataTexts(texts, [](const vorn::engine::proto::DataFile& data) {
      Ui::Hud::HudTranslations::SetDataTranslationEntries(data);
    });
  }
  ~NotificationTexts() { Ui::Hud::HudTranslations::Reset(); }
};

std::string Shown(const char* key) { return std::string("<") + key + ">"; }

bool SameColor(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

bool Active(const Platform::Canvas::NodeHandle& node) { return node.Get() != nullptr && node->ActiveSelf(); }
std::string TextOf(const Platform::Canvas::NodeHandle& node) {
  return node.Get() != nullptr && node->TextComponent ? node->TextComponent->Value : "<none>";
}
float FillOf(const Platform::Canvas::NodeHandle& node) {
  return node.Get() != nullptr && node->ImageComponent ? node->ImageComponent->FillAmount : -1.0f;
}
Color ImageColorOf(const Platform::Canvas::NodeHandle& node) {
  return node.Get() != nullptr && node->ImageComponent ? node->ImageComponent->Color : Color{};
}
Color TextColorOf(const Platform::Canvas::NodeHandle& node) {
  return node.Get() != nullptr && node->TextComponent ? node->TextComponent->Style.Color : Color{};
}

// The hub over the sample's HUD without a game, and abilities frames made by hand.
struct Bars : NotificationTexts {
  Bars() { notification = hud.asset->Reference("m_messageText"); }

  Data::AbilityInfo& Ability(std::int32_t id, std::int32_t mana, std::int32_t gold = 0, const char* icon = "icon_rally_cry") {
    Data::AbilityInfo& ability = abilities.emplace_back();
    ability.Id = id;
    ability.Name = "Spell" + std::to_string(id);
    ability.ManaCost = mana;
    ability.GoldCost = gold;
    ability.MaxCharge = 1;
    ability.Type = vorn::engine::proto::Ability::INSTANT;
    ability.Proto.set_command_card_icon(icon);
    return ability;
  }
  // A ready, enabled state.
  static Simulation::AbilityBufferElement Ready() {
    Simulation::AbilityBufferElement state;
    state.Enabled = true;
    state.Stage = Simulation::AbilityStage::Ready;
    return state;
  }
  Ui::AbilitiesFrame& Frame(std::int32_t instanceId, std::int32_t typeId = UiManager::AbilityFrameShipSpell) {
    frames.push_back(std::make_unique<Ui::AbilitiesFrame>(instanceId, typeId));
    frames.back()->BindingEntity = ship;
    return *frames.back();
  }
  static void Add(Ui::AbilitiesFrame& frame, const Data::AbilityInfo& ability,
                  Simulation::AbilityBufferElement state = Ready()) {
    state.Id = ability.Id;
    frame.Abilities.push_back(&ability);
    frame.AbilityStates.push_back(state);
    frame.AbilityCosts.push_back(FP(ability.GoldCost));
    frame.AbilityLocalStates.emplace_back();
  }
  ShipSpellController& Bar() { return hud.hub->ShipSpellBar(); }
  const ShipSpellButton& Button(std::size_t i) { return Bar().Buttons().at(i); }
  // A tap of button i; the notification it showed ("" for none).
  std::string Tap(std::size_t i, ShipSpellController* bar = nullptr) {
    notification->TextComponent->Value.clear();
    notification->Parent()->SetActive(false);
    (bar != nullptr ? *bar : Bar()).Buttons().at(i).Root->ButtonComponent->Click();
    return notification->Parent()->ActiveSelf() ? notification->TextComponent->Value : "";
  }

  HubTesting::Hud hud;
  Node* notification = nullptr;
  Entity ship{7, 1};
  std::deque<Data::AbilityInfo> abilities;
  std::vector<std::unique_ptr<Ui::AbilitiesFrame>> frames;
};

TEST(ShipSpellBarTest, BindsEachAbilityToAButtonWithItsIconCostsAndBadge) {
  Bars b;
  Platform::CapturingLogSink log;
  // The ship bar has 12 buttons (4 in the asset, 8 copies of the first), the joystick bar 4.
  ASSERT_EQ(b.Bar().Buttons().size(), 12u);
  ASSERT_EQ(b.hud.hub->JoystickAbilityBar().Buttons().size(), 4u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_FALSE(Active(b.Button(i).Root)) << "hidden until bound: " << i;
    ASSERT_NE(b.Bar().Pointer(i), nullptr);
    EXPECT_FALSE(b.Bar().Pointer(i)->ActiveSelf());
  }

  Ui::AbilitiesFrame& frame = b.Frame(1);
  Data::AbilityInfo& costly = b.Ability(1, 100, 25);
  costly.Proto.set_affinity_index(3);
  Data::AbilityInfo& free = b.Ability(2, 0, 0, "no_such_icon");
  free.Proto.set_affinity_index(7);
  Bars::Add(frame, costly);
  Bars::Add(frame, free);
  b.hud.hub->PublishShipMana(FP(100), nullptr);
  b.Bar().Update(frame);

  EXPECT_EQ(b.Bar().ButtonCount(), 2);
  EXPECT_EQ(b.Bar().ShipEntity(), b.ship);
  const ShipSpellButton& one = b.Button(0);
  EXPECT_TRUE(Active(one.Root));
  EXPECT_EQ(one.Ability, &costly);
  ASSERT_NE(one.EnabledSprite, nullptr);
  EXPECT_EQ(one.Image->ImageComponent->Sprite.get(), one.EnabledSprite);
  EXPECT_EQ(TextOf(one.ManaText), "100");
  EXPECT_EQ(TextOf(one.CoinText), "25");
  EXPECT_TRUE(Active(one.ManaBackground));
  EXPECT_TRUE(Active(one.CoinBackground));
  EXPECT_TRUE(Active(one.Affinity));
  EXPECT_EQ(one.Affinity->ImageComponent->Sprite.get(), b.hud.hub->AssetLookup().FindSprite("icon_affinity_blue"));
  // A spell without costs shows no badges and no affinity outside 1 to 6; its icon is missing.
  const ShipSpellButton& two = b.Button(1);
  EXPECT_TRUE(Active(two.Root));
  EXPECT_EQ(TextOf(two.ManaText), "");
  EXPECT_FALSE(Active(two.ManaBackground));
  EXPECT_FALSE(Active(two.CoinBackground));
  EXPECT_FALSE(Active(two.Affinity));
  EXPECT_EQ(two.EnabledSprite, nullptr);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            (std::vector<std::string>{"Cannot find icon \"no_such_icon\" for ability Spell2"}));
  for (std::size_t i = 2; i < 12; ++i) EXPECT_FALSE(Active(b.Button(i).Root)) << i;

  // A new unit data revision binds again: 13 abilities fill the 12 buttons and no more.
  frame.UnitDataRevision = 2;
  frame.Abilities.clear();
  frame.AbilityStates.clear();
  for (std::int32_t id = 10; id < 23; ++id) Bars::Add(frame, b.Ability(id, 1));
  b.Bar().Update(frame);
  EXPECT_EQ(b.Bar().ButtonCount(), 12);
  EXPECT_EQ(b.Button(11).Ability->Id, 21);
  EXPECT_TRUE(Active(b.Button(11).Root));

  // The joystick bar's icon sits at its own path.
  Ui::AbilitiesFrame& joystick = b.Frame(2, UiManager::AbilityJoystickButtons);
  Bars::Add(joystick, costly);
  ShipSpellController& right = b.hud.hub->JoystickAbilityBar();
  right.Update(joystick);
  EXPECT_EQ(right.Buttons()[0].Image.Get(), right.Buttons()[0].Root->Find("image_slot/mask/image"));
  EXPECT_EQ(right.Buttons()[0].Image->ImageComponent->Sprite.get(), one.EnabledSprite);
  EXPECT_EQ(right.ButtonCount(), 1);
}

TEST(ShipSpellBarTest, AffordabilityFollowsTheShipsManaAndTheModifiedCosts) {
  Bars b;
  Ui::AbilitiesFrame& frame = b.Frame(1);
  Bars::Add(frame, b.Ability(1, 100));
  Bars::Add(frame, b.Ability(2, 101));
  // 50 mana less 10 through the cost modifier: 40, judged as 40.
  Simulation::AbilityBufferElement cheaper = Bars::Ready();
  cheaper.AbilityModifiers.AbilityManaCostModifier.Scaled = FP(-10);
  Bars::Add(frame, b.Ability(3, 50), cheaper);
  // A gold cost with no gold shown yet.
  Bars::Add(frame, b.Ability(4, 0, 5));
  b.hud.hub->PublishShipMana(FP(100), nullptr);
  b.Bar().Update(frame);

  const Color notEnough = b.hud.hub->Animations().TowerMenuCostTextNotEnoughColor;
  const Color authored = b.Button(0).ManaTextColor;
  struct Case {
    std::size_t button;
    const char* cost;
    bool affordable;
    std::string tap;  // the notification of a tap
  } cases[] = {
      {0, "100", true, ""},
      {1, "101", false, Shown(NotEnoughMana)},
      {2, "40", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    const ShipSpellButton& button = b.Button(c.button);
    EXPECT_EQ(TextOf(button.ManaText), c.cost);
    EXPECT_EQ(button.EnoughMana, c.affordable);
    EXPECT_TRUE(SameColor(ImageColorOf(button.Image), c.affordable ? UiManager::ButtonEnableColor : UiManager::ButtonDisableColor));
    EXPECT_TRUE(SameColor(TextColorOf(button.ManaText), c.affordable ? authored : notEnough));
    EXPECT_EQ(b.Tap(c.button), c.tap);
  }
  // Gold: 5 against none shown yet is short; the mana is fine, so the gold counter is blamed.
  EXPECT_FALSE(b.Button(3).EnoughCoin);
  EXPECT_TRUE(SameColor(TextColorOf(b.Button(3).CoinText), notEnough));
  EXPECT_EQ(b.Tap(3), Shown(NeedGear));

  // At 39 mana the 40 is short too; back at 101 everything is affordable again.
  b.hud.hub->PublishShipMana(FP(39), nullptr);
  b.Bar().Update(frame);
  EXPECT_FALSE(b.Button(2).EnoughMana);
  EXPECT_EQ(b.Tap(2), Shown(NotEnoughMana));
  b.hud.hub->PublishShipMana(FP(101), nullptr);
  b.Bar().Update(frame);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(SameColor(ImageColorOf(b.Button(i).Image), UiManager::ButtonEnableColor)) << i;
    EXPECT_TRUE(SameColor(TextColorOf(b.Button(i).ManaText), authored)) << i;
  }
  // A modifier that changes under a bound frame changes the text and the judgement.
  frame.AbilityStates[2].AbilityModifiers.AbilityManaCostModifier.Scaled = FP(60);
  b.Bar().Update(frame);
  EXPECT_EQ(TextOf(b.Button(2).ManaText), "110");
  EXPECT_FALSE(b.Button(2).EnoughMana);
}

TEST(ShipSpellBarTest, StatesShowAsHiddenDisabledChargesCooldownAndGlow) {
  Bars b;
  Ui::AbilitiesFrame& frame = b.Frame(1);
  Data::AbilityInfo& single = b.Ability(1, 10);
  Data::AbilityInfo& charged = b.Ability(2, 10);
  charged.MaxCharge = 3;
  Bars::Add(frame, single);
  Bars::Add(frame, charged);
  Bars::Add(frame, b.Ability(3, 10));
  b.hud.hub->PublishShipMana(FP(100), nullptr);
  b.Bar().Update(frame);
  EXPECT_FALSE(Active(b.Button(0).Mask));
  EXPECT_FALSE(Active(b.Button(0).Highlight));

  frame.AbilityStates[0].CurrentCharge = 3;  // one charge at most: no number
  frame.AbilityStates[1].CurrentCharge = 2;
  frame.AbilityStates[1].Highlight = true;
  frame.AbilityStates[1].Cooldown = FP(5);
  frame.AbilityStates[1].PeriodBase = FP(10);
  frame.AbilityStates[1].Stage = Simulation::AbilityStage::Cooldown;
  frame.AbilityStates[2].Hide = true;
  frame.AbilityStates[0].Enabled = false;
  b.Bar().Update(frame);
  EXPECT_EQ(TextOf(b.Button(0).Charge), "");
  EXPECT_EQ(TextOf(b.Button(1).Charge), "2");
  EXPECT_TRUE(Active(b.Button(1).Highlight));
  EXPECT_TRUE(Active(b.Button(1).Mask));
  EXPECT_FALSE(Active(b.Button(1).SkillReady));
  EXPECT_FLOAT_EQ(FillOf(b.Button(1).Mask), 0.5f);
  EXPECT_FALSE(Active(b.Button(2).Root));
  // Disabled: dark icon and no badge, though the mana would do.
  EXPECT_TRUE(SameColor(ImageColorOf(b.Button(0).Image), UiManager::ButtonDisableColor));
  EXPECT_FALSE(Active(b.Button(0).ManaBackground));
  // Disabled or cooling down: not ready.
  EXPECT_EQ(b.Tap(0), Shown(NotReady));
  EXPECT_EQ(b.Tap(1), Shown(NotReady));

  // The cooldown ends: mask off, ready mark back; the spell shows again.
  frame.AbilityStates[1].Cooldown = FP::Zero;
  frame.AbilityStates[1].Stage = Simulation::AbilityStage::Ready;
  frame.AbilityStates[2].Hide = false;
  b.Bar().Update(frame);
  EXPECT_FALSE(Active(b.Button(1).Mask));
  EXPECT_TRUE(Active(b.Button(1).SkillReady));
  EXPECT_TRUE(Active(b.Button(2).Root));
  // A cooldown with a period of 0 fills the mask, never past it.
  frame.AbilityStates[1].Cooldown = FP(1);
  frame.AbilityStates[1].PeriodBase = FP::Zero;
  b.Bar().Update(frame);
  EXPECT_FLOAT_EQ(FillOf(b.Button(1).Mask), 1.0f);
}

TEST(ShipSpellBarTest, BlocksAndTheTutorialPointerDecideWhichTapsCount) {
  Bars b;
  Ui::AbilitiesFrame& frame = b.Frame(1);
  // Spells the ship cannot afford: every tap that counts shows the mana notification.
  Bars::Add(frame, b.Ability(7, 500));
  Bars::Add(frame, b.Ability(8, 500));
  b.Bar().Update(frame);
  UiManager& hub = *b.hud.hub;

  hub.BlockAllShipSpells();
  EXPECT_EQ(b.Tap(0), "");
  EXPECT_EQ(b.Tap(1), "");
  hub.UnblockShipSpell(7);
  EXPECT_EQ(b.Tap(0), Shown(NotEnoughMana)) << "only 7 reacts";
  EXPECT_EQ(b.Tap(1), "");
  hub.UnblockAllShipSpells();
  EXPECT_EQ(b.Tap(1), Shown(NotEnoughMana));

  // The tutorial block: only the pointed spell of the pointed unit reacts, and its button gets
  // the pointing hand.
  hub.BlockSpellUI(true);
  hub.ShowShipSpellHelper(b.ship, 8);
  b.Bar().Update(frame);
  EXPECT_EQ(b.Tap(0), "");
  EXPECT_EQ(b.Tap(1), Shown(NotEnoughMana));
  EXPECT_FALSE(b.Bar().Pointer(0)->ActiveSelf());
  Node* hand = b.Bar().Pointer(1);
  EXPECT_TRUE(hand->ActiveSelf());
  const Platform::Vector2 at = hand->WorldPosition(), button = b.Button(1).Root->WorldPosition();
  EXPECT_NEAR(at.x, button.x, 0.01f);
  EXPECT_NEAR(at.y, button.y, 0.01f);
  hub.ShowShipSpellHelper(Entity{99, 1}, 8);  // another unit's spell
  EXPECT_EQ(b.Tap(1), "");
  hub.HideShipSpellHelper();
  hub.BlockSpellUI(false);
  EXPECT_EQ(b.Tap(0), Shown(NotEnoughMana));
  // Buttons beyond the bound ones and taps by a bad index do nothing.
  EXPECT_EQ(b.Tap(5), "");
  b.Bar().OnButtonClick(-1);
  b.Bar().OnButtonClick(1000);

  // The canvas outlives the hub: its buttons no longer call into the gone bar.
  Node* root = b.Button(0).Root.Get();
  ASSERT_EQ(root->ButtonComponent->ListenerCount(), 1u);
  b.hud.hub.reset();
  EXPECT_EQ(root->ButtonComponent->ListenerCount(), 0u);
  root->ButtonComponent->Click();
}

TEST(ShipSpellBarTest, TheSpellMenuIsShownAndHiddenAtOnce) {
  Bars b;
  Node* mana = b.hud.asset->Reference("m_shipMana");
  Node* menu = b.hud.asset->Reference("m_shipSpellButtons")->Parent();
  EXPECT_FALSE(mana->ActiveSelf());
  b.hud.hub->ShowShipSpellMenu(false);
  EXPECT_TRUE(mana->ActiveSelf());
  EXPECT_TRUE(menu->ActiveSelf());
  b.hud.hub->HideShipSpellMenu(false);
  EXPECT_FALSE(mana->ActiveSelf());
  EXPECT_FALSE(menu->ActiveSelf());
}

// ---- In a drawn game of the sample ----

struct ShipPlay : NotificationTexts {
  ShipPlay() {
    const auto* record = p.play.host->Game()->Level().Catalogs().Units->Find("PlayerShip");
    for (int i = 0; i < 600 && ship.IsNull(); ++i) {
      for (const Entity e : Entities().CreateEntityQuery<C::UnitComponent>().ToEntityArray())
        if (Entities().GetComponentData<C::UnitComponent>(e).TypeId() == record->Id && !p.Ui().PresentationEntityOf(e).IsNull())
          ship = e;
      if (ship.IsNull()) p.Frames(1);
    }
    if (ship.IsNull()) throw std::logic_error("no ship");
    rallyCry = p.play.host->Game()->Level().Catalogs().Abilities->GetAbility("RallyCry");
    SetTexts();
  }
  Platform::Ecs::EntityManager& Entities() { return p.play.host->Game()->World().SimulationWorld().EntityManager(); }
  // One UI state update and one hub pass, without a tick between them.
  void Pass(int n = 1) {
    for (int i = 0; i < n; ++i) {
      p.Ui().Update();
      p.hud.hub->LateUpdate();
    }
  }
  template <class T, class Edit>
  void Change(Edit edit) {
    T value = Entities().GetComponentData<T>(ship);
    edit(value);
    Entities().SetComponentData(ship, value);
  }
  // The index of the ship's "RallyCry" in its ability list (and so of its button).
  std::int32_t RallyCryIndex() {
    const auto abilities = Entities().GetBuffer<Simulation::AbilityBufferElement>(ship, true);
    for (std::int32_t i = 0; i < abilities.Length(); ++i)
      if (abilities[i].Id == rallyCry->Id) return i;
    throw std::logic_error("the ship has no RallyCry");
  }
  // The ship's "RallyCry" made castable at once.
  void MakeRallyCryReady() {
    auto abilities = Entities().GetBuffer<Simulation::AbilityBufferElement>(ship);
    const std::int32_t index = RallyCryIndex();
    Simulation::AbilityBufferElement state = abilities[index];
    state.Cooldown = FP::Zero;
    state.Stage = Simulation::AbilityStage::Ready;
    state.Enabled = true;
    abilities.Set(index, state);
  }
  const ShipSpellButton& RallyCryButton() {
    return p.hud.hub->ShipSpellBar().Buttons().at(static_cast<std::size_t>(RallyCryIndex()));
  }
  std::vector<Simulation::InputEvent> Queued() {
    const auto& events = p.hud.hub->LocalInput()->QueuedEvents();
    return {events.begin(), events.end()};
  }
  void ShowShipFrames() {
    p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::ShowAbilitiesUi, UiManager::AbilityFrameShipSpell, ship));
    p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::ShowUnitStatusUi, UiManager::UnitStatusTypeShip, ship));
    Pass();
  }

  HubTesting::HubPlay p;
  Entity ship;
  const Data::AbilityInfo* rallyCry = nullptr;
};

TEST(ShipSpellBarPlayTest, TheShipsSpellAppearsWithItsCostAndATapQueuesItsUse) {
  ShipPlay s;
  ASSERT_NE(s.rallyCry, nullptr);
  s.ShowShipFrames();
  UiManager& hub = *s.p.hud.hub;
  ShipSpellController& bar = hub.ShipSpellBar();
  ASSERT_GE(bar.ButtonCount(), 1);
  const ShipSpellButton& button = s.RallyCryButton();
  EXPECT_TRUE(button.Root->ActiveSelf());
  EXPECT_EQ(button.Ability, s.rallyCry);
  EXPECT_EQ(TextOf(button.ManaText), std::to_string(s.rallyCry->ManaCost));
  EXPECT_FALSE(Active(button.CoinBackground));
  EXPECT_NE(button.EnabledSprite, nullptr) << "the HUD atlas has the sample spell's icon";
  // The ship status view published the ship's mana.
  EXPECT_EQ(hub.LastShipMana(), s.Entities().GetComponentData<C::UnitManaComponent>(s.ship).CurMana());
  EXPECT_GE(hub.LastShipMana(), FP(s.rallyCry->ManaCost)) << "enough for the spell";
  EXPECT_EQ(hub.LastShipManaView(), &hub.ShipStatus());

  // A tap on the shown menu, through the canvas's pointer events, starts aiming the
  // spell (cast at a location) for the ship, once the bottom strip holding it has slid in (3.3 s
  // after the level's start, over a second).
  s.p.hud.tweens.Update(4.5f);
  s.MakeRallyCryReady();
  hub.ShowShipSpellMenu(false);
  s.Pass();
  ASSERT_TRUE(button.Ready);
  ASSERT_TRUE(button.Root->ActiveInHierarchy());
  Platform::Canvas::EventSystem events(s.p.hud.canvas);
  const Platform::Canvas::Rect rect = button.Root->LocalRect();
  const Platform::Vector2 pivot = button.Root->WorldPosition();
  const Platform::Vector2 centre{pivot.x + rect.X + rect.Width / 2, pivot.y + rect.Y + rect.Height / 2};
  const std::size_t before = s.Queued().size();
  events.PointerDown(0, centre);
  events.PointerUp(0, centre);
  const std::vector<Simulation::InputEvent> queued = s.Queued();
  ASSERT_EQ(queued.size(), before + 1);
  EXPECT_EQ(queued.back().Type, Simulation::InputEventType::ActivateAbilityForUnit);
  EXPECT_EQ(queued.back().AbilityId, s.rallyCry->Id);
  EXPECT_EQ(queued.back().AbilityEntity, s.ship);

  // Short of mana the tap tells so, and the ship's mana number shakes from its resting place.
  // (The bar's frame comes before the ship's status frame, so the bar sees the mana one pass
  // later.)
  const FP justShort = FP(s.rallyCry->ManaCost - 1);
  s.Change<C::UnitManaComponent>([justShort](C::UnitManaComponent& m) { m.SetCurMana(justShort); });
  s.Pass(2);
  EXPECT_FALSE(button.EnoughMana);
  Node* message = s.p.hud.asset->Reference("m_messageText");
  button.Root->ButtonComponent->Click();
  EXPECT_EQ(message->TextComponent->Value, Shown(NotEnoughMana));
  Node* number = hub.ShipStatus().ManaFrame().Text.Get();
  ASSERT_NE(number, nullptr);
  EXPECT_GE(s.p.hud.tweens.Kill(&hub.Element(*number)), 1u) << "the mana number shakes";
  EXPECT_EQ(s.Queued().size(), before + 1);

  // The frame goes: the bar drops the ship in that pass and taps are ignored.
  s.Change<C::UnitManaComponent>([](C::UnitManaComponent& m) { m.SetCurMana(FP(100)); });
  s.p.Ui().EnqueueUiCommand(Command(Ui::UiCommandType::HideAbilitiesUi, UiManager::AbilityFrameShipSpell, s.ship));
  s.Pass();
  EXPECT_TRUE(bar.ShipEntity().IsNull());
  button.Root->ButtonComponent->Click();
  EXPECT_EQ(s.Queued().size(), before + 1);
}

TEST(ShipSpellBarPlayTest, ASecondTapOnTheAimedSpellCancelsTheAiming) {
  ShipPlay s;
  s.ShowShipFrames();
  s.MakeRallyCryReady();
  UiManager& hub = *s.p.hud.hub;
  Host::LocalInputSystem& local = *hub.LocalInput();
  local.Status.Mode = Simulation::SelectionMode::TargetSelection;
  local.Status.TargetingSourceType = Simulation::TargetingSourceType::Unit;
  local.Status.TargetingEntity = s.ship;
  local.Status.TargetingAbility = s.rallyCry->Id;
  s.Pass();
  const ShipSpellButton& button = s.RallyCryButton();
  EXPECT_TRUE(button.Active);
  EXPECT_TRUE(Active(button.ActiveMask));
  EXPECT_TRUE(hub.ShipSpellBar().IsThereActiveButton());

  const std::size_t before = s.Queued().size();
  button.Root->ButtonComponent->Click();
  const std::vector<Simulation::InputEvent> queued = s.Queued();
  ASSERT_EQ(queued.size(), before + 1);
  EXPECT_EQ(queued.back().Type, Simulation::InputEventType::ExitTargetingMode) << "not a second cast";

  // Aiming at another unit's spell, or none, leaves the mark off.
  local.Status.TargetingEntity = Entity{99, 1};
  s.Pass();
  EXPECT_FALSE(button.Active);
  EXPECT_FALSE(Active(button.ActiveMask));
  EXPECT_FALSE(hub.ShipSpellBar().IsThereActiveButton());
}

TEST(ShipStatusTest, HealthBarSharesHidingAndClampedFills) {
  ShipPlay s;
  s.ShowShipFrames();
  const ShipHealthBar& bar = s.p.hud.hub->ShipStatus().HealthBar();
  ASSERT_NE(bar.Root.Get(), nullptr);
  auto health = [&s](float cur, float max, float shield, float maxShield) {
    s.Change<C::UnitHealthComponent>([&](C::UnitHealthComponent& h) {
      h.MaxHealth = FP(max);
      h.SetCurHealth(FP(cur));
    });
    s.Change<C::UnitShieldComponent>([&](C::UnitShieldComponent& h) {
      h.MaxShield = FP(maxShield);
      h.SetCurShield(FP(shield));
    });
    s.Pass();
  };
  struct Case {
    float cur, max, shield, maxShield;
    bool shown;
    float fill, shieldFill;
    std::int32_t percent;
  } cases[] = {
      {80, 100, 20, 20, true, 80.0f / 120, 100.0f / 120, 80},
      {100, 100, 20, 20, false, 0, 0, 100},
      {100, 100, 0, 20, true, 100.0f / 120, 100.0f / 120, 100},
      // No maxima: the fixed-point division gives -1, the fills stay at 0.
      {0, 0, 0, 0, true, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cur << "/" << c.max << " + " << c.shield << "/" << c.maxShield);
    health(c.cur, c.max, c.shield, c.maxShield);
    EXPECT_EQ(bar.Root->ActiveSelf(), c.shown);
    EXPECT_EQ(s.p.hud.hub->ShipStatus().ShipHpPercentage(), c.percent);
    if (!c.shown) continue;
    EXPECT_NEAR(FillOf(bar.Fill), c.fill, 1e-5f);
    EXPECT_NEAR(FillOf(bar.Shield), c.shieldFill, 1e-5f);
  }
  // The bar sits the ship health bar height over the ship's selection top; its hidden number
  // follows the whole health.
  health(80, 100, 20, 20);
  const auto selection = s.p.Ui().PresentationManager().GetComponentData<Presentation::UnitSelectionComponent>(
      s.p.Ui().PresentationEntityOf(s.ship));
  const auto expected = s.p.hud.hub->WorldToScreen(
      {selection.Center.x, selection.Top + s.p.hud.hub->ShipHealthBarHeight(), selection.Center.z});
  ASSERT_TRUE(expected.has_value());
  EXPECT_NEAR(bar.Root->WorldPosition().x, expected->x, 0.01f);
  EXPECT_NEAR(bar.Root->WorldPosition().y, expected->y, 0.01f);
  EXPECT_EQ(TextOf(bar.Text), "80");
  EXPECT_FALSE(Active(bar.Text));

  // The hub's "Wave Start" analytics carry the ship's health in percent.
  std::vector<Platform::AnalyticsReport> reports;
  const auto previous = Platform::EventLogger::SetSink([&reports](const Platform::AnalyticsReport& r) { reports.push_back(r); });
  const bool logDev = Platform::EventLogger::LogDevEvents;
  Platform::EventLogger::LogDevEvents = true;
  s.p.Ui().AddUiMessage(Ui::WaveStartMessage{1, false});
  s.Pass();
  Platform::EventLogger::LogDevEvents = logDev;
  Platform::EventLogger::SetSink(previous);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(std::get<std::int64_t>(reports[0].Parameters.at("Ship_Hp")), 80);

  // A dead ship is not drawn: the bar hides in the first pass without a live frame.
  s.Change<C::UnitStatsComponent>([](C::UnitStatsComponent& stats) { stats.MarkDeath(true); });
  s.Pass();
  EXPECT_FALSE(bar.Root->ActiveSelf());
}

TEST(ShipStatusTest, ManaGaugeGainEffectAndTrailingCostFill) {
  ShipPlay s;
  s.ShowShipFrames();
  ShipStatusUi& view = s.p.hud.hub->ShipStatus();
  const ShipManaFrame& gauge = view.ManaFrame();
  s.p.Ui().Interpolation()->SetScaledDeltaTime(0.25f);
  auto mana = [&s](float value) {
    s.Change<C::UnitManaComponent>([value](C::UnitManaComponent& m) { m.SetCurMana(FP(value)); });
    s.Pass();
  };
  // The first frame's 50 was a gain from 0: let that effect run out.
  s.Pass(4);
  ASSERT_FALSE(Active(gauge.ManaIncrease));
  EXPECT_EQ(TextOf(gauge.Text), "50");

  mana(50.5f);
  EXPECT_FALSE(Active(gauge.ManaIncrease)) << "half a point plays nothing";
  EXPECT_EQ(TextOf(gauge.Text), "50");
  mana(51.5f);
  EXPECT_TRUE(Active(gauge.ManaIncrease)) << "a whole point plays the effect";
  EXPECT_EQ(TextOf(gauge.Text), "51");
  EXPECT_NEAR(FillOf(gauge.Fill), 0.515f, 1e-5f);
  EXPECT_NEAR(FillOf(gauge.FillCost), 0.515f, 1e-5f);
  EXPECT_EQ(s.p.hud.hub->LastShipMana(), FP(51.5f));
  s.Pass(2);  // 0.75 s of the second
  EXPECT_TRUE(Active(gauge.ManaIncrease));
  s.Pass();
  EXPECT_FALSE(Active(gauge.ManaIncrease)) << "stopped 1 s after the gain";
  // A gain while the effect plays starts its second over.
  mana(52.5f);
  s.Pass(2);
  mana(53.5f);
  s.Pass(2);
  EXPECT_TRUE(Active(gauge.ManaIncrease)) << "1.25 s after the first gain, 0.75 s after the second";
  s.Pass();
  EXPECT_FALSE(Active(gauge.ManaIncrease));

  // Spending drops the gauge at once; the cost fill trails it by 0.1 of the gauge a second.
  mana(11.5f);
  EXPECT_NEAR(FillOf(gauge.Fill), 0.115f, 1e-5f);
  EXPECT_NEAR(FillOf(gauge.FillCost), 0.51f, 1e-5f);
  s.Pass(20);
  EXPECT_NEAR(FillOf(gauge.FillCost), 0.115f, 1e-5f) << "never below the gauge";
  EXPECT_EQ(s.p.hud.hub->LastShipMana(), FP(11.5f));
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
