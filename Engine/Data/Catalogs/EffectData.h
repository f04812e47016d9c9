#pragma once
// The effects of a level (map `effects`): one record per definition, of the run-time kind its
// definition's oneof case names.
//
// A record keeps its definition as loaded (owned by the merged DataFile, never changed) and, while
// upgrades patch it, its own patched copy; `Proto()` is the definition in force. Links between
// records are plain pointers into this catalog; records never own the records they link to.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Engine/Data/Catalogs/GameData.h"

// The definitions are only named here; a source that reads them includes effect.pb.h.
namespace vorn::engine::proto {
class Effect;
}  // namespace vorn::engine::proto

namespace VORN::Engine::Data {

class EffectUpgrade;

// The run-time effect kind. Numbered apart from the definition's case numbers: a definition is
// matched to its kind by the name of its oneof case.
enum class EffectType : std::int32_t {
  None = 0,
  Set = 1,
  LaunchMissile = 2,
  Damage = 3,
  AreaSearch = 4,
  Persistent = 5,
  Kill = 6,
  Spawn = 7,
  SpawnTroop = 8,
  Morph = 9,
  MorphTroop = 10,
  ApplyBehavior = 11,
  RemoveBehavior = 12,
  ApplyTag = 13,
  RemoveTag = 14,
  SwitchEffect = 15,
  SetWaypoints = 16,
  Disengage = 17,
  Sell = 18,
  Heal = 19,
  AddGold = 20,
  Teleport = 21,
  TeleportAlongWaypoint = 22,
  SetRallyPoint = 23,
  EnumerateUnitList = 24,
  SetBounty = 25,
  ModifyUnit = 26,
  Remove = 27,
  Stop = 28,
  IssueAbility = 29,
  ConsumeMana = 30,
  IssueCommand = 31,
};

std::string_view ToString(EffectType type);
// The kind of a definition: its oneof case's name matched against the kind names, ignoring case
// and underscores; None when no case is set.
EffectType EffectTypeOf(const vorn::engine::proto::Effect& definition);

// The record base. Each kind has its own class (EffectRecords.h).
class EffectBase : public DataReferenceErrorContext {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.EffectBase";

  EffectBase(std::int32_t id, const std::string& name, const vorn::engine::proto::Effect* definition, EffectType type);
  ~EffectBase() override;
  EffectBase(const EffectBase&) = delete;
  EffectBase& operator=(const EffectBase&) = delete;

  EffectType GetEffectType() const { return m_type; }
  // The definition in force: the upgraded copy while upgrades patch it, else the one loaded.
  // Null only for the catalog's slot-0 record.
  const vorn::engine::proto::Effect* Proto() const { return m_upgradedProto ? m_upgradedProto.get() : m_originProto; }
  // The kind name, a blank and the name in double quotes.
  std::string DebugName() const override;

  // Derives the record's fields from the definition in force, resolving names through the
  // catalogs of `sharedData` (the effect catalog among them); appends one line to `output` for
  // every violation. False when a violation fails the record.
  virtual bool BuildDataAndReferences(const CatalogSet& sharedData, std::string& output) = 0;
  bool Validate(const CatalogSet& sharedData, std::string& output);

  // Set effects: the kinds reachable through the set's list (filled by the catalog's Validate).
  bool HasEffectType(EffectType type) const { return EffectTypeSet.count(type) != 0; }
  void MergeEffectType(const EffectBase& effect) { EffectTypeSet.insert(effect.EffectTypeSet.begin(), effect.EffectTypeSet.end()); }

  // ---- Upgrade cycle: BeginUpgrade, ApplyUpgrade for each active upgrade, EndUpgrade ----
  // Drops the upgraded copy.
  void BeginUpgrade();
  // Patches the record's own copy (made from the definition as loaded on first use).
  void ApplyUpgrade(std::int32_t level, const EffectUpgrade& upgrade);
  // Rebuilds what the record derives from the definition now in force; lines of violations
  // go to `output`. False when the rebuild failed.
  bool EndUpgrade(const CatalogSet& sharedData, std::string& output);
  bool IsUpgraded() const { return m_upgradedProto != nullptr; }
  // True when the fields were last derived from an upgraded copy.
  bool IsBuiltFromUpgrade() const { return m_builtFromUpgrade; }

  std::int32_t EffectId;
  std::string Name;
  std::set<EffectType> EffectTypeSet;

 private:
  const vorn::engine::proto::Effect* m_originProto;
  std::unique_ptr<vorn::engine::proto::Effect> m_upgradedProto;
  EffectType m_type;
  bool m_builtFromUpgrade = false;
};

// Slot 0 holds a record of kind None with no name and no definition.
class EffectData : public GameData<EffectBase> {
 public:
  EffectData();
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  // Builds every record (effect names resolve through this catalog when `sharedData` names
  // none), logs the failures under one heading, then computes the kind sets of the set effects.
  bool Validate(const CatalogSet& sharedData) override;

  // The record at an id the catalog issued (slot 0: the None record; null for a pruned id or an
  // id outside 0..n).
  EffectBase* GetEffect(std::int32_t effectId) const;
  // The record under a name (null for a pruned one); a name that is not a key logs.
  EffectBase* GetEffect(std::string_view effectName) const;
  // As the two above, with the record converted to its class `T` (EffectRecords.h): a record of
  // another class throws std::bad_cast; null stays null.
  template <class T>
  T* GetEffect(std::int32_t effectId) const {
    return CastRecord<T>(GetEffect(effectId));
  }
  template <class T>
  T* GetEffect(std::string_view effectName) const {
    return CastRecord<T>(GetEffect(effectName));
  }
  std::int32_t GetEffectId(std::string_view name) const;
  // Every definition name (pruned ones included), in id order.
  std::vector<std::string> GetAllEffectNames() const;

  // True and the record when `name` has one; otherwise false, null, and `error` grows by the
  // context's name and the invalid-effect line.
  bool ResolveEffect(const std::string& name, EffectBase*& reference, const DataReferenceErrorContext& context,
                     std::string& error) const;
  bool ResolveDataReference(const std::string& name, DataReference& reference,
                            const DataReferenceErrorContext& context, std::string& error) const;
  void ClearUnusedData(const SortedNames& usedData) { PruneUnused(usedData); }

  // Returns every record to its definition as loaded, and rebuilds the records whose fields
  // came from an upgraded copy. Upgrades patch the records during play; a catalog kept for a
  // later start of the same level must be handed on through this, so that one play's upgrades
  // never reach the next. False (with the lines logged) when a rebuild failed.
  bool ClearUpgrades(const CatalogSet& sharedData);

  const std::set<std::string, std::less<>>& UsedTags() const { return m_usedTags; }

 private:
  template <class T>
  static T* CastRecord(EffectBase* record) {
    if (record == nullptr) return nullptr;
    T* converted = dynamic_cast<T*>(record);
    if (converted == nullptr) throw std::bad_cast();
    return converted;
  }
  void ComputeKindSet(EffectBase& set, std::vector<char>& visited) const;

  std::set<std::string, std::less<>> m_usedTags;
  // Every record loaded, pruned ones included: links between records stay valid after pruning.
  std::vector<std::shared_ptr<EffectBase>> m_records;
};

}  // namespace VORN::Engine::Data
