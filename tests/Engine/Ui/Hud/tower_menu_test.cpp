// The tower menu over the sample's HUD asset, in a drawn game of the sample level: abilities
// frames built by hand for the menu's rules, and the sample's own tower selected for the way a
// real frame reaches it.

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Ui/Hud/TowerMenu.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "platform/analytics/EventLogger.h"
#include "platform/canvas/EventSystem.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"
#include "tests/Engine/Ui/Hud/HudDataTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using Common::FixedPointMath::FP;
using HubTesting::HubPlay;
using Platform::Canvas::Node;
using Platform::Ecs::Entity;
using Simulation::InputEventType;
using Translations = Ui::Hud::HudTranslations;

constexpr Platform::Host::Color NotEnoughColor{1.0f, 0.0f, 0.0f, 1.0f};

// One game of the sample for the whole suite (loading it is the slow part); each test binds its
// own frames, with instance ids no other test uses, so every test starts with a fresh bind.
class TowerMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The suite's language is saved in a folder of its own, not in the user's settings.
    s_folder = std::make_unique<Platform::ScopedDataFolder>();
    Platform::LocalizationManager::SetCurrentLanguage("English");
    s_play = std::make_unique<HubPlay>();
    // The in-game pages come in after the level's intro; the menu takes taps once they are in.
    s_play->hud.tweens.Update(10.0f);
  }
  static void TearDownTestSuite() {
    s_play.reset();
    Translations::Reset();
    s_folder.reset();
  }

  void SetUp() override {
    ASSERT_FALSE(Play().play.host->LoadFailed()) << Play().play.host->LoadError;
    // The level's texts the tests read, in place of the sample's.
    const std::map<std::string, std::string> texts{
        {"t.title", "Arrow"}, {"t.description", "Shoots arrows."},
        {"ui/general/need_gear", "Not enough gold"}, {"ui/ingame/not_enabled", "Not available"},
        {"card/skillunlock", "Unlocks at rank {[NUMBER]}"},
        {"ui/ingame/tower_limit_reached", "No more {[tower]} towers"}, {"card/Archer/display_name", "archer"}};
    HubTesting::WithDataTexts({texts.begin(), texts.end()},
                              [&](const vorn::engine::proto::DataFile& data) { Hub().SetDataTranslationEntries(&data); });
    Play().Frames(1);
    m_gold = Hub().LastPlayerGold();
    ASSERT_GE(m_gold, 0) << "the player frame has come";
  }

  static HubPlay& Play() { return *s_play; }
  static UiManager& Hub() { return *Play().hud.hub; }
  static TowerMenuController& Menu() { return Hub().TowerMenu(); }

  // An instant ability on command-card position `card` (0: the first free button), with an icon
  // the HUD's atlas has.
  Data::AbilityInfo& Ability(const std::string& name, std::int32_t card) {
    Data::AbilityInfo& a = m_abilities.emplace_back();
    a.Id = 9000 + static_cast<std::int32_t>(m_abilities.size());
    a.Name = name;
    a.Type = vorn::engine::proto::Ability::INSTANT;
    a.Proto.set_command_card_index(card);
    a.Proto.set_command_card_icon("btn_blue");
    return a;
  }
  Data::AbilityInfo& Described(const std::string& name, std::int32_t card) {
    Data::AbilityInfo& a = Ability(name, card);
    a.Proto.set_title("t.title");
    a.Proto.set_description("t.description");
    return a;
  }
  Data::AbilityInfo& KeepsMenu(const std::string& name, std::int32_t card) {
    Data::AbilityInfo& a = Ability(name, card);
    a.Proto.set_preserve_menu(true);
    return a;
  }

  // A tower-menu frame of a unit with these abilities, each enabled, shown and costing `cost`.
  Ui::AbilitiesFrame& Frame(const std::vector<const Data::AbilityInfo*>& abilities, FP cost = FP(0),
                            Entity unit = Entity{77, 1}, Platform::Vector3 at = {-300.0f, -150.0f, 0.0f}) {
    auto& frame = *m_frames.emplace_back(std::make_unique<Ui::AbilitiesFrame>(s_nextInstance++, UiManager::AbilityFrameTowerMenu));
    frame.BindingEntity = unit;
    frame.UnitSelection.Center = at;
    for (const Data::AbilityInfo* ability : abilities) {
      frame.Abilities.push_back(ability);
      frame.AbilityCosts.push_back(cost);
      frame.AbilityLocalStates.emplace_back();
      Simulation::AbilityBufferElement state;
      state.Id = ability->Id;
      state.Enabled = true;
      frame.AbilityStates.push_back(state);
    }
    return frame;
  }

  // One hub pass in which the frame exists (none: a pass without it).
  static void Pass(Ui::AbilitiesFrame* frame, int passes = 1) {
    for (int i = 0; i < passes; ++i) {
      if (frame != nullptr) Menu().Update(*frame);
      Play().Frames(1);
    }
  }

  // A tap on a button where it is drawn, through the canvas's events, once the menu has popped
  // open (a second of the HUD's time).
  static void Tap(std::size_t index) {
    Node* button = Menu().ButtonNode(index);
    ASSERT_NE(button, nullptr);
    Play().hud.tweens.Update(1.0f);
    Platform::Canvas::EventSystem events(Play().hud.canvas);
    const Platform::Vector2 at = button->WorldPosition();
    events.PointerDown(0, at);
    events.PointerUp(0, at);
  }

  // A click from the button itself, with no time passing.
  static void Click(std::size_t index) { Menu().ButtonNode(index)->ButtonComponent->Click(); }

  // The local input events queued since the last frame: (type, ability id).
  static std::vector<std::pair<InputEventType, std::int32_t>> Queued() {
    std::vector<std::pair<InputEventType, std::int32_t>> events;
    for (const auto& e : Hub().LocalInput()->QueuedEvents()) events.emplace_back(e.Type, e.AbilityId);
    return events;
  }
  static std::pair<InputEventType, std::int32_t> Use(const Data::AbilityInfo& a) { return {InputEventType::UseAbilityForUnit, a.Id}; }

  static Node& ImageOf(std::size_t index) { return *Menu().ButtonNode(index)->Find("image"); }
  static const Platform::Canvas::UiSprite* Sprite(std::string_view name) { return Hub().AssetLookup().FindSprite(name); }

  static inline std::unique_ptr<Platform::ScopedDataFolder> s_folder;
  static inline std::unique_ptr<HubPlay> s_play;
  static inline std::int32_t s_nextInstance = 100000;
  std::deque<Data::AbilityInfo> m_abilities;
  std::vector<std::unique_ptr<Ui::AbilitiesFrame>> m_frames;
  std::int32_t m_gold = 0;
};

TEST_F(TowerMenuTest, AbilitiesTakeTheirCommandCardButtonsAndTheFirstFreeOneForPositionZero) {
  ASSERT_EQ(Menu().ButtonCount(), 6u) << "the HUD asset's menu has six buttons";
  const auto& a = Ability("A", 0);
  const auto& b = Ability("B", 2);
  const auto& c = Ability("C", 0);
  struct Case {
    std::vector<const Data::AbilityInfo*> Order;
    std::vector<std::vector<std::int32_t>> Buttons;  // frame indices on buttons 1 to 3
    std::vector<std::string> Shown;                   // ability shown on buttons 1 to 3
  };
  const Case cases[] = {
      {{&a, &b, &c}, {{0}, {1}, {2}}, {"A", "B", "C"}},
      // C takes the free button 2 before B asks for it; B joins it and, shown last, wins.
      {{&a, &c, &b}, {{0}, {1, 2}, {}}, {"A", "B", ""}},
  };
  for (const Case& test : cases) {
    auto& frame = Frame(test.Order);
    Pass(&frame);
    ASSERT_TRUE(Menu().IsShowing());
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(Menu().AbilitiesOnButton(i), test.Buttons[i]) << "button " << i + 1;
      const auto* shown = Menu().ShownAbility(i);
      EXPECT_EQ(shown != nullptr ? shown->Name : "", test.Shown[i]) << "button " << i + 1;
      EXPECT_EQ(Menu().ButtonNode(i)->ActiveSelf(), !test.Shown[i].empty()) << "button " << i + 1;
    }
    // Hiding the last of a shared button's abilities shows the one before it.
    if (test.Buttons[1].size() == 2) {
      frame.AbilityStates[2].Hide = true;
      Pass(&frame);
      EXPECT_EQ(Menu().ShownAbility(1)->Name, "C");
      frame.AbilityStates[1].Hide = true;
      Pass(&frame);
      EXPECT_EQ(Menu().ShownAbility(1), nullptr);
      EXPECT_FALSE(Menu().ButtonNode(1)->ActiveSelf()) << "nothing to show: the button hides";
    }
  }
}

TEST_F(TowerMenuTest, AbilitiesWithoutAButtonAreLoggedAndLeftOut) {
  Platform::CapturingLogSink log;
  const auto& far = Ability("Far", 7);
  std::vector<const Data::AbilityInfo*> many{&far};
  for (int i = 0; i < 7; ++i) many.push_back(&Ability("Free" + std::to_string(i), 0));
  Pass(&Frame(many));
  const auto warnings = log.Messages(Platform::LogLevel::Warning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Ability Far has an invalid command card index: 6"), warnings.end());
  // Six free abilities fill the six buttons; the seventh has none.
  EXPECT_NE(std::find_if(warnings.begin(), warnings.end(),
                         [](const std::string& w) { return w.rfind("Not enough menu buttons for abilities of unit ", 0) == 0; }),
            warnings.end());
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(Menu().ShownAbility(i)->Name, "Free" + std::to_string(i));
}

TEST_F(TowerMenuTest, ATapIsSentWhenTheGoldCoversTheCostAndShakesTheButtonWhenItDoesNot) {
  const auto& build = Ability("Build", 1);
  // One gold short.
  auto& expensive = Frame({&build}, FP(m_gold + 1));
  Pass(&expensive);
  Node& cost = *Menu().ButtonNode(0)->Find("text_cost");
  EXPECT_TRUE(cost.ActiveSelf());
  EXPECT_EQ(cost.TextComponent->Value, std::to_string(m_gold + 1));
  EXPECT_EQ(cost.TextComponent->Style.Color, NotEnoughColor);
  const Platform::Vector2 rest = Menu().ButtonNode(0)->LocalPosition();
  Tap(0);
  EXPECT_TRUE(Queued().empty()) << "nothing is sent";
  EXPECT_EQ(Hub().LastNotification(), "Not enough gold");
  Play().hud.tweens.Update(0.05f);
  EXPECT_NE(Menu().ButtonNode(0)->LocalPosition(), rest) << "the button shakes";
  Play().hud.tweens.Update(2.0f);
  EXPECT_EQ(Menu().ButtonNode(0)->LocalPosition(), rest) << "and comes back to rest";
  // Exactly enough.
  auto& affordable = Frame({&build}, FP(m_gold));
  Pass(&affordable, TowerMenuController::QuickRepeatPasses);
  EXPECT_NE(cost.TextComponent->Style.Color, NotEnoughColor);
  Tap(0);
  ASSERT_EQ(Queued(), (std::vector{Use(build)}));
  EXPECT_EQ(Hub().LocalInput()->QueuedEvents().front().AbilityEntity, (Entity{77, 1}));
}

TEST_F(TowerMenuTest, AConfirmedAbilityNeedsTwoTapsAndShowsItsConfirmationIconBetween) {
  auto& sell = Ability("Sell", 4);
  sell.Proto.set_command_card_confirm_icon("btn_red");
  auto& frame = Frame({&sell});
  Pass(&frame, TowerMenuController::QuickRepeatPasses);
  EXPECT_EQ(ImageOf(3).ImageComponent->Sprite.get(), Sprite("btn_blue"));
  Tap(3);
  EXPECT_TRUE(Queued().empty()) << "the first tap only asks";
  Pass(&frame);
  EXPECT_EQ(ImageOf(3).ImageComponent->Sprite.get(), Sprite("btn_red"));
  Tap(3);
  EXPECT_EQ(Queued(), (std::vector{Use(sell)}));
  // A new bind asks again.
  auto& again = Frame({&sell});
  Pass(&again, TowerMenuController::QuickRepeatPasses);
  EXPECT_EQ(ImageOf(3).ImageComponent->Sprite.get(), Sprite("btn_blue"));
  Tap(3);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(TowerMenuTest, AQuickSecondTapIsReplayedOnceTheGapHasPassedUnlessTheMenuChanged) {
  const auto& up = Ability("Up", 1);
  const auto& other = Ability("Other", 1);
  enum class Change { None, Closed, OtherUnit, OtherAbility };
  for (const Change change : {Change::None, Change::Closed, Change::OtherUnit, Change::OtherAbility}) {
    SCOPED_TRACE(static_cast<int>(change));
    auto& frame = Frame({&up});
    Pass(&frame, TowerMenuController::QuickRepeatPasses);
    Tap(0);
    ASSERT_EQ(Queued(), (std::vector{Use(up)}));
    Pass(&frame, 2);
    Tap(0);
    EXPECT_TRUE(Queued().empty()) << "two passes after the last: held back";
    Ui::AbilitiesFrame* next = &frame;
    if (change == Change::Closed) next = nullptr;
    if (change == Change::OtherUnit) next = &Frame({&up}, FP(0), Entity{78, 1});
    if (change == Change::OtherAbility) next = &Frame({&other});
    if (next != nullptr) Menu().Update(*next);
    Play().Frames(1);
    EXPECT_TRUE(Queued().empty()) << "one pass later";
    if (next != nullptr) Menu().Update(*next);
    Play().hud.hub->LateUpdate();  // the second pass, read before the game takes the events
    if (change == Change::None) {
      EXPECT_EQ(Queued(), (std::vector{Use(up)})) << "replayed two passes later";
    } else {
      EXPECT_TRUE(Queued().empty()) << "dropped";
    }
    Play().Frames(1);
  }
}

TEST_F(TowerMenuTest, AnAbilityThatKeepsTheMenuOpenLocksItsButtonForAQuarterSecond) {
  const auto& enhance = KeepsMenu("Enhance", 1);
  auto& free = KeepsMenu("Free", 2);
  free.AbilityTags = {"no_default_cooldown"};
  auto& max = KeepsMenu("Maxed", 3);
  max.Proto.set_command_card_display_text("MAX");
  auto& frame = Frame({&enhance, &free, &max});
  Pass(&frame, TowerMenuController::QuickRepeatPasses);
  Node& fill = *Menu().ButtonNode(0)->Find("image/cooldown");
  Click(0);
  ASSERT_EQ(Queued(), (std::vector{Use(enhance)}));
  EXPECT_FLOAT_EQ(Menu().ButtonLock(0), 0.25f);
  Pass(&frame);
  EXPECT_FLOAT_EQ(fill.ImageComponent->FillAmount, 1.0f) << "full right after the tap";
  Play().hud.tweens.Update(0.125f);
  Pass(&frame, TowerMenuController::QuickRepeatPasses);
  EXPECT_NEAR(fill.ImageComponent->FillAmount, 0.5f, 1e-5f);
  Click(0);
  EXPECT_TRUE(Queued().empty()) << "locked";
  Play().hud.tweens.Update(0.125f);
  Pass(&frame);
  EXPECT_EQ(Menu().ButtonLock(0), 0.0f);
  EXPECT_EQ(fill.ImageComponent->FillAmount, 0.0f) << "back to the ability's own cooldown";
  Click(0);
  EXPECT_EQ(Queued(), (std::vector{Use(enhance)}));
  // Neither the tag nor a maxed-out ability locks.
  for (const std::size_t i : {std::size_t{1}, std::size_t{2}}) {
    Pass(&frame, TowerMenuController::QuickRepeatPasses);
    Click(i);
    EXPECT_EQ(Queued().size(), 1u);
    EXPECT_EQ(Menu().ButtonLock(i), 0.0f) << "button " << i + 1;
  }
}

TEST_F(TowerMenuTest, TheFreeFourthButtonOpensTheHelpPopUps) {
  const auto& left = Described("L", 1);
  const auto& right = Described("R", 2);
  const auto& plain = Ability("P", 3);
  auto& frame = Frame({&left, &right, &plain});
  Pass(&frame, TowerMenuController::QuickRepeatPasses);
  ASSERT_TRUE(Menu().IsInfoButton(3));
  EXPECT_TRUE(Menu().ButtonNode(3)->ActiveSelf());
  EXPECT_EQ(ImageOf(3).ImageComponent->Sprite.get(), Sprite("icon_ingame_towerslot_info"));
  Node& info = *Hub().Asset().Find("WorldUi/InGameObjectsLayer/TowerPopup/InfoPopup");
  EXPECT_FALSE(info.ActiveSelf());
  Tap(3);
  EXPECT_TRUE(Queued().empty());
  EXPECT_TRUE(Menu().IsShowingInfo());
  Pass(&frame);
  EXPECT_TRUE(info.ActiveSelf());
  Node* popup = Hub().Asset().Find("WorldUi/InGameObjectsLayer/TowerPopup/InfoPopup/Slot2/InfoPopup_left");
  ASSERT_NE(popup, nullptr) << "the left pop-up sits in slot 2 for a menu in the middle half";
  EXPECT_TRUE(popup->ActiveSelf());
  EXPECT_EQ(popup->Find("text_title")->TextComponent->Value, "Arrow");
  EXPECT_EQ(popup->Find("text_content")->TextComponent->Value, "Shoots arrows.");
  Tap(3);
  EXPECT_FALSE(Menu().IsShowingInfo());
  EXPECT_FALSE(info.ActiveSelf());
  // An ability on button 4 leaves no info button.
  const auto& fourth = Ability("F", 4);
  Pass(&Frame({&left, &fourth}));
  EXPECT_FALSE(Menu().IsInfoButton(3));
  EXPECT_EQ(Menu().ShownAbility(3)->Name, "F");
}

TEST_F(TowerMenuTest, AMenuOfFewerThanFourButtonsHasNoInfoButton) {
  HubTesting::Hud small;
  for (const char* name : {"btn_4", "btn_5", "btn_6"})
    small.canvas.Destroy(small.At(std::string("WorldUi/InGameObjectsLayer/TowerPopup/") + name));
  TowerMenuController menu(*small.hub);
  ASSERT_EQ(menu.ButtonCount(), 3u);
  auto& frame = Frame({&Described("L", 1), &Described("R", 2), &Described("M", 3)});
  for (int pass = 0; pass < 2; ++pass) {
    menu.Update(frame);
    menu.FinishUpdate();
  }
  EXPECT_TRUE(menu.IsShowing());
  EXPECT_FALSE(menu.IsInfoButton(3));
  EXPECT_EQ(menu.ShownAbility(2)->Name, "M");
  menu.OnButtonClick(3);  // no such button
  EXPECT_FALSE(menu.IsShowingInfo());
}

TEST_F(TowerMenuTest, PriceAndCounterBadgesTakeTheAffinitysSpriteOrStayHidden) {
  const auto& build = Ability("Build", 1);
  Simulation::TowerBuildLimitSystem::BuildLimit limit{1, 6, "Archer"};
  struct Case {
    std::int32_t Affinity;
    const char* Price;    // sprite of the price badge; null: hidden
    const char* Counter;  // sprite of the counter's badge; null: hidden
  };
  for (const Case& test : {Case{2, "icon_towerslot_price_red", "icon_towerslot_affinity_red"}, Case{0, nullptr, nullptr},
                           Case{7, nullptr, nullptr}}) {
    SCOPED_TRACE(test.Affinity);
    auto& frame = Frame({&build}, FP(5));
    frame.AbilityLocalStates[0].AffinityIndex = test.Affinity;
    frame.AbilityLocalStates[0].BuildLimit = &limit;
    Node& price = *Menu().ButtonNode(0)->Find("slot_price");
    Node& badge = *Menu().ButtonNode(0)->Find("affinity");
    // The set-up pass, then a refresh: both agree.
    for (int pass = 0; pass < 2; ++pass) {
      Pass(&frame);
      EXPECT_EQ(price.ActiveSelf(), test.Price != nullptr) << "pass " << pass;
      EXPECT_EQ(badge.ActiveSelf(), test.Counter != nullptr) << "pass " << pass;
      if (test.Price != nullptr) {
        EXPECT_EQ(price.ImageComponent->Sprite.get(), Sprite(test.Price));
      }
      if (test.Counter != nullptr) {
        EXPECT_EQ(badge.ImageComponent->Sprite.get(), Sprite(test.Counter));
      }
      EXPECT_EQ(Menu().ButtonNode(0)->Find("text_counter")->TextComponent->Value, "5");
    }
  }
}

TEST_F(TowerMenuTest, TheTutorialHandPointsAtOneAbilityAndTheBlockLeavesOnlyItWorking) {
  const auto& first = Described("First", 1);
  const auto& pointed = Described("Pointed", 3);
  const Entity unit{77, 1};
  Hub().ShowTowerMenuHelper(unit, pointed.Id);
  Hub().BlockTowerMenu(true);
  auto& frame = Frame({&first, &pointed}, FP(0), unit);
  Pass(&frame, TowerMenuController::QuickRepeatPasses);
  Node& hand = *Menu().PointerNode(2);
  EXPECT_TRUE(hand.ActiveSelf());
  EXPECT_EQ(hand.Transform.LocalScale.x, -1.0f) << "mirrored on position 3";
  EXPECT_FALSE(Menu().PointerNode(0)->ActiveSelf());
  EXPECT_FALSE(Menu().IsInfoButton(3)) << "no info button while the hand points on this unit";
  Tap(0);
  EXPECT_TRUE(Queued().empty()) << "blocked";
  Tap(2);
  EXPECT_EQ(Queued(), (std::vector{Use(pointed)}));
  // The hand goes with the helper; the block with its switch.
  Hub().HideTowerMenuHelper();
  Hub().BlockTowerMenu(false);
  Pass(&frame, TowerMenuController::QuickRepeatPasses);
  Play().hud.tweens.Update(1.0f);
  EXPECT_FALSE(hand.ActiveSelf());
  Tap(0);
  EXPECT_EQ(Queued(), (std::vector{Use(first)}));
}

TEST_F(TowerMenuTest, APopUpSitsInTheSlotOfItsSideAndTheMenusScreenQuarter) {
  const auto& left = Described("L", 1);
  const auto& right = Described("R", 2);
  const auto& up = Described("U", 5);
  // The flat camera puts world x at screen x 667 + x, world y at screen y 375 + y.
  struct Case {
    std::vector<const Data::AbilityInfo*> Abilities;
    float ScreenX, ScreenY;
    std::map<std::string, std::string> Slots;  // pop-up to slot
  };
  const Case cases[] = {
      {{&left, &right}, 0.2f, 0.5f, {{"InfoPopup_left", "Slot3"}, {"InfoPopup_right", "Slot4"}}},
      {{&left, &right}, 0.5f, 0.5f, {{"InfoPopup_left", "Slot2"}, {"InfoPopup_right", "Slot3"}}},
      {{&left, &right}, 0.8f, 0.5f, {{"InfoPopup_left", "Slot1"}, {"InfoPopup_right", "Slot2"}}},
      {{&left}, 0.2f, 0.5f, {{"InfoPopup_left", "Slot3"}}},
      {{&left}, 0.8f, 0.5f, {{"InfoPopup_left", "Slot2"}}},
      {{&right}, 0.8f, 0.5f, {{"InfoPopup_right", "Slot2"}}},
      {{&right}, 0.5f, 0.5f, {{"InfoPopup_right", "Slot3"}}},
      {{&left, &up}, 0.5f, 0.6f, {{"InfoPopup_up", "Slot6"}}},
      {{&left, &up}, 0.5f, 0.4f, {{"InfoPopup_up", "Slot5"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << test.Abilities.size() << " at " << test.ScreenX << ", " << test.ScreenY);
    auto& frame = Frame(test.Abilities, FP(0), Entity{77, 1}, {test.ScreenX * 1334.0f - 667.0f, test.ScreenY * 750.0f - 375.0f, 0.0f});
    Pass(&frame);
    ASSERT_TRUE(Menu().IsInfoButton(3));
    Click(3);
    Pass(&frame);
    for (const auto& [popup, slot] : test.Slots) {
      Node* node = Hub().Asset().Find("WorldUi/InGameObjectsLayer/TowerPopup/InfoPopup/" + slot + "/" + popup);
      EXPECT_TRUE(node != nullptr && node->ActiveSelf()) << popup << " in " << slot;
    }
  }
}

TEST_F(TowerMenuTest, TheMenuClosesOnceInTheFirstPassWithoutItsFrame) {
  const auto& a = Ability("A", 1);
  auto& frame = Frame({&a});
  Pass(&frame);
  Node& menu = *Hub().Asset().Reference("m_towerPopup");
  Play().hud.tweens.Update(1.0f);
  EXPECT_TRUE(menu.ActiveSelf());
  Pass(nullptr);
  EXPECT_FALSE(Menu().IsShowing());
  Play().hud.tweens.Update(1.0f);
  EXPECT_FALSE(menu.ActiveSelf()) << "the close animation hides it";
  // Passes after that play nothing more: a menu switched on again stays on.
  menu.SetActive(true);
  Pass(nullptr, 3);
  Play().hud.tweens.Update(1.0f);
  EXPECT_TRUE(menu.ActiveSelf());
  menu.SetActive(false);
  // A tap on the closed menu does nothing.
  Menu().OnButtonClick(0);
  EXPECT_TRUE(Queued().empty());
  // The same frame again stays closed; after a change of worlds, whose UI state counts its ids
  // from 1 again, a frame with the old id and revision is a new one and opens the menu.
  Pass(&frame);
  EXPECT_FALSE(Menu().IsShowing());
  auto* world = &Play().play.host->Game()->World();
  Hub().SetWorld(nullptr);
  Hub().SetWorld(world);
  Pass(&frame);
  EXPECT_TRUE(Menu().IsShowing());
}

TEST_F(TowerMenuTest, TapsThatCannotBeServedSayWhy) {
  const auto& archer = Ability("Archer", 1);
  auto& locked = Ability("Locked", 2);
  locked.LockType = 1;
  const auto& closed = Ability("Closed", 3);
  Simulation::TowerBuildLimitSystem::BuildLimit full{6, 6, "Archer"};
  auto& frame = Frame({&archer, &locked, &closed});
  frame.AbilityLocalStates[0].BuildLimit = &full;
  frame.AbilityStates[1].Enabled = false;
  frame.AbilityStates[2].Enabled = false;
  Pass(&frame, TowerMenuController::QuickRepeatPasses);
  Node& counter = *Menu().ButtonNode(0)->Find("text_counter");
  EXPECT_TRUE(counter.ActiveSelf());
  EXPECT_EQ(counter.TextComponent->Value, "0");
  EXPECT_EQ(counter.TextComponent->Style.Color, NotEnoughColor);
  EXPECT_EQ(ImageOf(1).ImageComponent->Color, UiManager::ButtonDisableColor);
  const std::pair<std::size_t, std::string> cases[] = {
      {0, "No more archer towers"}, {1, "Unlocks at rank 2"}, {2, "Not available"}};
  for (const auto& [button, text] : cases) {
    Tap(button);
    EXPECT_EQ(Hub().LastNotification(), text);
    EXPECT_TRUE(Queued().empty());
  }
}

TEST_F(TowerMenuTest, AnAcceptedBuildIsReportedWithTheWordsOfItsName) {
  const auto& morph = Ability("TowerMorph Archer L3", 1);
  const auto& enhance = KeepsMenu("Tower Archer Enhance Fire L2", 2);
  const auto& shortEnhance = KeepsMenu("Tower Archer Enhance Fire", 3);
  const auto& plain = Ability("Sell", 5);
  std::vector<Platform::AnalyticsReport> reports;
  const auto previous = Platform::EventLogger::SetSink([&reports](const Platform::AnalyticsReport& r) { reports.push_back(r); });
  const bool logDev = Platform::EventLogger::LogDevEvents;
  Platform::EventLogger::LogDevEvents = true;
  // A location of halves: 2.25 rounds to 2.2 and 0.75 to 0.8 (to even).
  auto& frame = Frame({&morph, &enhance, &shortEnhance, &plain});
  frame.EntityPosition = {FP(2.25), FP(0), FP(0.75)};
  Pass(&frame, TowerMenuController::QuickRepeatPasses);
  using Params = std::map<std::string, Platform::AnalyticsValue>;
  const std::int64_t wave = Hub().CurrentWaveId();
  const std::string stage = Hub().Level();
  const std::pair<std::size_t, std::vector<Params>> cases[] = {
      {0, {{{"Wave", wave}, {"Stage", stage}, {"Tower", std::string("Archer")}, {"Rank", std::int64_t{3}}, {"Location", std::string("(2.2, 0.8)")}}}},
      {1, {{{"Wave", wave}, {"Stage", stage}, {"Tower", std::string("Archer")}, {"Enhancement", std::string("Fire")}, {"Rank", std::int64_t{2}}, {"Location", std::string("(2.2, 0.8)")}}}},
      {2, {{{"Wave", wave}, {"Stage", stage}, {"Tower", std::string("Archer")}, {"Enhancement", std::string("Fire")}, {"Rank", std::int64_t{0}}, {"Location", std::string("(2.2, 0.8)")}}}},
      {4, {}},
  };
  for (const auto& [button, expected] : cases) {
    reports.clear();
    Pass(&frame, TowerMenuController::QuickRepeatPasses);
    Play().hud.tweens.Update(1.0f);
    Tap(button);
    ASSERT_EQ(Queued().size(), 1u) << "button " << button + 1;
    ASSERT_EQ(reports.size(), expected.size()) << "button " << button + 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(reports[i].Name, "Build Tower");
      EXPECT_EQ(reports[i].Parameters, expected[i]) << "button " << button + 1;
    }
  }
  // Developer events off: nothing is reported.
  Platform::EventLogger::LogDevEvents = false;
  reports.clear();
  Pass(&frame, TowerMenuController::QuickRepeatPasses);
  Tap(0);
  EXPECT_TRUE(reports.empty());
  Platform::EventLogger::LogDevEvents = logDev;
  Platform::EventLogger::SetSink(previous);
}

// The sample's arrow tower in a game of its own: selected, its menu opens with its abilities on
// the buttons of their command-card positions, and selling it from there ends the menu with the tower.
TEST(TowerMenuInAGame, TheSelectedTowerShowsItsMenuAndSellsFromIt) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  p.Frames(1);
  auto& entities = p.play.host->Game()->World().SimulationWorld().EntityManager();
  Entity tower;
  const Simulation::SharedData& level = p.play.host->Game()->Level();
  for (const Entity e : entities.CreateEntityQuery<Simulation::Components::UnitComponent>().ToEntityArray()) {
    const auto& unit = entities.GetComponentData<Simulation::Components::UnitComponent>(e);
    const Data::UnitInfo* info = level.UnitTypeData->Find(unit.TypeId());
    if (unit.PlayerId == 1 && info != nullptr && info->Name == "ArrowTower") tower = e;
  }
  ASSERT_FALSE(tower.IsNull()) << "the sample places an arrow tower for player 1";
  p.hud.hub->OnUnitSelected(tower);
  // The selection is recorded, applied at the next admitted tick and shown in the pass after.
  TowerMenuController& menu = p.hud.hub->TowerMenu();
  for (int i = 0; i < 30 && !menu.IsShowing(); ++i) p.Frames(1);
  ASSERT_TRUE(menu.IsShowing()) << "the tower's type binds the menu to its selection";
  EXPECT_EQ(menu.BoundEntity(), tower);
  ASSERT_NE(menu.ShownAbility(3), nullptr);
  EXPECT_EQ(menu.ShownAbility(3)->Name, "SellTower");
  EXPECT_EQ(menu.ButtonNode(3)->Find("image")->ImageComponent->Sprite.get(), p.hud.hub->AssetLookup().FindSprite("icon_sell"));
  EXPECT_TRUE(menu.ButtonNode(3)->ActiveSelf());
  // The arrow tower's upgrade takes button 1; the others stay hidden.
  ASSERT_NE(menu.ShownAbility(0), nullptr);
  EXPECT_EQ(menu.ShownAbility(0)->Name, "TowerMorph ArrowTower L2");
  for (std::size_t i : {1u, 2u, 4u, 5u}) EXPECT_FALSE(menu.ButtonNode(i)->ActiveSelf()) << "button " << i + 1;
  // Tapped (twice when its confirmation icon is found), the sale is queued and the tower goes.
  const std::int32_t sell = menu.ShownAbility(3)->Id;
  bool queued = false;
  for (int tap = 0; tap < 2 && !queued; ++tap) {
    p.Frames(TowerMenuController::QuickRepeatPasses);
    menu.OnButtonClick(3);
    for (const auto& e : p.hud.hub->LocalInput()->QueuedEvents())
      queued = queued || (e.Type == InputEventType::UseAbilityForUnit && e.AbilityId == sell && e.AbilityEntity == tower);
  }
  ASSERT_TRUE(queued);
  for (int i = 0; i < 120 && menu.IsShowing(); ++i) p.Frames(1);
  EXPECT_FALSE(menu.IsShowing()) << "the sold tower's menu closes";

  // The sale gives the slot back: an empty slot of the player's where the tower stood, whose
  // menu builds again.
  EXPECT_FALSE(entities.Exists(tower)) << "the tower is gone";
  const auto position = [&entities](Entity e) { return entities.GetComponentData<Simulation::Components::PositionComponent>(e).Value; };
  Entity slot;
  for (const Entity e : entities.CreateEntityQuery<Simulation::Components::UnitComponent>().ToEntityArray()) {
    const auto& unit = entities.GetComponentData<Simulation::Components::UnitComponent>(e);
    const Data::UnitInfo* info = level.UnitTypeData->Find(unit.TypeId());
    if (unit.PlayerId == 1 && info != nullptr && info->Name == "Tower Slot" && position(e).x == FP(24) && position(e).z == FP(11)) slot = e;
  }
  ASSERT_FALSE(slot.IsNull()) << "an empty slot stands where the tower stood";
  p.hud.hub->OnUnitSelected(slot);
  for (int i = 0; i < 30 && !menu.IsShowing(); ++i) p.Frames(1);
  ASSERT_TRUE(menu.IsShowing());
  EXPECT_EQ(menu.BoundEntity(), slot);
  ASSERT_NE(menu.ShownAbility(0), nullptr);
  EXPECT_EQ(menu.ShownAbility(0)->Name, "TowerMorph ArrowTower L1");
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
