#pragma once
// The process-wide registry of component types.
//
// A type is registered the first time any world names it and keeps its index for the life of the
// process. Indices follow the order of first use, which may differ between programs; nothing
// observable depends on them (archetypes and queries are ordered by their own creation, never by
// type index).
//
// Kinds, decided by the type itself:
// - a buffer element declares `static constexpr std::int32_t InternalBufferCapacity`: the number
//   of elements each entity keeps inside its chunk before its buffer moves to the heap;
// - a shared component declares `static constexpr bool IsSharedComponent = true`: every entity
//   that carries it has one value of it, but the value is kept once per group of entities with
//   equal values rather than per entity, and the entities of a group share their chunks (see
//   EntityManager::SetSharedComponentData and EntityQuery::SetSharedComponentFilter). Values are
//   equal when their bytes are, so a shared component must have no padding;
// - an empty struct is a tag: entities carry it, it stores nothing;
// - any other type is a plain component.
// Every kind must be trivially copyable and standard-layout: chunks move values with memcpy.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace VORN::Platform::Ecs {

using TypeIndex = std::int32_t;

enum class TypeKind : std::uint8_t { Component, Tag, Buffer, Shared };

struct TypeInfo {
  TypeKind Kind = TypeKind::Component;
  std::int32_t Size = 0;            // bytes of one value in a chunk (buffers: header and inline elements)
  std::int32_t Alignment = 1;
  std::int32_t ElementSize = 0;     // buffers: bytes of one element; shared components: of the value
  std::int32_t ElementAlignment = 1;
  std::int32_t InlineCapacity = 0;  // buffers: elements stored in the chunk
  std::string Name;                 // readable, for messages
};

// How a buffer's elements sit in a chunk: this header, then its inline elements.
struct BufferHeader {
  std::byte* Heap = nullptr;  // null while the elements fit inline
  std::int32_t Length = 0;
  std::int32_t Capacity = 0;
};
static_assert(sizeof(BufferHeader) == 16);
inline constexpr std::int32_t BufferHeaderSize = 16;

template <class T>
concept BufferElementType = requires {
  { T::InternalBufferCapacity } -> std::convertible_to<std::int32_t>;
};

template <class T>
concept SharedComponentType = requires { requires T::IsSharedComponent; };

template <class T>
concept TagType = std::is_empty_v<T> && !BufferElementType<T>;

template <class T>
concept DataComponentType = !std::is_empty_v<T> && !BufferElementType<T> && !SharedComponentType<T>;

class TypeManager {
 public:
  template <class T>
  static TypeIndex GetTypeIndex() {
    static const TypeIndex index = Register(MakeInfo<T>(), typeid(T));
    return index;
  }

  // The registered description of `index` (stable reference).
  static const TypeInfo& GetInfo(TypeIndex index);
  static std::int32_t TypeCount();

 private:
  template <class T>
  static TypeInfo MakeInfo() {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>,
                  "components, tags and buffer elements are plain records");
    TypeInfo info;
    if constexpr (BufferElementType<T>) {
      static_assert(T::InternalBufferCapacity >= 0, "a negative inline capacity");
      static_assert(alignof(T) <= 16, "buffer elements aligned to more than 16 bytes");
      info.Kind = TypeKind::Buffer;
      info.ElementSize = static_cast<std::int32_t>(sizeof(T));
      info.ElementAlignment = static_cast<std::int32_t>(alignof(T));
      info.InlineCapacity = T::InternalBufferCapacity;
      info.Size = BufferHeaderSize + info.InlineCapacity * info.ElementSize;
      info.Alignment = 16;
    } else if constexpr (SharedComponentType<T>) {
      static_assert(!std::is_empty_v<T>, "a shared component holds a value");
      static_assert(std::has_unique_object_representations_v<T>,
                    "shared component values are compared by their bytes: no padding, no floating point");
      info.Kind = TypeKind::Shared;
      info.ElementSize = static_cast<std::int32_t>(sizeof(T));
      info.ElementAlignment = static_cast<std::int32_t>(alignof(T));
    } else if constexpr (std::is_empty_v<T>) {
      info.Kind = TypeKind::Tag;
    } else {
      static_assert(alignof(T) <= 64, "components aligned to more than 64 bytes");
      info.Kind = TypeKind::Component;
      info.Size = static_cast<std::int32_t>(sizeof(T));
      info.Alignment = static_cast<std::int32_t>(alignof(T));
    }
    return info;
  }

  static TypeIndex Register(TypeInfo info, const std::type_info& type);
};

enum class AccessMode : std::uint8_t { ReadWrite, ReadOnly };

// A component, tag or buffer type together with the access a query or a job asks for.
struct ComponentType {
  TypeIndex Index = -1;
  AccessMode Access = AccessMode::ReadWrite;

  template <class T>
  static ComponentType ReadWrite() {
    return ComponentType{TypeManager::GetTypeIndex<T>(), AccessMode::ReadWrite};
  }
  template <class T>
  static ComponentType ReadOnly() {
    return ComponentType{TypeManager::GetTypeIndex<T>(), AccessMode::ReadOnly};
  }

  friend bool operator==(const ComponentType&, const ComponentType&) = default;
};

}  // namespace VORN::Platform::Ecs
