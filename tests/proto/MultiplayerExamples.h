// Fully populated frame inputs and replay records of vorn/engine/multiplayer.proto, shared by
// the binary and the JSON tests.
#pragma once

#include "vorn/engine/multiplayer.pb.h"

namespace VORN::Test::MultiplayerExamples {

namespace pb = vorn::engine::proto;
using Event = pb::InputDataEvent;
using Input = pb::InputDataEvent::OneInput;

// All three coordinates are written, zeros included. The callers pass the result of a mutable_
// accessor, which creates the nested point, so calling this is also what makes the point present.
inline void SetPoint(Event::Vector3* v, float x, float y, float z) {
  v->set_x(x);
  v->set_y(y);
  v->set_z(z);
}

// One input of every kind, every field present; the trigger callback appears once per kind
// of result value.
inline Event EveryInputKind() {
  // Every add_inputs() appends a new input, and the mutable_ call on it selects the kind by
  // creating that nested message. The order here is therefore the order of the inputs in the
  // event.
  Event e;
  e.set_frame(12);
  // 0.0625 is 1/16, exact in binary like the other fractions here (1.5, 10.25, -0.25), so equality
  // holds without a tolerance after a pass through text.
  e.set_delta_time(0.0625);
  // This needs 41 bits, so a timestamp cut to 32 bits would come back different.
  e.set_timestamp(1767225600123);
  e.add_inputs()->mutable_select_unit()->set_entity(5);
  // A negative entity beside the positive one above: the sign has to survive.
  e.add_inputs()->mutable_deselect_unit()->set_entity(-1);
  auto* withEntity = e.add_inputs()->mutable_start_ability_with_entity();
  withEntity->set_ability_id(3);
  withEntity->set_source(7);
  withEntity->set_target(8);
  auto* withLocation = e.add_inputs()->mutable_start_ability_with_location();
  withLocation->set_ability_id(4);
  withLocation->set_source(7);
  // The three axes get different values, one positive, one zero and one negative, so swapped axes
  // show up in a comparison.
  SetPoint(withLocation->mutable_location(), 1.5f, 0.0f, -2.0f);
  auto* move = e.add_inputs()->mutable_command_move_to_location();
  move->set_entity(7);
  SetPoint(move->mutable_location(), 10.25f, 0.5f, 3.0f);
  auto* activate = e.add_inputs()->mutable_activate_ability();
  activate->set_entity(7);
  activate->set_ability_id(4);
  auto* deactivate = e.add_inputs()->mutable_deactivate_ability();
  deactivate->set_entity(7);
  deactivate->set_ability_id(4);
  auto* mouseDown = e.add_inputs()->mutable_mouse_button_down();
  mouseDown->set_button(0);
  mouseDown->set_entity(-1);
  SetPoint(mouseDown->mutable_position(), 2.0f, 0.0f, 2.0f);
  mouseDown->set_player(1);
  auto* mouseUp = e.add_inputs()->mutable_mouse_button_up();
  mouseUp->set_button(1);
  mouseUp->set_entity(9);
  SetPoint(mouseUp->mutable_position(), 2.0f, 0.0f, 2.5f);
  mouseUp->set_player(1);
  auto* boolResult = e.add_inputs()->mutable_run_trigger_callback();
  boolResult->set_instance_id(1);
  // false is also the default of a bool, so only the presence of the field tells this result from
  // one without a value.
  boolResult->mutable_callback_data()->set_bool_value(false);
  auto* intResult = e.add_inputs()->mutable_run_trigger_callback();
  intResult->set_instance_id(2);
  intResult->mutable_callback_data()->set_int_value(404);
  auto* tableResult = e.add_inputs()->mutable_run_trigger_callback();
  tableResult->set_instance_id(3);
  // The table travels as a string that holds JSON, so its quotes must be escaped when the event
  // itself is written as JSON.
  tableResult->mutable_callback_data()->set_table_value(R"({"ok":true})");
  auto* buttonDown = e.add_inputs()->mutable_joystick_button_down();
  buttonDown->set_button(2);
  buttonDown->set_player(0);
  auto* buttonUp = e.add_inputs()->mutable_joystick_button_up();
  buttonUp->set_button(2);
  buttonUp->set_player(0);
  auto* stick = e.add_inputs()->mutable_joystick_event();
  stick->set_horizontal(0.75f);
  stick->set_vertical(-0.25f);
  stick->set_joystick_id(1);
  stick->set_player(0);
  auto* release = e.add_inputs()->mutable_joystick_release();
  release->set_joystick_id(1);
  release->set_player(0);
  auto* tap = e.add_inputs()->mutable_joystick_tap();
  tap->set_joystick_id(1);
  tap->set_player(0);
  auto* swipe = e.add_inputs()->mutable_joystick_swipe();
  swipe->set_horizontal(-1.0f);
  swipe->set_vertical(0.0f);
  swipe->set_joystick_id(1);
  swipe->set_player(0);
  auto* text = e.add_inputs()->mutable_text_command();
  text->set_command("gold 100");
  text->set_player(0);
  // Nothing is set on this kind; the bare mutable_ call is what makes it present. Without it the
  // input would name no kind.
  e.add_inputs()->mutable_start_waves();
  e.add_inputs()->mutable_ui_action()->set_id(17);
  e.add_inputs()->mutable_custom_iap_succeeded()->set_product_id("level.pack");
  auto* swipeDown = e.add_inputs()->mutable_swipe_touch_down();
  swipeDown->mutable_point()->set_x(100.0f);
  // The second mutable_point() returns the same point as the first, so y joins the x already set.
  swipeDown->mutable_point()->set_y(200.5f);
  swipeDown->set_player(0);
  auto* swipeUp = e.add_inputs()->mutable_swipe_touch_up();
  swipeUp->mutable_point()->set_x(300.0f);
  swipeUp->mutable_point()->set_y(200.5f);
  swipeUp->set_player(0);
  auto* touchUp = e.add_inputs()->mutable_touch_up();
  touchUp->set_entity(4);
  // A point at the origin is still a present point, unlike a position that was not set.
  SetPoint(touchUp->mutable_position(), 0.0f, 0.0f, 0.0f);
  touchUp->set_player(0);
  auto* touchDown = e.add_inputs()->mutable_touch_down();
  touchDown->set_entity(-1);
  SetPoint(touchDown->mutable_position(), -3.5f, 0.0f, 8.0f);
  touchDown->set_player(0);
  auto* keys = e.add_inputs()->mutable_key_mapped_event();
  // Names and types are parallel lists matched by index: Fire goes with DOWN, Jump with UP. Add to
  // both together or the pairs shift.
  keys->add_key_event_names("Fire");
  keys->add_key_event_types(Input::KeyMappedEvent::DOWN);
  keys->add_key_event_names("Jump");
  keys->add_key_event_types(Input::KeyMappedEvent::UP);
  keys->set_player(0);
  e.add_inputs()->mutable_set_fast_forward()->set_enable(true);
  return e;
}

inline pb::ReplayRecord FullRecord() {
  pb::ReplayRecord r;
  auto* player = r.add_inputs();
  Event first;
  // An event with nothing but a zero frame, placed ahead of the full one with frame 12.
  first.set_frame(0);
  *player->add_events() = first;
  *player->add_events() = EveryInputKind();
  auto* checkpoint = r.add_check_points();
  // The map is a list of key and value entries, so adding a key twice appends a second entry and
  // does not replace the first.
  checkpoint->set_key("BeforeActionCheckPointSystem");
  checkpoint->mutable_value()->add_frame_hashes(1);
  checkpoint->mutable_value()->add_frame_hashes(-1);
  checkpoint->mutable_value()->add_frame_snapshots()->add_entities()->set_data("AAECAw==");
  auto* map = r.mutable_map_data();
  // The result is dropped on purpose: the call alone leaves data present but empty.
  map->mutable_data();
  auto* script = map->add_scripts();
  script->set_name("core@1.0.0://Main");
  script->set_content("print('hi')");
  map->set_waypoints(R"({"routes":[]})");
  map->set_game_entity_list("[]");
  map->set_terrain("{}");
  // The length is given because the bytes start with a zero; built from the pointer alone, the
  // string would be empty.
  map->set_path_finding(std::string("\x00\x10\xFF", 3));
  map->set_random_seed(0);
  map->set_map_save_data("{}");
  map->set_trigger_context(R"({"PlayLevelData":{}})");
  auto* entry = map->add_registry_module_entry_map();
  entry->set_key("core");
  entry->set_value("Main");
  map->add_ui_xmls("<UI/>");
  // An empty string still counts as an element, so the list has two entries and the second must
  // not get lost.
  map->add_ui_xmls("");
  map->set_frame_rate(32);
  auto* log = r.mutable_context_data()->mutable_trigger_data();
  // Keys and values pair up by index here too: GetUserId with player-1, IsOnline with the single
  // byte 1, which is not the digit "1".
  log->add_keys("GetUserId");
  log->add_values("player-1");
  log->add_keys("IsOnline");
  log->add_values(std::string("\x01", 1));
  auto* call = r.mutable_trigger_function_call_data()->add_calls();
  call->set_name("SpawnUnit");
  call->set_return_value("1,archer");
  return r;
}

}  // namespace VORN::Test::MultiplayerExamples
