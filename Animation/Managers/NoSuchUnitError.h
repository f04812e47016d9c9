#pragma once
// NoSuchUnitError: a per-unit operation got a unit id that its manager did not hand out or has
// removed. The operation changed nothing.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace VORN::ZQ_AnimationSystem {

class NoSuchUnitError : public std::out_of_range {
 public:
  explicit NoSuchUnitError(std::int32_t unitId)
      : std::out_of_range("No such unit: " + std::to_string(unitId)), m_unitId(unitId) {}
  std::int32_t UnitId() const { return m_unitId; }

 private:
  std::int32_t m_unitId;
};

}  // namespace VORN::ZQ_AnimationSystem
