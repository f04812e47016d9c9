/*
 * Runs the blob builds of a level one after another, each reading its definitions from the
 * catalogs and resolving names through the same shared data.
 */
#include "Engine/Data/Blobs/LevelBlobs.h"

#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Validators/ValidatorData.h"

namespace VORN::Engine::Data {

void LevelBlobs::BuildBlobData(const BlobSharedData& sharedData, ValidatorData* validators, ExpressionData* expressions) {
  if (validators != nullptr) validators->BuildBlobData(sharedData);
  if (expressions != nullptr) expressions->BuildBlobData(sharedData);
  const CatalogSet empty;
  const CatalogSet& set = sharedData.Catalogs ? *sharedData.Catalogs : empty;
  // The assignment destroys the previous BlobData, so pointers a DataView took from it end here. A
  // catalog that is null keeps the blob of an earlier call.
  if (set.Units != nullptr) UnitInfo = BuildUnitTypeBlob(*set.Units, sharedData);
  if (set.Weapons != nullptr) Weapons = BuildWeaponBlob(*set.Weapons, sharedData);
  if (set.Behaviors != nullptr) Behaviors = BuildBehaviorBlob(*set.Behaviors, sharedData);
  if (set.Abilities != nullptr) Abilities = BuildAbilityBlob(*set.Abilities, sharedData);
}

}  // namespace VORN::Engine::Data
