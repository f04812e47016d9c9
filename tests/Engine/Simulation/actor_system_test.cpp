// The actor system's event queue: what each enqueue operation records (and that it leaves every
// other field zero), compiled actor actions and their target names, the frame update that takes
// the queue, and the sample level played headless, whose tower attacks and sell cast reach the
// queue with the right unit, target and ids in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Actors/ActorEventRelay.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"
#include "platform/prefs/PersistentData.h"
#include "tests/Engine/Simulation/SampleLevelTesting.h"

namespace VORN::Engine::Simulation {
namespace {

using Common::FixedPointMath::FP;
using Platform::Ecs::Entity;
using Event = ActorSystem::ActorEvent;
using Type = ActorSystem::ActorEventType;

// Prints fixed-point numbers by their raw value, so two locations give the same text only when
// their stored bits agree; a decimal form could round a small difference away.
std::string Text(const Target& t) {
  std::ostringstream out;
  out << "{" << static_cast<int>(t.Type) << " " << t.Entity.ToString() << " " << t.Location.x.RawValue() << ","
      << t.Location.y.RawValue() << "," << t.Location.z.RawValue() << "}";
  return out.str();
}

// Every field of the record, so that two records compare equal only when all fields do.
std::string Text(const Event& e) {
  std::ostringstream out;
  // The tests compare records as this text, so a field added to the record goes unnoticed by them
  // until it is printed here too. Enums are cast to int and fixed-point values printed raw; the
  // label before each value shows in a failure message which field differs.
  out << "type " << static_cast<int>(e.Type) << " source " << e.SourceEntity.ToString() << " unit " << e.SourceUnit.TeamId << "/"
      << e.SourceUnit.PlayerId << "/" << static_cast<int>(e.SourceUnit.Info.UnitType) << "/" << e.SourceUnit.Info.TypeId << "/"
      << e.SourceUnit.Info.CardId << " launch " << Text(e.ActionLaunch) << " target " << Text(e.ActionTarget) << " effect " << e.EffectId
      << " radius " << e.EventContext.AreaSearchRadius.RawValue() << " crit " << e.EventContext.IsCriticalHit << " selection "
      << static_cast<int>(e.SelectionType) << " clip " << e.ClipId << " morph " << e.MorphTargetUnitType << " walk "
      << e.UnitWalkSpeed.RawValue() << " behavior " << e.BehaviorId << " weapon " << e.WeaponId << " ability " << e.AbilityId
      << " duration " << e.AnimationDuration.RawValue() << " unitType " << e.UnitTypeId << " speedFactor "
      << e.AnimationSpeedMultiplierFactor.RawValue() << " timer " << e.TimerId << " eventId " << e.EventId << " direction "
      << e.Direction.x.RawValue() << "," << e.Direction.y.RawValue() << "," << e.Direction.z.RawValue() << " actor " << e.ActorId
      << " name '" << e.TargetActorName.View() << "' launchEffect " << e.LaunchEffectId;
  return out.str();
}

// The two entities share no number, so a source recorded in place of a target changes the printed
// text. They print as 7:3 and 9:1, the form the relay test spells out.
const Entity kSource{7, 3};
const Entity kOther{9, 1};
// Each field gets a different nonzero value, so a swapped or dropped field shows in the
// comparison. TypeId 41 comes back in the morph case as the expected MorphTargetUnitType, which is
// taken from this component and not from an argument of its own.
Components::UnitComponent Unit() {
  Components::UnitComponent unit;
  unit.TeamId = 2;
  unit.PlayerId = 5;
  unit.Info.UnitType = ::vorn::engine::proto::UnitComponent_UnitType_STRUCTURE;
  unit.Info.TypeId = 41;
  unit.Info.CardId = 17;
  return unit;
}
// Carries both an entity and the critical flag. The plain action case expects only the flag to
// reach the record: its SourceEntity stays zero although the caster names kOther.
EffectCaster CriticalCaster() {
  EffectCaster caster;
  caster.Entity = kOther;
  caster.IsCriticalHit = true;
  return caster;
}

// Works as a table: each case makes one call on a fresh actor system and describes the record it
// should leave by changing a default one. Because the whole record is compared as text, a stray
// write to a field the case doesn't mention fails as surely as a missing one.
TEST(ActorSystemQueue, EachEnqueueOperationRecordsItsTypeAndFieldsAndLeavesTheOthersZero) {
  // The three components differ, so exchanged axes or a lost sign would show in the text.
  const FVector direction(FP(1), FP::Zero, FP(-2));
  const Target launch = Target::FromEntity(kOther);
  const Target location = Target::FromLocation(FVector(FP(3), FP::Zero, FP(4)));
  struct Case {
    const char* name;
    // The case lambdas that use direction, launch or location hold them by reference, so the table
    // may only be run while those locals are alive, as it is here.
    std::function<void(ActorSystem&)> call;
    std::function<void(Event&)> expect;  // applied to a zero record
  };
  // To cover a new enqueue operation, add a row with the call and just the fields it should set.
  // Whatever the row leaves out is thereby required to keep its default value.
  const Case cases[] = {
      {"spawn", [](ActorSystem& a) { a.EnqueueUnitSpawnEvent(kSource, Unit()); },
       [](Event& e) { e.Type = Type::UnitSpawn, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"morph", [](ActorSystem& a) { a.EnqueueUnitMorphEvent(kSource, Unit()); },
       [](Event& e) { e.Type = Type::UnitMorph, e.SourceEntity = kSource, e.SourceUnit = Unit(), e.MorphTargetUnitType = 41; }},
      {"remove", [](ActorSystem& a) { a.EnqueueUnitRemoveEvent(kSource, Unit()); },
       [](Event& e) { e.Type = Type::UnitRemove, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"remove at once", [](ActorSystem& a) { a.EnqueueUnitRemoveImmediatelyEvent(kSource, Unit()); },
       [](Event& e) { e.Type = Type::UnitRemoveImmediately, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"stand", [](ActorSystem& a) { a.EnqueueUnitStandEvent(kSource, Unit()); },
       [](Event& e) { e.Type = Type::UnitStand, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"walk", [](ActorSystem& a) { a.EnqueueUnitWalkEvent(kSource, Unit(), FP(2.5)); },
       [](Event& e) { e.Type = Type::UnitWalk, e.SourceEntity = kSource, e.SourceUnit = Unit(), e.UnitWalkSpeed = FP(2.5); }},
      {"death", [](ActorSystem& a) { a.EnqueueUnitDeathEvent(kSource, Unit()); },
       [](Event& e) { e.Type = Type::UnitDeath, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"ability start", [&](ActorSystem& a) { a.EnqueueUnitAbilityStartEvent(kSource, 12, Unit(), location, direction, FP(0.75)); },
       [&](Event& e) {
         // The target was given as a location and must stay one, with no entity filled in. The
         // 0.75 passed last is expected in AnimationDuration.
         e.Type = Type::UnitAbilityStart, e.SourceEntity = kSource, e.SourceUnit = Unit(), e.ActionTarget = location;
         e.Direction = direction, e.AbilityId = 12, e.AnimationDuration = FP(0.75);
       }},
      {"ability stop", [](ActorSystem& a) { a.EnqueueUnitAbilityStopEvent(kSource, 12, Unit()); },
       [](Event& e) { e.Type = Type::UnitAbilityStop, e.SourceEntity = kSource, e.SourceUnit = Unit(), e.AbilityId = 12; }},
      {"targeting on", [](ActorSystem& a) { a.EnqueueUnitAbilityTargetingOnEvent(kSource, 12); },
       [](Event& e) { e.Type = Type::UnitAbilityTargetingOn, e.SourceEntity = kSource, e.AbilityId = 12; }},
      {"targeting off", [](ActorSystem& a) { a.EnqueueUnitAbilityTargetingOffEvent(kSource, 12); },
       [](Event& e) { e.Type = Type::UnitAbilityTargetingOff, e.SourceEntity = kSource, e.AbilityId = 12; }},
      {"children on", [](ActorSystem& a) { a.EnqueueUnitChildrenSelectionOnEvent(kSource, 33); },
       [](Event& e) { e.Type = Type::UnitChildrenSelectionOn, e.SourceEntity = kSource, e.UnitTypeId = 33; }},
      {"children off", [](ActorSystem& a) { a.EnqueueUnitChildrenSelectionOffEvent(kSource, 33); },
       [](Event& e) { e.Type = Type::UnitChildrenSelectionOff, e.SourceEntity = kSource, e.UnitTypeId = 33; }},
      {"weapon start", [&](ActorSystem& a) { a.EnqueueUnitWeaponStartEvent(kSource, 4, Unit(), kOther, direction, FP(1.5), true); },
       [&](Event& e) {
         // The call passes a bare entity, and the record must hold it wrapped as an entity target,
         // equal to what Target::FromEntity gives.
         e.Type = Type::UnitWeaponStart, e.SourceEntity = kSource, e.SourceUnit = Unit(), e.ActionTarget = Target::FromEntity(kOther);
         // The final true of the call is the critical flag. It has no field directly in the record
         // but goes into EventContext, the same place the action events use.
         e.Direction = direction, e.WeaponId = 4, e.AnimationDuration = FP(1.5), e.EventContext.IsCriticalHit = true;
       }},
      {"weapon stop", [](ActorSystem& a) { a.EnqueueUnitWeaponStopEvent(kSource, 4, Unit()); },
       [](Event& e) { e.Type = Type::UnitWeaponStop, e.SourceEntity = kSource, e.SourceUnit = Unit(), e.WeaponId = 4; }},
      {"damage point", [](ActorSystem& a) { a.EnqueueUnitWeaponDamagePointEvent(kSource, 4, Unit()); },
       [](Event& e) { e.Type = Type::UnitWeaponDamagePoint, e.SourceEntity = kSource, e.SourceUnit = Unit(), e.WeaponId = 4; }},
      {"move order", [](ActorSystem& a) { a.EnqueueUnitMoveCommandReceived(kSource, Unit()); },
       [](Event& e) { e.Type = Type::UnitMoveCommandReceived, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"attack order", [](ActorSystem& a) { a.EnqueueUnitAttackCommandReceived(kSource, Unit()); },
       [](Event& e) { e.Type = Type::UnitAttackCommandReceived, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"raw move order", [](ActorSystem& a) { a.EnqueueRawActorEvent(ActorSystem::UnitMoveCommandReceived(kSource, Unit())); },
       [](Event& e) { e.Type = Type::UnitMoveCommandReceived, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"raw attack order", [](ActorSystem& a) { a.EnqueueRawActorEvent(ActorSystem::UnitAttackCommandReceived(kSource, Unit())); },
       [](Event& e) { e.Type = Type::UnitAttackCommandReceived, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"select", [](ActorSystem& a) { a.EnqueueSelectEvent(kSource, Unit(), ActorSystem::SelectionType::PreSelection); },
       [](Event& e) {
         e.Type = Type::SelectionOn, e.SourceEntity = kSource, e.SourceUnit = Unit();
         // The selection kind has to be recorded here. The deselect case below passes Selection
         // and lists no such field, so its record must read the same there as a default one.
         e.SelectionType = ActorSystem::SelectionType::PreSelection;
       }},
      {"deselect", [](ActorSystem& a) { a.EnqueueDeselectEvent(kSource, Unit(), ActorSystem::SelectionType::Selection); },
       [](Event& e) { e.Type = Type::SelectionOff, e.SourceEntity = kSource, e.SourceUnit = Unit(); }},
      {"pre-targeted on", [](ActorSystem& a) { a.EnqueuePreAbilityTargetedOnEvent(kSource, 12); },
       [](Event& e) { e.Type = Type::PreAbilityTargetedOn, e.SourceEntity = kSource, e.AbilityId = 12; }},
      {"pre-targeted off", [](ActorSystem& a) { a.EnqueuePreAbilityTargetedOffEvent(kSource, 12); },
       [](Event& e) { e.Type = Type::PreAbilityTargetedOff, e.SourceEntity = kSource, e.AbilityId = 12; }},
      {"pre-cast targeted", [](ActorSystem& a) { a.EnqueuePreAbilityCastTargetedEvent(kOther, 12); },
       [](Event& e) { e.Type = Type::PreAbilityCastTargeted, e.SourceEntity = kOther, e.AbilityId = 12; }},
      {"behaviour on", [](ActorSystem& a) { a.EnqueuePassiveBehaviorOnEvent(21, kSource, Unit()); },
       [](Event& e) { e.Type = Type::BehaviorOn, e.SourceEntity = kSource, e.SourceUnit = Unit(), e.BehaviorId = 21; }},
      {"behaviour off", [](ActorSystem& a) { a.EnqueuePassiveBehaviorOffEvent(21, kSource, Unit()); },
       [](Event& e) { e.Type = Type::BehaviorOff, e.SourceEntity = kSource, e.SourceUnit = Unit(), e.BehaviorId = 21; }},
      {"persistent on", [](ActorSystem& a) { a.EnqueuePersistentEffectOnEvent(8, kOther); },
       [](Event& e) { e.Type = Type::PersistentEffectOn, e.SourceEntity = kOther, e.EffectId = 8; }},
      {"persistent off", [](ActorSystem& a) { a.EnqueuePersistentEffectOffEvent(8, kOther); },
       [](Event& e) { e.Type = Type::PersistentEffectOff, e.SourceEntity = kOther, e.EffectId = 8; }},
      {"action", [&](ActorSystem& a) { a.EnqueueActionEvent(8, CriticalCaster(), launch, location); },
       [&](Event& e) {
         // LaunchEffectId 55 is no argument of this call: it is the value the loop below sets on
         // the actor system before running the case. SourceEntity is left out on purpose, since a
         // plain action event names its origin through ActionLaunch.
         e.Type = Type::ActionCreate, e.ActionLaunch = launch, e.ActionTarget = location, e.EffectId = 8;
         e.EventContext.IsCriticalHit = true, e.LaunchEffectId = 55;
       }},
      {"action with direction", [&](ActorSystem& a) { a.EnqueueActionEvent(8, EffectCaster(), launch, location, direction); },
       [&](Event& e) {
         // The default caster is not critical, so the flag must stay false here, in contrast to
         // the case above. Only the direction is added.
         e.Type = Type::ActionCreate, e.ActionLaunch = launch, e.ActionTarget = location, e.EffectId = 8, e.Direction = direction;
         e.LaunchEffectId = 55;
       }},
      {"area search", [&](ActorSystem& a) { a.EnqueueAreaSearchActionEvent(8, EffectCaster(), launch, location, FP(6), direction); },
       [&](Event& e) {
         e.Type = Type::ActionCreate, e.ActionLaunch = launch, e.ActionTarget = location, e.EffectId = 8, e.Direction = direction;
         // The radius of 6 travels in EventContext, while the event type stays ActionCreate: an
         // area search has no type of its own and differs from a plain action by this value.
         e.EventContext.AreaSearchRadius = FP(6), e.LaunchEffectId = 55;
       }},
      {"persistent action", [&](ActorSystem& a) { a.EnqueuePersistentEvent(8, kOther, CriticalCaster(), launch, location, direction); },
       [&](Event& e) {
         // Unlike a plain action, a persistent one also records a source entity, the one passed as
         // the second argument.
         e.Type = Type::ActionCreate, e.SourceEntity = kOther, e.ActionLaunch = launch, e.ActionTarget = location, e.EffectId = 8;
         e.Direction = direction, e.EventContext.IsCriticalHit = true, e.LaunchEffectId = 55;
       }},
      {"missile launch", [&](ActorSystem& a) { a.EnqueueLaunchMissileEvent(8, kOther, EffectCaster(), launch, location, direction); },
       [&](Event& e) {
         // A missile launch yields the same kind of record as a persistent action, so the two
         // can't be told apart by Type. The effect id and the source entity are what identify it.
         e.Type = Type::ActionCreate, e.SourceEntity = kOther, e.ActionLaunch = launch, e.ActionTarget = location, e.EffectId = 8;
         e.Direction = direction, e.LaunchEffectId = 55;
       }},
      {"create actor", [](ActorSystem& a) { a.EnqueueCreateActorForEntity(kOther, 90); },
       [](Event& e) { e.Type = Type::CreateActorForPresentationEntity, e.SourceEntity = kOther, e.ActorId = 90; }},
      {"destroy actor", [](ActorSystem& a) { a.EnqueueDestroyActorForEntity(kOther); },
       [](Event& e) { e.Type = Type::DestroyActorForPresentationEntity, e.SourceEntity = kOther; }},
      {"compiled action",
       [](ActorSystem& a) {
         // Four compiled actions get the ids 0 to 3, which makes 3 the highest id the next call
         // will accept. With fewer, the enqueue would throw.
         for (int i = 0; i < 4; ++i) a.CompileActorAction("{}");
         a.EnqueueCompiledActorAction(kSource, 3, "Turret");
       },
       [](Event& e) {
         // The id of the compiled action is stored in ActorId, the field that the create-actor
         // event uses for its actor id. What the number means therefore depends on Type.
         e.Type = Type::CompiledActorAction, e.SourceEntity = kSource, e.ActorId = 3, e.TargetActorName = FixedText32("Turret");
       }},
  };
  for (const Case& c : cases) {
    ActorSystem actors;
    // Set for every case, including those that expect LaunchEffectId 0. That way the table also
    // proves that events other than ActionCreate don't pick the value up.
    actors.SetLaunchMissileEffectIdForNextActionActorEvent(55);
    c.call(actors);
    // An assertion and not an expectation, because the element read below would be out of range if
    // nothing had been queued.
    ASSERT_EQ(actors.PendingEvents().size(), 1u) << c.name;
    Event expected;
    c.expect(expected);
    // Comparing the texts makes a failure print both records in full, next to the name of the
    // case.
    EXPECT_EQ(Text(actors.PendingEvents()[0]), Text(expected)) << c.name;
  }
}

// The stored effect id is copied into an action event when the event is queued. Changing it
// afterwards affects later events only: here the first action keeps 12 although -1 is set before
// the queue is read.
TEST(ActorSystemQueue, EventsQueueInCallOrderAndActionEventsCarryTheLaunchMissileEffectOfTheirTime) {
  ActorSystem actors;
  // The setter hands back the value it replaces, so a caller can put the old one back when it is
  // done.
  EXPECT_EQ(actors.SetLaunchMissileEffectIdForNextActionActorEvent(12), 0);  // 0 before the first impact
  actors.EnqueueActionEvent(1, EffectCaster(), Target(), Target());
  actors.EnqueueUnitDeathEvent(kSource, Unit());
  // Returns 12, which shows that neither the action nor the death event queued in between used up
  // or reset the stored id.
  EXPECT_EQ(actors.SetLaunchMissileEffectIdForNextActionActorEvent(-1), 12);
  actors.EnqueueActionEvent(2, EffectCaster(), Target(), Target());
  const auto& events = actors.PendingEvents();
  // The indexing below relies on this count, so the test stops here if it is wrong.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].EffectId, 1);
  EXPECT_EQ(events[0].LaunchEffectId, 12);
  EXPECT_EQ(events[1].Type, Type::UnitDeath);
  EXPECT_EQ(events[1].LaunchEffectId, 0);  // only ActionCreate events carry it
  // A negative id is carried as it is, neither replaced by zero nor ignored.
  EXPECT_EQ(events[2].LaunchEffectId, -1);
}

// A raw record taken from the queue itself is copied before the list grows, not read from the
// storage the growth frees.
TEST(ActorSystemQueue, ARawRecordFromTheQueueItselfIsCopiedWhileTheQueueGrows) {
  ActorSystem actors;
  // Ids 0 to 5 now exist, so the 5 used next is the last valid one.
  for (int i = 0; i < 6; ++i) actors.CompileActorAction("{}");
  // The record to be copied is given an actor name and an actor id, contents that the filler
  // events don't have. A copy taken from the wrong or from freed storage would be unlikely to
  // match it.
  actors.EnqueueCompiledActorAction(kSource, 5, "Barrel");
  while (actors.PendingEvents().size() < actors.PendingEvents().capacity()) actors.EnqueueUnitStandEvent(kOther, Unit());
  // The loop above has filled the queue until its size equals its capacity, so this append has to
  // move to new storage. The argument refers to the first element of the old storage, which is the
  // situation the test is about.
  actors.EnqueueRawActorEvent(actors.PendingEvents().front());
  // Both ends are looked up again only after the append, since a reference obtained before it
  // would point into storage that no longer exists.
  const Event& copy = actors.PendingEvents().back();
  EXPECT_EQ(Text(copy), Text(actors.PendingEvents().front()));
  EXPECT_EQ(copy.TargetActorName.View(), "Barrel");
}

TEST(ActorSystemQueue, TheFrameUpdateTakesTheQueueWithOrWithoutTheDisableFlagAndKeepsItsRoom) {
  // Declared first, so that it is destroyed last and is still in place whenever the flag is
  // written below.
  const Platform::ScopedDataFolder folder;  // the flag keeps its preference here
  ActorSystem actors;
  // Enough events to make the queue grow many times, so that keeping its capacity is a visible
  // result and not an accident of a small starting size.
  for (int i = 0; i < 10000; ++i) actors.EnqueueUnitWalkEvent(kSource, Unit(), FP(i));
  const std::size_t room = actors.PendingEvents().capacity();
  actors.ProcessActorEvents();
  EXPECT_TRUE(actors.PendingEvents().empty());
  // Emptying must not give the memory back. Otherwise the queue would have to grow from nothing
  // again on each frame.
  EXPECT_EQ(actors.PendingEvents().capacity(), room);

  // The flag is reached through a static function and so is not tied to this one actor system. It
  // has to be set back to false below, or later tests in the same process would run with actors
  // disabled.
  ActorSystem::DisableActors().SetValue(true);
  actors.EnqueueUnitSpawnEvent(kSource, Unit());
  actors.ProcessActorEvents();
  ActorSystem::DisableActors().SetValue(false);
  // Disabled actors still have their events taken away. If the update returned early and left
  // them, the queue would grow for as long as the flag is on.
  EXPECT_TRUE(actors.PendingEvents().empty());
  // Fixes the key's exact spelling, because a value stored under one key is not found under
  // another.
  EXPECT_EQ(ActorSystem::DisableActors().Key(), "VivideUtil.DebugFlag.disable_actors");
}

// The number returned is the index of the action in CompiledActorActions, so ids stay valid only
// as long as entries are appended and not removed or reordered.
TEST(ActorSystemCompiledActions, CompiledActionsAreNumberedFromZeroAndBadTextKeepsNothing) {
  ActorSystem actors;
  EXPECT_EQ(actors.CompileActorAction(R"({"playAnimation": {"clipId": 4}})"), 0);
  // Members that name no field are skipped, wherever they are.
  EXPECT_EQ(actors.CompileActorAction(R"({"noSuchField": [1, {"x": 2}], "destroy": {"alsoUnknown": true}})"), 1);
  // Covers broken syntax, empty text, an array where an object is needed, a known field with a
  // value of the wrong kind, and bytes that aren't UTF-8. A wrong value is thus treated
  // differently from an unknown member name, which the call above accepts.
  for (const char* bad : {"{not json", "", "[]", R"({"playAnimation": {"clipId": "four"}})", "\xff\xfe{}"}) {
    EXPECT_THROW(actors.CompileActorAction(bad), std::runtime_error) << bad;
  }
  // Two good texts and five refused ones leave two entries: a failed compile must not leave a
  // half-filled action behind.
  ASSERT_EQ(actors.CompiledActorActions().size(), 2u);
  // The JSON name clipId and the accessor clip_id are the same field, as the protobuf JSON mapping
  // has it.
  EXPECT_EQ(actors.CompiledActorActions()[0].play_animation().clip_id(), 4);
  EXPECT_TRUE(actors.CompiledActorActions()[1].has_destroy());
  // The failures used up no number, so the next id follows directly on 1. An empty object is a
  // valid action as well.
  EXPECT_EQ(actors.CompileActorAction("{}"), 2);
}

// The limit counts bytes and not characters, and a name over it is refused whole, never cut short.
// A cut name could match a different actor or split a multi-byte character.
TEST(ActorSystemCompiledActions, TargetNamesUpTo31BytesTravelWholeAndLongerOnesQueueNothing) {
  // Compared letter for letter with the thrown message, so the two must be changed together.
  const std::string tooLong = "Complied actor action has a target actor name too long (limit is 31).";
  struct Case {
    std::string name;
    bool fits;
  };
  const std::string e9 = "\xc3\xa9";  // two bytes of UTF-8
  std::string fifteen;
  // Fifteen two-byte characters make 30 bytes. One more "a" gives 31 and fits, one more two-byte
  // character gives 32 and doesn't, though both results are 16 characters long.
  for (int i = 0; i < 15; ++i) fifteen += e9;
  // The cases sit on both sides of the limit. The one with a zero byte is built with an explicit
  // length of 3, because a string made from the bare literal would end at the zero. It must arrive
  // with all three bytes, so the stored name can't rely on a terminator for its length.
  const Case cases[] = {
      {"", true},
      {std::string(31, 'a'), true},
      {std::string(32, 'a'), false},
      {fifteen + "a", true},    // 16 characters, 31 bytes
      {fifteen + e9, false},    // 16 characters, 32 bytes
      {"\xff\xfe\x80", true},   // not UTF-8: carried as it is
      {std::string("a\0b", 3), true},
      {std::string(10000, 'x'), false},
  };
  for (const Case& c : cases) {
    ActorSystem actors;
    // Makes id 0 valid, so that the name alone decides whether the call is refused.
    actors.CompileActorAction("{}");
    if (c.fits) {
      actors.EnqueueCompiledActorAction(kSource, 0, c.name);
      ASSERT_EQ(actors.PendingEvents().size(), 1u);
      EXPECT_EQ(actors.PendingEvents()[0].TargetActorName.View(), c.name);
    } else {
      // Written as try and catch, not EXPECT_THROW, so that the message can be checked too.
      try {
        actors.EnqueueCompiledActorAction(kSource, 0, c.name);
        // Reached only when the call did not throw. An exception of another type isn't caught here
        // and fails the test by itself.
        ADD_FAILURE() << c.name.size() << " bytes were taken";
      } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), tooLong);
      }
      // The refusal has to come before the append, so that no event with an incomplete name is
      // left in the queue.
      EXPECT_TRUE(actors.PendingEvents().empty());
    }
  }
}

// A script can only send what it compiled: any other index is refused when it is queued, with
// the long name checked first, and nothing reaches the frame update.
TEST(ActorSystemCompiledActions, AnIndexNeverCompiledIsRefusedWhenQueued) {
  ActorSystem actors;
  // Id 0 is not special: with an empty list it is out of range like any other.
  EXPECT_THROW(actors.EnqueueCompiledActorAction(kSource, 0, ""), std::out_of_range);  // none compiled yet
  actors.CompileActorAction("{}");
  actors.CompileActorAction("{}");
  // The text that fails here would have become id 2. That id is tried below and must still be
  // refused.
  EXPECT_THROW(actors.CompileActorAction("{not json"), std::runtime_error);
  // Valid ids are 0 and 1. The list holds the first ones past each end and the extremes of the
  // type, where a comparison that mixed signed and unsigned numbers or added to the id could go
  // wrong.
  for (const std::int32_t id : {-1, 2, 3, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()}) {
    try {
      actors.EnqueueCompiledActorAction(kSource, id, "Turret");
      ADD_FAILURE() << id << " was queued";
    } catch (const std::out_of_range& error) {
      // The message repeats the id as given, negative ones included, and the number of actions
      // compiled so far, which does not count the failed text.
      EXPECT_EQ(error.what(), "Compiled actor action id " + std::to_string(id) + " was never returned by CompileActorAction (2 compiled).");
    }
  }
  // Both the id and the name are wrong here. std::out_of_range is not derived from
  // std::runtime_error, so the exception type alone tells which check ran first.
  EXPECT_THROW(actors.EnqueueCompiledActorAction(kSource, 9, std::string(32, 'a')), std::runtime_error);  // the name first
  EXPECT_TRUE(actors.PendingEvents().empty());
  // The highest valid id is still accepted after all the refusals, which shows that they left the
  // actor system usable.
  actors.EnqueueCompiledActorAction(kSource, 1, "Turret");
  ASSERT_EQ(actors.PendingEvents().size(), 1u);
  EXPECT_EQ(actors.PendingEvents()[0].ActorId, 1);
}

// --- The relay in the simulation's event slots

// The listener behind the relay (the level's scripts in a game): it records what reaches it.
struct Listener final : UnitLifecycleEvents, EffectEvents, DirectStateEvents, PassiveBehaviorEvents {
  // One list for all four interfaces, so it also holds the order of calls across them. Events with
  // no override here, such as morph and behaviour on, add nothing to it.
  std::vector<std::string> Seen;
  void UnitSpawnEvent(Entity, const Components::UnitComponent&) override { Seen.push_back("spawn"); }
  void OnUnitSpawn(Entity) override { Seen.push_back("script spawn"); }
  void UnitDeathEvent(Entity, const Components::UnitComponent&) override { Seen.push_back("death"); }
  void OnUnitDied(Entity, Entity) override { Seen.push_back("died"); }
  void SetLaunchMissileEffectIdForNextActionActorEvent(std::int32_t id) override { Seen.push_back("launch " + std::to_string(id)); }
  // The flag is turned into two different words, so a relay that dropped or inverted it would be
  // caught. The remove event below does the same.
  void SelectEvent(Entity, const Components::UnitComponent&, bool selected) override { Seen.push_back(selected ? "select" : "deselect"); }
  void UnitRemoveEvent(Entity, const Components::UnitComponent&, bool now) override { Seen.push_back(now ? "remove now" : "remove"); }
  void BehaviorOff(std::int32_t id, Entity, const Components::UnitComponent&) override { Seen.push_back("off " + std::to_string(id)); }
};

// Each event goes to two places, and they are checked separately: the actor queue by type, source
// and launch effect, the listener by the words it noted.
TEST(ActorEventRelay, EveryEventReachesTheActorsAndThenTheListener) {
  ActorSystem actors;
  ActorEventRelay relay(&actors);
  Listener listener;
  // The relay has a separate slot for each interface. The same object is put in all four, and a
  // slot left out would lose only the events of its own interface.
  relay.SetNextUnitEvents(&listener);
  relay.SetNextEffectEvents(&listener);
  relay.SetNextDirectEvents(&listener);
  relay.SetNextBehaviorEvents(&listener);
  const Target location = Target::FromLocation(FVector(FP(1), FP::Zero, FP(2)));

  relay.UnitSpawnEvent(kSource, Unit());
  // This call and OnUnitDied below go to the listener alone. The actor queue already has its
  // record from UnitSpawnEvent and UnitDeathEvent, so a second one would show a surplus event in
  // the list.
  relay.OnUnitSpawn(kSource);
  relay.UnitMorphEvent(kSource, Unit());
  // Queues nothing itself but changes the state of the actor system: the action, persistent and
  // missile events after it are all expected to carry 31.
  relay.SetLaunchMissileEffectIdForNextActionActorEvent(31);
  relay.ActionEvent(8, CriticalCaster(), Target::FromEntity(kOther), location);
  relay.UnitDeathEvent(kSource, Unit());
  relay.OnUnitDied(kSource, kOther);
  // One relay call with a flag becomes two event types in the actor queue, 21 for true and 22 for
  // false. The remove event is split in the same way, into 11 and 39.
  relay.SelectEvent(kSource, Unit(), true);
  relay.SelectEvent(kSource, Unit(), false);
  relay.UnitRemoveEvent(kSource, Unit(), false);
  relay.UnitRemoveEvent(kSource, Unit(), true);
  relay.BehaviorOn(21, kSource, Unit());
  relay.BehaviorOff(21, kSource, Unit());
  relay.PersistentEffectOn(8, kOther);
  relay.PersistentEvent(8, kOther, EffectCaster(), Target::FromEntity(kSource), location, FVector::zero());
  relay.PersistentEffectOff(8, kOther);
  relay.LaunchMissileEvent(9, kOther, EffectCaster(), Target::FromEntity(kSource), location, FVector::zero());

  std::vector<std::string> types;
  for (const Event& e : actors.PendingEvents()) {
    std::string text = std::to_string(static_cast<int>(e.Type)) + "@" + e.SourceEntity.ToString();
    // The launch effect is added only for ActionCreate, the type that carries it, which keeps the
    // other entries short.
    if (e.Type == Type::ActionCreate) text += " from " + std::to_string(e.LaunchEffectId);
    types.push_back(text);
  }
  // Seventeen relay calls give fourteen events: the two script notifications and the launch effect
  // setter queue none. The types are written as plain numbers, so renumbering the enum fails here
  // even though the code would still compile.
  const std::vector<std::string> expected = {"1@7:3",  "2@7:3",  "27@0:0 from 31", "10@7:3", "21@7:3",         "22@7:3", "11@7:3",
                                             "39@7:3", "23@7:3", "24@7:3",         "25@9:1", "27@9:1 from 31", "26@9:1", "27@9:1 from 31"};
  EXPECT_EQ(types, expected);
  // Index 6 is the remove event, 11 in the list above.
  EXPECT_EQ(actors.PendingEvents()[6].SourceUnit.Info.TypeId, 41);  // the unit's component travels with it
  EXPECT_EQ(listener.Seen, (std::vector<std::string>{"spawn", "script spawn", "launch 31", "death", "died", "select", "deselect", "remove",
                                                     "remove now", "off 21"}));

  // Without an actor system the relay only passes events on.
  ActorEventRelay alone(nullptr);
  // Only the unit slot is filled. The persistent effect event below therefore has neither an actor
  // system nor a listener to go to, and must simply pass without effect.
  alone.SetNextUnitEvents(&listener);
  alone.UnitSpawnEvent(kSource, Unit());
  alone.PersistentEffectOn(8, kOther);
  // The list ended with "off 21" before, so a last entry of "spawn" can only come from this relay.
  EXPECT_EQ(listener.Seen.back(), "spawn");
}

// --- The sample level played headless

struct Recorded {
  std::vector<Event> Events;
  std::size_t Total = 0;  // over the whole game
  // Has to be called exactly once after each step. The queue holds only the events of the latest
  // step, so a missed call loses them and a second one counts them twice.
  void Take(const ActorSystem& actors) {
    Events.insert(Events.end(), actors.PendingEvents().begin(), actors.PendingEvents().end());
    Total += actors.PendingEvents().size();
  }
  // Returns copies in the order they were queued, so the result stays valid when Events is cleared
  // or grows. It matches on SourceEntity, which plain action events leave zero; those must be
  // looked for another way.
  std::vector<Event> Of(Entity source, std::initializer_list<Type> types) const {
    std::vector<Event> found;
    for (const Event& e : Events)
      if (e.SourceEntity == source && std::find(types.begin(), types.end(), e.Type) != types.end()) found.push_back(e);
    return found;
  }
};

// Picks the first tower that has at least one weapon, since a tower without one would never fire.
// Returns the null entity if there is none, which callers check before using it.
Entity FindTower(HeadlessGame& game) {
  auto& manager = game.World().SimulationWorld().EntityManager();
  for (const Entity e : game.Actions().GetUnitComponentGroup().ToEntityArray())
    if (manager.GetComponentData<TdBehaviorComponent>(e).TdBehaviorType == ::vorn::engine::proto::BehaviorComponent_BehaviorType_TD_TOWER &&
        manager.GetBuffer<WeaponBufferElement>(e).Length() > 0)
      return e;
  return Entity();
}

TEST(ActorSystemInTheGame, TowerAttacksAndASellCastReachTheQueueWithTheirUnitTargetAndIdsInOrder) {
  const auto level = Testing::LoadSample();
  ASSERT_TRUE(level);
  HeadlessGame game(level, 1234);
  auto& manager = game.World().SimulationWorld().EntityManager();
  auto* actors = game.World().GetExistingPresentationSystem<ActorSystem>();
  // The test can't go on without the system, since each step below reads its queue through this
  // pointer.
  ASSERT_NE(actors, nullptr);
  Recorded recorded;
  // The spawn events appear in this first step and are gone from the queue after the next one, so
  // they are recorded before anything else is done.
  game.Step();
  recorded.Take(*actors);
  const Entity tower = FindTower(game);
  ASSERT_FALSE(tower.IsNull());
  // A copy, not a reference into the entity's storage: it is still compared after the sell cast,
  // when the tower may no longer exist.
  const Components::UnitComponent towerUnit = manager.GetComponentData<Components::UnitComponent>(tower);
  // The placed units were spawned with their components.
  const auto spawns = recorded.Of(tower, {Type::UnitSpawn});
  ASSERT_EQ(spawns.size(), 1u);
  EXPECT_EQ(spawns[0].SourceUnit.Info.TypeId, towerUnit.Info.TypeId);

  // Hold the first creep next to the tower until the tower has fired twice.
  Entity creep;
  // Ends once two attacks are complete, with the tick limit there so that a tower that never fires
  // makes the test fail and not hang.
  for (int tick = 0; tick < 6000 && recorded.Of(tower, {Type::UnitWeaponStop}).size() < 2; ++tick) {
    // The tower may kill the creep it is shooting at. Its entity is then gone, and another living
    // one is looked for before the next step.
    if (creep.IsNull() || !manager.Exists(creep)) {
      creep = Entity();
      for (const Entity e : game.Actions().GetUnitComponentGroup().ToEntityArray())
        if (manager.GetComponentData<Components::UnitComponent>(e).TeamId == -1 &&
            manager.GetComponentData<Components::UnitStatsComponent>(e).Alive())
          creep = e;
    }
    // Repeated before each step, because the creep would otherwise walk on along its way and could
    // leave the tower's range. At an offset of 2 it stays close.
    if (!creep.IsNull())
      manager.SetComponentData(creep, Components::PositionComponent(manager.GetComponentData<Components::PositionComponent>(tower).Value +
                                                                    FVector(FP(2), FP::Zero, FP::Zero)));
    game.Step();
    recorded.Take(*actors);
  }
  // Read while the tower still exists; its weapon buffer can't be asked for after the sale.
  const std::int32_t weaponId = manager.GetBuffer<WeaponBufferElement>(tower)[0].Id;
  const auto attack = recorded.Of(tower, {Type::UnitWeaponStart, Type::UnitWeaponDamagePoint, Type::UnitWeaponStop});
  // Two attacks of three events each. The loop above stops on the second stop event, so fewer
  // means that it ran out of ticks or that an event was missing.
  ASSERT_GE(attack.size(), 6u);
  // Goes through the events in groups of three and leaves an unfinished group at the end alone.
  // With seven events it checks those starting at 0 and 3, and the seventh, an attack just begun,
  // is skipped.
  for (std::size_t i = 0; i + 2 < attack.size(); i += 3) {
    EXPECT_EQ(attack[i].Type, Type::UnitWeaponStart) << i;
    EXPECT_EQ(attack[i + 1].Type, Type::UnitWeaponDamagePoint) << i;
    EXPECT_EQ(attack[i + 2].Type, Type::UnitWeaponStop) << i;
    EXPECT_EQ(attack[i].ActionTarget.Type, TargetType::Unit);
    EXPECT_FALSE(attack[i].ActionTarget.Entity.IsNull());
    EXPECT_GT(attack[i].AnimationDuration, FP::Zero);
    for (std::size_t k = i; k < i + 3; ++k) {
      EXPECT_EQ(attack[k].WeaponId, weaponId) << k;
      EXPECT_EQ(attack[k].SourceUnit.Info.TypeId, towerUnit.Info.TypeId) << k;
      EXPECT_EQ(attack[k].SourceUnit.PlayerId, towerUnit.PlayerId) << k;
    }
  }
  // The damage point's effect shows as an ActionCreate event launched from the tower.
  bool shown = false;
  // Searches by launch entity and not with Of, because an action event need not name the tower as
  // its source.
  for (const Event& e : recorded.Events)
    shown = shown || (e.Type == Type::ActionCreate && e.ActionLaunch.Entity == tower && e.EffectId != 0);
  EXPECT_TRUE(shown);

  // A sell cast ordered through the action queue starts its animation on the tower.
  const std::int32_t sell = level->AbilityData->GetAbility("SellTower")->Id;
  // Drops the events of the fight so that only the cast is examined below. Total is left alone and
  // keeps counting over the whole game.
  recorded.Events.clear();
  // The tower is passed as both caster and target, which is why the start event below is expected
  // to target the tower itself.
  game.Actions().EnqueueStartAbility(sell, tower, tower);
  // Selling removes the tower, so the loop ends when it is gone or after 64 ticks. The events of
  // the step that removed it are still taken before the condition is tested.
  for (int tick = 0; tick < 64 && manager.Exists(tower); ++tick) {
    game.Step();
    recorded.Take(*actors);
  }
  // The removal and death types are included so that the check of the first entry means something:
  // the ability start must come before whatever takes the tower away. Weapon events are left out,
  // since the tower may still have been firing.
  const auto cast = recorded.Of(tower, {Type::UnitAbilityStart, Type::UnitAbilityStop, Type::UnitRemove, Type::UnitRemoveImmediately,
                                        Type::UnitDeath});
  ASSERT_FALSE(cast.empty());
  EXPECT_EQ(cast[0].Type, Type::UnitAbilityStart);
  EXPECT_EQ(cast[0].AbilityId, sell);
  EXPECT_EQ(cast[0].ActionTarget.Entity, tower);
  EXPECT_EQ(cast[0].SourceUnit.Info.TypeId, towerUnit.Info.TypeId);
  // A stop event is not required, as the tower could be gone before one is queued. If one comes,
  // it must name the same ability.
  for (const Event& e : cast)
    if (e.Type == Type::UnitAbilityStop) {
      EXPECT_EQ(e.AbilityId, sell);
    }

  // Every step takes what the one before left: the queue holds the last step's events only.
  std::size_t largest = 0;
  for (int tick = 0; tick < 300; ++tick) {
    game.Step();
    recorded.Take(*actors);
    largest = std::max(largest, actors->PendingEvents().size());
  }
  // The peak is taken over these 300 steps only, the total over all steps since the start. A peak
  // of 10, for example, needs a total above 40.
  EXPECT_LT(largest * 4, recorded.Total);
}

// A player's move order to a controllable unit is fed back to the presentation by the
// behaviour frame, with the unit's component.
TEST(ActorSystemInTheGame, AMoveOrderFromInputIsFedBackAsAMoveCommandEvent) {
  const auto level = Testing::LoadSample();
  ASSERT_TRUE(level);
  HeadlessGame game(level, 1234);
  auto& manager = game.World().SimulationWorld().EntityManager();
  auto* actors = game.World().GetExistingPresentationSystem<ActorSystem>();
  game.Step();
  // A tower serves as the unit to be ordered about; its own behaviour is switched off below so
  // that it can act as a controllable unit.
  const Entity unit = FindTower(game);
  ASSERT_FALSE(unit.IsNull());
  const FVector at = manager.GetComponentData<Components::PositionComponent>(unit).Value;
  GenericControllableUnitBehavior controllable;
  controllable.Enabled = true;
  // The leash is centred on where the unit stands, with a radius of 10. The ordered target is 2
  // away and so well inside it.
  controllable.LeashCenter = at;
  controllable.LeashRadius = FP(10);
  controllable.LeashResetRadius = FP(3);
  manager.SetComponentData(unit, controllable);
  // This is a copy, so the change to Enabled takes effect only when it is written back with
  // SetComponentData.
  TdBehaviorComponent td = manager.GetComponentData<TdBehaviorComponent>(unit);
  td.Enabled = false;  // the unit takes orders as a controllable unit only
  manager.SetComponentData(unit, td);
  UnitCommandBufferElement order;
  order.Type = UnitCommandType::MoveToLocation;
  order.TargetLocation = at + FVector(FP(2), FP::Zero, FP::Zero);
  // Marks the order as coming from the player, the case this test covers.
  order.FromInput = true;
  // The order is placed directly in the unit's own command buffer, so nothing happens until the
  // next step reads it.
  manager.GetBuffer<UnitCommandBufferElement>(unit).Add(order);
  Recorded recorded;
  // Allows a few steps for the order to be picked up, and stops after the first one that reports
  // it.
  for (int tick = 0; tick < 4 && recorded.Of(unit, {Type::UnitMoveCommandReceived}).empty(); ++tick) {
    game.Step();
    recorded.Take(*actors);
  }
  const auto fed = recorded.Of(unit, {Type::UnitMoveCommandReceived});
  // Exactly one: the same order reported twice within that step would fail here, as would no
  // report in four steps.
  ASSERT_EQ(fed.size(), 1u);
  EXPECT_EQ(fed[0].SourceUnit.Info.TypeId, manager.GetComponentData<Components::UnitComponent>(unit).Info.TypeId);
  EXPECT_EQ(fed[0].SourceUnit.PlayerId, manager.GetComponentData<Components::UnitComponent>(unit).PlayerId);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
