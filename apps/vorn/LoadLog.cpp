/*
 * Awaiting inside the try block turns a routine's exception into a stored pointer; success leaves
 * it untouched.
 */
#include "apps/vorn/LoadLog.h"

namespace VORN::App {

Platform::Routine Catching(Platform::Routine inner, std::exception_ptr* failure) {
  try {
    co_await inner;
  } catch (...) {
    *failure = std::current_exception();
  }
}

}  // namespace VORN::App
