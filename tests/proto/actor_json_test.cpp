// The actor schema through the support layer: JSON form and names, binary reading with maps
// resolved, merge, equality and hashing.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/ActorExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
namespace pb = vorn::engine::proto;
namespace ex = VORN::Test::ActorExamples;
using Expr = pb::ActorExpressions;
using google::protobuf::Message;
using nlohmann::ordered_json;
using VORN::Proto::Equals;
using VORN::Proto::Hash;
using VORN::Proto::JsonError;
using VORN::Proto::Merge;
using VORN::Proto::ParseBinary;
using VORN::Proto::ParseJson;
using VORN::Proto::ToBinary;
using VORN::Proto::ToJson;

// The writer's text as ordered JSON: member order counts, number spelling does not.
ordered_json Written(const Message& m) { return ordered_json::parse(ToJson(m)); }

// Every hand-built definition and every member of every choice oneof, filled in every field.
MessageList Examples() {
  MessageList list;
  // The list mixes message types, so it holds copies behind pointers to the common base class.
  const auto add = [&](const Message& m) { AddCopy(list, m); };
  for (const auto& actor : ex::Actors()) add(actor);
  add(ex::Macro());
  // The oneof is given by its schema name as a string, so the compiler does not notice when it is
  // renamed in the schema.
  for (const auto& m : ex::EveryCase<pb::ActorTerm>("oneof_term_type")) add(m);
  for (const auto& m : ex::EveryCase<pb::ActorAction>("oneof_actor_action")) add(m);
  for (const auto& m : ex::EveryCase<Expr::Expression>("oneof_type")) add(m);
  for (const auto& m : ex::EveryCase<Expr::Value>("value_type")) add(m);
  // The children of a subtraction and of a logical not have message types of their own, although
  // their oneof has the same name as the one in Expression. Covering Expression does not cover
  // them.
  for (const auto& m : ex::EveryCase<Expr::SubtractExpression::ChildExpression>("oneof_type")) add(m);
  for (const auto& m : ex::EveryCase<Expr::LogicNotExpression::ChildExpression>("oneof_type")) add(m);
  for (const auto& m : ex::EveryCase<Expr::IfExpression::Condition>("oneof_condition")) add(m);
  for (const auto& m : ex::EveryCase<pb::Actor>("oneof_actor_type")) add(m);
  for (const auto& m : ex::EveryCase<pb::SiteOperation>("oneof_site_operation_type")) add(m);
  for (const auto& m : ex::EveryCase<pb::HostSite>("oneof_host_site_type")) add(m);
  return list;
}

// ---- round trips ----

TEST(ActorJson, FullyPopulatedExamplesRoundTrip) {
  for (const auto& m : Examples()) {
    ExpectJsonRoundTrip(*m);
    // ToString has to give exactly the writer's text, spacing included, so this compares strings
    // and not parsed JSON. The type name tells which example failed.
    EXPECT_EQ(VORN::Proto::ToString(*m), ToJson(*m)) << m->GetTypeName();
  }
}

// ---- the JSON form ----

// Keys, their order (field numbers, not declaration order) and present defaults.
TEST(ActorJson, WrittenForm) {
  // Each case gives a name, the expected JSON and a function that fills an empty message. Many of
  // these functions call the setters in another order than the expected keys, so a writer that
  // followed the order of the calls would fail.
  const MessageCase cases[] = {
      CaseOf<pb::ActorTerm>("empty payload", R"({"unitSpawn":{}})", [](auto& t) { t.mutable_unit_spawn(); }),
      CaseOf<pb::ActorTerm>("no case", R"({})", [](auto&) {}),
      CaseOf<pb::ActorTerm::CustomEvent>("identifier first, deprecated id as eventId", R"({"identifier":"x","eventId":7})",
                                         [](auto& c) {
                                           // The id is set first but expected last, under its JSON
                                           // name eventId.
                                           c.set_deprecated_event_id(7);
                                           c.set_identifier("x");
                                         }),
      CaseOf<pb::ActorTerm::SelectionTerm>("enum by name", R"({"selectionType":"PRE_SELECTION"})",
                                           [](auto& s) { s.set_selection_type(pb::ActorTerm::SelectionTerm::PRE_SELECTION); }),
      CaseOf<Expr::Expression>("if keeps its name", R"({"if":{"values":{}}})",
                               [](auto& e) { e.mutable_if_()->mutable_values(); }),
      CaseOf<Expr::Expression>("random int", R"({"randomInt":{"minValue":1,"maxValue":3}})",
                               [](auto& e) {
                                 e.mutable_random_int()->set_min_value(1);
                                 e.mutable_random_int()->set_max_value(3);
                               }),
      CaseOf<Expr::Expression>("critical hit", R"({"isCriticalHit":{"negate":false}})",
                               [](auto& e) { e.mutable_is_critical_hit()->set_negate(false); }),
      CaseOf<Expr::Value>("add expressions", R"({"addExpressions":{}})", [](auto& v) { v.mutable_add_expressions(); }),
      CaseOf<pb::TintColor>("present zeros", R"({"r":0,"g":0,"b":0})",
                            [](auto& c) {
                              // Set in the order b, g, r and expected as r, g, b. All three are 0
                              // and are still written because they are present.
                              c.set_b(0);
                              c.set_g(0);
                              c.set_r(0);
                            }),
      CaseOf<pb::ActorAction::SendCustomEvent>("deprecated id last", R"({"actor":"a","identifier":"x","eventId":7})",
                                               [](auto& s) {
                                                 s.set_actor("a");
                                                 s.set_deprecated_event_id(7);
                                                 s.set_identifier("x");
                                               }),
      CaseOf<pb::ActorAction::SetModelScale>("duration before expressions",
                                             R"({"actor":"a","modelScale":1,"duration":2,"modelScaleExpression":[{"unitTeamId":{}}]})",
                                             [](auto& s) {
                                               s.set_actor("a");
                                               s.set_model_scale(1);
                                               // The list is filled before duration is set, yet
                                               // duration comes first in the output. The element
                                               // selects a member without content, which is written
                                               // as an empty object.
                                               s.add_model_scale_expression()->mutable_unit_team_id();
                                               s.set_duration(2);
                                             }),
      CaseOf<pb::ActorAction::DebugLog>("log type", R"({"type":"ERROR","message":"m"})",
                                        [](auto& d) {
                                          d.set_type(pb::ActorAction::DebugLog::ERROR);
                                          d.set_message("m");
                                        }),
      CaseOf<pb::ActorAction>("envelope", R"({"stopMusic":{"pop":false}})",
                              [](auto& a) { a.mutable_stop_music()->set_pop(false); }),
      CaseOf<pb::ActorEvent>("deprecated term", R"({"index":0,"actorTerm":{"actorCreate":{}},"term":"x"})",
                             [](auto& e) {
                               // The text term and the structured actorTerm are separate fields,
                               // so both appear in the output.
                               e.set_index(0);
                               e.set_deprecated_term("x");
                               e.mutable_actor_term()->mutable_actor_create();
                             }),
      CaseOf<pb::ActorEventMacro>("events then comment", R"({"events":[{}],"comment":""})",
                                  [](auto& m) {
                                    // An empty comment that was set is written as an empty string,
                                    // and an event with no fields still takes its place in the
                                    // list as an empty object.
                                    m.set_comment("");
                                    m.add_events();
                                  }),
      CaseOf<pb::HostSite::Offset>("forward 0", R"({"forward":0})", [](auto& o) { o.set_forward(0); }),
      CaseOf<pb::HostSite::Offset>("deprecated axes", R"({"right":1,"x":2,"y":3,"z":4})",
                                   [](auto& o) {
                                     o.set_deprecated_x(2);
                                     o.set_deprecated_y(3);
                                     o.set_deprecated_z(4);
                                     o.set_right(1);
                                   }),
      CaseOf<pb::UnitActor>("unit actor names",
                            R"({"resource":{"type":"Sprite"},"hostSites":{"b":{},"a":{"offset":{}}},"unselectable":true,"selectionShape":"SPHERE","unit":"a"})",
                            [](auto& u) {
                              u.set_deprecated_unit("a");
                              u.set_selection_shape(pb::UnitActor::SPHERE);
                              // This field goes by unselectable in JSON, with the same sense: true
                              // stays true.
                              u.set_exclude_from_unit_body(true);
                              u.mutable_resource()->set_type("Sprite");
                              // In C++ the map is a list of key and value entries; in JSON it is
                              // an object. The keys come out in the order in which they were
                              // added, b before a, and not sorted. Since the comparison is on
                              // ordered JSON, sorting them would fail this case.
                              u.add_host_sites()->set_key("b");
                              // Touching the value makes it present, so b is written with an empty
                              // object.
                              u.mutable_host_sites(0)->mutable_value();
                              auto* a = u.add_host_sites();
                              a->set_key("a");
                              a->mutable_value()->mutable_offset();
                            }),
      CaseOf<pb::ModelActor>("model actor names", R"({"hostSiteOperations":["b"],"selectable":false,"selectionShape":"CUBE","hostSiteOperation":"a"})",
                             [](auto& m) {
                               // The deprecated single operation and the list that follows are two
                               // fields whose JSON names differ only in the final s.
                               m.set_deprecated_host_site_operation("a");
                               m.add_host_site_operations("b");
                               // The model actor has the opposite flag to the unit actor's:
                               // included is selectable here, while excluded is unselectable
                               // there.
                               m.set_include_in_unit_body(false);
                               // ModelActor has no shape enum of its own in use here; it takes the
                               // one declared in UnitActor.
                               m.set_selection_shape(pb::UnitActor::CUBE);
                             }),
      CaseOf<pb::ActionActor>("action actor names",
                              R"({"effect":"e","launchSiteOperations":["l2"],"launchSiteOperation":"l","targetSiteOperation":"t","hostSiteOperation":"h"})",
                              [](auto& a) {
                                a.set_deprecated_host_site_operation("h");
                                a.set_deprecated_target_site_operation("t");
                                a.set_deprecated_launch_site_operation("l");
                                a.add_launch_site_operations("l2");
                                a.set_effect("e");
                              }),
      CaseOf<pb::ActionActor::AdditionalModel>("flags after models", R"({"launchModel":"m","criticalOnly":true,"nonCriticalOnly":false})",
                                               [](auto& m) {
                                                 m.set_critical_only(true);
                                                 m.set_non_critical_only(false);
                                                 m.set_launch_model("m");
                                               }),
      CaseOf<pb::SiteOperation>("orbit as rotation", R"({"rotation":{"radius":2,"speed":90}})",
                                [](auto& s) {
                                  // orbit is written as rotation, which is easily confused with
                                  // rotate, another member of the same oneof that keeps its name
                                  // in the next case.
                                  s.mutable_orbit()->set_radius(2);
                                  s.mutable_orbit()->set_speed(90);
                                }),
      CaseOf<pb::SiteOperation>("rotate keeps its name", R"({"rotate":{"orientation":"MOVE_ORIENTATION"}})",
                                [](auto& s) { s.mutable_rotate()->set_orientation(pb::SiteOperation::MOVE_ORIENTATION); }),
      CaseOf<pb::SiteOperation>("hold position", R"({"holdPosition":{}})", [](auto& s) { s.mutable_hold_position(); }),
      CaseOf<pb::SiteOperation>("no member", R"({})", [](auto&) {}),
      CaseOf<pb::SiteOperation::Offset>("offset by number", R"({"x":0,"orientation":"WORLD_ORIENTATION","xRange":1})",
                                        [](auto& o) {
                                          // orientation is expected between x and xRange, so the
                                          // two x fields do not stand side by side in the output.
                                          o.set_x_range(1);
                                          o.set_orientation(pb::SiteOperation::WORLD_ORIENTATION);
                                          o.set_x(0);
                                        }),
      CaseOf<pb::Actor>("empty actor", R"({})", [](auto&) {}),
      CaseOf<pb::Actor>("header after kind", R"({"parent":"p","siteOperation":{},"prefix":"x","template":false,"comment":"c"})",
                        [](auto& a) {
                          a.set_prefix("x");
                          // The accessor ends in an underscore because template is a C++ keyword;
                          // the JSON key is plain template.
                          a.set_template_(false);
                          a.set_comment("c");
                          a.set_parent("p");
                          a.mutable_site_operation();
                        }),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = c.make();
    // Comparing parsed values ignores spacing and lets 1 equal 1.0, but a different key order
    // still fails. The raw text is printed to help with a failure.
    EXPECT_EQ(Written(*m), ordered_json::parse(c.want)) << ToJson(*m);
    // The case hands out only the base class, so New() is what makes an empty message of the same
    // concrete type.
    std::unique_ptr<Message> back(m->New());
    // The expected text is read here, not the text just written, so each row checks the reader
    // independently of the writer.
    ASSERT_TRUE(ParseJson(c.want, *back).ok());
    EXPECT_TRUE(Equals(*back, *m));
  }
}

// Enum numbers that the enum does not name, read from the binary form, are written as numbers.
TEST(ActorJson, UnnamedEnumNumbersAreWrittenAsNumbers) {
  // 12 02 opens field 2 with two bytes, and 20 09 inside it is field 4 with the varint 9. That is
  // the orientation of an offset.
  EXPECT_EQ(Written(FromBinary<pb::SiteOperation>(FromHex("12 02 20 09"))), ordered_json::parse(R"({"offset":{"orientation":9}})"));
  EXPECT_EQ(Written(FromBinary<Expr::CompareExpression>(FromHex("10 09"))), ordered_json::parse(R"({"op":9})"));
  const auto back = FromJson<Expr::CompareExpression>(R"({"op":9})");
  EXPECT_EQ(back.op(), 9);
  // A number that does have a name is accepted as well and gives the named value.
  EXPECT_EQ(FromJson<pb::UnitActor>(R"({"selectionShape":1})").selection_shape(), pb::UnitActor::CUBE);
}

// The fourteen fields with a JSON name of their own are read under that name and under their
// schema name, and written under the JSON name; the lowerCamelCase of the schema name names no
// field and is skipped.
TEST(ActorJson, ExplicitJsonNames) {
  struct Row {
    const google::protobuf::Descriptor* type;
    const char* field;
    const char* json;
    const char* camel;
    const char* value;
  };
  // The value column is JSON text that goes into the document unchanged, so strings carry their
  // quotes.
  const Row rows[] = {
      {pb::ActorAction::SendCustomEvent::descriptor(), "deprecated_event_id", "eventId", "deprecatedEventId", "7"},
      {pb::ActorTerm::CustomEvent::descriptor(), "deprecated_event_id", "eventId", "deprecatedEventId", "7"},
      {pb::ActorEvent::descriptor(), "deprecated_term", "term", "deprecatedTerm", R"("x")"},
      {pb::HostSite::Offset::descriptor(), "deprecated_x", "x", "deprecatedX", "1.5"},
      {pb::HostSite::Offset::descriptor(), "deprecated_y", "y", "deprecatedY", "1.5"},
      {pb::HostSite::Offset::descriptor(), "deprecated_z", "z", "deprecatedZ", "1.5"},
      {pb::UnitActor::descriptor(), "deprecated_unit", "unit", "deprecatedUnit", R"("a")"},
      {pb::UnitActor::descriptor(), "exclude_from_unit_body", "unselectable", "excludeFromUnitBody", "true"},
      {pb::ModelActor::descriptor(), "deprecated_host_site_operation", "hostSiteOperation", "deprecatedHostSiteOperation", R"("a")"},
      {pb::ModelActor::descriptor(), "include_in_unit_body", "selectable", "includeInUnitBody", "true"},
      {pb::ActionActor::descriptor(), "deprecated_launch_site_operation", "launchSiteOperation", "deprecatedLaunchSiteOperation", R"("a")"},
      {pb::ActionActor::descriptor(), "deprecated_target_site_operation", "targetSiteOperation", "deprecatedTargetSiteOperation", R"("a")"},
      {pb::ActionActor::descriptor(), "deprecated_host_site_operation", "hostSiteOperation", "deprecatedHostSiteOperation", R"("a")"},
      {pb::SiteOperation::descriptor(), "orbit", "rotation", "orbit", "{}"},
  };
  // A row knows its type only by descriptor. The generated factory finds the compiled class for
  // it, and New() on the prototype makes an instance that the caller owns.
  auto* factory = google::protobuf::MessageFactory::generated_factory();
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.type->name()) + "." + row.field);
    const auto* field = row.type->FindFieldByName(row.field);
    // The reflection calls below need a real field, so a misspelled name ends the whole test here,
    // later rows included.
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->json_name(), row.json);
    // Builds a document with a single member, such as {"eventId":7}, and reads it into a new
    // message. It uses EXPECT because a fatal ASSERT returns without a value, which a lambda that
    // returns the message does not allow.
    auto read = [&](const std::string& key) {
      std::unique_ptr<Message> m(factory->GetPrototype(row.type)->New());
      const auto result = ParseJson("{\"" + key + "\":" + row.value + "}", *m);
      EXPECT_TRUE(result.ok()) << key << ": " << result.message;
      return m;
    };
    const auto byJson = read(row.json);
    const auto byName = read(row.field);
    // Without this check, two names that were both skipped would give two empty messages, and the
    // comparison below would pass.
    EXPECT_TRUE(byJson->GetReflection()->HasField(*byJson, field));
    EXPECT_TRUE(Equals(*byJson, *byName));
    EXPECT_EQ(Written(*byJson), ordered_json::parse(std::string("{\"") + row.json + "\":" + row.value + "}"));
    // In the orbit row the camel form is the schema name itself, which is a valid key, so there is
    // nothing to be skipped.
    if (std::strcmp(row.camel, row.field) != 0) {
      // read() also expects success, so the unknown key has to be passed over without an error and
      // without setting the field.
      const auto byCamel = read(row.camel);
      EXPECT_FALSE(byCamel->GetReflection()->HasField(*byCamel, field));
    }
  }
}

TEST(ActorJson, ReadingAcceptsBothNamesAndSkipsUnknownMembers) {
  // Every member under its schema name reads as under its JSON name.
  EXPECT_TRUE(Equals(FromJson<Expr::Expression>(R"({"random_int":{"min_value":1,"max_value":3}})"),
                     FromJson<Expr::Expression>(R"({"randomInt":{"minValue":1,"maxValue":3}})")));
  // The key a inside the map is data and the same in both texts; only the field names around it
  // have two spellings.
  EXPECT_TRUE(Equals(FromJson<pb::Actor>(R"({"unit_actor":{"host_sites":{"a":{}}},"template":true})"),
                     FromJson<pb::Actor>(R"({"unitActor":{"hostSites":{"a":{}}},"template":true})")));

  // A JSON offset can carry both a deprecated axis and its successor: two fields.
  const auto offset = FromJson<pb::HostSite::Offset>(R"({"x":1.5,"right":2})");
  // The deprecated axis is stored as read and is not moved to a newer field. The last check of
  // this group makes sure that x does not turn up as forward.
  EXPECT_EQ(offset.deprecated_x(), 1.5);
  EXPECT_EQ(offset.right(), 2);
  EXPECT_FALSE(offset.has_forward());

  // "term" fills the text form only; such an event has no term.
  const auto event = FromJson<pb::ActorEvent>(R"({"term":"UnitSpawn"})");
  EXPECT_EQ(event.deprecated_term(), "UnitSpawn");
  EXPECT_FALSE(event.has_actor_term());

  // Both names of the orbit select it.
  EXPECT_EQ(FromJson<pb::SiteOperation>(R"({"orbit":{"radius":1}})").oneof_site_operation_type_case(), pb::SiteOperation::kOrbit);
  EXPECT_EQ(FromJson<pb::SiteOperation>(R"({"rotation":{}})").oneof_site_operation_type_case(), pb::SiteOperation::kOrbit);

  // One action as the scripting interface sends it: unknown members are skipped at any depth.
  const auto action = FromJson<pb::ActorAction>(R"({"playAnimation":{"clipId":7,"loop":[{"a":1}]},"extra":{"b":[1,2]}})");
  // Equality also compares unknown fields, so this shows that skipped JSON members leave no trace
  // in the message.
  EXPECT_TRUE(Equals(action, ex::PlayAnimation(7)));

  // null leaves a field absent.
  EXPECT_FALSE(FromJson<pb::ActorEvent>(R"({"actorTerm":null})").has_actor_term());
  // A null member does not select its oneof case either, unlike an empty object, which would.
  EXPECT_EQ(FromJson<pb::ActorAction>(R"({"playSound":null})").oneof_actor_action_case(),
            pb::ActorAction::ONEOF_ACTOR_ACTION_NOT_SET);
}

TEST(ActorJson, ReadingFailures) {
  // Schema stands for well-formed JSON that does not fit the message, and Syntax for text that is
  // not JSON. Only the last row is of the second kind: it lacks its final brace. The others cover
  // two members of one oneof, one field given twice under the same or both names, an unknown enum
  // name, a null map value and values of the wrong type.
  const struct {
    const google::protobuf::Descriptor* type;
    const char* json;
    JsonError error;
  } cases[] = {
      {pb::ActorTerm::descriptor(), R"({"unitSpawn":{},"unitDeath":{}})", JsonError::Schema},
      {pb::ActorTerm::descriptor(), R"({"unitSpawn":{},"unit_spawn":{}})", JsonError::Schema},
      {pb::Actor::descriptor(), R"({"unitActor":{},"modelActor":{}})", JsonError::Schema},
      {pb::SiteOperation::descriptor(), R"({"orbit":{},"rotation":{}})", JsonError::Schema},
      {pb::SiteOperation::descriptor(), R"({"offset":{},"rotate":{}})", JsonError::Schema},
      {pb::HostSite::Offset::descriptor(), R"({"forward":1,"forward":2})", JsonError::Schema},
      {pb::HostSite::Offset::descriptor(), R"({"x":1,"deprecated_x":2})", JsonError::Schema},
      {pb::UnitActor::descriptor(), R"({"unselectable":true,"exclude_from_unit_body":false})", JsonError::Schema},
      {pb::UnitActor::descriptor(), R"({"selectionShape":"PYRAMID"})", JsonError::Schema},
      {pb::UnitActor::descriptor(), R"({"hostSites":{"a":null}})", JsonError::Schema},
      {pb::ActorAction::DebugLog::descriptor(), R"({"message":5})", JsonError::Schema},
      {pb::ActorAction::PlayAnimation::descriptor(), R"({"clipId":"seven"})", JsonError::Schema},
      {pb::ActorAction::descriptor(), R"({"playAnimation":{"clipId":7})", JsonError::Syntax},
  };
  auto* factory = google::protobuf::MessageFactory::generated_factory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    std::unique_ptr<Message> m(factory->GetPrototype(c.type)->New());
    // Only the kind of error is checked. What a failed read leaves in the message is not covered
    // here.
    const auto result = ParseJson(c.json, *m);
    EXPECT_EQ(result.error, c.error) << result.message;
  }
}

// Each level of an expression costs two messages; a few hundred levels pass the limit of 100.
std::string NestedJson(int levels) {
  // One level gives {"add":{"expressions":[{"constant":{"value":1}}]}}. The second loop has to
  // close exactly as many levels as the first one opened, or the reader would report a syntax
  // error and not the nesting limit.
  std::string json;
  for (int i = 0; i < levels; ++i) json += R"({"add":{"expressions":[)";
  json += R"({"constant":{"value":1}})";
  for (int i = 0; i < levels; ++i) json += "]}}";
  return json;
}

TEST(ActorJson, NestingLimitBoundsExpressionDepth) {
  Expr::Expression e;
  // With the root and the constant, 10 levels make 22 nested messages, well below the limit, and
  // 300 levels make 602.
  EXPECT_TRUE(ParseJson(NestedJson(10), e).ok());
  // The text is valid JSON, so going too deep is reported as a schema error.
  EXPECT_EQ(ParseJson(NestedJson(300), e).error, JsonError::Schema);

  // Builds the same tree as messages and returns its bytes. Writing 300 levels is expected to
  // work; the limit is tested on the reading side.
  auto nested = [](int levels) {
    Expr::Expression root;
    Expr::Expression* at = &root;
    // The pointer moves down to the newly added child on each turn. The children belong to root,
    // so they live as long as it does.
    for (int i = 0; i < levels; ++i) at = at->mutable_add()->add_expressions();
    at->mutable_constant()->set_value(1);
    return root.SerializeAsString();
  };
  EXPECT_TRUE(ParseBinary(nested(10), e));
  EXPECT_FALSE(ParseBinary(nested(300), e));
}

// ---- binary reading through the layer: maps ----

TEST(ActorBinary, HostSiteEntries) {
  // An entry with only a key gives an empty site; one with only a value gives the key "".
  auto unit = FromBinary<pb::UnitActor>(FromHex("32 03 0a 01 61 32 04 12 02 0a 00"));
  // The entries are read by index below, so a wrong count has to stop the test first.
  ASSERT_EQ(unit.host_sites_size(), 2);
  EXPECT_EQ(unit.host_sites(0).key(), "a");
  // The first entry, 0a 01 61, holds just the key. Its value was not on the wire, and reading
  // makes it present.
  EXPECT_TRUE(unit.host_sites(0).has_value());
  EXPECT_EQ(unit.host_sites(0).value().oneof_host_site_type_case(), pb::HostSite::ONEOF_HOST_SITE_TYPE_NOT_SET);
  EXPECT_EQ(unit.host_sites(1).key(), "");
  // The second entry holds only field 2, the value, in which 0a 00 is an offset without content.
  // The offset still counts as selected.
  EXPECT_TRUE(unit.host_sites(1).value().has_offset());

  // A repeated key: one entry at the first key's place, with the last value.
  const auto model = FromBinary<pb::ModelActor>(FromHex(
      "32 10 0a 01 61 12 0b 0a 09 19 00 00 00 00 00 00 f0 3f "
      "32 03 0a 01 62 "
      "32 10 0a 01 61 12 0b 0a 09 09 00 00 00 00 00 00 00 40"));
  // Three entries arrive, for a, b and a again. The first a holds 1.0 in field 3 of its offset and
  // the last one holds 2.0 in field 1.
  ASSERT_EQ(model.host_sites_size(), 2);
  EXPECT_EQ(model.host_sites(0).key(), "a");
  EXPECT_EQ(model.host_sites(0).value().offset().forward(), 2);
  // The last value replaces the earlier one whole. Had the two been merged, the number from the
  // first entry would still be here.
  EXPECT_FALSE(model.host_sites(0).value().offset().has_up());
  EXPECT_EQ(model.host_sites(1).key(), "b");
}

// Unknown fields are kept in the canonical order: grouped by number in order of first sight.
TEST(ActorBinary, UnknownFieldsAreCanonical) {
  // The input is field 11 with 1, field 100 with 2, field 4 with the text h, then field 11 with 3.
  // Field 4 is known to the schema and is written first. The others follow grouped: both values of
  // 11 in their order, as 11 was seen before 100, then 100.
  const auto model = FromBinary<pb::ModelActor>(FromHex("58 01 a0 06 02 22 01 68 58 03"));
  EXPECT_EQ(ToBinary(model), FromHex("22 01 68 58 01 58 03 a0 06 02"));
}

// ---- merge ----

TEST(ActorMerge, UnionMembers) {
  pb::ActorAction volume;
  volume.mutable_play_sound()->set_volume(0.5);

  pb::ActorAction named;
  named.mutable_play_sound()->set_sound_name("hit");
  // Both sides have the play sound member selected, so its fields are combined: the name stays and
  // the volume is added.
  Merge(named, volume);
  EXPECT_EQ(named.play_sound().sound_name(), "hit");
  EXPECT_EQ(named.play_sound().volume(), 0.5);

  pb::ActorAction music;
  music.mutable_play_music()->set_music_name("theme");
  // The source selects another member, so the music is dropped entirely and the target ends up
  // equal to the source.
  Merge(music, volume);
  EXPECT_TRUE(Equals(music, volume));

  // A source without a member leaves the target's.
  pb::ActorAction none;
  Merge(named, none);
  EXPECT_EQ(named.play_sound().sound_name(), "hit");

  // A tracked message field merges field by field.
  pb::ActorAction::ShakeCamera shake, strength;
  shake.mutable_parameters()->set_duration(1);
  strength.mutable_parameters()->set_strength(0.5);
  Merge(shake, strength);
  // The source's parameters do not set a duration, so the target's 1 stays next to the new
  // strength.
  EXPECT_EQ(shake.parameters().duration(), 1);
  EXPECT_EQ(shake.parameters().strength(), 0.5);
}

TEST(ActorMerge, EventMacrosOfTwoModules) {
  pb::ActorEventMacro a, b;
  a.add_events()->set_index(1);
  a.set_comment("first");
  b.add_events()->set_index(2);
  Merge(a, b);
  // Events are appended, the target's first. The indexes 1 and 2 show which module each came from.
  ASSERT_EQ(a.events_size(), 2);
  EXPECT_EQ(a.events(0).index(), 1);
  EXPECT_EQ(a.events(1).index(), 2);
  EXPECT_EQ(a.comment(), "first");  // b sets no comment
  // Once the comment is set, even to an empty string, it replaces the target's.
  b.set_comment("");
  Merge(a, b);
  EXPECT_TRUE(a.has_comment());
  EXPECT_EQ(a.comment(), "");
  // Merging b a second time appends its event again, giving 2 + 1. A repeated merge is not without
  // effect on lists.
  EXPECT_EQ(a.events_size(), 3);
}

TEST(ActorMerge, HostSiteValuesAreReplacedWholeInPlace) {
  pb::UnitActor target, source;
  // The sites are added in the order a, b, which the checks below rely on.
  for (auto [key, site] : {std::pair{"a", ex::Site(1, 0, 0)}, std::pair{"b", ex::Site(0, 1, 0)}}) {
    auto* e = target.add_host_sites();
    e->set_key(key);
    *e->mutable_value() = site;
  }
  auto* e = source.add_host_sites();
  e->set_key("a");
  e->mutable_value()->mutable_offset()->set_up(2);
  // e now points to the second entry of the source; the first stays in the list with key a and up
  // 2.
  e = source.add_host_sites();
  e->set_key("c");
  e->mutable_value();
  Merge(target, source);
  // a is in both, b only in the target and c only in the source, so the result is a, b, c. The key
  // they share keeps its place and takes the source's value, and the new key goes to the end.
  ASSERT_EQ(target.host_sites_size(), 3);
  EXPECT_EQ(target.host_sites(0).key(), "a");
  EXPECT_EQ(target.host_sites(0).value().offset().up(), 2);
  // The value from the target is gone as a whole. Unlike stats in an ability, a map value is not
  // merged field by field.
  EXPECT_FALSE(target.host_sites(0).value().offset().has_forward());
  EXPECT_EQ(target.host_sites(1).key(), "b");
  EXPECT_EQ(target.host_sites(2).key(), "c");
}

// A definition derives from its parent as a copy of the parent with the child merged into it.
pb::Actor Derive(const pb::Actor& parent, const pb::Actor& child) {
  // Working on a copy leaves the parent unchanged, so the test can derive several children from
  // the same one.
  pb::Actor result = parent;
  Merge(result, child);
  // The merge copies the child's parent name into the result. It is cleared because the result
  // already contains what the parent had to give.
  result.clear_parent();
  return result;
}

TEST(ActorMerge, DerivationFromAParent) {
  pb::Actor parent;
  parent.set_prefix("Base");
  parent.set_comment("parent");
  *parent.mutable_unit_actor()->add_events() = ex::Event();
  parent.mutable_unit_actor()->set_model_scale(1);
  parent.mutable_unit_actor()->add_aliases("p");

  pb::Actor child;
  // The name is only data here; Derive does not look it up but takes the parent as an argument.
  child.set_parent("Base");
  child.mutable_unit_actor()->set_model_scale(2);
  child.mutable_unit_actor()->add_aliases("c");
  // Parent and child are both unit actors, so the kind is merged field by field: the scale becomes
  // 2, the event is inherited and the aliases are p, then c.
  auto same = Derive(parent, child);
  EXPECT_FALSE(same.has_parent());
  EXPECT_EQ(same.prefix(), "Base");
  EXPECT_EQ(same.unit_actor().model_scale(), 2);
  ASSERT_EQ(same.unit_actor().events_size(), 1);
  EXPECT_TRUE(Equals(same.unit_actor().events(0), ex::Event()));
  ASSERT_EQ(same.unit_actor().aliases_size(), 2);
  EXPECT_EQ(same.unit_actor().aliases(0), "p");

  pb::Actor other;
  other.set_parent("Base");
  other.set_comment("child");
  *other.mutable_model_actor() = ex::ModelActor();
  // The child is of another kind, so nothing of the parent's unit actor remains. Prefix and
  // comment lie outside the oneof and follow the usual rule: inherited when unset, replaced when
  // set.
  auto replaced = Derive(parent, other);
  EXPECT_EQ(replaced.oneof_actor_type_case(), pb::Actor::kModelActor);
  EXPECT_TRUE(Equals(replaced.model_actor(), ex::ModelActor()));
  EXPECT_EQ(replaced.prefix(), "Base");
  EXPECT_EQ(replaced.comment(), "child");

  // A child without a kind does not clear the parent's; the unit actor is kept and only the
  // template flag is added.
  pb::Actor kindless;
  kindless.set_template_(true);
  auto kept = Derive(parent, kindless);
  EXPECT_TRUE(Equals(kept.unit_actor(), parent.unit_actor()));
  EXPECT_TRUE(kept.template_());
}

// ---- equality and hashing ----

TEST(ActorEquality, PresenceBitsAndOrder) {
  // Copies the bits into a double unchanged, so two NaN values can differ in a chosen payload bit.
  auto nan = [](std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  };
  // Each entry has a label and two messages. The messages are copied to the heap because the
  // blocks below keep theirs as locals, which are gone before the loops at the end run.
  std::vector<std::pair<std::string, std::pair<std::unique_ptr<Message>, std::unique_ptr<Message>>>> unequal, equal;
  auto add = [](auto& list, const char* name, const Message& a, const Message& b) {
    // New() on the base class reference makes a message of the concrete type, which CopyFrom needs
    // on both sides.
    std::unique_ptr<Message> x(a.New()), y(b.New());
    x->CopyFrom(a);
    y->CopyFrom(b);
    list.emplace_back(name, std::make_pair(std::move(x), std::move(y)));
  };
  {
    pb::ActorAction::StopMusic set, unset;
    set.set_pop(false);
    add(unequal, "pop false and unset", set, unset);
  }
  {
    pb::TintColor zeros, empty;
    zeros.set_r(0);
    zeros.set_g(0);
    zeros.set_b(0);
    add(unequal, "channels 0 and unset", zeros, empty);
  }
  {
    pb::InitialScale plus, minus, nanA, nanB, nanC;
    plus.set_x(0.0);
    minus.set_x(-0.0);
    // Equality goes by the bits of a double and not by ==. A NaN therefore equals another with the
    // same bits, while 0.0 and -0.0, which == holds equal, are different.
    nanA.set_x(nan(0x7FF8000000000001ULL));
    nanB.set_x(nan(0x7FF8000000000001ULL));
    nanC.set_x(nan(0x7FF8000000000002ULL));
    add(unequal, "0.0 and -0.0", plus, minus);
    add(equal, "same NaN bits", nanA, nanB);
    add(unequal, "other NaN bits", nanA, nanC);
  }
  {
    Expr::UnitWeaponRange empty, unset;
    empty.set_weapon("");
    add(unequal, "weapon empty and unset", empty, unset);
  }
  {
    // The payloads of a pair are alike: both empty, or both with the weapon bow. Only the selected
    // case sets the messages apart, so equality has to compare it too.
    pb::ActorTerm spawn, remove, start, stop;
    spawn.mutable_unit_spawn();
    remove.mutable_unit_remove();
    start.mutable_unit_weapon_start()->set_weapon("bow");
    stop.mutable_unit_weapon_stop()->set_weapon("bow");
    add(unequal, "two empty cases", spawn, remove);
    add(unequal, "one payload type, two cases", start, stop);
  }
  {
    pb::ActorAction empty, none;
    // Selecting a member without filling it already differs from selecting none.
    empty.mutable_play_animation();
    add(unequal, "empty member and no member", empty, none);
  }
  {
    pb::ActorAction::SetModelScale ab, ba;
    *ab.add_model_scale_expression() = ex::Constant(1);
    *ab.add_model_scale_expression() = ex::Constant(2);
    *ba.add_model_scale_expression() = ex::Constant(2);
    *ba.add_model_scale_expression() = ex::Constant(1);
    add(unequal, "list order", ab, ba);
  }
  {
    pb::UnitActor ab, ba;
    for (auto* u : {&ab, &ba}) {
      // The second actor gets the same two entries in the opposite order.
      const bool reversed = u == &ba;
      for (int i = 0; i < 2; ++i) {
        // For ab the turns give a, then b. For ba reversed flips the test, which gives b, then a.
        // The value below is chosen by the key and not by the turn, so both maps have the same
        // content and only their order differs.
        const char* key = (i == 0) != reversed ? "a" : "b";
        auto* e = u->add_host_sites();
        e->set_key(key);
        *e->mutable_value() = ex::Site(key[0] == 'a' ? 1 : 2, 0, 0);
      }
    }
    add(equal, "map order", ab, ba);
  }
  {
    // Both inputs hold the same two fields. The second adds a0 06 01, field 100 with the varint 1,
    // which the message keeps as an unknown field.
    const auto plain = FromBinary<pb::ActorResource>(FromHex("0a 01 74 12 01 6e"));
    const auto extra = FromBinary<pb::ActorResource>(FromHex("0a 01 74 12 01 6e a0 06 01"));
    add(unequal, "unknown field", plain, extra);
  }
  {
    // add() copies each argument, so these are two separate objects with equal content.
    add(equal, "examples", ex::Actors()[0], ex::Actors()[0]);
  }
  for (const auto& [name, pair] : unequal) {
    SCOPED_TRACE(name);
    // Hashes are not compared for unequal pairs, since different messages may share a hash.
    EXPECT_FALSE(Equals(*pair.first, *pair.second));
  }
  for (const auto& [name, pair] : equal) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Equals(*pair.first, *pair.second));
    // Equal messages must hash alike or hashed containers would miss them. The pair with swapped
    // map entries is the telling one: the hash must not depend on their order.
    EXPECT_EQ(Hash(*pair.first), Hash(*pair.second));
  }
  // Messages of different types never equal, even when both are empty.
  EXPECT_FALSE(Equals(pb::ActorTerm::UnitWeaponTerm(), pb::ActorTerm::UnitAbilityTerm()));
}

}  // namespace
