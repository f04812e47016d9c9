#pragma once
// GpuAnimator: the animator of one GPU-animated unit. It keeps the unit's world matrix, its
// place in the baked clips of its model, the cross-fade into the next clip, speed and pause
// state, the status of the model's animation events and the unit's draw parameters.
//
// Ownership: the GPU animation manager's unit table owns the animator. The model's
// AnimationInfo and the frame time are borrowed: both must outlive the animator (the manager
// keeps every AnimationInfo for its whole life, the frame loop its FrameTime).
//
// Playback runs at 30 frames per second times Speed, whatever rate the clip was baked at, and
// advances once per UpdateMatrix (the manager's UpdateUnitTransform), by the frame time's game
// delta, or its unscaled delta when UseUnscaledTime is set. Clip fields (CurrentAnimationClipId,
// NextAnimationClipId) hold clip indexes, not clip ids; frames are clip-local, end frames
// exclusive. The first clip starts (and loops) at frame 0; a clip entered by a cross-fade starts
// and loops at frame 1. A cross-fade lasts one frame period, 1 / (30 x |Speed|) seconds, with the
// old clip frozen at its frame rounded to the nearest integer (halves to even).
//
// A static unit (its model has no clips) ignores every playback operation.
//
// Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Animation/Gpu/AnimationInfo.h"
#include "Animation/Managers/BaseAnimator.h"
#include "platform/host/FrameLoop.h"
#include "platform/host/HostMath.h"

namespace VORN::ZQ_AnimationSystem {

struct MeshEffectTracker;

enum class AnimEventStatus : std::int32_t { Waiting = 0, Avaliable = 1, Consumed = 2 };

// The clip ids GpuAnimator uses unless told otherwise (they always loop).
inline constexpr std::int32_t DefaultWalkClipId = 3;
inline constexpr std::int32_t DefaultIdleClipId = 2;

// What the renderer writes for one animated instance: bone-texture frames and blend weight.
struct GpuInstanceFrames {
  float FrameIndex = 0.0f;       // texture frame to show
  float NextFrameIndex = -1.0f;  // texture frame to blend towards; -1 without a next clip
  float TransitionProgress = 0.0f;
  friend constexpr bool operator==(const GpuInstanceFrames&, const GpuInstanceFrames&) = default;
};

class GpuAnimator final : public BaseAnimator {
 public:
  // Speed 1, frame 0, shadow height 0, shadows shown; no model until SetAnimInfo.
  GpuAnimator(std::int32_t instanceId, std::string unitType);

  // ---- Fields (drawing fields are read by the renderer) ----
  // The fields playback and drawing read every frame come first, with the private playback state
  // after them, so that a frame's work on one unit touches few of its cache lines.
  std::int32_t CurrentCacheVariationId = 0;   // drawing
  std::int32_t CurrentVariationMask = 0;      // drawing
  std::int32_t CurrentAnimationClipId = 0;    // clip index of the current clip
  std::int32_t NextAnimationClipId = -1;      // clip index of the next clip; -1: none yet
  float CurrentFrame = 0.0f;                  // position in the current clip, in frames
  bool RenderOutline = false;                 // drawing
  float OutlineWidth = 1.0f;                  // drawing
  Color OutlineColor{0.0f, 0.0f, 0.0f, 1.0f};  // drawing
  std::int32_t CurrentFrameIndex = 0;         // clip-local frame the shader shows
  std::int32_t NextFrameIndex = 0;            // clip-local frame the shader blends towards
  float TransitionValue = 0.0f;               // blend weight towards NextFrameIndex
  Color TintColor{1.0f, 1.0f, 1.0f, 1.0f};     // drawing
  Color TeamColor{1.0f, 1.0f, 1.0f, 0.0f};     // drawing
  Color SecondTeamColor{1.0f, 1.0f, 1.0f, 0.0f};  // drawing
  std::int32_t CurrentClipStartFrame = 0;
  std::int32_t NextClipStartFrame = 0;
  std::int32_t CurrentClipEndFrame = 0;       // exclusive
  std::int32_t NextClipEndFrame = 0;          // exclusive
  bool CurrentClipLoopStatus = false;
  bool NextClipLoopStatus = false;
  bool UseUnscaledTime = false;  // advance on unscaled real time instead of game time
  // drawing: the manager's draw record of the model named Name, remembered by the manager so that
  // it is not looked up by name every frame. Only the manager reads or writes it, and trusts it
  // while the name it was found under still equals Name and DrawTrackerGeneration is its own.
  struct DrawTrackerMemo {
    MeshEffectTracker* Tracker = nullptr;
    const std::string* ModelName = nullptr;  // the record's key in the manager's pool
    std::uint64_t Generation = 0;
  };
  DrawTrackerMemo DrawTracker;
  std::vector<std::int32_t> CacheVariations;  // drawing: the model's draw variants

  // ---- Properties ----
  bool IsPaused() const { return m_isPaused; }
  void SetIsPaused(bool paused) { m_isPaused = paused; }
  bool IsStatic() const { return m_isStatic; }
  void SetIsStatic(bool isStatic) { m_isStatic = isStatic; }
  const AnimationInfo* AnimInfo() const { return m_animInfo; }
  void SetAnimInfo(const AnimationInfo* info) {
    m_animInfo = info;
    m_attachmentPoses = {};
  }
  const Platform::Host::Matrix4& LocalToWorldMatrix() const { return m_localToWorldMatrix; }
  // The frame time UpdateAnimation reads; null stands still.
  void SetFrameTime(const Platform::Host::FrameTime* time) { m_frameTime = time; }
  std::int32_t WalkAnimationClipId() const { return m_walkAnimationClipId; }
  std::int32_t IdleAnimationClipId() const { return m_idleAnimationClipId; }

  // ---- Animator operations ----
  void Destroy() override {}
  // Plays the clip of that name; a missing name plays clip id -1, which logs the error.
  void Play(const std::string& clipName) override;
  // Starts the clip at once when no clip has been started yet; otherwise the unit cross-fades
  // into it on the next update. A clip of the walk or idle id always loops. A missing clip logs
  // "Trying to play non-exist clip {0} on {1}." and changes nothing, except that a missing walk
  // clip on a model that has the idle clip is passed over silently.
  void Play(std::int32_t clipId) override;
  // Starts playing and clears the pause flag.
  void Play() override;
  // Plays the clip's frames trunc(n x start) + 1 .. trunc(n x end) - 1 (n its frame count),
  // cross-fading into them on the next update even when the clip is already the next one.
  void Play(std::int32_t clipId, float start, float end, bool isLooping);
  void Stop() override;
  // Saves Speed and sets it to 0; the unit counts as playing while paused.
  void Pause() override;
  // Restores the speed the last Pause saved.
  void Resume() override;
  std::int32_t GetClipCount() const override { return m_animInfo ? m_animInfo->ClipCount : 0; }
  void SetEnable(bool enable) override { Enabled = enable; }
  void SetTintColor(Color tintColor) override { TintColor = tintColor; }
  // While the unit walks (its next clip is the walk clip), a new id cross-fades into that clip;
  // otherwise only the id changes. The idle id works the same way.
  void SetWalkAnimationClipId(std::int32_t clipId);
  void SetIdleAnimationClipId(std::int32_t clipId);
  void SetUseUnscaledTime(bool useUnscaledTime) { UseUnscaledTime = useUnscaledTime; }
  const AnimationInfo* GetInfo() const { return m_animInfo; }

  // ---- Per frame ----
  // World matrix = translation(root position) x rotation(root rotation) x scale(InitialScale x
  // Scale); then UpdateAnimation.
  void UpdateMatrix();
  // Advances playback by one frame time step and marks the current clip's due events (also when
  // paused, stopped or fading; not before the first clip has started).
  void UpdateAnimation();
  // The frames the renderer writes for this unit: ClipStartFrame of the current clip plus
  // CurrentFrameIndex, of the next clip plus NextFrameIndex (-1 without a next clip), and
  // TransitionValue. Zeros with next -1 for a unit without a model or clips.
  GpuInstanceFrames InstanceFrames() const;

  // ---- Events ----
  // Sets every event of the model to Waiting (the manager does this at creation).
  void ResetAllEvents();
  // The status of an event id; Waiting for an id the model does not have.
  AnimEventStatus EventStatus(std::int32_t eventId) const;
  // The event ids that became due since the last call, in event-id order; each is marked
  // Consumed. The list is reused: it stays valid until the next call on this unit.
  const std::vector<std::int32_t>& GetActiveTriggers();

  // ---- Attachments ----
  // The attachment's world position and rotation, blended between the current clip's frame and
  // the next clip's frame by TransitionValue (clamped to 0 .. 1). A clip index outside the model
  // gives the attachment's bind position as stored, with the identity rotation. Throws
  // std::out_of_range (after logging) for an attachment id or frame outside the model's data.
  void GetAttachmentPositionAndRotation(std::int32_t attachmentId, Vector3& position, Quaternion& rotation) const;
  // The same by attachment name; a missing name follows the unit's own transform.
  void GetAttachmentPositionAndRotation(const std::string& attachmentName, Vector3& position,
                                        Quaternion& rotation) const;
  // World matrix x the attachment's matrix at the current clip and frame (the world matrix
  // alone when the clip has no attachment data, or for a missing name).
  Platform::Host::Matrix4 GetAttachmentMatrix(std::int32_t attachmentId) const;
  Platform::Host::Matrix4 GetAttachmentMatrix(const std::string& attachmentName) const;

 private:
  bool ValidClipIndex(std::int32_t index) const;
  // Logs the missing-clip error for `clipId`.
  void LogMissingClip(std::int32_t clipId) const;
  float FrameDelta() const;
  void CompleteSwitch();
  void ResetClipEvents(std::int32_t clipIndex);
  void UpdateEvents();
  // The attachment matrix at (clip index, frame), or null when the clip has no attachment data.
  // Throws std::out_of_range (after the warning) for an id or frame outside the data.
  const Platform::Host::Matrix4* AttachmentMatrixAt(std::int32_t clipIndex, std::int32_t frame,
                                                    std::int32_t attachmentId) const;
  void AttachmentAt(std::int32_t clipIndex, std::int32_t frame, std::int32_t attachmentId, Vector3& position,
                    Quaternion& rotation) const;
  Platform::Host::Matrix4 AttachmentWorldMatrix(std::int32_t clipIndex, std::int32_t frame,
                                                const std::string& attachmentName) const;
  void SetLoopingClipId(std::int32_t& field, std::int32_t clipId);

  // Read every frame.
  const AnimationInfo* m_animInfo = nullptr;
  const Platform::Host::FrameTime* m_frameTime = nullptr;
  bool m_isStatic = false;
  bool m_isPaused = false;
  bool m_noCurrentClip = true;
  bool m_isSwitchingClip = false;
  float m_switchingProgress = 0.0f;
  float m_cachedSpeed = 1.0f;  // the speed Pause saved
  float m_basicFrameRate = 30.0f;
  Platform::Host::Matrix4 m_localToWorldMatrix{};
  // Read when the model has events, or attachments without a pose table.
  std::map<std::int32_t, AnimEventStatus> m_eventStatusDict;  // event id -> status
  std::vector<std::int32_t> m_activeTriggerList;              // reused by GetActiveTriggers
  // For animation data without a pose table (AnimationInfo::DynamicAttachmentPoses): the poses
  // of the attachment matrices met last (the current and next frame of each attachment a host
  // site reads every frame), keyed by the matrix in the animation data, which does not change
  // while the data is set; reused round robin.
  struct AttachmentLocalPose {
    const Platform::Host::Matrix4* Matrix = nullptr;
    AttachmentPose Pose;
  };
  mutable std::array<AttachmentLocalPose, 4> m_attachmentPoses{};
  mutable std::uint8_t m_nextAttachmentPose = 0;
  std::int32_t m_walkAnimationClipId = DefaultWalkClipId;
  std::int32_t m_idleAnimationClipId = DefaultIdleClipId;
};

}  // namespace VORN::ZQ_AnimationSystem
