#include "Engine/Data/Catalogs/UpgradeData.h"

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Platform::Log;

bool UpgradeInfo::Validate(const CatalogSet& sharedData) {
  const EffectData& effects = CatalogOrEmpty(sharedData.Effects);
  bool result = true;
  for (const pb::EffectModification& entry : Proto->effect_modifications()) {
    std::string error;
    EffectBase* effect = nullptr;
    if (!effects.ResolveEffect(entry.effect(), effect, *this, error)) {
      Log::Error(error);
      result = false;
      continue;
    }
    try {
      if (!entry.has_modification()) throw EffectUpgradeError("The effect modification holds no modification.");
      const pb::Modification& modification = entry.modification();
      const std::vector<std::string> path(modification.path().begin(), modification.path().end());
      EffectUpgrade upgrade = EffectUpgrade::Build(PathSpan::From(path), modification.type(), modification.value());
      EffectUpgrades.insert_or_assign(effect->EffectId, std::move(upgrade));
    } catch (const EffectUpgradeError& failure) {
      Log::Exception(failure);
      Log::Error("Failed to process an effect modification for upgrade \"" + Name + "\".");
      result = false;
    }
  }
  return result;
}

bool MoverInfo::Validate(const CatalogSet& /*sharedData*/) {
  if (Proto->oneof_motion_type_case() != pb::Mover::kBallistic) return true;
  if (Proto->ballistic().flight_time() > 0 || Proto->ballistic().speed() > 0) return true;
  Log::Error("Ballistic mover \"" + Name + "\" have 0 flight time and speed. One of the two must be positive.");
  return false;
}

DataUpgradeInfo* DataUpgradeData::GetDataUpgrade(std::string_view name) const {
  if (Exists(name)) return DataDic.find(name)->second.get();
  Log::Error("Upgrade Data Error: Invalid name <" + std::string(name) + "> to get upgrade.");
  return nullptr;
}

std::int32_t DataUpgradeData::GetDataUpgradeId(std::string_view name) const {
  DataUpgradeInfo* upgrade = nullptr;
  if (!TryGet(name, upgrade)) {
    Log::Error("Upgrade Data Error: Invalid name <" + std::string(name) + "> to get Upgrade id.");
    return 0;
  }
  return upgrade ? upgrade->Id : 0;
}

}  // namespace VORN::Engine::Data
