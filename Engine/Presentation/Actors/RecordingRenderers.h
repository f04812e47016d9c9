#pragma once
// The actor presentation's renderers over a set of recording managers (for hosts without a
// GPU and for tests); the set must outlive every copy of the result.

#include "Animation/Recording/RecordingManagers.h"
#include "Engine/Presentation/Actors/ActorDispatch.h"

namespace VORN::Engine::Presentation {

inline ActorRenderers RenderersOf(ZQ_AnimationSystem::RecordingManagerSet& managers, SoundManager* sound = nullptr) {
  return ActorRenderers{&managers.Gpu, &managers.Beam, &managers.Particle, sound, &managers.PropModel, &managers.Sprite};
}

}  // namespace VORN::Engine::Presentation
