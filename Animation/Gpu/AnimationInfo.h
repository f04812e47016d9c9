#pragma once
// What a baked GPU-animated model holds once its blob is read: the clip table, the animation
// events and the per-frame transforms of its attachment points. One AnimationInfo is shared by
// every unit of the model (and by every model baked into the same blob); units hold it, never
// own it, and the GPU animation manager keeps it for its whole life.
//
// Clip ids and clip indexes: callers name clips by id (fixed ids for the common names, 100 and
// up for the others, in clip file order); the tables below are indexed by clip index (the
// clip's position in the blob). ClipRealIdDict maps one to the other.
//
// A static model (no blob) has only PrefabName, PrefabNameHash and ClipCount 0.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/HostMath.h"
#include "platform/types/Vector.h"

namespace VORN::ZQ_AnimationSystem {

using Platform::Host::Matrix4;

enum class AnimEventType : std::int32_t { Trigger = 0, Toggle = 1 };

struct AnimationEvent {
  std::string EventName;
  AnimEventType EventType = AnimEventType::Trigger;
  std::int32_t TriggerFrame = 0;  // frame of the clip at which the event becomes due
};

// One clip while the blob is read.
struct AnimationClipInfo {
  std::string AnimationName;
  std::int32_t AnimationNameHash = 0;
  std::int32_t TotalFrame = 0;
  std::int32_t Fps = 0;  // truncated; playback runs at 30 frames per second regardless
  std::int32_t AnimationIndex = 0;
  std::int32_t TextureIndex = 0;
  bool RootMotion = false;
  std::int32_t WrapMode = 0;  // 2: the clip loops
  std::vector<AnimationEvent> EventList;
  // Per attachment, in attachment order: the attachment's model-space matrix per frame.
  std::vector<std::vector<Matrix4>> AttachmentMatrixList;
  std::map<std::string, std::int32_t> AttachmentNameDict;
};

// The model-space origin and look rotation of one attachment matrix: what a host site on the
// attachment reads (the rotation is the identity for a matrix without a usable forward and up).
struct AttachmentPose {
  Platform::Vector3 Point;
  Platform::Quaternion Rotation;
};

struct AnimationInfo {
  std::string PrefabName;
  std::int32_t PrefabNameHash = 0;

  std::map<std::string, std::int32_t> ClipNameDict;    // clip name -> clip id
  std::map<std::int32_t, std::int32_t> ClipRealIdDict;  // clip id -> clip index

  // Per clip index.
  std::vector<bool> IsLoopClip;
  std::vector<std::int32_t> ClipFrameCounts;
  std::vector<std::int32_t> ClipStartFrame;  // first frame of the clip in the bone texture
  std::vector<std::vector<AnimationEvent>> EventList;
  // [clip index][attachment id][frame]: the attachment's model-space matrix.
  std::vector<std::vector<std::vector<Matrix4>>> DynamicAttachmentMatList;
  // The same shape: the pose of each of those matrices, computed once when a blob is read
  // (BuildAttachmentPoses), so that units do not derive it every frame. Empty for data built
  // by hand, whose poses are derived when asked for.
  std::vector<std::vector<std::vector<AttachmentPose>>> DynamicAttachmentPoses;

  std::int32_t ClipCount = 0;  // 0 for a static model

  std::map<std::string, std::int32_t> AttachmentNameDict;  // attachment name -> attachment id
  std::vector<Platform::Vector3> AttachmentBindingPos;     // rest position per attachment id

  // Event name -> (event id, event). Event ids run from 0 over all clips in index order and,
  // within a clip, in event order.
  std::map<std::string, std::pair<std::int32_t, AnimationEvent>> EventDict;
};

}  // namespace VORN::ZQ_AnimationSystem
