// The local input system over a tiny world: each frame the test sets what picking found and the
// system runs once; the assertions read the exact recorded command stream, in order, with the
// presentation calls interleaved where they happen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Host/Input/LocalInputSystem.h"
#include "LocalInputFakes.h"
#include "platform/analytics/EventLogger.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Testing {
namespace {

using Host::LocalInputSystem;
using Simulation::InputEvent;
using Simulation::InputEventType;
using Simulation::SelectionStatus;
using Simulation::TargetingTargetType;
using Simulation::TouchMode;
using Strings = std::vector<std::string>;
using W = TinyWorld;

// A ray straight down onto the ground point (x, 0, z).
InputEvent Pointer(InputEventType type, double x, double z) {
  // The ray does not decide what is hit: PickAt sets that on its own, so a test must give both. A
  // release with a ray at (5, 0) still reports the unit and point that were last picked.
  InputEvent e;
  e.Type = type;
  e.RayStart = At(x, 10, z);
  e.RayDirection = At(0, -1, 0);
  return e;
}

// Both rays run along z = 0, so the drag is purely sideways: from 0 to 0.2 is a finger movement of
// +0.2 in x.
InputEvent TouchMoveEvent(double fromX, double toX) {
  InputEvent e = Pointer(InputEventType::TouchMove, toX, 0);
  e.RayStartLast = At(fromX, 10, 0);
  e.RayDirectionLast = At(0, -1, 0);
  return e;
}

InputEvent Hud(InputEventType type, Entity unit, std::int32_t ability = 0) {
  InputEvent e;
  e.Type = type;
  e.AbilityEntity = unit;
  e.AbilityId = ability;
  return e;
}

// The command recorder and the fake world write into one shared log, so a single comparison fixes
// the order of simulation commands and presentation calls alike. Neither applies anything: a test
// that needs the result of a command, such as a new selection, must set it in the world itself.
class LocalInput : public ::testing::Test {
 protected:
  LocalInput() { system.Bind(&commands, &world); }

  void Frame() { system.OnPresentationUpdate(); }
  // Picking's answer for the frames that follow.
  void PickAt(Entity unit, double x, double z, bool valid = true) {
    // The press looks at the unit under the pointer and the release at the target, so both are set
    // to the same unit unless a test picks again in between.
    world.Pick.PreSelectedEntity = unit;
    world.Pick.TargetEntity = unit;
    world.Pick.TargetPosition = At(x, 0, z);
    world.Pick.TargetPositionValid = valid;
  }
  // Queues the event and runs the two frames a press or release takes.
  void Press(InputEvent e) {
    // After one frame the event has only passed its first phase: the pointer state is stored but
    // no mode is chosen and no command is sent. Moves, cancels and HUD events need a single frame
    // and are therefore queued by hand.
    system.EnqueueInputEvent(e);
    Frame();
    Frame();
  }
  // Picking stays the same for press and release, so this is a release on the spot where the press
  // landed. It leaves world.Selected alone.
  void Tap(Entity unit, double x, double z) {
    PickAt(unit, x, z);
    Press(Pointer(InputEventType::TouchDown, x, z));
    Press(Pointer(InputEventType::TouchUp, x, z));
  }
  // Swapping empties the log in place. The recorder and the world go on writing to the same
  // vector, and the next call returns just what was recorded since this one.
  Strings Take() {
    Strings out;
    out.swap(log);
    return out;
  }

  // Declared first because the two members below are built from it: members are constructed in
  // order of declaration and destroyed in reverse, so the log outlives its writers.
  Strings log;
  RecordingCommands commands{log};
  TinyWorld world{log};
  LocalInputSystem system;
};

// Fixes the two phases of a press. The first frame stores state and puts a twin of the event at
// the back of the queue; the second works through what is waiting, so a move queued after the
// press is seen before the press picks its mode.
TEST_F(LocalInput, APressTakesTwoFramesAndEventsBehindTheFirstPhaseWaitForTheNextUpdate) {
  PickAt(W::Tower, 1, 1);
  system.EnqueueInputEvent(Pointer(InputEventType::TouchDown, 1, 1));
  system.EnqueueInputEvent(Pointer(InputEventType::TouchDown, 1, 1));  // a duplicate press
  system.EnqueueInputEvent(Pointer(InputEventType::MouseMove, 4, 4));
  Frame();
  // First phase only: the pointer state and the ray are stored, the twin queued behind the rest.
  EXPECT_TRUE(system.TouchIsDown());
  EXPECT_EQ(system.Status.MousePositionType, Simulation::MousePositionType::InBound);
  EXPECT_EQ(system.Status.SelectionRayStart, At(1, 10, 1));
  // The three are the duplicate press, the move and the twin of the first press, in that order.
  EXPECT_EQ(system.QueuedEventCount(), 3u);
  EXPECT_EQ(system.CurrentTouchMode(), TouchMode::Invalid);
  Frame();
  // The duplicate was dropped, the move handled before the twin, which then chose the mode.
  EXPECT_EQ(system.QueuedEventCount(), 0u);
  EXPECT_EQ(system.CurrentTouchMode(), TouchMode::SelectUnit);
  // The press stored a ray from (1, 10, 1). The move then replaced it with (4, 10, 4), which shows
  // that the queue was worked through to its end.
  EXPECT_EQ(system.Status.SelectionRayStart, At(4, 10, 4));
  EXPECT_TRUE(Take().empty());
}

TEST_F(LocalInput, TapSelectsATowerAndASecondTapOnItDeselectsAtOnce) {
  world.Selected = {W::Barracks};  // nothing movable selected
  Tap(W::Tower, 1, 1);
  // The new unit is selected first, and then the units that were selected before are dropped, here
  // the barracks with id 2.
  EXPECT_EQ(Take(), (Strings{"select 1", "deselect 2"}));

  world.Selected = {W::Tower};  // the tick applied the selection
  PickAt(W::Tower, 1, 1);
  // A press on a unit that is already selected acts at once: it deselects the unit and ends the
  // touch. The release below then finds no open press and records nothing.
  Press(Pointer(InputEventType::TouchDown, 1, 1));
  EXPECT_EQ(Take(), (Strings{"deselect 1"}));
  EXPECT_FALSE(system.TouchIsDown());
  Press(Pointer(InputEventType::TouchUp, 1, 1));
  EXPECT_TRUE(Take().empty());
}

// The order of the selection decides the outcome. With the troop first, its barracks takes the
// order for the group and the hero gets no move of its own. With the hero first, he moves and is
// deselected before the troop's turn comes.
TEST_F(LocalInput, ATapWithATroopSelectedMovesItThroughItsBarracksRallyAbility) {
  world.Selected = {W::Troop, W::Hero};
  Tap(Entity::Null(), 6, 2);
  // The rally ability handles the whole selection; every selected unit is deselected.
  EXPECT_EQ(Take(), (Strings{"ability 40 from 2 at (6,0,2)", "deselect 3", "deselect 5"}));

  world.Selected = {W::Hero, W::Troop};
  Tap(Entity::Null(), 6, 2);
  EXPECT_EQ(Take(), (Strings{"move 5 to (6,0,2)", "hud move (6,0,2)", "deselect 5", "ability 40 from 2 at (6,0,2)",
                             "deselect 3"}));
}

// The return value tells the caller whether a rally ability took the order. True lets the
// selection loop stop there; false means that at most this one unit was told to move.
TEST_F(LocalInput, MoveToLocationForATroopAsksItsBarracks) {
  // A disabled rally ability does not count: the barracks itself is told to move.
  world.Units[W::Barracks].AbilityList = {{W::RallyAbility, false, true}, {7, true, false}};
  // Ability 7 is enabled but is not taken for a rally ability either, so the call falls back to a
  // plain move of the barracks, unit 2.
  EXPECT_FALSE(system.MoveToLocation(W::Troop, At(3, 0, 4)));
  world.Units[W::Barracks].AbilityList = {{W::RallyAbility, true, true}};
  EXPECT_TRUE(system.MoveToLocation(W::Troop, At(3, 0, 4)));
  // Without a parent a unit moves itself, unless it cannot move.
  EXPECT_FALSE(system.MoveToLocation(W::Hero, At(1, 0, 2)));
  world.Units[W::Hero].CanMove = false;
  EXPECT_FALSE(system.MoveToLocation(W::Hero, At(1, 0, 2)));
  // The move of the barracks brings no HUD marker, while the hero's own move does. The last call
  // adds nothing, since the hero can no longer move.
  EXPECT_EQ(Take(), (Strings{"move 2 to (3,0,4)", "ability 40 from 2 at (3,0,4)", "move 5 to (1,0,2)",
                             "hud move (1,0,2)"}));
}

// A press on a movable unit selects it at once and starts a drag, unlike a press on a tower, which
// waits for the release. The release then sends the unit to the picked point and deselects it.
TEST_F(LocalInput, DraggingAUnitMovesItUnlessReleasedOnItselfWithinATenth) {
  PickAt(W::Hero, 0, 0);
  Press(Pointer(InputEventType::TouchDown, 0, 0));
  EXPECT_EQ(system.CurrentTouchMode(), TouchMode::DragUnit);
  EXPECT_EQ(Take(), (Strings{"select 5"}));
  world.Selected = {W::Hero};
  PickAt(Entity::Null(), 3, 0);
  Press(Pointer(InputEventType::TouchUp, 3, 0));
  EXPECT_EQ(Take(), (Strings{"move 5 to (3,0,0)", "hud move (3,0,0)", "deselect 5"}));

  struct Case {
    double releaseX;
    bool moves;
  };
  // The two cases sit on either side of the limit of 0.1: released on itself at 0.09 the unit
  // stays put, at 0.11 it is sent off.
  for (const Case c : {Case{0.09, false}, Case{0.11, true}}) {
    // Each round starts with nothing selected, so the press begins the same fresh drag as above.
    world.Selected = {};
    PickAt(W::Hero, 0, 0);
    Press(Pointer(InputEventType::TouchDown, 0, 0));
    world.Selected = {W::Hero};
    PickAt(W::Hero, c.releaseX, 0);
    // With the height counted, even the release at 0.09 would be more than 1 away from the start
    // and would move the unit.
    world.Pick.TargetPosition.y = FP(1);  // the unit's own height does not count
    // Drops the selection recorded by the press, so that the check below sees the release alone.
    Take();
    Press(Pointer(InputEventType::TouchUp, c.releaseX, 0));
    EXPECT_EQ(!Take().empty(), c.moves) << c.releaseX;
  }
}

// Two modes can end in a move order: a press on the ground with a movable unit selected, and a
// drag begun on the unit itself. Both must look at the validity flag and not just at the point,
// which still holds (2, 0, 2) from the press.
TEST_F(LocalInput, AReleaseWhoseRayMissedTheGroundSendsNoStalePoint) {
  struct Case {
    const char* name;
    std::vector<Entity> selectedAtPress;
    Entity pressed;
  };
  for (const Case& c : {Case{"move unit", {W::Hero}, Entity::Null()}, Case{"drag unit", {}, W::Hero}}) {
    world.Selected = c.selectedAtPress;
    PickAt(c.pressed, 2, 2);
    Press(Pointer(InputEventType::TouchDown, 2, 2));
    world.Selected = {W::Hero};
    PickAt(Entity::Null(), 2, 2, /*valid=*/false);  // the stale point stays behind
    Take();
    Press(Pointer(InputEventType::TouchUp, 2, 2));
    EXPECT_TRUE(Take().empty()) << c.name;
    // The press must end even though no order went out, or the next round would start with a touch
    // still down.
    EXPECT_FALSE(system.TouchIsDown()) << c.name;
  }
}

// With this override a press goes into trigger mode and the command is sent at the release. A
// finger that travels more than 0.1 turns the press into a camera drag, and the release is then no
// longer reported.
TEST_F(LocalInput, ATouchUpOverrideRecordsATapAndTurnsIntoACameraDragBeyondATenth) {
  struct Case {
    double moveTo;
    Strings expected;
  };
  // At 0.05 the press stays a tap; it reports unit 0 because nothing was picked. At 0.2 the camera
  // pans by -0.2, against the finger, so that the ground follows it.
  const Case cases[] = {
      {0.05, {"touchUp 0 (0.05,0,0) p1"}},
      {0.2, {"camera pan (-0.2,0,0)"}},
  };
  // Set once for both rounds: the override stays in force after a release and is not used up by
  // it.
  system.SetTouchUpOverride();
  for (const Case& c : cases) {
    PickAt(Entity::Null(), 0, 0);
    Press(Pointer(InputEventType::TouchDown, 0, 0));
    EXPECT_EQ(system.CurrentTouchMode(), TouchMode::Trigger);
    system.EnqueueInputEvent(TouchMoveEvent(0, c.moveTo));
    Frame();
    PickAt(Entity::Null(), c.moveTo, 0);
    Press(Pointer(InputEventType::TouchUp, c.moveTo, 0));
    EXPECT_EQ(Take(), c.expected) << c.moveTo;
  }
}

// The press override alone yields a command for the release too, whereas the release override in
// the test above reports no press.
TEST_F(LocalInput, ATouchDownOverrideRecordsBothEndsAndNeverPans) {
  system.SetTouchDownOverride();
  PickAt(W::Creep, 1, 2);
  Press(Pointer(InputEventType::TouchDown, 1, 2));
  // A move of 5 is far beyond the tenth that starts a camera drag under the release override, yet
  // no pan appears in the log.
  system.EnqueueInputEvent(TouchMoveEvent(0, 5));
  Frame();
  Press(Pointer(InputEventType::TouchUp, 5, 0));
  // Both commands name the creep at (1, 0, 2), although the release ray stood at (5, 0): the
  // values come from picking, which was not changed.
  EXPECT_EQ(Take(), (Strings{"touchDown 4 (1,0,2) p1", "touchUp 4 (1,0,2) p1"}));
}

TEST_F(LocalInput, SwipesRecordTheScreenPositionInFixedPoint) {
  system.EnableTouchSwipe();
  InputEvent down = Pointer(InputEventType::TouchDown, 0, 0);
  down.TouchPosition = {100.5f, 20.0f};
  Press(down);
  // The position is kept from the press on and set back to zero by the release, after the release
  // has reported its own position.
  EXPECT_EQ(system.TouchSwipePosition.x, FP(100.5f));
  InputEvent up = Pointer(InputEventType::TouchUp, 0, 0);
  up.TouchPosition = {300.0f, 20.0f};
  Press(up);
  EXPECT_EQ(system.TouchSwipePosition.x, FP::Zero);
  // The commands carry raw fixed-point integers. The expected text is built from FP as well, so
  // the test does not depend on the scale of the type.
  EXPECT_EQ(Take(), (Strings{"swipeDown " + std::to_string(FP(100.5f).RawValue()) + " " +
                                 std::to_string(FP(20.0f).RawValue()) + " p1",
                             "swipeUp " + std::to_string(FP(300.0f).RawValue()) + " " +
                                 std::to_string(FP(20.0f).RawValue()) + " p1"}));
}

// Walks through one targeted cast by touch, one by mouse and one cancelled. A touch holds the cast
// back until the release, while the mouse fires on the press and its release finds targeting
// already over.
TEST_F(LocalInput, TargetingFiresOnTouchReleaseOnMousePressAndARightClickCancels) {
  world.Aim = {true, At(7, 0, 7), false, Entity::Null()};
  // The cast comes first, then the actor's targeting display is switched off, and last the ability
  // is deactivated.
  const Strings fired = {"ability 50 from 5 at (7,0,7)", "actor targetingOff 5 50", "deactivate 5 50"};

  system.EnqueueInputEvent(Hud(InputEventType::ActivateAbilityForUnit, W::Hero, W::Fireball));
  Frame();
  EXPECT_EQ(Take(), (Strings{"actor targetingOn 5 50", "activate 5 50"}));
  EXPECT_EQ(system.Status.TargetingTargetType, TargetingTargetType::Location);
  Press(Pointer(InputEventType::TouchDown, 7, 7));
  EXPECT_TRUE(Take().empty());  // nothing on the press
  Press(Pointer(InputEventType::TouchUp, 7, 7));
  EXPECT_EQ(Take(), fired);

  // The direct call takes effect at once, without the queue; the Take after it throws away the two
  // lines about entering.
  system.EnterTargetingMode(W::Hero, W::Fireball);
  Take();
  Press(Pointer(InputEventType::MouseLeftButtonDown, 7, 7));
  EXPECT_EQ(Take(), fired);  // fired on the press
  Press(Pointer(InputEventType::MouseLeftButtonUp, 7, 7));
  EXPECT_TRUE(Take().empty());

  system.EnterTargetingMode(W::Hero, W::Fireball);
  // Blocking input does not end targeting that is already active: the cancel after the unblocking
  // still finds it.
  system.Block(true);
  Take();
  Press(Pointer(InputEventType::MouseRightButtonDown, 7, 7));
  EXPECT_TRUE(Take().empty());  // blocked: the right click does not cancel
  // Closes the blocked right press before input is released again, so that the click below counts
  // as a new one.
  system.EnqueueInputEvent(Pointer(InputEventType::MouseRightButtonUp, 7, 7));
  Frame();
  system.Block(false);
  // Created just before the click that cancels, so the single expected entry can come from nowhere
  // else.
  Platform::CapturingLogSink logs;
  Press(Pointer(InputEventType::MouseRightButtonDown, 7, 7));
  EXPECT_EQ(Take(), (Strings{"actor targetingOff 5 50", "deactivate 5 50"}));
  ASSERT_EQ(logs.Entries().size(), 1u);
  EXPECT_EQ(logs.Entries()[0].message, "Targeting mode is canceled by user with right mouse click.");
}

TEST_F(LocalInput, TargetingWithoutAValidTargetShowsTheFailAndStays) {
  system.EnterTargetingMode(W::Hero, W::Bolt);
  EXPECT_EQ(system.Status.TargetingTargetType, TargetingTargetType::Unit);
  EXPECT_EQ(system.GetTargetingAbility(W::Hero), W::Bolt);
  // Only the caster has a targeting ability. Any other unit gets 0, as does the caster once
  // targeting has ended.
  EXPECT_EQ(system.GetTargetingAbility(W::Tower), 0);
  world.Aim = {false, At(1, 0, 1), false, Entity::Null()};
  // The aim is invalid, so the click shows the fail marker at (1, 0, 1) and targeting goes on,
  // ready for another try.
  Press(Pointer(InputEventType::MouseLeftButtonDown, 1, 1));
  EXPECT_EQ(system.Status.Mode, Simulation::SelectionMode::TargetSelection);
  // A unit target fires with the pre-cast notice; the caster then died before exiting.
  world.Aim = {true, At(1, 0, 1), true, W::Creep};
  // Called directly, without a click: the pre-cast notice goes to the target, unit 4, before the
  // cast itself is recorded.
  system.UseAbilityAndExitTargetingMode();
  system.EnterTargetingMode(W::Hero, W::Bolt);
  // With the caster gone, leaving targeting still switches the display off but sends no
  // deactivation. That is why the expected list ends with targetingOff.
  world.Units.erase(W::Hero);
  system.ExitTargetingMode();
  EXPECT_EQ(Take(), (Strings{"actor targetingOn 5 51", "activate 5 51", "hud fail (1,0,1)", "actor preCast 4 51",
                             "ability 51 from 5 on 4", "actor targetingOff 5 51", "deactivate 5 51",
                             "actor targetingOn 5 51", "activate 5 51", "actor targetingOff 5 51"}));
  EXPECT_EQ(system.GetTargetingAbility(W::Hero), 0);
}

// "Cast Spell" goes out, while the developer events are on, for a cast aimed at a location (with
// where) and for a HUD cast on the unit itself (without), never for a cast on a unit, a
// location fallback of UnitOrLocation, a tower morph, an enhancement or an unknown ability.
TEST_F(LocalInput, SpellCastsReportTheCastSpellEventWhileDeveloperEventsAreOn) {
  // The names decide what is reported: 9 carries Morph and 10 carries Enhance, so both are left
  // out, while 8 counts as a spell. Ability 11 has no name at all.
  world.Names = {{W::Fireball, "HeroFireball"}, {W::Bolt, "Bolt"}, {8, "Rally"}, {9, "ArrowTowerMorph2"},
                 {10, "ArrowTowerEnhance Fire"}};
  std::vector<Platform::AnalyticsReport> reports;
  // The sink and the developer switch belong to the whole process, so both old values are kept to
  // be put back. The lambda also refers to a local vector and must not stay installed after the
  // test.
  const auto previous = Platform::EventLogger::SetSink([&reports](const Platform::AnalyticsReport& r) { reports.push_back(r); });
  const bool logDev = Platform::EventLogger::LogDevEvents;
  // Makes seven casts: one aimed with the mouse, two direct calls and four from the HUD. Two of
  // them are to be reported, the aimed Fireball and ability 8.
  const auto castAll = [this] {
    world.Aim = {true, At(7.3, 0, -3), false, Entity::Null()};
    system.EnterTargetingMode(W::Hero, W::Fireball);
    Press(Pointer(InputEventType::MouseLeftButtonDown, 7, 7));
    Press(Pointer(InputEventType::MouseLeftButtonUp, 7, 7));
    system.UseAbility(W::Bolt, W::Hero, TargetingTargetType::Unit, W::Creep, At(1, 0, 1));
    // The target type allows a unit or a location and no unit is given, so the cast falls back to
    // the point. It is recorded as a command but not reported.
    system.UseAbility(W::Bolt, W::Hero, TargetingTargetType::UnitOrLocation, Entity::Null(), At(1, 0, 1));
    for (const std::int32_t ability : {8, 9, 10, 11}) system.EnqueueInputEvent(Hud(InputEventType::UseAbilityForUnit, W::Tower, ability));
    Frame();
  };

  Platform::EventLogger::LogDevEvents = false;
  castAll();
  EXPECT_TRUE(reports.empty());
  // The commands recorded with the events off serve as the yardstick for the second run.
  const Strings recorded = Take();

  Platform::EventLogger::LogDevEvents = true;
  castAll();
  EXPECT_EQ(Take(), recorded);  // the event changes nothing that is recorded
  // Both settings are restored before the ASSERT below, which would leave the test early on a
  // failure and skip anything placed after it.
  Platform::EventLogger::LogDevEvents = logDev;
  Platform::EventLogger::SetSink(previous);

  using Parameters = std::map<std::string, Platform::AnalyticsValue>;
  // The location is written with one decimal, so the fixed-point 7.3 must come out as 7.3 without
  // a rounding tail.
  const Parameters aimed{{"Wave", std::int64_t{2}}, {"Stage", std::string("levels/tiny")},
                         {"Spell", std::string("HeroFireball")}, {"Location", std::string("(7.3, 0.0, -3.0)")}};
  // Ability 11 is none the catalog names: recorded, not reported.
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& report : reports) EXPECT_EQ(report.Name, "Cast Spell");
  EXPECT_EQ(reports[0].Parameters, aimed);
  EXPECT_EQ(reports[1].Parameters, (Parameters{{"Wave", std::int64_t{2}}, {"Stage", std::string("levels/tiny")},
                                               {"Spell", std::string("Rally")}}));
}

// The three taps cover a tower, a movable unit and bare ground, so neither selecting nor moving
// gets through while input is blocked.
TEST_F(LocalInput, BlockedInputRecordsNothingOutsideTheWhitelists) {
  system.Block(true);
  Tap(W::Tower, 1, 1);
  Tap(W::Hero, 2, 2);
  Tap(Entity::Null(), 3, 3);
  EXPECT_TRUE(Take().empty());
  // A touch on a spot nothing can be selected at ends at once.
  PickAt(Entity::Null(), 3, 3);
  Press(Pointer(InputEventType::TouchDown, 3, 3));
  EXPECT_FALSE(system.TouchIsDown());
  // HUD events are not blocked; the whitelisted tower is accepted.
  system.Whitelist(W::Tower);
  // The same tap recorded nothing at the start of the test. Input is still blocked, so the
  // whitelist entry alone makes the difference.
  Tap(W::Tower, 1, 1);
  system.EnqueueInputEvent(Hud(InputEventType::UnselectUnit, W::Tower));
  Frame();
  EXPECT_EQ(Take(), (Strings{"select 1", "deselect 1"}));
}

TEST_F(LocalInput, RightClickMovesTheSelectionOnlyToAValidPoint) {
  world.Selected = {W::Hero};
  PickAt(Entity::Null(), 4, 4, /*valid=*/false);
  Press(Pointer(InputEventType::MouseRightButtonDown, 4, 4));
  // Ends the first right press, so that the second click is a press of its own.
  system.EnqueueInputEvent(Pointer(InputEventType::MouseRightButtonUp, 4, 4));
  Frame();
  PickAt(Entity::Null(), 4, 4);
  Press(Pointer(InputEventType::MouseRightButtonDown, 4, 4));
  // A single move from two clicks: the one without a valid point sent nothing. Unlike a move by
  // touch, a right click does not deselect.
  EXPECT_EQ(Take(), (Strings{"move 5 to (4,0,4)", "hud move (4,0,4)"}));  // the hero stays selected
}

// The first argument is the button and the second the kind of event, 0 for down and 1 for up. The
// commands name the button, the picked unit and the point.
TEST_F(LocalInput, MouseOverridesRecordTheClicksForTheScripts) {
  system.SetMouseOverride(0, 0);
  system.SetMouseOverride(0, 1);
  system.SetMouseOverride(2, 0);
  PickAt(W::Creep, 1, 2);
  Press(Pointer(InputEventType::MouseLeftButtonDown, 1, 2));
  Press(Pointer(InputEventType::MouseLeftButtonUp, 1, 2));
  Press(Pointer(InputEventType::MouseMiddleButtonDown, 1, 2));
  EXPECT_EQ(Take(), (Strings{"mouseDown 0 4 (1,0,2) p1", "mouseUp 0 4 (1,0,2) p1", "mouseDown 2 4 (1,0,2) p1"}));
}

TEST_F(LocalInput, ALeftClickSelectsAndAClickOverTheUiIsDropped) {
  world.Selected = {W::Hero};
  PickAt(W::Tower, 1, 1);
  InputEvent overUi = Pointer(InputEventType::MouseLeftButtonDown, 1, 1);
  overUi.InputOnUi = true;
  Press(overUi);
  // This release is not over the UI, but its press was dropped, so there is no click to complete.
  Press(Pointer(InputEventType::MouseLeftButtonUp, 1, 1));
  EXPECT_TRUE(Take().empty());
  Press(Pointer(InputEventType::MouseLeftButtonDown, 1, 1));
  Press(Pointer(InputEventType::MouseLeftButtonUp, 1, 1));
  // world.Selected still holds the hero, so he is deselected after the tower is selected.
  EXPECT_EQ(Take(), (Strings{"select 1", "deselect 5"}));
  // A click on an enemy selects nothing and deselects the rest.
  world.Selected = {W::Tower};
  PickAt(W::Creep, 1, 1);
  Press(Pointer(InputEventType::MouseLeftButtonDown, 1, 1));
  Press(Pointer(InputEventType::MouseLeftButtonUp, 1, 1));
  EXPECT_EQ(Take(), (Strings{"deselect 1"}));
}

TEST_F(LocalInput, UnderTouchSimulationALeftClickIsATap) {
  system.SetSimulateTouchInputWithMouseInput(true);
  PickAt(W::Tower, 1, 1);
  InputEvent down = Pointer(InputEventType::MouseLeftButtonDown, 1, 1);
  // In simulation the mouse position takes the place of the touch position, which is how the swipe
  // position below becomes 30.
  down.MousePosition = {30.0f, 40.0f};
  Press(down);
  EXPECT_EQ(system.TouchSwipePosition.x, FP(30.0f));
  EXPECT_EQ(system.CurrentTouchMode(), TouchMode::SelectUnit);
  Press(Pointer(InputEventType::MouseLeftButtonUp, 1, 1));
  EXPECT_EQ(Take(), (Strings{"select 1"}));
}

TEST_F(LocalInput, HudEventsRecordAbilityAndSelectionCommands) {
  world.Selected = {W::Tower, W::Hero};
  // Abilities in this set leave the selection alone. Ability 9 is therefore followed directly by
  // the next cast, while ability 8 is followed by deselections.
  world.PreserveMenu = {9};
  system.EnqueueInputEvent(Hud(InputEventType::UseAbilityForUnit, W::Tower, 9));
  system.EnqueueInputEvent(Hud(InputEventType::UseAbilityForUnit, W::Tower, 8));
  system.EnqueueInputEvent(Hud(InputEventType::UseAbilityForUnit, Entity{77, 1}, 8));  // gone
  system.EnqueueInputEvent(Hud(InputEventType::SelectUnit, W::Hero));
  Frame();
  // The deselections repeat because nothing applies them: each event in this frame still finds
  // units 1 and 5 selected. The unit that is gone records no ability command.
  EXPECT_EQ(Take(), (Strings{"ability 9 from 1 on 1", "ability 8 from 1 on 1", "deselect 1", "deselect 5",
                             "deselect 1", "deselect 5", "select 5", "deselect 1"}));
}

TEST_F(LocalInput, AReleaseOverTheUiOrACancelEndsThePressWithoutACommand) {
  // The barracks is there to expose a press that goes through: a completed tap on the tower would
  // record a selection and a deselection.
  world.Selected = {W::Barracks};
  PickAt(W::Tower, 1, 1);
  Press(Pointer(InputEventType::TouchDown, 1, 1));
  InputEvent overUi = Pointer(InputEventType::TouchUp, 1, 1);
  overUi.InputOnUi = true;
  Press(overUi);
  EXPECT_FALSE(system.TouchIsDown());
  Press(Pointer(InputEventType::TouchDown, 1, 1));
  system.EnqueueInputEvent(Pointer(InputEventType::TouchCancel, 1, 1));
  Frame();
  EXPECT_FALSE(system.TouchIsDown());
  Press(Pointer(InputEventType::TouchUp, 1, 1));  // no press to end
  Press(Pointer(InputEventType::MouseLeftButtonDown, 1, 1));
  // The same event, with its UI flag still set, now serves as the mouse release: both kinds of
  // pointer end their press silently over the UI.
  overUi.Type = InputEventType::MouseLeftButtonUp;
  Press(overUi);
  Press(Pointer(InputEventType::MouseLeftButtonUp, 1, 1));
  EXPECT_TRUE(Take().empty());
}

TEST_F(LocalInput, QueuedMouseMovesMergeIntoTheLatestAndOnesOverTheUiAreDropped) {
  system.EnqueueInputEvent(Pointer(InputEventType::MouseMove, 1, 1));
  system.EnqueueInputEvent(Pointer(InputEventType::MouseMove, 2, 2));
  InputEvent overUi = Pointer(InputEventType::MouseMove, 3, 3);
  overUi.InputOnUi = true;
  // The moves at 1 and 2 must not be used as a fallback. Merging comes first and the UI check
  // looks at the survivor alone.
  system.EnqueueInputEvent(overUi);
  Frame();
  // The latest move counted and was over the UI: the ray stays where it was.
  EXPECT_EQ(system.Status.MousePositionType, Simulation::MousePositionType::OutOfBound);
  system.EnqueueInputEvent(Pointer(InputEventType::MouseMove, 1, 1));
  system.EnqueueInputEvent(Pointer(InputEventType::MouseMove, 2, 2));
  Frame();
  EXPECT_EQ(system.Status.SelectionRayStart, At(2, 10, 2));
  EXPECT_EQ(system.Status.MousePositionType, Simulation::MousePositionType::InBound);
}

TEST_F(LocalInput, ScriptsEnterAndLeaveTargetingThroughTheQueue) {
  world.Selected = {W::Tower};
  // The ability comes first and the unit second here, the reverse of EnterTargetingMode.
  system.EnqueueActivateAbilityForUnit(W::Bolt, W::Hero);
  system.EnqueueActivateAbilityForUnit(W::Bolt, Entity{77, 1});  // gone: no targeting
  EXPECT_TRUE(Take().empty());  // nothing before the update
  Frame();
  system.EnqueueExitTargetingMode();
  system.EnqueueExitTargetingMode();  // not targeting any more: only the deselection
  Frame();
  // Each of the four queued requests records one deselection of the tower, even the one for the
  // missing unit and the second exit.
  EXPECT_EQ(Take(), (Strings{"actor targetingOn 5 51", "activate 5 51", "deselect 1", "deselect 1",
                             "actor targetingOff 5 51", "deactivate 5 51", "deselect 1", "deselect 1"}));
}

TEST(LocalInputOperations, MouseOverridesByButtonAndEventType) {
  struct Case {
    int button, type;
    InputEventType added;
    const char* error;
  };
  const Case cases[] = {
      {0, 0, InputEventType::MouseLeftButtonDown, nullptr}, {0, 1, InputEventType::MouseLeftButtonUp, nullptr},
      {1, 0, InputEventType::MouseRightButtonDown, nullptr}, {2, 1, InputEventType::MouseMiddleButtonUp, nullptr},
      {3, 0, InputEventType::Invalid, "invalid mouse button id: 3"},
      {1, 2, InputEventType::Invalid, "invalid mouse event type: 2"},
  };
  for (const Case& c : cases) {
    // Overrides add up within a system, so each row needs a new one to show what its own call
    // added.
    LocalInputSystem system;
    Platform::CapturingLogSink logs;
    system.SetMouseOverride(c.button, c.type);
    // Going through all the kinds from 1 to 22 also catches an override that lands on a
    // neighbouring type, not just one that is missing.
    for (int kind = 1; kind <= 22; ++kind) {
      const auto type = static_cast<InputEventType>(kind);
      EXPECT_EQ(system.IsOverridden(type), type == c.added) << c.button << "," << c.type << " kind " << kind;
    }
    if (c.error == nullptr) {
      EXPECT_TRUE(logs.Entries().empty());
    } else {
      ASSERT_EQ(logs.Entries().size(), 1u);
      EXPECT_EQ(logs.Entries()[0].level, Platform::LogLevel::Error);
      EXPECT_EQ(logs.Entries()[0].message, c.error);
    }
  }
}

TEST(LocalInputOperations, WhitelistCircleCountsTheHeightAndBlockEmptiesTheLists) {
  LocalInputSystem system;
  system.Whitelist(At(10, 0, 10), FP(2));
  system.Whitelist(TinyWorld::Tower);
  EXPECT_TRUE(system.IsPositionWhitelisted(At(11, 0, 11)));
  EXPECT_TRUE(system.IsPositionWhitelisted(At(10, 0, 12)));  // on the rim
  EXPECT_FALSE(system.IsPositionWhitelisted(At(10, 3, 10)));
  EXPECT_FALSE(system.IsPositionWhitelisted(At(12.01, 0, 10)));
  EXPECT_TRUE(system.IsEntityWhitelisted(TinyWorld::Tower));
  // Unblocking empties the lists as well, so entries do not carry over into a later block.
  system.Block(false);
  EXPECT_FALSE(system.IsPositionWhitelisted(At(10, 0, 10)));
  EXPECT_FALSE(system.IsEntityWhitelisted(TinyWorld::Tower));
}

TEST(LocalInputOperations, AbilityTargetTypeFollowsTheEffect) {
  namespace proto = vorn::engine::proto;
  Strings log;
  TinyWorld world(log);
  RecordingCommands commands(log);
  LocalInputSystem system;
  system.Bind(&commands, &world);
  struct Case {
    void (*make)(proto::Effect&);
    TargetingTargetType expected;
  };
  // Area search and persistent effects are judged by their location; set, switch and unit list
  // effects name their target type themselves. For spawn, missile, rally point and damage the kind
  // of effect alone decides.
  const Case cases[] = {
      {[](proto::Effect& e) { e.mutable_area_search()->set_location(proto::EffectTarget::CASTER_UNIT_OR_LOCATION); },
       TargetingTargetType::UnitOrLocation},
      {[](proto::Effect& e) { e.mutable_area_search()->set_location(proto::EffectTarget::SOURCE_LOCATION); },
       TargetingTargetType::Location},
      {[](proto::Effect& e) { e.mutable_persistent()->set_location(proto::EffectTarget::CASTER_UNIT); },
       TargetingTargetType::Unit},
      {[](proto::Effect& e) { e.mutable_spawn(); }, TargetingTargetType::UnitOrLocation},
      {[](proto::Effect& e) { e.mutable_set()->set_target_type(proto::EffectTargetType::UNIT); },
       TargetingTargetType::Unit},
      {[](proto::Effect& e) { e.mutable_switch_effect()->set_target_type(proto::EffectTargetType::UNIT_OR_LOCATION); },
       TargetingTargetType::UnitOrLocation},
      {[](proto::Effect& e) { e.mutable_enumerate_unit_list()->set_target_type(proto::EffectTargetType::LOCATION); },
       TargetingTargetType::Location},
      {[](proto::Effect& e) { e.mutable_launch_missile(); }, TargetingTargetType::UnitOrLocation},
      {[](proto::Effect& e) { e.mutable_set_rally_point(); }, TargetingTargetType::Location},
      {[](proto::Effect& e) { e.mutable_damage(); }, TargetingTargetType::Unit},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    proto::Effect effect;
    cases[i].make(effect);
    // Each round stores another effect under the same id, so the type has to be worked out anew on
    // each call and not remembered per ability.
    world.Effects[100] = effect;
    EXPECT_EQ(system.GetAbilityTargetType(100), cases[i].expected) << "case " << i;
  }
}

}  // namespace
}  // namespace VORN::Engine::Testing
