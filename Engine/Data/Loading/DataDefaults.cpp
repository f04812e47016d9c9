#include "Engine/Data/Loading/DataDefaults.h"

#include "Engine/Data/Loading/DataParentResolver.h"
#include "Engine/Data/SearchFilters.h"
#include "proto/support/Message.h"
#include "proto/support/TypeInfo.h"

namespace VORN::Engine::Data {

namespace pb = vorn::engine::proto;
using Normalizer::DataParentResolver;

namespace {

// Whether `message` or a message below it holds an unknown field or a map entry: the two things
// in which protobuf's generated merge and Proto::Merge differ (Proto::Merge puts map entries by
// key and completes them, and keeps unknown fields in canonical order). With `noUnknownFields`
// (the data is known to hold none) only map entries are looked for, and only below types that
// can hold a map.
bool NeedsTreeMerge(const google::protobuf::Message& message, const Proto::Detail::TypeInfo& info, bool noUnknownFields) {
  if (noUnknownFields && !info.hasMaps) return false;
  const google::protobuf::Reflection* r = message.GetReflection();
  if (!noUnknownFields && !r->GetUnknownFields(message).empty()) return true;
  // A oneof is asked for its case once instead of each member for presence.
  for (std::uint32_t o : info.messageOneofs) {
    const google::protobuf::FieldDescriptor* held = r->GetOneofFieldDescriptor(message, info.oneofs[o]);
    if (held == nullptr) continue;
    const Proto::Detail::FieldInfo& f = info.Of(held);
    if (f.kind == Proto::Detail::ValueKind::Message && NeedsTreeMerge(r->GetMessage(message, held), *f.message, noUnknownFields)) {
      return true;
    }
  }
  for (std::uint32_t k : info.looseMessages) {
    const Proto::Detail::FieldInfo& f = info.fields[k];
    if (f.repeated) {
      const int n = r->FieldSize(message, f.field);
      if (n == 0) continue;
      if (f.map) return true;
      for (int i = 0; i < n; ++i) {
        if (NeedsTreeMerge(r->GetRepeatedMessage(message, f.field, i), *f.message, noUnknownFields)) return true;
      }
    } else if (r->HasField(message, f.field) && NeedsTreeMerge(r->GetMessage(message, f.field), *f.message, noUnknownFields)) {
      return true;
    }
  }
  return false;
}

// A field the default holds, laid under the value's as protobuf's generated merge of the value
// over the default treats it: the value's own wins; a message both hold is the default's with
// the value's merged over it. Every field of these kinds has presence.
template <class T, class V>
[[gnu::always_inline]] inline void LayScalar(T& value, const T& defaultValue, bool (T::*has)() const, V (T::*get)() const,
                                             void (T::*set)(V)) {
  // Always inlined: it runs once per default field of every record, and only inlined into its
  // caller do the member pointers become the accessors' own inline code instead of three calls.
  if ((defaultValue.*has)() && !(value.*has)()) (value.*set)((defaultValue.*get)());
}

// A message field laid field by field: the default's copied whole when the value has none, else
// `lay(valueField, defaultField)` lays the fields it names in place, and the value's own fields
// stay where they are instead of being copied into a merge of the two.
template <class T, class M, class LayFunc>
void LayFields(T& value, const T& defaultValue, bool (T::*has)() const, const M& (T::*get)() const, M* (T::*mutate)(),
               LayFunc lay) {
  if (!(defaultValue.*has)()) return;
  if (!(value.*has)()) {
    *(value.*mutate)() = (defaultValue.*get)();
    return;
  }
  lay(*(value.*mutate)(), (defaultValue.*get)());
}

// A message field laid whole: a message both hold becomes the default's with the value's merged
// over it.
template <class T, class M>
void LayMessage(T& value, const T& defaultValue, bool (T::*has)() const, const M& (T::*get)() const, M* (T::*mutate)()) {
  LayFields(value, defaultValue, has, get, mutate, [](M& valueField, const M& defaultField) {
    M merged(defaultField);
    merged.MergeFrom(valueField);
    valueField.Swap(&merged);
  });
}

// Replaces every value of `map`, in order, by merge(defaultValue, value). A value without
// unknown fields and map entries is merged over the default (which holds neither) by protobuf's
// generated merge, which then does exactly what Proto::Merge does. `lay(value, defaultValue)`
// does that merge in place, field by field, for the fields it names; `clear(copy)` clears those
// fields of a copy of the default. When they are all the default holds, values are laid over
// in place and the rest of each value stays where it is, instead of being copied whole.
template <class Entry, class T, class MergeFunc, class LayFunc, class ClearFunc>
void LayDefaults(google::protobuf::RepeatedPtrField<Entry>& map, const T& defaultValue, bool noUnknownFields, MergeFunc merge,
                 LayFunc lay, ClearFunc clear) {
  const Proto::Detail::TypeInfo& info = Proto::Detail::GetTypeInfo(T::descriptor());
  T rest(defaultValue);
  clear(rest);
  const bool inPlace = rest.ByteSizeLong() == 0 && !NeedsTreeMerge(defaultValue, info, false);
  for (Entry& entry : map) {
    if (NeedsTreeMerge(entry.value(), info, noUnknownFields)) {
      *entry.mutable_value() = merge(defaultValue, entry.value());
      continue;
    }
    if (inPlace) {
      lay(*entry.mutable_value(), defaultValue);
    } else {
      T merged(defaultValue);
      merged.MergeFrom(entry.value());
      entry.mutable_value()->Swap(&merged);
    }
    // The merges of the kinds with a template parent drop it.
    if constexpr (requires { entry.mutable_value()->clear_parent(); }) entry.mutable_value()->clear_parent();
  }
}

}  // namespace

void DataDefaults::ApplyDefaults(pb::DataFile& data, bool noUnknownFields) {
  LayDefaults(
      *data.mutable_units(), CreateDefaultUnit(), noUnknownFields, &DataParentResolver::MergeUnit,
      [](pb::Unit& v, const pb::Unit& d) {
        using C = pb::UnitComponents;
        LayFields(v, d, &pb::Unit::has_components, &pb::Unit::components, &pb::Unit::mutable_components,
                  [](C& vc, const C& dc) {
                    LayMessage(vc, dc, &C::has_turning, &C::turning, &C::mutable_turning);
                    LayMessage(vc, dc, &C::has_unit_stats, &C::unit_stats, &C::mutable_unit_stats);
                    LayMessage(vc, dc, &C::has_mana, &C::mana, &C::mutable_mana);
                    LayMessage(vc, dc, &C::has_shield, &C::shield, &C::mutable_shield);
                  });
      },
      [](pb::Unit& d) {
        pb::UnitComponents& c = *d.mutable_components();
        c.clear_turning();
        c.clear_unit_stats();
        c.clear_mana();
        c.clear_shield();
        if (c.ByteSizeLong() == 0) d.clear_components();
      });
  LayDefaults(
      *data.mutable_weapons(), CreateDefaultWeapon(), noUnknownFields, &DataParentResolver::MergeWeapon,
      [](pb::Weapon& v, const pb::Weapon& d) {
        LayScalar(v, d, &pb::Weapon::has_critical_chance, &pb::Weapon::critical_chance, &pb::Weapon::set_critical_chance);
        LayMessage(v, d, &pb::Weapon::has_target_filter, &pb::Weapon::target_filter, &pb::Weapon::mutable_target_filter);
        using S = pb::WeaponStats;
        LayFields(v, d, &pb::Weapon::has_stats, &pb::Weapon::stats, &pb::Weapon::mutable_stats, [](S& vs, const S& ds) {
          LayScalar(vs, ds, &S::has_pre_swing, &S::pre_swing, &S::set_pre_swing);
          LayScalar(vs, ds, &S::has_back_swing, &S::back_swing, &S::set_back_swing);
          LayScalar(vs, ds, &S::has_minimal_range, &S::minimal_range, &S::set_minimal_range);
          LayScalar(vs, ds, &S::has_period, &S::period, &S::set_period);
          LayScalar(vs, ds, &S::has_range, &S::range, &S::set_range);
          LayScalar(vs, ds, &S::has_scan_range, &S::scan_range, &S::set_scan_range);
        });
        LayScalar(v, d, &pb::Weapon::has_distance_extend_mode, &pb::Weapon::distance_extend_mode,
                  &pb::Weapon::set_distance_extend_mode);
        LayScalar(v, d, &pb::Weapon::has_distance_check_mode, &pb::Weapon::distance_check_mode,
                  &pb::Weapon::set_distance_check_mode);
      },
      [](pb::Weapon& d) {
        d.clear_critical_chance();
        d.clear_target_filter();
        pb::WeaponStats& stats = *d.mutable_stats();
        stats.clear_pre_swing();
        stats.clear_back_swing();
        stats.clear_minimal_range();
        stats.clear_period();
        stats.clear_range();
        stats.clear_scan_range();
        if (stats.ByteSizeLong() == 0) d.clear_stats();
        d.clear_distance_extend_mode();
        d.clear_distance_check_mode();
      });
  LayDefaults(
      *data.mutable_behaviors(), CreateDefaultBehavior(), noUnknownFields, &DataParentResolver::MergeBehavior,
      [](pb::Behavior& v, const pb::Behavior& d) {
        LayScalar(v, d, &pb::Behavior::has_periodic_effect_count, &pb::Behavior::periodic_effect_count,
                  &pb::Behavior::set_periodic_effect_count);
      },
      [](pb::Behavior& d) { d.clear_periodic_effect_count(); });
  LayDefaults(
      *data.mutable_abilities(), CreateDefaultAbility(), noUnknownFields, &DataParentResolver::MergeAbility,
      [](pb::Ability& v, const pb::Ability& d) {
        LayMessage(v, d, &pb::Ability::has_stats, &pb::Ability::stats, &pb::Ability::mutable_stats);
        LayScalar(v, d, &pb::Ability::has_distance_extend_mode, &pb::Ability::distance_extend_mode,
                  &pb::Ability::set_distance_extend_mode);
        LayScalar(v, d, &pb::Ability::has_distance_check_mode, &pb::Ability::distance_check_mode,
                  &pb::Ability::set_distance_check_mode);
      },
      [](pb::Ability& d) {
        d.clear_stats();
        d.clear_distance_extend_mode();
        d.clear_distance_check_mode();
      });
  LayDefaults(
      *data.mutable_spawn_waves(), CreateDefaultSpawnWave(), noUnknownFields, &DataParentResolver::MergeSpawnWave,
      [](pb::SpawnWave& v, const pb::SpawnWave& d) {
        LayScalar(v, d, &pb::SpawnWave::has_call_wave_countdown, &pb::SpawnWave::call_wave_countdown,
                  &pb::SpawnWave::set_call_wave_countdown);
      },
      [](pb::SpawnWave& d) { d.clear_call_wave_countdown(); });
  ApplyDefaultSettings(data);
}

void DataDefaults::ApplyDefaultSettings(pb::DataFile& data) {
  pb::CameraSettings camera = CreateDefaultCameraSettings();
  if (data.has_camera_settings()) Proto::Merge(camera, data.camera_settings());
  *data.mutable_camera_settings() = std::move(camera);
}

std::vector<std::unique_ptr<google::protobuf::Message>> DataDefaults::GetAllDefaults() {
  std::vector<std::unique_ptr<google::protobuf::Message>> all;
  all.push_back(std::make_unique<pb::Unit>(CreateDefaultUnit()));
  all.push_back(std::make_unique<pb::Weapon>(CreateDefaultWeapon()));
  all.push_back(std::make_unique<pb::CameraSettings>(CreateDefaultCameraSettings()));
  all.push_back(std::make_unique<pb::Behavior>(CreateDefaultBehavior()));
  all.push_back(std::make_unique<pb::Ability>(CreateDefaultAbility()));
  all.push_back(std::make_unique<pb::SpawnWave>(CreateDefaultSpawnWave()));
  return all;
}

pb::Unit DataDefaults::CreateDefaultUnit() {
  pb::Unit unit;
  *unit.mutable_components() = CreateDefaultUnitComponents();
  return unit;
}

pb::UnitComponents DataDefaults::CreateDefaultUnitComponents() {
  pb::UnitComponents components;
  *components.mutable_turning() = CreateDefaultTurningComponent();
  *components.mutable_unit_stats() = CreateDefaultStatsComponent();
  *components.mutable_mana() = CreateDefaultManaComponent();
  *components.mutable_shield() = CreateDefaultShieldComponent();
  return components;
}

pb::UnitTurningComponent DataDefaults::CreateDefaultTurningComponent() {
  pb::UnitTurningComponent turning;
  turning.set_turning_speed(720);
  return turning;
}

pb::UnitStatsComponent DataDefaults::CreateDefaultStatsComponent() {
  pb::UnitStatsComponent stats;
  stats.set_ground(true);
  stats.set_selectable(true);
  stats.set_target_priority(10);
  stats.set_radius(0.2);
  return stats;
}

pb::ManaComponent DataDefaults::CreateDefaultManaComponent() {
  pb::ManaComponent mana;
  mana.set_start_mana(-1);
  return mana;
}

pb::ShieldComponent DataDefaults::CreateDefaultShieldComponent() {
  pb::ShieldComponent shield;
  shield.set_start_shield(-1);
  return shield;
}

pb::Weapon DataDefaults::CreateDefaultWeapon() {
  pb::Weapon weapon;
  weapon.set_critical_chance(0);
  *weapon.mutable_target_filter() = DefaultSearchFilterForWeaponAndBattle();
  pb::WeaponStats& stats = *weapon.mutable_stats();
  stats.set_pre_swing(0.5);
  stats.set_back_swing(0.5);
  stats.set_minimal_range(0);
  stats.set_period(1);
  stats.set_range(3);
  stats.set_scan_range(3);
  weapon.set_distance_extend_mode(pb::INCLUDE_SOURCE_UNIT_RADIUS);
  weapon.set_distance_check_mode(pb::CHECK_CLOSEST_EDGE);
  return weapon;
}

pb::SearchFilter DataDefaults::DefaultSearchFilterForWeaponAndBattle() { return DefaultWeaponTargetFilter(); }

pb::Behavior DataDefaults::CreateDefaultBehavior() {
  pb::Behavior behavior;
  behavior.set_periodic_effect_count(-1);
  return behavior;
}

pb::Ability DataDefaults::CreateDefaultAbility() {
  pb::Ability ability;
  ability.mutable_stats()->set_max_charge(1);
  ability.set_distance_extend_mode(pb::INCLUDE_SOURCE_UNIT_RADIUS);
  ability.set_distance_check_mode(pb::CHECK_CLOSEST_EDGE);
  return ability;
}

pb::SpawnWave DataDefaults::CreateDefaultSpawnWave() {
  pb::SpawnWave wave;
  wave.set_call_wave_countdown(30);
  return wave;
}

pb::CameraSettings DataDefaults::CreateDefaultCameraSettings() {
  pb::CameraSettings camera;
  camera.set_focal_point_x(16);
  camera.set_focal_point_y(16);
  camera.set_allow_zoom(true);
  camera.set_allow_pan_x(true);
  camera.set_allow_pan_y(true);
  camera.set_pan_area_center_x(16);
  camera.set_pan_area_center_y(17);
  camera.set_skip_intro_sequence(true);
  // The single-precision value widened, as the value was first stored: 23.272319793701171875.
  camera.set_pan_area_length_x(static_cast<double>(23.27232f));
  return camera;
}

}  // namespace VORN::Engine::Data
