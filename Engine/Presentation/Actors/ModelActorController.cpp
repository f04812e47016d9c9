#include "Engine/Presentation/Actors/ModelActorController.h"

#include <stdexcept>

#include "Engine/Presentation/Actors/ActorDispatch.h"
#include "Engine/Presentation/Actors/ActorTimerSystem.h"
#include "Engine/Presentation/Actors/ModelActorComponents.h"

namespace VORN::Engine::Presentation {

namespace {
[[noreturn]] void NotYet(const char* what) { throw std::logic_error(std::string(what) + " is not built yet"); }
}  // namespace

ModelActorController::ModelActorController(Simulation::ActorSystem& system, ActorDispatch* dispatch, const Data::ActorInfo& data,
                                           const ActorUnitFacts* unitFacts)
    : BaseActorController(system, dispatch, data, unitFacts), Data(data) {}

void ModelActorController::CreateResourceIndices(Common::FixedPointMath::FRandom&) { NotYet("CreateResourceIndices"); }
void ModelActorController::ShuffleResourceIndices(Common::FixedPointMath::FRandom&) { NotYet("ShuffleResourceIndices"); }
const Data::ActorResource* ModelActorController::NextResource(Common::FixedPointMath::FRandom&) { NotYet("NextResource"); }
void ModelActorController::NextResource() { NotYet("NextResource"); }
ActorNode* ModelActorController::CreateActor(ActorScope&, ActorNode*, const ActorEvent&, const std::vector<std::string>*, std::string_view,
                                             const std::vector<std::string>*, bool) {
  NotYet("CreateActor");
}
void ModelActorController::StopAnimation(ActorScope&, ActorNode&, std::int32_t, AnimationClipKeyData) { NotYet("StopAnimation"); }
void ModelActorController::PlayAnimation(ActorScope&, ActorNode&, std::int32_t, AnimationClipKeyData, FP, FP, bool) {
  NotYet("PlayAnimation");
}
void ModelActorController::PauseAnimation(ActorScope&, ActorNode&, std::int32_t, AnimationClipKeyData) { NotYet("PauseAnimation"); }
void ModelActorController::ResumeAnimation(ActorScope&, ActorNode&, std::int32_t, AnimationClipKeyData) { NotYet("ResumeAnimation"); }
void ModelActorController::SetWalkAnimation(ActorNode&, std::int32_t) { NotYet("SetWalkAnimation"); }
void ModelActorController::SetIdleAnimation(ActorNode&, std::int32_t) { NotYet("SetIdleAnimation"); }
std::int32_t ModelActorController::BaseStateToClip(ModelActorBaseState state) const noexcept {
  return state == ModelActorBaseState::Walk ? m_walkAnimationClipId : m_idleAnimationClipId;
}
ModelActorWalkState ModelActorController::WalkState(const ActorNode&) const { NotYet("WalkState"); }
void ModelActorController::SetWalkState(ActorNode&, const ModelActorWalkState&) { NotYet("SetWalkState"); }
void ModelActorController::ResetAnimationCommand(ActorNode&) { NotYet("ResetAnimationCommand"); }
void ModelActorController::PauseOrResumeAnimation(ActorNode&, CommandSetter) { NotYet("PauseOrResumeAnimation"); }

}  // namespace VORN::Engine::Presentation
