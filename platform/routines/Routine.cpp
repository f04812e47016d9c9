/*
 * Drives chains of nested coroutines from a flat loop. Awaiting a nested routine links it to its
 * caller and leaves its handle in the root's `next`; a nested routine that ends leaves its
 * caller's handle there instead. A pump polls the wait of the innermost routine only and resumes
 * that one. The links are raw pointers into coroutine frames, so teardown clears them from the
 * inside out.
 */
#include "platform/routines/Routine.h"

#include "platform/log/Log.h"

namespace VORN::Platform {

namespace {

// Needs `continuation` to be set, as it is only for a routine that was awaited.
Routine::promise_type& ParentOf(const Routine::promise_type& child) noexcept {
  return Routine::Handle::from_address(child.continuation.address()).promise();
}

}  // namespace

void Routine::FinalAwaiter::await_suspend(Handle finished) const noexcept {
  promise_type& promise = finished.promise();
  if (promise.continuation) promise.root->next = promise.continuation;  // the awaiting routine goes on
}

void Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
  promise_type& child = nested.m_handle.promise();
  promise_type& caller = parent.promise();
  child.continuation = parent;
  // With A awaiting B and B awaiting C, C takes B's root, which is A, so every level shares A's
  // `next`.
  child.root = caller.root ? caller.root : &caller;
  child.owner = &nested;
  caller.child = &child;
  child.root->next = nested.m_handle;  // its first step runs now, in this step
}

void Routine::NestedAwaiter::await_resume() {
  if (!nested.m_handle) return;
  promise_type& child = nested.m_handle.promise();
  // Without a continuation the routine had already ended when it was awaited, and no link was
  // made.
  if (child.continuation) ParentOf(child).child = nullptr;
  if (child.exception) {
    std::exception_ptr failure = std::exchange(child.exception, nullptr);
    std::rethrow_exception(failure);
  }
}

void Routine::Reset() noexcept {
  if (!m_handle) return;
  // Innermost first, one routine at a time: each frame destroyed owns no live nested routine any
  // more, so a deep chain is not torn down by recursion.
  promise_type* top = &m_handle.promise();
  promise_type* node = top;
  while (node->child) node = node->child;
  while (node != top) {
    promise_type* parent = &ParentOf(*node);
    parent->child = nullptr;
    // Emptied first, or the owner's destructor would destroy this frame a second time.
    node->owner->m_handle = {};
    Handle::from_promise(*node).destroy();
    node = parent;
  }
  m_handle.destroy();
  m_handle = {};
}

// `next` is cleared before each resume, so a step that hands nothing on ends the loop.
void RoutineRunner::RunChain(Routine::promise_type& root, std::coroutine_handle<> step) {
  root.next = step;
  while (std::coroutine_handle<> current = std::exchange(root.next, {})) current.resume();
}

bool RoutineRunner::StepIfReady(Routine& routine, bool firstStep) {
  Routine::promise_type& root = routine.m_handle.promise();
  if (firstStep) {
    RunChain(root, routine.m_handle);
    return true;
  }
  Routine::promise_type* leaf = &root;
  while (leaf->child) leaf = leaf->child;
  const Routine::Wait& wait = leaf->wait;
  switch (wait.kind) {
    case Routine::Wait::Kind::Frame:
      break;
    case Routine::Wait::Kind::Operation:
      if (!wait.isDone(wait.operation)) return false;
      break;
    case Routine::Wait::Kind::Nothing:
      return false;
  }
  RunChain(root, Routine::Handle::from_promise(*leaf));
  return true;
}

void RoutineRunner::ReportEnd(Routine& routine) {
  if (std::exception_ptr failure = routine.Failure()) Log::Exception(failure);
}

void RoutineRunner::Start(Routine routine) {
  if (!routine.IsValid() || routine.IsDone()) return;
  StepIfReady(routine, /*firstStep=*/true);
  if (routine.IsDone()) {
    ReportEnd(routine);
    return;
  }
  m_routines.push_back(std::move(routine));
}

void RoutineRunner::Pump() {
  if (m_pumping) return;  // a step pumping its own runner would resume routines re-entrantly
  m_pumping = true;
  // Fixed before the loop, so routines started by a step wait for the next pump. Such a start can
  // move the vector's storage, hence the fresh indexing after each step.
  const std::size_t count = m_routines.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (m_routines[i].IsDone()) continue;
    StepIfReady(m_routines[i], /*firstStep=*/false);
    if (m_routines[i].IsDone()) ReportEnd(m_routines[i]);
  }
  // Erased only after the loop, which keeps the indices steady; the rest stay in start order.
  std::erase_if(m_routines, [](const Routine& routine) { return routine.IsDone(); });
  m_pumping = false;
}

}  // namespace VORN::Platform
