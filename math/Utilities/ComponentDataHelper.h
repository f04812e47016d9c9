#pragma once
// ComponentDataHelper: runs main-thread system code once per chunk of a query.
//
// ComponentDataHelper<ComponentTypes<C1, ...>, BufferTypes<T1, ...>> lists its types for
// building the query (GetTypes: the components in parameter order, then the buffers) and
// ForEachChunk calls a callback with each chunk's entity array, component arrays and buffer
// accessors, in that order, all read-write. The only allocation is the chunk list, released
// before ForEachChunk returns, also when the callback raises; the error then reaches the caller
// and later chunks are not visited. ComponentDataHelper10, 11, 21, 30, 61, 70, 71 and 80 name
// the arities in use (N components, M buffers).
//
// Users link VORN::PlatformEcs.

#include <functional>
#include <span>
#include <vector>

#include "math/Utilities/IJobChunkHelper.h"
#include "platform/ecs/EntityQuery.h"
#include "platform/ecs/System.h"

namespace VORN::Engine::Common {

template <class Components, class Buffers>
class ComponentDataHelper;

template <class... C, class... B>
class ComponentDataHelper<ComponentTypes<C...>, BufferTypes<B...>> {
 public:
  // (entities, c1, c2, ..., b1, ...) of one chunk.
  using Callback = std::function<void(std::span<const Platform::Ecs::Entity>, std::span<C>..., Platform::Ecs::BufferAccessor<B>...)>;

  static std::vector<Platform::Ecs::ComponentType> GetTypes() {
    std::vector<Platform::Ecs::ComponentType> types;
    types.reserve(sizeof...(C) + sizeof...(B));
    Detail::AppendTypes<C...>(types);
    Detail::AppendTypes<B...>(types);
    return types;
  }

  // Calls `callback` once per chunk of `query`, in query order.
  static void ForEachChunk(const Platform::Ecs::ComponentSystemBase& system, const Platform::Ecs::EntityQuery& query,
                           const Callback& callback) {
    const auto chunks = query.Chunks();
    const Platform::Ecs::EntityTypeHandle entityType = system.GetEntityTypeHandle();
    const std::tuple<Platform::Ecs::ComponentTypeHandle<C>...> componentTypes{system.GetComponentTypeHandle<C>(false)...};
    const std::tuple<Platform::Ecs::BufferTypeHandle<B>...> bufferTypes{system.GetBufferTypeHandle<B>(false)...};
    for (const Platform::Ecs::ArchetypeChunk& chunk : chunks) {
      std::apply(
          [&](const auto&... components) {
            std::apply([&](const auto&... buffers) {
              callback(chunk.GetNativeArray(entityType), chunk.GetNativeArray(components)..., chunk.GetBufferAccessor(buffers)...);
            }, bufferTypes);
          },
          componentTypes);
    }
  }
};

template <class C1>
using ComponentDataHelper10 = ComponentDataHelper<ComponentTypes<C1>, BufferTypes<>>;
template <class C1, class T1>
using ComponentDataHelper11 = ComponentDataHelper<ComponentTypes<C1>, BufferTypes<T1>>;
template <class C1, class C2, class T1>
using ComponentDataHelper21 = ComponentDataHelper<ComponentTypes<C1, C2>, BufferTypes<T1>>;
template <class C1, class C2, class C3>
using ComponentDataHelper30 = ComponentDataHelper<ComponentTypes<C1, C2, C3>, BufferTypes<>>;
template <class C1, class C2, class C3, class C4, class C5, class C6, class T1>
using ComponentDataHelper61 = ComponentDataHelper<ComponentTypes<C1, C2, C3, C4, C5, C6>, BufferTypes<T1>>;
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7>
using ComponentDataHelper70 = ComponentDataHelper<ComponentTypes<C1, C2, C3, C4, C5, C6, C7>, BufferTypes<>>;
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7, class T1>
using ComponentDataHelper71 = ComponentDataHelper<ComponentTypes<C1, C2, C3, C4, C5, C6, C7>, BufferTypes<T1>>;
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7, class C8>
using ComponentDataHelper80 = ComponentDataHelper<ComponentTypes<C1, C2, C3, C4, C5, C6, C7, C8>, BufferTypes<>>;

}  // namespace VORN::Engine::Common
