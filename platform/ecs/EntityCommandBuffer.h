#pragma once
// EntityCommandBuffer: structural changes recorded now and applied later, at a barrier.
//
// Commands are applied in the order they were recorded, once: playing a buffer back a second
// time, or recording into one that was played back, raises EcsInvalidOperationError. The buffer
// is a handle: copies share the same recording, so a producer that keeps a copy past playback
// gets the error instead of silently losing commands.
//
// `CreateEntity` returns a placeholder entity (negative index) that later commands of the same
// buffer may name; playback replaces it with the real entity. Placeholders stored inside
// component values are not rewritten. A command that names an entity which no longer exists at
// playback raises EcsArgumentError naming the command; the commands before it stay applied and
// the rest of the buffer is dropped.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ecs/EntityManager.h"

namespace VORN::Platform::Ecs {

class EntityCommandBuffer {
 public:
  EntityCommandBuffer();

  Entity CreateEntity(EntityArchetype archetype);
  Entity CreateEntity();
  void DestroyEntity(Entity entity);
  template <class T>
  void AddComponent(Entity entity) {
    Record(Op::AddComponent, entity, TypeManager::GetTypeIndex<T>(), nullptr, 0);
  }
  template <class T>
  void AddComponent(Entity entity, const T& value) requires DataComponentType<T> {
    Record(Op::AddComponentData, entity, TypeManager::GetTypeIndex<T>(), &value, sizeof(T));
  }
  template <class T>
  void SetComponent(Entity entity, const T& value) requires DataComponentType<T> {
    Record(Op::SetComponent, entity, TypeManager::GetTypeIndex<T>(), &value, sizeof(T));
  }
  template <class T>
  void RemoveComponent(Entity entity) {
    Record(Op::RemoveComponent, entity, TypeManager::GetTypeIndex<T>(), nullptr, 0);
  }
  // Moves the entity into the group of `value` of shared component T (EntityManager::SetSharedComponentData).
  template <class T>
  void SetSharedComponent(Entity entity, const T& value) requires SharedComponentType<T> {
    Record(Op::SetSharedComponent, entity, TypeManager::GetTypeIndex<T>(), &value, sizeof(T));
  }
  // Adds shared component T when missing, then sets it to `value`.
  template <class T>
  void AddSharedComponent(Entity entity, const T& value) requires SharedComponentType<T> {
    Record(Op::AddSharedComponent, entity, TypeManager::GetTypeIndex<T>(), &value, sizeof(T));
  }
  // Adds an empty buffer of T at playback (keeps an existing one).
  template <class T>
  void AddBuffer(Entity entity) requires BufferElementType<T> {
    Record(Op::AddComponent, entity, TypeManager::GetTypeIndex<T>(), nullptr, 0);
  }
  template <class T>
  void AppendToBuffer(Entity entity, const T& element) requires BufferElementType<T> {
    Record(Op::AppendToBuffer, entity, TypeManager::GetTypeIndex<T>(), &element, sizeof(T));
  }

  std::int32_t CommandCount() const noexcept;
  bool IsPlayedBack() const noexcept;
  void Playback(EntityManager& manager);
  // For a barrier that hands buffers out again: when this handle is the recording's only one
  // and it was played back, empties it (keeping its storage) so that it records as a new buffer
  // would, and returns true. A recording that another copy still holds is left as it is, so that
  // copy still raises on use.
  bool ResetIfUnshared() noexcept;

 private:
  enum class Op : std::uint8_t {
    CreateEntity,
    DestroyEntity,
    AddComponent,
    AddComponentData,
    SetComponent,
    RemoveComponent,
    AppendToBuffer,
    SetSharedComponent,
    AddSharedComponent
  };
  struct Command {
    Op Kind = Op::CreateEntity;
    Entity Target;
    TypeIndex Type = -1;
    EntityArchetype Archetype;
    std::uint32_t DataOffset = 0;
    std::uint32_t DataSize = 0;
  };
  struct State {
    std::vector<Command> Commands;
    std::vector<std::byte> Payload;
    std::int32_t Placeholders = 0;
    bool PlayedBack = false;
    std::vector<Entity> Created;  // playback's real entities by placeholder (scratch)
  };

  void Record(Op kind, Entity entity, TypeIndex type, const void* data, std::size_t size);
  State& Writable();

  std::shared_ptr<State> m_state;
};

}  // namespace VORN::Platform::Ecs
