#pragma once
// BaseAnimator: the runtime object behind one shown model (a unit of a manager).
//
// An animator is owned by its manager's unit table; callers hold the unit id, never the
// animator, and an animator's life ends when its manager removes it (after Destroy()). The
// creation number a constructor records is informational only: units are found by unit id.
//
// The tint stack maps a label id to (priority, colour). Its effective colour starts at white and
// takes every entry, in the table's enumeration order, whose priority is at least the best seen
// so far (starting from -1): the highest priority wins, the later entry wins a tie, an empty
// table gives white, and a priority below -1 never shows. The table enumerates in insertion
// order, a label added after removals taking the place of the most recently removed one.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "Animation/Managers/SlotOrderedMap.h"
#include "platform/host/HostMath.h"
#include "platform/types/Vector.h"

namespace VORN::ZQ_AnimationSystem {

using Color = Platform::Host::Color;
using Platform::Quaternion;
using Platform::Vector3;

// One entry of the tint stack.
struct TintLabel {
  std::int32_t priority = 0;
  Color color{};
  friend constexpr bool operator==(const TintLabel&, const TintLabel&) = default;
};

// `q` scaled to unit length; the identity rotation for a quaternion of length at most 1e-5 or
// with a component that is not finite, which has no direction to keep.
Quaternion NormalizedRotation(const Quaternion& q);

class BaseAnimator {
 public:
  // Creation number and type go to m_instanceId and UnitType; the unit starts disabled and not
  // playing at `rootPosition`.
  BaseAnimator(std::int32_t instanceId, std::string unitType, Vector3 rootPosition);
  // Creation number and type go to `id` and `type`.
  BaseAnimator(std::int32_t instanceId, std::string unitType);
  virtual ~BaseAnimator() = default;
  BaseAnimator(const BaseAnimator&) = delete;
  BaseAnimator& operator=(const BaseAnimator&) = delete;

  // ---- Fields ----
  // The tint stack and the type names, read only when they change, come first; the fields a
  // frame reads or writes for every unit (the name, the scales, the transform and playback state
  // below) come last, next to the derived animator's own fields of every frame, so that a frame's
  // work on one unit touches few cache lines.
  SlotOrderedMap<std::int32_t, TintLabel> TintColorLabelDict;  // label id -> (priority, colour)
  std::string UnitType;                  // type name, from the constructor with a root position
  std::int32_t id = 0;                   // creation number, from the constructor without one
  std::string type;                      // type name, from the constructor without one
  std::string Name;                      // model name the unit was spawned from
  Vector3 InitialScale{1.0f, 1.0f, 1.0f};  // scale multiplier set at spawn
  Vector3 Scale{1.0f, 1.0f, 1.0f};         // current scale; drawn with InitialScale * Scale per component
  std::int32_t Layer = 0;                // render layer number
  bool Enabled = false;

  // ---- Properties ----
  Vector3 RootPosition() const { return m_rootPosition; }
  void SetRootPosition(Vector3 position) { m_rootPosition = position; }
  Quaternion RootRotation() const { return m_rootRotation; }
  // Stores the rotation normalised (NormalizedRotation).
  void SetRootRotation(const Quaternion& rotation) { m_rootRotation = NormalizedRotation(rotation); }
  bool IsVisibale() const { return m_isVisibale; }
  void SetIsVisibale(bool visible) { m_isVisibale = visible; }
  float ShadowHeight() const { return m_shadowHeight; }
  void SetShadowHeight(float height) { m_shadowHeight = height; }

  // ---- Virtual operations ----
  // Playback speed factor: 1 normal, 0 stands still.
  virtual float Speed() const { return m_speed; }
  virtual void SetSpeed(float speed) { m_speed = speed; }
  virtual bool IsPlaying() const { return m_isPlaying; }
  virtual bool HideShadow() const { return m_hideShadow; }
  virtual void SetHideShadow(bool hide) { m_hideShadow = hide; }
  // Releases what the animator holds; its manager calls it once before dropping the animator.
  virtual void Destroy() = 0;
  virtual std::int32_t GetId() const { return m_instanceId; }
  virtual void Play(const std::string& clipName) = 0;
  virtual void Play(std::int32_t clipId) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual std::int32_t GetClipCount() const = 0;
  virtual void SetEnable(bool enable) = 0;
  // Shows `tintColor` as the model's effective tint.
  virtual void SetTintColor(Color tintColor) = 0;
  // Puts a labelled tint on the stack and returns the effective colour. A present label is
  // replaced, except label 0, which a lower priority than its stored one leaves unchanged.
  virtual Color SetTintColorWithLabel(std::int32_t labelId, std::int32_t priority, Color color);
  // Removes one label (all labels for a negative id) and returns the effective colour.
  virtual Color RemoveTintColorWithLabel(std::int32_t labelId);

  // The tint the stack gives now (see the class comment).
  Color EffectiveTintColor() const;

 protected:
  float m_speed = 1.0f;
  Vector3 m_rootPosition{};
  Quaternion m_rootRotation{0.0f, 0.0f, 0.0f, 1.0f};
  bool m_isPlaying = false;
  bool m_hideShadow = false;
  bool m_isVisibale = true;
  float m_shadowHeight = 0.0f;
  std::int32_t m_instanceId = 0;
};

}  // namespace VORN::ZQ_AnimationSystem
