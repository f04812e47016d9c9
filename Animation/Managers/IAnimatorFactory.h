#pragma once
// IAnimatorFactory<T>: makes the animator of a new unit.

#include <cstdint>
#include <memory>
#include <string>

namespace VORN::ZQ_AnimationSystem {

template <class T>
class IAnimatorFactory {
 public:
  virtual ~IAnimatorFactory() = default;
  // A new animator for a unit of `unitType`; `id` is its creation number. Never null.
  virtual std::unique_ptr<T> CreateAnimator(const std::string& unitType, std::int32_t id) = 0;
};

}  // namespace VORN::ZQ_AnimationSystem
