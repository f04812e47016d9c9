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

 private:
  std::string Text(const Usage& usage) const { return usage.Text(m_logTimeData); }
  void WalkActions(const Data::ActorInfo& actor, const Usage& text, bool followCreateSiteOperations);

  const SharedData& m_data;
  bool m_logTimeData;

  // The names of one kind the walk has met, in the order met. A name met again costs one hash
  // probe, not a search of a tree of strings; the ordered set is built once, at the end, from the
  // sorted names. The names view strings that outlive the walk: the level's data, the host's
  // list of extra units and the game-entity list.
  class NameList {
   public:
    // True when `name` had not been met.
    bool Insert(std::string_view name);
    // Room for `count` names without growing.
    void Reserve(std::size_t count);
    bool Contains(std::string_view name) const;
    // The names in the set's order.
    std::vector<std::string_view> Sorted() const;
    Data::SortedNames ToSet() const;

   private:
    std::size_t Slot(std::string_view name) const;  // the name's slot, or the free slot it would take
    void Grow(std::size_t capacity);  // a power of two

    std::vector<std::string_view> m_names;
    std::vector<std::uint32_t> m_slots;  // a position in m_names + 1; 0 is a free slot
  };

  std::map<ActorResourceType, NameSet> UsedResources;
  std::map<ActorResourceType, NameList> MetResources;  // the names of UsedResources, viewing its strings
  std::map<ActorResourceType, std::map<std::string, std::string>> ResourcedPathDic;
  NameList AnalyzedUnits, AnalyzedWeapons, AnalyzedAbilities, AnalyzedEffects, AnalyzedBehaviors, AnalyzedUpgrades,
      AnalyzedActors;
};

}  // namespace VORN::Engine::Simulation
