/*
 * Reaches the statistics through the game's services and effects, so a test can credit a card with
 * damage without simulating a hit.
 */
#include "tests/Engine/Ui/Hud/HudDataTesting.h"

#include "Engine/Simulation/Effects/EffectWorldServices.h"
#include "Engine/Simulation/Flow/HeadlessGame.h"

namespace VORN::Engine::QVBridge::HubTesting {

void AddCardDamageDealt(Simulation::HeadlessGame& game, std::string_view card, Common::FixedPointMath::FP damage) {
  game.Services()->Effects().Statistics().AddCardDamageDealt(card, damage);
}

}  // namespace VORN::Engine::QVBridge::HubTesting
