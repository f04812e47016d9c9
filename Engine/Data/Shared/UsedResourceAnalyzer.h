#pragma once
// Which records a level can ever need, and which actor resources the app must load for it:
// a walk from the level's own roots (placed units, wave and group units, the names the trigger
// settings declare, the heroes, the host's extra units) along every reference, each record
// visited once per kind, then three passes over the actors.
// The actors' events are the action items of the actor catalog (their own events merged with
// their event macros).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Catalogs/NameIndex.h"
#include "Engine/Data/Shared/SharedData.h"

namespace VORN::Engine::Simulation {

class SharedData::UsedResourceAnalayzer {
 public:
  explicit UsedResourceAnalayzer(const SharedData& data);
  // Runs once per analyser.
  UsedData Analyze(const std::optional<std::vector<std::string>>& additionalUsedUnits);

  // Who uses the record a walk visits: a root's own text, or the record `name` that `by` uses
  // as a `byType`. Its text ("user(type) -> name" down the walk when usage texts are logged, the
  // name alone otherwise) is built only where it is read: a resource's first user and the error
  // lines, not for every record visited. It views its parts, which outlive the walk's call.
  class Usage {
   public:
    Usage(const char* root) : m_root(root) {}  // a root: its own text
    Usage(const std::string& root) : m_root(root) {}
    Usage(std::string_view root) : m_root(root) {}
    Usage(const Usage& by, std::string_view byType, std::string_view name) : m_by(&by), m_byType(byType), m_name(name) {}
    std::string Text(bool logged) const;

   private:
    std::string_view m_root;
    const Usage* m_by = nullptr;
    std::string_view m_byType;
    std::string_view m_name;
  };

  void AnalyzeUnit(std::string_view name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeAbility(std::string_view name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeWeapon(std::string_view name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeBehavior(std::string_view name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeUpgrade(std::string_view name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeEffect(std::string_view name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeActor(std::string_view name, const Usage& usedBy, std::string_view usedByType);

  void AddResource(const std::optional<ActorResource>& resource, const Usage& usedBy);
  void AddResource(ActorResourceType resourceType, const std::string& resourceName, const Usage& usedBy);
  void AddUtilityResources();

  // The names of one kind the walk has met, in the order met. A name met again costs one hash
  // probe, not a search of a tree of strings; the ordered set is built once, at the end, from the
  // sorted names. The names view strings that outlive the walk: the level's data, the host's
  // list of extra units and the game-entity list.
  // A name whose live record the caller has already looked up is found by the record's address
  // (one multiply, no pass over its bytes); a name without a record, or a second name of one
  // record, is found by its bytes. Each name takes one way only, as a name always finds the same
  // record. Should records crowd one run of slots, every name is found by its bytes from then on.
  class NameList {
   public:
    // True when `name` had not been met.
    bool Insert(std::string_view name);
    // True when `name`, whose live record is `record` (null when it has none), had not been met.
    bool Insert(std::string_view name, const void* record);
    // Room for `count` names without growing.
    void Reserve(std::size_t count);
    bool Contains(std::string_view name) const;
    bool Contains(std::string_view name, const void* record);
    // The names in the set's order.
    std::vector<std::string_view> Sorted() const;
    Data::SortedNames ToSet() const;
    // The hash that places a name in the table of names found by their bytes.
    static std::uint64_t Hash(std::string_view name);

   private:
    struct RecordSlot {
      const void* record = nullptr;
      std::uint32_t position = 0;  // in m_names + 1; 0 is a free slot
    };
    static constexpr std::size_t kCrowded = ~std::size_t{0};

    // The record's slot, or the free slot it would take; kCrowded when the probe went too far.
    std::size_t SlotOf(const void* record) const;
    void GrowRecords(std::size_t capacity);  // a power of two
    void FindAllByName();

    std::vector<std::string_view> m_names;
    struct ByteHash {
      std::size_t operator()(std::string_view name) const { return static_cast<std::size_t>(Hash(name)); }
    };
    Data::NameIndex<bool, ByteHash> m_byName;  // the names found by their bytes
    std::vector<RecordSlot> m_records;
    std::size_t m_recordCount = 0;
    unsigned m_recordShift = 64;  // 64 - log2 of m_records.size()
    bool m_allByName = false;
    bool m_hasEmpty = false;  // the empty name is met: it is in m_names, in no table
  };

 private:
  std::string Text(const Usage& usage) const { return usage.Text(m_logTimeData); }
  void WalkActions(const Data::ActorInfo& actor, const Usage& text, bool followCreateSiteOperations);

  const SharedData& m_data;
  bool m_logTimeData;

  std::map<ActorResourceType, NameSet> UsedResources;
  std::map<ActorResourceType, NameList> MetResources;  // the names of UsedResources, viewing its strings
  std::map<ActorResourceType, std::map<std::string, std::string>> ResourcedPathDic;
  NameList AnalyzedUnits, AnalyzedWeapons, AnalyzedAbilities, AnalyzedEffects, AnalyzedBehaviors, AnalyzedUpgrades,
      AnalyzedActors;
};

}  // namespace VORN::Engine::Simulation
