// Damage, damage responses, death and bounty: the shield and health examples, the snap to 0,
// modifiers and expressions, attacker and defender responses, kill credit up the troop
// hierarchy, bounty, and what a script changes during the damage event.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = vorn::engine::proto;
using Platform::Ecs::Entity;
using Testing::EffectWorld;

// Casts effects from a small JSON level through the effect system and checks what they leave in
// the units, the statistics, the gold and an ordered list of events. Each damage test, or each
// case of a table, builds its own DamageWorld, which wires in a combat fake, an event recorder and
// a gold callback. A test fills the fake's maps first, then casts, then reads the results. The
// expected numbers start from an Archer with 100 health behind 10 shield, an Ogre at 100 of 200
// and a Wisp with 1 health. The last test uses the statistics class alone.
constexpr const char* kLevel = R"({
  "units": {
    "Archer": {"components": {"health": {"maxHealth": 100}, "shield": {"maxShield": 10, "startShield": 10}}, "cardName": "Archers"},
    "Ogre": {"components": {"health": {"maxHealth": 200, "startHealth": 100}}, "cardName": "Ogres"},
    "Wisp": {"components": {"health": {"maxHealth": 1}}}
  },
  "effects": {
    "Hit10": {"damage": {"damageAmount": 10}},
    "Hit30": {"damage": {"damageAmount": 30}},
    "Hit150": {"damage": {"damageAmount": 150, "cardName": "Volley"}},
    "Graze": {"damage": {"damageAmount": 0.999}},
    "Nick": {"damage": {"damageAmount": 0.9995}},
    "Formula": {"damage": {"damageAmount": 0, "expressions": [{}]}},
    "Self": {"damage": {"damageAmount": 10, "whichUnit": "CASTER_UNIT"}},
    "Reflect": {"damage": {"damageAmount": 7}},
    "Kill": {"kill": {}}
  }
})";

// Passive behaviours, modifiers and troop links held in maps.
struct FakeCombat final : CombatAccess {
  // A behaviour's first number is the id under which its rule is looked up in DamageRules or
  // DeathRules, so a test must use the same id in both places.
  std::map<Entity, std::vector<PassiveBehaviorState>> Behaviors;
  std::map<std::int32_t, DamageResponseRule> DamageRules;
  std::map<std::int32_t, DeathResponseRule> DeathRules;
  std::map<Entity, Entity> Parents;
  std::vector<std::string> Detached;
  BehaviorModifier WeaponTaken;

  std::int32_t PassiveBehaviorCount(Entity unit) override {
    const auto it = Behaviors.find(unit);
    return it == Behaviors.end() ? 0 : static_cast<std::int32_t>(it->second.size());
  }
  // Returns a copy, so a cooldown changes only through SetRemainingCooldown. The index is not
  // checked here and must be below PassiveBehaviorCount for the same unit.
  PassiveBehaviorState PassiveBehavior(Entity unit, std::int32_t index) override { return Behaviors[unit][static_cast<std::size_t>(index)]; }
  // Writes into the stored list, so the next hit reads the running cooldown; the reflect test
  // needs this to see its second hit go unanswered.
  void SetRemainingCooldown(Entity unit, std::int32_t index, FP value) override {
    Behaviors[unit][static_cast<std::size_t>(index)].RemainingCooldown = value;
  }
  // The pointer leads into the map's own node, which std::map keeps in place when other rules are
  // added. Null means that the id has no damage rule.
  const DamageResponseRule* DamageResponse(std::int32_t id) override {
    const auto it = DamageRules.find(id);
    return it == DamageRules.end() ? nullptr : &it->second;
  }
  const DeathResponseRule* DeathResponse(std::int32_t id) override {
    const auto it = DeathRules.find(id);
    return it == DeathRules.end() ? nullptr : &it->second;
  }
  // Ignores the unit: one modifier answers for whichever target is asked about, and a test sets it
  // just before the weapon cast it is meant for.
  BehaviorModifier WeaponDamageTakenModifier(Entity) override { return WeaponTaken; }
  // A default Entity stands for no parent, which is where a walk up the links ends.
  Entity Parent(Entity unit) override {
    const auto it = Parents.find(unit);
    return it == Parents.end() ? Entity() : it->second;
  }
  // Only notes the request and leaves Parents as it was, so a test can check who was detached from
  // whom without the links changing under it.
  void RemoveFromParent(Entity unit, Entity parent) override {
    Detached.push_back(std::to_string(unit.Index) + " from " + std::to_string(parent.Index));
  }
};

struct RecordingDamageEvents final : EffectEvents {
  std::vector<std::string> Calls;
  // Lets a test act as a script in the middle of a hit. Left empty, it is skipped.
  std::function<void(Entity)> DuringDamage;
  void ActionEvent(std::int32_t, const EffectCaster&, const Target&, const Target& target) override {
    Calls.push_back("action " + std::to_string(target.Entity.Index));
  }
  void OnUnitDamage(Entity, Entity, Entity unit, FVector, float damage, bool) override {
    // The cast to int drops the fraction, so the text shows whole damage only: 150 is written as
    // "150", while 0.999 would be written as "0".
    Calls.push_back("damage " + std::to_string(unit.Index) + " " + std::to_string(static_cast<int>(damage)));
    // Runs inside the event, before the damage code gets control back, so what it changes is
    // already in place when the hit goes on. The damage call is recorded first, so a death caused
    // here comes after it in Calls.
    if (DuringDamage) DuringDamage(unit);
  }
  void OnUnitDied(Entity unit, Entity killer) override {
    Calls.push_back("died " + std::to_string(unit.Index) + " by " + std::to_string(killer.Index));
  }
  void UnitDeathMessage(Entity unit, FVector, FP bounty) override {
    Calls.push_back("death message " + std::to_string(unit.Index) + " " + bounty.ToString());
  }
};

// Stands in for expression evaluation: it accepts every expression list and returns the same sum
// for it, so the amount a formula adds is known exactly.
struct FixedSum final : EffectEvaluator {
  FP Sum;
  bool Validate(std::int32_t, const EffectEvaluationContext&) override { return true; }
  FP Accumulate(const ExpressionList&, const EffectEvaluationContext&) override { return Sum; }
};

// Ties the effect system to the fakes by pointer and by a lambda that captures this, so a world
// must stay at the address where it was built and must not be copied or moved. The attacker is an
// Ogre of player 2 with no shield, which makes 100 health the starting point for reflected damage.
struct DamageWorld : EffectWorld {
  DamageWorld() : EffectWorld(kLevel) {
    Effects.SetCombat(&Combat);
    Effects.SetEvents(&Events);
    Effects.SetAddGold([this](std::int32_t player, FP amount) { Gold[player] += amount; });
    Attacker = Unit("Ogre", 2);
  }
  void Hit(const char* effect, Entity target) { Apply(effect, Attacker, target); }
  std::int32_t Kills(Entity e) { return Manager.GetComponentData<Components::DamageStatsComponent>(e).Kill; }
  FP Dealt(Entity e) { return Manager.GetComponentData<Components::DamageStatsComponent>(e).Damage; }
  FakeCombat Combat;
  RecordingDamageEvents Events;
  std::map<std::int32_t, FP> Gold;
  Entity Attacker;
};

TEST(Damage, ShieldAbsorbsFirstThenHealth) {
  struct Case {
    const char* effect;
    double shield, health;
    bool dies;
  };
  // Hit30 loses 10 to the shield and takes 20 from health, leaving 80. Hit150 has 140 left after
  // the shield, more than the 100 health, so health stops at 0 instead of going negative.
  const Case cases[] = {
      {"Hit30", 0, 80, false},
      {"Hit10", 0, 100, false},  // an equal shield is used up
      {"Hit150", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    // A new world for each case keeps the shield used up by one hit from changing the next result.
    DamageWorld w;
    const Entity archer = w.Unit("Archer");
    w.Hit(c.effect, archer);
    EXPECT_EQ(w.Shield(archer).CurShield(), FP(c.shield));
    EXPECT_EQ(w.Health(archer).CurHealth(), FP(c.health));
    EXPECT_EQ(w.Stats(archer).Alive(), !c.dies);
  }
}

TEST(Damage, OverkillIsCreditedUpToShieldAndHealthButReportedInFull) {
  DamageWorld w;
  const Entity archer = w.Unit("Archer");
  w.Hit("Hit150", archer);
  // 10 shield and 100 health could be taken, so 110 of the 150 is credited.
  EXPECT_EQ(w.Dealt(w.Attacker), FP(110));
  const GameStatistics& stats = w.Effects.Statistics();
  EXPECT_EQ(stats.CardDamageDealt.GetValue("Ogres"), 110.0f);
  EXPECT_EQ(stats.CardDamageDealt.GetValue("Volley"), 110.0f) << "the definition's extra card is credited too";
  EXPECT_EQ(stats.CardDamageTaken.GetValue("Archers"), 110.0f);
  EXPECT_EQ(stats.CardDeathCount.GetValue("Archers"), 1);
  EXPECT_EQ(w.Kills(w.Attacker), 1);
  const std::string a = std::to_string(archer.Index), o = std::to_string(w.Attacker.Index);
  // Compares the whole list, so the order counts as well as the content: the action, the full 150,
  // the death message with its bounty of 0, then the death with its killer.
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"action " + a, "damage " + a + " 150", "death message " + a + " 0",
                                                       "died " + a + " by " + o}));
}

TEST(Damage, HealthBelowOne1024thSnapsToZero) {
  // 1/1024 is about 0.00098 and lies between the two remainders, so the hits test both sides of
  // the limit: 0.0005 becomes 0 and kills, 0.001 stays and the unit lives.
  DamageWorld w;
  const Entity nicked = w.Unit("Wisp");
  const Entity grazed = w.Unit("Wisp");
  w.Hit("Nick", nicked);  // leaves 0.0005
  w.Hit("Graze", grazed);  // leaves 0.001
  EXPECT_EQ(w.Health(nicked).CurHealth(), FP::Zero);
  EXPECT_FALSE(w.Stats(nicked).Alive());
  EXPECT_GT(w.Health(grazed).CurHealth(), FP::Zero);
  EXPECT_TRUE(w.Stats(grazed).Alive());
}

TEST(Damage, ADeadUnitIgnoresDamageAndKills) {
  DamageWorld w;
  const Entity archer = w.Unit("Archer");
  w.Hit("Hit150", archer);
  // Clearing the events of the first kill makes the empty list below prove that the later casts
  // raise nothing, not even an action event.
  w.Events.Calls.clear();
  w.Hit("Hit30", archer);
  w.Hit("Kill", archer);
  EXPECT_TRUE(w.Events.Calls.empty());
  EXPECT_EQ(w.Kills(w.Attacker), 1);
  // The result tells the failures apart: a location or an empty entity is no valid target, while
  // an entity that has been destroyed gives EffectFailure.
  EXPECT_EQ(w.Effects.ApplyDeath(EffectCaster(), EffectSource(), Target::FromLocation(FVector::zero())), ApplyEffectResult::InvalidTarget);
  EXPECT_EQ(w.Effects.ApplyDeath(EffectCaster(), EffectSource(), Entity()), ApplyEffectResult::InvalidTarget);
  w.Manager.DestroyEntity(archer);
  EXPECT_EQ(w.Effects.ApplyDeath(EffectCaster(), EffectSource(), archer), ApplyEffectResult::EffectFailure);
}

TEST(Damage, ExpressionsAndModifiers) {
  DamageWorld w;
  FixedSum five;
  five.Sum = FP(5);
  // The evaluator stays set for the rest of the test. The Hit30 casts below have no expressions,
  // so the 5 is not added to them.
  w.Effects.SetEvaluator(&five);
  const Entity archer = w.Unit("Archer");
  w.Hit("Formula", archer);  // 0 + 5: the shield takes it
  EXPECT_EQ(w.Shield(archer).CurShield(), FP(5));

  // A caster modifier that turns the amount negative ends the effect after its actor event.
  w.Events.Calls.clear();
  BehaviorModifier negative;
  // 30 - 100 is -70. The hit must neither heal nor touch the shield, and the later weapon hit
  // relies on the 5 shield still being there.
  negative.Unscaled = FP(-100);
  EffectCaster caster = EffectCaster::OtherCaster(w.Attacker, w.Manager);
  caster.DamageModifier = negative;
  w.Effects.ApplyEffect(w.Catalogs.EffectId("Hit30"), caster, EffectSource::UnitEffectSource(w.Attacker, w.Manager),
                        Target::FromEntity(archer));
  EXPECT_EQ(w.Events.Calls, (std::vector<std::string>{"action " + std::to_string(archer.Index)}));
  EXPECT_EQ(w.Health(archer).CurHealth(), FP(100));

  // A weapon caster whose weapon is missing still meets the target's weapon damage-taken modifier.
  w.Combat.WeaponTaken.AdditiveFactor = FP(1);  // x2
  const EffectCaster weapon = EffectCaster::WeaponCaster(w.Attacker, 12345, w.Manager);
  w.Effects.ApplyEffect(w.Catalogs.EffectId("Hit30"), weapon, EffectSource::UnitEffectSource(w.Attacker, w.Manager),
                        Target::FromEntity(archer));
  EXPECT_EQ(w.Shield(archer).CurShield(), FP::Zero);
  EXPECT_EQ(w.Health(archer).CurHealth(), FP(45)) << "60 damage: 5 to the shield, 55 to health";
}

TEST(Damage, DefenderResponsesReflectAndClamp) {
  DamageWorld w;
  const Entity archer = w.Unit("Archer");
  // The archer reflects 7 damage to its attacker; the ogre raises any damage it deals to at least 40.
  DamageResponseRule reflect;
  // A chance of 1 makes the response certain, so the result does not hang on a random draw.
  reflect.Chance = FP(1);
  reflect.Location = DamageResponseLocation::Defender;
  reflect.EffectId = w.Catalogs.EffectId("Reflect");
  w.Combat.DamageRules[1] = reflect;
  DamageResponseRule brute;
  brute.Chance = FP(1);
  brute.Location = DamageResponseLocation::Attacker;
  brute.DamageClampMin = FP(40);
  w.Combat.DamageRules[2] = brute;
  // The fourth value is the cooldown of 3 that starts when the response fires, and the last is the
  // cooldown still running, 0 at first so that the first hit is answered.
  w.Combat.Behaviors[archer] = {{1, 1, true, FP(3), FP::Zero}};
  w.Combat.Behaviors[w.Attacker] = {{2, 1, true, FP::Zero, FP::Zero}};

  w.Hit("Hit10", archer);
  EXPECT_EQ(w.Shield(archer).CurShield(), FP::Zero);
  // The raised 40 loses 10 to the shield, and the other 30 come off 100 health.
  EXPECT_EQ(w.Health(archer).CurHealth(), FP(70)) << "10 raised to 40 by the attacker's response";
  // The reflection is cast as a defender response: it runs no attacker responses of the archer
  // and reaches the ogre as 7 (the ogre's own attacker response does not raise damage it takes).
  EXPECT_EQ(w.Health(w.Attacker).CurHealth(), FP(93));
  EXPECT_EQ(w.Combat.Behaviors[archer][0].RemainingCooldown, FP(3)) << "the response's cooldown starts";

  // On cooldown the response does not fire.
  w.Hit("Hit10", archer);
  EXPECT_EQ(w.Health(w.Attacker).CurHealth(), FP(93));
}

TEST(Damage, ResponseRulesFatalOnlyAndClampRange) {
  struct Case {
    const char* name;
    bool fatalOnly;
    double clampMin, clampMax;
    const char* effect;
    double health;  // the archer's health after the hit (shield 10 first)
  };
  // A clampMax of 0 means no upper limit, as the first two cases show. The clamp works on the
  // amount before the shield takes its part: 10 becomes 25, the shield takes 10 and health drops
  // by 15 to 85. In the last case 150 would kill, so the rule applies and cuts it to 50, which
  // leaves 60 and a living archer.
  const Case cases[] = {
      {"min only raises 10 to 25", false, 25, 0, "Hit10", 85},
      {"min only leaves 30", false, 25, 0, "Hit30", 80},
      {"range caps 30 at 12", false, 5, 12, "Hit30", 98},
      {"fatal only ignores a hit that does not kill", true, 0, 1, "Hit30", 80},
      {"fatal only fires on a killing hit and caps it", true, 0, 50, "Hit150", 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamageWorld w;
    const Entity archer = w.Unit("Archer");
    DamageResponseRule rule;
    rule.Chance = FP(1);
    rule.FatalOnly = c.fatalOnly;
    rule.DamageClampMin = FP(c.clampMin);
    rule.DamageClampMax = FP(c.clampMax);
    // Location keeps its default, so these cases also depend on that default answering for the
    // unit that is hit.
    w.Combat.DamageRules[1] = rule;
    w.Combat.Behaviors[archer] = {{1, 1, true, FP::Zero, FP::Zero}};
    w.Hit(c.effect, archer);
    EXPECT_EQ(w.Health(archer).CurHealth(), FP(c.health));
  }
}

TEST(Damage, KillCreditGoesToTopMostAncestorsAndBountyToPlayerOneForNoPlayer) {
  DamageWorld w;
  // Player -1 belongs to no player, which is what sends the bounty to player 1 further down.
  const Entity barracks = w.Unit("Ogre", -1);
  const Entity troop = w.Unit("Ogre", -1);
  const Entity grandTroop = w.Unit("Ogre", -1);
  // Two links make a chain from grandTroop over troop to barracks, so credit that stopped at the
  // direct parent would fail the test.
  w.Combat.Parents[troop] = barracks;
  w.Combat.Parents[grandTroop] = troop;
  const Entity enemyTower = w.Unit("Archer", 2);
  const Entity enemyTroop = w.Unit("Wisp", 2);
  w.Combat.Parents[enemyTroop] = enemyTower;
  // The component is a copy, so the bounty takes effect only once SetComponentData writes it back.
  auto value = w.Manager.GetComponentData<Components::UnitValueComponent>(enemyTroop);
  value.Bounty = FP(12);
  w.Manager.SetComponentData(enemyTroop, value);

  w.Apply("Hit10", grandTroop, enemyTroop);
  EXPECT_EQ(w.Kills(barracks), 1);
  EXPECT_EQ(w.Kills(grandTroop), 0);
  EXPECT_EQ(w.Dealt(barracks), FP(1)) << "credited up to the health the wisp had";
  EXPECT_EQ(w.Gold[1], FP(12));
  EXPECT_EQ(w.Effects.Statistics().CardDamageTaken.GetValue("Archers"), 1.0f) << "the victim's top-most ancestor's card";
  EXPECT_EQ(w.Effects.Statistics().CardDeathCount.GetValue("Archers"), 1);
  EXPECT_EQ(w.Combat.Detached, (std::vector<std::string>{std::to_string(enemyTroop.Index) + " from " + std::to_string(enemyTower.Index)}));

  // A loop in the troop links does not hang the ancestor walk.
  w.Combat.Parents[barracks] = grandTroop;
  // Which unit the walk stops at is left open. The test asks only that it returns, and with one of
  // the three units in the loop.
  const Entity ancestor = w.Effects.TopMostAncestor(grandTroop);
  EXPECT_TRUE(ancestor == barracks || ancestor == troop || ancestor == grandTroop);
}

TEST(Damage, AScriptsChangeDuringTheDamageEventIsKept) {
  struct Case {
    const char* name;
    std::function<void(DamageWorld&, Entity)> script;
    double health;
    bool alive;
    int deaths;
  };
  // The damage is taken from the health found after the event: a heal to 150 ends at 150 - 30 =
  // 120, not at 70 or 150. A unit killed during the event keeps its 100 health, since the rest of
  // the hit is dropped, and dies once.
  const Case cases[] = {
      {"a heal during the event is kept", [](DamageWorld& w, Entity e) {
         auto h = w.Health(e);
         h.SetCurHealth(FP(150));
         w.Manager.SetComponentData(e, h);
       }, 120, true, 0},
      {"a kill during the event is not repeated", [](DamageWorld& w, Entity e) {
         w.Effects.ApplyDeath(EffectCaster(), EffectSource(), e);
       }, 100, false, 1},
      {"nothing changed", [](DamageWorld&, Entity) {}, 70, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DamageWorld w;
    // The ogre starts at half its maximum, which leaves room for the script's 150.
    const Entity ogre = w.Unit("Ogre", 3);  // 100 of 200, no shield
    int deaths = 0;
    w.Events.DuringDamage = [&](Entity e) { c.script(w, e); };
    w.Hit("Hit30", ogre);
    // Counts only entries that begin with "died"; "death message" entries do not match. Each
    // comparison adds 0 or 1.
    for (const auto& call : w.Events.Calls) deaths += call.rfind("died", 0) == 0;
    EXPECT_EQ(w.Health(ogre).CurHealth(), FP(c.health));
    EXPECT_EQ(w.Stats(ogre).Alive(), c.alive);
    EXPECT_EQ(deaths, c.deaths);
  }
}

TEST(Damage, DeathResponsesPickTheirTargets) {
  DamageWorld w;
  const Entity archer = w.Unit("Archer");
  DeathResponseRule onKiller;
  onKiller.Chance = FP(1);
  onKiller.EffectId = w.Catalogs.EffectId("Reflect");
  // For a death response, the caster unit is the killer, so Reflect takes 7 from the attacker's
  // 100.
  onKiller.TargetType = pb::EffectUnitTarget_Type_CASTER_UNIT;
  DeathResponseRule unknown = onKiller;
  // A number outside the handled target kinds, cast by force to reach the branch that logs an
  // error.
  unknown.TargetType = static_cast<pb::EffectUnitTarget_Type>(7);
  w.Combat.DeathRules[1] = onKiller;
  w.Combat.DeathRules[2] = unknown;
  w.Combat.Behaviors[archer] = {{1, 1, true, FP::Zero, FP::Zero}, {2, 1, false, FP::Zero, FP::Zero}};
  w.Hit("Hit150", archer);
  EXPECT_EQ(w.Health(w.Attacker).CurHealth(), FP(93)) << "the killer takes the death response";

  // An unknown target kind logs and uses the source record (the dying unit's own source).
  Platform::CapturingLogSink log;
  const Entity second = w.Unit("Archer");
  w.Combat.Behaviors[second] = {{2, 1, true, FP::Zero, FP::Zero}};
  w.Hit("Hit150", second);
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error), (std::vector<std::string>{"Unhandled death response target type 7"}));
}

TEST(GameStatisticsTest, EndGameKeysInFirstAdditionOrder) {
  GameStatistics stats;
  EndGameStats out;
  // Even with nothing recorded, collecting writes the mana entry, so an empty game gives one entry
  // and not none.
  stats.CollectEndGameStats(out);
  ASSERT_EQ(out.Count(), 1u);
  EXPECT_EQ(out.Entries()[0].first, "Mana Consumed");

  // Knights come before Archers although the alphabet says otherwise, so sorted keys would fail.
  // The death counts are added before the damage taken but listed after it: the groups have a
  // fixed order, and only inside a group does the first addition decide.
  stats.AddCardDamageDealt("Knights", FP(10.5));
  stats.AddCardDamageDealt("Archers", FP(1));
  stats.AddCardDamageDealt("Knights", FP(4));
  stats.AddCardDeathCount("Knights");
  stats.AddCardDeathCount("Knights");
  stats.AddCardDamageTaken("Walls", FP(3));
  EndGameStats collected;
  collected["Mana Consumed"] = 99.0f;  // replaced in place
  stats.CollectEndGameStats(collected);
  std::vector<std::string> keys;
  for (const auto& [key, value] : collected.Entries()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Mana Consumed", "Knights Damage Dealt", "Archers Damage Dealt", "Walls Damage Taken",
                                            "Knights Death Count"}));
  // std::get throws when the stored type differs, so these lines also fix the types: float for
  // damage, 10.5 + 4 = 14.5, and a 32-bit integer for deaths.
  EXPECT_EQ(std::get<float>(collected.GetValue("Knights Damage Dealt")), 14.5f);
  EXPECT_EQ(std::get<std::int32_t>(collected.GetValue("Knights Death Count")), 2);
  EXPECT_EQ(std::get<float>(collected.GetValue("Mana Consumed")), 0.0f);

  stats.Reset();
  // A new object is needed here, because the earlier one still holds the keys collected before the
  // reset.
  EndGameStats afterReset;
  stats.CollectEndGameStats(afterReset);
  EXPECT_EQ(afterReset.Count(), 1u);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
