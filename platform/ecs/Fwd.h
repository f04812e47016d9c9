/*
 * Lets a header name these types in pointers, references and function declarations without
 * including their definitions; code that needs a size or a member must include the defining
 * header.
 */
#pragma once
// Forward declarations of the entity-component system's public types.

#include <cstdint>

namespace VORN::Platform::Ecs {

struct Entity;
struct ComponentType;
class EntityArchetype;
class EntityManager;
class EntityQuery;
class ArchetypeChunk;
class EntityTypeHandle;
// Template parameters here must match the definition's, and a default argument may appear in only
// one of the two.
template <class T> class ComponentTypeHandle;
template <class T> class BufferTypeHandle;
template <class T> class BufferAccessor;
template <class T> class DynamicBuffer;
template <class T> class ComponentLookup;
template <class T> class BufferLookup;
class EntityCommandBuffer;
struct JobHandle;
class ComponentSystemBase;
class ComponentSystem;
class JobComponentSystem;
class ComponentSystemGroup;
class EntityCommandBufferSystem;
// EntityManager has a member function of this name, so inside that class the type is written
// Ecs::World.
class World;
template <class T> struct BlobArray;
struct BlobString;
class BlobBuilder;
template <class T> class BlobAssetReference;

}  // namespace VORN::Platform::Ecs
