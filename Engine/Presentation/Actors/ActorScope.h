#pragma once
// ActorScope: the actor trees that belong to one thing of the game (a simulation unit, a
// persistent effect, a missile, a presentation entity or a point on the map). The actor system
// keeps scopes in its scope map under their keys and routes each actor event to the scope of the
// event's source entity.
//
// A scope holds its root tree (for a unit, its unit actor) and the orphans: roots of trees that
// lost their parent, which go on running until they destroy themselves. It is owned by the scope
// map and never copied, since its nodes point back to it; it ends once it has neither root nor
// orphans, which may be long after the entity behind it is gone. Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Engine/Presentation/Actors/ActorScopeKey.h"
#include "Engine/Presentation/Actors/ActorScopeSource.h"

namespace VORN::Engine::Presentation {

class ActorNode;

class ActorScope {
 public:
  explicit ActorScope(const ActorScopeSource& source) : Source(source) {}
  ActorScope(const ActorScope&) = delete;
  ActorScope& operator=(const ActorScope&) = delete;

  ActorScopeSource Source;                        // what the root actor hangs on
  ActorScopeKey Key;                              // set by whoever adds the scope to the map
  std::shared_ptr<ActorNode> Root;                // may be empty
  std::vector<std::shared_ptr<ActorNode>> Orphans;  // in the order they were orphaned
  bool Bad = false;  // the clip-finish scan of this scope threw; the scan skips it from then on

  // The first node answering to the host-site name: the root's tree first, then each orphan's
  // tree in order, each searched as ActorNode::FindHostSiteInTree does. False with a null node
  // and index 0 when none answers.
  bool FindHostSite(std::string_view name, ActorNode*& node, std::int32_t& siteIndex) const;
};

}  // namespace VORN::Engine::Presentation
