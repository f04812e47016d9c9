// Weapon lists of unit types: the resynchronisation of unit buffers by revision, the queued and
// at-once list changes of the weapon system, stage-machine commands that follow a moved element,
// and the entity-manager and catalog forms of the range and validity tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "CombatTesting.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {
namespace {

using Testing::At;
using Testing::CombatFixture;
using Testing::D;
using S = WeaponStage;
using R = InitiateAttackResult;

// Each weapon here differs in the one property a test needs. Club begins in its cooldown, Beam is
// channeled, and Sword has no preSwing. Picky and Eager name the same condition, plain and
// negated, so one world state must make them answer differently.
const char* const kLevel = R"({
  "units": { "Archer": {}, "Knight": {} },
  "effects": { "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 10 } } },
  "validators": { "NoWave": { "waveStarted": {} }, "NotNoWave": { "negate": true, "waveStarted": {} } },
  "weapons": {
    "Bow": { "effectName": "Hit", "stats": { "preSwing": 0.125, "backSwing": 0.0625, "period": 1, "range": 5, "scanRange": 7 } },
    "Sword": { "effectName": "Hit", "stats": { "backSwing": 0.0625, "period": 0.5, "range": 2 } },
    "Club": { "effectName": "Hit", "stats": { "useInitialCooldown": true, "period": 0.5, "range": 2 } },
    "Beam": { "effectName": "Hit", "channeled": true, "stats": { "preSwing": 0.0625, "backSwing": 0.0625, "period": 1, "range": 2 } },
    "Edge": { "stats": { "range": 1, "minimalRange": 1 }, "distanceCheckMode": "CHECK_CLOSEST_EDGE", "distanceExtendMode": "INCLUDE_SOURCE_UNIT_RADIUS" },
    "Center": { "stats": { "range": 1, "minimalRange": 1 }, "distanceCheckMode": "CHECK_CENTER_ONLY" },
    "Picky": { "effectName": "Hit", "validators": ["NoWave"], "stats": { "range": 5 } },
    "Eager": { "effectName": "Hit", "validators": ["NotNoWave"], "stats": { "range": 5 } }
  }
})";

// Tests edit the unit types through Type(), bring the buffers into line through Sync() or the
// system's own calls, then read the result back with Names(). Both types start with empty weapon
// lists, so a type lists just what the test gives it.
struct ListFixture : CombatFixture {
  // The base class is built before this initializer runs, so World already exists when the
  // reference is bound.
  WeaponSystem& System = *World->GetExistingSimulationSystem<WeaponSystem>();
  EvaluationServices Evaluation;

  ListFixture() : CombatFixture(kLevel) {
    Level.weapons.Validate(Level.set);  // resolves the catalog records' validator references
    Evaluation.Validators = &Level.validators;
    // The manager is handed the address of a member of this fixture, so the attachment must not
    // outlive the fixture.
    EvaluationServices::Attach(Manager, &Evaluation);
    System.SetLevel(Level.set);
    Type("Archer").Reference.WeaponList.clear();
    Type("Knight").Reference.WeaponList.clear();
  }
  // A destructor body runs before the members and the base are destroyed, so Evaluation and
  // Manager both still exist while the link between them is undone.
  ~ListFixture() { EvaluationServices::Detach(Manager); }

  // The lookup result is dereferenced unchecked, so the name must be one of the units in kLevel.
  // The reference is to the catalog record itself, so edits through it are what the next resync
  // sees.
  Data::UnitInfo& Type(const std::string& name) { return *Level.units.Get(name); }
  std::int32_t TypeId(const std::string& name) { return Type(name).Id; }

  // A unit of the type whose buffer was built from the type's current list.
  Entity Typed(const std::string& type, const std::vector<std::string>& weapons, FVector position = FVector::zero()) {
    // The type must list the weapons before its revision is read further down, because adding a
    // new weapon raises that revision. For the same reason, a second call that gives the type new
    // weapons leaves its earlier units stale.
    for (const std::string& name : weapons) Type(type).AddWeapon(Data::DataReference(name, WeaponId(name)));
    const Entity e = Unit(1, position, weapons);
    auto unit = Manager.GetComponentData<Components::UnitComponent>(e);
    unit.Info.TypeId = TypeId(type);
    Manager.SetComponentData(e, unit);
    WeaponComponent state = Weapons(e);
    // Stamping the unit with the type's present revision marks its buffer as current. Without it
    // the first Sync could count a rebuild that no list change had caused.
    state.UnitDataRevision = Type(type).Revision;
    Put(e, state);
    return e;
  }

  // Names come back in buffer order, so comparing them checks the position of each element as well
  // as its presence.
  std::vector<std::string> Names(Entity e) {
    std::vector<std::string> names;
    for (const WeaponBufferElement& w : Manager.GetBuffer<WeaponBufferElement>(e)) names.push_back(Level.weapons.GetWeaponName(w.Id));
    return names;
  }
  // Returns how many units were rebuilt. A typeId of -1 takes in units of every type, any other
  // value restricts the pass to that type. Buffers may have changed length, so the cached view is
  // dropped before a test looks at weapons again.
  std::int32_t Sync(std::span<const Entity> units, std::int32_t typeId = -1) {
    const std::int32_t n = WeaponSystem::SyncUnitWeapons(Manager, units, Level.set, typeId, &Events);
    WorldView::InvalidateCache();
    return n;
  }
  // Finds the element by weapon id, since its index can shift when the list changes. If the weapon
  // is absent the expectation fails, but the test goes on with a default element.
  WeaponBufferElement WeaponNamed(Entity e, const std::string& name) {
    WeaponBufferElement w;
    EXPECT_TRUE(WeaponSystem::GetWeaponById(View(), e, WeaponId(name), w)) << name;
    return w;
  }
};

TEST(WeaponList, ResyncKeepsStateAndOrderAndFollowsEveryChange) {
  ListFixture w;
  const Entity archer = w.Typed("Archer", {"Bow", "Sword"});
  const Entity target = w.Unit(2, At(0, 1));
  ASSERT_EQ(w.Attack(archer, target, 0), R::Success);  // Bow swings and occupies the unit
  w.Step({archer});
  w.Events.Take();
  // This is a copy taken before any list change. No tick runs inside the loop below, so the kept
  // Bow element must match it exactly, timer included.
  const WeaponBufferElement swinging = w.Weapon(archer, 0);
  ASSERT_EQ(swinging.Stage, S::PreSwing);

  auto& archerType = w.Type("Archer");
  // Removing a weapon in mid-attack must record a stop for its id; removing a resting one records
  // nothing.
  const std::string stopBow = "stop " + std::to_string(w.WeaponId("Bow"));
  struct Step {
    const char* change;
    std::function<void()> apply;
    std::vector<std::string> names;
    std::vector<std::string> events;
  };
  // The steps build on each other: all of them change the same type and the same unit, so their
  // order matters and each names list is the running total.
  const std::vector<Step> steps = {
      {"nothing changed: the revision matches", [] {}, {"Bow", "Sword"}, {}},
      {"remove a resting weapon", [&] { archerType.RemoveWeapon(w.WeaponId("Sword")); }, {"Bow"}, {}},
      {"add one listed twice", [&] {
         archerType.AddWeapon(Data::DataReference("Club", w.WeaponId("Club")));
         archerType.AddWeapon(Data::DataReference("Club", w.WeaponId("Club")));
       }, {"Bow", "Club"}, {}},
      {"add back the removed one: appended, fresh", [&] { archerType.AddWeapon(Data::DataReference("Sword", w.WeaponId("Sword"))); },
       {"Bow", "Club", "Sword"}, {}},
      {"remove the swinging one", [&] { archerType.RemoveWeapon(w.WeaponId("Bow")); }, {"Club", "Sword"}, {stopBow}},
  };
  for (const Step& step : steps) {
    // Read before the change is applied, so that the expected count follows from whether the
    // revision moved: 0 for the first step, 1 when the type really changed.
    const std::int32_t before = archerType.Revision;
    step.apply();
    const std::vector<Entity> units{archer};
    EXPECT_EQ(w.Sync(units), before == archerType.Revision ? 0 : 1) << step.change;
    EXPECT_EQ(w.Names(archer), step.names) << step.change;
    EXPECT_EQ(w.Events.Take(), step.events) << step.change;
    EXPECT_EQ(w.Weapons(archer).UnitDataRevision, archerType.Revision) << step.change;
    // After the last step Bow is gone and Club stands first, so the comparison with the saved
    // element is skipped there.
    if (w.Names(archer).front() == "Bow") {
      // The kept element carries its attack on untouched.
      EXPECT_EQ(w.Weapon(archer, 0).Stage, swinging.Stage) << step.change;
      EXPECT_EQ(w.Weapon(archer, 0).StageTimer, swinging.StageTimer) << step.change;
      EXPECT_EQ(w.Weapons(archer).CurrentFiringWeaponId, w.WeaponId("Bow")) << step.change;
    }
  }
  // New elements are built as at unit creation: Club starts cooling down, Sword ready.
  EXPECT_EQ(w.WeaponNamed(archer, "Club").Stage, S::Cooldown);
  // Club has useInitialCooldown and a period of 0.5. No tick has passed since it was added, so the
  // whole 0.5 is still left.
  EXPECT_EQ(w.WeaponNamed(archer, "Club").CooldownTimer, D(0.5));
  EXPECT_EQ(w.WeaponNamed(archer, "Sword").Stage, S::Ready);
  // The removed weapon no longer holds the unit: another weapon may fire at once.
  EXPECT_EQ(w.Weapons(archer).CurrentFiringWeaponId, 0);
  // The buffer is now Club, Sword, so index 1 is Sword. Club at index 0 is still cooling down.
  EXPECT_EQ(w.Attack(archer, target, 1), R::Success);
  // The stage machine carries on with the new buffer: nothing of the dropped Bow attack fires.
  w.Events.Take();
  for (int i = 0; i < 4; ++i) w.Step({archer});
  EXPECT_EQ(w.Events.Count("effect"), 0);
}

// Being stale is judged per unit, by comparing its stored revision with that of its type, so two
// units can be behind independently.
TEST(WeaponList, OnlyTheGivenTypeAndStaleUnitsAreRebuilt) {
  ListFixture w;
  const Entity archer = w.Typed("Archer", {"Bow"});
  const Entity knight = w.Typed("Knight", {"Sword"});
  w.Type("Archer").AddWeapon(Data::DataReference("Club", w.WeaponId("Club")));
  w.Type("Knight").AddWeapon(Data::DataReference("Club", w.WeaponId("Club")));
  const std::vector<Entity> both{archer, knight};
  // Both units are stale here, but the type filter lets only the knight through; the archer keeps
  // its old list until the unfiltered call.
  EXPECT_EQ(w.Sync(both, w.TypeId("Knight")), 1);
  EXPECT_EQ(w.Names(archer), (std::vector<std::string>{"Bow"}));
  EXPECT_EQ(w.Names(knight), (std::vector<std::string>{"Sword", "Club"}));
  EXPECT_EQ(w.Sync(both), 1);  // the knight is up to date already
  EXPECT_EQ(w.Names(archer), (std::vector<std::string>{"Bow", "Club"}));

  // A unit of no known type, or a listed id without a catalog record, is left as it is.
  auto unit = w.Manager.GetComponentData<Components::UnitComponent>(archer);
  // No unit type has this id, so there is no list or revision to compare the archer with.
  unit.Info.TypeId = 1000;
  w.Manager.SetComponentData(archer, unit);
  w.Type("Knight").AddWeapon(Data::DataReference("Ghost", 999));
  // The one counted unit is the knight: its type's revision moved when Ghost was listed, although
  // no element could be built for that id.
  EXPECT_EQ(w.Sync(both), 1);
  EXPECT_EQ(w.Names(archer), (std::vector<std::string>{"Bow", "Club"}));
  EXPECT_EQ(w.Names(knight), (std::vector<std::string>{"Sword", "Club"}));
}

TEST(WeaponList, ChannelFollowsItsElementWhenAnEarlierWeaponIsRemoved) {
  ListFixture w;
  const Entity archer = w.Typed("Archer", {"Sword", "Beam"});
  const Entity target = w.Unit(2, At(0, 1));
  // Index 1 is Beam; Sword sits before it so that its removal will shift the channeling element.
  ASSERT_EQ(w.Attack(archer, target, 1), R::Success);
  for (int i = 0; i < 3; ++i) w.Step({archer});
  ASSERT_EQ(w.Weapon(archer, 1).Stage, S::Channeling);
  ASSERT_EQ(w.Machine.ChannelingCount(), 1u);

  // Afterwards the buffer has one element, so anything still referring to the channel by index 1
  // would point past its end.
  w.Type("Archer").RemoveWeapon(w.WeaponId("Sword"));
  const std::vector<Entity> units{archer};
  ASSERT_EQ(w.Sync(units), 1);
  ASSERT_EQ(w.Names(archer), std::vector<std::string>{"Beam"});  // Beam moved from index 1 to 0
  w.Step({archer});
  EXPECT_EQ(w.Weapon(archer, 0).Stage, S::Channeling);
  EXPECT_EQ(w.Machine.ChannelingCount(), 1u);
  // The target leaves: the channel of the moved element finishes instead of hanging for good.
  w.Move(target, At(0, 3));
  std::vector<S> stages;
  for (int i = 0; i < 4; ++i) {
    w.Step({archer});
    stages.push_back(w.Weapon(archer, 0).Stage);
  }
  EXPECT_EQ(stages, (std::vector<S>{S::BackSwing, S::BackSwing, S::OnFinished, S::Cooldown}));
  EXPECT_EQ(w.Machine.ChannelingCount(), 0u);
  // The end of the channel also releases the unit, so another of its weapons could fire.
  EXPECT_EQ(w.Weapons(archer).CurrentFiringWeaponId, 0);
}

TEST(WeaponListQueue, ChangesWaitForTheNextUpdateAndApplyInOrder) {
  struct Command {
    bool add;
    const char* weapon;
  };
  struct Case {
    const char* name;
    std::vector<Command> commands;
    std::vector<std::string> names;
  };
  for (const Case& c : {Case{"add then remove", {{true, "Club"}, {false, "Club"}}, {"Bow"}},
                        Case{"remove then add", {{false, "Bow"}, {true, "Bow"}}, {"Bow"}},
                        // Taken away and given back before the update: the element stays, in its place.
                        Case{"remove, add another, add back", {{false, "Bow"}, {true, "Club"}, {true, "Bow"}}, {"Bow", "Club"}},
                        Case{"remove an absent one", {{false, "Sword"}}, {"Bow"}}}) {
    ListFixture w;
    const Entity archer = w.Typed("Archer", {"Bow"});
    const std::int32_t type = w.TypeId("Archer");
    for (const Command& command : c.commands) {
      if (command.add)
        w.System.EnqueueAddUnitWeapon(type, w.WeaponId(command.weapon));
      else
        w.System.EnqueueRemoveUnitWeapon(type, w.WeaponId(command.weapon));
    }
    EXPECT_EQ(w.System.QueuedUnitWeaponCommands().size(), c.commands.size());
    // Queueing touches neither the buffer nor its order, whatever the commands are.
    EXPECT_EQ(w.Names(archer), std::vector<std::string>{"Bow"}) << c.name;  // nothing before the update
    // This Step takes no unit list: it runs the world update that empties the queue, unlike the
    // Step({archer}) calls, which are given their units.
    w.SimulationFixture::Step();
    EXPECT_TRUE(w.System.QueuedUnitWeaponCommands().empty());
    // Units are brought into line after the whole queue is applied, not after each command. In the
    // third case, rebuilding per command would go from Bow to nothing, then Club, then Club, Bow.
    // A single comparison with the final list finds Bow still wanted, keeps it in place and
    // appends Club.
    EXPECT_EQ(w.Names(archer), c.names) << c.name;
    EXPECT_EQ(w.Weapons(archer).UnitDataRevision, w.Type("Archer").Revision) << c.name;
  }
}

TEST(WeaponListQueue, AtOnceFormsAndBadIds) {
  ListFixture w;
  const Entity archer = w.Typed("Archer", {"Bow"});
  const Entity knight = w.Typed("Knight", {"Sword"});
  // The at-once form edits the type and rebuilds its units within the call, so the names are
  // checked without a step.
  w.System.AddUnitWeapon(w.TypeId("Archer"), w.WeaponId("Sword"));
  EXPECT_EQ(w.Names(archer), (std::vector<std::string>{"Bow", "Sword"}));
  EXPECT_EQ(w.Names(knight), std::vector<std::string>{"Sword"});
  w.System.RemoveUnitWeapon(w.TypeId("Archer"), w.WeaponId("Bow"));
  EXPECT_EQ(w.Names(archer), std::vector<std::string>{"Sword"});

  // An id without a catalog record is reported and changes no list; an unknown type is skipped.
  Platform::CapturingLogSink log;
  // An unchanged revision later proves that the rejected ids left the type alone, so no unit
  // became stale because of them.
  const std::int32_t revision = w.Type("Archer").Revision;
  w.System.AddUnitWeapon(w.TypeId("Archer"), 999);
  w.System.EnqueueAddUnitWeapon(w.TypeId("Archer"), -5);
  // Here the weapon is valid and the type is not, the reverse of the two calls before.
  w.System.EnqueueAddUnitWeapon(1000, w.WeaponId("Bow"));
  w.SimulationFixture::Step();
  EXPECT_EQ(w.Type("Archer").Revision, revision);
  EXPECT_EQ(w.Names(archer), std::vector<std::string>{"Sword"});
  const auto errors = log.Messages(Platform::LogLevel::Error);
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Weapon id <999> is not in the weapon catalog."), errors.end());
  EXPECT_NE(std::find(errors.begin(), errors.end(), "Weapon id <-5> is not in the weapon catalog."), errors.end());
}

TEST(WeaponListQueue, AWeaponGivenTenThousandTimesIsOneElement) {
  ListFixture w;
  const Entity archer = w.Typed("Archer", {"Bow"});
  const std::int32_t type = w.TypeId("Archer");
  const std::int32_t revision = w.Type("Archer").Revision;
  for (int i = 0; i < 10000; ++i) w.System.EnqueueAddUnitWeapon(type, w.WeaponId("Sword"));
  w.SimulationFixture::Step();
  EXPECT_EQ(w.Names(archer), (std::vector<std::string>{"Bow", "Sword"}));
  // The type lists it once (a unit created from the type later gets one element too).
  EXPECT_EQ(w.Type("Archer").Reference.WeaponList.size(), 2u);
  // Only the first of the 10000 commands changes the list. The repeats leave the revision alone,
  // so they cause no further rebuilds.
  EXPECT_EQ(w.Type("Archer").Revision, revision + 1);
  EXPECT_EQ(w.Weapons(archer).UnitDataRevision, revision + 1);
  // Given at once as often: still one element, and one removal takes it away.
  for (int i = 0; i < 10000; ++i) w.System.AddUnitWeapon(type, w.WeaponId("Sword"));
  EXPECT_EQ(w.Names(archer), (std::vector<std::string>{"Bow", "Sword"}));
  EXPECT_EQ(w.Type("Archer").Reference.WeaponList.size(), 2u);
  // One removal is enough because the repeated adds were not counted or stacked.
  w.System.RemoveUnitWeapon(type, w.WeaponId("Sword"));
  EXPECT_EQ(w.Names(archer), std::vector<std::string>{"Bow"});
  EXPECT_EQ(w.Type("Archer").Reference.WeaponList.size(), 1u);
}

TEST(WeaponRangeForms, ManagerAndCatalogFormsMatchTheJobForms) {
  ListFixture w;
  namespace pb = ::vorn::engine::proto;
  struct Case {
    double unitRadius, targetRadius;
    bool nullTarget;
  };
  for (const Case& c : {Case{0, 0, false}, Case{0.5, 0.5, false}, Case{0.25, 3, false}, Case{0.5, 0, true}}) {
    const Entity unit = w.Unit(1, At(0, 0), {"Edge"}, c.unitRadius);
    // With a null target there is no target radius to read, and both forms must still agree.
    const Entity target = c.nullTarget ? Entity::Null() : w.Unit(2, At(0, 2), {}, c.targetRadius);
    for (const auto check : {pb::CHECK_CLOSEST_EDGE, pb::CHECK_CENTER_ONLY}) {
      for (const auto extend : {pb::NO_EXTEND, pb::INCLUDE_SOURCE_UNIT_RADIUS}) {
        const auto& stats = w.View().UnitStatsData;
        // These comparisons prove only that the two forms agree; the actual values are pinned down
        // by the fixed numbers after the loops.
        EXPECT_EQ(WeaponSystemExtension::ExtendedRange(D(1), unit, target, w.Manager, check, extend),
                  WeaponSystemExtension::ExtendedRange(D(1), unit, target, stats, check, extend));
        EXPECT_EQ(WeaponSystemExtension::ExtendedMinRange(D(1), unit, target, w.Manager, check, extend),
                  WeaponSystemExtension::ExtendedMinRange(D(1), unit, target, stats, check, extend));
      }
    }
  }
  // Range 1 on a unit of radius 0.5 reaches the edge of a target of radius 0.5 two away; a big
  // target is never too close because of its own radius.
  const Entity unit = w.Unit(1, At(0, 0), {"Edge"}, 0.5);
  const Entity target = w.Unit(2, At(0, 2), {}, 0.5);
  const Entity big = w.Unit(2, At(0, 1), {}, 3);
  // The base range 1 grows by the source radius 0.5 and the target radius 0.5, which gives 2.
  EXPECT_EQ(WeaponSystemExtension::ExtendedRange(D(1), unit, target, w.Manager, pb::CHECK_CLOSEST_EDGE, pb::INCLUDE_SOURCE_UNIT_RADIUS), D(2));
  // The target's radius 3 is larger than the minimal range 1, yet the result must be exactly zero
  // and not a negative distance.
  EXPECT_EQ(WeaponSystemExtension::ExtendedMinRange(D(1), unit, big, w.Manager, pb::CHECK_CLOSEST_EDGE, pb::NO_EXTEND), FP::Zero);

  // The catalog stats give the same modified ranges as the blob stats.
  WeaponBufferElement element = WeaponSystem::NewElement(w.WeaponId("Bow"), w.Info("Bow"));
  for (const double factor : {0.0, 0.5, -2.0}) {
    element.WeaponModifiers.WeaponRangeModifier.MultiplierFactor = D(factor);
    // The scan range gets twice the factor, for example 1 against 0.5, so a form that read the
    // wrong modifier would give a different result.
    element.WeaponModifiers.WeaponScanRangeModifier.MultiplierFactor = D(factor * 2);
    const Data::WeaponStats& catalog = *w.Level.weapons.GetWeaponStats(w.WeaponId("Bow"));
    EXPECT_EQ(WeaponSystemExtension::ModifiedRange(catalog, element), WeaponSystemExtension::ModifiedRange(w.Info("Bow").Stats, element));
    EXPECT_EQ(WeaponSystemExtension::ModifiedScanRange(catalog, element),
              WeaponSystemExtension::ModifiedScanRange(w.Info("Bow").Stats, element));
  }
}

TEST(WeaponRangeForms, CatalogValidatorsRunAgainstTheWorld) {
  ListFixture w;
  const Entity unit = w.Unit(1, At(0, 0));
  const Entity target = w.Unit(2, At(0, 1));
  struct Case {
    const char* weapon;
    bool accepts;
  };
  // No wave has started: "NoWave" refuses, its negation accepts, no validators accept.
  for (const Case& c : {Case{"Picky", false}, Case{"Eager", true}, Case{"Bow", true}}) {
    const Data::WeaponInfo& info = *w.Level.weapons.GetWeaponInfo(w.WeaponId(c.weapon));
    // The static form is handed the manager, the member form below works from the system itself;
    // both must give the same verdict.
    EXPECT_EQ(WeaponSystem::CheckValidators(info, w.Manager, unit, target), c.accepts) << c.weapon;
    EXPECT_EQ(w.System.CheckValidators(info, unit, target), c.accepts) << c.weapon;
  }
  EXPECT_EQ(w.Level.weapons.GetWeaponInfo(w.WeaponId("Picky"))->Validators.size(), 1u);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
