/*
 * Advances tweens by frame time and recycles them once they end. Update walks m_roots and calls
 * Step, which waits out the delay, reads the start value and then moves the tween by its kind;
 * sequences and groups call Step again for their steps. A result of 0 or more means finished with
 * that many seconds to spare, and the caller then runs Complete; a negative one means there is
 * nothing to complete. Ended tweens stay in m_roots until Compact runs with m_updating at 0,
 * because callbacks may end tweens that a loop further up the stack still refers to. Compact hands
 * them to Release, and Create takes them from m_free again.
 */
#include "Animation/Tweening/TweenEngine.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace VORN::Animation::Tweening {

namespace {

// A finite, non-negative number of seconds.
float Seconds(float value) { return value > 0.0f && std::isfinite(value) ? value : 0.0f; }

// share is not clamped: the back and elastic curves go outside 0 to 1, and incremental loops pass
// whole round numbers above 1.
Packed Lerp(const Packed& from, const Packed& to, float share) {
  return {from[0] + (to[0] - from[0]) * share, from[1] + (to[1] - from[1]) * share,
          from[2] + (to[2] - from[2]) * share, from[3] + (to[3] - from[3]) * share};
}

// Frame times summed in float fall short of an exact end by rounding (ten 0.01 s frames make
// less than 0.1 s): an end this close counts as reached, so a tween ends on the frame it should.
constexpr float EndTolerance = 1e-5f;

// The most moves a shake makes, whatever its vibrato and duration ask.
constexpr double MaxShakeSegments = 1 << 20;

}  // namespace

// ---- Tween ----

Tween& Tween::SetEase(Ease ease) noexcept {
  m_ease = ease;
  return *this;
}

Tween& Tween::SetDelay(float seconds) noexcept {
  m_delay = Seconds(seconds);
  return *this;
}

Tween& Tween::SetLoops(std::int32_t loops, LoopType type) noexcept {
  m_loops = loops == 0 ? 1 : loops;
  m_loopType = type;
  return *this;
}

// A tween holds one callback of each sort, so a second call replaces the first.
Tween& Tween::OnComplete(std::function<void()> callback) {
  m_onComplete = std::move(callback);
  return *this;
}

Tween& Tween::OnKill(std::function<void()> callback) {
  m_onKill = std::move(callback);
  return *this;
}

Tween& Tween::Append(Tween& step) {
  if (m_kind != Kind::Sequence && m_kind != Kind::Parallel) {
    throw std::logic_error("Only a sequence or a parallel group takes steps.");
  }
  // m_waited catches a tween whose delay has begun to count: its state is still Waiting, but an
  // update has already advanced it.
  if (&step == this || step.m_engine != m_engine || step.m_adopted || step.m_state != State::Waiting ||
      step.m_waited > 0.0f) {
    throw std::logic_error("A step must be a new tween of the same engine, not yet started or added.");
  }
  // The step stays in m_roots until the next Compact. Until then this flag makes IsLiveRoot reject
  // it, so Update does not step it a second time beside its group.
  step.m_adopted = true;
  m_steps.push_back(&step);
  return *this;
}

// Clearing the functions also destroys whatever they captured. m_engine and m_serial are left
// alone, since Create sets both on the next use.
void Tween::Reset() {
  m_target = nullptr;
  m_kind = Kind::Value;
  m_state = State::Waiting;
  m_paused = false;
  m_adopted = false;
  m_ease = DefaultEase;
  m_loopType = LoopType::Restart;
  m_loops = 1;
  m_duration = m_delay = m_waited = m_elapsed = 0.0f;
  m_from = m_to = Packed{};
  m_get = nullptr;
  m_set = nullptr;
  m_onComplete = nullptr;
  m_onKill = nullptr;
  m_shakeRandom.InitState(0);
  m_shakeSegment = -1;
  m_shakeAngle = 0.0f;
  m_shakePrev = m_shakeNext = Vector2{};
  m_steps.clear();  // keeps its capacity for the next use
  m_current = 0;
}

// ---- Engine: creation ----

TweenEngine::TweenEngine(std::uint32_t seed) : m_random(seed) {}

// Callbacks may refer to objects already gone at teardown, so none runs here.
TweenEngine::~TweenEngine() = default;

Tween& TweenEngine::Create(const void* target, Tween::Kind kind) {
  Tween* tween;
  if (m_free.empty()) {
    // Each tween is its own heap object, so the pointers in m_roots, m_free and m_steps stay valid
    // when m_storage grows.
    tween = m_storage.emplace_back(std::make_unique<Tween>()).get();
  } else {
    tween = m_free.back();
    m_free.pop_back();
  }
  tween->m_engine = this;
  tween->m_serial = ++m_lastSerial;
  tween->m_state = Tween::State::Waiting;
  tween->m_target = target;
  tween->m_kind = kind;
  m_roots.push_back(tween);
  return *tween;
}

Tween& TweenEngine::AddValue(const void* target, std::function<Packed()> get,
                             std::function<void(const Packed&)> set, Packed end, float duration) {
  Tween& tween = Create(target, Tween::Kind::Value);
  tween.m_get = std::move(get);
  tween.m_set = std::move(set);
  tween.m_to = end;
  tween.m_duration = Seconds(duration);
  return tween;
}

Tween& TweenEngine::Shake(const void* target, std::function<Vector3()> get,
                          std::function<void(const Vector3&)> set, float duration, float strength,
                          float vibrato, float randomness, bool fadeOut) {
  Tween& tween = AddValue(
      target, [g = std::move(get)] { return Detail::Pack(g()); },
      [s = std::move(set)](const Packed& p) { s(Detail::Unpack<Vector3>(p)); },
      {std::isfinite(strength) ? strength : 0.0f, Seconds(vibrato), Seconds(randomness), fadeOut ? 1.0f : 0.0f},
      duration);
  tween.m_kind = Tween::Kind::Shake;
  // One draw from the engine's stream seeds the shake's own, so its path depends on the order in
  // which shakes are created and not on how their updates interleave.
  tween.m_shakeRandom.InitState(m_random.NextUInt());
  tween.m_shakeAngle = tween.m_shakeRandom.Range(0.0f, 360.0f);
  return tween;
}

Tween& TweenEngine::Sequence(const void* target) { return Create(target, Tween::Kind::Sequence); }

Tween& TweenEngine::Parallel(const void* target) { return Create(target, Tween::Kind::Parallel); }

// ---- Engine: stepping ----

float TweenEngine::Step(Tween& tween, float dt) {
  if (tween.m_state == Tween::State::Waiting) {
    tween.m_waited += dt;
    if (tween.m_waited < tween.m_delay - EndTolerance) return -1.0f;
    // Time beyond the delay counts towards the motion: with a 0.5 s delay, 0.48 s waited and a
    // 0.05 s frame, the tween starts with 0.03 s. The tolerance can let it start a hair early,
    // hence the floor at 0.
    dt = std::max(tween.m_waited - tween.m_delay, 0.0f);
    tween.m_state = Tween::State::Running;
    // Sequences and groups have no getter and skip this read.
    if (tween.m_get) tween.m_from = tween.m_get();
  }
  switch (tween.m_kind) {
    case Tween::Kind::Value:
      return StepValue(tween, dt);
    case Tween::Kind::Shake:
      return StepShake(tween, dt);
    case Tween::Kind::Sequence:
      while (tween.m_current < tween.m_steps.size()) {
        Tween& step = *tween.m_steps[tween.m_current];
        // Time left by one step goes to the next within the same update: with steps of 0.3 s and
        // 0.5 s, a first frame of 0.4 s ends the first and moves the second by 0.1 s.
        const float left = Step(step, dt);
        if (tween.m_state == Tween::State::Killed || left < 0.0f) return -1.0f;
        Complete(step);
        // The step's callbacks may have killed this sequence and with it the steps still to come.
        // Going on would step those killed tweens and write their values.
        if (tween.m_state == Tween::State::Killed) return -1.0f;
        ++tween.m_current;
        dt = left;
      }
      return dt;
    case Tween::Kind::Parallel: {
      bool allDone = true;
      // Starts at dt, which is what an empty group leaves over. Steps that end in this update with
      // 0.08 s and 0.02 s left bring it down to 0.02.
      float least = dt;
      // Indexing, not iterators: a callback may append to this group.
      for (std::size_t i = 0; i < tween.m_steps.size(); ++i) {
        Tween& step = *tween.m_steps[i];
        if (step.m_state == Tween::State::Completed) continue;
        const float left = Step(step, dt);
        if (tween.m_state == Tween::State::Killed) return -1.0f;
        if (left < 0.0f) {
          allDone = false;
          continue;
        }
        Complete(step);
        if (tween.m_state == Tween::State::Killed) return -1.0f;
        least = std::min(least, left);  // the step that ended last leaves the least time over
      }
      return allDone ? least : -1.0f;
    }
  }
  return -1.0f;
}

float TweenEngine::StepValue(Tween& tween, float dt) {
  const float duration = tween.m_duration;
  // Handled first because the code below divides by the duration.
  if (duration <= 0.0f) {
    tween.m_set(tween.m_to);
    return dt;
  }
  const bool yoyo = tween.m_loopType == LoopType::Yoyo;
  const bool incremental = tween.m_loopType == LoopType::Incremental;
  tween.m_elapsed += dt;
  if (tween.m_loops > 0) {
    const float total = duration * static_cast<float>(tween.m_loops);
    // Writes the end value itself and not an eased one, so rounding cannot leave the tween
    // slightly off. Two rounds of 0.5 s at 1.03 s elapsed end here with 0.03 s left over.
    if (tween.m_elapsed >= total - EndTolerance) {
      tween.m_set(EndOf(tween));
      // The tolerance can end the tween just before total; without the floor the result would be
      // negative and read as still running.
      return std::max(tween.m_elapsed - total, 0.0f);
    }
  } else if (!incremental) {  // an endless incremental tween keeps counting its rounds
    // Endless: fold whole periods away so the clock keeps its precision.
    const float period = yoyo ? 2.0f * duration : duration;
    // A yoyo folds by two rounds so that its direction survives: with a 1 s duration, 3.5 s
    // becomes 1.5 s, still halfway back. Folding by one round would give 0.5 s, halfway forward.
    if (tween.m_elapsed >= period) tween.m_elapsed = std::fmod(tween.m_elapsed, period);
  }
  const float rounds = std::floor(tween.m_elapsed / duration);
  float share = std::min((tween.m_elapsed - rounds * duration) / duration, 1.0f);
  // Odd rounds run backward. Flipping the share before easing retraces the same curve in reverse.
  if (yoyo && std::fmod(rounds, 2.0f) == 1.0f) share = 1.0f - share;
  if (incremental) {
    // The end points move on by the whole change each round: from 0 to 10 at 2.5 rounds, this
    // round runs from 20 to 30 and a linear ease gives 25.
    const Packed from = Lerp(tween.m_from, tween.m_to, rounds);
    tween.m_set(Lerp(from, Lerp(tween.m_from, tween.m_to, rounds + 1.0f), Evaluate(tween.m_ease, share)));
    return -1.0f;
  }
  tween.m_set(Lerp(tween.m_from, tween.m_to, Evaluate(tween.m_ease, share)));
  return -1.0f;
}

Packed TweenEngine::EndOf(const Tween& tween) {
  // An endless tween has a negative count and gets here only through Stop; it then ends as if it
  // played one round.
  const std::int32_t loops = std::max(tween.m_loops, 1);
  // A yoyo of an even number of rounds ends where it started.
  if (tween.m_loopType == LoopType::Yoyo && loops % 2 == 0) return tween.m_from;
  if (tween.m_loopType == LoopType::Incremental) return Lerp(tween.m_from, tween.m_to, static_cast<float>(loops));
  return tween.m_to;
}

float TweenEngine::StepShake(Tween& tween, float dt) {
  const float duration = tween.m_duration;
  tween.m_elapsed += dt;
  // A duration of 0 ends here on the first step, before anything is divided by it.
  if (tween.m_elapsed >= duration - EndTolerance) {
    tween.m_set(tween.m_from);
    return std::max(tween.m_elapsed - duration, 0.0f);
  }
  const float strength = tween.m_to[0];
  const float randomness = tween.m_to[2];
  const bool fadeOut = tween.m_to[3] != 0.0f;
  // Computed and clamped in double, so a huge product cannot overflow the integer. 0.5 s at a
  // vibrato of 10 makes 5 moves; a vibrato of 0 makes one, which stays at the start position
  // because both of its ends are 0.
  const auto segments = static_cast<std::int32_t>(
      std::clamp(std::round(static_cast<double>(duration) * tween.m_to[1]), 1.0, MaxShakeSegments));
  const float segmentLength = duration / static_cast<float>(segments);
  // Rounding in the division can yield segments itself near the end, hence the limit to the last
  // move.
  const auto segment = std::min(segments - 1, static_cast<std::int32_t>(tween.m_elapsed / segmentLength));
  // Waypoint k is where the shake stands at the start of move k: 0 at both ends, otherwise
  // turned from the last one by half a turn plus up to +-randomness degrees.
  while (tween.m_shakeSegment < segment) {
    // A long frame may skip several moves; each still takes its turn and its random draw, so the
    // waypoints are the same at any frame rate.
    ++tween.m_shakeSegment;
    tween.m_shakePrev = tween.m_shakeNext;
    const std::int32_t k = tween.m_shakeSegment + 1;
    if (k >= segments) {
      tween.m_shakeNext = Vector2{};
      continue;
    }
    tween.m_shakeAngle = std::fmod(
        tween.m_shakeAngle + 180.0f + tween.m_shakeRandom.Range(-randomness, randomness), 360.0f);
    // With fadeOut, a strength of 1 and 5 moves, waypoints 1 to 4 lie 0.8, 0.6, 0.4 and 0.2 away.
    const float reach = fadeOut ? strength * (1.0f - static_cast<float>(k) / static_cast<float>(segments)) : strength;
    const double radians = static_cast<double>(tween.m_shakeAngle) * std::numbers::pi / 180.0;
    tween.m_shakeNext = {static_cast<float>(std::cos(radians)) * reach, static_cast<float>(std::sin(radians)) * reach};
  }
  const float share = (tween.m_elapsed - static_cast<float>(segment) * segmentLength) / segmentLength;
  // Travels in a straight line at an even pace between the two waypoints; the tween's ease plays
  // no part.
  const Vector2 offset = tween.m_shakePrev + (tween.m_shakeNext - tween.m_shakePrev) * std::min(share, 1.0f);
  tween.m_set({tween.m_from[0] + offset.x, tween.m_from[1] + offset.y, tween.m_from[2], 0.0f});
  return -1.0f;
}

void TweenEngine::Complete(Tween& tween) {
  // Set before the callbacks run, so a Kill made inside them passes over this tween and OnKill
  // does not run twice.
  tween.m_state = Tween::State::Completed;
  if (tween.m_onComplete) tween.m_onComplete();
  if (tween.m_onKill) tween.m_onKill();
}

void TweenEngine::KillTween(Tween& tween) {
  if (tween.m_state == Tween::State::Completed || tween.m_state == Tween::State::Killed) return;
  // Marked before any callback runs, so a callback that kills the same target again finds this
  // tween already ended. Steps that completed earlier return at the check above and keep quiet.
  tween.m_state = Tween::State::Killed;
  for (std::size_t i = 0; i < tween.m_steps.size(); ++i) KillTween(*tween.m_steps[i]);
  if (tween.m_onKill) tween.m_onKill();
}

void TweenEngine::Update(float deltaTime) {
  if (m_updating > 0) return;  // an update from a callback would step tweens twice in one frame
  const float dt = Seconds(deltaTime);
  ++m_updating;
  // Tweens created by callbacks during this update wait for the next one.
  const std::size_t count = m_roots.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A callback may create tweens and make m_roots reallocate; this refers to the tween and not
    // to the vector's slot, so it stays valid.
    Tween& tween = *m_roots[i];
    if (!IsLiveRoot(tween) || tween.m_paused) continue;
    const float left = Step(tween, dt);
    // A setter or callback may kill the tween while Step still reports time left; completing it
    // then would run OnComplete after OnKill.
    if (left >= 0.0f && tween.m_state != Tween::State::Killed) Complete(tween);
  }
  --m_updating;
  Compact();
}

// ---- Engine: control ----

std::size_t TweenEngine::Kill(const void* target) { return KillRoots(target, false); }

std::size_t TweenEngine::KillAll() { return KillRoots(nullptr, true); }

// The null target from KillAll is ignored because all is set. Kill(nullptr) is different: it
// matches just the tweens created with a null key.
std::size_t TweenEngine::KillRoots(const void* target, bool all) {
  std::size_t killed = 0;
  ++m_updating;
  // Tweens that the stopped ones' callbacks create are new: this call leaves them running.
  const std::size_t count = m_roots.size();
  for (std::size_t i = 0; i < count; ++i) {
    Tween& tween = *m_roots[i];
    if (!IsLiveRoot(tween) || (!all && tween.m_target != target)) continue;
    KillTween(tween);
    ++killed;
  }
  --m_updating;
  // A kill made inside a callback leaves the clean-up to the outermost call, which may still be
  // using the tweens that Release would reset.
  if (m_updating == 0) Compact();
  return killed;
}

std::size_t TweenEngine::TogglePause(const void* target) {
  std::size_t changed = 0;
  for (Tween* tween : m_roots) {
    if (!IsLiveRoot(*tween) || tween->m_target != target) continue;
    // Each tween flips by itself, so a target with one paused and one running tween has them swap.
    tween->m_paused = !tween->m_paused;
    ++changed;
  }
  return changed;
}

std::size_t TweenEngine::ResumeAll() {
  std::size_t resumed = 0;
  for (Tween* tween : m_roots) {
    if (tween->m_paused) {
      tween->m_paused = false;
      ++resumed;
    }
  }
  return resumed;
}

Tween* TweenEngine::Find(const void* target, std::uint64_t serial) noexcept {
  for (Tween* tween : m_roots)
    if (IsLiveRoot(*tween) && tween->m_target == target && tween->m_serial == serial) return tween;
  return nullptr;
}

void TweenEngine::Stop(Tween& tween, bool jumpToEnd) {
  if (!IsLiveRoot(tween)) return;
  ++m_updating;
  // A value tween that has not started yet never read its start: its end is its own end value.
  if (jumpToEnd && tween.m_kind == Tween::Kind::Value && tween.m_set) {
    tween.m_set(tween.m_state == Tween::State::Waiting ? tween.m_to : EndOf(tween));
    Complete(tween);
  } else {
    // Shakes, sequences and groups come here even with jumpToEnd, so they stop where they stand
    // and only OnKill runs.
    KillTween(tween);
  }
  --m_updating;
  if (m_updating == 0) Compact();
}

// The size of m_roots would be too high: ended tweens and adopted steps stay in it until Compact.
std::size_t TweenEngine::Count() const noexcept {
  return static_cast<std::size_t>(
      std::count_if(m_roots.begin(), m_roots.end(), [](const Tween* tween) { return IsLiveRoot(*tween); }));
}

std::size_t TweenEngine::PlayingCount() const noexcept {
  return static_cast<std::size_t>(std::count_if(m_roots.begin(), m_roots.end(), [](const Tween* tween) {
    return IsLiveRoot(*tween) && !tween->m_paused;
  }));
}

bool TweenEngine::IsLiveRoot(const Tween& tween) noexcept {
  return !tween.m_adopted && tween.m_state != Tween::State::Completed && tween.m_state != Tween::State::Killed &&
         tween.m_state != Tween::State::Free;
}

// ---- Engine: storage ----

void TweenEngine::Release(Tween& tween) {
  // Steps go first, because Reset empties the list that names them.
  for (Tween* step : tween.m_steps) Release(*step);
  tween.Reset();
  // Must follow Reset, which sets the state to Waiting.
  tween.m_state = Tween::State::Free;
  m_free.push_back(&tween);
}

void TweenEngine::Compact() {
  // Keeps the order of the remaining roots, which is their update order. Release clears m_adopted
  // on a group's steps, so a step met later in the pass is known by its Free state alone.
  std::erase_if(m_roots, [this](Tween* tween) {
    // A step belongs to its group; a step whose group ended earlier in this pass is already free.
    if (tween->m_adopted || tween->m_state == Tween::State::Free) return true;
    if (tween->m_state != Tween::State::Completed && tween->m_state != Tween::State::Killed) return false;
    Release(*tween);
    return true;
  });
}

}  // namespace VORN::Animation::Tweening
