#pragma once
// Small helpers shared by the files that apply effect kinds: the definition of a record, the
// binding of an apply operation as a kind handler, a unit's troops, and the facing rule of the
// kinds that place something between two points.

#include <vector>

#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Effects/EffectExecution.h"
#include "math/FP.h"
#include "math/FQuaternion.h"
#include "math/FVector.h"

namespace VORN::Engine::Simulation::EffectKinds {

// The record's definition, or the empty one.
inline const ::vorn::engine::proto::Effect& DefinitionOf(const Data::EffectBase& effect) {
  return effect.Proto() ? *effect.Proto() : ::vorn::engine::proto::Effect::default_instance();
}

// `apply` of `self` as the kind handler of Record's kind.
template <class Record, class Self>
EffectExecution::KindHandler Bind(Self* self,
                                  ApplyEffectResult (Self::*apply)(const Record&, const EffectCaster&, const EffectSource&, const Target&)) {
  return [self, apply](const Data::EffectBase& effect, const EffectCaster& caster, const EffectSource& source, const Target& target) {
    return (self->*apply)(static_cast<const Record&>(effect), caster, source, target);
  };
}

// The unit's troops from its children buffer, in buffer order (none without one).
inline std::vector<Entity> TroopsOf(const EntityManager& manager, Entity parent) {
  std::vector<Entity> troops;
  if (!manager.Exists(parent) || !manager.HasBuffer<ChildrenEntityBufferElement>(parent)) return troops;
  auto buffer = const_cast<EntityManager&>(manager).GetBuffer<ChildrenEntityBufferElement>(parent, true);
  troops.reserve(static_cast<std::size_t>(buffer.Length()));
  for (std::int32_t i = 0; i < buffer.Length(); ++i) troops.push_back(buffer[i].ChildUnit);
  return troops;
}

// LookRotation of (to - from) with its height dropped, when its squared length exceeds
// FP::Epsilon (0.001); false, with `rotation` untouched, otherwise.
inline bool HorizontalLookRotation(FVector from, FVector to, FQuaternion& rotation) {
  FVector d = to - from;
  d.y = FP::Zero;
  if (d.sqrMagnitude() <= FP::Epsilon) return false;
  rotation = FQuaternion::LookRotation(d, FVector::up());
  return true;
}

}  // namespace VORN::Engine::Simulation::EffectKinds
