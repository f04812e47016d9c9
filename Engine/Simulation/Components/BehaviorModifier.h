#pragma once
// The behaviour stat modifier of the catalogs, under the simulation's names.

#include "Engine/Data/Catalogs/BehaviorModifier.h"
#include "math/FP.h"

namespace VORN::Engine::Simulation {

using Common::FixedPointMath::FP;
using Data::BehaviorModifier;
using Data::BehaviorModifierOrNull;

}  // namespace VORN::Engine::Simulation
