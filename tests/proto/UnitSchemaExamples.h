// Fully populated examples of the unit, weapon, ability, behaviour, upgrade and validator
// schemas, written as protobuf text (schema field names). Together the examples of one file
// set every field it declares (the schema tests check that), one member of each real oneof
// per example.
#pragma once

#include <vector>

#include "tests/proto/SchemaTesting.h"
#include "vorn/engine/ability.pb.h"
#include "vorn/engine/behavior.pb.h"
#include "vorn/engine/unit.pb.h"
#include "vorn/engine/upgrade.pb.h"
#include "vorn/engine/validator.pb.h"
#include "vorn/engine/weapon.pb.h"

namespace VORN::Test::UnitSchema {

namespace Pb = vorn::engine::proto;

// A tower: every field of Unit and its components, the newer form of the AI settings beside
// the older one, and a sprite marker on the minimap.
inline Pb::Unit FullUnit() {
  // The compiler does not check this text: a field or enum value renamed in the schema shows up
  // only when the text is parsed at run time. Values of false and 0 are written out on purpose,
  // because a field with presence counts as set even at its default. The two unit_battle_data
  // blocks differ (enemy_search_range is 6 inside td_types and 5 beside it), so a mix-up of the
  // newer and older form changes the result. 0.1 has no exact binary form, unlike 1.5, so a JSON
  // round trip must print enough digits to restore it.
  return FromText<Pb::Unit>(R"pb(
    prefix: "Tower/"
    template: true
    comment: "archer tower, level 2"
    parent: "TowerBase"
    components {
      unit { unit_type: STRUCTURE }
      unit_stats {
        radius: 0.75
        invulnerable: true
        ground: true
        air: false
        selectable: true
        target_priority: 3
        selection_priority: -2
        ignore_unit_collision: true
        ignore_pathing: false
      }
      health { max_health: 400 start_health: 350 regeneration: 1.5 regeneration_delay: 4 }
      mana { max_mana: 100 start_mana: -1 regeneration: 0.1 regeneration_delay: 1 }
      shield { max_shield: 50 start_shield: 0 regeneration: 0.5 regeneration_delay: 3.25 }
      movement { move_speed: 2.5 unit_height: 0.2 }
      turning { turning_speed: 360 }
      behavior {
        behavior_type: TD_CREEP
        td_types {
          behavior_type: TD_TOWER
          unit_battle_data {
            enemy_search_range: 6
            engage_radius: 4.5
            reset_radius: 1
            chase_in_defense_area_only: true
            force_rescan_period: 2
          }
        }
      }
      unit_battle_data {
        enemy_search_range: 5
        engage_radius: 3
        reset_radius: 0.5
        chase_in_defense_area_only: false
        force_rescan_period: 0
      }
      rally_point { deprecated_range: 3 offset { x: 1.5 y: 0 z: -2 } }
      unit_value { gold_cost: 120 }
    }
    references {
      weapon_list: "Arrow"
      weapon_list: "Volley"
      ability_list: "UpgradeTower"
      ability_list: "SellTower"
      deprecated_passive_list: "OldAura"
      behavior_list: "Sturdy"
      on_start_ability: "Deploy"
      tag_list { name: "tower" count: 1 duration: 0 }
      tag_list { name: "archer" count: 2 duration: 5 }
    }
    level: 2
    display_name: "unit_archer_tower"
    hide_unit_status_bar: false
    ingame_icon: "icon_archer"
    bind_ability_ui: true
    health_bar { type: HEALTH_WITH_MANA show_when_full: true }
    dependent_units: "ArcherTroop"
    dependent_effects: "ArrowHit"
    dependent_behaviors: "Sturdy"
    dependent_sprite_assets: "archer_sheet"
    mini_map_config {
      show_on_mini_map: true
      sprite { icon: "mm_tower" size: 0.5 }
      render_priority: 4
      tint_color { r: 255 g: 128 b: 0 }
    }
    card_id: 17
    affinity_index: 3
    card_name: "ArcherTower"
  )pb");
}

// The other members of the real oneofs of unit.proto.
inline std::vector<Pb::Unit> UnitVariants() {
  // FullUnit() already takes td_types and sprite, and a oneof keeps one member at a time, so each
  // remaining member needs a message of its own. The first entry switches two independent oneofs
  // at once, do_nothing for the behavior and circle for the minimap. An empty do_nothing {} still
  // selects its member, and ListFields reports it as set although it carries no data.
  // FieldsNoExampleSets takes pointers to messages, so a caller that passes these entries must
  // keep the returned vector alive during the call.
  return {
      FromText<Pb::Unit>(R"pb(
        components { behavior { behavior_type: TD_TOWER do_nothing {} } unit_battle_data { engage_radius: 2 } }
        mini_map_config { show_on_mini_map: true circle { radius: 0.25 } }
      )pb"),
      FromText<Pb::Unit>(R"pb(
        components {
          behavior {
            generic_controllable_unit {
              leash_radius: 8
              leash_reset_radius: 2
              force_rescan { period: 1.5 }
            }
          }
        }
      )pb"),
      FromText<Pb::Unit>(R"pb(
        components { behavior { wander { change_location_period: 3 wander_radius: 4 } } }
      )pb"),
  };
}

// A new field in the weapon schema needs a value in this text, or FieldsNoExampleSets will return
// its full name when this is the only example given for that schema. Nested messages count too,
// because the check walks down into stats and target_filter.
inline Pb::Weapon FullWeapon() {
  // The two validators entries are a repeated field, whose order survives serialization, so
  // swapping them gives a different message. Most other fields here are singular and may appear
  // just once: the C++ text parser by default rejects a singular field that is given twice. The
  // numbers mix exact binary fractions, such as 0.125 and 6.5, with inexact ones, such as 0.3 and
  // 1.2, and buffer_range adds a negative value.
  return FromText<Pb::Weapon>(R"pb(
    prefix: "Weapon/"
    template: false
    comment: "arrow volley"
    parent: "BaseRanged"
    family: "arrows"
    effect: "ArrowLaunch"
    critical_chance: 0.1
    critical_effect: "ArrowCritLaunch"
    independent_target_acquisition: true
    independent_pre_and_back_swing: false
    can_fire_while_moving: true
    channeled: false
    force_cast_followthrough: true
    no_turn_outside_of_arc: true
    validators: "TargetIsGround"
    validators: "NotStealthed"
    stats {
      deprecated_damage_point: 0.3
      pre_swing: 0.25
      random_preswing_delay_min: 0
      random_preswing_delay_max: 0.125
      back_swing: 0.4
      period: 1.2
      use_initial_cooldown: true
      use_cooldown_on_enable: false
      minimal_range: 1
      range: 6.5
      scan_range: 7
      arc: 90
      buffer_range: -1
    }
    distance_check_mode: CHECK_CENTER_ONLY
    distance_extend_mode: NO_EXTEND
    target_filter {
      primary_sort_keys { key: DISTANCE_TO_SEARCH_CENTER order: LOWEST_FIRST }
      enemy: REQUIRED
      air: EXCLUDED
    }
    disabled: true
  )pb");
}

// Fields whose names start with deprecated_ are filled like the others, since they are still
// declared and the coverage check makes no exception for them. Leave them in place for as long as
// the schema declares them.
inline Pb::Ability FullAbility() {
  // Validators starts with a capital here, while the weapon text uses validators. Text format
  // matches field names by case, so changing it to lower case for consistency would stop the text
  // from parsing. Enum values such as CANNON_V2 and UP are bare names without quotes, whereas
  // names of effects and units are quoted strings; protobuf does not check that a string such as
  // "ArrowRainTick" refers to anything that exists.
  return FromText<Pb::Ability>(R"pb(
    prefix: "Ability/"
    template: true
    comment: "rain of arrows"
    parent: "BaseSpell"
    ability_type: TARGET
    cast_type: MANUAL
    target_range_mode: CLAMP
    effect: "ArrowRain"
    stats {
      prep_time: 0.5
      finish_time: 0.25
      cooldown: 12
      use_initial_cooldown: true
      use_cooldown_on_enable: false
      range: 9.5
      max_charge: 2
      arc: 0
    }
    use_unit_cost_difference: false
    add_to_unit_cost: true
    cost { health: 10 mana: 25 gold: 150 }
    deprecated_show: true
    priority: 2
    family: "spells"
    Validators: "HasMana"
    Validators: "WavesStarted"
    level: 1
    can_cast_while_moving: true
    is_rally_ability: false
    disabled: false
    hide: true
    distance_check_mode: CHECK_CLOSEST_EDGE
    distance_extend_mode: INCLUDE_SOURCE_UNIT_RADIUS
    target_filter { enemy: REQUIRED alive: REQUIRED }
    highlight: true
    ability_tags: "tower_enhance2"
    ability_tags: "no_default_cooldown"
    charge_ignore_cooldown: false
    show_charge_count_ui: true
    critical_chance: 0.05
    critical_effect: "ArrowRainCrit"
    dependent_units: "Hawk"
    dependent_effects: "ArrowRainTick"
    dependent_behaviors: "Slowed"
    deprecated_ui_button_image: CANNON_V2
    deprecated_ui_button_position: UP
    command_card_index: 3
    command_card_icon: "icon_arrow_rain"
    command_card_confirm_icon: "icon_confirm"
    command_card_display_text: "MAX"
    command_card_enhancement_icon: "icon_enhance"
    command_card_ornament_icon: "icon_ornament"
    preserve_menu: true
    description: "ability_arrow_rain_desc"
    title: "ability_arrow_rain_title"
    affinity_index: 6
    card_name: "ArrowRainCard"
    targeting_valid_cursor_actor: "CursorValid"
    targeting_invalid_cursor_actor: "CursorInvalid"
  )pb");
}

// A stacking debuff with every flag, slot and list of its modifier block and both responses.
inline Pb::Behavior FullBehavior() {
  // The coverage check stores the full name of a field, not the path that led to it.
  // max_health_modifier therefore sets all five parts (scaled, unscaled and the three factors),
  // and the slots after it need just one part each. Every slot must still appear, because
  // max_mana_modifier and its siblings are fields with names of their own. charge_time_modifier {
  // scaled: 0 } keeps its slot present even with a zero inside. periodic_interval_expressions has
  // two entries so that value can be a constant in one and an upgrade_level in the other.
  return FromText<Pb::Behavior>(R"pb(
    prefix: "Behavior/"
    template: false
    comment: "burning"
    parent: "BaseDebuff"
    alignment: NEGATIVE
    refresh_stack: true
    max_stack_count: 5
    update_duration_while_disabled: false
    duration_random_addition: 0.5
    unit_modifier { ownership: CASTER_UNIT target_behavior_type: TD_CreepNoEngage }
    duration: 4
    stacks_removed_on_expire: 1
    start_effect: "BurnStart"
    final_effect: "BurnEnd"
    refresh_effect: "BurnRefresh"
    expire_effect: "BurnExpire"
    periodic_interval: 0.5
    periodic_interval_expressions { value { constant { double_value: 0.25 } } }
    periodic_interval_expressions { value { upgrade_level { data_upgrade: "BurnLevel" } } }
    periodic_effect: "BurnTick"
    periodic_effect_count: 0
    behavior_tag_list: "burning"
    behavior_validators_apply: "NotImmune"
    behavior_validators_remove: "IsWet"
    behavior_validators_disable: "IsFrozen"
    modifiers {
      flags {
        invulnerable: false
        stealth: true
        detector: true
        suppress_movement: true
        suppress_weapon: false
        suppress_ability: true
        suppress_turning: true
        suppress_collision: false
        suppress_targetable: true
        suppress_selectable: true
        ignore_pathing: true
      }
      max_health_modifier { scaled: 10 unscaled: 5 additive_factor: 0.5 unified_factor: 0.25 multiplier_factor: 1 }
      max_mana_modifier { scaled: 1 }
      max_shield_modifier { unscaled: 2 }
      health_regeneration_modifier { additive_factor: -0.5 }
      mana_regeneration_modifier { unified_factor: 0.1 }
      shield_regeneration_modifier { multiplier_factor: -0.25 }
      unit_target_priority { scaled: 3 }
      unit_radius_modifier { additive_factor: 0.2 }
      move_speed_modifier { multiplier_factor: -1.5 }
      attack_speed_modifier { additive_factor: 0.5 }
      weapon_damage_modifier { scaled: 4 }
      ability_damage_modifier { scaled: 6 }
      weapon_damage_taken_modifier { additive_factor: 0.1 }
      ability_damage_taken_modifier { additive_factor: 0.2 }
      critical_chance_modifier { unscaled: 0.05 }
      ability_critical_chance_modifier { unscaled: 0.1 }
      ability_gold_cost_modifier { additive_factor: -0.25 }
      ability_mana_cost_modifier { scaled: -5 }
      ability_health_cost_modifier { unscaled: 1 }
      heal_modifier { additive_factor: 0.3 }
      weapon_range_modifier { scaled: 1 }
      weapon_scan_range_modifier { scaled: 2 }
      ability_cooldown_modifier { additive_factor: 0.15 }
      charge_time_modifier { scaled: 0 }
      ability_speed_modifier { unified_factor: 0.5 }
      ability_cooldown_period_modifier { multiplier_factor: 0.5 }
      disabled_weapons: "Arrow"
      enabled_weapons: "FireArrow"
      disabled_weapon_families: "arrows"
      enabled_weapon_families: "fire"
      weapon_modifier_group: "FireArrow"
      ability_modifier_group: "Ignite"
      disabled_abilities: "Sprint"
      enabled_abilities: "Ignite"
      hide_abilities: "Sprint"
      show_abilities: "Ignite"
      add_highlight_to_abilities: "Ignite"
      remove_highlight_from_abilities: "Sprint"
    }
    damage_response {
      chance: 0.5
      cooldown: 1
      location: ATTACKER
      fatal_only: false
      effect: "BurnSpread"
      damage_modifier { additive_factor: 0.25 }
      validators: "TargetAlive"
      chance_modifier_per_stack { scaled: 0.1 }
      damage_clamp_min: 1
      damage_clamp_max: 50
    }
    death_response { chance: 1 effect: "BurnExplode" target_type: CASTER_UNIT }
    behavior_tag_array { name: "burning" count: 1 }
    behavior_tag_array { name: "hot" count: 2 }
    persist_through_morph: false
    locked: true
  )pb");
}

// The entries differ in the kind of value they carry: double, string, int32 and bool, one kind in
// each. Removing an entry that looks redundant would leave its kind without an example.
inline Pb::Upgrade FullUpgrade() {
  // A path is a repeated field with one string per step, so damage and damage_amount are two
  // elements and not one dotted string. Two entries name ArrowHit and two name Fireball; they stay
  // separate elements in this order, since protobuf does not merge repeated entries by content.
  // The last entry gives no type, which shows a modification with that field absent, and its path
  // has a single step.
  return FromText<Pb::Upgrade>(R"pb(
    effect_modifications {
      effect: "ArrowHit"
      modification { path: "damage" path: "damage_amount" type: ADD value { double_value: 10 } }
    }
    effect_modifications {
      effect: "ArrowHit"
      modification { path: "damage" path: "card_name" type: SET value { string_value: "Archer" } }
    }
    effect_modifications {
      effect: "Fireball"
      modification { path: "damage" path: "which_unit" type: SET value { int32_value: 2 } }
    }
    effect_modifications {
      effect: "Fireball"
      modification { path: "parent" value { bool_value: false } }
    }
  )pb");
}

// The three entries cover three shapes: a gain per level without a fixed value, a float_value, and
// a string_value.
inline Pb::DataUpgrade FullDataUpgrade() {
  // value_gains_per_level appears as 0.5, as an explicit 0, and not at all, so the text covers a
  // written zero as well as an absent field. The paths have four, five and three steps; their
  // order matters, because each string is one element of a repeated field.
  return FromText<Pb::DataUpgrade>(R"pb(
    level: 3
    upgrades {
      value_type: ADDITIVE
      value_gains_per_level: 0.5
      path: "weapons" path: "Arrow" path: "stats" path: "range"
    }
    upgrades {
      value_type: SET
      value_gains_per_level: 0
      float_value: 2.5
      path: "units" path: "Archer" path: "components" path: "movement" path: "move_speed"
    }
    upgrades {
      value_type: SET
      string_value: "icon_archer_gold"
      path: "units" path: "Archer" path: "ingame_icon"
    }
  )pb");
}

// One validator of each kind, each kind with all its fields.
inline std::vector<Pb::Validator> AllValidatorKinds() {
  // Each kind has an entry of its own, so a new kind in the schema needs a new entry here.
  // wave_started {} and effect_critical_hit {} are empty, yet writing them still selects the kind.
  // negate is false in the first entry, true in health_value and absent elsewhere, which covers
  // all three states. In the last entry the comment "always" belongs to the expression and
  // "formula" to the validator around it: they are two different fields, and both are needed for
  // coverage.
  return {
      FromText<Pb::Validator>(R"pb(
        negate: false
        unit_within_range {
          range: 4.5
          unit_count_range { min: 2 max: 5 }
          deprecated_filter { enemy: true air: false }
          distance_check_mode: CHECK_CENTER_ONLY
          distance_extend_mode: INCLUDE_SOURCE_UNIT_RADIUS
          search_filter { enemy: REQUIRED stealth: EXCLUDED }
          target_validators: "IsGround"
          target_validators: "IsHurt"
        }
        comment: "crowded"
      )pb"),
      FromText<Pb::Validator>(R"pb(
        nearby_unit_health {
          range: 3
          unit_count_range { min: 1 max: 10 }
          value_type: PERCENTAGE
          health_value_range { min: 0 max: 0.5 }
          check_health_unit_range { min: 1 max: 3 }
          deprecated_filter { ally: true }
          distance_check_mode: CHECK_CLOSEST_EDGE
          distance_extend_mode: NO_EXTEND
          search_filter { ally: REQUIRED }
        }
      )pb"),
      FromText<Pb::Validator>(R"pb(
        negate: true
        health_value { which_unit: SOURCE_UNIT health_value_range { min: 10 max: 100 } value_type: ABSOLUTE }
      )pb"),
      FromText<Pb::Validator>(R"pb(troop_amount { amount_range { min: 0 max: 2 } unit_type_name: "Footman" })pb"),
      FromText<Pb::Validator>(R"pb(unit_filter { validate_unit_filter: MISSILE which_unit: TARGET_UNIT })pb"),
      FromText<Pb::Validator>(R"pb(combine { operation: OR validator_list: "A" validator_list: "B" })pb"),
      FromText<Pb::Validator>(R"pb(unit_engaged { which_unit: CASTER_UNIT })pb"),
      FromText<Pb::Validator>(R"pb(unit_type { unit_type_name: "Archer" which_unit: NONE })pb"),
      FromText<Pb::Validator>(R"pb(location_is_lane { target: TARGET_LOCATION ignore_rally_disabled_lanes: true })pb"),
      FromText<Pb::Validator>(R"pb(unit_ai_behavior { behavior_type: WANDER which_unit: SOURCE_UNIT })pb"),
      FromText<Pb::Validator>(R"pb(wave_started {})pb"),
      FromText<Pb::Validator>(R"pb(unit_stats { which_unit: TARGET_UNIT air: REQUIRED })pb"),
      FromText<Pb::Validator>(R"pb(point_on_navmesh { target: CASTER_LOCATION })pb"),
      FromText<Pb::Validator>(R"pb(effect_critical_hit {})pb"),
      FromText<Pb::Validator>(R"pb(unit_is_moving { which_unit: TARGET_UNIT })pb"),
      FromText<Pb::Validator>(R"pb(point_on_cliff { location: SOURCE_LOCATION })pb"),
      FromText<Pb::Validator>(R"pb(
        expression { value { constant { bool_value: true } } comment: "always" }
        comment: "formula"
      )pb"),
  };
}

}  // namespace VORN::Test::UnitSchema
