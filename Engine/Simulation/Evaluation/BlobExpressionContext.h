#pragma once
// Who casts, from where, on what and for which effect: the context of one validator check over
// blob records. A plain value; the job works on its own copy and never changes the caller's.

#include <cstdint>

#include "Engine/Data/Catalogs/EffectData.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "math/FP.h"

namespace VORN::Engine::Data {

struct BlobExpressionContext {
  // The effect being applied: its kind and, for damage and heal, its amount.
  struct EffectContext {
    Common::FixedPointMath::FP Amount;
    Data::EffectType EffectType = Data::EffectType::None;
  };

  Simulation::EffectCaster EffectCaster;
  Simulation::EffectSource EffectSource;
  Simulation::Target EffectTarget;
  EffectContext Effect;

  BlobExpressionContext() = default;
  BlobExpressionContext(const Simulation::EffectCaster& caster, const Simulation::EffectSource& source,
                        const Simulation::Target& target, EffectContext effect)
      : EffectCaster(caster), EffectSource(source), EffectTarget(target), Effect(effect) {}
  // No effect: amount 0, kind None.
  BlobExpressionContext(const Simulation::EffectCaster& caster, const Simulation::EffectSource& source,
                        const Simulation::Target& target)
      : EffectCaster(caster), EffectSource(source), EffectTarget(target) {}
  // The effect context of `effect` (null: none): the damage amount of a damage effect, the heal
  // amount of a heal effect, 0 for every other kind.
  BlobExpressionContext(const Simulation::EffectCaster& caster, const Simulation::EffectSource& source,
                        const Simulation::Target& target, const EffectBase* effect);
};

}  // namespace VORN::Engine::Data
