/*
 * Copies the few unit-type fields that jobs read into a zeroed blob record.
 */
#include "Engine/Data/Blobs/UnitInfoBlob.h"

#include "Engine/Data/Catalogs/UnitTypeData.h"

namespace VORN::Engine::Data {

void UnitInfoBlob::Build(Platform::Ecs::BlobBuilder& /*builder*/, const BlobSharedData& /*sharedData*/,
                         const UnitInfo& unit, UnitInfoBlob& blob, std::int32_t /*id*/) {
  blob.Id = unit.Id;
  // The id is already stored, so a unit without a definition still differs from an empty slot.
  if (unit.Proto == nullptr) return;
  blob.Level = unit.Proto->level();
  blob.HealthBar = unit.Proto->health_bar().type();
  blob.HideUnitStatusBar = unit.Proto->hide_unit_status_bar();
}

}  // namespace VORN::Engine::Data
