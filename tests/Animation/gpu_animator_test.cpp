#include "Animation/Gpu/GpuAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "Animation/Gpu/AnimatorMath.h"
#include "Animation/Gpu/GpuUnitPlayback.h"
#include "Animation/Managers/NoSuchUnitError.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {
namespace {

using Platform::CapturingLogSink;
using Platform::LogLevel;
using Platform::Host::Matrix4;
using Platform::Host::Identity;
namespace Units = GpuUnitPlayback;

constexpr float Frame30 = 1.0f / 30.0f;  // one frame at speed 1
constexpr float Frame60 = 1.0f / 60.0f;  // half a frame at speed 1

// ---- Hand-built models ----

struct ClipSpec {
  std::string name;
  std::int32_t id;
  std::int32_t frames;
  bool loops;
};
struct EventSpec {
  std::int32_t clipIndex;
  std::string name;
  std::int32_t triggerFrame;
};

// A model as the blob reader builds it: clip tables by index, start frames in clip order, event
// ids over all clips in index order.
AnimationInfo MakeModel(const std::string& name, const std::vector<ClipSpec>& clips,
                        const std::vector<EventSpec>& events = {}) {
  AnimationInfo info;
  info.PrefabName = name;
  std::int32_t start = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    info.ClipNameDict[clips[i].name] = clips[i].id;
    info.ClipRealIdDict[clips[i].id] = static_cast<std::int32_t>(i);
    info.IsLoopClip.push_back(clips[i].loops);
    info.ClipFrameCounts.push_back(clips[i].frames);
    info.ClipStartFrame.push_back(start);
    start += clips[i].frames;
  }
  info.EventList.resize(clips.size());
  info.DynamicAttachmentMatList.resize(clips.size());
  info.ClipCount = static_cast<std::int32_t>(clips.size());
  for (const EventSpec& e : events) {
    info.EventList[static_cast<std::size_t>(e.clipIndex)].push_back({e.name, AnimEventType::Trigger, e.triggerFrame});
  }
  std::int32_t eventId = 0;
  for (const auto& clipEvents : info.EventList) {
    for (const AnimationEvent& e : clipEvents) info.EventDict[e.EventName] = {eventId++, e};
  }
  return info;
}

// idle (id 2, index 0, 10 frames, loops), walk (id 3, index 1, 20 frames, loops), attack (id 0,
// index 2, 10 frames, once).
AnimationInfo Knight(const std::vector<EventSpec>& events = {}) {
  return MakeModel("Knight", {{"idle", 2, 10, true}, {"walk", 3, 20, true}, {"attack", 0, 10, false}}, events);
}

Matrix4 Translation(Platform::Vector3 t) {
  Matrix4 m;
  m.At(0, 3) = t.x;
  m.At(1, 3) = t.y;
  m.At(2, 3) = t.z;
  return m;
}

// Translation and a turn of `degrees` about the up axis.
Matrix4 TurnedTranslation(Platform::Vector3 t, float degrees) {
  Matrix4 m = Translation(t);
  const float c = std::cos(degrees * Platform::Host::Deg2Rad), s = std::sin(degrees * Platform::Host::Deg2Rad);
  m.At(0, 0) = c;
  m.At(0, 2) = s;
  m.At(2, 0) = -s;
  m.At(2, 2) = c;
  return m;
}

void ExpectNear(Platform::Vector3 actual, Platform::Vector3 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Same rotation: q and -q are equal rotations.
void ExpectSameRotation(const Platform::Quaternion& actual, const Platform::Quaternion& expected) {
  const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

// One unit of a model, stepped with an exact frame time.
class GpuAnimatorTest : public ::testing::Test {
 protected:
  void Make(const AnimationInfo& info) {
    model = info;
    unit = Units::CreateAnimator(model.PrefabName, 0, &model, &time);
  }
  // `count` updates of `dt` seconds of game time each.
  void Step(float dt, int count = 1) {
    time.DeltaTime = dt;
    for (int i = 0; i < count; ++i) unit->UpdateAnimation();
  }

  Platform::Host::FrameTime time;
  AnimationInfo model;
  std::unique_ptr<GpuAnimator> unit;
  CapturingLogSink log;
};

// ---- Playing one clip ----

TEST_F(GpuAnimatorTest, FirstClipStartsAtOnceAndLoopsBackToFrameZero) {
  Make(Knight());
  unit->Play(2);
  EXPECT_EQ(unit->CurrentAnimationClipId, 0);
  EXPECT_EQ(unit->NextAnimationClipId, 0);
  EXPECT_TRUE(unit->IsPlaying());
  Step(Frame30, 6);
  EXPECT_EQ(unit->CurrentFrame, 6.0f);
  EXPECT_EQ(unit->CurrentFrameIndex, 6);
  EXPECT_EQ(unit->NextFrameIndex, 7);
  EXPECT_EQ(unit->TransitionValue, 0.0f);
  Step(Frame30, 3);
  EXPECT_EQ(unit->CurrentFrameIndex, 9);
  EXPECT_EQ(unit->NextFrameIndex, 1);  // the loop target of the next clip
  Step(Frame30);
  EXPECT_EQ(unit->CurrentFrame, 0.0f);  // the overshoot is dropped
  EXPECT_EQ(unit->CurrentFrameIndex, 0);
  EXPECT_TRUE(unit->IsPlaying());
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GpuAnimatorTest, ClipEnteredByCrossFadeStartsAndLoopsAtFrameOne) {
  Make(MakeModel("Knight", {{"idle", 2, 10, true}, {"spin", 100, 10, true}}));
  unit->Play(2);
  Step(Frame30, 2);
  unit->Play(100);
  Step(Frame30, 2);  // the switch begins, then completes
  EXPECT_EQ(unit->CurrentAnimationClipId, 1);
  EXPECT_EQ(unit->CurrentFrame, 1.0f);
  EXPECT_EQ(unit->CurrentClipStartFrame, 1);
  Step(Frame30, 8);
  EXPECT_EQ(unit->CurrentFrame, 9.0f);
  Step(Frame30);
  EXPECT_EQ(unit->CurrentFrame, 1.0f);
}

TEST_F(GpuAnimatorTest, ClipPlayedOnceHoldsItsLastFrameFinishesAndRestartsFromZero) {
  Make(Knight());
  Units::UnitTable table;
  table.Add(1, Units::CreateAnimator("Knight", 0, &model, &time));
  GpuAnimator& knight = Units::Require(&table, 1);
  Units::PlayClip(&table, 1, 0);
  time.DeltaTime = Frame30;
  for (int i = 0; i < 9; ++i) knight.UpdateAnimation();
  EXPECT_EQ(knight.CurrentFrame, 9.0f);
  EXPECT_FALSE(Units::IsFinishPlaying(&table, 1));
  knight.UpdateAnimation();
  EXPECT_EQ(knight.CurrentFrame, 9.0f);
  EXPECT_TRUE(Units::IsFinishPlaying(&table, 1));
  knight.UpdateAnimation();
  EXPECT_EQ(knight.CurrentFrame, 9.0f);
  Units::PlayClip(&table, 1, 0);
  EXPECT_EQ(knight.CurrentFrame, 0.0f);
  EXPECT_FALSE(Units::IsFinishPlaying(&table, 1));
  knight.UpdateAnimation();
  EXPECT_EQ(knight.CurrentFrame, 1.0f);
}

// ---- Cross-fades ----

TEST_F(GpuAnimatorTest, CrossFadeAtHalfFrameStepsCompletesTwoUpdatesAfterItBegins) {
  Make(Knight());
  unit->Play(2);
  Step(Frame30, 4);
  unit->Play(3);
  EXPECT_EQ(unit->CurrentAnimationClipId, 0);  // nothing changes before the next update
  EXPECT_EQ(unit->NextAnimationClipId, 1);

  Step(Frame60);  // the old clip advances once more and the switch begins
  EXPECT_EQ(unit->CurrentFrame, 4.5f);
  EXPECT_EQ(unit->CurrentFrameIndex, 4);
  EXPECT_EQ(unit->NextFrameIndex, 1);
  EXPECT_EQ(unit->TransitionValue, 0.5f);

  Step(Frame60);  // half-way through the fade; the old clip is frozen
  EXPECT_EQ(unit->CurrentAnimationClipId, 0);
  EXPECT_EQ(unit->CurrentFrame, 4.5f);
  EXPECT_EQ(unit->CurrentFrameIndex, 4);
  EXPECT_EQ(unit->TransitionValue, 0.5f);

  Step(Frame60);  // complete
  EXPECT_EQ(unit->CurrentAnimationClipId, 1);
  EXPECT_EQ(unit->CurrentFrame, 1.0f);
  EXPECT_EQ(unit->CurrentFrameIndex, 1);
  EXPECT_EQ(unit->CurrentClipEndFrame, 20);
  EXPECT_EQ(unit->TransitionValue, 1.0f);
  EXPECT_EQ(unit->NextFrameIndex, 1);  // left as the fade set it

  Step(Frame60);
  EXPECT_EQ(unit->CurrentFrame, 1.5f);
  EXPECT_EQ(unit->CurrentFrameIndex, 1);
  EXPECT_EQ(unit->NextFrameIndex, 2);
  EXPECT_EQ(unit->TransitionValue, 0.5f);
}

TEST_F(GpuAnimatorTest, CrossFadeFreezesTheOldClipAtItsFrameRoundedHalfToEven) {
  // (frame the old clip reaches, the frame it is frozen at)
  for (const auto& [reached, frozen] : std::vector<std::pair<float, int>>{{2.5f, 2}, {3.5f, 4}, {3.0f, 3}}) {
    Make(Knight());
    unit->Play(2);
    Step(Frame60, static_cast<int>(2.0f * reached) - 1);
    unit->Play(3);
    Step(Frame60);
    ASSERT_EQ(unit->CurrentFrame, reached);
    EXPECT_EQ(unit->CurrentFrameIndex, static_cast<int>(std::floor(reached)));
    Step(Frame60);
    EXPECT_EQ(unit->CurrentFrameIndex, frozen) << "reached " << reached;
    EXPECT_EQ(unit->CurrentAnimationClipId, 0);
  }
}

TEST_F(GpuAnimatorTest, NegativeSpeedRunsBackwardsWrapsAndFadesThroughMinusOne) {
  Make(Knight());
  unit->Play(2);
  unit->SetSpeed(-1.0f);
  Step(Frame60);
  EXPECT_EQ(unit->CurrentFrame, 9.5f);  // wrapped below 0
  EXPECT_EQ(unit->CurrentFrameIndex, 9);
  EXPECT_EQ(unit->TransitionValue, 0.5f);
  Step(Frame30, 9);
  EXPECT_EQ(unit->CurrentFrame, 0.5f);

  // Into walk: the fade aims at walk's last frame and runs down to -1 and past it.
  unit->Play(3);
  Step(Frame60);
  EXPECT_EQ(unit->CurrentFrame, 0.0f);
  EXPECT_EQ(unit->NextFrameIndex, 19);
  Step(Frame60);
  EXPECT_EQ(unit->TransitionValue, 0.5f);
  Step(Frame60);
  EXPECT_EQ(unit->TransitionValue, 1.0f);
  EXPECT_EQ(unit->CurrentAnimationClipId, 0);  // -1 itself does not complete
  Step(Frame60);
  EXPECT_EQ(unit->CurrentAnimationClipId, 1);
  EXPECT_EQ(unit->CurrentFrame, 1.0f);
  Step(Frame60, 3);
  EXPECT_EQ(unit->CurrentFrame, 19.5f);  // 1 - 1.5 + 20

  // A clip played once stops at its start instead.
  Make(Knight());
  unit->Play(0);
  unit->SetSpeed(-1.0f);
  Step(Frame60);
  EXPECT_EQ(unit->CurrentFrame, 0.0f);
  EXPECT_TRUE(unit->IsPlaying());
}

// ---- Pause, resume and the time base ----

TEST_F(GpuAnimatorTest, PauseFreezesAndResumeRestoresTheSpeedTheLastPauseSaved) {
  Make(Knight());
  unit->Play(2);
  unit->SetSpeed(2.0f);
  Step(Frame30);
  EXPECT_EQ(unit->CurrentFrame, 2.0f);
  unit->Pause();
  Step(Frame30, 3);
  EXPECT_EQ(unit->CurrentFrame, 2.0f);
  EXPECT_EQ(unit->Speed(), 0.0f);
  EXPECT_TRUE(unit->IsPaused());
  unit->Resume();
  EXPECT_EQ(unit->Speed(), 2.0f);
  Step(Frame30);
  EXPECT_EQ(unit->CurrentFrame, 4.0f);

  unit->Pause();
  unit->Pause();  // saves the 0 the first pause set
  unit->Resume();
  EXPECT_EQ(unit->Speed(), 0.0f);
  EXPECT_FALSE(unit->IsPaused());

  // A finished clip counts as playing again once paused.
  Make(Knight());
  unit->Play(0);
  Step(Frame30, 10);
  ASSERT_FALSE(unit->IsPlaying());
  unit->Pause();
  EXPECT_TRUE(unit->IsPlaying());
}

TEST_F(GpuAnimatorTest, RealTimerKeepsTheUnitMovingWhileGameTimeStands) {
  // (play on the real timer, frame after one update with game time stopped)
  for (const auto& [realTimer, frame] : std::vector<std::pair<bool, float>>{{false, 0.0f}, {true, 1.0f}}) {
    Make(Knight());
    Units::UnitTable table;
    table.Add(1, std::move(unit));
    GpuAnimator& knight = Units::Require(&table, 1);
    if (realTimer) {
      Units::PlayClipUseRealTimer(&table, 1, 2);
    } else {
      Units::PlayClip(&table, 1, 2);
    }
    EXPECT_EQ(knight.UseUnscaledTime, realTimer);
    time.DeltaTime = 0.0f;
    time.UnscaledDeltaTime = Frame30;
    Units::UpdateUnitTransform(&table, 1, {}, Identity);
    EXPECT_EQ(knight.CurrentFrame, frame);
    // Playing by name or by range keeps the time base.
    Units::PlayClip(&table, 1, "walk");
    Units::PlayClip(&table, 1, 0, 0.0f, 1.0f, false);
    EXPECT_EQ(knight.UseUnscaledTime, realTimer);
  }
}

// ---- Missing clips ----

TEST_F(GpuAnimatorTest, MissingClipIsReportedAndChangesNothing) {
  struct Case {
    const char* what;
    AnimationInfo model;
    std::function<void(GpuAnimator&)> play;
    std::vector<std::string> errors;
  };
  const AnimationInfo noWalk = MakeModel("Archer", {{"idle", 2, 10, true}, {"attack", 0, 10, false}});
  const AnimationInfo noWalkNoIdle = MakeModel("Archer", {{"attack", 0, 10, false}, {"spin", 100, 10, true}});
  const std::vector<Case> cases = {
      {"walk with idle present", noWalk, [](GpuAnimator& a) { a.Play(3); }, {}},
      {"walk without idle", noWalkNoIdle, [](GpuAnimator& a) { a.Play(3); },
       {"Trying to play non-exist clip 3 on Archer."}},
      {"unknown id", noWalk, [](GpuAnimator& a) { a.Play(42); }, {"Trying to play non-exist clip 42 on Archer."}},
      {"unknown name", noWalk, [](GpuAnimator& a) { a.Play(std::string("dance")); },
       {"Trying to play non-exist clip -1 on Archer."}},
      {"unknown id in a range", noWalk, [](GpuAnimator& a) { a.Play(42, 0.0f, 1.0f, true); },
       {"Trying to play non-exist clip 42 on Archer."}},
      {"walk in a range", noWalk, [](GpuAnimator& a) { a.Play(3, 0.0f, 1.0f, true); },
       {"Trying to play non-exist clip 3 on Archer."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    Make(c.model);
    unit->Play(0);
    Step(Frame30, 3);
    c.play(*unit);
    EXPECT_EQ(log.Messages(LogLevel::Error), c.errors);
    EXPECT_EQ(unit->NextAnimationClipId, unit->CurrentAnimationClipId);
    EXPECT_EQ(unit->CurrentFrame, 3.0f);
    EXPECT_TRUE(unit->IsPlaying());
    Step(Frame30);
    EXPECT_EQ(unit->CurrentFrame, 4.0f);  // no cross-fade began
  }
}

TEST_F(GpuAnimatorTest, ClipIdMappedOutsideTheClipTablesIsMissing) {
  AnimationInfo broken = Knight();
  broken.ClipRealIdDict[7] = 5;  // index past the three clips
  Make(broken);
  unit->Play(7);
  EXPECT_EQ(unit->NextAnimationClipId, -1);
  EXPECT_FALSE(unit->IsPlaying());
  EXPECT_EQ(log.Messages(LogLevel::Error), std::vector<std::string>{"Trying to play non-exist clip 7 on Knight."});
}

// ---- Ranged play ----

TEST_F(GpuAnimatorTest, RangedPlayFadesIntoTruncatedFrameRange) {
  Make(MakeModel("Knight", {{"idle", 2, 10, true}, {"attack", 0, 20, false}}));
  unit->Play(0, 0.25f, 0.75f, true);  // frames 5 .. 14 of 20
  EXPECT_EQ(unit->CurrentAnimationClipId, 1);
  EXPECT_EQ(unit->CurrentFrame, 5.0f);
  EXPECT_EQ(unit->CurrentClipStartFrame, 5);
  EXPECT_EQ(unit->CurrentClipEndFrame, 15);
  EXPECT_EQ(unit->NextClipStartFrame, 6);
  EXPECT_EQ(unit->NextClipEndFrame, 15);
  EXPECT_TRUE(unit->IsPlaying());
  Step(Frame30);  // even the first clip fades in, from frame 5 to 6
  EXPECT_EQ(unit->CurrentFrame, 6.0f);
  Step(Frame30, 8);
  EXPECT_EQ(unit->CurrentFrame, 14.0f);
  Step(Frame30);
  EXPECT_EQ(unit->CurrentFrame, 6.0f);

  // Fractions truncate toward zero; a playing unit fades from where it stands.
  Make(MakeModel("Knight", {{"idle", 2, 10, true}, {"attack", 0, 20, false}}));
  unit->Play(2);
  Step(Frame30, 3);
  unit->Play(0, 0.33f, 0.99f, false);  // 6.6 and 19.8
  EXPECT_EQ(unit->NextClipStartFrame, 7);
  EXPECT_EQ(unit->NextClipEndFrame, 19);
  EXPECT_EQ(unit->CurrentAnimationClipId, 0);
  Step(Frame60);
  EXPECT_EQ(unit->CurrentFrame, 3.0f);  // already fading: the old clip does not advance
  EXPECT_EQ(unit->TransitionValue, 0.5f);
  Step(Frame60);
  EXPECT_EQ(unit->CurrentAnimationClipId, 1);
  EXPECT_EQ(unit->CurrentFrame, 7.0f);
  Step(Frame30, 11);
  EXPECT_EQ(unit->CurrentFrame, 18.0f);
  EXPECT_TRUE(unit->IsPlaying());
  Step(Frame30);
  EXPECT_EQ(unit->CurrentFrame, 18.0f);  // held at its last frame
  EXPECT_FALSE(unit->IsPlaying());
  unit->Play(0, 0.5f, 1.0f, false);  // the stopped clip again: it restarts at the range's start
  EXPECT_EQ(unit->CurrentFrame, 10.0f);
  EXPECT_TRUE(unit->IsPlaying());

  // Fractions that are not numbers give frame 0 instead of undefined arithmetic.
  Make(Knight());
  unit->Play(0, std::nanf(""), 1.0f, false);
  EXPECT_EQ(unit->CurrentFrame, 0.0f);
  EXPECT_EQ(unit->NextClipStartFrame, 1);
}

// ---- Walk and idle clip ids ----

TEST_F(GpuAnimatorTest, NewWalkOrIdleIdFadesOnlyAUnitThatPlaysTheOldOne) {
  // walk2 (id 27) is baked to play once; as the walk clip it loops.
  const AnimationInfo fiveClips = MakeModel("Knight", {{"idle", 2, 10, true},
                                                   {"walk", 3, 20, true},
                                                   {"attack", 0, 10, false},
                                                   {"walk2", 27, 16, false},
                                                   {"idle2", 100, 12, false}});
  struct Case {
    const char* what;
    std::int32_t playing;  // clip id the unit plays
    bool walk;             // SetWalkAnimationClipId, else SetIdleAnimationClipId
    std::int32_t newId;
    std::int32_t nextIndex;  // afterwards
  };
  for (const Case& c : std::vector<Case>{{"walking, new walk", 3, true, 27, 3},
                                         {"attacking, new walk", 0, true, 27, 2},
                                         {"idling, new idle", 2, false, 100, 4},
                                         {"walking, new idle", 3, false, 100, 1},
                                         {"walking, walk id missing", 3, true, 29, 1},
                                         {"walking, the same walk id", 3, true, 3, 1}}) {
    SCOPED_TRACE(c.what);
    log.Clear();
    Make(fiveClips);
    unit->Play(2);
    Step(Frame30, 2);
    unit->Play(c.playing);
    Step(Frame30, 3);
    const float frame = unit->CurrentFrame;
    if (c.walk) {
      unit->SetWalkAnimationClipId(c.newId);
      EXPECT_EQ(unit->WalkAnimationClipId(), c.newId);
    } else {
      unit->SetIdleAnimationClipId(c.newId);
      EXPECT_EQ(unit->IdleAnimationClipId(), c.newId);
    }
    EXPECT_EQ(unit->NextAnimationClipId, c.nextIndex);
    EXPECT_EQ(unit->CurrentFrame, frame);  // never a restart of the clip it plays
    EXPECT_TRUE(unit->IsPlaying());
    EXPECT_TRUE(log.Entries().empty());
  }

  // The new walk clip loops after the fade.
  Make(fiveClips);
  unit->Play(3);
  Step(Frame30, 2);
  unit->SetWalkAnimationClipId(27);
  Step(Frame30, 2);
  ASSERT_EQ(unit->CurrentAnimationClipId, 3);
  EXPECT_EQ(unit->CurrentFrame, 1.0f);
  Step(Frame30, 15);
  EXPECT_EQ(unit->CurrentFrame, 1.0f);
  EXPECT_TRUE(unit->IsPlaying());
}

// ---- Events ----

TEST_F(GpuAnimatorTest, EventIsReportedOncePerLoop) {
  Make(Knight({{0, "step", 5}}));
  EXPECT_EQ(unit->EventStatus(0), AnimEventStatus::Waiting);
  unit->Play(2);
  std::vector<int> reportedAt;
  for (int update = 1; update <= 25; ++update) {
    Step(Frame30);
    const std::vector<std::int32_t>& triggers = unit->GetActiveTriggers();
    if (!triggers.empty()) {
      EXPECT_EQ(triggers, std::vector<std::int32_t>{0});
      reportedAt.push_back(update);
    }
  }
  EXPECT_EQ(reportedAt, (std::vector<int>{5, 15, 25}));
  EXPECT_EQ(unit->EventStatus(0), AnimEventStatus::Consumed);
}

TEST_F(GpuAnimatorTest, EventsRearmOnlyWhenTheirClipLoopsOrIsEnteredByAFade) {
  // step (id 0) in idle at 5; hit (id 1) and swing (id 2) in attack at 3 and 1.
  Make(Knight({{0, "step", 5}, {2, "hit", 3}, {2, "swing", 1}}));
  unit->Play(0);  // attack as the first clip
  Step(Frame30, 4);
  EXPECT_EQ(unit->GetActiveTriggers(), (std::vector<std::int32_t>{1, 2}));  // in event-id order
  Step(Frame30, 8);
  ASSERT_FALSE(unit->IsPlaying());
  unit->Play(0);  // restarts at 0; its events stay consumed
  Step(Frame30, 4);
  EXPECT_TRUE(unit->GetActiveTriggers().empty());

  unit->Play(2);
  Step(Frame30, 2);  // into idle by a fade
  unit->Play(0);
  Step(Frame30, 2);  // back into attack by a fade: its events are Waiting again
  EXPECT_EQ(unit->EventStatus(1), AnimEventStatus::Waiting);
  EXPECT_EQ(unit->GetActiveTriggers(), std::vector<std::int32_t>{2});  // frame 1 reached
  Step(Frame30, 2);
  EXPECT_EQ(unit->GetActiveTriggers(), std::vector<std::int32_t>{1});

  // A unit spawned and then started on attack never saw idle play: idle's frame-0 event is not due.
  Make(Knight({{0, "stand", 0}, {2, "hit", 3}}));
  unit->UpdateMatrix();
  unit->Play(0);
  Step(Frame30, 3);
  EXPECT_EQ(unit->GetActiveTriggers(), std::vector<std::int32_t>{1});
  EXPECT_EQ(unit->EventStatus(0), AnimEventStatus::Waiting);

  // Events still come due while the unit is paused on them.
  Make(Knight({{0, "step", 0}}));
  unit->Play(2);
  unit->Pause();
  Step(Frame30);
  EXPECT_EQ(unit->GetActiveTriggers(), std::vector<std::int32_t>{0});
}

// ---- Static models and units without a model ----

TEST_F(GpuAnimatorTest, StaticUnitIgnoresPlayback) {
  AnimationInfo rock;
  rock.PrefabName = "Rock";
  Make(rock);
  ASSERT_TRUE(unit->IsStatic());
  unit->Play(2);
  unit->Play("idle");
  unit->Play();
  unit->Play(2, 0.0f, 1.0f, true);
  unit->Pause();
  unit->SetWalkAnimationClipId(27);
  Step(Frame30);
  EXPECT_FALSE(unit->IsPlaying());
  EXPECT_EQ(unit->Speed(), 1.0f);
  EXPECT_EQ(unit->WalkAnimationClipId(), 27);  // only the id is stored
  EXPECT_TRUE(unit->GetActiveTriggers().empty());
  EXPECT_EQ(unit->InstanceFrames(), (GpuInstanceFrames{0.0f, -1.0f, 0.0f}));
  EXPECT_TRUE(log.Entries().empty());

  // A unit whose model the manager does not hold plays nothing and does not fail.
  std::unique_ptr<GpuAnimator> orphan = Units::CreateAnimator("Ghost", 3, nullptr, &time);
  EXPECT_FALSE(orphan->IsStatic());
  orphan->Play(2);
  orphan->Play("idle");
  orphan->UpdateMatrix();
  EXPECT_FALSE(orphan->IsPlaying());
  EXPECT_EQ(orphan->GetClipCount(), 0);
}

// ---- What the renderer reads ----

TEST_F(GpuAnimatorTest, InstanceFramesAddTheClipStartFrames) {
  Make(MakeModel("Knight", {{"idle", 2, 10, true}, {"walk", 3, 20, true}}));
  EXPECT_EQ(unit->InstanceFrames(), (GpuInstanceFrames{0.0f, -1.0f, 0.0f}));  // never played
  unit->Play(3);
  Step(4.25f / 30.0f);
  const GpuInstanceFrames frames = unit->InstanceFrames();
  EXPECT_EQ(frames.FrameIndex, 14.0f);
  EXPECT_EQ(frames.NextFrameIndex, 15.0f);
  EXPECT_NEAR(frames.TransitionProgress, 0.25f, 1e-5f);
}

// ---- Attachments ----

// idle and walk with one attachment "weapon": in idle frame f sits at (f, 0, 0) unturned, in
// walk at (0, f, 0) turned 90 degrees about up. Bind position (7, 8, 9).
AnimationInfo ArmedKnight() {
  AnimationInfo info = MakeModel("Knight", {{"idle", 2, 10, true}, {"walk", 3, 10, true}});
  info.AttachmentNameDict["weapon"] = 0;
  info.AttachmentBindingPos = {{7.0f, 8.0f, 9.0f}};
  info.DynamicAttachmentMatList[0].resize(1);
  info.DynamicAttachmentMatList[1].resize(1);
  for (int f = 0; f < 10; ++f) {
    const float x = static_cast<float>(f);
    info.DynamicAttachmentMatList[0][0].push_back(Translation({x, 0.0f, 0.0f}));
    info.DynamicAttachmentMatList[1][0].push_back(TurnedTranslation({0.0f, x, 0.0f}, 90.0f));
  }
  return info;
}

TEST_F(GpuAnimatorTest, AttachmentBlendsBetweenTheTwoClipsOfACrossFade) {
  Make(ArmedKnight());
  const Platform::Vector3 root{10.0f, 0.0f, 5.0f};
  const Platform::Quaternion turn = Platform::Host::AngleAxis(90.0f, Platform::Host::Up);
  unit->SetRootPosition(root);
  unit->SetRootRotation(turn);
  unit->Scale = {2.0f, 2.0f, 2.0f};
  // The world transform as the rotation operator gives it, apart from the matrix code.
  const auto world = [&](Platform::Vector3 p) { return root + turn * (p * 2.0f); };

  Platform::Vector3 position;
  Platform::Quaternion rotation;
  unit->UpdateMatrix();  // never played: clip 0, frame 0; the next side has weight 0
  unit->GetAttachmentPositionAndRotation(0, position, rotation);
  ExpectNear(position, root);
  ExpectSameRotation(rotation, turn);

  unit->Play(2);
  time.DeltaTime = Frame30;
  for (int i = 0; i < 4; ++i) unit->UpdateMatrix();
  unit->GetAttachmentPositionAndRotation(0, position, rotation);
  ExpectNear(position, world({4.0f, 0.0f, 0.0f}));

  unit->Play(3);
  time.DeltaTime = Frame60;
  unit->UpdateMatrix();  // idle frame 4 towards walk frame 1, weight 0.5
  ASSERT_EQ(unit->TransitionValue, 0.5f);
  const Platform::Vector3 halfway = world({2.0f, 0.5f, 0.0f});
  const Platform::Quaternion halfTurn = turn * Platform::Host::AngleAxis(45.0f, Platform::Host::Up);
  unit->GetAttachmentPositionAndRotation(0, position, rotation);
  ExpectNear(position, halfway);
  ExpectSameRotation(rotation, halfTurn);
  unit->GetAttachmentPositionAndRotation("weapon", position, rotation);
  ExpectNear(position, halfway);
  ExpectSameRotation(rotation, halfTurn);

  ExpectNear(Platform::Host::MultiplyPoint(unit->GetAttachmentMatrix(0), {}), world({4.0f, 0.0f, 0.0f}));
  ExpectNear(Platform::Host::MultiplyPoint(unit->GetAttachmentMatrix("weapon"), {1.0f, 0.0f, 0.0f}),
             world({5.0f, 0.0f, 0.0f}));
  // A name the model lacks follows the unit itself.
  unit->GetAttachmentPositionAndRotation("shield", position, rotation);
  ExpectNear(position, root);
  ExpectSameRotation(rotation, turn);
  ExpectNear(Platform::Host::MultiplyPoint(unit->GetAttachmentMatrix("shield"), {}), root);
  EXPECT_TRUE(log.Entries().empty());
}

// Data read from a blob carries each attachment matrix's pose, computed once; data without the
// table derives the pose when asked. Both must give the same bits at every frame of a cross-fade,
// including a matrix with no usable forward (identity rotation).
TEST_F(GpuAnimatorTest, AttachmentPosesFromThePoseTableMatchThoseDerivedOnTheFly) {
  AnimationInfo derived = ArmedKnight();
  Matrix4 zero;
  std::fill(std::begin(zero.m), std::end(zero.m), 0.0f);
  derived.DynamicAttachmentMatList[1][0][3] = zero;  // no forward, no up
  AnimationInfo tabled = derived;
  BuildAttachmentPoses(tabled);
  ASSERT_EQ(tabled.DynamicAttachmentPoses.size(), 2u);
  ASSERT_EQ(tabled.DynamicAttachmentPoses[1][0].size(), 10u);
  EXPECT_EQ(tabled.DynamicAttachmentPoses[1][0][3].Rotation.w, 1.0f);

  Platform::Host::FrameTime otherTime;
  const std::unique_ptr<GpuAnimator> other = Units::CreateAnimator("Knight", 1, &tabled, &otherTime);
  Make(derived);
  const Platform::Quaternion turn = Platform::Host::AngleAxis(30.0f, Platform::Host::Up);
  for (GpuAnimator* u : {unit.get(), other.get()}) {
    u->SetRootPosition({1.0f, 2.0f, 3.0f});
    u->SetRootRotation(turn);
    u->Play(2);
  }
  for (int step = 0; step < 40; ++step) {
    if (step == 7) {
      unit->Play(3);
      other->Play(3);
    }
    time.DeltaTime = otherTime.DeltaTime = Frame60;
    unit->UpdateMatrix();
    other->UpdateMatrix();
    Platform::Vector3 p1, p2;
    Platform::Quaternion r1, r2;
    unit->GetAttachmentPositionAndRotation(0, p1, r1);
    other->GetAttachmentPositionAndRotation(0, p2, r2);
    ASSERT_EQ(std::make_tuple(p1.x, p1.y, p1.z), std::make_tuple(p2.x, p2.y, p2.z)) << "step " << step;
    ASSERT_EQ(std::make_tuple(r1.x, r1.y, r1.z, r1.w), std::make_tuple(r2.x, r2.y, r2.z, r2.w)) << "step " << step;
  }
}

TEST_F(GpuAnimatorTest, AttachmentOutsideTheDataIsReportedAndThrown) {
  // An id past the clip's attachment data.
  Make(ArmedKnight());
  unit->UpdateMatrix();
  Platform::Vector3 position;
  Platform::Quaternion rotation;
  EXPECT_THROW(unit->GetAttachmentPositionAndRotation(3, position, rotation), std::out_of_range);
  EXPECT_THROW(unit->GetAttachmentMatrix(-1), std::out_of_range);
  EXPECT_EQ(log.Messages(LogLevel::Warning),
            (std::vector<std::string>{"3's  clip:0 frame:0 not exists", "-1's  clip:0 frame:0 not exists"}));

  // A frame past the data: idle holds only three frames of the weapon.
  log.Clear();
  AnimationInfo shortData = ArmedKnight();
  shortData.DynamicAttachmentMatList[0][0].resize(3);
  Make(shortData);
  unit->Play(2);
  Step(Frame30, 4);
  EXPECT_THROW(unit->GetAttachmentPositionAndRotation("weapon", position, rotation), std::out_of_range);
  EXPECT_EQ(log.Messages(LogLevel::Warning), std::vector<std::string>{"0's  clip:0 frame:4 not exists"});

  // No attachment data: the clip side follows the unit, the missing next clip falls back to the
  // bind positions, and an id past them is an error.
  log.Clear();
  AnimationInfo noData = MakeModel("Knight", {{"idle", 2, 10, true}});
  noData.AttachmentBindingPos = {{1.0f, 2.0f, 3.0f}};
  Make(noData);
  unit->SetRootPosition({4.0f, 0.0f, 0.0f});
  unit->UpdateMatrix();
  unit->GetAttachmentPositionAndRotation(0, position, rotation);
  ExpectNear(position, {4.0f, 0.0f, 0.0f});
  EXPECT_THROW(unit->GetAttachmentPositionAndRotation(5, position, rotation), std::out_of_range);
  EXPECT_EQ(log.Messages(LogLevel::Error),
            std::vector<std::string>{"You are trying access a attachment that not exists"});
}

TEST_F(GpuAnimatorTest, ModelWithoutClipsGivesTheBindPositionAsStored) {
  AnimationInfo prop;
  prop.PrefabName = "Banner";
  prop.AttachmentBindingPos = {{7.0f, 8.0f, 9.0f}};
  Make(prop);
  unit->SetRootPosition({100.0f, 0.0f, 0.0f});
  unit->UpdateMatrix();
  Platform::Vector3 position;
  Platform::Quaternion rotation;
  unit->GetAttachmentPositionAndRotation(0, position, rotation);
  EXPECT_EQ(position, (Platform::Vector3{7.0f, 8.0f, 9.0f}));
  EXPECT_EQ(rotation, Identity);

  prop.AttachmentBindingPos.clear();  // no bind positions: the origin, for any id
  Make(prop);
  unit->GetAttachmentPositionAndRotation(12, position, rotation);
  EXPECT_EQ(position, (Platform::Vector3{}));
  EXPECT_TRUE(log.Entries().empty());
}

// ---- The manager's per-unit side ----

TEST_F(GpuAnimatorTest, TransformUpdatesSetTheirFieldsBuildTheMatrixAndAdvanceOnce) {
  Make(Knight());
  Units::UnitTable table;
  table.Add(1, std::move(unit));
  GpuAnimator& knight = Units::Require(&table, 1);
  Units::PlayClip(&table, 1, 2);
  time.DeltaTime = Frame30;
  const Platform::Vector3 position{1.0f, 2.0f, 3.0f};
  const Platform::Quaternion turn = Platform::Host::AngleAxis(90.0f, Platform::Host::Up);
  const Platform::Quaternion unnormalised{turn.x * 3.0f, turn.y * 3.0f, turn.z * 3.0f, turn.w * 3.0f};

  Units::UpdateUnitTransform(&table, 1, position, unnormalised);
  ExpectSameRotation(knight.RootRotation(), turn);
  ExpectNear(Platform::Host::MultiplyPoint(knight.LocalToWorldMatrix(), {1.0f, 1.0f, 1.0f}),
             position + turn * Platform::Vector3{1.0f, 1.0f, 1.0f});
  EXPECT_EQ(knight.CurrentFrame, 1.0f);

  Units::UpdateUnitTransform(&table, 1, position, turn, {1.0f, 2.0f, 3.0f});
  EXPECT_EQ(knight.Scale, (Platform::Vector3{1.0f, 2.0f, 3.0f}));
  EXPECT_FALSE(knight.HideShadow());
  EXPECT_EQ(knight.CurrentFrame, 2.0f);

  Units::UpdateUnitTransform(&table, 1, position, turn, {1.0f, 2.0f, 3.0f}, true, {2.0f, 1.0f, 0.5f});
  EXPECT_TRUE(knight.HideShadow());
  EXPECT_EQ(knight.InitialScale, (Platform::Vector3{2.0f, 1.0f, 0.5f}));
  ExpectNear(Platform::Host::MultiplyPoint(knight.LocalToWorldMatrix(), {1.0f, 1.0f, 1.0f}),
             position + turn * Platform::Vector3{2.0f, 2.0f, 1.5f});
  EXPECT_EQ(knight.CurrentFrame, 3.0f);

  Units::SetUnitInitialScale(&table, 1, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(knight.InitialScale, (Platform::Vector3{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(knight.CurrentFrame, 3.0f);  // only transform updates advance
}

TEST_F(GpuAnimatorTest, CreationAndSpawnStepsPrepareTheUnit) {
  Make(Knight({{0, "step", 5}, {2, "hit", 3}}));
  std::unique_ptr<GpuAnimator> created = Units::CreateAnimator("Knight", 4, &model, &time);
  EXPECT_EQ(created->id, 4);
  EXPECT_EQ(created->type, "Knight");
  EXPECT_EQ(created->AnimInfo(), &model);
  EXPECT_FALSE(created->IsStatic());
  EXPECT_EQ(created->GetClipCount(), 3);
  EXPECT_EQ(created->EventStatus(1), AnimEventStatus::Waiting);
  EXPECT_EQ(created->Speed(), 1.0f);
  EXPECT_EQ(created->ShadowHeight(), 0.0f);
  EXPECT_EQ(created->NextAnimationClipId, -1);
  EXPECT_EQ(created->TeamColor, (Color{1.0f, 1.0f, 1.0f, 0.0f}));

  const Color team{1.0f, 0.0f, 0.0f, 1.0f}, tint{0.5f, 0.5f, 0.5f, 1.0f};
  Units::SpawnExtras extras;
  extras.Scale = Platform::Vector3{2.0f, 2.0f, 2.0f};
  extras.HideShadow = true;
  extras.InitialScale = Platform::Vector3{1.5f, 1.5f, 1.5f};
  extras.TeamColor = team;
  extras.TintColor = tint;
  Units::PrepareSpawnedUnit(*created, "Knight", {7, 8}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 2.0f}, extras);
  EXPECT_EQ(created->Name, "Knight");
  EXPECT_EQ(created->CacheVariations, (std::vector<std::int32_t>{7, 8}));
  EXPECT_EQ(created->CurrentCacheVariationId, 0);
  EXPECT_EQ(created->RootRotation(), Identity);
  EXPECT_EQ(created->TeamColor, team);
  EXPECT_EQ(created->TintColor, tint);
  EXPECT_TRUE(created->HideShadow());
  ExpectNear(Platform::Host::MultiplyPoint(created->LocalToWorldMatrix(), {1.0f, 0.0f, 0.0f}), {4.0f, 0.0f, 0.0f});

  // Without extras only the shared steps run.
  std::unique_ptr<GpuAnimator> plain = Units::CreateAnimator("Knight", 5, &model, &time);
  Units::PrepareSpawnedUnit(*plain, "Knight", {}, {0.0f, 1.0f, 0.0f}, Identity);
  EXPECT_EQ(plain->Scale, (Platform::Vector3{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(plain->TintColor, Platform::Host::Colors::White);
  ExpectNear(Platform::Host::MultiplyPoint(plain->LocalToWorldMatrix(), {}), {0.0f, 1.0f, 0.0f});

  const std::vector<std::string> names = {"Knight", "Archer"};
  EXPECT_EQ(Units::ModelNameOfType(names, 1), "Archer");
  EXPECT_THROW(Units::ModelNameOfType(names, 2), std::out_of_range);
  EXPECT_THROW(Units::ModelNameOfType(names, -1), std::out_of_range);
}

TEST_F(GpuAnimatorTest, UpdateAllAnimatorAdvancesEveryUnitOnce) {
  Make(Knight());
  Units::UnitTable table;
  for (std::int32_t id = 1; id <= 3; ++id) {
    table.Add(id, Units::CreateAnimator("Knight", id - 1, &model, &time));
    Units::PlayClip(&table, id, id == 2 ? 3 : 2);
  }
  time.DeltaTime = Frame30;
  Units::UpdateAllAnimator(&table);
  Units::UpdateAllAnimator(&table);
  for (std::int32_t id = 1; id <= 3; ++id) EXPECT_EQ(Units::Require(&table, id).CurrentFrame, 2.0f);
  Units::UpdateAllAnimator(nullptr);  // no table yet: nothing to do
}

TEST_F(GpuAnimatorTest, PerUnitOperationsOnAnUnknownUnitThrowAndChangeNothing) {
  Make(Knight());
  Units::UnitTable table;
  table.Add(1, std::move(unit));
  Platform::Vector3 position;
  Platform::Quaternion rotation;
  const std::vector<std::function<void(Units::UnitTable*)>> operations = {
      [](Units::UnitTable* t) { Units::UpdateUnitTransform(t, 2, {}, Identity); },
      [](Units::UnitTable* t) { Units::UpdateUnitTransform(t, 2, {}, Identity, {}, false, {}); },
      [](Units::UnitTable* t) { Units::PlayClip(t, 2, 2); },
      [](Units::UnitTable* t) { Units::PlayClipUseRealTimer(t, 2, 2); },
      [](Units::UnitTable* t) { Units::PlayClip(t, 2, "idle"); },
      [](Units::UnitTable* t) { Units::Pause(t, 2); },
      [](Units::UnitTable* t) { Units::SetUnitAnimationSpeed(t, 2, 2.0f); },
      [](Units::UnitTable* t) { Units::IsFinishPlaying(t, 2); },
      [](Units::UnitTable* t) { Units::SetWalkAnimationClipId(t, 2, 27); },
      [](Units::UnitTable* t) { Units::GetActiveTriggers(t, 2); },
      [&](Units::UnitTable* t) { Units::GetAttachmentPositionAndRotation(t, 2, 0, position, rotation); },
      [](Units::UnitTable* t) { Units::GetAttachmentMatrix(t, 2, "weapon"); },
  };
  for (std::size_t i = 0; i < operations.size(); ++i) {
    EXPECT_THROW(operations[i](&table), NoSuchUnitError) << "operation " << i;
    EXPECT_THROW(operations[i](nullptr), NoSuchUnitError) << "operation " << i;
  }
  EXPECT_FALSE(Units::Require(&table, 1).IsPlaying());
  EXPECT_EQ(table.Count(), 1u);
}

// ---- Transform helpers ----

TEST(AnimatorMathTest, LookRotationTurnsForwardOntoTheGivenDirection) {
  using Platform::Vector3;
  const Vector3 up = Platform::Host::Up;
  // (forward, up, the rotation expected)
  const std::vector<std::tuple<Vector3, Vector3, Platform::Quaternion>> cases = {
      {{0.0f, 0.0f, 1.0f}, up, Identity},
      {{1.0f, 0.0f, 0.0f}, up, Platform::Host::AngleAxis(90.0f, up)},
      {{0.0f, 0.0f, -3.0f}, up, Platform::Host::AngleAxis(180.0f, up)},
      {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, Platform::Host::AngleAxis(-90.0f, {0.0f, 0.0f, 1.0f})},
      {{0.0f, 0.0f, 0.0f}, up, Identity},  // no direction to follow
  };
  for (const auto& [forward, upward, expected] : cases) {
    ExpectSameRotation(LookRotation(forward, upward), expected);
  }
  // Up along forward still turns forward where asked.
  const Platform::Quaternion straightUp = LookRotation({0.0f, 2.0f, 0.0f}, up);
  ExpectNear(straightUp * Platform::Vector3{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f});
  // An up that is not square to forward is made square in their plane.
  const Platform::Quaternion tilted = LookRotation({1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f});
  const float r = std::sqrt(0.5f);
  ExpectNear(tilted * Platform::Vector3{0.0f, 0.0f, 1.0f}, {r, 0.0f, r});
  const Platform::Vector3 tiltedUp = tilted * Platform::Vector3{0.0f, 1.0f, 0.0f};
  EXPECT_NEAR(Dot(tiltedUp, Platform::Vector3{r, 0.0f, r}), 0.0f, 1e-5f);
  EXPECT_GT(tiltedUp.y, 0.0f);

  EXPECT_TRUE(IsValidLookRotation({2e-5f, 0.0f, 0.0f}, up));
  EXPECT_FALSE(IsValidLookRotation({1e-5f, 0.0f, 0.0f}, up));  // squared length 1e-10 is not above it
  EXPECT_FALSE(IsValidLookRotation(up, {}));
}

TEST(AnimatorMathTest, NormalizedLerpTakesTheShortArcAndClampsItsWeight) {
  const Platform::Quaternion quarter = Platform::Host::AngleAxis(90.0f, Platform::Host::Up);
  const Platform::Quaternion negated{-quarter.x, -quarter.y, -quarter.z, -quarter.w};
  ExpectSameRotation(NormalizedLerp(Identity, negated, 0.5f), Platform::Host::AngleAxis(45.0f, Platform::Host::Up));
  ExpectSameRotation(NormalizedLerp(Identity, quarter, 2.0f), quarter);
  ExpectSameRotation(NormalizedLerp(Identity, quarter, -1.0f), Identity);
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
