// Weapons: range, arc and validity tests, the attack start checks and the stage machine tick by
// tick.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CombatTesting.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {
namespace {

using Testing::At;
using Testing::CombatFixture;
using Testing::D;
using S = WeaponStage;
using R = InitiateAttackResult;

// Builds units that carry weapons from one small level, asks WeaponSystem its range, arc and
// validity questions, then starts attacks and steps the stage machine one update at a time. State
// lives in the unit's weapon buffer, in its WeaponComponent, which names the weapon occupying the
// unit, and in the machine's own list of channels. The fixture's event log shows what an update
// caused, and Take empties it, so a test drains it before the stretch it wants to judge. Swing and
// period times are multiples of 0.0625, the length of one tick, which makes the stage sequences
// exact.
const char* const kLevel = R"({
  "effects": {
    "Hit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 10 } },
    "CritHit": { "damage": { "whichUnit": "TARGET_UNIT", "damageAmount": 20 } }
  },
  "weapons": {
    "Instant": { "effectName": "Hit", "stats": { "backSwing": 0.125, "period": 0.5, "range": 2 } },
    "OneTick": { "effectName": "Hit", "stats": { "preSwing": 0.0625, "backSwing": 0.0625, "period": 1, "range": 2 } },
    "Buffered": { "effectName": "Hit", "stats": { "preSwing": 0.125, "backSwing": 0.0625, "period": 1, "range": 2, "bufferRange": 0.5 } },
    "Unbuffered": { "effectName": "Hit", "stats": { "preSwing": 0.125, "backSwing": 0.0625, "period": 1, "range": 2, "bufferRange": -1 } },
    "Channel": { "effectName": "Hit", "channeled": true, "stats": { "preSwing": 0.0625, "backSwing": 0.0625, "period": 1, "range": 2 } },
    "Follow": { "effectName": "Hit", "forceCastFollowthrough": true, "stats": { "preSwing": 0.0625, "period": 1, "range": 2 } },
    "Sure": { "effectName": "Hit", "criticalChance": 1, "criticalEffect": "CritHit", "stats": { "backSwing": 0.0625, "period": 1, "range": 2 } },
    "Edge": { "stats": { "range": 1 }, "distanceCheckMode": "CHECK_CLOSEST_EDGE", "distanceExtendMode": "INCLUDE_SOURCE_UNIT_RADIUS" },
    "Center": { "stats": { "range": 1 }, "distanceCheckMode": "CHECK_CENTER_ONLY" },
    "Narrow": { "effectName": "Hit", "stats": { "range": 5, "arc": 90 } },
    "NoArc": { "effectName": "Hit", "stats": { "range": 5 } },
    "MinRange": { "effectName": "Hit", "stats": { "range": 5, "minimalRange": 2 } },
    "Enemies": { "effectName": "Hit", "stats": { "range": 5 }, "targetFilter": { "enemy": "REQUIRED" } },
    "Free": { "effectName": "Hit", "independentPreAndBackSwing": true, "stats": { "preSwing": 0.125, "period": 1, "range": 2 } },
    "Off": { "effectName": "Hit", "disabled": true, "stats": { "range": 5 } },
    "Seeker": { "effectName": "Hit", "independentTargetAcquisition": true, "stats": { "range": 5 }, "targetFilter": { "enemy": "REQUIRED" } }
  }
})";

// Each test builds its own fixture, so event logs, channel entries and weapon changes do not leak
// from one test to another.
struct WeaponFixture : CombatFixture {
  WeaponFixture() : CombatFixture(kLevel) {}
};

// Range and arc are asked separately here: a target behind the unit can be in range, and one
// outside the arc says nothing about distance. The index passed last selects the slot in the
// unit's weapon list.
TEST(WeaponRange, ReachesAndArcs) {
  WeaponFixture w;
  struct Case {
    const char* weapon;
    double unitRadius, targetRadius, distance;
    bool out;
  };
  // Center ignores the radii, so 1.5 is out of a range of 1 even with 0.5 on both sides. Edge adds
  // them: 1 + 0.5 + 0.5 = 2 is still in, 2.01 is out, and with a source radius of 0 the limit is 1
  // + 0.5 = 1.5.
  for (const Case& c : {Case{"Center", 0, 0, 1, false},  // exactly at the range is in range
                        Case{"Center", 0, 0, 1.01, true}, Case{"Center", 0.5, 0.5, 1.5, true},
                        Case{"Edge", 0.5, 0.5, 2, false},  // both radii extend the range
                        Case{"Edge", 0.5, 0.5, 2.01, true}, Case{"Edge", 0, 0.5, 1.5, false}}) {
    const Entity unit = w.Unit(1, At(0, 0), {c.weapon}, c.unitRadius);
    const Entity target = w.Unit(2, At(0, c.distance), {}, c.targetRadius);
    EXPECT_EQ(WeaponSystem::TargetIsOutOfWeaponRange(w.Level.view, w.View(), unit, target, 0), c.out)
        << c.weapon << " at " << c.distance;
  }

  // Slot 0 is Narrow and slot 1 is NoArc, so the same unit and targets serve both arc settings.
  // The target ahead is about 9.5 degrees off the facing, well within an arc of 90, and the one
  // behind is 180 degrees off.
  const Entity unit = w.Unit(1, At(0, 0), {"Narrow", "NoArc"});
  const Entity ahead = w.Unit(2, At(0.5, 3));
  const Entity behind = w.Unit(2, At(0, -3));
  const Entity onTop = w.Unit(2, At(0, 0));
  EXPECT_TRUE(WeaponSystem::TargetIsInsideWeaponArc(w.Level.view, w.View(), unit, ahead, 0));
  EXPECT_FALSE(WeaponSystem::TargetIsInsideWeaponArc(w.Level.view, w.View(), unit, behind, 0));
  // An arc of 0 accepts every direction here (the 5 degrees belong to the attack start).
  EXPECT_TRUE(WeaponSystem::TargetIsInsideWeaponArc(w.Level.view, w.View(), unit, behind, 1));
  // A negative arc accepts only a target on the unit's own position.
  EXPECT_FALSE(WeaponSystem::TargetIsInsideWeaponArc(w.View(), unit, ahead, D(-10)));
  EXPECT_TRUE(WeaponSystem::TargetIsInsideWeaponArc(w.View(), unit, onTop, D(-10)));

  // The minimal range never goes below 0, however large the target.
  const Entity big = w.Unit(2, At(0, 1), {}, 3);
  // With the closest edge measured, the target's radius of 3 comes off the minimum of 1. That
  // would give -2, and the result is held at zero.
  EXPECT_EQ(WeaponSystemExtension::ExtendedMinRange(D(1), unit, big, w.View().UnitStatsData, ::vorn::engine::proto::CHECK_CLOSEST_EDGE,
                                                    ::vorn::engine::proto::NO_EXTEND),
            FP::Zero);

  // Range modifiers act on the stored range.
  WeaponBufferElement modified = w.Weapon(unit, 1);
  // The factor is added to one, so a multiplier of 1 doubles the range: 5 becomes 10 and a target
  // at distance 9 is reached. The element is a copy, so the change counts only after SetWeapon
  // writes it back.
  modified.WeaponModifiers.WeaponRangeModifier.MultiplierFactor = D(1);
  w.SetWeapon(unit, modified, 1);
  const Entity far = w.Unit(2, At(0, 9));
  EXPECT_FALSE(WeaponSystem::TargetIsOutOfWeaponRange(w.Level.view, w.View(), unit, far, 1));
}

// With the valid index 0 both answers would be false, as the target is 3 away within a range of 5
// but straight behind an arc of 90. A true answer here can therefore only come from the index
// check.
TEST(WeaponRange, InvalidIndexAnswersTrueAfterAnError) {
  WeaponFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Narrow"});
  const Entity target = w.Unit(2, At(0, -3));
  Platform::CapturingLogSink log;
  // The indices cover below the start, exactly one past the single weapon, and far past it. Three
  // indices with two calls each give the six errors counted below.
  for (const std::int32_t index : {-1, 1, 1000000}) {
    EXPECT_TRUE(WeaponSystem::TargetIsOutOfWeaponRange(w.Level.view, w.View(), unit, target, index));
    EXPECT_TRUE(WeaponSystem::TargetIsInsideWeaponArc(w.Level.view, w.View(), unit, target, index));
  }
  const auto errors = log.Messages(Platform::LogLevel::Error);
  ASSERT_EQ(errors.size(), 6u);
  EXPECT_EQ(errors[0], "Weapon index out of range. Given Index: <-1>. Array length :<1>");
}

// Against the enemy, Enemies, Seeker and NoArc count and Off does not, giving 3. Passing true also
// leaves out Seeker, which acquires its own targets, giving 2. Against the ally both filters that
// require an enemy fail, and only NoArc remains.
TEST(WeaponRange, ValidWeaponCountSkipsDisabledAndIndependent) {
  WeaponFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Enemies", "Off", "Seeker", "NoArc"});
  const Entity enemy = w.Unit(2, At(0, 3));
  const Entity ally = w.Unit(1, At(0, 3));
  EXPECT_EQ(WeaponSystem::ValidWeaponCount(w.Level.view, w.View(), nullptr, unit, enemy, false), 3);
  EXPECT_EQ(WeaponSystem::ValidWeaponCount(w.Level.view, w.View(), nullptr, unit, enemy, true), 2);
  EXPECT_EQ(WeaponSystem::ValidWeaponCount(w.Level.view, w.View(), nullptr, unit, ally, false), 1);
  // The plain count applies no test, so the disabled weapon is included.
  EXPECT_EQ(WeaponSystem::UnitWeaponCount(w.View(), unit), 4);
}

// Each row breaks one condition and keeps the others satisfied, so the result names the check that
// refused. The later part changes one piece of unit state at a time and restores it before the
// next, for the same reason.
TEST(WeaponAttack, ChecksInOrder) {
  WeaponFixture w;
  struct Case {
    const char* name;
    const char* weapon;
    double tx, tz;
    R expected;
  };
  Platform::CapturingLogSink log;
  // The rows depend on the weapon's numbers: 6 exceeds the range of 5, 1 is under the minimal
  // range of 2, and the target behind is only 3 away, so distance cannot be what refuses it.
  for (const Case& c : {Case{"in range", "NoArc", 0, 3, R::Success}, Case{"out of range", "NoArc", 0, 6, R::OutOfRange},
                        Case{"disabled", "Off", 0, 3, R::Disabled}, Case{"min range", "MinRange", 0, 1, R::OutOfMinimalRange},
                        Case{"filter", "Enemies", 0, 3, R::FilterFailed}, Case{"behind", "Narrow", 0, -3, R::OutOfArc}}) {
    const Entity unit = w.Unit(1, At(0, 0), {c.weapon});
    // The row's name picks the team: only "filter" puts the target on the unit's own side.
    // Renaming that row would turn it into a successful attack.
    const Entity target = w.Unit(std::string(c.name) == "filter" ? 1 : 2, At(c.tx, c.tz));
    EXPECT_EQ(w.Attack(unit, target), c.expected) << c.name;
  }

  const Entity unit = w.Unit(1, At(0, 0), {"NoArc"});
  const Entity target = w.Unit(2, At(0, 3));
  EXPECT_EQ(w.Attack(unit, Entity::Null()), R::InvalidTarget);
  // The unit has one weapon, so index 1 is past the end of its list.
  EXPECT_EQ(w.Attack(unit, target, 1), R::InternalError);
  auto stats = w.Manager.GetComponentData<Components::UnitStatsComponent>(unit);
  // Suppression is a count, and a value above zero blocks the attack. The component is a copy and
  // has to be set back on the entity to take effect.
  stats.UnitState.SuppressWeapon.DynamicCount = 1;
  w.Manager.SetComponentData(unit, stats);
  EXPECT_EQ(w.Attack(unit, target), R::UnitWeaponSuppressed);
  stats.UnitState.SuppressWeapon.DynamicCount = 0;
  w.Manager.SetComponentData(unit, stats);
  WeaponComponent busy = w.Weapons(unit);
  // A nonzero id marks the unit as occupied by that weapon, and 0 means it is free. It goes back
  // to 0 afterwards so that the dead unit check is not hidden behind UnitIsBusy.
  busy.CurrentFiringWeaponId = 99;
  w.Put(unit, busy);
  EXPECT_EQ(w.Attack(unit, target), R::UnitIsBusy);
  busy.CurrentFiringWeaponId = 0;
  w.Put(unit, busy);
  w.Kill(unit);
  EXPECT_EQ(w.Attack(unit, target), R::InternalError);
  EXPECT_NE(log.Messages(Platform::LogLevel::Error).back(), "");
  // The last message is read because the attack with index 1 went wrong earlier under the same log
  // sink.
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error).back(), "Weapon used on dead unit.");

  // A started weapon is not ready for a second start, and the unit is occupied by it.
  const Entity second = w.Unit(1, At(0, 0), {"OneTick"});
  const Entity near = w.Unit(2, At(0, 1));
  EXPECT_EQ(w.Attack(second, near), R::Success);
  EXPECT_EQ(w.Weapons(second).CurrentFiringWeaponId, w.WeaponId("OneTick"));
  // OneTick has a pre-swing, so it is still under way when the second call comes. The answer is
  // NotReady and not UnitIsBusy, although the unit's firing id is set at this point.
  EXPECT_EQ(w.Attack(second, near), R::NotReady);
}

// The target lies 3 away at 10 degrees: x is 3 times the sine and z is 3 times the cosine. That is
// inside the range of 5, so only the arc decides.
TEST(WeaponAttack, ArcOfZeroIsFiveDegreesUnlessIgnored) {
  WeaponFixture w;
  // Target 10 degrees off the unit's facing (+z): outside 5 degrees.
  const FVector off(D(0.5209445), FP::Zero, D(2.9544233));
  for (const bool ignore : {false, true}) {
    const Entity unit = w.Unit(1, At(0, 0), {"NoArc"});
    const Entity target = w.Unit(2, off);
    EXPECT_EQ(w.Attack(unit, target, 0, ignore), ignore ? R::Success : R::OutOfArc);
    // Out of arc without independent acquisition: the unit is turned toward the target.
    const auto turning = w.Manager.GetComponentData<TurningComponent>(unit);
    // When the arc is ignored the attack starts and the target rotation stays identity. When it
    // refuses, the rotation has changed, so a failed start still has an effect on the unit.
    EXPECT_EQ(turning.TargetRotation() == FQuaternion::identity, ignore);
  }
  // A positive arc is tested even when the caller ignores arcs.
  const Entity unit = w.Unit(1, At(0, 0), {"Narrow"});
  // The target is 3 away within a range of 5, so the refusal comes from the arc of 90 alone.
  EXPECT_EQ(w.Attack(unit, w.Unit(2, At(0, -3)), 0, true), R::OutOfArc);
}

// The stage after each update, from the start on.
std::vector<S> Stages(WeaponFixture& w, Entity unit, const std::vector<Entity>& units, int ticks) {
  // The stage is read after each step, so the one left by the starting call is not in the list.
  // All of the given units are updated, but only the one named by unit is recorded, always from
  // its first weapon slot.
  std::vector<S> stages;
  for (int i = 0; i < ticks; ++i) {
    w.Step(units);
    stages.push_back(w.Weapon(unit).Stage);
  }
  return stages;
}

// Without a pre-swing the starting call itself applies the effect, reports the use and enters
// back-swing, with no start event. The period of 0.5 is eight ticks and runs through back-swing
// and finish too, so Ready appears on the eighth update.
TEST(WeaponStages, NoPreSwingFiresInTheStartingCall) {
  WeaponFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Instant"});
  const Entity target = w.Unit(2, At(0, 1));
  ASSERT_EQ(w.Attack(unit, target), R::Success);
  const std::string hit = "effect " + std::to_string(w.EffectId("Hit")) + " unit " + std::to_string(target.Index);
  EXPECT_EQ(w.Events.Take(), (std::vector<std::string>{hit, "use " + std::to_string(w.WeaponId("Instant"))}));
  EXPECT_EQ(w.Weapon(unit).Stage, S::BackSwing);
  EXPECT_EQ(w.Weapon(unit).CooldownTimer, D(0.5));
  // Back-swing of two ticks, the one-tick finish, then cooldown: eight ticks of it from the start.
  EXPECT_EQ(Stages(w, unit, {unit}, 9), (std::vector<S>{S::BackSwing, S::BackSwing, S::OnFinished, S::Cooldown, S::Cooldown, S::Cooldown,
                                                        S::Cooldown, S::Ready, S::Ready}));
  EXPECT_EQ(w.Weapons(unit).CurrentFiringWeaponId, 0);
}

// The damage point is a stage of its own: one update enters it and the next applies the effect.
// That gap is where an attack can still be cancelled. The start event comes with the first update
// and not with the starting call.
TEST(WeaponStages, OneTickPreSwingReachesTheDamagePointOnTheSecondUpdate) {
  WeaponFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"OneTick"});
  const Entity target = w.Unit(2, At(0, 1));
  ASSERT_EQ(w.Attack(unit, target), R::Success);
  EXPECT_TRUE(w.Events.Take().empty());
  w.Step({unit});
  EXPECT_EQ(w.Weapon(unit).Stage, S::PreSwing);
  EXPECT_EQ(w.Events.Take(), std::vector<std::string>{"start " + std::to_string(w.WeaponId("OneTick"))});
  w.Step({unit});
  EXPECT_EQ(w.Weapon(unit).Stage, S::OnDamagePoint);
  EXPECT_EQ(w.Events.Count("effect"), 0);
  w.Step({unit});
  EXPECT_EQ(w.Weapon(unit).Stage, S::BackSwing);
  EXPECT_EQ(w.Events.Count("effect"), 1);
  // The cooldown is set to the full period when the effect is applied, not when the attack starts.
  EXPECT_EQ(w.Weapon(unit).CooldownTimer, FP::One);
  w.Events.Take();
  EXPECT_EQ(Stages(w, unit, {unit}, 3), (std::vector<S>{S::BackSwing, S::OnFinished, S::Cooldown}));
  EXPECT_EQ(w.Events.Take(), std::vector<std::string>{"stop " + std::to_string(w.WeaponId("OneTick"))});
  EXPECT_EQ(w.Weapons(unit).CurrentFiringWeaponId, 0);
  // Sixteen ticks of cooldown counted from the damage point: ready on the 16th update after it.
  const auto rest = Stages(w, unit, {unit}, 13);
  // Three updates have already passed since the damage point, so index 12 here is the 16th and
  // index 11 the 15th.
  EXPECT_EQ(rest[11], S::Cooldown);
  EXPECT_EQ(rest[12], S::Ready);
}

// The factor of 1 makes the speed 1 + 1 = 2. Each update then takes 0.125 off the timers instead
// of 0.0625, while the cooldown still starts at the whole period of 1, so it falls to 0.875 after
// one update.
TEST(WeaponStages, AttackSpeedScalesTheCountdownNotThePeriod) {
  WeaponFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Buffered"});
  const Entity target = w.Unit(2, At(0, 1));
  WeaponBufferElement fast = w.Weapon(unit);
  fast.WeaponModifiers.AttackSpeedModifier.MultiplierFactor = D(1);  // twice as fast
  // Written back before the attack starts, so that the pre-swing already runs at the new speed.
  w.SetWeapon(unit, fast);
  ASSERT_EQ(w.Attack(unit, target), R::Success);
  // A pre-swing of two ticks counts down in one.
  EXPECT_EQ(Stages(w, unit, {unit}, 3), (std::vector<S>{S::PreSwing, S::OnDamagePoint, S::BackSwing}));
  EXPECT_EQ(w.Weapon(unit).CooldownTimer, FP::One);
  w.Step({unit});
  EXPECT_EQ(w.Weapon(unit).CooldownTimer, FP::One - D(0.125));
}

// The limit is range plus buffer, 2 + 0.5 = 2.5, so a target that moved to 2.4 is still hit and
// one at 2.6 is not. The weapon with a buffer of -1 fires at 2.6 as well, which shows that a
// negative buffer switches the test off.
TEST(WeaponStages, BufferRangeCancelsAtTheDamagePoint) {
  struct Case {
    const char* weapon;
    double moveTo;
    bool fires;
  };
  for (const Case& c : {Case{"Buffered", 2.4, true}, Case{"Buffered", 2.6, false}, Case{"Unbuffered", 2.6, true}}) {
    WeaponFixture w;
    const Entity unit = w.Unit(1, At(0, 0), {c.weapon});
    const Entity target = w.Unit(2, At(0, 1.5));
    const Entity other = w.Unit(1, At(5, 0), {"OneTick"});
    const Entity otherTarget = w.Unit(2, At(5, 1));
    ASSERT_EQ(w.Attack(unit, target), R::Success);
    ASSERT_EQ(w.Attack(other, otherTarget), R::Success);
    w.Step({unit, other});
    // The target moves after the first update, in the middle of the pre-swing. The weapon still
    // goes on to the damage point, since distance is judged there and not while it swings.
    w.Move(target, At(0, c.moveTo));
    w.Events.Take();
    EXPECT_EQ(Stages(w, unit, {unit, other}, 3), (std::vector<S>{S::PreSwing, S::OnDamagePoint, c.fires ? S::BackSwing : S::OnCanceled}))
        << c.weapon << " " << c.moveTo;
    // The other unit's damage point of the same tick fires regardless.
    EXPECT_EQ(w.Events.Count("effect"), c.fires ? 2 : 1);
    // A cancelled attack costs no period: the timer stays at zero, and the weapon is ready again
    // two updates later instead of sixteen.
    EXPECT_EQ(w.Weapon(unit).CooldownTimer, c.fires ? FP::One : FP::Zero);
    if (!c.fires) {
      EXPECT_EQ(Stages(w, unit, {unit}, 2), (std::vector<S>{S::Cooldown, S::Ready}));
    }
  }
}

// The target dies after the first update, and two more updates carry the weapon through the damage
// point. OneTick gives up there, while Follow applies its effect without a living target.
TEST(WeaponStages, DeadTargetCancelsUnlessFollowThrough) {
  for (const char* weapon : {"OneTick", "Follow"}) {
    WeaponFixture w;
    const Entity unit = w.Unit(1, At(0, 0), {weapon});
    const Entity target = w.Unit(2, At(0, 1));
    ASSERT_EQ(w.Attack(unit, target), R::Success);
    w.Step({unit});
    w.Kill(target);
    w.Events.Take();
    w.Step({unit});
    w.Step({unit});
    const bool follow = std::string(weapon) == "Follow";
    EXPECT_EQ(w.Weapon(unit).Stage, follow ? S::BackSwing : S::OnCanceled) << weapon;
    // The follow-through lands at the target's last known place.
    std::vector<std::string> expected;
    if (follow) expected = {"effect " + std::to_string(w.EffectId("Hit")) + " at 0.000000", "use " + std::to_string(w.WeaponId("Follow"))};
    // For the cancelled weapon the list is empty, so cancelling reports no stop event either.
    EXPECT_EQ(w.Events.Take(), expected);
  }
}

// A critical chance of 1 makes the roll certain. Sure has no pre-swing, so the effect is already
// logged when Attack returns, ahead of the use event.
TEST(WeaponStages, CriticalHitUsesTheCriticalEffect) {
  WeaponFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Sure"});
  const Entity target = w.Unit(2, At(0, 1));
  ASSERT_EQ(w.Attack(unit, target), R::Success);
  EXPECT_EQ(w.Events.Take().front(), "effect " + std::to_string(w.EffectId("CritHit")) + " unit " + std::to_string(target.Index) + " crit");
}

// After its damage point the weapon holds in Channeling, and the machine keeps an entry for it
// beside the weapon's own stage. The weapon's range is 2, so moving the target to 3 ends the
// channel, removes the entry and lets the back-swing run.
TEST(WeaponStages, ChannelFinishesWhenTheTargetLeaves) {
  WeaponFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Channel"});
  const Entity target = w.Unit(2, At(0, 1));
  ASSERT_EQ(w.Attack(unit, target), R::Success);
  EXPECT_EQ(Stages(w, unit, {unit}, 3), (std::vector<S>{S::PreSwing, S::OnDamagePoint, S::Channeling}));
  EXPECT_EQ(w.Events.Count("channel"), 1);
  EXPECT_EQ(w.Machine.ChannelingCount(), 1u);
  // The cooldown does not run while channelling.
  EXPECT_EQ(Stages(w, unit, {unit}, 4), (std::vector<S>(4, S::Channeling)));
  EXPECT_EQ(w.Weapon(unit).CooldownTimer, FP::One);
  w.Move(target, At(0, 3));
  EXPECT_EQ(Stages(w, unit, {unit}, 3), (std::vector<S>{S::BackSwing, S::BackSwing, S::OnFinished}));
  EXPECT_EQ(w.Machine.ChannelingCount(), 0u);
}

TEST(WeaponStages, StaleChannelEntryIsDroppedWithoutTouchingTheWeapon) {
  // Cancelled while channelling: the entry must not put the weapon into back-swing later.
  {
    WeaponFixture w;
    const Entity unit = w.Unit(1, At(0, 0), {"Channel"});
    const Entity target = w.Unit(2, At(0, 1));
    ASSERT_EQ(w.Attack(unit, target), R::Success);
    Stages(w, unit, {unit}, 3);
    // Cancelling changes the weapon only. The machine still holds its entry and drops it at the
    // next update, when it finds the weapon no longer channelling.
    WeaponSystem::CancelWeaponAttack(w.Level.view, w.View(), unit, false, false);
    EXPECT_EQ(w.Weapon(unit).Stage, S::OnCanceled);
    w.Move(target, At(0, 3));  // would finish the channel if the entry were still taken for it
    EXPECT_EQ(Stages(w, unit, {unit}, 1), std::vector<S>{S::Cooldown});
    EXPECT_EQ(w.Machine.ChannelingCount(), 0u);
  }
  // The slot now holds another weapon: the entry is not this attack.
  {
    WeaponFixture w;
    const Entity unit = w.Unit(1, At(0, 0), {"Channel"});
    const Entity target = w.Unit(2, At(0, 1));
    ASSERT_EQ(w.Attack(unit, target), R::Success);
    Stages(w, unit, {unit}, 3);
    WeaponBufferElement replacement = WeaponSystem::NewElement(w.WeaponId("OneTick"), w.Info("OneTick"));
    // The stage is set to Channeling on purpose, so that it matches the entry and only the
    // different weapon id tells them apart. With no entry left to drive it, the replacement keeps
    // that stage after the update.
    replacement.Stage = S::Channeling;
    w.SetWeapon(unit, replacement);
    w.Move(target, At(0, 3));
    w.Step({unit});
    EXPECT_EQ(w.Weapon(unit).Stage, S::Channeling);
    EXPECT_EQ(w.Machine.ChannelingCount(), 0u);
  }
}

TEST(WeaponStages, InterruptionsCancel) {
  WeaponFixture w;
  const Entity unit = w.Unit(1, At(0, 0), {"Buffered"});
  const Entity target = w.Unit(2, At(0, 1));
  ASSERT_EQ(w.Attack(unit, target), R::Success);
  WeaponComponent blocked = w.Weapons(unit);
  // Blocking is noticed at the next update, which cancels the weapon and frees the unit before any
  // effect is applied.
  blocked.BlockedByAbility = true;
  w.Put(unit, blocked);
  EXPECT_EQ(Stages(w, unit, {unit}, 2), (std::vector<S>{S::OnCanceled, S::Cooldown}));
  EXPECT_EQ(w.Weapons(unit).CurrentFiringWeaponId, 0);
  EXPECT_EQ(w.Events.Count("effect"), 0);

  // An ability cast holds the unit's weapons, except one that swings independently, wherever it
  // stands in the buffer; that one does not occupy the unit either.
  const Entity both = w.Unit(1, At(5, 0), {"Free", "Buffered"});
  const Entity near = w.Unit(2, At(5, 1));
  ASSERT_EQ(w.Attack(both, near, 0), R::Success);
  EXPECT_EQ(w.Weapons(both).CurrentFiringWeaponId, 0);
  // This succeeds only because Free left the firing id at 0. Had it occupied the unit, the second
  // start would be refused as busy.
  ASSERT_EQ(w.Attack(both, near, 1), R::Success);
  WeaponComponent casting = w.Weapons(both);
  casting.BlockedByAbility = true;
  w.Put(both, casting);
  w.Step({both});
  EXPECT_EQ(w.Weapon(both, 0).Stage, S::PreSwing);
  EXPECT_EQ(w.Weapon(both, 1).Stage, S::OnCanceled);

  // Enabling with UseCooldownOnEnable restarts the full cooldown.
  WeaponBufferElement element = w.Weapon(unit);
  element.UseCooldownOnEnable = true;
  element.Enable(false);
  element.Enable(true);
  EXPECT_EQ(element.Stage, S::Cooldown);
  EXPECT_EQ(element.CooldownTimer, FP::One);
  EXPECT_EQ(element.EnableCount, 1);
}

}  // namespace
}  // namespace VORN::Engine::Simulation
