/*
 * Supplies the type-specific parts of three catalogs that share one template: which map of the
 * data file each one reads, and how a definition becomes a record. Validation then resolves an
 * upgrade's modifications against the effect catalog and builds patches keyed by effect id, and it
 * tests a ballistic mover for usable numbers. Lookups by name report a miss through the log and a
 * null or 0 result.
 */
#include "Engine/Data/Catalogs/UpgradeData.h"

#include "Engine/Data/Catalogs/CatalogSet.h"
#include "Engine/Data/Catalogs/EffectData.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Platform::Log;

// One bad modification does not stop the others: each failure is logged and turns the result
// false, and the loop goes on. An upgrade without modifications passes.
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
      // Thrown to the handler below, so a missing modification is reported like a failed build.
      // Without this check protobuf would hand back a default message.
      if (!entry.has_modification()) throw EffectUpgradeError("The effect modification holds no modification.");
      const pb::Modification& modification = entry.modification();
      const std::vector<std::string> path(modification.path().begin(), modification.path().end());
      EffectUpgrade upgrade = EffectUpgrade::Build(PathSpan::From(path), modification.type(), modification.value());
      // Reached only when the build succeeded, so a failing later entry leaves an earlier patch
      // for the same effect in place.
      EffectUpgrades.insert_or_assign(effect->EffectId, std::move(upgrade));
    } catch (const EffectUpgradeError& failure) {
      Log::Exception(failure);
      Log::Error("Failed to process an effect modification for upgrade \"" + Name + "\".");
      result = false;
    }
  }
  return result;
}

// Other motion types pass unchecked. A speed of 12 with flight time 0 passes; both at 0 fails.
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
  // A name can be found with a null record behind it; that gives 0 without a message.
  return upgrade ? upgrade->Id : 0;
}

std::vector<NamedDefinition<pb::Upgrade>> UpgradeData::GetProtoDictionary(const pb::DataFile& proto) const {
  return MapDefinitions(proto.upgrades());
}
std::shared_ptr<UpgradeInfo> UpgradeData::NewItem(std::int32_t id, const std::string& name, const pb::Upgrade& proto) const {
  return std::make_shared<UpgradeInfo>(id, name, proto);
}

std::vector<NamedDefinition<pb::Mover>> MoverData::GetProtoDictionary(const pb::DataFile& proto) const {
  return MapDefinitions(proto.movers());
}
std::shared_ptr<MoverInfo> MoverData::NewItem(std::int32_t id, const std::string& name, const pb::Mover& proto) const {
  return std::make_shared<MoverInfo>(id, name, proto);
}

std::vector<NamedDefinition<pb::DataUpgrade>> DataUpgradeData::GetProtoDictionary(const pb::DataFile& proto) const {
  return MapDefinitions(proto.data_upgrades());
}
std::shared_ptr<DataUpgradeInfo> DataUpgradeData::NewItem(std::int32_t id, const std::string& name,
                                                          const pb::DataUpgrade& proto) const {
  return std::make_shared<DataUpgradeInfo>(id, name, proto);
}

}  // namespace VORN::Engine::Data
