/*
 * Drives the recording managers the way a caller would, then checks the text log they keep, the
 * answers they return and the animator state they hold. A test first calls Init, then usually
 * LoadModels, whose list order gives the type ids, and may script answers such as clip durations
 * or attachment poses. Spawning returns a unit id that later calls use. Calls that succeed are
 * compared as formatted strings, with results after an arrow, while rejected calls must leave the
 * log empty. The GPU manager gets the closest look; the line, particle, prop and sprite managers
 * are checked mainly for the form of their entries.
 */
#include "Animation/Recording/RecordingManagers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace VORN::ZQ_AnimationSystem {
namespace {

namespace Colors = Platform::Host::Colors;
// Quaternion components are in x, y, z, w order, so no rotation has its 1 in the last place.
constexpr Quaternion Identity{0.0f, 0.0f, 0.0f, 1.0f};
constexpr Vector3 One{1.0f, 1.0f, 1.0f};

TEST(RecordingGpuAnimationManager, LogsASpawnDriveRemoveSequence) {
  RecordingGpuAnimationManager manager;
  manager.Init();
  manager.LoadModels({"tank", "jeep"});
  // Setup is keyed by type id, not by name: 1 is "jeep", the second loaded model. These scripting
  // calls must not show up in the log compared below.
  manager.SetClipDuration(1, 2, 1.5f);
  manager.SetAttachmentNames(1, {"turret", "muzzle"});

  const std::int32_t type = manager.GetAnimationTypeId("jeep");
  // The rotation is deliberately not of unit length. The log must show (0, 0, 0, 2), so the value
  // is recorded as passed, without normalising.
  const std::int32_t unit = manager.SpawnNewUnit(type, 0, {1.0f, 0.0f, 2.5f}, {0.0f, 0.0f, 0.0f, 2.0f}, One, true,
                                                 {2.0f, 2.0f, 2.0f});
  manager.PlayClip(unit, 2);
  manager.SetUnitAnimationSpeed(unit, 0.5f);
  // No time is advanced in this test: the answer is false because a clip was started, and becomes
  // true after Stop.
  const bool finishedWhilePlaying = manager.IsFinishPlaying(unit);
  manager.SetUnitTintColor(unit, Colors::Red, 3, 1);
  const float duration = manager.GetAnimationClipDuration(type, 2);
  const std::int32_t muzzle = manager.GetAttachmentId(type, "muzzle");
  // Scripts the pose under the id just looked up: "muzzle" is second in the names list, hence 1.
  // The unit is moved to (3, 0, 0) next, yet the query still answers (4, 5, 6), so a scripted pose
  // is not offset by the unit's root.
  manager.SetAttachmentPose(unit, muzzle, {4.0f, 5.0f, 6.0f}, Identity);
  manager.UpdateUnitTransform(unit, {3.0f, 0.0f, 0.0f}, Identity, One, false, One);
  Vector3 position;
  Quaternion rotation;
  manager.GetAttachmentPositionAndRotation(unit, muzzle, position, rotation);
  manager.Stop(unit);
  const bool finishedAfterStop = manager.IsFinishPlaying(unit);
  manager.RemoveUnit(unit);

  // Compares the whole list, so a missing, extra or reordered entry fails. Whole floats print
  // without a decimal part (1, not 1.0), and the pose query logs the values it wrote to its output
  // arguments.
  EXPECT_EQ(manager.Calls(), (std::vector<std::string>{
                                 R"(GetAnimationTypeId("jeep") -> 1)",
                                 "SpawnNewUnit(1, 0, (1, 0, 2.5), (0, 0, 0, 2), (1, 1, 1), true, (2, 2, 2)) -> 1",
                                 "PlayClip(1, 2)",
                                 "SetUnitAnimationSpeed(1, 0.5)",
                                 "IsFinishPlaying(1) -> false",
                                 "SetUnitTintColor(1, (1, 0, 0, 1), 3, 1)",
                                 "GetAnimationClipDuration(1, 2) -> 1.5",
                                 R"(GetAttachmentId(1, "muzzle") -> 1)",
                                 "UpdateUnitTransform(1, (3, 0, 0), (0, 0, 0, 1), (1, 1, 1), false, (1, 1, 1))",
                                 "GetAttachmentPositionAndRotation(1, 1, (4, 5, 6), (0, 0, 0, 1))",
                                 "Stop(1)",
                                 "IsFinishPlaying(1) -> true",
                                 "RemoveUnit(1)",
                             }));
  // FormatCall yields the same text as the manager's own entry but without the result, so the
  // arrow part is appended here.
  EXPECT_EQ(manager.Calls()[1], FormatCall("SpawnNewUnit", 1, 0, Vector3{1.0f, 0.0f, 2.5f},
                                           Quaternion{0.0f, 0.0f, 0.0f, 2.0f}, One, true, Vector3{2.0f, 2.0f, 2.0f}) +
                                    " -> 1");
  EXPECT_FALSE(finishedWhilePlaying);
  EXPECT_TRUE(finishedAfterStop);
  EXPECT_FLOAT_EQ(duration, 1.5f);
  EXPECT_EQ(position, (Vector3{4.0f, 5.0f, 6.0f}));
  // The id is stale after RemoveUnit; the look-up answers null instead of throwing.
  EXPECT_EQ(manager.GetAnimatorInstance(unit), nullptr);
}

TEST(RecordingGpuAnimationManager, AppliesCallsToTheUnitsAnimator) {
  RecordingGpuAnimationManager manager;
  manager.Init();
  manager.LoadModels({"tank"});
  // Scale (2) and initial scale (3) differ so that swapping the two arguments would be noticed.
  const std::int32_t unit = manager.SpawnNewUnit(0, 0, {1.0f, 2.0f, 3.0f}, Identity, {2.0f, 2.0f, 2.0f}, true,
                                                 {3.0f, 3.0f, 3.0f});
  manager.PlayClipUseRealTimer(unit, 4);
  manager.Pause(unit);
  manager.SetVisible(unit, false);
  manager.SetUnitShadowHeight(unit, 0.25f);
  manager.SetUnitTintColor(unit, Colors::Blue, 1, 2);
  // Dereferencing needs a live unit, since a removed one gives null.
  const RecordingAnimator& animator = *manager.GetAnimatorInstance(unit);
  EXPECT_EQ(animator.Name, "tank");
  EXPECT_EQ(animator.RootPosition(), (Vector3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(animator.Scale, (Vector3{2.0f, 2.0f, 2.0f}));
  EXPECT_EQ(animator.InitialScale, (Vector3{3.0f, 3.0f, 3.0f}));
  EXPECT_TRUE(animator.HideShadow());
  EXPECT_EQ(animator.ClipId, 4);
  EXPECT_TRUE(animator.UseUnscaledTime);
  // Pausing does not end playback: a paused clip still counts as playing.
  EXPECT_TRUE(animator.IsPlaying());
  EXPECT_TRUE(animator.Paused);
  EXPECT_FALSE(animator.IsVisibale());
  EXPECT_EQ(animator.ShadowHeight(), 0.25f);
  EXPECT_EQ(animator.ShownTint, Colors::Blue);
}

TEST(RecordingGpuAnimationManager, ScriptedAnswersAndDefaults) {
  RecordingGpuAnimationManager manager;
  manager.Init();
  manager.LoadModels({"tank"});
  manager.SetUnitBounds("tank", {0.0f, 1.0f, 0.0f}, 2.5f);
  manager.SetMeshEffectNames({"plain", "frozen"});
  Vector3 centre;
  // Starts at a value no expected answer has, so the check shows that the call wrote it.
  float radius = -1.0f;
  manager.GetUnitBoundsInfo("tank", centre, radius);
  EXPECT_EQ(centre, (Vector3{0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(radius, 2.5f);
  // The variables still hold the tank's bounds; zeros afterwards prove that an unknown name
  // overwrites both outputs.
  manager.GetUnitBoundsInfo("ghost", centre, radius);
  EXPECT_EQ(centre, Vector3{});
  EXPECT_EQ(radius, 0.0f);
  EXPECT_EQ(manager.GetAnimationTypeId("ghost"), -1);
  EXPECT_EQ(manager.GetMeshEffectId("frozen"), 1);
  EXPECT_EQ(manager.GetMeshEffectId("burning"), -1);
  // Type 0 is loaded but has no duration for clip 9, which gives 0. An invalid type id throws
  // instead, as a later test shows.
  EXPECT_EQ(manager.GetAnimationClipDuration(0, 9), 0.0f);
  EXPECT_EQ(manager.GetAttachmentId(0, "turret"), -1);
  EXPECT_TRUE(manager.GetAttachmentNames(0).empty());

  const std::int32_t unit = manager.SpawnNewUnit(0, 0, {7.0f, 0.0f, 0.0f}, Identity, One, false, One);
  // Not played yet: finished, unless scripted otherwise.
  EXPECT_TRUE(manager.IsFinishPlaying(unit));
  // A scripted answer takes precedence over the one derived from playback.
  manager.SetFinishPlaying(unit, false);
  EXPECT_FALSE(manager.IsFinishPlaying(unit));
  // An attachment without a scripted pose answers with the unit's root.
  Vector3 position;
  Quaternion rotation;
  manager.GetAttachmentPositionAndRotation(unit, 0, position, rotation);
  EXPECT_EQ(position, (Vector3{7.0f, 0.0f, 0.0f}));
  EXPECT_EQ(rotation, Identity);
}

TEST(RecordingGpuAnimationManager, ClearKeepsCountingWhileClearAnimatorsRestarts) {
  RecordingGpuAnimationManager manager;
  manager.Init();
  manager.LoadModels({"tank"});
  manager.SpawnNewUnit(0, 0, {}, Identity, One, false, One);
  const std::int32_t second = manager.SpawnNewUnit(0, 0, {}, Identity, One, false, One);
  // Leaves a scripted answer behind for id 2, which is handed out again once numbering restarts.
  manager.SetFinishPlaying(second, false);
  manager.Clear();
  EXPECT_TRUE(manager.AnimatorCollection()->Empty());
  // Ids 1 and 2 were used before Clear, so the next is 3: ids held from before Clear cannot match
  // a new unit.
  EXPECT_EQ(manager.SpawnNewUnit(0, 0, {}, Identity, One, false, One), 3);
  manager.ClearAnimators();
  const std::int32_t restarted = manager.SpawnNewUnit(0, 0, {}, Identity, One, false, One);
  EXPECT_EQ(restarted, 1);
  // Unit 2 of the cleared table had a scripted answer; the new unit 2 does not inherit it.
  EXPECT_EQ(manager.SpawnNewUnit(0, 0, {}, Identity, One, false, One), 2);
  EXPECT_TRUE(manager.IsFinishPlaying(2));
}

TEST(RecordingManagers, UnknownIdsAreRejectedWithoutLogging) {
  RecordingGpuAnimationManager gpu;
  gpu.Init();
  gpu.LoadModels({"tank"});
  gpu.RemoveUnit(5);  // the GPU manager ignores a removal of an unknown unit
  EXPECT_THROW(gpu.PlayClip(5, 1), NoSuchUnitError);
  EXPECT_THROW(gpu.IsFinishPlaying(5), NoSuchUnitError);
  Vector3 position;
  Quaternion rotation;
  EXPECT_THROW(gpu.GetAttachmentPositionAndRotation(5, 0, position, rotation), NoSuchUnitError);
  // With one model loaded, type 1 is just past the end.
  EXPECT_THROW(gpu.SpawnNewUnit(1, 0, {}, Identity, One, false, One), std::out_of_range);
  // -1 is also what GetAnimationTypeId returns for an unknown name, so passing that result on
  // unchecked throws.
  EXPECT_THROW(gpu.GetAnimationClipDuration(-1, 0), std::out_of_range);
  EXPECT_TRUE(gpu.Calls().empty());
  // The rejected spawn must not use up an id.
  EXPECT_EQ(gpu.CurrentId(), 0);

  RecordingSpriteManager sprites;
  sprites.Init();
  // Unlike the GPU manager, the sprite manager throws when asked to remove an unknown unit.
  EXPECT_THROW(sprites.RemoveUnit(1), NoSuchUnitError);
  EXPECT_THROW(sprites.SetVisible(1, true), NoSuchUnitError);
  EXPECT_TRUE(sprites.Calls().empty());
}

TEST(RecordingManagers, EachKindLogsItsOwnForms) {
  RecordingLineAnimationManager beams;
  beams.Init();
  beams.LoadModels({"laser"});
  const std::int32_t beam = beams.SpawnNewUnit(0, 0, {}, Identity, One);
  // A line unit is updated with two vectors, without rotation or scale.
  beams.UpdateUnitTransform(beam, {1.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f});
  beams.RemoveUnit(beam);
  EXPECT_EQ(beams.Calls(), (std::vector<std::string>{
                               "SpawnNewUnit(0, 0, (0, 0, 0), (0, 0, 0, 1), (1, 1, 1)) -> 1",
                               "UpdateUnitTransform(1, (1, 0, 0), (5, 0, 0))",
                               "RemoveUnit(1)",
                           }));

  RecordingParticleManager effects;
  effects.Init();
  effects.LoadModels({"smoke", "spark"});
  const std::int32_t effect = effects.SpawnNewUnit(1, 0, {}, Identity, One);
  effects.SetVisible(effect, false);
  effects.ClearAllParticles();
  EXPECT_EQ(effects.Calls(), (std::vector<std::string>{
                                 "SpawnNewUnit(1, 0, (0, 0, 0), (0, 0, 0, 1), (1, 1, 1)) -> 1",
                                 "SetVisible(1, false)",
                                 "ClearAllParticles()",
                             }));
  // ClearAllParticles does not restart numbering: the second spawn gets 2.
  EXPECT_EQ(effects.SpawnNewUnit(0, 0, {}, Identity, One), 2);

  RecordingPropModelManager props;
  props.Init();
  props.LoadModels({"crate"});
  const std::int32_t prop = props.SpawnNewUnit(0, 0, {}, Identity, One, false, One);
  props.ApplyMeshEffect(prop, 3);
  props.ClearUnitTintColor(prop, -1);
  EXPECT_EQ(props.Calls(), (std::vector<std::string>{
                               "SpawnNewUnit(0, 0, (0, 0, 0), (0, 0, 0, 1), (1, 1, 1), false, (1, 1, 1)) -> 1",
                               "ApplyMeshEffect(1, 3)",
                               "ClearUnitTintColor(1, -1)",
                           }));

  RecordingSpriteManager sprites;
  sprites.Init();
  sprites.LoadModels({"flag"});
  // The trailing flags alternate, so two neighbours swapped in the log would show.
  sprites.SpawnNewUnit(0, 0, {}, Identity, One, true, One, true, false, true, false, 7);
  EXPECT_EQ(sprites.Calls(),
            (std::vector<std::string>{
                "SpawnNewUnit(0, 0, (0, 0, 0), (0, 0, 0, 1), (1, 1, 1), true, (1, 1, 1), true, false, true, false, 7) -> 1",
            }));
}

}  // namespace
}  // namespace VORN::ZQ_AnimationSystem
