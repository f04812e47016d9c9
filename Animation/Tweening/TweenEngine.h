#pragma once
// TweenEngine: the presentation's tweens. A tween drives one value (a float, Vector2, Vector3 or
// colour) from the value it reads when it starts to an end value, through a getter and a setter
// made once at creation, under an easing curve. Sequences run their steps one after another and
// parallel groups run theirs together; both are tweens themselves. Every tween carries a target
// key (any object's address, never dereferenced) by which it is stopped or paused.
//
// Time: tweens advance only by the seconds given to Update (the host passes the rendered frame's
// time, so they keep running while the game is paused). A tween's start value is read on the
// update its delay ends, so tweens created in one frame chain naturally.
//
// Callbacks: "at end" (OnComplete) runs when a tween completes; "when stopped" (OnKill) runs when
// it ends for any reason, by completing (after OnComplete) or by Kill. Callbacks may create,
// kill and pause tweens, their own included: a tween created in a callback starts on the next
// Update, and a tween killed while another one's step runs is removed after that step.
//
// Ownership: the engine owns every tween. A Tween& returned by a creating call stays valid until
// the tween ends; configure it right after creating it. Targets must outlive their tweens: stop
// them (Kill) before destroying what the setters write. Roots update in creation order; the
// children of a group in the order they were added. Main thread only.
//
// Storage: ended tweens go back to a pool and are reused, so a steady set of tweens updates
// without touching the heap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Animation/Tweening/Ease.h"
#include "platform/geometry/PresentationRandom.h"
#include "platform/host/HostMath.h"

namespace VORN::Animation::Tweening {

using Platform::Vector2;
using Platform::Vector3;
using Platform::Host::Color;

// Up to four floats: x, y, z, w or r, g, b, a.
using Packed = std::array<float, 4>;

namespace Detail {
inline Packed Pack(float v) { return {v, 0.0f, 0.0f, 0.0f}; }
inline Packed Pack(Vector2 v) { return {v.x, v.y, 0.0f, 0.0f}; }
inline Packed Pack(Vector3 v) { return {v.x, v.y, v.z, 0.0f}; }
inline Packed Pack(Color v) { return {v.r, v.g, v.b, v.a}; }
template <class T>
T Unpack(const Packed& p);
template <>
inline float Unpack<float>(const Packed& p) { return p[0]; }
template <>
inline Vector2 Unpack<Vector2>(const Packed& p) { return {p[0], p[1]}; }
template <>
inline Vector3 Unpack<Vector3>(const Packed& p) { return {p[0], p[1], p[2]}; }
template <>
inline Color Unpack<Color>(const Packed& p) { return {p[0], p[1], p[2], p[3]}; }
}  // namespace Detail

enum class LoopType {
  Restart,      // each round starts again from the start value
  Yoyo,         // rounds alternate forward and back
  Incremental,  // each round starts where the last ended, moving on by the same change
};

class TweenEngine;

// One tween: a value, a shake, a sequence or a parallel group.
class Tween {
 public:
  enum class Kind { Value, Shake, Sequence, Parallel };

  // ---- Configuration (right after creation) ----
  Tween& SetEase(Ease ease) noexcept;
  // Seconds to wait before starting; negative counts as 0.
  Tween& SetDelay(float seconds) noexcept;
  // Rounds to play (0 counts as 1); a negative count repeats without end (the tween never
  // completes). Loops apply to value tweens; sequences, groups and shakes play once.
  Tween& SetLoops(std::int32_t loops, LoopType type = LoopType::Restart) noexcept;
  Tween& OnComplete(std::function<void()> callback);
  Tween& OnKill(std::function<void()> callback);
  // Sequences only: `step` runs after every earlier step. Groups only: `step` runs alongside
  // the others. `step` must be a tween just created on the same engine and not yet started nor
  // added anywhere; it leaves the roots and belongs to this tween.
  Tween& Append(Tween& step);
  Tween& Join(Tween& step) { return Append(step); }

  // ---- State ----
  const void* Target() const noexcept { return m_target; }
  Kind GetKind() const noexcept { return m_kind; }
  bool IsPaused() const noexcept { return m_paused; }
  // The end value (the start value is read when the tween starts).
  const Packed& EndValue() const noexcept { return m_to; }
  float Duration() const noexcept { return m_duration; }
  float Delay() const noexcept { return m_delay; }
  Ease GetEase() const noexcept { return m_ease; }
  std::int32_t Loops() const noexcept { return m_loops; }
  LoopType GetLoopType() const noexcept { return m_loopType; }
  // Unique per tween an engine creates (from 1): a handle kept past the tween's end tells it
  // apart from a later tween in the same storage.
  std::uint64_t Serial() const noexcept { return m_serial; }

 private:
  friend class TweenEngine;
  enum class State : std::uint8_t { Waiting, Running, Completed, Killed, Free };

  void Reset();

  TweenEngine* m_engine = nullptr;
  std::uint64_t m_serial = 0;
  const void* m_target = nullptr;
  Kind m_kind = Kind::Value;
  State m_state = State::Waiting;
  bool m_paused = false;
  bool m_adopted = false;  // a step of a sequence or group, not a root
  Ease m_ease = DefaultEase;
  LoopType m_loopType = LoopType::Restart;
  std::int32_t m_loops = 1;
  float m_duration = 0.0f;
  float m_delay = 0.0f;
  float m_waited = 0.0f;   // seconds of delay gone by
  float m_elapsed = 0.0f;  // seconds since the delay ended
  Packed m_from{};
  Packed m_to{};
  std::function<Packed()> m_get;
  std::function<void(const Packed&)> m_set;
  std::function<void()> m_onComplete;
  std::function<void()> m_onKill;
  // Shakes: strength, vibrato and randomness in m_to[0..2]; fade-out in m_to[3] != 0.
  Platform::Geometry::PresentationRandom m_shakeRandom;  // its own stream, so update order never matters
  std::int32_t m_shakeSegment = -1;
  float m_shakeAngle = 0.0f;
  Vector2 m_shakePrev{};
  Vector2 m_shakeNext{};
  // Groups: steps in order; a sequence's current step.
  std::vector<Tween*> m_steps;
  std::size_t m_current = 0;
};

class TweenEngine {
 public:
  // `seed` starts the shakes' random stream (a presentation stream, never the simulation's).
  explicit TweenEngine(std::uint32_t seed = 0x5EEDu);
  ~TweenEngine();
  TweenEngine(const TweenEngine&) = delete;
  TweenEngine& operator=(const TweenEngine&) = delete;

  // ---- Creation ----
  // Tweens the value `get` reads to `end` over `duration` seconds (0 or less: in one step on the
  // first update), writing it through `set`. `get` returns a T; `set` takes one.
  template <class T, class Get, class Set>
  Tween& To(const void* target, Get get, Set set, T end, float duration) {
    return AddValue(
        target, [g = std::move(get)] { return Detail::Pack(static_cast<T>(g())); },
        [s = std::move(set)](const Packed& p) { s(Detail::Unpack<T>(p)); }, Detail::Pack(end), duration);
  }
  // A random shake of a position in its x-y plane around the position read when it starts, back
  // to that position at the end: `vibrato` moves per second, each up to `strength` units away and
  // turned from the last by 180 degrees plus up to +-`randomness` degrees, shrinking to 0 towards
  // the end when `fadeOut`. Values are never snapped to whole numbers.
  Tween& Shake(const void* target, std::function<Vector3()> get, std::function<void(const Vector3&)> set,
               float duration, float strength, float vibrato = 10.0f, float randomness = 90.0f,
               bool fadeOut = true);
  // An empty sequence or group; add steps with Append or Join. An empty one completes on its
  // first update.
  Tween& Sequence(const void* target);
  Tween& Parallel(const void* target);

  // ---- Control ----
  // Advances every unpaused tween by `deltaTime` seconds (negative, infinite or NaN counts as 0).
  void Update(float deltaTime);
  // Stops every tween whose target is `target` where it stands, without completing it; their
  // OnKill callbacks (and those of their unfinished steps, steps first) run now. Returns how
  // many tweens stopped.
  std::size_t Kill(const void* target);
  std::size_t KillAll();
  // Pauses the running tweens of `target`, or resumes them when paused; returns how many changed.
  // Here and in Kill, the steps of a sequence or group go with it: only its own target counts.
  std::size_t TogglePause(const void* target);
  // Resumes every paused tween; returns how many.
  std::size_t ResumeAll();
  // The running (or waiting, or paused) root tween of `target` with that serial; null once it
  // has ended.
  Tween* Find(const void* target, std::uint64_t serial) noexcept;
  // Stops one root tween: where it stands (as Kill), or first set to its end value and then
  // completed (its OnComplete and OnKill run).
  void Stop(Tween& tween, bool jumpToEnd);

  // ---- Queries ----
  // Tweens not yet ended (roots: a sequence counts once), paused ones included.
  std::size_t Count() const noexcept;
  // The same without the paused ones.
  std::size_t PlayingCount() const noexcept;

 private:
  friend class Tween;
  Tween& AddValue(const void* target, std::function<Packed()> get, std::function<void(const Packed&)> set,
                  Packed end, float duration);
  Tween& Create(const void* target, Tween::Kind kind);
  // Advances `tween` by `dt`; the seconds left over once it completes, or a negative value while
  // it runs (or when it was killed meanwhile).
  float Step(Tween& tween, float dt);
  float StepValue(Tween& tween, float dt);
  float StepShake(Tween& tween, float dt);
  // Where a value tween lands after all its rounds.
  static Packed EndOf(const Tween& tween);
  void Complete(Tween& tween);
  void KillTween(Tween& tween);
  void Release(Tween& tween);
  void Compact();
  std::size_t KillRoots(const void* target, bool all);
  // Not a step of a group and not ended.
  static bool IsLiveRoot(const Tween& tween) noexcept;

  std::vector<std::unique_ptr<Tween>> m_storage;
  std::vector<Tween*> m_free;
  std::vector<Tween*> m_roots;
  std::uint64_t m_lastSerial = 0;
  int m_updating = 0;       // depth of running updates and kills
  Platform::Geometry::PresentationRandom m_random;  // seeds each shake's stream
};

}  // namespace VORN::Animation::Tweening
