#pragma once
// The blob record of one unit type; slots without a unit type are all zero, so Id 0 marks them.

#include <cstdint>
#include <type_traits>

#include "platform/ecs/Blob.h"

namespace VORN::Engine::Data {

class UnitInfo;
struct BlobSharedData;

struct UnitInfoBlob {
  std::int32_t Id;
  std::int32_t Level;
  std::int32_t HealthBar;  // Unit.HealthBarOption.HealthBarType; DEFAULT without a health bar
  bool HideUnitStatusBar;

  static void Build(Platform::Ecs::BlobBuilder& builder, const BlobSharedData& sharedData, const UnitInfo& unit,
                    UnitInfoBlob& blob, std::int32_t id);
};
static_assert(std::is_trivially_copyable_v<UnitInfoBlob> && std::is_standard_layout_v<UnitInfoBlob>);

}  // namespace VORN::Engine::Data
