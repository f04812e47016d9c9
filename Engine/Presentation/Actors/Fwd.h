/*
 * Lets other headers name these types in pointers, references and signatures without including
 * their definitions; the enums state their std::int32_t underlying type, so they can also be held
 * and passed by value.
 */
#pragma once
// Forward declarations of the actor presentation's types.

#include <cstdint>

namespace VORN::Engine::Presentation {

enum class ActorScopeKeyType : std::int32_t;
enum class ActorScopeSourceType : std::int32_t;
enum class AnimationClipKeyDataType : std::int32_t;
enum class ModelActorBaseState : std::int32_t;
struct ActorScopeKey;
struct ActorScopeSource;
class ActorScope;
struct ActorHost;
struct ModelHost;
struct AnimationClipKeyData;
struct AnimationClipKey;
struct AnimationClipValue;
struct ModelActorWalkState;
class ActorNode;
class ActorUnitFacts;
class BaseActorController;
class ModelActorController;
class UnitActorController;

}  // namespace VORN::Engine::Presentation
