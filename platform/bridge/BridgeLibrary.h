#pragma once
// The native bridge through which compiled job code calls back into ordinary code. It keeps one
// registered function and, on Invoke, calls it with the caller's payload pointer on the calling
// thread before returning. Nothing else: the payload is neither read nor copied.

namespace VORN::Platform::BridgeLibrary {

using Function = void (*)(void* payload);

// Replaces the registered function.
void Register(Function function) noexcept;
// Calls the registered function with `payload`; a failure it raises reaches the caller. Raises
// std::logic_error when nothing is registered.
void Invoke(void* payload);

}  // namespace VORN::Platform::BridgeLibrary
