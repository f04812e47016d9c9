// The hero status slots, the hero skill button and the upgrade marker: hand-built frames over the
// sample's HUD asset (a small world of component values behind them), the hub's pass counter and
// local input from a drawn game of the sample where a behaviour needs them, and the level's own
// frames and scripts end to end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Host/Input/LocalInputSystem.h"
#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/LevelScriptHost.h"
#include "Engine/Scripting/Lua/LuaScriptingEngine.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Ui/Hud/HeroStatus.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "Engine/Ui/Hud/UpgradableAbilityUi.h"
#include "tests/Engine/Ui/Hud/HubTesting.h"

namespace VORN::Engine::QVBridge {
namespace {

using namespace HubTesting;
using Common::FixedPointMath::FP;
using Platform::Ecs::Entity;
using Simulation::InputEventType;
namespace Components = Simulation::Components;

// Units as component values only: what a unit status frame reads of its unit.
class SmallWorld {
 public:
  // The defaults describe a living hero with full health, no shield and half its mana, so
  // world.Add({}) serves the tests that do not care about the numbers.
  struct Stats {
    int Health = 100, MaxHealth = 100, Shield = 0, MaxShield = 0, Mana = 50, MaxMana = 100;
  };

  // Adds the four components that the frame's DataView looks up, and a SelectableComponent so that
  // SetSelected has a value to replace. Nothing else of a unit exists here, so a frame that needs
  // more has to get it from the test.
  Entity Add(const Stats& s) {
    const Entity e = entities.CreateEntity();
    Components::UnitStatsComponent stats;
    stats.EntityState = Components::EntityState::Normal;
    entities.AddComponentData(e, stats);
    Components::UnitHealthComponent health;
    health.MaxHealth = FP(s.MaxHealth);
    health.SetCurHealth(FP(s.Health));
    entities.AddComponentData(e, health);
    Components::UnitShieldComponent shield;
    shield.MaxShield = FP(s.MaxShield);
    shield.SetCurShield(FP(s.Shield));
    entities.AddComponentData(e, shield);
    Components::UnitManaComponent mana;
    mana.MaxMana = FP(s.MaxMana);
    mana.SetCurMana(FP(s.Mana));
    entities.AddComponentData(e, mana);
    entities.AddComponentData(e, Simulation::SelectableComponent{});
    return e;
  }
  // MarkDeath's result is what gets stored; the copy read out here is not the component itself.
  // Only the stats component changes: the health component keeps its old value, which the respawn
  // test relies on. Passing false brings the unit back.
  void SetDead(Entity e, bool dead) {
    auto stats = entities.GetComponentData<Components::UnitStatsComponent>(e);
    entities.SetComponentData(e, stats.MarkDeath(dead));
  }
  void SetSelected(Entity e, bool selected) {
    entities.SetComponentData(e, Simulation::SelectableComponent{selected ? Simulation::SelectableState::Selected
                                                                          : Simulation::SelectableState::Unselected});
  }
  // A hero status frame (TypeId 3) of the unit in slot `slotKey`.
  std::unique_ptr<Ui::UnitStatusFrame> Frame(std::int32_t instanceId, Entity unit, std::int32_t slotKey, const Data::UnitInfo* info) {
    // The instance id and the slot key are separate numbers: the id names the frame, the key picks
    // the hero slot. Tests give them different values where a mix-up should show.
    auto frame = std::make_unique<Ui::UnitStatusFrame>(instanceId, UiManager::UnitStatusTypeHero);
    frame->UiSlotKey = slotKey;
    frame->BoundEntity = unit;
    frame->UnitEntity = unit;
    frame->UnitCount = 1;
    // The frame keeps a raw pointer to this world's entities, and another to the unit type in
    // Info, so both must outlive the frame.
    frame->EntityManager = &entities;
    frame->Info = info;
    // Without this first refresh the frame would be handed out with an unset DataView. Later
    // changes to components are followed by another Refresh, as HeroPasses::Pass does.
    Refresh(*frame);
    return frame;
  }
  // What the UI state system does once a rendered frame: the views read the components again.
  void Refresh(Ui::UnitStatusFrame& frame) {
    frame.DataView = Ui::SimulationDataView{entities.GetComponentLookup<Components::UnitStatsComponent>(true),
                                            entities.GetComponentLookup<Components::UnitHealthComponent>(true),
                                            entities.GetComponentLookup<Components::UnitManaComponent>(true),
                                            entities.GetComponentLookup<Components::UnitShieldComponent>(true)};
    ++frame.DataVersion;
  }

  // Owned here and pointed to by the frames made above, so tests declare the world before their
  // frames.
  Platform::Ecs::EntityManager entities;
};

// A unit type as the catalog holds it.
struct UnitType {
  // The icon and affinity are set before the UnitInfo is built from proto, so it is constructed
  // from the finished message.
  UnitType(const std::string& name, std::int32_t affinity, const std::string& icon = "coin") {
    proto.set_ingame_icon(icon);
    proto.set_affinity_index(affinity);
    info = std::make_unique<Data::UnitInfo>(name, proto);
  }
  vorn::engine::proto::Unit proto;
  std::unique_ptr<Data::UnitInfo> info;
};

// The defaults make an instant skill cast by hand. IsTowerUpgrade is worked out last, from the
// filled record: in the marker test the abilities differ only in id and name, so it is the name
// that separates upgrades from the rest.
Data::AbilityInfo Ability(std::int32_t id, const std::string& name, std::int32_t manaCost,
                          vorn::engine::proto::Ability::CastType cast = vorn::engine::proto::Ability::MANUAL,
                          vorn::engine::proto::Ability::AbilityType type = vorn::engine::proto::Ability::INSTANT) {
  Data::AbilityInfo ability;
  ability.Id = id;
  ability.Name = name;
  ability.ManaCost = manaCost;
  ability.CastType = cast;
  ability.Type = type;
  ability.IsTowerUpgrade = ability.CheckIsTowerUpgrade();
  return ability;
}

// By default the ability is enabled and visible, so a test names only the flag it wants to turn.
Simulation::AbilityBufferElement State(Simulation::AbilityStage stage, bool enabled = true, bool hide = false) {
  Simulation::AbilityBufferElement state;
  state.Stage = stage;
  state.Enabled = enabled;
  state.Hide = hide;
  return state;
}

// A hero's abilities frame (TypeId 2), or a tower's (TypeId 3), with one cost per ability.
std::unique_ptr<Ui::AbilitiesFrame> Abilities(std::int32_t instanceId, std::int32_t typeId, Entity unit,
                                              std::vector<const Data::AbilityInfo*> abilities,
                                              std::vector<Simulation::AbilityBufferElement> states, int mana = 100) {
  // The frame's lists run in parallel, with index i of each describing the same ability. The
  // caller must pass as many states as abilities; costs and local states are sized here. The slot
  // key is 1, and a test that wants another slot changes it afterwards.
  auto frame = std::make_unique<Ui::AbilitiesFrame>(instanceId, typeId);
  frame->UiSlotKey = 1;
  frame->BindingEntity = unit;
  frame->Abilities = std::move(abilities);
  frame->AbilityStates = std::move(states);
  // The size comes from the frame's own list because the parameter has been moved from by now.
  // Costs start at 0; the marker test overwrites them with gold prices.
  frame->AbilityCosts.assign(frame->Abilities.size(), FP(0));
  frame->AbilityLocalStates.resize(frame->Abilities.size());
  frame->UnitMana.MaxMana = FP(100);
  frame->UnitMana.SetCurMana(FP(mana));
  return frame;
}

// Looks at the node's own flag and not at its parents, and a missing node counts as inactive.
// Where the node's presence matters, the tests check it separately.
bool Active(const Platform::Canvas::NodeHandle& node) { return node && node->ActiveSelf(); }
std::string Text(const Platform::Canvas::NodeHandle& node) { return node && node->TextComponent ? node->TextComponent->Value : "<none>"; }
// A missing image gives -9, far outside the range 0 to 1 of a fill, so a comparison with an
// expected fill fails instead of passing by chance.
float FillOf(const Platform::Canvas::NodeHandle& node) { return node && node->ImageComponent ? node->ImageComponent->FillAmount : -9.0f; }

// The local input events queued since `from`.
std::vector<Simulation::InputEvent> EventsSince(const Host::LocalInputSystem& local, std::size_t from) {
  // The start is clamped to the queue's length, so a queue that became shorter since the count was
  // taken gives an empty result and not an iterator past the end. The events are copied out and
  // stay valid when the queue changes.
  const auto& queued = local.QueuedEvents();
  return {queued.begin() + static_cast<std::ptrdiff_t>(std::min(from, queued.size())), queued.end()};
}

// ---- Slots, portraits, badges and fills ----

TEST(HeroStatusSlots, EachKeyGetsASlotBelowTheLastWithItsPortraitAndAffinityBadge) {
  Hud hud;
  SmallWorld world;
  HeroStatusUi& heroes = hud.hub->HeroStatus();
  EXPECT_FALSE(hud.asset->Reference("m_hero")->ActiveSelf()) << "the slot template is hidden";
  struct Case {
    std::int32_t affinity;
    const char* badge;  // none: hidden
  };
  // Affinities 1 and 6 still have a badge, while 0, 7 and the negative value hide it. The hidden
  // cases guard against an index being used outside the badge list.
  const Case cases[] = {{0, nullptr}, {1, "icon_affinity_brown"}, {3, "icon_affinity_blue"}, {6, "icon_affinity_purple"},
                        {7, nullptr}, {-2, nullptr}};
  std::vector<UnitType> types;
  // Reserving keeps the elements where they are while the vector grows: each info was constructed
  // from the proto member inside its own element, and the frames hold pointers to the infos.
  types.reserve(std::size(cases));
  std::vector<std::unique_ptr<Ui::UnitStatusFrame>> frames;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    types.emplace_back("Hero " + std::to_string(i), cases[i].affinity);
    // Instance ids start at 10 and slot keys at 1, so the third hero has id 12 and key 3. A lookup
    // that used the id in place of the key would find no slot.
    frames.push_back(world.Frame(static_cast<std::int32_t>(10 + i), world.Add({}), static_cast<std::int32_t>(i + 1), types.back().info.get()));
    heroes.Update(*frames.back());
  }
  ASSERT_EQ(heroes.SlotCount(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const OneHeroStatusUi& slot = heroes.SlotAt(i);
    SCOPED_TRACE("affinity " + std::to_string(cases[i].affinity));
    EXPECT_EQ(slot.UiSlotKey(), static_cast<std::int32_t>(i + 1));
    EXPECT_TRUE(slot.Bound());
    EXPECT_TRUE(slot.Slot()->ActiveSelf());
    ASSERT_NE(slot.Affinity(), nullptr);
    EXPECT_EQ(slot.Affinity()->ActiveSelf(), cases[i].badge != nullptr);
    if (cases[i].badge != nullptr) {
      EXPECT_EQ(slot.Affinity()->ImageComponent->Sprite->Name, cases[i].badge);
    }
    ASSERT_TRUE(slot.Hero().Image->ImageComponent->Sprite);
    EXPECT_EQ(slot.Hero().Image->ImageComponent->Sprite->Name, "coin");
    EXPECT_FALSE(Active(slot.Hero().MaskCD));
    EXPECT_FALSE(Active(slot.Hero().TextCD));
    if (i > 0) {
      // Slots are stacked downwards, so the previous slot's y is the larger one. The step is the
      // height of the hidden template plus SlotSpacing; the first slot has no predecessor to
      // compare with.
      EXPECT_FLOAT_EQ(heroes.SlotAt(i - 1).Slot()->Transform.AnchoredPosition.y - slot.Slot()->Transform.AnchoredPosition.y,
                      hud.asset->Reference("m_hero")->LocalRect().Height + HeroStatusUi::SlotSpacing);
    }
  }
  // A later frame of a key goes to its slot.
  auto again = world.Frame(99, world.Add({}), 3, types[0].info.get());
  // This frame has a new id and a different living unit but the old key 3, so the slot count must
  // stay at six and the slot must keep the unit of frames[2].
  heroes.Update(*again);
  EXPECT_EQ(heroes.SlotCount(), std::size(cases));
  EXPECT_EQ(heroes.SlotFor(3)->BoundEntity(), frames[2]->UnitEntity) << "still bound to its first hero";
}

TEST(HeroStatusSlots, FloatingBarAndPortraitFillsStayWithinTheBar) {
  Hud hud;
  SmallWorld world;
  UnitType type("Hero", 0);
  HeroStatusUi& heroes = hud.hub->HeroStatus();
  struct Case {
    SmallWorld::Stats stats;
    bool barShown;
    float fill, shield, portraitHealth, portraitMana;
  };
  // The floating bar is measured against maximum health plus maximum shield: with 100 health and
  // 10 of 20 shield the health fill is 100/120 and the shield fill reaches to 110/120. The
  // portrait uses health alone, so 50 of 100 is 0.5. The bar hides when health and shield are both
  // full, and 150 of 100 health counts as full and is capped at 1.
  const Case cases[] = {
      {{50, 100, 0, 20, 25, 100}, true, 50.0f / 120, 50.0f / 120, 0.5f, 0.25f},
      {{100, 100, 10, 20, 100, 100}, true, 100.0f / 120, 110.0f / 120, 1.0f, 1.0f},
      {{100, 100, 20, 20, 0, 100}, false, 0, 0, 1.0f, 0.0f},
      {{150, 100, 0, 0, 0, 100}, false, 0, 0, 1.0f, 0.0f},
      // No maxima: the fixed-point shares are -1; the fills stay empty instead of going negative.
      {{0, 0, 0, 0, 0, 0}, true, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  std::vector<std::unique_ptr<Ui::UnitStatusFrame>> frames;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    frames.push_back(world.Frame(static_cast<std::int32_t>(i + 1), world.Add(cases[i].stats), static_cast<std::int32_t>(i), type.info.get()));
    heroes.Update(*frames.back());
    // Keys start at 0 here, so 0 is covered as an ordinary slot key.
    const OneHeroStatusUi& slot = *heroes.SlotFor(static_cast<std::int32_t>(i));
    EXPECT_EQ(Active(slot.HealthBar().Root), cases[i].barShown);
    // The zeros listed for a hidden bar are placeholders, so its fills are compared only when it
    // is shown.
    if (cases[i].barShown) {
      EXPECT_NEAR(FillOf(slot.HealthBar().Fill), cases[i].fill, 1e-4);
      EXPECT_NEAR(FillOf(slot.HealthBar().Shield), cases[i].shield, 1e-4);
    }
    EXPECT_NEAR(FillOf(slot.Hero().HealthFill), cases[i].portraitHealth, 1e-4);
    EXPECT_NEAR(FillOf(slot.Hero().ManaFill), cases[i].portraitMana, 1e-4);
  }
  // The floating bar sits 1.2 world units above the selection top (zero here): FlatCamera puts
  // (0, 1.2, 0) at (667, 376.2).
  const auto& bar = heroes.SlotFor(0)->HealthBar();
  EXPECT_NEAR(bar.Root->WorldPosition().x, 667.0f, 0.01f);
  EXPECT_NEAR(bar.Root->WorldPosition().y, 376.2f, 0.01f);
}

// ---- The respawn countdown and the portrait's taps, with the hub's passes of a drawn game ----

struct HeroPasses {
  // One hub pass of the drawn game, then this slot set's pass over the given frames.
  void Pass(Ui::UnitStatusFrame* frame, float scaledDeltaTime) {
    // Drawing a frame moves the real hub one pass on, and the slot set under test is then driven
    // by hand. The frame is refreshed first so that component changes made since the last pass are
    // seen.
    play.Frames(1);
    if (frame != nullptr) {
      world.Refresh(*frame);
      heroes.Update(*frame);
    }
    // Runs even without a frame. That is how a test stands for a frame that stopped coming, and it
    // is here that the countdown gets its time, chosen by the test and independent of the drawn
    // game's clock.
    heroes.FinishUpdate(scaledDeltaTime);
  }
  HubPlay play;
  SmallWorld world;
  // Built on the hub inside play, so play must be declared before it; members are destroyed in
  // reverse, which also removes these slots before the hub. This set is separate from the hub's
  // own HeroStatus().
  HeroStatusUi heroes{*play.hud.hub};
};

TEST(HeroStatusRespawn, CountsDownInWholeSecondsOnScaledTimeUntilTheHeroIsBack) {
  HeroPasses p;
  UnitType type("Hero", 2);
  const Entity hero = p.world.Add({});
  auto frame = p.world.Frame(1, hero, 1, type.info.get());
  p.Pass(frame.get(), 0.0f);
  OneHeroStatusUi& slot = *p.heroes.SlotFor(1);
  ASSERT_TRUE(slot.Bound());

  // Dies with 4.2 s announced: 5, then 4 after 0.2 s; the mask empties with the timer.
  frame->RespawnDuration = 4.2f;
  p.world.SetDead(hero, true);
  p.Pass(frame.get(), 0.0f);
  EXPECT_FALSE(slot.Bound());
  EXPECT_TRUE(Active(slot.Hero().MaskCD));
  EXPECT_TRUE(Active(slot.Hero().TextCD));
  EXPECT_EQ(Text(slot.Hero().TextCD), "5");
  EXPECT_FLOAT_EQ(FillOf(slot.Hero().MaskCD), 1.0f);
  // The health component still holds 100 of 100, because SetDead changes only the stats. The empty
  // fill and the hidden bar therefore follow from the death itself.
  EXPECT_FLOAT_EQ(FillOf(slot.Hero().HealthFill), 0.0f);
  EXPECT_FALSE(Active(slot.HealthBar().Root));
  p.Pass(frame.get(), 0.2f);
  EXPECT_EQ(Text(slot.Hero().TextCD), "4");
  EXPECT_NEAR(FillOf(slot.Hero().MaskCD), 4.0f / 4.2f, 1e-5);
  // Paused (no scaled time), while the dead hero's frame keeps coming: the countdown holds and
  // does not start over.
  const float held = slot.RespawnTimer();
  // If a dead hero's frame restarted the countdown, the timer would jump back to 4.2 and the text
  // to 5.
  for (int i = 0; i < 5; ++i) p.Pass(frame.get(), 0.0f);
  EXPECT_FLOAT_EQ(slot.RespawnTimer(), held);
  EXPECT_EQ(Text(slot.Hero().TextCD), "4");
  EXPECT_FALSE(slot.Bound());
  // A tap during the countdown does nothing.
  Host::LocalInputSystem* local = p.play.hud.hub->LocalInput();
  ASSERT_NE(local, nullptr);
  const std::size_t before = local->QueuedEvents().size();
  slot.Hero().Root->ButtonComponent->Click();
  EXPECT_TRUE(EventsSince(*local, before).empty());
  // Past zero it keeps running until the hero is back.
  p.Pass(nullptr, 4.5f);
  EXPECT_EQ(Text(slot.Hero().TextCD), "0");
  p.world.SetDead(hero, false);
  p.Pass(frame.get(), 0.1f);
  EXPECT_TRUE(slot.Bound());
  EXPECT_FALSE(Active(slot.Hero().MaskCD));
  EXPECT_FALSE(Active(slot.Hero().TextCD));
  // Coming back resets the slot's duration to -1, the value that stands for no announced respawn.
  EXPECT_FLOAT_EQ(slot.RespawnDuration(), -1.0f);

  // A frame that stops coming after it took back its respawn time leaves no countdown.
  frame->RespawnDuration = -1.0f;
  // Two passes are needed: the first hands the withdrawn duration of -1 to the slot while the hero
  // lives, and the second is the first one without the frame. The slot then unbinds with nothing
  // to count down.
  p.Pass(frame.get(), 0.1f);
  p.Pass(nullptr, 0.1f);
  EXPECT_FALSE(slot.Bound());
  EXPECT_FALSE(Active(slot.Hero().TextCD));
}

TEST(HeroStatusRespawn, AScriptsOddRespawnTimeStartsNoCountdownOrOneThatStaysReadable) {
  HeroPasses p;
  UnitType type("Hero", 0);
  struct Case {
    float duration;
    const char* text;  // none: no countdown
  };
  // Zero, negative, NaN and infinite durations start nothing. A quarter of a second rounds up to
  // 1, and 1e30 is shown as 1000000000, a number that still fits a 32-bit integer; converting the
  // float directly to an int would be undefined.
  const Case cases[] = {{0.0f, nullptr}, {-3.0f, nullptr}, {std::numeric_limits<float>::quiet_NaN(), nullptr},
                        {std::numeric_limits<float>::infinity(), nullptr}, {0.25f, "1"}, {1.0e30f, "1000000000"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const Entity hero = p.world.Add({});
    const auto key = static_cast<std::int32_t>(i + 1);
    auto frame = p.world.Frame(key, hero, key, type.info.get());
    // The hero is bound alive first, so that the next pass sees a death and not a slot that was
    // empty from the start. Each case has its own hero and key, which keeps an earlier countdown
    // out of it.
    p.Pass(frame.get(), 0.0f);
    frame->RespawnDuration = cases[i].duration;
    p.world.SetDead(hero, true);
    p.Pass(frame.get(), 0.0f);
    const OneHeroStatusUi& slot = *p.heroes.SlotFor(key);
    EXPECT_FALSE(slot.Bound());
    EXPECT_EQ(Active(slot.Hero().TextCD), cases[i].text != nullptr);
    EXPECT_EQ(Active(slot.Hero().MaskCD), cases[i].text != nullptr);
    if (cases[i].text != nullptr) {
      EXPECT_EQ(Text(slot.Hero().TextCD), cases[i].text);
    }
  }
}

TEST(HeroStatusTaps, ThePortraitSelectsAndDeselectsItsHeroUnlessBlockedWithoutTheHand) {
  HeroPasses p;
  UnitType type("Hero", 0);
  const Entity hero = p.world.Add({});
  auto frame = p.world.Frame(1, hero, 4, type.info.get());
  p.Pass(frame.get(), 0.0f);
  OneHeroStatusUi& slot = *p.heroes.SlotFor(4);
  Host::LocalInputSystem& local = *p.play.hud.hub->LocalInput();
  // Returns only what this click queued. The drawn game shares the same input queue, so the length
  // is noted immediately before the click.
  const auto tap = [&] {
    const std::size_t before = local.QueuedEvents().size();
    slot.Hero().Root->ButtonComponent->Click();
    return EventsSince(local, before);
  };
  auto events = tap();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, InputEventType::SelectUnit);
  EXPECT_EQ(events[0].AbilityEntity, hero);

  p.world.SetSelected(hero, true);
  // The slot learns of the selection in its pass, so one has to run before the next tap. The same
  // tap then asks for the opposite: select before, unselect after.
  p.Pass(frame.get(), 0.0f);
  EXPECT_TRUE(Active(slot.Hero().Select));
  events = tap();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, InputEventType::UnselectUnit);

  // Blocked: taps pass only once a script shows the hand (mirrored, over the portrait).
  p.heroes.Block(true);
  EXPECT_TRUE(tap().empty());
  // The first argument is the slot key 4, not the frame's instance id 1. The hand appears with the
  // pass that follows, and from then on the tap goes through although Block(true) still holds.
  p.heroes.ShowClickHelper(4, true);
  p.Pass(frame.get(), 0.0f);
  ASSERT_TRUE(slot.HelperIsShown());
  ASSERT_NE(slot.ClickHelper(), nullptr);
  EXPECT_TRUE(slot.ClickHelper()->ActiveSelf());
  EXPECT_LT(slot.ClickHelper()->Transform.LocalScale.x, 0.0f);
  EXPECT_NEAR(slot.ClickHelper()->WorldPosition().x, slot.Hero().Image->WorldPosition().x, 0.01f);
  EXPECT_EQ(tap().size(), 1u);
  p.heroes.ShowClickHelper(4, false);
  p.Pass(frame.get(), 0.0f);
  EXPECT_FALSE(slot.HelperIsShown());
  // Taking the hand away leaves the block in force, so the tap is swallowed again.
  EXPECT_TRUE(tap().empty());

  // A script hides and shows the portrait.
  p.heroes.SetHeroStatusVisible(4, false);
  // Visibility changes at once, with no pass in between.
  EXPECT_FALSE(slot.Hero().Root->ActiveSelf());
  p.heroes.SetHeroStatusVisible(4, true);
  EXPECT_TRUE(slot.Hero().Root->ActiveSelf());
}

// ---- The hero skill button ----

TEST(HeroSkillButton, ShowsTheFirstReadyAffordableManualSkillAndSwitchesWithoutShowingAgain) {
  Hud hud;
  SmallWorld world;
  UnitType type("Hero", 0);
  HeroStatusUi& heroes = hud.hub->HeroStatus();
  const Entity hero = world.Add({});
  auto status = world.Frame(1, hero, 1, type.info.get());
  heroes.Update(*status);
  OneHeroStatusUi& slot = *heroes.SlotFor(1);
  HeroSkillController& skill = slot.Skill();
  std::vector<bool> raised;
  skill.AddShowStatusChanged([&raised](bool shown) { raised.push_back(shown); });

  using Stage = Simulation::AbilityStage;
  const Data::AbilityInfo passive = Ability(1, "Aura", 0, vorn::engine::proto::Ability::AUTO);
  const Data::AbilityInfo hidden = Ability(2, "Secret", 0);
  const Data::AbilityInfo first = Ability(3, "Strike", 10);
  // A skill without a cast type counts as one cast by hand: it is the one shown first below, while
  // the AUTO skill is passed over although it is ready.
  const Data::AbilityInfo second = Ability(4, "Heal", 10, vorn::engine::proto::Ability::NONE_CAST_TYPE);
  const std::vector<const Data::AbilityInfo*> list{&passive, &hidden, &first, &second};
  // The states follow the order of the list, and the first suitable entry wins. Here the entries
  // fail in turn as automatic, hidden and cooling down, which leaves the fourth.
  auto frame = Abilities(5, UiManager::AbilityFrameHero, hero, list,
                         {State(Stage::Ready), State(Stage::Ready, true, true), State(Stage::Cooldown), State(Stage::Ready)});
  heroes.Update(*frame);
  EXPECT_TRUE(skill.Showing());
  EXPECT_EQ(skill.LastAbility(), &second) << "the auto-cast, hidden and cooling skills are passed over";
  EXPECT_EQ(skill.HeroEntity(), hero);
  EXPECT_TRUE(skill.Root()->ActiveSelf());
  EXPECT_TRUE(Active(slot.Hero().SkillOn));
  EXPECT_EQ(raised, std::vector<bool>{true});

  // Index 2 is the first manual skill. Once ready it comes before the one already showing and
  // replaces it, while the notice list stays at a single true.
  frame->AbilityStates[2].Stage = Stage::Ready;
  heroes.Update(*frame);
  EXPECT_EQ(skill.LastAbility(), &first);
  EXPECT_EQ(raised, std::vector<bool>{true}) << "switching skills plays no show";

  // Nothing ready: hidden once, with its notice.
  frame->AbilityStates[2].Stage = Stage::Casting;
  frame->AbilityStates[3].Stage = Stage::NoCharge;
  // The second update repeats the same state and must not raise another false.
  heroes.Update(*frame);
  heroes.Update(*frame);
  EXPECT_FALSE(skill.Showing());
  EXPECT_EQ(raised, (std::vector<bool>{true, false}));
  EXPECT_FALSE(Active(slot.Hero().SkillOn));
  // Hiding runs on the HUD's tweens, so the root stays active until they have been advanced far
  // enough; Showing() is already false before that.
  hud.tweens.Update(1.0f);
  EXPECT_FALSE(skill.Root()->ActiveSelf()) << "off once its hide animation ends";

  // Mana against the cost after modifiers: 50 less 10 is 40; 30 mana shows nothing, 40 does.
  Data::AbilityInfo costly = Ability(6, "Blast", 50);
  // The frame's AbilityCosts stay at 0 here, so the refusal at 30 mana shows that the button works
  // from the ability's own ManaCost of 50 with the modifier of -10 added. Exactly 40 mana is
  // enough.
  auto mana = Abilities(6, UiManager::AbilityFrameHero, hero, {&costly}, {State(Stage::Ready)}, 30);
  mana->AbilityStates[0].AbilityModifiers.AbilityManaCostModifier.Unscaled = FP(-10);
  heroes.Update(*mana);
  EXPECT_FALSE(skill.Showing());
  mana->UnitMana.SetCurMana(FP(40));
  heroes.Update(*mana);
  EXPECT_TRUE(skill.Showing());
  EXPECT_EQ(raised, (std::vector<bool>{true, false, true}));
  // Frames of other slots do not reach it.
  mana->UiSlotKey = 2;
  mana->UnitMana.SetCurMana(FP(0));
  heroes.Update(*mana);
  EXPECT_TRUE(skill.Showing());
}

TEST(HeroSkillButton, ATapCastsOrAimsTheSkillAndCancelsAimingAndTheButtonGoesWithItsFrame) {
  HeroPasses p;
  UnitType type("Hero", 0);
  const Entity hero = p.world.Add({});
  auto status = p.world.Frame(1, hero, 1, type.info.get());
  const Data::AbilityInfo instant = Ability(40, "Roar", 0);
  const Data::AbilityInfo aimed = Ability(41, "Leap", 0, vorn::engine::proto::Ability::MANUAL, vorn::engine::proto::Ability::TARGET);
  auto frame = Abilities(7, UiManager::AbilityFrameHero, hero, {&instant}, {State(Simulation::AbilityStage::Ready)});
  Host::LocalInputSystem& local = *p.play.hud.hub->LocalInput();
  // Like HeroPasses::Pass, with an abilities frame added. The status frame goes first, and on the
  // first pass it creates slot 1. Passing null leaves out only the abilities; the hero itself
  // keeps being reported.
  const auto pass = [&](Ui::AbilitiesFrame* abilities) {
    p.play.Frames(1);
    p.world.Refresh(*status);
    p.heroes.Update(*status);
    if (abilities != nullptr) p.heroes.Update(*abilities);
    p.heroes.FinishUpdate(0.0f);
  };
  pass(frame.get());
  ASSERT_NE(p.heroes.SlotFor(1), nullptr);
  HeroSkillController& skill = p.heroes.SlotFor(1)->Skill();
  const auto tap = [&] {
    const std::size_t before = local.QueuedEvents().size();
    skill.Root()->ButtonComponent->Click();
    return EventsSince(local, before);
  };
  auto events = tap();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, InputEventType::UseAbilityForUnit);
  EXPECT_EQ(events[0].AbilityId, 40);
  EXPECT_EQ(events[0].AbilityEntity, hero);

  // An instant skill is used straight away, while one of type TARGET asks for aiming to begin. The
  // list still has one entry, so the states and costs made for the first skill continue to match.
  frame->Abilities = {&aimed};
  pass(frame.get());
  events = tap();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, InputEventType::ActivateAbilityForUnit);
  EXPECT_EQ(events[0].AbilityId, 41);

  // While local input aims this hero's skill, the button marks it and a tap cancels the aim.
  p.play.Frames(1);
  local.Status.Mode = Simulation::SelectionMode::TargetSelection;
  local.Status.TargetingSourceType = Simulation::TargetingSourceType::Unit;
  local.Status.TargetingEntity = hero;
  // The entity and the ability id together say that it is this hero's skill 41 being aimed, not
  // another unit's or another skill.
  local.Status.TargetingAbility = 41;
  p.world.Refresh(*status);
  p.heroes.Update(*status);
  p.heroes.Update(*frame);
  p.heroes.FinishUpdate(0.0f);
  ASSERT_NE(skill.TargetMode(), nullptr);
  EXPECT_TRUE(skill.TargetMode()->ActiveSelf());
  events = tap();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, InputEventType::ExitTargetingMode);
  // Cleared again, because while aiming a tap means cancel and would confuse the checks on
  // blocking.
  local.Status = {};

  // Blocked: nothing until a script shows the hand on the skill.
  p.heroes.Block(true);
  pass(frame.get());
  EXPECT_FALSE(skill.TargetMode()->ActiveSelf());
  EXPECT_TRUE(tap().empty());
  p.heroes.ShowSkillClickHelper(1, true);
  pass(frame.get());
  EXPECT_TRUE(skill.HelperIsShown());
  EXPECT_TRUE(skill.ClickHelper()->ActiveSelf());
  EXPECT_EQ(tap().size(), 1u);

  // The first pass without the hero's abilities frame hides the button (and its hand).
  pass(nullptr);
  EXPECT_FALSE(skill.Showing());
  EXPECT_FALSE(skill.HelperIsShown());
  EXPECT_TRUE(tap().empty());
}

// ---- The upgrade marker ----

TEST(UpgradeMarker, ShownWhileAnEnabledVisibleUpgradeIsPaidForNeverOnTowerSlots) {
  HubPlay p;
  // The gold the hub last showed: the costs below are set against it.
  for (int i = 0; i < 60 && p.hud.hub->LastPlayerGold() < 1; ++i) p.Frames(1);
  const int gold = p.hud.hub->LastPlayerGold();
  ASSERT_GT(gold, 1);

  // These four differ only in id and name. A morph and an enhancement count as upgrades, the
  // enhancement named Max and the sale do not.
  const Data::AbilityInfo morph = Ability(50, "TowerMorph Arrow Tower 2", 0);
  const Data::AbilityInfo enhance = Ability(51, "Tower Arrow Enhance Range", 0);
  const Data::AbilityInfo enhanceMax = Ability(52, "Tower Arrow Enhance Max", 0);
  const Data::AbilityInfo sell = Ability(53, "GameSystem Sell", 0);
  // Both types have the same affinity and icon, so the tower slot case differs from a plain morph
  // only by the unit type's name.
  UnitType tower("Arrow Tower 1", 0), slot("Tower Slot Blue", 0);
  struct Case {
    const char* what;
    const Data::AbilityInfo* ability;
    const UnitType* type;
    bool enabled, hide;
    int cost;  // beyond the gold
    bool shown;
  };
  // Every case hidden for a reason other than price costs one less than the gold, so the price
  // cannot be what hides it. A cost equal to the gold is affordable and one more is not.
  const Case cases[] = {
      {"a morph costing all the gold", &morph, &tower, true, false, 0, true},
      {"an enhancement", &enhance, &tower, true, false, -1, true},
      {"a morph costing one more", &morph, &tower, true, false, 1, false},
      {"a disabled morph", &morph, &tower, false, false, -1, false},
      {"a hidden morph", &morph, &tower, true, true, -1, false},
      {"the last enhancement", &enhanceMax, &tower, true, false, -1, false},
      {"selling", &sell, &tower, true, false, -1, false},
      {"a tower slot", &morph, &slot, true, false, -1, false},
  };
  HudPiecePool& pool = *p.hud.hub->TowerUpgradePool();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No unit stands behind this frame: the marker takes its place from UnitSelection and its
    // price from AbilityCosts, both filled in below.
    auto frame = Abilities(900, UiManager::AbilityFrameUpgradable, Entity(), {c.ability},
                           {State(Simulation::AbilityStage::Ready, c.enabled, c.hide)});
    frame->AbilityCosts = {FP(gold + c.cost)};
    frame->Info = c.type->info.get();
    frame->UnitSelection.Center = {10.0f, 4.0f, 0.0f};
    frame->UnitSelection.Top = 6.0f;
    const std::size_t free = pool.FreeCount();
    std::unique_ptr<AbilityFrameUi> view = MakeUpgradableAbilityView(*p.hud.hub, *frame);
    ASSERT_NE(view, nullptr);
    auto& marker = dynamic_cast<UpgradableAbilityUi&>(*view);
    ASSERT_NE(marker.Marker(), nullptr);
    view->Update(*frame);
    EXPECT_EQ(marker.Marker()->ActiveSelf(), c.shown);
    // No frame is drawn between the update and this check, so the view must carry the hub's
    // current pass number.
    EXPECT_EQ(view->UpdateCounter(), p.hud.hub->UpdateCounter());
    if (c.shown) {
      // Half the column's height (1) right, down and back of the centre: (11, 3, -1).
      EXPECT_NEAR(marker.Marker()->WorldPosition().x, 678.0f, 0.01f);
      EXPECT_NEAR(marker.Marker()->WorldPosition().y, 378.0f, 0.01f);
    }
    view->Remove();
    // If the pool was empty, the view's marker was a new piece, and returning it leaves one free.
    // Otherwise a free piece was borrowed and the count is back where it was.
    EXPECT_EQ(pool.FreeCount(), free == 0 ? 1u : free) << "the marker goes back to its pool";
  }

  // At 150 gold a morph costing 150 shows its marker; at 149 it is hidden again.
  auto* engine = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(
      p.play.host->Scripts()->Runtime().GetScriptingEngine());
  ASSERT_NE(engine, nullptr);
  const std::int32_t player = p.PlayerFrame().PlayerId;
  // The script sets the gold from a timer with no delay, so the change arrives in a later frame.
  // The loop then waits until the hub has shown the amount, since the marker is checked against
  // what the hub last showed.
  const auto setGold = [&](int amount) {
    engine->Evaluate("VORN.TriggerAddTimerEventElapsed(function() VORN.SetGold(" + std::to_string(player) + ", " +
                         std::to_string(amount) + ") end, 0)",
                     "test");
    for (int i = 0; i < 60 && p.hud.hub->LastPlayerGold() != amount; ++i) p.Frames(1);
    EXPECT_EQ(p.hud.hub->LastPlayerGold(), amount);
  };
  auto upgradable = Abilities(901, UiManager::AbilityFrameUpgradable, Entity(), {&morph}, {State(Simulation::AbilityStage::Ready)});
  upgradable->AbilityCosts = {FP(150)};
  upgradable->Info = tower.info.get();
  UpgradableAbilityUi marker(*p.hud.hub);
  setGold(150);
  marker.Update(*upgradable);
  EXPECT_TRUE(marker.Marker()->ActiveSelf());
  setGold(149);
  marker.Update(*upgradable);
  EXPECT_FALSE(marker.Marker()->ActiveSelf());
  // This marker was made directly and is unknown to the hub, so the test hands it back itself
  // before the free pieces are counted.
  marker.Remove();

  // The hub's own view of the level's frames: one marker per structure, back to the pool when
  // the frames go with the world.
  p.Frames(2);
  const std::size_t views = p.hud.hub->AbilityViewCount();
  for (const auto& [id, frame] : p.Ui().UiFrames())
    if (frame->Type == Ui::UiFrameType::AbilitiesFrame && frame->TypeId == UiManager::AbilityFrameUpgradable) {
      EXPECT_NE(dynamic_cast<const UpgradableAbilityUi*>(p.hud.hub->AbilityView(id)), nullptr);
    }
  const std::size_t free = pool.FreeCount();
  p.hud.hub->SetWorld(nullptr);
  // Dropping the world removes the hub's ability views, and the pool grows by one piece for each.
  // The equality holds only if they are all upgrade markers, which is the case in this level.
  EXPECT_EQ(pool.FreeCount(), free + views);
  p.hud.hub->SetWorld(&p.play.host->Game()->World());
}

// ---- End to end: the level's frames, its scripts and a death ----

TEST(HeroStatusInALevel, OnUnitSpawningSetsTheCountdownThatTheHeroesDeathStarts) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  auto* engine = dynamic_cast<Scenes::LevelPlayer::QuarneScriptingEngineProvider::QuarneScriptingEngine*>(
      p.play.host->Scripts()->Runtime().GetScriptingEngine());
  ASSERT_NE(engine, nullptr);
  Simulation::EndGameSystem& endGame = p.play.host->Game()->EndGame();
  // A statement's error as text ("ok" for none), read back through the end-of-game statistics.
  const auto run = [&](const std::string& statement) {
    // pcall catches what the statement raises, and the end-of-game statistics serve as the way
    // back into C++, because Evaluate's own result is not used.
    engine->Evaluate("local ok, e = pcall(function() " + statement + " end) VORN.LogEndGameStringValue('hero_test', ok and 'ok' or tostring(e))",
                     "test");
    const auto found = endGame.EndGameStats.find("hero_test");
    if (found == endGame.EndGameStats.end()) return std::string("(no result)");
    std::string text = std::get<std::string>(found->second);
    // Removed after reading, so a later statement that records nothing gives "(no result)" and not
    // the previous text.
    endGame.EndGameStats.erase(found);
    return text;
  };
  const Entity unit = p.AnyUnit();
  // The entity written as a Lua table, ready to be pasted into a statement. Index and version are
  // both needed, since an index can be reused by a later entity.
  const std::string handle =
      "{UnsafeEntity = {Index = " + std::to_string(unit.Index) + ", Version = " + std::to_string(unit.Version) + "}}";

  const bool throwing = Scripting::ApiSupport::ThrowTriggerErrorAsException;
  // Makes API errors reach pcall as exceptions so that run can return their text. The switch is
  // shared beyond this test, so the old value is kept and put back once the last such call is
  // done.
  Scripting::ApiSupport::ThrowTriggerErrorAsException = true;
  // No frame shows this unit as a hero yet, so the call reports an error. The same statement
  // succeeds further down, after the slot has been filled.
  const std::string noFrame = run("VORN.OnUnitSpawning(" + handle + ", 4.2)");
  EXPECT_NE(noFrame.find("Can not find hero status frame"), std::string::npos) << noFrame;
  EXPECT_EQ(run("VORN.OnUnitSpawning({UnsafeEntity = {Index = 999999, Version = 3}}, 4.2)"), "ok") << "not a unit: nothing";

  // The level puts the unit in hero slot 2; a script announces its respawn time.
  Ui::UiCommand show = Command(Ui::UiCommandType::ShowUnitStatusUi, UiManager::UnitStatusTypeHero, unit);
  show.UiSlotKey = 2;
  p.Ui().EnqueueUiCommand(show);
  // The command is only queued above; the frames let the UI state create the status frame and the
  // hub then bind the slot.
  p.Frames(2);
  HeroStatusUi& heroes = p.hud.hub->HeroStatus();
  ASSERT_EQ(heroes.SlotCount(), 1u);
  OneHeroStatusUi& slot = heroes.SlotAt(0);
  EXPECT_EQ(slot.UiSlotKey(), 2);
  EXPECT_TRUE(slot.Bound());
  EXPECT_EQ(slot.BoundEntity(), unit);
  EXPECT_EQ(run("VORN.OnUnitSpawning(" + handle + ", 4.2)"), "ok");
  Scripting::ApiSupport::ThrowTriggerErrorAsException = throwing;
  const Ui::UnitStatusFrame* frame = p.Ui().GetUnitStatusFrame(Ui::UnitStatusMode::Unit, unit, UiManager::UnitStatusTypeHero);
  ASSERT_NE(frame, nullptr);
  EXPECT_FLOAT_EQ(frame->RespawnDuration, 4.2f);

  // The unit dies in a tick: the countdown starts at 5.
  engine->Evaluate("VORN.TriggerAddTimerEventElapsed(function() VORN.KillUnit(" + handle + ") end, 0)", "test");
  // The kill also waits for a timer, so the test draws until the slot unbinds. Stopping at that
  // first frame means hardly any of the 4.2 s has run, and the text still reads 5.
  for (int i = 0; i < 120 && slot.Bound(); ++i) p.Frames(1);
  ASSERT_FALSE(slot.Bound());
  EXPECT_EQ(Text(slot.Hero().TextCD), "5");
  EXPECT_TRUE(Active(slot.Hero().MaskCD));
  // Held while the game is paused (once the presentation's clock has caught up with the last
  // tick before the pause).
  Simulation::InputSystem& input = *p.hud.hub->Input();
  input.SystemPause();
  p.Frames(30);
  const float held = slot.RespawnTimer();
  // The timer must still be above 4, which leaves the change from 5 to 4 to be seen after the
  // pause.
  EXPECT_GT(held, 4.0f);
  p.Frames(30);
  EXPECT_FLOAT_EQ(slot.RespawnTimer(), held);
  EXPECT_EQ(Text(slot.Hero().TextCD), "5");
  // Running again, it follows the presentation's scaled time and reads 4 once below 4 s.
  input.SystemResume();
  float scaled = 0.0f;
  for (int i = 0; i < 120 && slot.RespawnTimer() > 4.0f; ++i) {
    p.Frames(1);
    // Adds up the scaled time of exactly the frames drawn since the pause, so the sum must equal
    // what the timer lost. Drawing stops at the first frame at or below 4 s.
    scaled += p.Ui().Interpolation()->ScaledDeltaTime();
  }
  EXPECT_NEAR(held - slot.RespawnTimer(), scaled, 1e-4);
  EXPECT_EQ(Text(slot.Hero().TextCD), "4");
}

TEST(HeroStatusInALevel, TheSamplesHeroTakesItsSlotWithItsPortrait) {
  HubPlay p;
  ASSERT_FALSE(p.play.host->LoadFailed()) << p.play.host->LoadError;
  const Data::CatalogSet catalogs = p.play.host->Game()->Level().Catalogs();
  // The sample's hero: the unit its data tags "Hero" (its health bar is the hero slot's, shown
  // by the HUD, not one of its own data).
  const auto isHero = [&catalogs](Entity e, const Platform::Ecs::EntityManager& entities) {
    const auto type = entities.GetComponentData<Components::UnitComponent>(e).TypeId();
    const Data::UnitInfo* info = catalogs.Units != nullptr ? catalogs.Units->Get(type) : nullptr;
    if (info == nullptr || info->Proto == nullptr) return false;
    for (const auto& tag : info->Proto->references().tag_list())
      if (tag.name() == "Hero") return true;
    return false;
  };
  auto& entities = p.play.host->Game()->World().SimulationWorld().EntityManager();
  Entity hero;
  // Searches before drawing, so a hero present from the start is found at once. If several units
  // carry the tag, the last one in the query's order is taken.
  for (int i = 0; i < 600 && hero.IsNull(); ++i) {
    for (const Entity e : entities.CreateEntityQuery<Components::UnitComponent>().ToEntityArray())
      if (isHero(e, entities)) hero = e;
    if (hero.IsNull()) p.Frames(1);
  }
  // Skipped and not failed: without a tagged hero in the sample's data there is nothing for this
  // test to check.
  if (hero.IsNull()) GTEST_SKIP() << "the sample level has no hero unit (one tagged Hero) in its first ten seconds";

  Ui::UiCommand show = Command(Ui::UiCommandType::ShowUnitStatusUi, UiManager::UnitStatusTypeHero, hero);
  show.UiSlotKey = 1;
  p.Ui().EnqueueUiCommand(show);
  p.Frames(2);
  OneHeroStatusUi* slot = p.hud.hub->HeroStatus().SlotFor(1);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->Bound());
  EXPECT_EQ(slot->BoundEntity(), hero);
  EXPECT_GT(FillOf(slot->Hero().HealthFill), 0.0f);
  // Unlike the Active helper, this also requires the slot's parents to be active, so the portrait
  // is really part of the shown HUD.
  EXPECT_TRUE(slot->Slot()->ActiveInHierarchy());
  // The knight's skill, paid for by the mana she starts with, shows on its button with its own
  // icon.
  for (int i = 0; i < 600 && !slot->Skill().Showing(); ++i) p.Frames(1);
  ASSERT_TRUE(slot->Skill().Showing());
  Platform::Canvas::Node* icon = HudNodes::ChildNamed(slot->Skill().Root(), "image");
  ASSERT_NE(icon, nullptr);
  EXPECT_TRUE(icon->ActiveSelf());
  ASSERT_TRUE(icon->ImageComponent && icon->ImageComponent->Sprite);
  // The first comparison ties the icon to whichever skill the button picked; the second pins the
  // sample's own data, so a new icon or first skill for the knight means changing it.
  EXPECT_EQ(icon->ImageComponent->Sprite->Name, slot->Skill().LastAbility()->Proto.command_card_icon());
  EXPECT_EQ(icon->ImageComponent->Sprite->Name, "icon_knight_shockwave");
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
