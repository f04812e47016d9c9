#pragma once
// Which records a level can ever need, and which actor resources the app must load for it:
// a walk from the level's own roots (placed units, wave and group units, the names the trigger
// settings declare, the heroes, the host's extra units) along every reference, each record
// visited once per kind, then three passes over the actors.
// The actors' events are the action items of the actor catalog (their own events merged with
// their event macros).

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
    Usage(const Usage& by, std::string_view byType, std::string_view name) : m_by(&by), m_byType(byType), m_name(name) {}
    std::string Text(bool logged) const;

   private:
    std::string_view m_root;
    const Usage* m_by = nullptr;
    std::string_view m_byType;
    std::string_view m_name;
  };

  void AnalyzeUnit(const std::string& name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeAbility(const std::string& name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeWeapon(const std::string& name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeBehavior(const std::string& name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeUpgrade(const std::string& name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeEffect(const std::string& name, const Usage& usedBy, std::string_view usedByType);
  void AnalyzeActor(const std::string& name, const Usage& usedBy, std::string_view usedByType);

  void AddResource(const std::optional<ActorResource>& resource, const Usage& usedBy);
  void AddResource(ActorResourceType resourceType, const std::string& resourceName, const Usage& usedBy);
  void AddUtilityResources();

 private:
  std::string Text(const Usage& usage) const { return usage.Text(m_logTimeData); }
  void WalkActions(const Data::ActorInfo& actor, const Usage& text, bool followCreateSiteOperations);

  const SharedData& m_data;
  bool m_logTimeData;

  std::map<ActorResourceType, NameSet> UsedResources;
  std::map<ActorResourceType, std::map<std::string, std::string>> ResourcedPathDic;
  NameSet AnalyzedUnits, AnalyzedWeapons, AnalyzedAbilities, AnalyzedEffects, AnalyzedBehaviors, AnalyzedUpgrades,
      AnalyzedActors;
};

}  // namespace VORN::Engine::Simulation
