#pragma once
// The base of the kernel and of every shell service, and the one-instance-per-class mechanism.
//
// A service is a component on its own scene object named after its class. TamsoSingleton<T>
// keeps the live instance of T in one class-wide slot: Create finds or makes it, and the slot
// goes back to none when that instance's component is destroyed (a soft restart destroys the
// kernel with its services, and the relaunch makes new ones). Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "platform/log/Log.h"
#include "platform/routines/Routine.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor {

// Progress of an initialisation, 0 to 1.
using ProgressCallback = std::function<void(float)>;

class BaseTamsoSingleton : public Platform::SceneComponent {
 public:
  // The service's initialisation: a routine over several frames that may report its progress.
  virtual Platform::Routine Initialize(ProgressCallback progressCallback) = 0;
  // The service's share of the kernel's weighted loading progress.
  virtual float LoadingWeight() const { return 1.0f; }
  // The class name, which is also the name of the service's object.
  virtual std::string_view ClassName() const = 0;
};

// T names itself with `static constexpr std::string_view Name`.
template <class T>
class TamsoSingleton : public BaseTamsoSingleton {
 public:
  // The live instance or none.
  static T* Instance() noexcept { return s_instance; }

  // The instance of T: the one already set, else one found among the loaded scenes, else a new
  // object named after T (a child of `parent` when given) carrying a new T. When one existed
  // already, logs "<T> has already existed!" as an error and returns it.
  static T* Create(Platform::SceneWorld& world, Platform::SceneObjectId parent = {}) {
    if (s_instance == nullptr) {
      s_instance = world.FindComponent<T>();
      if (s_instance == nullptr) {
        const Platform::SceneObjectId object = world.CreateObject(std::string(T::Name), parent);
        s_instance = &world.AddComponent<T>(object);
        return s_instance;
      }
    }
    Platform::Log::Error(std::string(T::Name) + " has already existed!");
    return s_instance;
  }

  std::string_view ClassName() const override { return T::Name; }

  // Test hook: forgets the slot without destroying anything (the world holding it is gone).
  static void ResetInstanceForTests() noexcept { s_instance = nullptr; }

 protected:
  // Overrides call this first.
  void OnDestroy() override {
    if (s_instance == this) s_instance = nullptr;
  }

 private:
  static inline T* s_instance = nullptr;
};

// A routine that reports 1 and ends: the initialisation of a service that has nothing to load.
Platform::Routine ReportLoaded(ProgressCallback progressCallback);

}  // namespace VORN::BrackMoor
