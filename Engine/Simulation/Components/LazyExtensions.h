#pragma once
// Per-version caches of one entity's component or buffer: a reader (the HUD's unit frames) asks
// with its data version and reads the entity at most once per version.

#include <cstdint>

#include "platform/ecs/ComponentLookup.h"
#include "platform/ecs/DynamicBuffer.h"
#include "platform/ecs/EntityManager.h"

namespace VORN::Engine::Simulation {

template <class T>
struct LazyComponentData {
  std::int32_t Version = 0;
  T Data{};
};

template <class T>
struct LazyDynamicBuffer {
  std::int32_t Version = 0;
  Platform::Ecs::DynamicBuffer<T> Buffer{};
};

// A fresh cache has version 0, so a reader must start its versions at 1 or above.
struct LazyExtensions {
  template <class T>
  static const T& Get(LazyComponentData<T>& lazy, const Platform::Ecs::EntityManager& source, Platform::Ecs::Entity e,
                      std::int32_t version) {
    if (version != lazy.Version) {
      lazy.Data = source.GetComponentData<T>(e);
      lazy.Version = version;
    }
    return lazy.Data;
  }

  template <class T>
  static const T& Get(LazyComponentData<T>& lazy, const Platform::Ecs::ComponentLookup<T>& source, Platform::Ecs::Entity e,
                      std::int32_t version) {
    if (version != lazy.Version) {
      lazy.Data = source[e];
      lazy.Version = version;
    }
    return lazy.Data;
  }

  template <class T>
  static Platform::Ecs::DynamicBuffer<T>& Get(LazyDynamicBuffer<T>& lazy, Platform::Ecs::EntityManager& source,
                                              Platform::Ecs::Entity e, std::int32_t version) {
    if (version != lazy.Version) {
      lazy.Buffer = source.GetBuffer<T>(e, true);
      lazy.Version = version;
    }
    return lazy.Buffer;
  }
};

}  // namespace VORN::Engine::Simulation
