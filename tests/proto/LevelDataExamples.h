// Fully populated examples of the level-data schemas (module data file and its settings,
// triggers, user data, waves, spawn patterns, localization, regions, terrain, waypoint routes,
// editor options), shared by their schema and JSON tests.
#pragma once

#include <google/protobuf/repeated_ptr_field.h>

#include <initializer_list>
#include <string>

#include "vorn/engine/data.pb.h"
#include "vorn/engine/localization.pb.h"
#include "vorn/engine/region.pb.h"
#include "vorn/engine/spawn_pattern.pb.h"
#include "vorn/engine/spawn_wave.pb.h"
#include "vorn/engine/terrain.pb.h"
#include "vorn/engine/tessik/tessik.pb.h"
#include "vorn/engine/trigger.pb.h"
#include "vorn/engine/user_data.pb.h"
#include "vorn/engine/waypoints.pb.h"

namespace VORN::Test::LevelData {

namespace pb = vorn::engine::proto;
namespace tr = vorn::engine::proto::trigger;

// ---------------------------------------------------------------------------------------
// Triggers
// ---------------------------------------------------------------------------------------

inline tr::Expression Literal(tr::ValueType type, const std::string& text) {
  // The value is kept as text whatever the type says: a number is stored as "0.5", a boolean as
  // "true". Nothing here checks that the text fits the type. Both mutable_literal() calls reach
  // the same submessage, so type and text stay together.
  tr::Expression e;
  e.mutable_literal()->set_type(type);
  e.mutable_literal()->set_string_value(text);
  return e;
}

inline tr::Expression Number(const std::string& text) { return Literal(tr::NUMBER, text); }

// Wraps the reference in an Expression, for places where the schema expects a value to be read.
// Use Ref where the field itself is a VariableRef.
inline tr::Expression Var(const std::string& id) {
  tr::Expression e;
  e.mutable_variable_ref()->set_variable_id(id);
  return e;
}

// The bare reference, for fields that name a variable instead of taking a value: loop targets, the
// left side of an assignment, the index and element of a walk, and the operand of a clear.
inline tr::VariableRef Ref(const std::string& id) {
  tr::VariableRef r;
  r.set_variable_id(id);
  return r;
}

// The struct name is written only when one is given, so string_value_type stays unset for plain
// types. TypeOf(STRUCT, PRIMITIVE, "Point") describes a single Point, while TypeOf(NUMBER, ARRAY)
// describes a list of numbers.
inline tr::TypeDeclaration TypeOf(tr::ValueType type, tr::VariableType shape, const std::string& structName = "") {
  tr::TypeDeclaration t;
  t.set_value_type(type);
  if (!structName.empty()) t.set_string_value_type(structName);
  t.set_variable_type(shape);
  return t;
}

// Every expression kind, nested inside one another where the schema allows.
inline tr::Expression EveryExpression() {
  // Built from the leaves upwards, because assigning an expression into a parent copies it: a part
  // must be finished before it is assigned, and later changes to it don't reach the tree. The call
  // ends up in sum, sum in newTable, element and length in newArray, and newArray in newPoint.
  tr::Expression call;
  call.mutable_function_call()->set_function_name("Math.Max");
  *call.mutable_function_call()->add_parameters() = Number("1");
  *call.mutable_function_call()->add_parameters() = Var("hp");

  // Reads as Math.Max(1, hp) / 2, with the call copied in as the left operand.
  tr::Expression sum;
  auto* arithmetic = sum.mutable_arithmetic_expression();
  arithmetic->set_operator_type(tr::ArithmeticExpression::DIVIDE);
  *arithmetic->mutable_left_operand() = call;
  *arithmetic->mutable_right_operand() = Number("2");

  tr::Expression element;
  auto* get = element.mutable_array_expression()->mutable_get_element();
  *get->mutable_array() = Var("list");
  *get->mutable_index() = Number("1");

  // The chain of mutable_ calls creates the levels it passes through, so selecting get_length and
  // filling its array takes one statement.
  tr::Expression length;
  *length.mutable_array_expression()->mutable_get_length()->mutable_array() = Var("list");

  tr::Expression entry;
  auto* tget = entry.mutable_table_expression()->mutable_get_element();
  *tget->mutable_table() = Var("stats");
  *tget->mutable_key() = Literal(tr::STRING, "hp");

  tr::Expression hasKey;
  auto* has = hasKey.mutable_table_expression()->mutable_has_key();
  *has->mutable_table() = Var("stats");
  *has->mutable_key() = Literal(tr::STRING, "mp");

  // The declared type gives the type of the table's values, NUMBER, and its shape, TABLE. The
  // single entry's value is the whole sum expression, not a literal.
  tr::Expression newTable;
  auto* table = newTable.mutable_create_table_expression();
  *table->mutable_target_type() = TypeOf(tr::NUMBER, tr::TABLE);
  auto* tableEntry = table->add_table();
  tableEntry->set_key("hp");
  *tableEntry->mutable_value() = sum;

  tr::Expression newArray;
  auto* array = newArray.mutable_create_array_expression();
  *array->mutable_target_type() = TypeOf(tr::NUMBER, tr::ARRAY);
  *array->add_array() = element;
  *array->add_array() = length;

  // The member "x" matches a member that MakeCompositeType declares for "Point"; rename the two
  // together.
  tr::Expression newPoint;
  auto* point = newPoint.mutable_create_composite_type_instance_expression();
  *point->mutable_target_type() = TypeOf(tr::STRUCT, tr::PRIMITIVE, "Point");
  auto* member = point->add_members();
  member->set_key("x");
  *member->mutable_value() = newArray;

  // The path steps are expressions as well, so one step is a literal and the other is the complete
  // newTable expression. The target is likewise built in place instead of being read from a
  // variable.
  tr::Expression access;
  auto* path = access.mutable_access_composite_type_instance_expression();
  *path->mutable_target() = newPoint;
  *path->add_access_path() = Literal(tr::STRING, "x");
  *path->add_access_path() = newTable;

  tr::Expression compare;
  auto* comparison = compare.mutable_logical_expression()->mutable_comparison_expression();
  comparison->set_operator_type(tr::ComparisonExpression::NOT_EUQAL);
  *comparison->mutable_left_operand() = access;
  *comparison->mutable_right_operand() = Literal(tr::BOOLEAN, "false");

  tr::Expression negated;
  *negated.mutable_logical_expression()->mutable_not_expression()->mutable_operand() = hasKey;

  // Joins the two table lookups: the negated has-key test on the left and the element read on the
  // right.
  tr::Expression either;
  auto* orExpr = either.mutable_logical_expression()->mutable_or_expression();
  *orExpr->mutable_left_operand() = negated;
  *orExpr->mutable_right_operand() = entry;

  // The root of the tree, compare AND either. Whatever is not reachable from here is missing from
  // the result, so a new expression kind has to be copied into one of these branches.
  tr::Expression both;
  auto* andExpr = both.mutable_logical_expression()->mutable_and_expression();
  *andExpr->mutable_left_operand() = compare;
  *andExpr->mutable_right_operand() = either;
  return both;
}

// Every statement kind, nested inside one another where the schema allows.
inline google::protobuf::RepeatedPtrField<tr::Statement> EveryStatement() {
  // Break, continue and return appear only inside the bodies of other statements, not at the top
  // level. The position of the first statement matters, since the if branch at the end copies it
  // by index.
  google::protobuf::RepeatedPtrField<tr::Statement> out;

  auto* call = out.Add()->mutable_function_call();
  // The string parameter holds quotes, a newline, a backslash and the two UTF-8 bytes C3 A9 (é),
  // which a text writer must escape or carry through intact. Take care when extending the literal:
  // a hex digit placed directly after \xA9 would be read as part of that escape.
  call->set_function_name("CreateUnit");
  *call->add_parameters() = Literal(tr::STRING, "Archer \"elite\"\n\\ \xC3\xA9");
  call->set_async(true);
  *call->mutable_delay() = Number("0.5");

  // These two kinds have no fields set here, so the mutable_ call alone selects the kind. Without
  // it the statement would be empty and belong to no kind at all.
  tr::Statement brk;
  brk.mutable_break_statement();
  tr::Statement cont;
  cont.mutable_continue_statement();

  // A descending range, from 3 to 1 in steps of -1, which brings a negative increment into the
  // example. The body holds both continue and break to cover the two kinds, not to form a
  // meaningful loop.
  auto* loop = out.Add()->mutable_for_each_statement();
  *loop->mutable_target_variable_ref() = Ref("i");
  *loop->mutable_from() = Number("3");
  *loop->mutable_to() = Number("1");
  *loop->mutable_increment() = Number("-1");
  *loop->add_body() = cont;
  *loop->add_body() = brk;

  auto* whileLoop = out.Add()->mutable_while_statement();
  *whileLoop->mutable_condition() = Literal(tr::BOOLEAN, "true");
  *whileLoop->add_body() = brk;

  // The right side is the complete tree from EveryExpression, which makes this the place where the
  // expression kinds enter the statements and, through MakeTrigger, the data file.
  auto* assign = out.Add()->mutable_assignment_statement();
  *assign->mutable_left_operand() = Ref("hp");
  *assign->mutable_right_operad() = EveryExpression();

  // The array operations differ in their operands: add takes only an element, remove only an
  // index, and set and insert take both. Separate out.Add() calls are needed, as one statement
  // holds one operation.
  auto* add = out.Add()->mutable_array_statement()->mutable_add();
  *add->mutable_array() = Var("list");
  *add->mutable_element() = Number("10");
  auto* set = out.Add()->mutable_array_statement()->mutable_set();
  *set->mutable_array() = Var("list");
  *set->mutable_index() = Number("2");
  *set->mutable_element() = Number("20");
  auto* remove = out.Add()->mutable_array_statement()->mutable_remove();
  *remove->mutable_array() = Var("list");
  *remove->mutable_index() = Number("1");
  auto* insert = out.Add()->mutable_array_statement()->mutable_insert();
  *insert->mutable_array() = Var("list");
  *insert->mutable_index() = Number("1");
  *insert->mutable_element() = Number("5");
  // The array is an expression to be read, but index and element are variable references, because
  // the walk assigns to them. The clear that follows also takes a reference, not an expression.
  auto* walk = out.Add()->mutable_array_statement()->mutable_for_each();
  *walk->mutable_array() = Var("list");
  *walk->mutable_index() = Ref("index");
  *walk->mutable_element() = Ref("element");
  *walk->add_body() = brk;
  *out.Add()->mutable_array_statement()->mutable_clear()->mutable_array() = Ref("list");

  auto* tset = out.Add()->mutable_table_statement()->mutable_set();
  *tset->mutable_table() = Var("stats");
  *tset->mutable_key() = Literal(tr::STRING, "hp");
  *tset->mutable_element() = Number("100");
  auto* tremove = out.Add()->mutable_table_statement()->mutable_remove();
  *tremove->mutable_table() = Var("stats");
  *tremove->mutable_key() = Literal(tr::STRING, "mp");
  // Mirrors the array walk with a key in place of the index; its body holds continue where the
  // array walk holds break.
  auto* twalk = out.Add()->mutable_table_statement()->mutable_for_each();
  *twalk->mutable_table() = Var("stats");
  *twalk->mutable_key() = Ref("key");
  *twalk->mutable_element() = Ref("value");
  *twalk->add_body() = cont;
  *out.Add()->mutable_table_statement()->mutable_clear()->mutable_table() = Ref("stats");

  // The if body copies out.Get(0), the CreateUnit call with its escaped string, so the same text
  // also occurs one level deeper. Inserting a statement in front of that call would silently
  // change what is copied.
  auto* branch = out.Add()->mutable_if_else_statement();
  *branch->mutable_condition() = Var("hp");
  *branch->add_if_body() = out.Get(0);
  *branch->add_else_body()->mutable_return_statement()->mutable_return_value() = Var("hp");
  return out;
}

// Fills a numeric variable; only the id and the shape vary. The name is made to differ from the
// id, "hp" becoming "hp (shown)", so code that confuses the two yields a different string. The
// source starts as LOCAL, and callers change it afterwards where needed.
inline tr::VariableDefinition Variable(const std::string& id, tr::VariableType shape) {
  tr::VariableDefinition v;
  v.set_type(tr::NUMBER);
  v.set_variable_type(shape);
  v.set_name(id + " (shown)");
  v.set_instance_id(id);
  v.set_source(tr::VariableDefinition::LOCAL);
  return v;
}

// A trigger that uses every field of its messages.
inline tr::Trigger MakeTrigger() {
  tr::Trigger t;
  // A struct-typed parameter takes two fields: type says STRUCT and string_value_type names which
  // struct. The statements below it stand on their own and don't read "triggering_unit".
  auto* event = t.mutable_event();
  event->set_event_name("TriggerAddUnitDiedEvent");
  auto* provided = event->add_parameters();
  provided->set_type(tr::STRUCT);
  provided->set_string_value_type("Unit");
  provided->set_instance_id("triggering_unit");
  *t.add_parameters()->mutable_value() = Literal(tr::STRING, "Tower Slot");
  *t.add_local_variables() = Variable("hp", tr::PRIMITIVE);
  *t.mutable_local_variables(0)->mutable_initialexpression() = Number("12.5");
  *t.add_local_variables() = Variable("list", tr::ARRAY);
  *t.add_conditions() = Var("hp");
  *t.mutable_statements() = EveryStatement();
  // The initial value was set through mutable_local_variables(0), which needs "hp" to have been
  // added first. The statement list replaces the whole repeated field, so any statement added
  // before that assignment would be lost.
  return t;
}

inline tr::CustomFunctionDefinition MakeCustomFunction() {
  // MakeDataFile stores this function under the same string as its instance id, so change both
  // together.
  tr::CustomFunctionDefinition f;
  f.set_instance_id("fn-7f3a");
  f.set_name("Heal Lowest");
  *f.add_parameters() = Variable("amount", tr::PRIMITIVE);
  // Three fields together give the return type: STRUCT, the struct name "Point" and the shape
  // ARRAY mean a list of points.
  f.set_return_type(tr::STRUCT);
  f.set_return_string_type("Point");
  f.set_return_variable_type(tr::ARRAY);
  *f.add_local_variables() = Variable("stats", tr::TABLE);
  // Variable sets LOCAL, so the source is overridden here to bring GLOBAL into the examples too.
  // Index 0 exists because the variable was added just before.
  f.mutable_local_variables(0)->set_source(tr::VariableDefinition::GLOBAL);
  *f.add_statements()->mutable_return_statement()->mutable_return_value() = Var("amount");
  return f;
}

inline tr::CompositeTypeDefinition MakeCompositeType() {
  tr::CompositeTypeDefinition c;
  auto* x = c.add_members();
  x->set_key("x");
  *x->mutable_value() = TypeOf(tr::NUMBER, tr::PRIMITIVE);
  auto* unit = c.add_members();
  unit->set_key("unit");
  *unit->mutable_value() = TypeOf(tr::STRING, tr::PRIMITIVE);
  // Keyed by the member name "unit" from above: the member's own declaration says STRING, and this
  // entry attaches the UNIT_ACTOR type to it.
  auto* kind = c.add_associated_trigger_data_types();
  kind->set_key("unit");
  kind->mutable_value()->set_type(tr::TypeDeclaration::UNIT_ACTOR);
  return c;
}

// ---------------------------------------------------------------------------------------
// User data
// ---------------------------------------------------------------------------------------

inline pb::UserDataObjectType MakeUserDataType() {
  pb::UserDataObjectType type;
  type.set_comment("A tower's tuning");
  // Adds a named property and returns its still empty type, so that each call below can choose a
  // different way of stating a type: a primitive, a reference to a user data type, a built-in
  // reference, a list, or a type defined in place.
  auto addProperty = [&type](const std::string& name) {
    auto* p = type.add_properties();
    p->set_name(name);
    return p->mutable_type();
  };
  addProperty("damage")->set_primitive_type(pb::UserDataObjectType::Property::NUMBER);
  addProperty("upgrade")->set_referencing_user_data_type("Tower");
  addProperty("icon")->set_referencing_type(pb::UserDataObjectType::Property::COLOR);
  addProperty("levels")->set_list_of_referencing_user_data_type("Level");
  // A custom type is itself a UserDataObjectType, so types nest: "range" contains "min", which
  // contains "deep". The innermost property gets only a name and no type.
  auto* nested = addProperty("range")->mutable_custom_type();
  nested->set_comment("defined in place");
  auto* inner = nested->add_properties();
  inner->set_name("min");
  inner->mutable_type()->mutable_custom_type()->add_properties()->set_name("deep");
  return type;
}

// The instances of the "Tower" type: a default instance holding every kind of value and an
// ordinary instance that refers into it.
inline pb::UserDataValue MakeUserDataValue() {
  pb::UserDataValue value;
  auto* defaults = value.add_instances();
  defaults->set_key("default");
  auto* object = defaults->mutable_value()->mutable_object();
  object->set_user_data_type("Tower");
  auto* data = object->mutable_value();
  // Captures the pointer, not the message. It stays valid when the second instance is added later,
  // because growing a repeated message field doesn't move its existing elements.
  auto property = [data](const std::string& name) {
    auto* p = data->add_properties();
    p->set_name(name);
    return p->mutable_value();
  };
  property("damage")->mutable_number()->set_value(12.5);
  property("name")->mutable_string()->set_value("Archer");
  // The value sits in a submessage, so mutable_boolean() marks it as present even though the flag
  // inside is false.
  property("flying")->mutable_boolean()->set_value(false);
  // The lists of numbers, strings and booleans each get one literal item and one item that refers
  // to another value, so both forms occur for all three element types.
  auto* numbers = property("costs")->mutable_list_of_numbers();
  numbers->add_items()->set_value(100);
  numbers->add_items()->set_referencing_user_data_value("default");
  auto* strings = property("tags")->mutable_list_of_strings();
  strings->add_items()->set_value("ground");
  strings->add_items()->set_referencing_user_data_value("Tower.instance.Fast.name");
  auto* bools = property("slots")->mutable_list_of_booleans();
  bools->add_items()->set_value(true);
  bools->add_items()->set_referencing_user_data_value("default");
  auto* nestedObject = property("range")->mutable_object();
  nestedObject->set_user_data_type("");
  nestedObject->mutable_value()->add_properties()->set_name("min");
  // Here the literal item wraps a whole object, reached through one more mutable_value(), and the
  // second item again is a reference.
  auto* levels = property("levels")->mutable_list_of_objects();
  levels->set_user_data_type("Level");
  levels->add_items()->mutable_value()->set_user_data_type("Level");
  levels->add_items()->set_referencing_user_data_value("Level.default");
  property("upgrade")->set_referencing_user_data_value("Tower.instance.Fast");

  // The references above spell out this key and property, as in "Tower.instance.Fast.name". They
  // are plain strings that nothing resolves here, so the instance may be added after them, but
  // renaming "Fast" or "name" means changing them too.
  auto* fast = value.add_instances();
  fast->set_key("Fast");
  auto* fastObject = fast->mutable_value()->mutable_object();
  fastObject->set_user_data_type("Tower");
  auto* fastName = fastObject->mutable_value()->add_properties();
  fastName->set_name("name");
  fastName->mutable_value()->mutable_string()->set_value("Fast Archer");
  return value;
}

// ---------------------------------------------------------------------------------------
// Waves, spawn patterns, camera
// ---------------------------------------------------------------------------------------

inline pb::SubWave MakeSubWave(const std::string& name) {
  // Only the name varies between calls. The pattern name "Steady" is the key under which
  // MakeDataFile stores the spawn pattern.
  pb::SubWave s;
  s.set_name(name);
  s.set_note("first rush");
  s.set_group_pattern("");
  s.set_unit_type("Goblin");
  s.set_pattern_name("Steady");
  s.set_count(12);
  s.set_initial_delay(1.5);
  s.add_yield_group("L01.G02");
  return s;
}

inline pb::SpawnLane MakeSpawnLane(const std::string& name) {
  // The sub-waves have fixed names, so a lane called "West" also contains "L01.G01". The
  // deprecated groups are key and value entries, whereas sub_waves is a plain list in which the
  // name is part of the message; both are filled so that readers of either form have data.
  pb::SpawnLane lane;
  lane.set_name(name);
  lane.set_route_name("Route_A");
  auto* old = lane.add_deprecated_spawn_groups();
  old->set_key("legacy");
  *old->mutable_value() = MakeSubWave("legacy");
  *lane.add_sub_waves() = MakeSubWave("L01.G01");
  lane.set_hide_wave_indicator(false);
  lane.set_affinity(pb::SpawnLane::NATURE);
  return lane;
}

inline pb::SpawnWave MakeSpawnWave() {
  // Holds one lane in the deprecated keyed list and one in the current list. With two sub-waves
  // per lane, a wave carries 2 * 2 = 4 of them. The bonus is negative to include a signed amount.
  pb::SpawnWave w;
  w.set_disabled(false);
  w.set_total_gold(250);
  w.set_bonus_gold(-5);
  w.set_start_delay(0);
  w.set_call_wave_countdown(30);
  auto* old = w.add_deprecated_lanes();
  old->set_key("West");
  *old->mutable_value() = MakeSpawnLane("West");
  *w.add_spawn_lanes() = MakeSpawnLane("L01");
  return w;
}

inline pb::CameraSettings MakeCameraSettings() {
  pb::CameraSettings c;
  c.set_focal_point_x(16);
  c.set_focal_point_y(16);
  c.set_pitch_angle_degree(55);
  c.set_allow_zoom(false);
  c.set_allow_pan_x(true);
  c.set_allow_pan_y(true);
  c.set_pan_area_center_x(16);
  c.set_pan_area_center_y(17);
  // This decimal is exactly 23 + 71387 / 2^18, so both float and double hold it without rounding.
  // Cutting it to something like 23.27232 would give a different double and change the expected
  // output of an exact comparison.
  c.set_pan_area_length_x(23.272319793701171875);
  c.set_pan_area_height_y(0);
  c.set_skip_intro_sequence(true);
  c.set_view_mode(pb::CameraSettings::PERSPECTIVE_ONLY);
  return c;
}

inline pb::SpawnPattern MakeSpawnPattern() {
  // Repeated calls to mutable_interval() return the same submessage, so min and max form one
  // range. The same holds for dispersal, whose lower bound is an explicit zero.
  pb::SpawnPattern p;
  p.mutable_interval()->set_min(0.5);
  p.mutable_interval()->set_max(1.25);
  p.mutable_dispersal()->set_min(0);
  p.mutable_dispersal()->set_max(1);
  return p;
}

inline pb::SpawnGroup MakeSpawnGroup() {
  pb::SpawnGroup g;
  // The first member sets all three fields, with an explicit zero delay and a negative offset; the
  // second sets only the unit, so readers also meet a member whose other fields were never set.
  auto* first = g.add_spawn_group_pattern();
  first->set_unit("Goblin");
  first->set_delay(0);
  first->set_offset(-0.25);
  g.add_spawn_group_pattern()->set_unit("Ogre");
  return g;
}

// ---------------------------------------------------------------------------------------
// Localization, regions, editor options
// ---------------------------------------------------------------------------------------

inline pb::LocalizationEntry MakeLocalizationEntry() {
  pb::LocalizationEntry e;
  e.set_text("Wave incoming");
  e.set_description("banner at wave start");
  // Translations are a list of key and value entries. French has a text and an origin; German
  // leaves the origin unset, which covers both cases for a reader.
  auto* fr = e.add_translations();
  fr->set_key("French");
  fr->mutable_value()->set_text("Vague en approche");
  fr->mutable_value()->set_origin("machine");
  auto* de = e.add_translations();
  de->set_key("German");
  de->mutable_value()->set_text("");
  return e;
}

inline pb::Region MakeRegion() {
  pb::Region r;
  r.mutable_region()->set_size_x(4);
  // Negative zero compares equal to 0.0 but has its sign bit set, so only the bits or the printed
  // form can show whether the sign survived. It must remain a floating-point literal: the integer
  // -0 is plain zero.
  r.mutable_region()->set_size_y(-0.0);
  return r;
}

inline pb::TessikMessageOptions MakeTessikMessageOptions() {
  pb::TessikMessageOptions o;
  auto* column = o.mutable_table()->add_columns();
  column->set_name("Damage");
  column->set_field_path("weapon.stats.damage");
  column->add_annotations("percent");
  column->add_set_operations("scale");
  column->add_clear_operations("reset");
  return o;
}

inline pb::TessikFieldOptions MakeTessikFieldOptions() {
  pb::TessikFieldOptions o;
  o.add_annotations("readonly");
  return o;
}

// ---------------------------------------------------------------------------------------
// Terrain and waypoint routes
// ---------------------------------------------------------------------------------------

inline pb::FVector3 V3(double x, double y, double z) {
  pb::FVector3 v;
  v.set_x(x);
  v.set_y(y);
  v.set_z(z);
  return v;
}

inline pb::FVector2 V2(double x, double y) {
  pb::FVector2 v;
  v.set_x(x);
  v.set_y(y);
  return v;
}

inline pb::NodeData Node(double radius) {
  // Leaves the edge index list and the texture blend unset. MakeTerrain adds them to its road
  // nodes afterwards, while the waypoint nodes go without.
  pb::NodeData n;
  n.set_radius(radius);
  n.set_arcradius(0.5);
  n.set_iscurvecenter(false);
  return n;
}

// A 2 x 2 terrain that sets every part and every field of the terrain file.
inline pb::TerrainDataContainer MakeTerrain() {
  pb::TerrainDataContainer t;

  auto* tiles = t.mutable_tilemapdata();
  auto* spline = tiles->add_splistdata();
  auto* point = spline->add_endpoints();
  *point->mutable_localposition() = V3(0, 0, 0);
  // The identity quaternion: x, y and z are zero and w is 1.
  auto* rotation = point->mutable_localrotation();
  rotation->set_x(0);
  rotation->set_y(0);
  rotation->set_z(0);
  rotation->set_w(1);
  *point->mutable_localscale() = V3(1, 1, 1);
  point->set_handlemode(2);
  *point->mutable_precedingcontrolpointlocalposition() = V3(-0.25, 0, 0);
  *point->mutable_followingcontrolpointlocalposition() = V3(0.25, 0, 0.1);
  tiles->set_mapwidth(2);
  tiles->set_mapheight(2);
  tiles->set_tilesize(1);
  tiles->set_mapyscale(1);
  tiles->set_subdivlevel(3);
  // Adds 2 * 2 = 4 control points, a number that must be kept in step with the map width and
  // height set above. The column is the outer loop, so a point's index is c * 2 + r: c = 1, r = 0
  // is point 2. Its position is (c, height, r), with a height of 1.5 where r is 1 and 0 elsewhere.
  for (int c = 0; c < 2; ++c) {
    for (int r = 0; r < 2; ++r) {
      auto* cp = tiles->add_ctrlptsdata();
      *cp->mutable_position() = V3(c, r == 1 ? 1.5 : 0, r);
      cp->set_isborder(c == 0);
      cp->set_isramp(false);
      cp->set_tilesetid(c == 1 ? 2 : -1);
      // Gives a point four texture values and four variations, as many as the layer texture paths
      // listed further down. Only layer 0 has non-zero entries.
      for (int layer = 0; layer < 4; ++layer) {
        cp->add_texturevalue(layer == 0 ? 1 : 0);
        cp->add_texturevariation(layer == 0 ? 5 : 0);
      }
      // True for the first point alone, so the flag occurs with both values.
      cp->set_isclamped(r == 0 && c == 0);
    }
  }
  tiles->add_clamptileid(0);
  auto* variant = tiles->add_specialtilevariations();
  variant->set_item1(0);
  variant->set_item2(3);
  tiles->set_disableborder(false);
  tiles->set_navmeshtilesize(32);
  tiles->set_usegridgraph(true);
  tiles->set_gridnodesize(0.5);

  auto* road = t.mutable_roaddata();
  *road->add_nodesdata() = Node(1);
  *road->add_nodesdata() = Node(1.5);
  // Each node lists the index of the edge that starts at it: edge 0 for node 0 and edge 1 for node
  // 1. Only node 0 gets a texture blend.
  road->mutable_nodesdata(0)->add_eindexlist(0);
  road->mutable_nodesdata(0)->set_texblend(0.75);
  road->mutable_nodesdata(1)->add_eindexlist(1);
  // Two opposite edges: edge 0 runs from node 0 to node 1, edge 1 from node 1 back to node 0, and
  // each is the other's next edge and twin. The expression 1 - i swaps 0 and 1, so it works for
  // exactly two edges.
  for (int i = 0; i < 2; ++i) {
    auto* edge = road->add_edgesdata();
    edge->set_startnodeindex(i);
    edge->set_endnodeindex(1 - i);
    edge->set_nextedgeindex(1 - i);
    edge->set_twinedgeindex(1 - i);
  }
  *road->add_ptlist() = V3(0, 0, 0);
  *road->add_ptlist() = V3(1, 0, 1);
  road->set_borderouter(0.3);
  road->set_borderinner(0.2);
  road->set_borderuvscale(1);
  road->set_firstbordercenterheight(0.05);
  road->set_usesecondborder(true);
  road->set_secondborderouter(0.1);
  road->set_secondborderinner(0.05);
  road->set_secondborderuvscale(2);

  auto* materials = t.mutable_matsetting();
  materials->set_tilematpath("Assets/Terrain/Tile.mat");
  materials->set_watermaterialpath("Assets/Terrain/Water.mat");
  materials->set_roadpavmatpath("Assets/Terrain/Road.mat");
  materials->set_roadbordermatpath("Assets/Terrain/Border.mat");
  materials->set_roadsecondbordermatpath("");
  for (const char* layer : {"Grass.png", "Sand.png", "", "Rock.png"}) materials->add_layertexturepaths(layer);
  materials->set_posteffectmatpath("Assets/Terrain/Post.mat");
  materials->add_layerlockstatus(true);
  materials->add_layerlockstatus(false);
  // Repeats the border fields of the road data in a separate message. The second border is off
  // here and on there, so mixing up the two blocks shows; disableprojecttoterrain is set only in
  // this one.
  auto* border = materials->mutable_roadborderdata();
  border->set_borderouter(0.3);
  border->set_borderinner(0.2);
  border->set_borderuvscale(1);
  border->set_firstbordercenterheight(0.05);
  border->set_usesecondborder(false);
  border->set_secondborderouter(0);
  border->set_secondborderinner(0);
  border->set_secondborderuvscale(1);
  border->set_disableprojecttoterrain(true);

  t.mutable_tilesetsetting()->add_tilesetpaths("Assets/Bundles/Terrain/Configs/CliffSet_01.asset");
  t.mutable_tilesetsetting()->add_tilesetpaths("Assets/Bundles/Terrain/Configs/CliffSet_02.asset");

  auto* props = t.mutable_propsdata();
  props->add_prefabspath("Assets/Props/Tree.prefab");
  props->add_prefabspath("");
  props->add_prefabids(0);
  props->add_prefabids(0);
  for (int i = 0; i < 2; ++i) {
    // Identity rotation and scale, translated along x by the prop's index.
    auto* m = props->add_matrixdata();
    // The sixteen matrix fields are set by name through reflection, which saves writing out
    // sixteen setters. The names must match the schema exactly, because FindFieldByName returns
    // null for an unknown one, and SetDouble requires the field to be a double.
    const auto* type = m->GetDescriptor();
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        // Ones on the diagonal, 2.5 * i in row 0, column 3, and zeros elsewhere. M03 is therefore
        // 0 for the first prop and 2.5 for the second, which keeps the two matrices
        // distinguishable.
        const double value = row == column ? 1.0 : (row == 0 && column == 3 ? 2.5 * i : 0.0);
        const std::string name = "M" + std::to_string(row) + std::to_string(column);
        m->GetReflection()->SetDouble(m, type->FindFieldByName(name), value);
      }
    }
  }
  *props->add_boxessizedata() = V2(1, 2);
  props->add_contourslocation(0.5);
  props->add_contourslocation(-0.5);
  props->add_navmeshignore(true);
  auto* layer = props->add_layersettings();
  layer->set_key("L1");
  layer->mutable_value()->set_name("Trees");
  layer->mutable_value()->set_display(false);
  props->add_proplayers(0);
  props->add_proplayers(1);
  props->add_proptags("");
  props->add_proptags("gate");

  auto* water = t.mutable_waterdata();
  water->add_waterlevels(0.75);
  *water->add_picklocation() = V2(2.7, 3.9);

  // The route is spread over parallel lists: entry 0 of the names, nodes, locations and rally
  // flags belongs to "Route_A", so a route added to one list needs an entry in the others. Nodes
  // and locations are wrapped in a message with values, since a protobuf field can't be a list of
  // lists.
  auto* paths = t.mutable_waypointsdata();
  paths->add_pathnamedata("Route_A");
  *paths->add_rawpathesdata()->add_values() = Node(1);
  *paths->add_rawpatheslocdata()->add_values() = V3(0, 0, 0);
  *paths->add_additionalnodesdata() = Node(2);
  *paths->add_additionalnodeslocdata() = V3(4, 0, 4);
  paths->add_disablerallystatus(true);

  auto* placed = t.mutable_unitsdata()->add_unitsdata();
  placed->set_unitname("Towersolot");
  // Position and rotation are plain number lists, not vectors, so their length and order are only
  // a convention: three coordinates, then four rotation values ending in the 1 of an identity
  // rotation.
  for (double v : {1.0, 0.0, 2.0}) placed->add_position(v);
  for (double v : {0.0, 0.0, 0.0, 1.0}) placed->add_rotation(v);
  placed->set_team(pb::ENEMY);
  placed->set_player(0);

  t.mutable_preset()->set_presetname("Grassland");

  auto* region = t.mutable_regionsdata()->add_regionsdata();
  region->set_region_name("Base");
  *region->mutable_center() = V3(1, 0, 2);
  region->set_size_x(4);
  region->set_size_y(6);

  // The chunk's numbers agree with one another: the centre is the start point plus half the size,
  // 0 + 2 / 2 = 1 on both axes. Change them together.
  auto* chunks = t.mutable_terrainchunkdata();
  chunks->set_useterrainchunk(true);
  auto* chunk = chunks->add_terrainchunkdefinitions();
  chunk->set_id("Bridge");
  *chunk->mutable_center() = V2(1, 1);
  *chunk->mutable_startpoint() = V2(0, 0);
  *chunk->mutable_size() = V2(2, 2);
  return t;
}

inline pb::GameEntityListContainer MakeGameEntityList() {
  // Uses the same unit and region fields as MakeTerrain, but with the PLAYER team where the
  // terrain has ENEMY, and without setting the unit's player.
  pb::GameEntityListContainer list;
  auto* unit = list.add_gameentitylist();
  unit->set_unitname("Ship");
  for (double v : {1.0, 0.0, 2.0}) unit->add_position(v);
  for (double v : {0.0, 0.0, 0.0, 1.0}) unit->add_rotation(v);
  unit->set_team(pb::PLAYER);
  auto* region = list.add_regionlist();
  region->set_region_name("A");
  *region->mutable_center() = V3(1, 0, 2);
  region->set_size_x(4);
  region->set_size_y(6);
  return list;
}

inline pb::PointPair Pair(double x, double z, double width) {
  // The right point lies width further along x, at the same z and at height 0. Pair(1, 4, 1) gives
  // (1, 0, 4) and (2, 0, 4).
  pb::PointPair p;
  *p.mutable_leftpoint() = V3(x, 0, z);
  *p.mutable_rightpoint() = V3(x + width, 0, z);
  return p;
}

// Two routes, the later-sorting name first.
inline pb::WayPointsData MakeRoutes() {
  pb::WayPointsData w;
  // The routes are entries of a repeated field, which keeps the order in which they were added: B,
  // then A. Code that sorts by name gives A, then B, so the two orders can be told apart. The
  // rally flag differs as well, false for B and true for A.
  auto* b = w.add_routesdata();
  b->set_key("B");
  *b->mutable_value()->add_pointpairs() = Pair(0, 0, 2);
  *b->mutable_value()->add_pointpairs() = Pair(0, 5, 2);
  b->mutable_value()->set_disablerally(false);
  auto* a = w.add_routesdata();
  a->set_key("A");
  *a->mutable_value()->add_pointpairs() = Pair(1, 0, 1);
  *a->mutable_value()->add_pointpairs() = Pair(1, 4, 1);
  a->mutable_value()->set_disablerally(true);
  return w;
}

// ---------------------------------------------------------------------------------------
// Module data file
// ---------------------------------------------------------------------------------------

template <class Entry, class Value>
inline void Put(google::protobuf::RepeatedPtrField<Entry>* map, const std::string& key, const Value& value) {
  // The maps of the data file are repeated key and value entries, so this appends without looking
  // for the key: putting the same key twice leaves two entries, in the order added. The value is
  // copied, so the caller's object can be changed or dropped afterwards.
  auto* entry = map->Add();
  entry->set_key(key);
  *entry->mutable_value() = value;
}

// The type appears only in the return value and can't be deduced, so callers name it, as in
// WithParent<pb::Unit>("BaseTower"). It works for message types that have a set_parent accepting a
// string.
template <class Value>
inline Value WithParent(const std::string& parent) {
  Value v;
  v.set_parent(parent);
  return v;
}

// The counterpart for message types that are given a comment instead of a parent, such as movers
// and validators.
template <class Value>
inline Value WithComment(const std::string& comment) {
  Value v;
  v.set_comment(comment);
  return v;
}

// Every settings block with every field set, several to their defaults.
inline void SetEverySetting(pb::DataFile& d) {
  // Expects a data file whose settings are still empty: scalar fields would just be overwritten by
  // a second call, but lists such as the dependencies would get their entries twice.
  auto* map = d.mutable_settings();
  map->set_identifier("com.example.forest");
  map->set_version("1.2.0");
  map->set_description("Forest levels");
  map->set_type(pb::MapSettings::MAP);
  map->add_dependencies("Core");
  auto* registry = map->add_registry_dependencies();
  registry->set_identifier("com.example.heroes");
  registry->set_version("3");
  map->add_deprecated_resolved_registry_dependencies()->set_identifier("com.example.old");
  map->add_transition_maps("Forest02");
  map->set_is_brack_moor_level(false);

  // Calling the mutable_ accessor is enough to make the block present, so it is there even though
  // the count inside is zero. The image compression quality at the end works the same way.
  d.mutable_player_settings()->set_player_count(0);
  d.mutable_display_settings()->set_orientation(pb::DisplaySettings::PORTRAIT);
  auto* key = d.mutable_input_settings()->add_key_mappings();
  key->set_name("Jump");
  key->set_key(pb::Space);
  d.mutable_graphics_settings()->set_use_simple_shadows(false);
  *d.mutable_camera_settings() = MakeCameraSettings();
  d.mutable_music_settings()->add_music_names("forest_theme");

  auto* weather = d.mutable_weather_settings();
  weather->set_has_rain(true);
  weather->set_has_snow(false);
  weather->set_has_cloud(true);
  weather->set_has_void_star(false);
  weather->set_time(pb::WeatherSettings::VOID);
  weather->set_weather(pb::WeatherSettings::RAIN);

  // These are lists of plain names that nothing resolves here. "Burn" and "Sharp" also occur as
  // keys in MakeDataFile, while "Ogre" and "Explode" have no entry there.
  auto* used = d.mutable_trigger_settings();
  used->add_used_units("Ogre");
  used->add_used_effects("Explode");
  used->add_used_behaviors("Burn");
  used->add_used_upgrades("Sharp");
  used->add_used_tags("boss");
  used->add_used_sound_assets("roar.ogg");
  used->add_used_atlas_assets("ui.atlas");
  used->add_used_sprite_assets("icon.png");
  used->add_used_font_assets("title.ttf");

  auto* font = d.mutable_font_settings()->add_override_fonts();
  font->set_language("Japanese");
  font->set_font("NotoSansJP");

  auto* game = d.mutable_ingame_settings();
  game->set_default_hero("Ranger");
  // A limit names its card twice, by id and by name, so both must be changed when it is meant to
  // stand for another card.
  auto* limit = game->add_tower_build_limits();
  limit->set_card_id(7);
  limit->set_build_limit(2);
  limit->set_card_name("Cannon");
  game->add_extra_heros("Mage");

  d.mutable_custom_asset_settings()->set_image_compression_quality(0);
}

// A module that fills every map and every settings block. The waves are listed with the
// later-sorting name first.
inline pb::DataFile MakeDataFile() {
  // Several keys are also used inside the values, so they have to stay in step: "Steady" in the
  // sub-waves, "Point" in the struct types, "Tower" in the user data.
  pb::DataFile d;
  // The parents named here, such as "BaseTower", have no entry in this module, so code that
  // follows parents finds no target for them.
  Put(d.mutable_units(), "Archer", WithParent<pb::Unit>("BaseTower"));
  Put(d.mutable_weapons(), "Bow", WithParent<pb::Weapon>("BaseWeapon"));
  Put(d.mutable_abilities(), "Volley", WithParent<pb::Ability>(""));
  Put(d.mutable_effects(), "Arrow", WithParent<pb::Effect>("BaseDamage"));
  Put(d.mutable_behaviors(), "Burn", WithParent<pb::Behavior>("BaseBuff"));
  // An entry whose value is an empty message: Put still assigns it, so the key and a present but
  // empty value are both there.
  Put(d.mutable_upgrades(), "Sharp", pb::Upgrade());
  Put(d.mutable_movers(), "Arc", WithComment<pb::Mover>("lobbed"));
  Put(d.mutable_validators(), "IsAlive", WithComment<pb::Validator>(""));
  Put(d.mutable_expressions(), "Double", WithComment<pb::ValidatorExpressions::Expression>("x2"));
  pb::DataUpgrade upgrade;
  upgrade.set_level(0);
  Put(d.mutable_data_upgrades(), "Tier1", upgrade);
  Put(d.mutable_actors(), "ArcherActor", WithParent<pb::Actor>("TowerActor"));
  Put(d.mutable_actor_event_macros(), "OnHit", WithComment<pb::ActorEventMacro>("flash"));
  Put(d.mutable_spawn_patterns(), "Steady", MakeSpawnPattern());
  // The first wave is complete and the second is empty, so a reader that sorts the waves must move
  // the contents along with the names.
  Put(d.mutable_spawn_waves(), "Zeta", MakeSpawnWave());
  Put(d.mutable_spawn_waves(), "Alpha", pb::SpawnWave());
  Put(d.mutable_spawn_pattern_groups(), "Pack", MakeSpawnGroup());
  Put(d.mutable_triggers(), "OnStart", MakeTrigger());
  // The key repeats the variable's instance id, just as the key of the custom function below does.
  Put(d.mutable_trigger_global_variables(), "score", Variable("score", tr::PRIMITIVE));
  Put(d.mutable_trigger_custom_functions(), "fn-7f3a", MakeCustomFunction());
  Put(d.mutable_trigger_custom_types(), "Point", MakeCompositeType());
  Put(d.mutable_localization_entries(), "wave.banner", MakeLocalizationEntry());
  // The type and its instances live in two maps and are linked only by the shared key "Tower",
  // which the instances also give as their user_data_type.
  Put(d.mutable_user_data_types(), "Tower", MakeUserDataType());
  Put(d.mutable_user_data_values(), "Tower", MakeUserDataValue());
  SetEverySetting(d);
  return d;
}

}  // namespace VORN::Test::LevelData
