/*
 * Turns a source type into text; a value matching no case, such as 7, falls out of the switch and
 * is written as "7".
 */
#include "Engine/Presentation/Actors/ActorScopeSource.h"

namespace VORN::Engine::Presentation {

std::string ToString(ActorScopeSourceType type) {
  switch (type) {
    case ActorScopeSourceType::Unit: return "Unit";
    case ActorScopeSourceType::Location: return "Location";
    case ActorScopeSourceType::PresentationEntity: return "PresentationEntity";
  }
  return std::to_string(static_cast<std::int32_t>(type));
}

}  // namespace VORN::Engine::Presentation
