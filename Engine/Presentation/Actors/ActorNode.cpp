#include "Engine/Presentation/Actors/ActorNode.h"

#include <utility>

namespace VORN::Engine::Presentation {

namespace {

// `name`, or what it stands for when the aliases map it: one step, never a chain.
std::string_view Unalias(const ActorNode::NameMap<std::string>& aliases, std::string_view name) {
  if (aliases.empty()) return name;
  const auto it = aliases.find(name);
  return it == aliases.end() ? name : std::string_view(it->second);
}

}  // namespace

ActorNode::ActorNode(BaseActorController* controller, Platform::Ecs::Entity actor, ActorNode* parent, std::string name,
                     ActorScope* scope)
    : Parent(parent), Name(std::move(name)), Controller(controller), Actor(actor), Scope(scope) {}

bool ActorNode::HasName(std::string_view name) const { return HostSites.contains(Unalias(Aliases, name)); }

bool ActorNode::FindHostSiteInTree(std::string_view name, ActorNode*& node, std::int32_t& siteIndex) {
  // Depth first with a stack of its own: each entry is a node to visit with the name its parent
  // mapped, and children go on it in reverse so that the first child's subtree is searched
  // first. The names point into `name` or into the aliases of nodes on the path, which the
  // search does not change.
  std::vector<std::pair<ActorNode*, std::string_view>> stack{{this, name}};
  while (!stack.empty()) {
    auto [current, currentName] = stack.back();
    stack.pop_back();
    const std::string_view mapped = Unalias(current->Aliases, currentName);
    if (const auto site = current->HostSites.find(mapped); site != current->HostSites.end()) {
      node = current;
      siteIndex = site->second;
      return true;
    }
    for (auto child = current->Children.rbegin(); child != current->Children.rend(); ++child) {
      if (*child) stack.emplace_back(child->get(), mapped);
    }
  }
  node = nullptr;
  siteIndex = 0;
  return false;
}

std::int32_t ActorNode::AllocateEventId(std::string_view name) {
  if (const auto it = EventIds.find(name); it != EventIds.end()) return it->second;
  const auto id = static_cast<std::int32_t>(EventIds.size()) + 1;
  EventIds.emplace(std::string(name), id);
  return id;
}

}  // namespace VORN::Engine::Presentation
