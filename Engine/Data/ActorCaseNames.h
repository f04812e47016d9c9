// Names of the cases of the actor unions, as readers match them.
//
// Terms (`ActorTerm.oneof_term_type`) and actor kinds (`Actor.oneof_actor_type`) are matched
// to the presentation's run-time kinds by the case's name, ignoring case, never by number: the
// case's field name in PascalCase ("unit_spawn" -> "UnitSpawn", "unit_actor" -> "UnitActor"),
// and "None" for no case. The names are fixed by the schema.
#pragma once

#include <string>

#include "vorn/engine/actor.pb.h"

namespace VORN::Engine::Data {

// "UnitSpawn" ... "BeamLostLaunch"; "None" for no case, or for a number that is no case.
std::string TermCaseName(vorn::engine::proto::ActorTerm::OneofTermTypeCase termCase);

// "UnitActor", "ModelActor", "ActionActor", "SiteOperation"; "None" for no case.
std::string ActorKindName(vorn::engine::proto::Actor::OneofActorTypeCase kindCase);

}  // namespace VORN::Engine::Data
