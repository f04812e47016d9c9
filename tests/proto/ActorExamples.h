// Example actor data for the actor schema tests: small hand-built definitions that read like
// level data, and a sweep that fills every field of a message by reflection, one example per
// member of each choice oneof.
#pragma once

#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "vorn/engine/actor.pb.h"

namespace VORN::Test::ActorExamples {

namespace pb = vorn::engine::proto;
using Expr = pb::ActorExpressions;

// ---- expressions ----

inline Expr::Value ConstantOperand(double v) {
  // A Value is one side of a comparison or division, so this helper serves those slots. Constant
  // below yields a whole Expression, and the two types are not interchangeable.
  Expr::Value value;
  value.mutable_constant()->set_value(v);
  return value;
}

// Builds a full expression for fields that take one, such as the value in a set_variable action or
// a model scale expression.
inline Expr::Expression Constant(double v) {
  Expr::Expression e;
  e.mutable_constant()->set_value(v);
  return e;
}

// A condition that touches every kind of node: arithmetic, comparison, logic, conditional, the
// leaves and the context operands.
inline Expr::Expression Condition() {
  Expr::Expression root;
  auto* all = root.mutable_logic_and();

  // Reads as charge >= 0.5. Elements of a repeated message field stay at their address as the list
  // grows, so compare, any and the later pointers remain usable after further add_expressions
  // calls.
  auto* compare = all->add_expressions()->mutable_compare();
  compare->mutable_left()->mutable_variable()->set_name("charge");
  compare->set_op(Expr::CompareExpression::GREATER_OR_EQUAL);
  *compare->mutable_right() = ConstantOperand(0.5);

  auto* any = all->add_expressions()->mutable_logic_or();
  any->add_expressions()->mutable_is_critical_hit()->set_negate(false);
  any->add_expressions()->mutable_viewer_has_alliance_type()->set_alliance_type(
      Expr::ViewerHasAllianceType::ENEMY);
  any->add_expressions()->mutable_viewer_has_player_id()->set_player_id(2);

  // The accessor ends in an underscore because protoc appends one to field names that are C++
  // keywords. The condition is the constant -3, and the values are a list of two: the team id and
  // a random draw from -2 to 6.
  auto* branch = all->add_expressions()->mutable_if_();
  branch->mutable_condition()->mutable_constant()->set_value(-3);
  // Calling the mutable accessor is enough to select this node. It creates the submessage and
  // marks it as set, although nothing inside is filled.
  branch->mutable_values()->add_expressions()->mutable_unit_team_id();
  auto* draw = branch->mutable_values()->add_expressions()->mutable_random_int();
  draw->set_min_value(-2);
  draw->set_max_value(6);

  // Reads as weapon range of bow minus (1 / ability range). A side of the subtraction can hold
  // either a plain value, reached through mutable_value, or a nested operation such as the
  // division. The sides of the division are operands themselves.
  auto* difference = all->add_expressions()->mutable_subtract();
  difference->mutable_left()->mutable_value()->mutable_unit_weapon_range()->set_weapon("bow");
  auto* quotient = difference->mutable_right()->mutable_divide();
  *quotient->mutable_left() = ConstantOperand(1);
  quotient->mutable_right()->mutable_unit_ability_range()->set_ability("");

  // Negates a product of three factors. Multiply takes a list like the logic nodes do, not a left
  // and a right side.
  auto* negation = all->add_expressions()->mutable_logic_not();
  auto* product = negation->mutable_expression()->mutable_multiply();
  product->add_expressions()->mutable_behavior_stack_count()->set_behavior("burn");
  product->add_expressions()->mutable_unit_radius();
  product->add_expressions()->mutable_area_search_radius();
  return root;
}

// ---- actions ----

inline pb::ActorAction PlayAnimation(int clip) {
  pb::ActorAction action;
  action.mutable_play_animation()->set_clip_id(clip);
  return action;
}

// One action of each family: clips, sound, camera, actors and timers, variables, events,
// appearance.
inline std::vector<pb::ActorAction> Actions() {
  // The order of the blocks is the order of the actions in the events built from this list. Each
  // block finishes its element before the next emplace_back, which may reallocate the vector and
  // invalidate earlier references, so no reference may outlive its braces.
  std::vector<pb::ActorAction> list;
  {
    auto& a = list.emplace_back();
    auto* play = a.mutable_play_animation_with_duration();
    play->set_clip_id(4);
    play->set_speed_additive_factor(-0.5);
    play->set_clip_duration(1.5);
    play->set_use_real_timer(true);
  }
  {
    auto& a = list.emplace_back();
    a.mutable_play_sound()->set_sound_name("hit");
    // The second mutable call returns the same submessage, so the sound name set above is kept.
    a.mutable_play_sound()->set_volume(0.8);
  }
  {
    auto& a = list.emplace_back();
    auto* shake = a.mutable_shake_camera();
    shake->set_value(1);
    shake->mutable_parameters()->set_duration(0.25);
    shake->mutable_parameters()->set_strength(0.2);
    shake->mutable_parameters()->set_vibrato(30);
  }
  {
    auto& a = list.emplace_back();
    auto* create = a.mutable_create();
    create->set_actor("Spark");
    create->set_host_site("muzzle");
    create->add_host_site_operations("Lift");
    create->add_host_site_operations("Spin");
    create->add_aliases("spark");
  }
  {
    auto& a = list.emplace_back();
    a.mutable_create_timer()->set_name("tick");
    a.mutable_create_timer()->set_duration(0.5);
    a.mutable_create_timer()->set_repeat(true);
  }
  {
    auto& a = list.emplace_back();
    a.mutable_set_variable()->set_name("charge");
    *a.mutable_set_variable()->mutable_value_expression() = Constant(0.75);
  }
  {
    auto& a = list.emplace_back();
    auto* send = a.mutable_send_custom_event();
    send->set_actor("Shield");
    // The deprecated number and the string identifier both carry 7, so the old and the new form
    // refer to the same event. Change them together.
    send->set_deprecated_event_id(7);
    send->set_identifier("7");
  }
  {
    auto& a = list.emplace_back();
    auto* tint = a.mutable_set_tint_color();
    tint->set_actor("");
    tint->mutable_color()->set_r(255);
    tint->mutable_color()->set_g(0);
    tint->mutable_color()->set_b(64);
    tint->mutable_priority_label()->set_label("frozen");
    tint->mutable_priority_label()->set_priority(60);
  }
  {
    auto& a = list.emplace_back();
    auto* scale = a.mutable_set_model_scale();
    scale->set_actor("Body");
    scale->set_model_scale(1);
    *scale->add_model_scale_expression() = Constant(0.25);
    scale->set_duration(2);
  }
  return list;
}

// ---- events and definitions ----

inline pb::ActorEvent Event() {
  pb::ActorEvent event;
  event.set_index(3);
  // The old text term and the structured term below describe the same trigger, the start of a
  // weapon.
  event.set_deprecated_term("UnitWeaponStart");
  event.mutable_actor_term()->mutable_unit_weapon_start()->set_weapon("bow");
  *event.add_conditions() = Condition();
  // The temporary vector lives until the loop ends, and each action is copied into the event.
  for (auto& action : Actions()) *event.add_actions() = action;
  return event;
}

// Arguments go in the order forward, right, up: Site(0, 0, 1.8) lies 1.8 straight up, and
// Site(0.5, 0.1, 1.2) also lies ahead and slightly to the right.
inline pb::HostSite Site(double forward, double right, double up) {
  pb::HostSite site;
  auto* offset = site.mutable_offset();
  offset->set_forward(forward);
  offset->set_right(right);
  offset->set_up(up);
  return site;
}

inline pb::SpriteOptions Sprite() {
  pb::SpriteOptions sprite;
  sprite.set_disable_camera_facing(true);
  sprite.set_center_sprite_anchor(false);
  sprite.set_flip_x(true);
  sprite.set_flip_y(false);
  sprite.set_rendering_priority(51);
  return sprite;
}

// The function shares its name with the message type, so within this namespace the type has to be
// written pb::UnitActor, as for the enum value CUBE below.
inline pb::UnitActor UnitActor() {
  pb::UnitActor unit;
  unit.set_deprecated_unit("Archer");
  unit.mutable_resource()->set_type("GpuAnimation");
  unit.mutable_resource()->set_name("archer.anim");
  unit.set_preserve_on_unit_remove(false);
  *unit.add_events() = Event();
  unit.add_event_macros("Flash");
  // Keys in ascending order: protoc prints map entries sorted by key.
  for (auto [name, site] : {std::pair{"head", Site(0, 0, 1.8)}, std::pair{"muzzle", Site(0.5, 0.1, 1.2)}}) {
    // The entries form a plain repeated field of key and value messages. Nothing sorts them or
    // removes duplicates, so the order of the initializer list, head before muzzle, is the order
    // stored.
    auto* entry = unit.add_host_sites();
    entry->set_key(name);
    *entry->mutable_value() = site;
  }
  unit.set_walk_animation_speed(1.25);
  unit.set_model_scale(1.1);
  unit.add_host_site_operations("Ground");
  unit.set_selection_bonus_radius(-0.2);
  unit.set_exclude_from_unit_body(false);
  unit.set_selection_shape(pb::UnitActor::CUBE);
  unit.mutable_selection_scale()->set_x(1);
  unit.mutable_selection_scale()->set_y(2);
  unit.mutable_selection_scale()->set_z(0.5);
  unit.add_aliases("body");
  unit.set_hide_shadow(false);
  // Only x is set and y and z stay absent, whereas ModelActor fills all three with z at zero.
  // Together they cover a partial and a complete vector.
  unit.mutable_scale_multiplier()->set_x(2);
  unit.set_rendering_priority(3);
  *unit.mutable_sprite_options() = Sprite();
  return unit;
}

inline pb::ModelActor ModelActor() {
  pb::ModelActor model;
  model.mutable_resource()->set_type("ParticleAnimation");
  model.mutable_resource()->set_name("spark.fx");
  pb::ActorEvent create;
  // Selects the creation term without any parameters. This event also leaves out the index, the
  // old term and the conditions, in contrast to the full one from Event().
  create.mutable_actor_term()->mutable_actor_create();
  *create.add_actions() = PlayAnimation(1);
  *model.add_events() = create;
  model.add_event_macros("Fade");
  model.set_host_site("muzzle");
  model.set_deprecated_host_site_operation("Lift");
  model.add_host_site_operations("Spin");
  auto* entry = model.add_host_sites();
  entry->set_key("tip");
  *entry->mutable_value() = Site(0.3, 0, 0);
  auto* alternative = model.add_additional_resources();
  alternative->set_type("Sprite");
  alternative->set_name("spark2.png");
  model.set_model_scale(0.5);
  model.set_selection_bonus_radius(0);
  model.add_aliases("spark");
  model.set_include_in_unit_body(true);
  // Model actors reuse the shape enum nested in the UnitActor message.
  model.set_selection_shape(pb::UnitActor::SPHERE);
  model.mutable_selection_scale()->set_x(-1);
  model.set_hide_shadow(true);
  model.mutable_scale_multiplier()->set_x(1);
  model.mutable_scale_multiplier()->set_y(1);
  model.mutable_scale_multiplier()->set_z(0);
  model.set_rendering_priority(0);
  *model.mutable_sprite_options() = Sprite();
  return model;
}

inline pb::ActionActor ActionActor() {
  pb::ActionActor action;
  action.set_effect("ArrowHit");
  action.set_launch_model("Spark");
  action.set_launch_model_detached(true);
  action.set_impact_model("Burst");
  action.set_impact_model_detached(false);
  action.set_beam_model("Ray");
  action.set_launch_site("muzzle");
  action.set_target_site("head");
  // The deprecated single operation and the repeated list are both filled, with different names,
  // so a mix-up between the two fields would show in the data.
  action.set_deprecated_launch_site_operation("Lift");
  action.add_launch_site_operations("Spin");
  action.set_deprecated_target_site_operation("Drop");
  action.add_target_site_operations("Shake");
  action.set_host_site("");
  action.set_deprecated_host_site_operation("Old");
  action.add_host_site_operations("Ground");
  auto* extra = action.add_additional_models();
  // The detached flags are the reverse of those on the outer action: launch is false and impact
  // true here, so each flag occurs with both values.
  extra->set_critical_only(true);
  extra->set_non_critical_only(false);
  extra->set_launch_model("BigSpark");
  extra->set_launch_model_detached(false);
  extra->set_impact_model("BigBurst");
  extra->set_impact_model_detached(true);
  extra->set_beam_model("BigRay");
  extra->set_launch_site("muzzle");
  extra->set_target_site("chest");
  extra->add_launch_site_operations("Spin");
  extra->add_target_site_operations("Shake");
  return action;
}

inline pb::SiteOperation OffsetOperation() {
  pb::SiteOperation op;
  auto* offset = op.mutable_offset();
  offset->set_x(0.5);
  offset->set_y(0);
  offset->set_z(-1.25);
  offset->set_x_range(0.1);
  offset->set_y_range(0);
  offset->set_z_range(0.2);
  offset->set_orientation(pb::SiteOperation::EVENT_ORIENTATION);
  return op;
}

// An actor record of each kind, with the full record header.
inline std::vector<pb::Actor> Actors() {
  // Creates four empty records up front. The assignments below fill one kind per index, so adding
  // a kind means raising this count as well.
  std::vector<pb::Actor> list(4);
  *list[0].mutable_unit_actor() = UnitActor();
  *list[1].mutable_model_actor() = ModelActor();
  *list[2].mutable_action_actor() = ActionActor();
  *list[3].mutable_site_operation() = OffsetOperation();
  for (auto& actor : list) {
    actor.set_prefix("Demo");
    // The trailing underscore comes from protoc, since template is a C++ keyword.
    actor.set_template_(false);
    actor.set_comment("example");
    actor.set_parent("Base");
  }
  return list;
}

inline pb::ActorEventMacro Macro() {
  pb::ActorEventMacro macro;
  *macro.add_events() = Event();
  // A minimal second event: when the timer named fade fires, one destroy action follows. It is
  // copied into the macro, so later changes to this local would not reach it.
  pb::ActorEvent fade;
  fade.mutable_actor_term()->mutable_on_timer()->set_name("fade");
  auto* destroy = fade.add_actions()->mutable_destroy();
  destroy->set_actor("");
  *macro.add_events() = fade;
  macro.set_comment("shared");
  return macro;
}

// ---- reflection sweep ----

namespace Detail {

// True only for a oneof that exists and whose name lacks the prefix; rfind with position 0 is a
// starts-with test. A null pointer, meaning the field is in no oneof, gives false, as does a name
// like dummy_oneof_for_x, so such fields are filled as ordinary ones.
inline bool IsChoice(const google::protobuf::OneofDescriptor* oneof) {
  return oneof && oneof->name().rfind("dummy_oneof_for_", 0) != 0;
}

}  // namespace Detail

// Sets every field of `message` that is not a member of a choice oneof to a value derived from
// its number (strings name their field; bools alternate; enums take their last value), lists
// to two elements, and in each choice oneof selects its first member. Message fields below
// `depth` levels are left out, which bounds the recursive expression types.
inline void FillEveryField(google::protobuf::Message& message, int depth = 3) {
  using google::protobuf::FieldDescriptor;
  const auto* d = message.GetDescriptor();
  const auto* r = message.GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const FieldDescriptor* f = d->field(i);
    const auto* oneof = f->containing_oneof();
    // Setting a second member would clear the first, so later members are skipped. The null check
    // inside IsChoice runs first, which makes the access to oneof->field(0) valid.
    if (Detail::IsChoice(oneof) && oneof->field(0) != f) continue;
    const int n = f->number();
    const int count = f->is_repeated() ? 2 : 1;
    for (int k = 0; k < count; ++k) {
      const std::string text = f->name() + (k ? "_b" : "");
      switch (f->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32: {
          // Odd numbers give positive values and even ones negative: field 3 becomes 21, field 4
          // becomes -4. Both elements of a list get the same value.
          const int v = n % 2 ? n * 7 : -n;
          f->is_repeated() ? r->AddInt32(&message, f, v) : r->SetInt32(&message, f, v);
          break;
        }
        case FieldDescriptor::CPPTYPE_DOUBLE: {
          // Field 2 gives 2.25, and 3.25 for a second list element. Quarters are exact in binary,
          // so no rounding enters the value.
          const double v = n + 0.25 + k;
          f->is_repeated() ? r->AddDouble(&message, f, v) : r->SetDouble(&message, f, v);
          break;
        }
        case FieldDescriptor::CPPTYPE_BOOL:
          f->is_repeated() ? r->AddBool(&message, f, n % 2) : r->SetBool(&message, f, n % 2);
          break;
        case FieldDescriptor::CPPTYPE_STRING:
          f->is_repeated() ? r->AddString(&message, f, text) : r->SetString(&message, f, text);
          break;
        case FieldDescriptor::CPPTYPE_ENUM: {
          const auto* e = f->enum_type();
          // Takes the enum value declared last, which need not have the highest number, and then
          // its number rather than its index.
          const int v = e->value(e->value_count() - 1)->number();
          f->is_repeated() ? r->AddEnumValue(&message, f, v) : r->SetEnumValue(&message, f, v);
          break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE: {
          // Leaves only the switch, so the remaining fields are still visited. With depth 3,
          // messages nested up to three levels down are created, and the deepest get their scalar
          // fields but no submessages.
          if (depth <= 0) break;
          auto* child = f->is_repeated() ? r->AddMessage(&message, f) : r->MutableMessage(&message, f);
          FillEveryField(*child, depth - 1);
          // Map entries need distinct keys, in ascending order (protoc prints maps sorted).
          const auto* key = child->GetDescriptor()->FindFieldByName("key");
          // The recursive call has just given both entries the same key text, the field name
          // itself, so the overwrite must come after it. The key has to be a string field, as
          // SetString accepts no other type.
          if (key && f->message_type()->name().ends_with("Entry"))
            child->GetReflection()->SetString(child, key, k ? "site_b" : "site_a");
          break;
        }
        // Fields of other C++ types, such as int64 or float, are left unset; a schema that uses
        // one needs its own case here.
        default:
          break;
      }
    }
  }
}

// One message of type T per member of its choice oneof `oneof`, that member selected and
// filled by FillEveryField.
template <typename T>
std::vector<T> EveryCase(const char* oneof, int depth = 3) {
  std::vector<T> list;
  // The name must be that of a oneof in T, because the lookup returns null for an unknown name and
  // the result is used directly.
  const auto* o = T::descriptor()->FindOneofByName(oneof);
  for (int i = 0; i < o->field_count(); ++i) {
    T& message = list.emplace_back();
    // Selects member i even if its message has no fields to fill. Members must be of message type,
    // and the results follow their declaration order, so list[i] belongs to o->field(i).
    auto* member = message.GetReflection()->MutableMessage(&message, o->field(i));
    FillEveryField(*member, depth);
  }
  return list;
}

}  // namespace VORN::Test::ActorExamples
