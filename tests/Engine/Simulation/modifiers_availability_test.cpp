// Weapon and ability modifiers with modifier groups, and the availability passes (enable,
// show, highlight) in the order of a unit's passive behaviours, on plain buffers and on a unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Simulation/Combat/AbilityStageMachine.h"
#include "Engine/Simulation/Behaviors/WeaponAbilityModifierPasses.h"
#include "Engine/Simulation/Combat/ModifiersAndAvailability.h"
#include "tests/Engine/Simulation/SimulationTesting.h"
#include "platform/log/Log.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

// Runs the weapon and ability passes over hand-ordered lists of passive behaviours and checks the
// elements they rewrite. Fixture loads the JSON catalogs, collects behaviours and builds elements
// in the state their definitions give. The passes keep their results in the elements themselves,
// including counters, stage and cooldown, so several tests run a pass twice over the same element
// to see what carries over. Most tests use plain vectors; two put the elements into a unit's
// buffers in a world.
const char* const kLevel = R"({
  "effects": {"Zap": {"damage": {"damageAmount": 1}}},
  "weapons": {"W": {"effect": "Zap", "family": "Guns"}, "V": {"effect": "Zap", "family": "Guns"},
              "Off": {"effect": "Zap", "disabled": true}},
  "abilities": {"A": {"effect": "Zap", "stats": {"period": 4, "maxCharge": 1}},
                "Hidden": {"effect": "Zap", "hide": true, "highlight": true, "disabled": true, "stats": {"period": 4, "maxCharge": 1}}},
  "behaviors": {
    "DisableW": {"modifiers": {"disabledWeapons": ["W"]}},
    "EnableW": {"modifiers": {"enabledWeapons": ["W"]}},
    "DisableGuns": {"modifiers": {"disabledWeaponFamilies": ["Guns"]}},
    "EnableOff": {"modifiers": {"enabledWeapons": ["Off"]}},
    "DisableOff": {"modifiers": {"disabledWeapons": ["Off"]}},
    "EnableHidden": {"modifiers": {"enabledAbilities": ["Hidden"]}},
    "Hide": {"modifiers": {"hideAbilities": ["A"], "addHighlightToAbilities": ["A"]}},
    "Show": {"modifiers": {"showAbilities": ["A"], "removeHighlightFromAbilities": ["A"]}},
    "FastW": {"modifiers": {"attackSpeedModifier": {"scaled": 2}, "weaponModifierGroup": ["Nope", "W"]}},
    "FastAll": {"modifiers": {"attackSpeedModifier": {"scaled": 1}, "weaponRangeModifier": {"scaled": 3}}},
    "FastNone": {"modifiers": {"attackSpeedModifier": {"scaled": 5}, "weaponModifierGroup": ["Off"]}},
    "Cheap": {"modifiers": {"abilityManaCostModifier": {"unscaled": -1}, "abilityModifierGroup": ["A"]}},
    "Crushing": {"modifiers": {"abilitySpeedModifier": {"multiplierFactor": -2}}}
  }
})";

struct Fixture {
  Testing::JsonCatalogs Catalogs{kLevel};
  std::vector<PassiveBehaviorBufferElement> Behaviors;

  // Appends to the list, so the order of the calls is the order of the behaviours, which decides
  // some of the results below. It returns the fixture so that calls can be chained.
  Fixture& With(const std::string& name, std::int32_t stacks = 1, bool enabled = true) {
    PassiveBehaviorBufferElement e;
    // The lookup result is used unchecked, so the name must exist in the level above.
    e.BehaviorId = Catalogs.behaviors.GetBehavior(name)->Id;
    e.StackCount = stacks;
    e.Enabled = enabled;
    Behaviors.push_back(e);
    return *this;
  }
  // Asked for again before each pass, so a pass sees behaviours added or cleared since the last
  // one.
  ModifierSource Source() const { return ModifierSource{Behaviors}; }
  WeaponBufferElement Weapon(const std::string& name) const {
    WeaponBufferElement w;
    w.Id = Catalogs.weapons.GetWeaponId(name);
    w.FamilyId = Catalogs.weapons.GetWeaponInfo(w.Id)->WeaponFamily.Id();
    // The starting state follows the definition: W and V begin enabled, Off begins disabled.
    w.Enabled = !Catalogs.weapons.GetWeaponInfo(w.Id)->Disabled;
    // The enabling test expects this 3 back as the timer once a cooldown starts.
    w.Cooldown = FP(3);
    // Starting in Ready makes a switch to Cooldown visible.
    w.Stage = WeaponStage::Ready;
    return w;
  }
  AbilityBufferElement Ability(const std::string& name) const {
    return AbilityRules::MakeElement(*Catalogs.abilities.GetAbility(name));
  }
  // The modifiers a test hands to a pass as the change; they select which kinds are recomputed,
  // while the values come from the whole behaviour list.
  const ::vorn::engine::proto::BehaviorModifiers& Modifiers(const std::string& name) const { return Catalogs.behaviors.GetBehavior(name)->Proto->modifiers(); }
};

TEST(WeaponAvailability, BehaviourOrderDecidesAndAWeaponTurnedOnIsFixed) {
  struct Case {
    const char* Name;
    std::vector<std::string> Behaviors;
    std::string Weapon;
    bool Enabled;
    std::int32_t EnableCount;
  };
  // For W, on by definition, the last behaviour wins: disable then enable ends on with a count of
  // 1, enable then disable ends off with 0. For Off, one enabling behaviour is enough, and a
  // disabling one before or after it changes nothing.
  const Case cases[] = {
      {"on by definition: disable then enable", {"DisableW", "EnableW"}, "W", true, 1},
      {"on by definition: enable then disable", {"EnableW", "DisableW"}, "W", false, 0},
      {"a family list reaches its members", {"DisableGuns"}, "W", false, 0},
      {"the family disabled, the weapon re-enabled", {"DisableGuns", "EnableW"}, "W", true, 1},
      {"off by definition: enabled and fixed", {"EnableOff", "DisableOff"}, "Off", true, 1},
      {"off by definition: any order", {"DisableOff", "EnableOff"}, "Off", true, 1},
      {"off by definition and no behaviour", {}, "Off", false, 0},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, because With only ever adds behaviours.
    Fixture f;
    for (const auto& b : c.Behaviors) f.With(b);
    std::vector<WeaponBufferElement> weapons = {f.Weapon(c.Weapon)};
    WeaponAbilityModifiers::ResetWeapons(weapons, f.Source(), f.Catalogs.set);
    EXPECT_EQ(static_cast<bool>(weapons[0].Enabled), c.Enabled) << c.Name;
    EXPECT_EQ(weapons[0].EnableCount, c.EnableCount) << c.Name;
  }
  // A disabled instance counts for nothing.
  Fixture f;
  f.With("DisableW", 1, false);
  std::vector<WeaponBufferElement> weapons = {f.Weapon("W")};
  WeaponAbilityModifiers::ResetWeapons(weapons, f.Source(), f.Catalogs.set);
  // W was on and its only disabling behaviour is inactive, so it stays on.
  EXPECT_TRUE(weapons[0].Enabled);
}

TEST(WeaponAvailability, CooldownOnEnableStartsOnlyWhenThePassReallyTurnsTheWeaponOn) {
  Fixture f;
  // Off starts disabled, so the first pass is a real change from off to on.
  f.With("EnableOff");
  std::vector<WeaponBufferElement> weapons = {f.Weapon("Off")};
  weapons[0].UseCooldownOnEnable = true;
  WeaponAbilityModifiers::ResetWeapons(weapons, f.Source(), f.Catalogs.set);
  EXPECT_TRUE(weapons[0].Enabled);
  EXPECT_EQ(weapons[0].Stage, WeaponStage::Cooldown);
  // The timer is loaded with the weapon's full cooldown of 3.
  EXPECT_EQ(weapons[0].CooldownTimer, FP(3));
  // The cooldown runs out and another behaviour change recomputes: the weapon stays on and its
  // cooldown is not restarted.
  weapons[0].Stage = WeaponStage::Ready;
  weapons[0].CooldownTimer = FP::Zero;
  // The same element goes through a second pass. The count must come out as 1 again, not 2, so it
  // is not added to the earlier one.
  WeaponAbilityModifiers::ResetWeapons(weapons, f.Source(), f.Catalogs.set);
  EXPECT_TRUE(weapons[0].Enabled);
  EXPECT_EQ(weapons[0].EnableCount, 1);
  EXPECT_EQ(weapons[0].Stage, WeaponStage::Ready);
  // Disabled and re-enabled within one pass: still on, no restart.
  Fixture g;
  // W is on before the pass and on after it. The moment in which DisableW applies must not count
  // as turning on, or each recomputation would start a cooldown.
  g.With("DisableW").With("EnableW");
  std::vector<WeaponBufferElement> w = {g.Weapon("W")};
  w[0].UseCooldownOnEnable = true;
  WeaponAbilityModifiers::ResetWeapons(w, g.Source(), g.Catalogs.set);
  EXPECT_EQ(w[0].Stage, WeaponStage::Ready);
  // Removing the last disabling behaviour turns it back on, in cooldown.
  Fixture h;
  h.With("DisableW");
  std::vector<WeaponBufferElement> x = {h.Weapon("W")};
  x[0].UseCooldownOnEnable = true;
  // This pass stores the off state that the next one compares against.
  WeaponAbilityModifiers::ResetWeapons(x, h.Source(), h.Catalogs.set);
  EXPECT_FALSE(x[0].Enabled);
  h.Behaviors.clear();
  // No behaviour is left to enable W; its definition alone turns it back on, and that too counts
  // as turning on.
  WeaponAbilityModifiers::ResetWeapons(x, h.Source(), h.Catalogs.set);
  EXPECT_TRUE(x[0].Enabled);
  EXPECT_EQ(x[0].Stage, WeaponStage::Cooldown);
}

// A recomputation's weapon and ability passes reach the unit's own buffers in the world.
TEST(WeaponModifiers, RecomputationPassesWriteTheUnitsBuffers) {
  Fixture f;
  // FastAll has no weapon group and so reaches W; Hide names ability A.
  f.With("FastAll").With("Hide");
  Testing::SimulationFixture world;
  const Platform::Ecs::Entity unit = world.MakeUnit(1, 1);
  world.Manager.GetBuffer<WeaponBufferElement>(unit).Add(f.Weapon("W"));
  world.Manager.GetBuffer<AbilityBufferElement>(unit).Add(f.Ability("A"));
  WeaponAbilityModifierPasses passes(world.Manager, f.Catalogs.set);
  // Called through the interface, so the overrides are what is tested.
  WeaponAbilityModifierHooks& hooks = passes;
  hooks.ResetWeaponModifiers(f.Modifiers("FastAll"), unit, f.Source());
  hooks.ResetShowOrHideAbilities(unit, f.Source());
  // The buffer is fetched again after the passes, so the check reads what is stored in the world.
  EXPECT_EQ(world.Manager.GetBuffer<WeaponBufferElement>(unit)[0].WeaponModifiers.AttackSpeedModifier.Scaled, FP(1));
  EXPECT_EQ(world.Manager.GetBuffer<WeaponBufferElement>(unit)[0].WeaponModifiers.WeaponRangeModifier.Scaled, FP(3));
  EXPECT_TRUE(static_cast<bool>(world.Manager.GetBuffer<AbilityBufferElement>(unit)[0].Hide));
}

TEST(WeaponModifiers, GroupsRestrictAModifierToTheWeaponsTheyName) {
  Fixture f;
  // FastW counts twice through its stacks. Its group names W and an unknown weapon, which must not
  // keep W from being matched.
  f.With("FastW", 2).With("FastAll").With("FastNone");
  std::vector<WeaponBufferElement> weapons = {f.Weapon("W"), f.Weapon("V")};
  weapons[1].WeaponModifiers.WeaponDamageModifier.Scaled = FP(9);  // an untouched kind keeps its value
  Platform::CapturingLogSink log;
  // FastAll changes attack speed and range, so only these two kinds are recomputed, from all three
  // behaviours. The damage value of 9 set above is left alone.
  WeaponAbilityModifiers::ResetWeaponModifiers(f.Modifiers("FastAll"), weapons, f.Source(), f.Catalogs.set);
  // W: FastW twice (2 stacks of 2) + FastAll; V: only FastAll; FastNone names no weapon here.
  EXPECT_EQ(weapons[0].WeaponModifiers.AttackSpeedModifier.Scaled, FP(5));
  // V is outside the group of FastW and gets only the 1 from FastAll.
  EXPECT_EQ(weapons[1].WeaponModifiers.AttackSpeedModifier.Scaled, FP(1));
  EXPECT_EQ(weapons[0].WeaponModifiers.WeaponRangeModifier.Scaled, FP(3));
  EXPECT_EQ(weapons[1].WeaponModifiers.WeaponDamageModifier.Scaled, FP(9));
  // The unknown name of the group is the catalog's to report.
  EXPECT_FALSE(log.Messages(Platform::LogLevel::Error).empty());
  // A change that touches no weapon kind changes nothing.
  weapons[0].WeaponModifiers.AttackSpeedModifier.Scaled = FP(42);
  // Cheap holds only an ability modifier, so the marker value 42 must survive; a recomputation
  // would have put 5 back.
  WeaponAbilityModifiers::ResetWeaponModifiers(f.Modifiers("Cheap"), weapons, f.Source(), f.Catalogs.set);
  EXPECT_EQ(weapons[0].WeaponModifiers.AttackSpeedModifier.Scaled, FP(42));
}

TEST(AbilityModifiers, GroupsAndTheMultiplierBelowMinusOneWarning) {
  Fixture f;
  f.With("Cheap").With("Crushing");
  // Only A is in the group of Cheap, so Hidden shows that the mana cost change stays out of other
  // abilities.
  std::vector<AbilityBufferElement> abilities = {f.Ability("A"), f.Ability("Hidden")};
  WeaponAbilityModifiers::ResetAbilityModifiers(f.Modifiers("Cheap"), abilities, f.Source(), f.Catalogs.set);
  EXPECT_EQ(abilities[0].AbilityModifiers.AbilityManaCostModifier.Unscaled, FP(-1));
  EXPECT_EQ(abilities[1].AbilityModifiers.AbilityManaCostModifier.Unscaled, FP::Zero);
  // Created after the first pass, so the comparison below sees only the messages of the Crushing
  // pass.
  Platform::CapturingLogSink log;
  WeaponAbilityModifiers::ResetAbilityModifiers(f.Modifiers("Crushing"), abilities, f.Source(), f.Catalogs.set);
  // Crushing has no group and reaches both abilities, hence the same message twice.
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            (std::vector<std::string>(2, "Behavior[Crushing] has a modifier whose multiplierFactor is less than - 1")));
  // Counted as -1: the speed product is zero.
  EXPECT_EQ(abilities[0].AbilityModifiers.AbilitySpeedModifier.Apply(FP::One), FP::Zero);
}

TEST(AbilityAvailability, EnablingHidingAndHighlightingInEitherOrder) {
  // Unlike W, where a later disable wins, a shown ability stays shown whichever behaviour comes
  // first. Removing the highlight wins over adding it in the same way.
  for (const bool showFirst : {false, true}) {
    Fixture f;
    if (showFirst)
      f.With("Show").With("Hide");
    else
      f.With("Hide").With("Show");
    std::vector<AbilityBufferElement> abilities = {f.Ability("A")};
    WeaponAbilityModifiers::ResetShowOrHideAbilities(abilities, f.Source(), f.Catalogs.set);
    // Hiding and highlighting are separate passes with their own counters, so both have to run.
    WeaponAbilityModifiers::ResetHighlightAbilities(abilities, f.Source(), f.Catalogs.set);
    EXPECT_FALSE(abilities[0].Hide) << showFirst;
    EXPECT_EQ(abilities[0].ShowCount, 1) << showFirst;
    EXPECT_FALSE(abilities[0].Highlight) << showFirst;
    EXPECT_EQ(abilities[0].RemoveHighlightCount, 1) << showFirst;
  }
  // Hide alone hides and highlights; with no behaviour the definition's state comes back.
  Fixture f;
  f.With("Hide");
  // Hidden is hidden and highlighted by definition. It shows that the passes go back to the
  // definition and do not simply clear the flags.
  std::vector<AbilityBufferElement> abilities = {f.Ability("A"), f.Ability("Hidden")};
  WeaponAbilityModifiers::ResetShowOrHideAbilities(abilities, f.Source(), f.Catalogs.set);
  WeaponAbilityModifiers::ResetHighlightAbilities(abilities, f.Source(), f.Catalogs.set);
  EXPECT_TRUE(abilities[0].Hide);
  EXPECT_TRUE(abilities[0].Highlight);
  f.Behaviors.clear();
  // With no behaviours left, A returns to visible and plain, while Hidden keeps both flags.
  WeaponAbilityModifiers::ResetShowOrHideAbilities(abilities, f.Source(), f.Catalogs.set);
  WeaponAbilityModifiers::ResetHighlightAbilities(abilities, f.Source(), f.Catalogs.set);
  EXPECT_FALSE(abilities[0].Hide);
  EXPECT_FALSE(abilities[0].Highlight);
  EXPECT_TRUE(abilities[1].Hide);
  EXPECT_TRUE(abilities[1].Highlight);
}

TEST(AbilityAvailability, EnablingWithCooldownOnceAndOnAUnitsBuffer) {
  Fixture f;
  f.With("EnableHidden");
  Testing::SimulationFixture world;
  const Entity unit = world.MakeUnit(0, 1);
  auto buffer = world.Manager.AddBuffer<AbilityBufferElement>(unit);
  AbilityBufferElement hidden = f.Ability("Hidden");
  hidden.UseCooldownOnEnable = true;
  // One full charge to begin with, so that losing it on enabling can be seen.
  hidden.CurrentCharge = 1;
  buffer.Add(hidden);
  WeaponAbilityModifiers::ResetAbilities(world.Manager, unit, f.Source(), f.Catalogs.set);
  // A copy of the element; the edits further down reach the unit only through Set.
  AbilityBufferElement e = world.Manager.GetBuffer<AbilityBufferElement>(unit)[0];
  EXPECT_TRUE(e.Enabled);
  EXPECT_EQ(e.Stage, AbilityStage::Cooldown);
  // The 4 is the period from the ability's stats.
  EXPECT_EQ(e.Cooldown, FP(4));
  // Enabling with a cooldown also takes the charge away, so the ability cannot be used at once.
  EXPECT_EQ(e.CurrentCharge, 0);
  // Recharged and ready; the next recomputation leaves it alone.
  e.Stage = AbilityStage::Ready;
  e.CurrentCharge = 1;
  e.Cooldown = FP::Zero;
  world.Manager.GetBuffer<AbilityBufferElement>(unit).Set(0, e);
  // The ability is already enabled in the buffer, so this pass must neither restart the cooldown
  // nor take the charge again.
  WeaponAbilityModifiers::ResetAbilities(world.Manager, unit, f.Source(), f.Catalogs.set);
  e = world.Manager.GetBuffer<AbilityBufferElement>(unit)[0];
  EXPECT_EQ(e.Stage, AbilityStage::Ready);
  EXPECT_EQ(e.CurrentCharge, 1);
  // A unit without the buffer is left alone.
  const Entity bare = world.Manager.CreateEntity();
  // There is nothing to compare here: the check is that the call returns normally for an entity
  // that has no ability buffer.
  WeaponAbilityModifiers::ResetAbilities(world.Manager, bare, f.Source(), f.Catalogs.set);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
