/*
 * Looks up a host-site name across a scope's trees and stops at the first match, so a site in the
 * root tree hides a namesake under an orphan.
 */
#include "Engine/Presentation/Actors/ActorScope.h"

#include "Engine/Presentation/Actors/ActorNode.h"

namespace VORN::Engine::Presentation {

bool ActorScope::FindHostSite(std::string_view name, ActorNode*& node, std::int32_t& siteIndex) const {
  if (Root && Root->FindHostSiteInTree(name, node, siteIndex)) return true;
  for (const std::shared_ptr<ActorNode>& orphan : Orphans) {
    if (orphan && orphan->FindHostSiteInTree(name, node, siteIndex)) return true;
  }
  node = nullptr;
  siteIndex = 0;
  return false;
}

}  // namespace VORN::Engine::Presentation
