/*
 * Keeps one atomic function pointer, so Register and Invoke may run on different threads without a
 * lock.
 */
#include "platform/bridge/BridgeLibrary.h"

#include <atomic>
#include <stdexcept>

namespace VORN::Platform::BridgeLibrary {
namespace {
std::atomic<Function> g_function{nullptr};
}

void Register(Function function) noexcept { g_function.store(function, std::memory_order_release); }

void Invoke(void* payload) {
  // Acquire pairs with Register's release, so writes made before registering are visible to the
  // called function.
  Function function = g_function.load(std::memory_order_acquire);
  if (!function) throw std::logic_error("no bridge function is registered");
  function(payload);
}

}  // namespace VORN::Platform::BridgeLibrary
