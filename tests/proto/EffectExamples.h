// Fully populated effect and mover records for the schema tests, written in protobuf's
// text format (schema names as keys), so that every field of every message of the two
// schema files is present in at least one example.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/engine/effect.pb.h"
#include "vorn/engine/mover.pb.h"

namespace VORN::Test {

// One example per effect kind, each with every field of its kind set (defaults included
// where a zero value is worth carrying), plus one header-only example.
inline const std::vector<std::pair<std::string, std::string>>& EffectExamples() {
  // Built once, on the first call, and shared by all later callers, since a local static is
  // initialized a single time even with several threads. Each pair holds a label and the text of
  // one record. The texts are raw strings, so quotes inside need no escaping, but a closing
  // parenthesis directly followed by a quote ends the literal. Keys must match the schema letter
  // for letter, odd spellings such as set_bounty_ and deprecated_impact_effet included, because
  // the text parser rejects names it does not know.
  static const std::vector<std::pair<std::string, std::string>> examples = {
      {"header", R"(prefix: "fx_" template: true comment: "note" parent: "base_damage")"},
      {"launch_missile", R"(
        parent: "base"
        launch_missile {
          target_type: UNIT_OR_LOCATION missile_unit: "arrow" missile_death_type: NONE
          start_effect: "start" impact_effect: "hit" launch_location: CASTER_UNIT
          impact_location: TARGET_LOCATION
          deprecated_launch_location_offset { direction: CASTER_TO_TARGET right: 1 up: 2 forward: 3 }
          deprecated_impact_location_offset { direction: SOURCE_TO_TARGET right: -1.5 }
          offset_start: SOURCE_UNIT offset_end: TARGET_UNIT
          launch_offset { forward: 0.5 right: 0 up: 1.25 }
          impact_offset { forward: 0 right: 0 up: 0 }
          use_missile_height_at_destination: true missile_effect: "on_missile" mover: "arc"
          area_search_effect: "sweep" arrive_on_search_hit: false dynamic_search_area: true
        })"},
      {"damage", R"(
        damage {
          which_unit: NONE damage_amount: 12.5
          expressions { value { constant { double_value: 1.5 } } }
          expressions { value { damage_amount { multiplier: 0.5 } } }
          expressions_after_behavior_modifiers { value { constant { int32_value: -3 } } }
          expressions_after_damage_response { named_expression { name: "bonus" } }
          card_name: "fire_tower"
        })"},
      {"area_search", R"(
        area_search {
          deprecated_target_type: LOCATION debug_draw: true deprecated_range: 0
          distance_check_mode: CHECK_CENTER_ONLY distance_extend_mode: INCLUDE_SOURCE_UNIT_RADIUS
          area_search_type { circle_sector {
            outer_radius: 6 outer_radius_expressions { value { constant { double_value: 1 } } }
            inner_radius: 1 inner_radius_expressions { value { constant { double_value: 0.5 } } }
            angle: 90 angle_expressions { value { constant { double_value: 15 } } } } }
          max_unit_count: 0
          deprecated_search_filter { self: false player: true ally: true enemy: false neutral: true
            unit: false missile: true structure: false air: true ground: false invulerable: true }
          caster: EXCLUDE source: INCLUDE target: NORMAL
          filter {
            primary_sort_keys { key: DISTANCE_TO_SEARCH_CENTER order: LOWEST_FIRST }
            secondary_sort_keys { key: HEALTH_FRACTION order: HIGHEST_FIRST }
            player: EXCLUDED ally: ALLOWED enemy: REQUIRED neutral: EXCLUDED unit: REQUIRED
            missile: EXCLUDED structure: ALLOWED air: REQUIRED ground: EXCLUDED stealth: EXCLUDED
            invulerable: EXCLUDED alive: REQUIRED
          }
          deprecated_required_tags: 3 deprecated_required_tags: -7
          deprecated_excluded_tags: 11
          validators: "is_enemy" validators: "not_boss"
          required_tag_names: "burning" excluded_tag_names: "immune"
          effect: "splash" missing_effect: "fizzle" location: NONE use_source_facing: false
          facing_adjustment: -45 offset_start: CASTER_LOCATION offset_end: TARGET_UNIT_OR_LOCATION
          offset { forward: 2 right: -1 up: 0 }
        })"},
      {"persistent", R"(
        persistent {
          deprecated_target_type: UNIT deprecated_duration: 4 periodic_count: 3
          deprecated_periodic_interval: 0.5 deprecated_periodic_effect: "old_tick"
          start_effect: "begin" final_effect: "end" location: SOURCE_UNIT
          offset_start: CASTER_UNIT offset_end: TARGET_LOCATION
          start_effect_offset { forward: 1 } final_effect_offset { right: 0 up: 0 forward: 0 }
          world_facing: true periodic_duration_select_mode: RANDOM_SHUFFLE
          periodic_durations: 1 periodic_durations: 2.5 periodic_durations: 0
          periodic_effect_select_mode: RANDOM_NO_REPEAT
          periodic_effects: "tick_a" periodic_effects: "tick_b"
          periodic_offset_select_mode: RANDOM
          periodic_effect_offsets { forward: 1 right: 2 up: 3 } periodic_effect_offsets { }
          periodic_validators: "alive"
          terminate_on_periodic_effect_success: true terminate_on_periodic_effect_failure: false
        })"},
      {"kill", R"(kill { })"},
      {"spawn", R"(
        spawn {
          unit: "soldier" count: 3 owner: SOURCE_UNIT owner_id: 0 location: CASTER_UNIT_OR_LOCATION
          offset_start: SOURCE_LOCATION offset_end: TARGET_UNIT offset { forward: 1 right: 0.5 up: 0 }
          effect: "on_spawn" spawn_on_navmesh: true
        })"},
      {"spawn_troop", R"(
        spawn_troop {
          unit: "footman" spawn_count: 2 max_count: 3 offset { x: 1 y: 0 z: -2.5 }
          spawn_at_rally_point: false
        })"},
      {"morph", R"(
        morph { target_unit: "tower_2"
          parameters { reset_health_percentage: true reset_mana_percentage: false } })"},
      {"morph_troop", R"(morph_troop { target_unit: "elite" parameters { } })"},
      {"apply_behavior", R"(
        apply_behavior {
          behavior: "slow" target: CASTER_UNIT stack_count: 3
          stack_count_expressions { value { constant { double_value: 1.7 } } }
          duration: 5 extend_duration: true
          expressions { value { heal_amount { multiplier: 2 } } }
          retain_caster: true
        })"},
      {"remove_behavior", R"(
        remove_behavior { behavior: "slow" target: NONE stack_count: -2
          stack_count_expressions { value { constant { int32_value: 1 } } } })"},
      {"apply_tag", R"(apply_tag { deprecated_tag: 7 tag_name: "marked" duration: 2.5 stack_count: 1 })"},
      {"remove_tag", R"(remove_tag { tag_name: "marked" })"},
      {"switch_effect", R"(
        switch_effect { target_type: LOCATION
          cases { effect: "a" validator: "v1" fall_through: true }
          cases { effect: "b" validator: "" fall_through: false } })"},
      {"set_waypoints", R"(
        set_waypoints {
          target: TARGET_UNIT
          waypoints { nearest_waypoint { allowed_routes: "north" allowed_routes: "south" } }
          dispersal_offset: 0.25 dispersal_offset_range: 0.1 use_natural_dispersal: true
          ignore_rally_disabled_lanes: true
        })"},
      {"disengage", R"(disengage { location: SOURCE_UNIT })"},
      {"sell", R"(sell { value_type: PERCENTAGE refund: 0.5 unit_cost_only: true })"},
      {"heal", R"(
        heal { which_unit: CASTER_UNIT value_type: VALUE heal_amount: 40
          expressions { value { heal_amount { multiplier: 0.25 } } } card_name: "medic" })"},
      {"add_gold", R"(add_gold { amount: -50 target: TARGET_UNIT display_in_ui: true })"},
      {"teleport", R"(
        teleport { which_unit: TARGET_UNIT to: CASTER_LOCATION offset_start: TARGET_UNIT
          offset_end: TARGET_UNIT offset { forward: -3 right: 0 up: 0.5 } })"},
      {"teleport_along_waypoint", R"(teleport_along_waypoint { which_unit: SOURCE_UNIT distance: -12.75 })"},
      {"set_rally_point", R"(set_rally_point { which_unit: CASTER_UNIT location: TARGET_LOCATION })"},
      {"set", R"(set { target_type: UNIT effect_list: "a" effect_list: "b" effect_list: "c" })"},
      {"enumerate_unit_list", R"(
        enumerate_unit_list {
          target_type: UNIT_OR_LOCATION iteration_mode: FALL_THROUGH repeat_list: true
          use_target_location { step_delay: 0.25 } step_count: 3
          step_count_expressions { value { constant { double_value: 2.7 } } }
          validator: "alive" search_effect: "chain_search" deprecated_impact_effet: "old_zap"
          deprecated_update_source_to_preious_target: true missing_effect: "miss"
          impact_effect: "zap" update_source_to_previous_target: false
        })"},
      {"set_bounty_", R"(set_bounty_ { which_unit: TARGET_UNIT amount: 7.5 })"},
      {"remove", R"(remove { which_unit: CASTER_UNIT })"},
      {"stop", R"(stop { which_unit: CASTER_UNIT })"},
      {"modify_unit.mana", R"(
        modify_unit { which_unit: SOURCE_UNIT modify_mana { modify_type: SET value_type: VALUE amount: -5
          expressions { value { constant { double_value: 1 } } } } })"},
      {"modify_unit.shield", R"(
        modify_unit { which_unit: NONE modify_shield { modify_type: ADD value_type: PERCENTAGE amount: 0.5
          expressions { value { constant { double_value: 2 } } } } })"},
      {"modify_unit.cooldown", R"(
        modify_unit { modify_ability_cooldown { modify_type: NONE_MODIFY_TYPE ability_family: "bolt"
          value_type: VALUE amount: 1.5 } })"},
      {"modify_unit.charges", R"(
        modify_unit { modify_ability_charge_count { modify_type: ADD ability_tag: "charge"
          amount: -1 clamp: false } })"},
      {"issue_ability", R"(
        issue_ability { ability_caster: SOURCE_UNIT ability_target: CASTER_UNIT ignore_cost: true
          ability_name: "blink" })"},
      {"consume_mana", R"(consume_mana { amount: 25 target: SOURCE_UNIT })"},
      {"issue_command", R"(
        issue_command { type: ATTACK_UNIT which_unit: TARGET_UNIT target_unit: CASTER_UNIT
          target_location: SOURCE_LOCATION target_offset { forward: 1 right: 1 up: 0 }
          target_offset_start: CASTER_UNIT target_offset_end: TARGET_UNIT_OR_LOCATION })"},
  };
  // Returns a reference to the shared list, which lives until the program ends and cannot be
  // changed through it. Empty braces carry meaning in these texts: kill { } selects the kind with
  // no fields, and the second periodic_effect_offsets { } adds an empty element, making two. Where
  // modify_unit needs several records, one for each modify_ part, a suffix after a dot tells the
  // labels apart. The list is a vector and not a map, so entries keep their written order and a
  // repeated label would not be rejected.
  return examples;
}

// The two records that no definition holds, with every field set.
inline constexpr std::string_view kPassiveModificationsExample = R"(
  health_modifier { scaled: 1.5 fraction: 0.25 unified_factor: 2 unscaled: -4 }
  mana_modifier { } speed_modifier { scaled: 0 } damage_modifier { fraction: 0.1 }
  damage_taken_modifier { unified_factor: 0 unscaled: 0 })";

// One example per motion kind, each with every field of the kind and the flags set.
inline const std::vector<std::pair<std::string, std::string>>& MoverExamples() {
  // Uses the same scheme as EffectExamples: a single construction, then label and text pairs. The
  // motion kind has its own block, while upright, no_rotation, stay_on_nav_mesh and comment stand
  // after the closing brace because they belong to the record itself. Moving one inside the block
  // would make it an unknown key there. The guidance entry sets all three flags, and the later
  // entries repeat single ones, so upright appears both as true and as false, as do the other two.
  static const std::vector<std::pair<std::string, std::string>> examples = {
      {"guidance", R"(
        guidance {
          acceleration: 2 acceleration_expressions { value { constant { double_value: 0.5 } } }
          acceleration_range: -1 speed: 10 speed_expressions { value { constant { int32_value: 2 } } }
          speed_range: 2 min_speed: 4 max_speed: 20
        }
        upright: true no_rotation: false stay_on_nav_mesh: true comment: "homing")"},
      {"ballistic", R"(
        ballistic {
          flight_time: 1.5 flight_time_expressions { value { constant { double_value: 0.25 } } }
          flight_time_range: 0.5 speed: 0 speed_expressions { value { constant { double_value: 1 } } }
          speed_range: 0 gravity: 9.8
        }
        upright: false)"},
      {"sine_wave", R"(
        sine_wave { amplitude: -1.5 peak_count: 0 speed: 8
          speed_expressions { named_expression { name: "haste" } } }
        no_rotation: true)"},
      {"orbiting", R"(
        orbiting { degree_per_second: 180 bind_to_owner: true life_period: 0
          axis { forward: 0 right: 0 up: 0 } radius: 3
          radius_expressions { value { constant { double_value: 0.5 } } } }
        stay_on_nav_mesh: false comment: "")"},
      {"orbiting.speed", R"(orbiting { speed: -6 axis { } })"},
  };
  // Orbiting needs two entries: the first gives degree_per_second and the second gives speed: -6
  // in its place, with an empty axis that is present but holds no components. Dropping the second
  // would leave the speed of orbiting without an example. Nothing here is derived from the schema,
  // so a new motion kind or field is covered only once its text is added by hand to the list
  // above.
  return examples;
}

}  // namespace VORN::Test
