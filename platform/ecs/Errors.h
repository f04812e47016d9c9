#pragma once
// The errors the entity-component system raises. Every misuse it can detect (a dead entity, a
// missing component, a lookup or buffer used after a structural change, a command buffer played
// twice) raises one of these with a message naming the case; none of them is undefined behaviour.

#include <stdexcept>
#include <string>

namespace VORN::Platform::Ecs {

// An argument names something that is not there: a dead entity, a component the entity lacks.
class EcsArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// An operation is not allowed in the current state: a stale lookup, a write through a read-only
// view, a command buffer that was already played back, a disposed world.
class EcsInvalidOperationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace VORN::Platform::Ecs
