#include "math/Utilities/TivarBridge.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bridge/BridgeLibrary.h"

namespace VORN::Engine {
namespace {

// Callbacks are shared so that a running one stays alive while it re-registers its own type (or
// registers new types, which may move the list): the dispatcher holds its own reference until
// the callback returns. Taking that reference allocates nothing.
struct Entry {
  std::type_index type;
  std::shared_ptr<const TivarBridge::NativeCallback> callback;
};

struct Registry {
  std::vector<Entry> callbacks;  // indexed by key
  TivarBridge::TivarBridgeCallback callback = &TivarBridge::TivarBridgeDefaultCallback;

  Registry() {
    Platform::BridgeLibrary::Register(
        [](void* payload) { TivarBridge::TivarBridgeDefaultCallback(static_cast<TivarBridge::NativePayload*>(payload)); });
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

std::int32_t TivarBridge::RegisterNative(std::type_index type, NativeCallback callback) {
  Registry& registry = TheRegistry();
  for (std::size_t key = 0; key < registry.callbacks.size(); ++key) {
    if (registry.callbacks[key].type == type) {
      registry.callbacks[key].callback = std::make_shared<const NativeCallback>(std::move(callback));
      return static_cast<std::int32_t>(key);
    }
  }
  registry.callbacks.push_back({type, std::make_shared<const NativeCallback>(std::move(callback))});
  return static_cast<std::int32_t>(registry.callbacks.size() - 1);
}

void TivarBridge::CheckKey(std::int32_t key, std::type_index type) {
  const Registry& registry = TheRegistry();
  if (key < 0 || static_cast<std::size_t>(key) >= registry.callbacks.size() ||
      registry.callbacks[static_cast<std::size_t>(key)].type != type) {
    throw std::invalid_argument("Bridge handle key " + std::to_string(key) + " was not registered for this payload type.");
  }
}

void TivarBridge::Invoke(NativePayload* payload) {
  TheRegistry();  // registers the dispatcher with the library on first use
  Platform::BridgeLibrary::Invoke(payload);
}

void TivarBridge::TivarBridgeDefaultCallback(NativePayload* payload) {
  Registry& registry = TheRegistry();
  const std::int32_t key = payload->Key;
  if (key < 0 || static_cast<std::size_t>(key) >= registry.callbacks.size()) {
    throw std::out_of_range("Bridge key " + std::to_string(key) + " is out of range [0, " +
                            std::to_string(registry.callbacks.size()) + ")");
  }
  const std::shared_ptr<const NativeCallback> callback = registry.callbacks[static_cast<std::size_t>(key)].callback;
  (*callback)(payload->Data);
}

std::int32_t TivarBridge::RegisteredCount() noexcept {
  return static_cast<std::int32_t>(TheRegistry().callbacks.size());
}

}  // namespace VORN::Engine
