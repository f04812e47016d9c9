#pragma once
// TivarBridge: lets compiled job code call ordinary code synchronously through the native
// bridge library, which holds one function pointer (the dispatcher below).
//
// Each payload type T (a plain record) is registered once with a callback; its Handle<T> carries
// the key of T. Job code fills a T, calls the handle and reads the answer from the same record.
// Keys are dense from 0 in first-registration order, process-local, and never stored.
//
// A handle checks before the call that its key was registered for T: a default (zero) handle or
// one of another payload type raises std::invalid_argument instead of running another type's
// callback on the wrong record. The dispatcher itself raises std::out_of_range for a key
// outside the registry. Failures raised by a callback reach the caller of Call. A callback may
// register types, its own included; a replaced callback stays alive until it has returned. Registration and
// calls happen on the main thread (the bridge jobs run synchronously there); nothing is locked,
// and a call allocates nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace VORN::Engine {

class TivarBridge {
 public:
  template <class T>
  using Callback = std::function<void(T& data)>;
  using NativeCallback = std::function<void(void* data)>;

  // What the bridge library passes to the dispatcher: 16 bytes, native byte order.
  struct NativePayload {
    std::int32_t Key;
    std::int32_t Fill;  // written as 0
    void* Data;         // the caller's payload record
  };
  static_assert(sizeof(NativePayload) == 16 && offsetof(NativePayload, Data) == 8);

  using TivarBridgeCallback = void (*)(NativePayload* payload);

  template <class T>
  struct Handle {
    std::int32_t Key = 0;

    // Runs T's callback on `data` and returns after it has returned.
    void Call(T& data) const {
      CheckKey(Key, std::type_index(typeid(T)));
      NativePayload payload{Key, 0, static_cast<void*>(std::addressof(data))};
      Invoke(&payload);
    }
  };

  // Registers (or replaces) T's callback; returns T's handle. Registering again keeps the key.
  template <class T>
  static Handle<T> Register(Callback<T> callback) {
    static_assert(std::is_trivially_copyable_v<T>, "bridge payloads are plain records");
    NativeCallback wrapper = [callback = std::move(callback)](void* data) { callback(*static_cast<T*>(data)); };
    return Handle<T>{RegisterNative(std::type_index(typeid(T)), std::move(wrapper))};
  }

  // The dispatcher the bridge library calls.
  static void TivarBridgeDefaultCallback(NativePayload* payload);

  static std::int32_t RegisteredCount() noexcept;

 private:
  static std::int32_t RegisterNative(std::type_index type, NativeCallback callback);
  static void CheckKey(std::int32_t key, std::type_index type);
  static void Invoke(NativePayload* payload);
};

}  // namespace VORN::Engine
