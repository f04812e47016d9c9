#pragma once
// The running level's world as the app's store sees it once the level opened a store of its own.
//
// The level host owns the one object behind the handle and drops it when it disposes the world,
// so whoever holds the handle (weakly) can tell a level that ended from one that runs. Main
// thread only.

#include <string>

namespace VORN::Engine::QVBridge {

class CustomIapWorld {
 public:
  virtual ~CustomIapWorld() = default;
  // The store confirmed a purchase of the level's product `productId`: the level's script hears
  // it at the next tick.
  virtual void EnqueueOnCustomIapSucceeded(const std::string& productId) = 0;
};

}  // namespace VORN::Engine::QVBridge
