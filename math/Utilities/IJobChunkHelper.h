/*
 * Turns two type packs into numbered members: handles kept in the helper's base classes, and
 * per-chunk views kept in a DataGroup. The constructor fills the handles from a system;
 * GetDataGroup later reads those handles against one chunk and fills the matching views. A pack
 * cannot generate member names, so the numbered structs are written out once per arity, and small
 * index accessors lead from a pack position to the member with that number. GetTypes gives the
 * same types as query entries, so a query built from it asks for what the handles read.
 */
#pragma once
// IJobChunkHelper: the type handles a chunk job carries, and the per-chunk data group they give.
//
// Built by a system on its thread in each update (it takes the entity handle, then each buffer
// handle, then each component handle, all read-write), stored in the chunk job, and used inside
// the job's per-chunk step: GetDataGroup(chunk) gives the chunk's entity array, its array of each
// component type and its accessor of each buffer type. The group is a view into chunk memory,
// valid for that chunk and that job run only; nothing is allocated.
//
// IJobChunkHelper<ComponentTypes<C1, ...>, BufferTypes<T1, ...>> takes up to nine component
// types and two buffer types; IJobChunkHelper01, 21, 31 and 90 name the arities in use (N
// components, M buffers).
//
// Users link VORN::PlatformEcs.

#include <cstddef>
#include <span>
#include <tuple>
#include <vector>

#include "platform/ecs/ArchetypeChunk.h"
#include "platform/ecs/System.h"

namespace VORN::Engine::Common {

// An empty tag that only carries a pack. Two packs side by side in one template argument list
// could not be told apart, so the components and the buffers are each wrapped, and the partial
// specializations unpack them.
template <class... C>
struct ComponentTypes {};
// The same kind of tag for the buffer pack; BufferTypes<> stands for a helper without buffers.
template <class... B>
struct BufferTypes {};

namespace Detail {

namespace Ecs = VORN::Platform::Ecs;

// Numbered fields, so that each arity's members carry the names Data1, Buffer1, m_dataType1, ...
template <class... C> struct DataFields;
// The empty case lets DataGroup inherit from DataFields even when there are no components, as with
// IJobChunkHelper01.
template <> struct DataFields<> {};
template <class C1> struct DataFields<C1> { std::span<C1> Data1; };
template <class C1, class C2> struct DataFields<C1, C2> { std::span<C1> Data1; std::span<C2> Data2; };
template <class C1, class C2, class C3> struct DataFields<C1, C2, C3> { std::span<C1> Data1; std::span<C2> Data2; std::span<C3> Data3; };
template <class C1, class C2, class C3, class C4>
struct DataFields<C1, C2, C3, C4> { std::span<C1> Data1; std::span<C2> Data2; std::span<C3> Data3; std::span<C4> Data4; };
template <class C1, class C2, class C3, class C4, class C5>
struct DataFields<C1, C2, C3, C4, C5> {
  std::span<C1> Data1; std::span<C2> Data2; std::span<C3> Data3; std::span<C4> Data4; std::span<C5> Data5;
};
// Member numbers follow the order of the type arguments, so swapping two component types in a
// helper's argument list also swaps which DataN holds which.
template <class C1, class C2, class C3, class C4, class C5, class C6>
struct DataFields<C1, C2, C3, C4, C5, C6> {
  std::span<C1> Data1; std::span<C2> Data2; std::span<C3> Data3; std::span<C4> Data4; std::span<C5> Data5; std::span<C6> Data6;
};
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7>
struct DataFields<C1, C2, C3, C4, C5, C6, C7> {
  std::span<C1> Data1; std::span<C2> Data2; std::span<C3> Data3; std::span<C4> Data4; std::span<C5> Data5; std::span<C6> Data6;
  std::span<C7> Data7;
};
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7, class C8>
struct DataFields<C1, C2, C3, C4, C5, C6, C7, C8> {
  std::span<C1> Data1; std::span<C2> Data2; std::span<C3> Data3; std::span<C4> Data4; std::span<C5> Data5; std::span<C6> Data6;
  std::span<C7> Data7; std::span<C8> Data8;
};
// Nine is the largest arity. A tenth component type needs a new specialization here and in
// DataTypeFields, and a new branch in both DataField and DataTypeField; until then the general
// template stays incomplete and the helper does not compile.
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7, class C8, class C9>
struct DataFields<C1, C2, C3, C4, C5, C6, C7, C8, C9> {
  std::span<C1> Data1; std::span<C2> Data2; std::span<C3> Data3; std::span<C4> Data4; std::span<C5> Data5; std::span<C6> Data6;
  std::span<C7> Data7; std::span<C8> Data8; std::span<C9> Data9;
};

// Kept apart from DataFields so that each component count combines with each buffer count without
// a struct for every pair. Three or more buffers hit this incomplete declaration and stop the
// build.
template <class... B> struct BufferFields;
template <> struct BufferFields<> {};
template <class B1> struct BufferFields<B1> { Ecs::BufferAccessor<B1> Buffer1; };
template <class B1, class B2> struct BufferFields<B1, B2> { Ecs::BufferAccessor<B1> Buffer1; Ecs::BufferAccessor<B2> Buffer2; };

// Maps a zero-based pack index to the one-based member: I = 0 gives Data1 and I = 8 gives Data9.
// The result is a reference, so the fill step can assign through it.
template <std::size_t I, class D>
auto& DataField(D& fields) {
  // The branches must be if constexpr: a two-component struct has no Data3, and the members differ
  // in type, so only the chosen branch may be compiled and take part in deducing the return type.
  if constexpr (I == 0) return fields.Data1;
  else if constexpr (I == 1) return fields.Data2;
  else if constexpr (I == 2) return fields.Data3;
  else if constexpr (I == 3) return fields.Data4;
  else if constexpr (I == 4) return fields.Data5;
  else if constexpr (I == 5) return fields.Data6;
  else if constexpr (I == 6) return fields.Data7;
  else if constexpr (I == 7) return fields.Data8;
  else return fields.Data9;
}
// The buffer counterpart of DataField, where I = 0 gives Buffer1 and I = 1 gives Buffer2.
template <std::size_t I, class D>
auto& BufferField(D& fields) {
  // The final branch takes any index other than 0; callers pass indices from index_sequence_for
  // over a pack of at most two buffers, so only 1 gets there.
  if constexpr (I == 0) return fields.Buffer1;
  else return fields.Buffer2;
}

// The handle side of DataFields: m_dataTypeN is the handle from which DataN is filled. The two
// families must keep the same arities and numbering, because FillData uses one index for both.
template <class... C> struct DataTypeFields;
template <> struct DataTypeFields<> {};
template <class C1> struct DataTypeFields<C1> { Ecs::ComponentTypeHandle<C1> m_dataType1; };
template <class C1, class C2> struct DataTypeFields<C1, C2> { Ecs::ComponentTypeHandle<C1> m_dataType1; Ecs::ComponentTypeHandle<C2> m_dataType2; };
template <class C1, class C2, class C3>
struct DataTypeFields<C1, C2, C3> {
  Ecs::ComponentTypeHandle<C1> m_dataType1; Ecs::ComponentTypeHandle<C2> m_dataType2; Ecs::ComponentTypeHandle<C3> m_dataType3;
};
template <class C1, class C2, class C3, class C4>
struct DataTypeFields<C1, C2, C3, C4> {
  Ecs::ComponentTypeHandle<C1> m_dataType1; Ecs::ComponentTypeHandle<C2> m_dataType2; Ecs::ComponentTypeHandle<C3> m_dataType3;
  Ecs::ComponentTypeHandle<C4> m_dataType4;
};
template <class C1, class C2, class C3, class C4, class C5>
struct DataTypeFields<C1, C2, C3, C4, C5> {
  Ecs::ComponentTypeHandle<C1> m_dataType1; Ecs::ComponentTypeHandle<C2> m_dataType2; Ecs::ComponentTypeHandle<C3> m_dataType3;
  Ecs::ComponentTypeHandle<C4> m_dataType4; Ecs::ComponentTypeHandle<C5> m_dataType5;
};
template <class C1, class C2, class C3, class C4, class C5, class C6>
struct DataTypeFields<C1, C2, C3, C4, C5, C6> {
  Ecs::ComponentTypeHandle<C1> m_dataType1; Ecs::ComponentTypeHandle<C2> m_dataType2; Ecs::ComponentTypeHandle<C3> m_dataType3;
  Ecs::ComponentTypeHandle<C4> m_dataType4; Ecs::ComponentTypeHandle<C5> m_dataType5; Ecs::ComponentTypeHandle<C6> m_dataType6;
};
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7>
struct DataTypeFields<C1, C2, C3, C4, C5, C6, C7> {
  Ecs::ComponentTypeHandle<C1> m_dataType1; Ecs::ComponentTypeHandle<C2> m_dataType2; Ecs::ComponentTypeHandle<C3> m_dataType3;
  Ecs::ComponentTypeHandle<C4> m_dataType4; Ecs::ComponentTypeHandle<C5> m_dataType5; Ecs::ComponentTypeHandle<C6> m_dataType6;
  Ecs::ComponentTypeHandle<C7> m_dataType7;
};
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7, class C8>
struct DataTypeFields<C1, C2, C3, C4, C5, C6, C7, C8> {
  Ecs::ComponentTypeHandle<C1> m_dataType1; Ecs::ComponentTypeHandle<C2> m_dataType2; Ecs::ComponentTypeHandle<C3> m_dataType3;
  Ecs::ComponentTypeHandle<C4> m_dataType4; Ecs::ComponentTypeHandle<C5> m_dataType5; Ecs::ComponentTypeHandle<C6> m_dataType6;
  Ecs::ComponentTypeHandle<C7> m_dataType7; Ecs::ComponentTypeHandle<C8> m_dataType8;
};
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7, class C8, class C9>
struct DataTypeFields<C1, C2, C3, C4, C5, C6, C7, C8, C9> {
  Ecs::ComponentTypeHandle<C1> m_dataType1; Ecs::ComponentTypeHandle<C2> m_dataType2; Ecs::ComponentTypeHandle<C3> m_dataType3;
  Ecs::ComponentTypeHandle<C4> m_dataType4; Ecs::ComponentTypeHandle<C5> m_dataType5; Ecs::ComponentTypeHandle<C6> m_dataType6;
  Ecs::ComponentTypeHandle<C7> m_dataType7; Ecs::ComponentTypeHandle<C8> m_dataType8; Ecs::ComponentTypeHandle<C9> m_dataType9;
};

// Pairs with BufferFields in the same way, m_bufferTypeN being the source of BufferN.
template <class... B> struct BufferTypeFields;
template <> struct BufferTypeFields<> {};
template <class B1> struct BufferTypeFields<B1> { Ecs::BufferTypeHandle<B1> m_bufferType1; };
template <class B1, class B2> struct BufferTypeFields<B1, B2> { Ecs::BufferTypeHandle<B1> m_bufferType1; Ecs::BufferTypeHandle<B2> m_bufferType2; };

// Called on a mutable struct when the handles are taken and on a const one when a chunk is read;
// auto& deduces the const in the second case, so one accessor serves both.
template <std::size_t I, class D>
auto& DataTypeField(D& fields) {
  if constexpr (I == 0) return fields.m_dataType1;
  else if constexpr (I == 1) return fields.m_dataType2;
  else if constexpr (I == 2) return fields.m_dataType3;
  else if constexpr (I == 3) return fields.m_dataType4;
  else if constexpr (I == 4) return fields.m_dataType5;
  else if constexpr (I == 5) return fields.m_dataType6;
  else if constexpr (I == 6) return fields.m_dataType7;
  else if constexpr (I == 7) return fields.m_dataType8;
  else return fields.m_dataType9;
}
// As DataTypeField, for the one or two buffer handles.
template <std::size_t I, class D>
auto& BufferTypeField(D& fields) {
  if constexpr (I == 0) return fields.m_bufferType1;
  else return fields.m_bufferType2;
}

// A base without template parameters, listed first, so the entity handle exists in each arity,
// also with no components or buffers.
struct EntityTypeField {
  Ecs::EntityTypeHandle m_entityType;
};
// The elements are const: a job can read the entities through the group but not overwrite them.
struct EntitiesField {
  std::span<const Ecs::Entity> Entites;  // (sic) the chunk's entity array
};

// The comma fold appends in pack order, and an empty pack appends nothing, so callers need no
// special case for BufferTypes<> or ComponentTypes<>.
template <class... T>
void AppendTypes(std::vector<Ecs::ComponentType>& types) {
  (types.push_back(Ecs::ComponentType::ReadWrite<T>()), ...);
}

}  // namespace Detail

// Declared without a body, so arguments other than the two tags, in this order, fail to compile.
template <class Components, class Buffers>
class IJobChunkHelper;

// The handles are inherited rather than held as members, so they can be reached directly on the
// helper as m_entityType, m_dataType1 and so on.
template <class... C, class... B>
class IJobChunkHelper<ComponentTypes<C...>, BufferTypes<B...>> : public Detail::EntityTypeField,
                                                                  public Detail::BufferTypeFields<B...>,
                                                                  public Detail::DataTypeFields<C...> {
 public:
  // Entites, then Data1 ..., then Buffer1 ...
  struct DataGroup : Detail::EntitiesField, Detail::DataFields<C...>, Detail::BufferFields<B...> {};

  // The N + M types, read-write, for building the job's query. The weapon job's helper (three
  // components and one buffer) lists its buffer first; the order never changes what a query matches.
  static std::vector<Platform::Ecs::ComponentType> GetTypes() {
    std::vector<Platform::Ecs::ComponentType> types;
    types.reserve(sizeof...(C) + sizeof...(B));
    // The test looks at the counts alone, so it holds for any helper of this shape:
    // IJobChunkHelper31<C1, C2, C3, T1> lists T1, C1, C2, C3, while IJobChunkHelper21<C1, C2, T1>
    // lists C1, C2, T1.
    if constexpr (sizeof...(C) == 3 && sizeof...(B) == 1) {
      Detail::AppendTypes<B...>(types);
      Detail::AppendTypes<C...>(types);
    } else {
      Detail::AppendTypes<C...>(types);
      Detail::AppendTypes<B...>(types);
    }
    return types;
  }

  // Takes nothing from a system; assign a helper built from one before calling GetDataGroup.
  IJobChunkHelper() = default;
  // Takes the entity handle, then each buffer handle, then each component handle from `system`.
  explicit IJobChunkHelper(const Platform::Ecs::ComponentSystemBase& system) {
    this->m_entityType = system.GetEntityTypeHandle();
    // The index sequence numbers the pack, so that type and field number can be expanded together.
    TakeBuffers(system, std::index_sequence_for<B...>{});
    TakeComponents(system, std::index_sequence_for<C...>{});
  }

  // Changes nothing in the helper, so one copy serves chunk after chunk; each call returns a new
  // group.
  DataGroup GetDataGroup(const Platform::Ecs::ArchetypeChunk& chunk) const {
    // Starts without explicit values; the three steps below assign the entity span and each
    // numbered field, since the index sequences cover both packs in full.
    DataGroup group;
    group.Entites = chunk.GetNativeArray(this->m_entityType);
    FillData(group, chunk, std::index_sequence_for<C...>{});
    FillBuffers(group, chunk, std::index_sequence_for<B...>{});
    return group;
  }

 private:
  template <std::size_t... I>
  void TakeBuffers(const Platform::Ecs::ComponentSystemBase& system, std::index_sequence<I...>) {
    ((Detail::BufferTypeField<I>(static_cast<Detail::BufferTypeFields<B...>&>(*this)) = system.GetBufferTypeHandle<B>(false)), ...);
  }
  // Does the same for the components; passing false asks for write access, in line with the
  // ReadWrite entries of GetTypes.
  template <std::size_t... I>
  void TakeComponents(const Platform::Ecs::ComponentSystemBase& system, std::index_sequence<I...>) {
    ((Detail::DataTypeField<I>(static_cast<Detail::DataTypeFields<C...>&>(*this)) = system.GetComponentTypeHandle<C>(false)), ...);
  }
  template <std::size_t... I>
  void FillData(DataGroup& group, const Platform::Ecs::ArchetypeChunk& chunk, std::index_sequence<I...>) const {
    // The cast selects the base with the component handles; the same index then picks handle and
    // target, so m_dataType2 can only fill Data2.
    const auto& handles = static_cast<const Detail::DataTypeFields<C...>&>(*this);
    ((Detail::DataField<I>(static_cast<Detail::DataFields<C...>&>(group)) = chunk.GetNativeArray(Detail::DataTypeField<I>(handles))), ...);
  }
  template <std::size_t... I>
  void FillBuffers(DataGroup& group, const Platform::Ecs::ArchetypeChunk& chunk, std::index_sequence<I...>) const {
    // With no buffers the fold below is empty, and this reference goes unused.
    const auto& handles = static_cast<const Detail::BufferTypeFields<B...>&>(*this);
    ((Detail::BufferField<I>(static_cast<Detail::BufferFields<B...>&>(group)) = chunk.GetBufferAccessor(Detail::BufferTypeField<I>(handles))), ...);
  }
};

// No component spans here: the group has only Entites and Buffer1. Alias templates cannot be
// overloaded by argument count, hence the counts in the names.
template <class T1>
using IJobChunkHelper01 = IJobChunkHelper<ComponentTypes<>, BufferTypes<T1>>;
template <class C1, class C2, class T1>
using IJobChunkHelper21 = IJobChunkHelper<ComponentTypes<C1, C2>, BufferTypes<T1>>;
// The one alias here whose GetTypes puts the buffer first.
template <class C1, class C2, class C3, class T1>
using IJobChunkHelper31 = IJobChunkHelper<ComponentTypes<C1, C2, C3>, BufferTypes<T1>>;
// Uses the largest component arity the field structs provide.
template <class C1, class C2, class C3, class C4, class C5, class C6, class C7, class C8, class C9>
using IJobChunkHelper90 = IJobChunkHelper<ComponentTypes<C1, C2, C3, C4, C5, C6, C7, C8, C9>, BufferTypes<>>;

}  // namespace VORN::Engine::Common
