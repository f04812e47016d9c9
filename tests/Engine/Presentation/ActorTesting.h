// Helpers for the actor presentation tests: a controller that records the nodes it is asked to
// destroy, actor trees built in a line each, and actor expressions from their JSON form.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Presentation/Actors/ActorNode.h"
#include "Engine/Presentation/Actors/ActorScope.h"
#include "Engine/Presentation/Actors/BaseActorController.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "proto/support/Json.h"

namespace VORN::Engine::Presentation::Testing {

// A controller whose Destroy only records the node.
class RecordingController final : public BaseActorController {
 public:
  RecordingController(Simulation::ActorSystem& system, const Engine::Data::ActorInfo& info,
                      const ActorUnitFacts* facts = nullptr)
      : BaseActorController(system, nullptr, info, facts) {}
  ActorNode* CreateActor(ActorScope&, ActorNode*, const ActorEvent&, const std::vector<std::string>*, std::string_view,
                         const std::vector<std::string>*, bool) override {
    return nullptr;
  }
  void Destroy(ActorScope&, ActorNode& node) override { Destroyed.push_back(&node); }
  std::vector<const ActorNode*> Destroyed;
};

// A node with the names it answers to (host sites) and its aliases.
inline std::shared_ptr<ActorNode> MakeNode(ActorScope* scope, ActorNode* parent, std::string name,
                                           std::initializer_list<std::pair<const char*, std::int32_t>> sites,
                                           std::initializer_list<std::pair<const char*, const char*>> aliases = {}) {
  auto node = std::make_shared<ActorNode>(nullptr, Platform::Ecs::Entity{}, parent, std::move(name), scope);
  for (const auto& [site, index] : sites) node->HostSites.emplace(site, index);
  for (const auto& [alias, target] : aliases) node->Aliases.emplace(alias, target);
  return node;
}

// Makes a child of `parent` as a creator does: linked both ways.
inline ActorNode& AddChild(ActorNode& parent, std::string name, std::initializer_list<std::pair<const char*, std::int32_t>> sites,
                           std::initializer_list<std::pair<const char*, const char*>> aliases = {}) {
  parent.Children.push_back(MakeNode(parent.Scope, &parent, std::move(name), sites, aliases));
  return *parent.Children.back();
}

inline ActorNode::Expressions::Expression ExpressionFromJson(std::string_view json) {
  ActorNode::Expressions::Expression expression;
  const Proto::JsonResult result = Proto::ParseJson(json, expression);
  EXPECT_TRUE(result.ok()) << result.message << " in " << json;
  return expression;
}

}  // namespace VORN::Engine::Presentation::Testing
