/*
 * Moves one unit through its baked clip frames and derives the renderer's frame pair, the due
 * events and the attachment poses from that position. Play fills the Next fields, and for the
 * first clip the Current ones too; UpdateMatrix then rebuilds the world matrix and calls
 * UpdateAnimation, which steps the frame or the cross-fade and ends by marking events. When a
 * cross-fade finishes, CompleteSwitch copies the Next fields into the Current ones. Attachment
 * queries combine those frame indexes with the stored world matrix, so they reflect the last
 * update. ResetAllEvents has to run after a model is set, because the other event code only
 * changes statuses that already exist.
 */
#include "Animation/Gpu/GpuAnimator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "Animation/Gpu/AnimatorMath.h"
#include "platform/log/Log.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Host::Matrix4;

namespace {

// trunc(value) as an int32: toward zero, saturated at the int32 range, 0 for NaN.
std::int32_t TruncateToInt(float value) {
  // NaN fails both range comparisons below, so without this test it would reach the cast, whose
  // result is undefined for it.
  if (std::isnan(value)) return 0;
  // As a float this constant rounds up to 2147483648, so the test catches exactly the values too
  // large to cast. The next float below it, 2147483520, still converts.
  if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// floor(value) as an int32, saturated like TruncateToInt.
std::int32_t FloorToInt(float value) { return TruncateToInt(std::floor(value)); }

// The nearest integer, halves to the even neighbour, saturated like TruncateToInt.
std::int32_t RoundHalfToEven(float value) {
  // 2.5 gives 2 and 3.5 gives 4.
  const float r = std::nearbyint(value);  // the default rounding mode rounds halves to even
  return TruncateToInt(r);
}

}  // namespace

GpuAnimator::GpuAnimator(std::int32_t instanceId, std::string unitType) : BaseAnimator(instanceId, std::move(unitType)) {
  SetShadowHeight(0.0f);
  SetSpeed(1.0f);
  CurrentFrame = 0.0f;
  SetHideShadow(false);
}

// ---- Playing ----

bool GpuAnimator::ValidClipIndex(std::int32_t index) const {
  // Needs a model to be set; callers check that first. An index that passes may be used on both
  // per-clip tables without further bounds checks.
  const AnimationInfo& info = *m_animInfo;
  return index >= 0 && index < info.ClipCount && static_cast<std::size_t>(index) < info.ClipFrameCounts.size() &&
         static_cast<std::size_t>(index) < info.IsLoopClip.size();
}

void GpuAnimator::LogMissingClip(std::int32_t clipId) const {
  Platform::Log::Error(fmt::format("Trying to play non-exist clip {} on {}.", clipId, m_animInfo->PrefabName));
}

void GpuAnimator::Play(const std::string& clipName) {
  if (m_isStatic || !m_animInfo) return;
  const auto it = m_animInfo->ClipNameDict.find(clipName);
  // The value found is a clip id, not an index, so the overload still maps it through
  // ClipRealIdDict.
  Play(it == m_animInfo->ClipNameDict.end() ? -1 : it->second);
}

void GpuAnimator::Play(std::int32_t clipId) {
  if (m_isStatic || !m_animInfo) return;
  const AnimationInfo& info = *m_animInfo;
  const auto it = info.ClipRealIdDict.find(clipId);
  if (it == info.ClipRealIdDict.end() || !ValidClipIndex(it->second)) {
    // The silent case covers only a walk id that the model doesn't list. An id that is listed but
    // maps to an unusable index is still logged.
    if (it == info.ClipRealIdDict.end() && clipId == m_walkAnimationClipId &&
        info.ClipRealIdDict.count(m_idleAnimationClipId) != 0) {
      return;  // a model without a walk clip stands in its idle clip instead
    }
    LogMissingClip(clipId);
    return;
  }
  const std::int32_t index = it->second;
  // Playing the clip that is already next keeps its range and loop flag, including a range set by
  // the overload with start and end. For a different clip the fade isn't started here:
  // UpdateAnimation sees that the next index differs from the current one and starts it.
  if (index != NextAnimationClipId) {
    NextAnimationClipId = index;
    NextClipStartFrame = 1;
    NextClipEndFrame = info.ClipFrameCounts[static_cast<std::size_t>(index)];
    NextClipLoopStatus = info.IsLoopClip[static_cast<std::size_t>(index)] || clipId == m_walkAnimationClipId ||
                         clipId == m_idleAnimationClipId;
  }
  if (m_noCurrentClip) {
    // The first clip starts at once, at frame 0, without a cross-fade.
    CurrentAnimationClipId = NextAnimationClipId;
    CurrentFrame = 0.0f;
    CurrentFrameIndex = 0;
    CurrentClipStartFrame = 0;
    CurrentClipEndFrame = NextClipEndFrame;
    CurrentClipLoopStatus = NextClipLoopStatus;
    m_noCurrentClip = false;
  }
  // Zero tells UpdateAnimation that the fade is at its first step, where it freezes the old clip's
  // frame. Every call that gets this far starts the progress over.
  m_switchingProgress = 0.0f;
  if (!m_isPlaying) {
    m_isPlaying = true;
    // A clip that is still running carries on from its present frame. A one-shot clip of 20 frames
    // that finished at frame 19 goes back to 0.
    if (NextAnimationClipId == CurrentAnimationClipId) CurrentFrame = 0.0f;  // a stopped clip restarts
  }
  m_isPaused = false;
}

void GpuAnimator::Play() {
  if (m_isStatic) return;
  m_isPlaying = true;
  m_isPaused = false;
}

void GpuAnimator::Play(std::int32_t clipId, float start, float end, bool isLooping) {
  if (m_isStatic || !m_animInfo) return;
  const AnimationInfo& info = *m_animInfo;
  const auto it = info.ClipRealIdDict.find(clipId);
  if (it == info.ClipRealIdDict.end() || !ValidClipIndex(it->second)) {
    LogMissingClip(clipId);
    return;
  }
  const std::int32_t index = it->second;
  const float frames = static_cast<float>(info.ClipFrameCounts[static_cast<std::size_t>(index)]);
  // With 40 frames, start 0.25 and end 0.75, s is 10 and e is 30: the fade enters at frame 11 and
  // the last frame shown is 29.
  const std::int32_t s = TruncateToInt(frames * start);
  const std::int32_t e = TruncateToInt(frames * end);
  NextAnimationClipId = index;
  NextClipLoopStatus = isLooping;
  // Set here rather than left to UpdateAnimation, which starts a fade by itself only when the clip
  // index changes. This lets a new range of the same clip fade in as well.
  m_isSwitchingClip = true;
  // TruncateToInt may have saturated, and adding 1 to the largest int32 would overflow.
  NextClipStartFrame = s == std::numeric_limits<std::int32_t>::max() ? s : s + 1;
  NextClipEndFrame = e;
  m_switchingProgress = 0.0f;
  if (m_noCurrentClip) {
    CurrentAnimationClipId = NextAnimationClipId;
    // The first clip shows frame s itself, while the next range begins at s + 1. The fade flag
    // stays set, so the following updates still run the switch between the two.
    CurrentFrameIndex = s;
    CurrentClipStartFrame = s;
    CurrentFrame = static_cast<float>(s);
    CurrentClipEndFrame = e;
    CurrentClipLoopStatus = isLooping;
    m_noCurrentClip = false;
  }
  if (!m_isPlaying) {
    m_isPlaying = true;
    if (NextAnimationClipId == CurrentAnimationClipId) CurrentFrame = static_cast<float>(s);
  }
  m_isPaused = false;
}

void GpuAnimator::Stop() {
  if (m_isStatic) return;
  // The frame fields are left alone, so the unit holds its last pose.
  m_isPlaying = false;
}

void GpuAnimator::Pause() {
  if (m_isStatic) return;
  m_cachedSpeed = Speed();
  m_isPlaying = true;
  m_isPaused = true;
  // With speed 0 the step is zero as well, so clearing the flag through SetIsPaused doesn't move
  // the unit; Resume brings the saved speed back.
  SetSpeed(0.0f);
}

void GpuAnimator::Resume() {
  if (m_isStatic) return;
  SetSpeed(m_cachedSpeed);
  m_isPaused = false;
  m_isPlaying = true;
}

void GpuAnimator::SetLoopingClipId(std::int32_t& field, std::int32_t clipId) {
  // The field is a reference to the walk or idle id and is overwritten below, so the old id is
  // copied first to tell whether the unit is in that clip now.
  const std::int32_t old = field;
  bool inThatClip = false;
  if (!m_isStatic && m_animInfo) {
    const auto it = m_animInfo->ClipRealIdDict.find(old);
    inThatClip = it != m_animInfo->ClipRealIdDict.end() && it->second == NextAnimationClipId;
  }
  // Written before Play runs, because Play compares the clip id with these fields to decide that
  // the clip loops.
  field = clipId;
  // Going past this line implies that a model is set, since inThatClip can only become true with
  // one. The lookups below rely on that.
  if (!inThatClip || clipId == old) return;
  const auto next = m_animInfo->ClipRealIdDict.find(clipId);
  if (next == m_animInfo->ClipRealIdDict.end() || !ValidClipIndex(next->second)) {
    // Stopping first would leave the unit frozen and reported finished: keep its clip, and let
    // Play report the missing one as it reports any.
    Play(clipId);
    return;
  }
  // Stopping first makes Play take its restart branch. This matters when the old and new ids map
  // to the same current clip: it then begins again at frame 0, whereas a different clip fades in
  // as usual.
  Stop();
  Play(clipId);
}

void GpuAnimator::SetWalkAnimationClipId(std::int32_t clipId) { SetLoopingClipId(m_walkAnimationClipId, clipId); }

void GpuAnimator::SetIdleAnimationClipId(std::int32_t clipId) { SetLoopingClipId(m_idleAnimationClipId, clipId); }

// ---- Per frame ----

void GpuAnimator::UpdateMatrix() {
  const Vector3 scale{InitialScale.x * Scale.x, InitialScale.y * Scale.y, InitialScale.z * Scale.z};
  // Built before UpdateAnimation, which returns early for a static unit, so a unit without clips
  // still follows its root transform.
  m_localToWorldMatrix = TranslationRotationScale(m_rootPosition, m_rootRotation, scale);
  UpdateAnimation();
}

float GpuAnimator::FrameDelta() const {
  if (!m_frameTime) return 0.0f;
  return UseUnscaledTime ? m_frameTime->UnscaledDeltaTime : m_frameTime->DeltaTime;
}

void GpuAnimator::CompleteSwitch() {
  CurrentAnimationClipId = NextAnimationClipId;
  CurrentClipLoopStatus = NextClipLoopStatus;
  CurrentClipEndFrame = NextClipEndFrame;
  CurrentFrame = static_cast<float>(NextClipStartFrame);
  CurrentFrameIndex = NextClipStartFrame;
  CurrentClipStartFrame = NextClipStartFrame;
  m_isSwitchingClip = false;
  // Play sets this back to 0 before the next fade.
  m_switchingProgress = 1.0f;
  // Runs after the index has been copied, so it is the entered clip whose events can trigger
  // again.
  ResetClipEvents(CurrentAnimationClipId);
  // The full weight shows the next frame alone until the following update computes a new pair.
  TransitionValue = 1.0f;
}

void GpuAnimator::UpdateAnimation() {
  if (m_isStatic) return;
  if (m_isPlaying && !m_isPaused) {
    // Measured in clip frames: at 60 updates per second and speed 1 the step is 1/60 x 30 = 0.5.
    const float step = FrameDelta() * m_basicFrameRate * Speed();
    if (m_isSwitchingClip) {
      // The old clip stays frozen at its nearest frame while the cross-fade runs.
      if (m_switchingProgress == 0.0f) CurrentFrameIndex = RoundHalfToEven(CurrentFrame);
      // The fade is one frame long, so steps of 0.5 give a weight of 0.5 on the first update and
      // complete the switch on the second.
      m_switchingProgress += step;
      // A negative speed drives the progress from 0 towards -1, and its absolute value serves as
      // the weight. Exactly -1 still counts as fading, with weight 1, and the switch completes on
      // the next step.
      if (m_switchingProgress < -1.0f) {
        m_switchingProgress = 1.0f;
        CompleteSwitch();
      } else if (m_switchingProgress < 1.0f) {
        TransitionValue = std::fabs(m_switchingProgress);
      } else {
        CompleteSwitch();
      }
    } else {
      CurrentFrame += step;
      // The end frame is exclusive: in a 20-frame clip, position 19 is still shown, while 19.2
      // loops or is held at 19.
      if (CurrentFrame > static_cast<float>(CurrentClipEndFrame - 1)) {
        if (CurrentClipLoopStatus) {
          CurrentFrame = static_cast<float>(CurrentClipStartFrame);  // the overshoot is dropped
          ResetClipEvents(CurrentAnimationClipId);
        } else {
          CurrentFrame = static_cast<float>(CurrentClipEndFrame - 1);
          // If another clip is waiting, playback stays on so that the switch can start below.
          if (NextAnimationClipId == CurrentAnimationClipId) m_isPlaying = false;  // finished
        }
      }
      // Reached when playing backwards: -0.5 in a looping 20-frame clip becomes 19.5. Coming after
      // the upper check, it also returns the -1 that the clamp gives for a one-shot clip without
      // frames to the start frame.
      if (CurrentFrame < 0.0f) {
        if (CurrentClipLoopStatus) {
          CurrentFrame += static_cast<float>(CurrentClipEndFrame);
        } else {
          CurrentFrame = static_cast<float>(CurrentClipStartFrame);
        }
      }
      CurrentFrameIndex = FloorToInt(CurrentFrame);
      if (NextAnimationClipId == CurrentAnimationClipId) {
        NextFrameIndex = CurrentFrameIndex == std::numeric_limits<std::int32_t>::max() ? CurrentFrameIndex
                                                                                       : CurrentFrameIndex + 1;
      } else {
        // A backward-playing unit enters the next clip at its last frame.
        NextFrameIndex = Speed() < 0.0f ? NextClipEndFrame - 1 : NextClipStartFrame;
        // Set after this update's step, so the fade proper begins with the next update, from the
        // progress of 0 that Play left.
        m_isSwitchingClip = true;
      }
      // A looping 20-frame clip with start frame 1 blends from frame 19 towards frame 1, since 20
      // lies past the end. A one-shot clip blends towards 19 and so holds its pose.
      if (NextFrameIndex > NextClipEndFrame - 1) {
        NextFrameIndex = NextClipLoopStatus ? NextClipStartFrame : NextClipEndFrame - 1;
      }
      // Position 7.25 shows frame 7 blended by 0.25 towards frame 8.
      TransitionValue = CurrentFrame - std::floor(CurrentFrame);
    }
  }
  UpdateEvents();
}

GpuInstanceFrames GpuAnimator::InstanceFrames() const {
  GpuInstanceFrames frames;
  if (!m_animInfo || m_isStatic) return frames;
  const std::vector<std::int32_t>& starts = m_animInfo->ClipStartFrame;
  const auto startOf = [&starts](std::int32_t index) {
    // A clip index without a start entry counts as starting at 0, so -1 or a short table is never
    // read out of bounds.
    return index >= 0 && static_cast<std::size_t>(index) < starts.size() ? starts[static_cast<std::size_t>(index)] : 0;
  };
  // A clip that starts at texture frame 120 and is at local frame 7 gives 127.
  frames.FrameIndex = static_cast<float>(startOf(CurrentAnimationClipId) + CurrentFrameIndex);
  frames.NextFrameIndex =
      NextAnimationClipId == -1 ? -1.0f : static_cast<float>(startOf(NextAnimationClipId) + NextFrameIndex);
  frames.TransitionProgress = TransitionValue;
  return frames;
}

// ---- Events ----

void GpuAnimator::ResetAllEvents() {
  m_eventStatusDict.clear();
  if (!m_animInfo) return;
  // This is the only place that adds statuses. They are keyed by event id, so event names that
  // share an id share one status.
  for (const auto& [name, entry] : m_animInfo->EventDict) m_eventStatusDict[entry.first] = AnimEventStatus::Waiting;
}

AnimEventStatus GpuAnimator::EventStatus(std::int32_t eventId) const {
  const auto it = m_eventStatusDict.find(eventId);
  return it == m_eventStatusDict.end() ? AnimEventStatus::Waiting : it->second;
}

void GpuAnimator::ResetClipEvents(std::int32_t clipIndex) {
  if (!m_animInfo || clipIndex < 0 || static_cast<std::size_t>(clipIndex) >= m_animInfo->EventList.size()) return;
  for (const AnimationEvent& event : m_animInfo->EventList[static_cast<std::size_t>(clipIndex)]) {
    const auto entry = m_animInfo->EventDict.find(event.EventName);
    if (entry == m_animInfo->EventDict.end()) continue;
    const auto status = m_eventStatusDict.find(entry->second.first);
    // An event that is due but not yet collected goes back to Waiting too, so GetActiveTriggers
    // has to be called before the clip loops for its caller to see it. Statuses of events that
    // belong only to other clips stay as they are.
    if (status != m_eventStatusDict.end()) status->second = AnimEventStatus::Waiting;
  }
}

void GpuAnimator::UpdateEvents() {
  // Before the first clip starts, clip 0 is current only by default: none of its events is due.
  if (m_noCurrentClip) return;
  const std::int32_t clipIndex = CurrentAnimationClipId;
  if (!m_animInfo || clipIndex < 0 || static_cast<std::size_t>(clipIndex) >= m_animInfo->EventList.size()) return;
  for (const AnimationEvent& event : m_animInfo->EventList[static_cast<std::size_t>(clipIndex)]) {
    // Compares with the position rather than testing for equality, so a step from 4.8 to 5.3 still
    // reaches an event at frame 5.
    if (static_cast<float>(event.TriggerFrame) > CurrentFrame) continue;
    const auto entry = m_animInfo->EventDict.find(event.EventName);
    if (entry == m_animInfo->EventDict.end()) continue;
    const auto status = m_eventStatusDict.find(entry->second.first);
    // Requiring Waiting makes an event due once per pass, although the position stays beyond its
    // frame on later updates.
    if (status != m_eventStatusDict.end() && status->second == AnimEventStatus::Waiting) {
      status->second = AnimEventStatus::Avaliable;
    }
  }
}

const std::vector<std::int32_t>& GpuAnimator::GetActiveTriggers() {
  m_activeTriggerList.clear();
  for (auto& [eventId, status] : m_eventStatusDict) {
    if (status != AnimEventStatus::Avaliable) continue;
    m_activeTriggerList.push_back(eventId);
    // Setting it to Waiting instead would make the event due again on the next update, as the
    // position is still past its trigger frame.
    status = AnimEventStatus::Consumed;
  }
  return m_activeTriggerList;
}

// ---- Attachments ----

const Matrix4* GpuAnimator::AttachmentMatrixAt(std::int32_t clipIndex, std::int32_t frame,
                                              std::int32_t attachmentId) const {
  // Indexed by clip, then attachment, then frame. The pointer returned refers into the animation
  // data, and AttachmentAt uses that address as a cache key.
  const auto& perClip = m_animInfo->DynamicAttachmentMatList;
  if (clipIndex < 0 || static_cast<std::size_t>(clipIndex) >= perClip.size() ||
      perClip[static_cast<std::size_t>(clipIndex)].empty()) {
    return nullptr;
  }
  const auto& perAttachment = perClip[static_cast<std::size_t>(clipIndex)];
  // The order of the tests matters: the attachment id must be proven in range before its frame
  // list is measured.
  if (attachmentId < 0 || static_cast<std::size_t>(attachmentId) >= perAttachment.size() || frame < 0 ||
      static_cast<std::size_t>(frame) >= perAttachment[static_cast<std::size_t>(attachmentId)].size()) {
    const std::string message = fmt::format("{}'s  clip:{} frame:{} not exists", attachmentId, clipIndex, frame);
    Platform::Log::Warning(message);
    throw std::out_of_range(message);
  }
  return &perAttachment[static_cast<std::size_t>(attachmentId)][static_cast<std::size_t>(frame)];
}

namespace {
// The pose the blob reader computed for a matrix AttachmentMatrixAt found, or null when the data
// has no pose table of that shape.
const AttachmentPose* BakedPose(const AnimationInfo& info, std::int32_t clipIndex, std::int32_t frame, std::int32_t attachmentId) {
  const auto c = static_cast<std::size_t>(clipIndex);
  const auto a = static_cast<std::size_t>(attachmentId);
  const auto f = static_cast<std::size_t>(frame);
  // Only the pose table is checked here. The matrix table is indexed unchecked below, because
  // AttachmentMatrixAt has already accepted these same indexes.
  if (c >= info.DynamicAttachmentPoses.size() || a >= info.DynamicAttachmentPoses[c].size()) return nullptr;
  const std::vector<AttachmentPose>& poses = info.DynamicAttachmentPoses[c][a];
  return poses.size() == info.DynamicAttachmentMatList[c][a].size() && f < poses.size() ? &poses[f] : nullptr;
}

// The common case of AttachmentAt, a frame of the blob reader's pose table, found with one set of
// checks: the pose that AttachmentAt's lookups find, or null wherever they would do anything else
// (a clip outside the data, an index out of range, no pose table), left to AttachmentAt. A
// negative index wraps to a huge one and fails the checks.
inline const AttachmentPose* BakedPoseInRange(const AnimationInfo& info, std::int32_t clipIndex, std::int32_t frame,
                                              std::int32_t attachmentId) {
  if (clipIndex < 0 || clipIndex >= info.ClipCount) return nullptr;
  const auto c = static_cast<std::size_t>(clipIndex);
  const auto a = static_cast<std::size_t>(attachmentId);
  const auto f = static_cast<std::size_t>(frame);
  if (c >= info.DynamicAttachmentMatList.size() || c >= info.DynamicAttachmentPoses.size()) return nullptr;
  const std::vector<std::vector<Matrix4>>& matrices = info.DynamicAttachmentMatList[c];
  const std::vector<std::vector<AttachmentPose>>& poses = info.DynamicAttachmentPoses[c];
  // Keeps the same equal-length rule as BakedPose, so this path doesn't accept a pose table that
  // the slower one would reject.
  if (a >= matrices.size() || a >= poses.size() || f >= matrices[a].size() || poses[a].size() != matrices[a].size()) return nullptr;
  return &poses[a][f];
}
}  // namespace

void GpuAnimator::AttachmentAt(std::int32_t clipIndex, std::int32_t frame, std::int32_t attachmentId,
                               Vector3& position, Quaternion& rotation) const {
  const AnimationInfo& info = *m_animInfo;
  // A unit without a next clip arrives here with index -1.
  if (clipIndex < 0 || clipIndex >= info.ClipCount) {
    rotation = Platform::Host::Identity;
    if (info.AttachmentBindingPos.empty()) {
      position = {};
      return;
    }
    if (attachmentId < 0 || static_cast<std::size_t>(attachmentId) >= info.AttachmentBindingPos.size()) {
      static constexpr const char* kMessage = "You are trying access a attachment that not exists";
      Platform::Log::Error(kMessage);
      throw std::out_of_range(kMessage);
    }
    position = info.AttachmentBindingPos[static_cast<std::size_t>(attachmentId)];
    return;
  }
  const Matrix4* found = AttachmentMatrixAt(clipIndex, frame, attachmentId);
  // The pose is sought in the baked table first, then among the cached poses, and is computed from
  // the matrix only when both fail.
  const AttachmentPose* pose = found != nullptr ? BakedPose(info, clipIndex, frame, attachmentId) : nullptr;
  if (pose == nullptr && found != nullptr) {
    for (const AttachmentLocalPose& cached : m_attachmentPoses) {
      // Matching by address works because the matrices stay in place while the data is set, and
      // SetAnimInfo empties the cache. Unused entries hold null and can't match, since found is
      // not null here.
      if (cached.Matrix == found) pose = &cached.Pose;
    }
  }
  AttachmentPose computed;
  if (pose == nullptr) {
    // A clip without attachment data uses a default matrix. That pose isn't cached, as it has no
    // address in the animation data to be found by.
    computed = AttachmentPoseOf(found ? *found : Matrix4{});
    pose = &computed;
    if (found != nullptr) {
      m_attachmentPoses[m_nextAttachmentPose] = {found, computed};
      // The slots are reused in the order 0, 1, 2, 3, 0, enough for the current and next frames of
      // two attachments. These members are mutable, so even this const query writes to the
      // animator.
      m_nextAttachmentPose = static_cast<std::uint8_t>((m_nextAttachmentPose + 1) % m_attachmentPoses.size());
    }
  }
  // The position uses the matrix from the last UpdateMatrix, the rotation the root rotation as it
  // is now. After a change to the root, UpdateMatrix has to run for the two to agree.
  position = Platform::Host::MultiplyPoint(m_localToWorldMatrix, pose->Point);
  rotation = m_rootRotation * pose->Rotation;
}

void GpuAnimator::GetAttachmentPositionAndRotation(std::int32_t attachmentId, Vector3& position,
                                                   Quaternion& rotation) const {
  if (!m_animInfo) {
    position = m_rootPosition;
    rotation = m_rootRotation;
    return;
  }
  Vector3 currentPosition, nextPosition;
  Quaternion currentRotation, nextRotation;
  // AttachmentAt for the current and the next frame, its common case taken here.
  const auto poseAt = [&](std::int32_t clip, std::int32_t frame, Vector3& at, Quaternion& turn) {
    if (const AttachmentPose* baked = BakedPoseInRange(*m_animInfo, clip, frame, attachmentId)) {
      // These two lines must stay the same as the end of AttachmentAt, or the result would depend
      // on which path found the pose.
      at = Platform::Host::MultiplyPoint(m_localToWorldMatrix, baked->Point);
      turn = m_rootRotation * baked->Rotation;
    } else {
      AttachmentAt(clip, frame, attachmentId, at, turn);
    }
  };
  poseAt(CurrentAnimationClipId, CurrentFrameIndex, currentPosition, currentRotation);
  poseAt(NextAnimationClipId, NextFrameIndex, nextPosition, nextRotation);
  // TransitionValue is a public field, and the clamp keeps the position between the two poses
  // whatever it holds.
  const float t = std::clamp(TransitionValue, 0.0f, 1.0f);
  position = currentPosition + (nextPosition - currentPosition) * t;
  rotation = NormalizedLerp(currentRotation, nextRotation, t);
}

Matrix4 GpuAnimator::AttachmentWorldMatrix(std::int32_t clipIndex, std::int32_t frame,
                                           const std::string& attachmentName) const {
  if (!m_animInfo) return m_localToWorldMatrix;
  const auto it = m_animInfo->AttachmentNameDict.find(attachmentName);
  if (it == m_animInfo->AttachmentNameDict.end()) return m_localToWorldMatrix;
  // A known name can still throw here if the frame lies outside the attachment's data.
  const Matrix4* found = AttachmentMatrixAt(clipIndex, frame, it->second);
  return found ? m_localToWorldMatrix * *found : m_localToWorldMatrix;
}

void GpuAnimator::GetAttachmentPositionAndRotation(const std::string& attachmentName, Vector3& position,
                                                   Quaternion& rotation) const {
  const Matrix4 current = AttachmentWorldMatrix(CurrentAnimationClipId, CurrentFrameIndex, attachmentName);
  const Matrix4 next = AttachmentWorldMatrix(NextAnimationClipId, NextFrameIndex, attachmentName);
  const float t = std::clamp(TransitionValue, 0.0f, 1.0f);
  // Column 3 holds the translation. Columns 2 and 1 are the forward and up axes, from which the
  // rotation is rebuilt below; the overload by id uses stored poses instead.
  const Vector3 a = MatrixColumn(current, 3);
  position = a + (MatrixColumn(next, 3) - a) * t;
  rotation = NormalizedLerp(LookRotation(MatrixColumn(current, 2), MatrixColumn(current, 1)),
                            LookRotation(MatrixColumn(next, 2), MatrixColumn(next, 1)), TransitionValue);
}

Matrix4 GpuAnimator::GetAttachmentMatrix(std::int32_t attachmentId) const {
  if (!m_animInfo) return m_localToWorldMatrix;
  // Reads the current frame alone, without blending towards the next one, so during a fade it can
  // differ from GetAttachmentPositionAndRotation.
  const Matrix4* found = AttachmentMatrixAt(CurrentAnimationClipId, CurrentFrameIndex, attachmentId);
  return found ? m_localToWorldMatrix * *found : m_localToWorldMatrix;
}

Matrix4 GpuAnimator::GetAttachmentMatrix(const std::string& attachmentName) const {
  return AttachmentWorldMatrix(CurrentAnimationClipId, CurrentFrameIndex, attachmentName);
}

}  // namespace VORN::ZQ_AnimationSystem
