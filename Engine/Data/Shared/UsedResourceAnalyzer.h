#pragma once
// Which records a level can ever need, and which actor resources the app must load for it:
// a walk from the level's own roots (placed units, wave and group units, the names the trigger
// settings declare, the heroes, the host's extra units) along every reference, each record
// visited once per kind, then three passes over the actors.
// The actors' events are the action items of the actor catalog (their own events merged with
// their event macros).

#include <optional>
#include <string>
#include <vector>

#include "Engine/Data/Shared/SharedData.h"

namespace VORN::Engine::Simulation {

class SharedData::UsedResourceAnalayzer {
 public:
  explicit UsedResourceAnalayzer(const SharedData& data);
  // Runs once per analyser.
  UsedData Analyze(const std::optional<std::vector<std::string>>& additionalUsedUnits);

  void AnalyzeUnit(const std::string& name, const std::string& usedBy, const std::string& usedByType);
  void AnalyzeAbility(const std::string& name, const std::string& usedBy, const std::string& usedByType);
  void AnalyzeWeapon(const std::string& name, const std::string& usedBy, const std::string& usedByType);
  void AnalyzeBehavior(const std::string& name, const std::string& usedBy, const std::string& usedByType);
  void AnalyzeUpgrade(const std::string& name, const std::string& usedBy, const std::string& usedByType);
  void AnalyzeEffect(const std::string& name, const std::string& usedBy, const std::string& usedByType);
  void AnalyzeActor(const std::string& name, const std::string& usedBy, const std::string& usedByType);

  void AddResource(const std::optional<ActorResource>& resource, const std::string& usedBy);
  void AddResource(ActorResourceType resourceType, const std::string& resourceName, const std::string& usedBy);
  void AddUtilityResources();

 private:
  std::string UsageText(const std::string& name, const std::string& usedBy, const std::string& usedByType) const;
  void WalkActions(const Data::ActorInfo& actor, const std::string& text, bool followCreateSiteOperations);

  const SharedData& m_data;
  bool m_logTimeData;

  std::map<ActorResourceType, NameSet> UsedResources;
  std::map<ActorResourceType, std::map<std::string, std::string>> ResourcedPathDic;
  NameSet AnalyzedUnits, AnalyzedWeapons, AnalyzedAbilities, AnalyzedEffects, AnalyzedBehaviors, AnalyzedUpgrades,
      AnalyzedActors;
};

}  // namespace VORN::Engine::Simulation
