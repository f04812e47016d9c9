#pragma once
// Runs a load on the scene component that owns what it loads, so the load ends with the component,
// and gives a routine to wait for it from elsewhere (a script's routine handle).

#include <exception>
#include <memory>
#include <string>

#include "platform/log/Log.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

// Starts `load` on `owner`; the returned routine ends once the load has ended (a failure is
// logged after `what`) or the owner has dropped it by being destroyed.
inline Platform::Routine StartComponentLoad(Platform::SceneComponent& owner, Platform::Routine load, std::string what) {
  auto ended = std::make_shared<bool>(false);
  owner.StartRoutine([](Platform::Routine inner, std::string name, std::shared_ptr<bool> done) -> Platform::Routine {
    try {
      co_await inner;
    } catch (const std::exception& failure) {
      Platform::Log::Error(name + ": " + failure.what());
    }
    *done = true;
  }(std::move(load), std::move(what), ended));
  // A destroyed owner drops its routines, and with them their hold on the flag: the waiter is
  // then its only holder.
  return [](std::shared_ptr<bool> done) -> Platform::Routine {
    while (!*done && done.use_count() > 1) co_await Platform::NextFrame{};
  }(std::move(ended));
}

}  // namespace VORN::BrackMoor
