// Template parents inside one data file, and the merges of one definition over another.
//
// Units, abilities, actors, weapons, behaviours and effects name their template in `parent`
// (a key of the same kind's map). A child inherits every field of its parent: a field the child
// sets replaces the parent's value, its list entries follow the parent's, and a map entry it
// holds replaces the parent's entry of the same key whole (the support layer's merge).
#pragma once

#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data::Normalizer {

class DataParentResolver {
 public:
  // ---- merges: (parent, child) -> a new definition; neither argument is changed ----

  // A copy of `parent` with `child` merged over it and `parent` cleared on the result. The
  // unit references (`weapon_list`, `ability_list`, `behavior_list`) are inherited by
  // appending the child's entries after the parent's, like every other list.
  static vorn::engine::proto::Unit MergeUnit(const vorn::engine::proto::Unit& parent, const vorn::engine::proto::Unit& child);
  static vorn::engine::proto::Weapon MergeWeapon(const vorn::engine::proto::Weapon& parent,
                                                 const vorn::engine::proto::Weapon& child);
  static vorn::engine::proto::Ability MergeAbility(const vorn::engine::proto::Ability& parent,
                                                   const vorn::engine::proto::Ability& child);
  static vorn::engine::proto::Actor MergeActor(const vorn::engine::proto::Actor& parent,
                                               const vorn::engine::proto::Actor& child);
  static vorn::engine::proto::Effect MergeEffect(const vorn::engine::proto::Effect& parent,
                                                 const vorn::engine::proto::Effect& child);
  static vorn::engine::proto::Behavior MergeBehavior(const vorn::engine::proto::Behavior& parent,
                                                     const vorn::engine::proto::Behavior& child);
  // A copy of `parent` with `child` merged over it (waves have no `parent`).
  static vorn::engine::proto::SpawnWave MergeSpawnWave(const vorn::engine::proto::SpawnWave& parent,
                                                       const vorn::engine::proto::SpawnWave& child);

  // ---- resolution inside one file ----

  // Resolves the explicit parents of `units`, `abilities`, `actors`, `weapons`, `behaviors`
  // and `effects`, in that order, in place: every definition whose parent the same map holds
  // becomes the merge of its resolved parent and itself (without `parent`); a chain is applied
  // root first, whatever the map order. Keys and their order stay. A definition whose parent
  // the map does not hold stays as written, `parent` included.
  //
  // A parent cycle is broken at the definition whose parent closes it: two errors are logged
  // ("Found circular dependency: A => B => A." and "B's parent A is ignored due to circular
  // dependency."), that definition stays as written and the others inherit along the chain.
  // Chains of any length are resolved without deep recursion.
  static void ResolveDataParenting(vorn::engine::proto::DataFile& data);
};

}  // namespace VORN::Engine::Data::Normalizer
