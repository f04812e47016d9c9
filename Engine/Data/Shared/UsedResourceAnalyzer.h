#pragma once
// Which records a level can ever need, and which actor resources the app must load for it:
// a walk from the level's own roots (placed units, wave and group units, the names the trigger
// settings declare, the heroes, the host's extra units) along every reference, each record
// visited once per kind, then three passes over the actors.
//
// Actor definitions have no catalog in this engine yet: the walk reads them from the merged
// data file (ProtoData), with their event macros, as the actor catalog would expand them.

#include <optional>
#include <string>
#include <unordered_map>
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

  void AddResource(const vorn::engine::proto::ActorResource* resource, const std::string& usedBy);
  void AddResource(ActorResourceType resourceType, const std::string& resourceName, const std::string& usedBy);
  void AddUtilityResources();

 private:
  const vorn::engine::proto::Actor* FindActor(const std::string& name) const;
  std::string UsageText(const std::string& name, const std::string& usedBy, const std::string& usedByType) const;
  // The events of a unit or model actor: its own, then those of its event macros.
  std::vector<const vorn::engine::proto::ActorEvent*> EventsOf(
      const google::protobuf::RepeatedPtrField<vorn::engine::proto::ActorEvent>& events,
      const google::protobuf::RepeatedPtrField<std::string>& macros) const;
  void WalkActions(const std::vector<const vorn::engine::proto::ActorEvent*>& events, const std::string& text,
                   bool followCreateSiteOperations);

  const SharedData& m_data;
  bool m_logTimeData;
  std::unordered_map<std::string, const vorn::engine::proto::Actor*> m_actors;
  std::unordered_map<std::string, const vorn::engine::proto::ActorEventMacro*> m_macros;
  std::vector<std::pair<std::string, const vorn::engine::proto::Actor*>> m_actorOrder;  // map order, one per name

  std::map<ActorResourceType, NameSet> UsedResources;
  std::map<ActorResourceType, std::map<std::string, std::string>> ResourcedPathDic;
  NameSet AnalyzedUnits, AnalyzedWeapons, AnalyzedAbilities, AnalyzedEffects, AnalyzedBehaviors, AnalyzedUpgrades,
      AnalyzedActors;
};

}  // namespace VORN::Engine::Simulation
