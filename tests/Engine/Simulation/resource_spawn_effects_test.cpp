// Heal, gold, mana, sell, bounty, removal, tags and unit modification; spawn, troops and morph:
// the worked numbers, the unit each kind acts on, and what a gone unit gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Effects/ResourceEffects.h"
#include "Engine/Simulation/Effects/SpawnEffects.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "tests/Engine/Simulation/EffectTesting.h"

namespace VORN::Engine::Simulation {
namespace {

namespace pb = vorn::engine::proto;
using Platform::Ecs::Entity;
using Testing::EffectWorld;

// Each test looks its effects and units up by name in this one level. The numbers are picked so
// that a wrong base shows: the Knight starts at 10 of 100 health and 10 of 40 mana, so a share of
// the maximum differs from a share of the current value. Knight and Twin share the card "Knights",
// the Squire names no card, and "Half" carries a card of its own, which the card statistics tests
// rely on.
constexpr const char* kLevel = R"({
  "units": {
    "Knight": {"components": {"health": {"maxHealth": 100, "startHealth": 10}, "mana": {"maxMana": 40, "startMana": 10},
                              "shield": {"maxShield": 20}, "unitValue": {"goldCost": 100}}, "cardName": "Knights"},
    "Giant": {"components": {"health": {"maxHealth": 300}, "mana": {"maxMana": 10}}, "cardName": "Giants"},
    "Twin": {"components": {"health": {"maxHealth": 50}}, "cardName": "Knights"},
    "Squire": {"components": {"health": {"maxHealth": 5}}}
  },
  "effects": {
    "Quarter": {"heal": {"valueType": "PERCENTAGE", "healAmount": 0.25}},
    "Half": {"heal": {"valueType": "PERCENTAGE", "healAmount": 0.5, "cardName": "Potions"}},
    "Ten": {"heal": {"valueType": "VALUE", "healAmount": 10}},
    "EighthPercent": {"heal": {"valueType": "PERCENTAGE", "healAmount": 0.125}},
    "Gold": {"addGold": {"amount": 25, "displayInUi": true}},
    "Drain": {"consumeMana": {"amount": 30}},
    "SellHalf": {"sell": {"valueType": "PERCENTAGE", "refund": 0.5}},
    "SellHalfUnit": {"sell": {"valueType": "PERCENTAGE", "refund": 0.5, "unitCostOnly": true}},
    "SellFlat": {"sell": {"valueType": "VALUE", "refund": 12}},
    "NoBounty": {"setBounty": {"amount": 0}},
    "Vanish": {"remove": {}},
    "Mark": {"applyTag": {"tagName": "Marked", "duration": 2, "stackCount": 3}},
    "Unmark": {"removeTag": {"tagName": "Marked"}},
    "ManaUpHalf": {"modifyUnit": {"modifyMana": {"modifyType": "ADD", "valueType": "PERCENTAGE", "amount": 0.5}}},
    "ManaSet5": {"modifyUnit": {"modifyMana": {"modifyType": "SET", "valueType": "VALUE", "amount": 5}}},
    "ManaDown": {"modifyUnit": {"modifyMana": {"valueType": "VALUE", "amount": -100}}},
    "ShieldUp": {"modifyUnit": {"modifyShield": {"valueType": "VALUE", "amount": 50}}},
    "ThreeAhead": {"spawn": {"unit": "Squire", "count": 3, "offset": {"forward": 1}}},
    "ForPlayer2": {"spawn": {"unit": "Squire", "count": 1, "ownerPlayId": 2}},
    "Facing": {"spawn": {"unit": "Squire", "count": 1, "offsetStart": "CASTER_UNIT_OR_LOCATION", "offsetEnd": "TARGET_UNIT_OR_LOCATION"}},
    "Marked": {"spawn": {"unit": "Squire", "count": 2, "effect": "Mark"}},
    "UpTo5": {"spawnTroop": {"unit": "Squire", "maxCount": 5, "offset": {"x": 1, "y": 0, "z": 2}}},
    "Two": {"spawnTroop": {"unit": "Squire", "spawnCount": 2}},
    "ToGiant": {"morph": {"targetUnit": "Giant"}},
    "ToGiantReset": {"morph": {"targetUnit": "Giant", "parameters": {"resetHealthPercentage": true}}},
    "ToTwin": {"morph": {"targetUnit": "Twin"}},
    "TroopsToGiant": {"morphTroop": {"targetUnit": "Giant"}}
  }
})";

// One object takes both kinds of event, so Calls keeps them in a single list in the order they
// came. Entries are plain text that begins with the kind of event, which lets a test search for a
// whole entry or only for its first word.
struct RecordingEvents final : EffectEvents, ResourceEffectEvents {
  std::vector<std::string> Calls;
  void ActionEvent(std::int32_t effectId, const EffectCaster&, const Target&, const Target& target) override {
    Calls.push_back("action " + std::to_string(effectId) + " " + std::to_string(target.Entity.Index));
  }
  // Spawn effects: the direction of their event.
  std::vector<FVector> Directions;
  // The direction is stored apart and the call is then passed on to ActionEvent, so a directed
  // event leaves one entry in Directions and one in Calls. A test can count spawn events by the
  // length of Directions.
  void DirectedActionEvent(std::int32_t effectId, const EffectCaster& caster, const Target& launch, const Target& target,
                           FVector direction) override {
    Directions.push_back(direction);
    ActionEvent(effectId, caster, launch, target);
  }
  // The amount is cut to a whole number, so a heal of 12.5 is recorded as 12. Exact amounts have
  // to be checked on the health or the statistics instead.
  void OnUnitHeal(Entity, Entity, Entity unit, FVector, float amount) override {
    Calls.push_back("heal " + std::to_string(unit.Index) + " " + std::to_string(static_cast<int>(amount)));
  }
  void AddGoldEffectMessage(Entity unit, const Components::PositionComponent& position, FP amount) override {
    Calls.push_back("gold text " + std::to_string(unit.Index) + " at " + std::to_string(position.Value.x.AsInt()) + " " +
                    std::to_string(amount.AsInt()));
  }
};

// Troops in a map (the troop hierarchy belongs to combat).
struct FakeTroops final : SpawnEffectServices, CombatAccess {
  // Children and Parents hold the same links seen from either end. TroopLinks fills both together;
  // a test that writes only one of them, as the heal test does with Parents, sets up just that
  // direction.
  std::map<Entity, std::vector<Entity>> Children;
  std::map<Entity, Entity> Parents;
  // The index operator adds an empty list for a parent not seen before, so a unit without troops
  // gives an empty vector and not an error. The list is returned as a copy, so troops linked while
  // a caller walks it do not disturb the walk.
  std::vector<Entity> Troops(const EntityManager&, Entity parent) override { return Children[parent]; }
  // The same point for every unit, and not zero, so that it would show if it were added to a
  // position. The troop test expects x = 10 + 1 = 11, without this 5.
  FVector RallyPointLocalPosition(Entity) override { return FVector(FP(5), FP::Zero, FP::Zero); }
  // A default Entity stands for "no parent". The count check comes first because indexing alone
  // would add an entry for each unit asked about.
  Entity Parent(Entity unit) override { return Parents.count(unit) ? Parents[unit] : Entity(); }
};

// Carries the links reported while units are created into FakeTroops, so that children made by
// CreateChildUnit and by the troop effects are found by the effects that ask for a unit's troops.
struct TroopLinks final : UnitLifecycleEvents {
  // Not owned, and used without a null check: it has to be set before the first troop is linked.
  // KindWorld does so before it hands this object to Units.
  FakeTroops* Troops = nullptr;
  void LinkTroop(Entity troop, Entity parent) override {
    Troops->Children[parent].push_back(troop);
    Troops->Parents[troop] = parent;
  }
};

// The effect world with players, tags and the three groups of effect handlers joined to it. The
// EffectWorld base is built first, so its members can be passed to the ones below; the
// constructor's body runs after all of them exist and can therefore hand out their addresses.
struct KindWorld : EffectWorld {
  KindWorld() : EffectWorld(kLevel) {
    // Player 1 is on team 1 and player 2 on team 2. Both begin without gold, so a balance read
    // later is what the effects paid.
    Players.Add(1, 1, 0);
    Players.Add(2, 2, 0);
    // The effects and the checks name the tag "Marked" in text, so the names are loaded before any
    // effect is applied.
    Tags.LoadTagNames(TagDictionary{{"", 0}, {"Marked", 2}});
    Direct.InstallHandlers();
    Resources.InstallHandlers();
    Spawns.InstallHandlers();
    // Effects and Resources report to the same recorder, so action events, heals and gold texts
    // end up in one list.
    Effects.SetEvents(&Events);
    Effects.SetCombat(&Troops);
    Resources.SetEvents(&Events);
    Spawns.SetServices(&Troops);
    Links.Troops = &Troops;
    Units.SetEvents(&Links);
  }
  FP Gold(std::int32_t player) { return Players.GetPlayerInfo(player).Gold(); }
  Components::UnitManaComponent Mana(Entity e) { return Manager.GetComponentData<Components::UnitManaComponent>(e); }

  Data::PlayerData Players;
  // A reference to the system that the world already holds, not a second one: the effects and the
  // tests' tag counts then look at the same tags.
  TagSystem& Tags = *World->GetExistingSimulationSystem<TagSystem>();
  // Members are built in the order they are declared. Direct takes the address of Players, and
  // Resources takes Direct and Tags, so those have to stay above the members that use them.
  DirectStateActions Direct{Actions, &Players};
  ResourceEffects Resources{Effects, Direct, &Tags};
  SpawnEffects Spawns{Effects, Units};
  RecordingEvents Events;
  FakeTroops Troops;
  TroopLinks Links;
};

TEST(ResourceEffects, HealNumbersAndCardStatistics) {
  struct Case {
    const char* effect;
    double startHealth;
    // Set on the caster and not on the healed unit. Both are Knights, so the difference between
    // them is what shows whose modifier counts.
    double healModifierScaled;
    double health;
    // The amount the statistics should hold, which can be more than the health gained: "Half"
    // raises 80 to 100, a gain of 20, and still counts 50.
    float counted;
  };
  const Case cases[] = {
      {"Quarter", 10, 0, 35, 25},     // a quarter of 100
      {"Half", 80, 0, 100, 50},       // the excess is lost, the full amount is counted
      {"Ten", 10, 5, 25, 15},         // a value heal takes the caster's heal modifier
      {"EighthPercent", 10, 5, 22.5, 12.5f},  // a fraction heal does not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    // A new world for each case, because the healed total adds up within a world.
    KindWorld w;
    const Entity caster = w.Unit("Knight");
    const Entity unit = w.Unit("Knight");
    // This is a copy of the component; the change reaches the unit only when SetComponentData
    // writes it back. The other tests change components in the same way.
    auto health = w.Health(unit);
    health.SetCurHealth(FP(c.startHealth));
    w.Manager.SetComponentData(unit, health);
    Components::UnitPropertyModifierComponent modifier;
    modifier.HealModifier.Scaled = FP(c.healModifierScaled);
    w.Manager.SetComponentData(caster, modifier);
    w.Apply(c.effect, caster, unit);
    EXPECT_EQ(w.Health(unit).CurHealth(), FP(c.health));
    // "Half" names the card "Potions", yet its 50 is expected under the caster's card as well.
    EXPECT_FLOAT_EQ(w.Effects.Statistics().CardDamageHealed["Knights"], c.counted);
  }
}

TEST(ResourceEffects, HealOnADeadUnitOnlyCountsAndATroopCountsForItsTopParent) {
  KindWorld w;
  const Entity tower = w.Unit("Giant");
  const Entity troop = w.Unit("Squire");
  // The link is written straight into the map, since the troop is made as an ordinary unit. The
  // Squire has no card of its own, so a count under "Giants" can only come by way of its parent.
  w.Troops.Parents[troop] = tower;
  const Entity dead = w.Unit("Knight");
  auto stats = w.Stats(dead);
  stats.MarkDeath(true);
  w.Manager.SetComponentData(dead, stats);
  w.Apply("Half", troop, dead);
  // Half of 100 would have raised the health to 60; it stays at the starting 10 because the unit
  // is marked dead.
  EXPECT_EQ(w.Health(dead).CurHealth(), FP(10));
  // The same 50 is counted twice, once for the card of the troop's parent and once for the card
  // named by the effect. It is not split between them.
  EXPECT_FLOAT_EQ(w.Effects.Statistics().CardDamageHealed["Giants"], 50);
  EXPECT_FLOAT_EQ(w.Effects.Statistics().CardDamageHealed["Potions"], 50);
  // Other events may be in the list, so only entries that begin with "heal" are ruled out.
  for (const std::string& call : w.Events.Calls) EXPECT_NE(call.rfind("heal", 0), 0u) << call;
}

TEST(ResourceEffects, GoldManaBountyAndSell) {
  KindWorld w;
  const Entity caster = w.Unit("Knight");
  const Entity unit = w.Unit("Knight", 2);
  auto value = w.Manager.GetComponentData<Components::UnitValueComponent>(unit);
  value.AdditionalCost = FP(40);
  // Any value but zero will do here, so that the later check for zero proves that "NoBounty"
  // changed it.
  value.Bounty = FP(9);
  w.Manager.SetComponentData(unit, value);

  w.Apply("Gold", caster, unit);
  // The gold goes to player 2, who owns the unit acted on.
  EXPECT_EQ(w.Gold(2), FP(25));
  EXPECT_NE(std::find(w.Events.Calls.begin(), w.Events.Calls.end(), "gold text " + std::to_string(unit.Index) + " at 0 25"),
            w.Events.Calls.end());

  // Asking for more than the unit has takes what is there: the mana stops at zero and does not
  // become -20.
  w.Apply("Drain", caster, unit);  // 30 from 10 mana
  EXPECT_EQ(w.Mana(unit).CurMana(), FP::Zero);
  EXPECT_EQ(w.Mana(unit).RegenerationDelay, w.Mana(unit).MaxRegenerationDelay);

  w.Apply("NoBounty", caster, unit);
  EXPECT_EQ(w.Manager.GetComponentData<Components::UnitValueComponent>(unit).Bounty, FP::Zero);

  struct Sale {
    const char* effect;
    double gold;
  };
  // The unit costs 100 and has 40 of additional cost. Half of both is 70, half of the unit's cost
  // alone is 50, and the flat refund pays 12 whatever the cost.
  for (const Sale& s : {Sale{"SellHalf", 70}, Sale{"SellHalfUnit", 50}, Sale{"SellFlat", 12}}) {
    SCOPED_TRACE(s.effect);
    const Entity sold = w.Unit("Knight", 1);
    auto soldValue = w.Manager.GetComponentData<Components::UnitValueComponent>(sold);
    soldValue.AdditionalCost = FP(40);
    w.Manager.SetComponentData(sold, soldValue);
    // The sales share one world and one player, so the balance grows from 70 to 120 to 132. Each
    // sale is checked by the difference it makes.
    const FP before = w.Gold(1);
    w.Apply(s.effect, caster, sold);
    EXPECT_EQ(w.Gold(1) - before, FP(s.gold));
    EXPECT_EQ(w.Stats(sold).EntityState, Components::EntityState::Normal) << "removal is queued, not done at once";
    // Runs the queued work; it has nothing to do with the effect named "Drain". Afterwards the
    // unit may be gone already or still be on its way out, and either is accepted.
    w.Drain();
    EXPECT_TRUE(!w.Manager.Exists(sold) || w.Stats(sold).EntityState == Components::EntityState::Removing);
  }
}

TEST(ResourceEffects, ModifyUnitManaAndShield) {
  struct Case {
    const char* effect;
    double mana;
  };
  // The percentage is taken of the maximum: 10 + 0.5 * 40 = 30, where half of the current mana
  // would give 15. "ManaSet5" replaces the 10, and -100 stops at zero.
  for (const Case& c : {Case{"ManaUpHalf", 30}, Case{"ManaSet5", 5}, Case{"ManaDown", 0}}) {
    SCOPED_TRACE(c.effect);
    KindWorld w;
    const Entity unit = w.Unit("Knight");  // 10 of 40 mana
    w.Apply(c.effect, unit, unit);
    EXPECT_EQ(w.Mana(unit).CurMana(), FP(c.mana));
  }
  KindWorld w;
  const Entity unit = w.Unit("Knight");
  w.Apply("ShieldUp", unit, unit);
  EXPECT_EQ(w.Shield(unit).CurShield(), FP(20)) << "clamped to the maximum";
}

TEST(ResourceEffects, TagsAndGoneUnits) {
  KindWorld w;
  const Entity caster = w.Unit("Knight");
  const Entity unit = w.Unit("Knight");
  w.Apply("Mark", caster, unit);
  EXPECT_EQ(w.Tags.GetGlobalTagCount(unit, "Marked"), 0) << "a tag of the caster's effect tree is local";
  // Each caster record made by OtherCaster takes the next effect tree id. The one made here is
  // therefore one past the id that "Mark" ran under, hence the minus one. Making another caster
  // record between the two would break this sum.
  EXPECT_EQ(w.Tags.GetLocalTagCount(unit, EffectCaster::OtherCaster(caster, w.Manager).EffectTreeId - 1, "Marked"), 3);
  w.Apply("Unmark", caster, unit);
  // The buffer itself has to be empty; an entry left behind with a count of zero would fail here.
  EXPECT_EQ(w.Manager.GetBuffer<Components::UnitTagBufferElement>(unit).Length(), 0);

  // A unit removed earlier: each kind answers without touching it.
  const Entity gone = w.Unit("Knight");
  w.Manager.DestroyEntity(gone);
  // The caster is still alive, so the failures below come from the target alone.
  const EffectCaster c = EffectCaster::OtherCaster(caster, w.Manager);
  const EffectSource s = EffectSource::UnitEffectSource(caster, w.Manager);
  // Finds an effect's record by name. The casts below are not checked at run time, so the type in
  // each cast has to match the kind of the named effect.
  auto record = [&](const char* name) -> const Data::EffectBase& { return *w.Catalogs.effects.GetEffect(w.Catalogs.EffectId(name)); };
  // The methods are called directly because their return value is what is checked. The kinds
  // differ: selling a destroyed unit gives EffectFailure and an empty entity InvalidTarget, while
  // applying a tag to a destroyed unit gives InvalidTarget.
  EXPECT_EQ(w.Resources.ApplyEffectSell(static_cast<const Data::EffectSell&>(record("SellFlat")), c, s, Target::FromEntity(gone)),
            ApplyEffectResult::EffectFailure);
  EXPECT_EQ(w.Resources.ApplyEffectSell(static_cast<const Data::EffectSell&>(record("SellFlat")), c, s, Target::FromEntity(Entity())),
            ApplyEffectResult::InvalidTarget);
  EXPECT_EQ(w.Resources.ApplyEffectApplyTag(static_cast<const Data::EffectApplyTag&>(record("Mark")), c, Target::FromEntity(gone)),
            ApplyEffectResult::InvalidTarget);
  EXPECT_EQ(w.Resources.ApplyEffectRemoveTag(static_cast<const Data::EffectRemoveTag&>(record("Unmark")), c, Target::FromEntity(gone)),
            ApplyEffectResult::EffectFailure);
  EXPECT_EQ(w.Resources.ApplyEffectRemoveTag(static_cast<const Data::EffectRemoveTag&>(record("Unmark")), c,
                                             Target::FromLocation(FVector::zero())),
            ApplyEffectResult::InvalidTarget);
  EXPECT_EQ(w.Resources.ApplyEffectHeal(static_cast<const Data::EffectHeal&>(record("Ten")), c, s, Target::FromEntity(gone)),
            ApplyEffectResult::EffectFailure);
  // Neither of the refused sales paid its refund of 12.
  EXPECT_EQ(w.Gold(1), FP::Zero);
}

// --- Spawn and morph

std::vector<Entity> UnitsOfType(KindWorld& w, std::int32_t typeId) {
  // Gathers the living units of one type from the group and then sorts them by id, as the callers
  // take back() for the newest unit. A morph gives a unit a new id, so a morphed unit sorts by the
  // time of its morph.
  std::vector<Entity> found;
  for (Entity e : w.Actions.GetUnitComponentGroup().ToEntityArray()) {
    if (w.Manager.GetComponentData<Components::UnitComponent>(e).TypeId() == typeId) {
      found.push_back(e);
    }
  }
  // In the order of creation (ids are handed out in that order).
  std::stable_sort(found.begin(), found.end(), [&](Entity a, Entity b) { return w.Id(a) < w.Id(b); });
  return found;
}

TEST(SpawnEffects, CountOffsetOwnerAndFacing) {
  KindWorld w;
  const FQuaternion towardX = FQuaternion::LookRotation(FVector(FP::One, FP::Zero, FP::Zero), FVector::up());
  // The caster stands at (3, 0, 4) and looks along x, so an offset of 1 forward leads to (4, 0,
  // 4). An offset that ignored the rotation would give (3, 0, 5).
  const Entity caster = w.Units.CreateUnit("Knight", 1, 1, FVector(FP(3), FP::Zero, FP(4)), towardX);
  w.Apply("ThreeAhead", caster, caster);
  const auto squires = UnitsOfType(w, w.Catalogs.UnitId("Squire"));
  ASSERT_EQ(squires.size(), 3u);
  // One ActionCreate event, facing where the location unit's rotation points.
  const FVector alongX = towardX * FVector::forward();
  EXPECT_NEAR(alongX.x.AsFloat(), 1.0f, 1e-3f);
  // Three units are spawned but the list holds a single direction: the event belongs to the spawn,
  // not to each unit.
  EXPECT_EQ(w.Events.Directions, std::vector<FVector>{alongX});
  for (Entity e : squires) {
    const FVector p = w.Manager.GetComponentData<Components::PositionComponent>(e).Value;
    EXPECT_NEAR(p.x.AsFloat(), 4.0f, 1e-3f);
    EXPECT_NEAR(p.z.AsFloat(), 4.0f, 1e-3f);
    EXPECT_EQ(w.Manager.GetComponentData<Components::RotationComponent>(e).Value(), w.Manager.GetComponentData<Components::RotationComponent>(caster).Value());
    EXPECT_EQ(w.Manager.GetComponentData<Components::UnitComponent>(e).PlayerId, 1);
  }

  w.Apply("ForPlayer2", caster, caster);
  const auto more = UnitsOfType(w, w.Catalogs.UnitId("Squire"));
  ASSERT_EQ(more.size(), 4u);
  // The effect's own owner wins over the caster's player 1, and the team follows from that player.
  EXPECT_EQ(w.Manager.GetComponentData<Components::UnitComponent>(more.back()).PlayerId, 2);
  EXPECT_EQ(w.Manager.GetComponentData<Components::UnitComponent>(more.back()).TeamId, 2);

  // Caster and target 0.01 apart: too short for a direction, the caster's rotation is taken.
  const Entity near = w.Units.CreateUnit("Knight", 1, 1, FVector(FP(3.01), FP::Zero, FP(4)), FQuaternion::identity);
  // The target has the identity rotation and the caster does not, so the check below tells which
  // of the two was taken.
  w.Apply("Facing", caster, near);
  EXPECT_EQ(w.Manager.GetComponentData<Components::RotationComponent>(UnitsOfType(w, w.Catalogs.UnitId("Squire")).back()).Value(),
            w.Manager.GetComponentData<Components::RotationComponent>(caster).Value());
  // Caster to a target along z that looks along x: the spawned unit faces the target (z), the
  // event the rotation of the spawn's location, the target (x).
  const Entity ahead = w.Units.CreateUnit("Knight", 1, 1, FVector(FP(3), FP::Zero, FP(9)), towardX);
  w.Apply("Facing", caster, ahead);
  // The way from caster to target is (0, 0, 5), so an event that followed it would point along z
  // and fail here.
  EXPECT_EQ(w.Events.Directions.back(), alongX);
}

TEST(SpawnEffects, GoneCasterGivesTheRecordsOwnerAndTheEffectSeesTheNewUnits) {
  KindWorld w;
  const Entity caster = w.Unit("Knight", 2);
  // Both records are read from the living caster and so have to be made before it is destroyed.
  const EffectCaster record = EffectCaster::OtherCaster(caster, w.Manager);
  const EffectSource source = EffectSource::UnitEffectSource(caster, w.Manager);
  w.Manager.DestroyEntity(caster);
  // The target belongs to player 1, so an owner of 2 on the new units can only come from the
  // caster's record.
  const Entity target = w.Unit("Knight", 1);
  // Takes the prepared record and source, as there is no caster entity left to make them from.
  w.Effects.ApplyEffect(w.Catalogs.EffectId("Marked"), record, source, Target::FromEntity(target));
  const auto squires = UnitsOfType(w, w.Catalogs.UnitId("Squire"));
  ASSERT_EQ(squires.size(), 2u);
  for (Entity e : squires) {
    EXPECT_EQ(w.Manager.GetComponentData<Components::UnitComponent>(e).PlayerId, 2);
    // The record itself was used for the effect, so its tree id applies as it stands. Each of the
    // two Squires carries the full stack of 3.
    EXPECT_EQ(w.Tags.GetLocalTagCount(e, record.EffectTreeId, "Marked"), 3);
  }
}

TEST(SpawnEffects, TroopsUpToAndFixedCounts) {
  KindWorld w;
  const Entity parent = w.Units.CreateUnit("Giant", 1, 1, FVector(FP(10), FP::Zero, FP(10)), FQuaternion::identity);
  for (int i = 0; i < 3; ++i) w.Units.CreateChildUnit(parent, "Squire", FVector::zero(), FQuaternion::identity);
  // With 3 of at most 5 troops present, 2 are added. The second call below finds 5 and adds none.
  w.Apply("UpTo5", parent, parent);
  ASSERT_EQ(w.Troops.Children[parent].size(), 5u);
  const Entity last = w.Troops.Children[parent].back();
  // The parent's (10, 0, 10) plus the effect's offset (1, 0, 2).
  EXPECT_EQ(w.Manager.GetComponentData<Components::PositionComponent>(last).Value, FVector(FP(11), FP::Zero, FP(12)));
  EXPECT_EQ(w.Manager.GetComponentData<Components::RotationComponent>(last).Value(), FQuaternion(FP::Zero, FP::One, FP::Zero, FP::Zero));
  w.Apply("UpTo5", parent, parent);
  EXPECT_EQ(w.Troops.Children[parent].size(), 5u);
  // A fixed count does not look at the troops already there: 5 + 2 + 2 = 9.
  w.Apply("Two", parent, parent);
  w.Apply("Two", parent, parent);
  EXPECT_EQ(w.Troops.Children[parent].size(), 9u);
}

TEST(SpawnEffects, MorphKeepsFractionsAndCountsANewCard) {
  KindWorld w;
  const Entity unit = w.Unit("Knight");
  auto health = w.Health(unit);
  health.SetCurHealth(FP(50));
  w.Manager.SetComponentData(unit, health);
  // Read before the morph, which keeps the entity but gives it a new id. Code that remembers a
  // unit by id loses it here.
  const std::int32_t idBefore = w.Id(unit);
  w.Apply("ToGiant", unit, unit);
  // 50 of 100 is a half, and half of the Giant's 300 is 150.
  EXPECT_EQ(w.Health(unit).CurHealth(), FP(150));
  EXPECT_EQ(w.Health(unit).MaxHealth, FP(300));
  EXPECT_EQ(w.Mana(unit).CurMana(), FP(2.5)) << "10 of 40 mana is a quarter of 10";
  EXPECT_NE(w.Id(unit), idBefore);
  // Checked before the next morph to a Giant, which uses the same world and statistics.
  EXPECT_EQ(w.Effects.Statistics().CardTowerBuilt["Giants"], 1);

  const Entity reset = w.Unit("Knight");
  w.Apply("ToGiantReset", reset, reset);
  // The unit had 10 of 100 health, so keeping the fraction would have given 30.
  EXPECT_EQ(w.Health(reset).CurHealth(), FP(300)) << "the health initialisation gives the new type";

  const Entity same = w.Unit("Knight");
  w.Apply("ToTwin", same, same);
  // Twin and Knight share the card "Knights". The Knights created directly in this test do not
  // count as built either, so the number stays at zero.
  EXPECT_EQ(w.Effects.Statistics().CardTowerBuilt.GetValue("Knights"), 0) << "the same card is no new tower";
}

TEST(SpawnEffects, MorphTroopMorphsEveryTroopButNotTheParent) {
  KindWorld w;
  const Entity parent = w.Unit("Knight");
  // Created through Units so that the link reaches FakeTroops; troops made with w.Unit would not
  // be found by the effect.
  const Entity a = w.Units.CreateChildUnit(parent, "Squire", FVector::zero(), FQuaternion::identity);
  const Entity b = w.Units.CreateChildUnit(parent, "Squire", FVector::zero(), FQuaternion::identity);
  w.Apply("TroopsToGiant", parent, parent);
  const std::int32_t giant = w.Catalogs.UnitId("Giant");
  EXPECT_EQ(w.Manager.GetComponentData<Components::UnitComponent>(a).TypeId(), giant);
  EXPECT_EQ(w.Manager.GetComponentData<Components::UnitComponent>(b).TypeId(), giant);
  EXPECT_EQ(w.Manager.GetComponentData<Components::UnitComponent>(parent).TypeId(), w.Catalogs.UnitId("Knight"));

  const auto& record = static_cast<const Data::EffectMorphTroop&>(*w.Catalogs.effects.GetEffect(w.Catalogs.EffectId("TroopsToGiant")));
  const Entity lonely = w.Unit("Knight");
  // Having no troops to morph is a success and not a failure. This has to be checked before the
  // unit is destroyed, after which the same call gives InvalidUnit.
  EXPECT_EQ(w.Spawns.ApplyEffectMorphTroop(record, Target::FromEntity(lonely)), ApplyEffectResult::Success);
  EXPECT_EQ(w.Spawns.ApplyEffectMorphTroop(record, Target::FromLocation(FVector::zero())), ApplyEffectResult::InvalidTarget);
  w.Manager.DestroyEntity(lonely);
  EXPECT_EQ(w.Spawns.ApplyEffectMorphTroop(record, Target::FromEntity(lonely)), ApplyEffectResult::InvalidUnit);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
