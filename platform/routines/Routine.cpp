#include "platform/routines/Routine.h"

#include "platform/log/Log.h"

namespace VORN::Platform {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle finished) const noexcept {
  std::coroutine_handle<> continuation = finished.promise().continuation;
  return continuation ? continuation : std::noop_coroutine();
}

std::coroutine_handle<> Routine::NestedAwaiter::await_suspend(Handle parent) noexcept {
  promise_type& child = nested.m_handle.promise();
  child.continuation = parent;
  parent.promise().child = &child;
  return nested.m_handle;  // its first step runs now
}

void Routine::NestedAwaiter::await_resume() {
  if (!nested.m_handle) return;
  promise_type& child = nested.m_handle.promise();
  if (child.continuation) {
    Handle parent = Handle::from_address(child.continuation.address());
    parent.promise().child = nullptr;
  }
  if (child.exception) {
    std::exception_ptr failure = std::exchange(child.exception, nullptr);
    std::rethrow_exception(failure);
  }
}

bool RoutineRunner::StepIfReady(Routine& routine, bool firstStep) {
  if (firstStep) {
    routine.m_handle.resume();
    return true;
  }
  Routine::promise_type* leaf = &routine.m_handle.promise();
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
  Routine::Handle::from_promise(*leaf).resume();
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
  const std::size_t count = m_routines.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (m_routines[i].IsDone()) continue;
    StepIfReady(m_routines[i], /*firstStep=*/false);
    if (m_routines[i].IsDone()) ReportEnd(m_routines[i]);
  }
  std::erase_if(m_routines, [](const Routine& routine) { return routine.IsDone(); });
  m_pumping = false;
}

}  // namespace VORN::Platform
