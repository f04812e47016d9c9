// Built-in defaults laid under a level's merged definitions.
//
// Defaults are not written field by field: a freshly built default object is the parent and
// each authored definition the child of a template merge, so a field takes its default exactly
// when neither the definition nor any of its template ancestors set it (an explicit zero, false
// or ALLOWED is set and wins). Every default object is built anew on each call; callers may
// change what they receive.
#pragma once

#include <memory>
#include <vector>

#include <google/protobuf/message.h>

#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

class DataDefaults {
 public:
  // Lays the defaults under every unit, weapon, behaviour, ability and spawn wave (in that
  // order; keys and order stay, each value becomes a new object without `parent`), then
  // ApplyDefaultSettings. No other map or settings block is touched. `noUnknownFields`: the
  // data is known to hold no unknown field anywhere (it is then not searched for them).
  static void ApplyDefaults(vorn::engine::proto::DataFile& data, bool noUnknownFields = false);

  // The file's camera settings merged over the default camera settings; a file without them
  // gets the complete defaults.
  static void ApplyDefaultSettings(vorn::engine::proto::DataFile& data);

  // ---- the default objects, each newly built ----
  static vorn::engine::proto::Unit DefaultUnit() { return CreateDefaultUnit(); }
  static vorn::engine::proto::Weapon DefaultWeapon() { return CreateDefaultWeapon(); }
  static vorn::engine::proto::CameraSettings DefaultCameraSettings() { return CreateDefaultCameraSettings(); }
  static vorn::engine::proto::Behavior DefaultBehavior() { return CreateDefaultBehavior(); }
  static vorn::engine::proto::Ability DefaultAbility() { return CreateDefaultAbility(); }
  static vorn::engine::proto::SpawnWave DefaultSpawnWave() { return CreateDefaultSpawnWave(); }

  // The six defaults: unit, weapon, camera settings, behaviour, ability, spawn wave.
  static std::vector<std::unique_ptr<google::protobuf::Message>> GetAllDefaults();

  static vorn::engine::proto::Unit CreateDefaultUnit();
  static vorn::engine::proto::Weapon CreateDefaultWeapon();
  static vorn::engine::proto::CameraSettings CreateDefaultCameraSettings();
  static vorn::engine::proto::Behavior CreateDefaultBehavior();
  static vorn::engine::proto::Ability CreateDefaultAbility();
  static vorn::engine::proto::SpawnWave CreateDefaultSpawnWave();
  static vorn::engine::proto::UnitComponents CreateDefaultUnitComponents();
  static vorn::engine::proto::UnitTurningComponent CreateDefaultTurningComponent();
  static vorn::engine::proto::UnitStatsComponent CreateDefaultStatsComponent();
  static vorn::engine::proto::ManaComponent CreateDefaultManaComponent();
  static vorn::engine::proto::ShieldComponent CreateDefaultShieldComponent();
  // The weapons' default target filter (DefaultWeaponTargetFilter in SearchFilters.h).
  static vorn::engine::proto::SearchFilter DefaultSearchFilterForWeaponAndBattle();
};

}  // namespace VORN::Engine::Data
