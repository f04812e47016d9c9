// The actor schema (vorn/engine/actor.proto): its descriptor as protoc builds it from the file,
// the wire bytes of the generated messages, and protoc reading back what we write.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include "tests/proto/ActorExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
namespace pb = vorn::engine::proto;
namespace ex = VORN::Test::ActorExamples;
using Expr = pb::ActorExpressions;
using google::protobuf::Message;

constexpr const char* kFile = "vorn/engine/actor.proto";

// ---- the file's descriptor, as protoc builds it from the schema text ----

class ActorDescriptor : public ::testing::Test {
protected:
  // Runs protoc once for the whole suite, so the tests share one descriptor and must only read it.
  // Each ASSERT returns from this function early, which leaves file_ null; it is assigned only
  // after all checks pass.
  static void SetUpTestSuite() {
    const ProtocResult run = ProtocOracle().DescriptorSet(kFile);
    ASSERT_TRUE(run.ok) << run.errors;
    google::protobuf::FileDescriptorSet set;
    ASSERT_TRUE(set.ParseFromString(run.output));
    // With exactly one file in the set, file(0) below can only be the requested schema and not a
    // dependency listed ahead of it.
    ASSERT_EQ(set.file_size(), 1);
    // A heap copy is needed because set, which owns file(0), dies at the end of this function.
    file_ = new google::protobuf::FileDescriptorProto(set.file(0));
  }
  // Deleting a null file_ is harmless, so this also holds when SetUpTestSuite stopped early.
  static void TearDownTestSuite() { delete file_; }

  // The message at a dotted path below the package ("ActorAction.ShakeCamera").
  static const google::protobuf::DescriptorProto* Find(const std::string& path) {
    // found plays two parts: between rounds it is the parent whose nested types are searched next,
    // and null means the search is still at the top level. For "ActorAction.ShakeCamera" (23
    // characters) the first round takes [0, 11) and moves start to 12, the second takes [12, 23)
    // and moves start to 24, which ends the loop.
    const google::protobuf::DescriptorProto* found = nullptr;
    std::size_t start = 0;
    // The bound is <= and not <, so an empty path or one with a trailing dot still looks up an
    // empty name and gives null instead of stopping with the parent as the result.
    while (start <= path.size()) {
      // find returns npos for the last segment; min turns that into the end of the string, so the
      // last name needs no special case.
      const std::size_t dot = std::min(path.find('.', start), path.size());
      const std::string name = path.substr(start, dot - start);
      // The list must be chosen before found is reset on the next line, because found still names
      // the parent here. Both branches are references to the same list type, so nothing is copied.
      const auto& list = found ? found->nested_type() : file_->message_type();
      found = nullptr;
      for (const auto& m : list)
        if (m.name() == name) found = &m;
      // A missing segment ends the search with null. Callers either assert on the result or ask
      // only for paths that they know exist.
      if (!found) return nullptr;
      start = dot + 1;
    }
    return found;
  }

  // Calls visit(message, dotted path) for every message in the file, a parent before its nested
  // types, and includes the entry messages that protoc makes for map fields. The path has the form
  // that Find accepts. An ASSERT inside a visitor returns from that one call only, so the walk
  // goes on with the next message.
  template <typename F>
  static void ForEachMessage(F visit) {
    // A std::function rather than a plain auto lambda, because the body has to call itself by
    // name; it captures walk by reference, which is valid since the recursion ends before this
    // function returns.
    std::function<void(const google::protobuf::DescriptorProto&, const std::string&)> walk =
        [&](const google::protobuf::DescriptorProto& m, const std::string& prefix) {
          visit(m, prefix + m.name());
          // The prefix grows by one name and a dot per level, so the children of ActorAction are
          // visited with "ActorAction." in front of their names.
          for (const auto& n : m.nested_type()) walk(n, prefix + m.name() + ".");
        };
    for (const auto& m : file_->message_type()) walk(m, "");
  }

  // Owned by the suite: created in SetUpTestSuite, released in TearDownTestSuite. It has to be
  // static because gtest builds a new fixture object for each test.
  static inline google::protobuf::FileDescriptorProto* file_ = nullptr;
};

// Works on any list whose items have name(), which is how NestedTypesInDeclaredOrder uses it for
// messages and enums alike. List order is kept, so comparing the result checks order as well as
// content.
std::vector<std::string> Names(const auto& list) {
  std::vector<std::string> names;
  for (const auto& item : list) names.push_back(item.name());
  return names;
}

TEST_F(ActorDescriptor, FileIdentity) {
  EXPECT_EQ(file_->syntax(), "proto3");
  EXPECT_EQ(file_->package(), "vorn.engine.proto");
  EXPECT_EQ(file_->dependency_size(), 0);
  // This counts top-level enums only. The schema's six enums are nested in messages and are
  // counted in PresenceAndChoiceOneofs.
  EXPECT_EQ(file_->enum_type_size(), 0);
  EXPECT_EQ(file_->options().csharp_namespace(), "VORN.Engine.Proto");
  // Comparing the serialized options with a message that holds just the namespace catches any
  // further file option, since a set option would add bytes, without a check for each option by
  // name.
  google::protobuf::FileOptions only;
  only.set_csharp_namespace("VORN.Engine.Proto");
  EXPECT_EQ(file_->options().SerializeAsString(), only.SerializeAsString());
}

TEST_F(ActorDescriptor, TopLevelMessagesInDeclaredOrder) {
  // Seventeen names in file order. Adding, removing or moving a top-level message needs the same
  // edit here.
  EXPECT_EQ(Names(file_->message_type()),
            (std::vector<std::string>{"Actor", "ActorResource", "ActorExpressions", "TintColor", "PriorityLabel",
                                      "TeamColor", "InitialScale", "ActorAction", "ActorTerm", "ActorEvent",
                                      "ActorEventMacro", "HostSite", "SpriteOptions", "UnitActor", "ModelActor",
                                      "ActionActor", "SiteOperation"}));
}

TEST_F(ActorDescriptor, NestedTypesInDeclaredOrder) {
  // One row per message that nests something: its direct children only, in declared order. Deeper
  // levels get a row of their own, as "ActorAction.ShakeCamera" does.
  struct Row {
    std::string message;
    std::vector<std::string> nested, enums;
  };
  // HostSitesEntry, under UnitActor and ModelActor, is not written as a message in a schema:
  // protoc makes such an entry type for a map field and lists it among the nested types.
  const std::vector<Row> rows = {
      {"ActorExpressions",
       {"VariableValue", "ConstantValue", "RandomIntValue", "UnitWeaponRange", "UnitAbilityRange", "Value",
        "DivideExpression", "MultiplyExpression", "SubtractExpression", "AddExpression", "CompareExpression",
        "LogicNotExpression", "LogicAndExpression", "LogicOrExpression", "IfExpression", "AreaSearchRadius",
        "UnitTeamId", "BehaviorStackCountValue", "UnitRadius", "IscriticalHit", "ViewerHasAllianceType",
        "ViewerHasPlayerId", "Expression"},
       {}},
      {"ActorExpressions.SubtractExpression", {"ChildExpression"}, {}},
      {"ActorExpressions.CompareExpression", {}, {"Operator"}},
      {"ActorExpressions.LogicNotExpression", {"ChildExpression"}, {}},
      {"ActorExpressions.IfExpression", {"Condition"}, {}},
      {"ActorExpressions.ViewerHasAllianceType", {}, {"AllianceType"}},
      {"ActorAction",
       {"PlayAnimation", "PlayAnimationWithDuration", "StopAnimation", "PauseAnimation", "ResumeAnimation",
        "CreateActor", "DestroyActor", "SendMessage", "DebugLog", "CreateTimer", "RemoveTimer",
        "SetSiteOperations", "CreateAliases", "SetVariable", "SendCustomEvent", "BroadcastCustomEvent",
        "SetTintColor", "ClearTintColor", "SetTeamColor", "SetShadow", "SetOutline", "ClearOutline",
        "SetScaleMultiplier", "SetShadowHeight", "SetMeshEffect", "ApplyMeshEffect", "RemoveMeshEffect",
        "PlayMusic", "PlaySound", "StopMusic", "ShakeCamera", "SetVisibility", "SetModelScale", "SetSpriteFlip",
        "SetWalkAnimation", "SetIdleAnimation"},
       {}},
      {"ActorAction.DebugLog", {}, {"LogType"}},
      {"ActorAction.ShakeCamera", {"CameraShakeParameters"}, {}},
      {"ActorTerm",
       {"EmptyTerm", "UnitTerm", "UnitWeaponTerm", "UnitAbilityTerm", "SelectionTerm", "BehaviorTerm",
        "EffectTerm", "AnimationTerm", "TimerTerm", "CustomEvent"},
       {}},
      {"ActorTerm.SelectionTerm", {}, {"SelectionType"}},
      {"HostSite", {"Offset"}, {}},
      {"UnitActor", {"SelectionScale", "HostSitesEntry"}, {"SelectionShape"}},
      {"ModelActor", {"HostSitesEntry"}, {}},
      {"ActionActor", {"AdditionalModel"}, {}},
      {"SiteOperation",
       {"Offset", "AbsoluteHeight", "AbsoluteOffset", "AbsoluteX", "AbsoluteY", "AbsoluteZ", "Rotate", "Orbit",
        "HoldPosition"},
       {"OrientationType"}},
  };
  // Collects the paths that have a row, so that the sweep after the loop can hold all remaining
  // messages to having no nested types or enums. A new nested type therefore fails the test even
  // if its parent has no row.
  std::set<std::string> listed;
  for (const auto& row : rows) {
    const auto* m = Find(row.message);
    // An ASSERT and not an EXPECT, because m is dereferenced right after.
    ASSERT_NE(m, nullptr) << row.message;
    EXPECT_EQ(Names(m->nested_type()), row.nested) << row.message;
    EXPECT_EQ(Names(m->enum_type()), row.enums) << row.message;
    listed.insert(row.message);
  }
  // Every other message nests nothing.
  ForEachMessage([&](const google::protobuf::DescriptorProto& m, const std::string& path) {
    if (listed.count(path)) return;
    // Both sizes are non-negative, so a zero sum means that both are zero.
    EXPECT_EQ(m.nested_type_size() + m.enum_type_size(), 0) << path;
  });
}

TEST_F(ActorDescriptor, FieldsDeclaredOutOfNumberOrder) {
  // A descriptor lists fields as declared, not by number. Actor, for one, declares 1000, 2000 and
  // 3000 ahead of 1 to 5. The rows pin the exact sequence for such messages; the binary form is
  // ordered by number regardless, which WireCases checks.
  const std::map<std::string, std::vector<int>> rows = {
      {"Actor", {1000, 2000, 3000, 1, 2, 3, 4, 5}},
      {"ActorEvent", {1, 1002, 2, 3, 4}},
      {"HostSite.Offset", {1001, 1002, 1003, 1, 2, 3}},
      {"ActorTerm.CustomEvent", {1001, 1}},
      {"ActorAction.SendCustomEvent", {1, 1002, 2}},
      {"ActorAction.SetModelScale", {1, 2, 4, 3}},
      {"UnitActor", {1002, 1, 2, 3, 4, 6, 7, 12, 13, 14, 15, 16, 17, 21, 41, 42, 51, 52}},
      {"ModelActor", {1, 2, 3, 4, 1004, 5, 6, 7, 12, 14, 21, 31, 32, 33, 41, 42, 51, 52}},
      {"ActionActor", {1, 2, 3, 4, 5, 6, 11, 12, 1013, 13, 1014, 14, 31, 1032, 32, 41}},
      {"ActionActor.AdditionalModel", {6, 7, 1, 2, 3, 4, 5, 11, 12, 13, 14}},
      {"SiteOperation.Offset", {1, 2, 3, 11, 12, 13, 4}},
  };
  ForEachMessage([&](const google::protobuf::DescriptorProto& m, const std::string& path) {
    std::vector<int> numbers;
    for (const auto& f : m.field()) numbers.push_back(f.number());
    const auto row = rows.find(path);
    if (row != rows.end()) {
      EXPECT_EQ(numbers, row->second) << path;
    } else {
      // A message without a row must declare its fields in ascending order. A field added out of
      // order fails here until its message gets a row.
      EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << path;
    }
  });
}

// Each presence oneof holds exactly its own field; every other singular field is a member of one
// of the ten choice oneofs; only map entries have fields outside any oneof.
TEST_F(ActorDescriptor, PresenceAndChoiceOneofs) {
  // Message path to the name of its choice oneof and the number of members in it. A message has at
  // most one such oneof, so the path is enough as a key.
  const std::map<std::string, std::pair<std::string, int>> choices = {
      {"Actor", {"oneof_actor_type", 4}},
      {"ActorExpressions.Value", {"value_type", 6}},
      {"ActorExpressions.SubtractExpression.ChildExpression", {"oneof_type", 3}},
      {"ActorExpressions.LogicNotExpression.ChildExpression", {"oneof_type", 6}},
      {"ActorExpressions.IfExpression.Condition", {"oneof_condition", 4}},
      {"ActorExpressions.Expression", {"oneof_type", 21}},
      {"ActorAction", {"oneof_actor_action", 35}},
      {"ActorTerm", {"oneof_term_type", 34}},
      {"HostSite", {"oneof_host_site_type", 1}},
      {"SiteOperation", {"oneof_site_operation_type", 9}},
  };
  // Totals over the whole walk, compared at the end of the test. They catch a change that still
  // satisfies the rules checked for each message.
  int messages = 0, mapEntries = 0, enums = 0, tracked = 0, members = 0;
  ForEachMessage([&](const google::protobuf::DescriptorProto& m, const std::string& path) {
    ++messages;
    enums += m.enum_type_size();
    // Entry messages are handled apart and left early: they carry the map_entry option, and their
    // key and value sit in no oneof, so the checks further down would fail for them.
    if (m.options().map_entry()) {
      ++mapEntries;
      // Guards the field(0) and field(1) reads below; on failure only this visit is abandoned.
      ASSERT_EQ(m.field_size(), 2) << path;
      EXPECT_EQ(m.field(0).name(), "key");
      EXPECT_EQ(m.field(0).type(), google::protobuf::FieldDescriptorProto::TYPE_STRING);
      EXPECT_EQ(m.field(1).name(), "value");
      // The leading dot marks a fully qualified type name, as protoc writes it once the type is
      // resolved.
      EXPECT_EQ(m.field(1).type_name(), ".vorn.engine.proto.HostSite");
      return;
    }
    EXPECT_FALSE(m.has_options()) << path;
    const auto choice = choices.find(path);
    for (const auto& f : m.field()) {
      EXPECT_FALSE(f.has_options()) << path << "." << f.name();
      // A repeated field cannot belong to a oneof in protobuf, so it has no presence of its own:
      // an empty list and an unset one are the same.
      if (f.label() == google::protobuf::FieldDescriptorProto::LABEL_REPEATED) {
        EXPECT_FALSE(f.has_oneof_index()) << path << "." << f.name();
        continue;
      }
      ASSERT_TRUE(f.has_oneof_index()) << path << "." << f.name();
      const std::string& oneof = m.oneof_decl(f.oneof_index()).name();
      // A oneof with a single member gives a proto3 scalar a has_ accessor and lets its default
      // value reach the wire. The name ties it to the field: weapon must sit in
      // dummy_oneof_for_weapon. Any other oneof name has to be the message's choice oneof.
      if (oneof == "dummy_oneof_for_" + f.name()) {
        ++tracked;
      } else {
        // Must stay ahead of the next line, which dereferences choice; the iterator is end() for
        // messages without a row.
        ASSERT_NE(choice, choices.end()) << path << "." << f.name() << " in " << oneof;
        EXPECT_EQ(oneof, choice->second.first) << path;
        EXPECT_EQ(f.type(), google::protobuf::FieldDescriptorProto::TYPE_MESSAGE) << path << "." << f.name();
        ++members;
      }
    }
    if (choice != choices.end()) {
      int count = 0;
      // Counts the members again for this message alone, because members runs across all messages
      // and could hide one gained here and one lost there.
      for (const auto& f : m.field())
        if (f.has_oneof_index() && m.oneof_decl(f.oneof_index()).name() == choice->second.first) ++count;
      EXPECT_EQ(count, choice->second.second) << path;
    }
    // A presence oneof per tracked field, named after it, plus the choice oneof.
    std::set<std::string> used;
    for (const auto& f : m.field())
      if (f.has_oneof_index()) used.insert(m.oneof_decl(f.oneof_index()).name());
    // used holds the distinct oneofs that fields refer to, so equal sizes mean that no declared
    // oneof is left without a field.
    EXPECT_EQ(used.size(), static_cast<std::size_t>(m.oneof_decl_size())) << path;
  });
  // 17 top-level messages and 87 nested ones, the two map entries included.
  EXPECT_EQ(messages, 104);
  EXPECT_EQ(mapEntries, 2);
  EXPECT_EQ(enums, 6);
  EXPECT_EQ(tracked, 217);
  // The sum of the counts in choices: 4 + 6 + 3 + 6 + 4 + 21 + 35 + 34 + 1 + 9 = 123. A new union
  // member changes its row and this total.
  EXPECT_EQ(members, 123);
}

TEST_F(ActorDescriptor, ExplicitJsonNamesAreExactlyTheDeclaredOnes) {
  // Field path to JSON name, for fields whose JSON name differs from the one derived from the
  // field name. The deprecated_ fields keep the short key: deprecated_event_id maps to "eventId".
  // SiteOperation.orbit is read and written as "rotation" in JSON.
  const std::map<std::string, std::string> expected = {
      {"ActorAction.SendCustomEvent.deprecated_event_id", "eventId"},
      {"ActorTerm.CustomEvent.deprecated_event_id", "eventId"},
      {"ActorEvent.deprecated_term", "term"},
      {"HostSite.Offset.deprecated_x", "x"},
      {"HostSite.Offset.deprecated_y", "y"},
      {"HostSite.Offset.deprecated_z", "z"},
      {"UnitActor.deprecated_unit", "unit"},
      {"ModelActor.deprecated_host_site_operation", "hostSiteOperation"},
      {"ActionActor.deprecated_launch_site_operation", "launchSiteOperation"},
      {"ActionActor.deprecated_target_site_operation", "targetSiteOperation"},
      {"ActionActor.deprecated_host_site_operation", "hostSiteOperation"},
      {"UnitActor.exclude_from_unit_body", "unselectable"},
      {"ModelActor.include_in_unit_body", "selectable"},
      {"SiteOperation.orbit", "rotation"},
  };
  std::map<std::string, std::string> found;
  ForEachMessage([&](const google::protobuf::DescriptorProto& m, const std::string& path) {
    // protoc fills json_name for every field, declared or not, so an explicit name shows only as a
    // difference from LowerCamel of the field name. Comparing whole maps then catches a lost
    // override as well as a new one.
    for (const auto& f : m.field())
      if (f.json_name() != LowerCamel(f.name())) found[path + "." + f.name()] = f.json_name();
  });
  EXPECT_EQ(found, expected);
}

TEST_F(ActorDescriptor, ReservedNumbers) {
  std::map<std::string, std::vector<std::pair<int, int>>> found;
  ForEachMessage([&](const google::protobuf::DescriptorProto& m, const std::string& path) {
    EXPECT_EQ(m.reserved_name_size(), 0) << path;
    // The end of a reserved range is exclusive in the descriptor, so {5, 6} stands for number 5
    // alone and {101, 102} for 101 alone.
    for (const auto& r : m.reserved_range()) found[path].emplace_back(r.start(), r.end());
  });
  const std::map<std::string, std::vector<std::pair<int, int>>> expected = {
      {"ActorAction", {{5, 6}}}, {"ModelActor", {{11, 12}}}, {"SiteOperation", {{1, 2}, {101, 102}}}};
  EXPECT_EQ(found, expected);
}

TEST_F(ActorDescriptor, CaseNumbersOfTheUnions) {
  // Maps field name to number for one message. It dereferences Find without a check, so the path
  // has to exist.
  auto numbers = [](const std::string& path) {
    std::map<std::string, int> out;
    for (const auto& f : Find(path)->field()) out[f.name()] = f.number();
    return out;
  };
  const auto term = numbers("ActorTerm");
  EXPECT_EQ(term.size(), 34u);
  // A sample of the members, picked across the number range. at() throws for an unknown name,
  // which gtest reports as a failure, so a renamed member cannot pass unnoticed.
  for (auto [name, number] : std::vector<std::pair<std::string, int>>{
           {"unit_spawn", 1}, {"unit_attack_command_received", 16}, {"selection_off", 22}, {"behavior_on", 31},
           {"persistent_effect_off", 42}, {"actor_orphan", 53}, {"animation_finish", 61}, {"on_timer", 71},
           {"on_custom_event", 81}, {"beam_lost_launch", 92}})
    EXPECT_EQ(term.at(name), number) << name;
  const auto action = numbers("ActorAction");
  EXPECT_EQ(action.size(), 35u);
  for (auto [name, number] : std::vector<std::pair<std::string, int>>{
           {"destroy", 4}, {"log", 6}, {"broadcast_custom_event", 20}, {"remove_mesh_effect", 22},
           {"set_team_color", 25}, {"clear_tint_color", 33}, {"set_idle_animation", 38}})
    EXPECT_EQ(action.at(name), number) << name;
  // Inverts the map to ask which numbers are taken. Of the three free ones only 5 is declared
  // reserved; 23 and 24 are simply unused. UnknownAndReservedNumbersSurvive reads all three as
  // unknown fields.
  std::set<int> used;
  for (const auto& [name, number] : action) used.insert(number);
  for (int free : {5, 23, 24}) EXPECT_EQ(used.count(free), 0u) << free;
  EXPECT_EQ(numbers("ActorExpressions.Expression").at("viewer_has_player_id"), 29);
  EXPECT_EQ(numbers("ActorExpressions.Value").at("add_expressions"), 101);
  EXPECT_EQ(numbers("SiteOperation").at("orbit"), 102);
}

// ---- wire bytes ----

// Bytes that the schema fixes: presence of defaults, field-number order over declaration order,
// multi-byte tags, ten-byte negative varints and empty messages written as a zero length.
const std::vector<MessageCase>& WireCases() {
  // Built once and shared by both tests that loop over it. Each case has a name, the expected hex
  // and a function that fills the message. A tag is number * 8 + wire type in varint form: 82 01
  // is 2 + 1 * 128 = 130 = 16 * 8 + 2, so field 16 with a length. Numbers 1 to 15 fit one byte.
  // Many setters run in an order other than by number, to show that the output does not depend on
  // it.
  static const std::vector<MessageCase> cases = {
      // terms
      CaseOf<pb::ActorTerm>("unit_spawn empty", "0a 00", [](auto& t) { t.mutable_unit_spawn(); }),
      CaseOf<pb::ActorTerm>("first two-byte case tag", "82 01 00",
                            [](auto& t) { t.mutable_unit_attack_command_received(); }),
      CaseOf<pb::ActorTerm>("beam_lost_launch", "e2 05 00", [](auto& t) { t.mutable_beam_lost_launch(); }),
      CaseOf<pb::ActorTerm>("no case", "", [](auto&) {}),
      CaseOf<pb::ActorTerm::SelectionTerm>("selection_type SELECTION", "08 00",
                                           [](auto& s) { s.set_selection_type(pb::ActorTerm::SelectionTerm::SELECTION); }),
      CaseOf<pb::ActorTerm::AnimationTerm>("clip 0", "08 00", [](auto& a) { a.set_clip(0); }),
      CaseOf<pb::ActorTerm::CustomEvent>("identifier before deprecated id", "0a 01 78 c8 3e 07",
                                         [](auto& c) {
                                           // Set first, written last: its number is 1001, and the
                                           // tag c8 3e is 72 + 62 * 128 = 8008 = 1001 * 8.
                                           c.set_deprecated_event_id(7);
                                           c.set_identifier("x");
                                         }),
      // expressions
      CaseOf<Expr::Expression>("area_search_radius", "aa 01 00", [](auto& e) { e.mutable_area_search_radius(); }),
      CaseOf<Expr::Expression>("unit_radius", "d2 01 00", [](auto& e) { e.mutable_unit_radius(); }),
      CaseOf<Expr::Expression>("empty compare", "0a 00", [](auto& e) { e.mutable_compare(); }),
      CaseOf<Expr::Value>("empty add_expressions", "aa 06 00", [](auto& v) { v.mutable_add_expressions(); }),
      CaseOf<Expr::CompareExpression>("op EQUAL", "10 00", [](auto& c) { c.set_op(Expr::CompareExpression::EQUAL); }),
      CaseOf<Expr::UnitWeaponRange>("weapon empty", "0a 00", [](auto& w) { w.set_weapon(""); }),
      CaseOf<Expr::IscriticalHit>("negate false", "08 00", [](auto& c) { c.set_negate(false); }),
      CaseOf<Expr::ViewerHasAllianceType>("alliance PLAYER", "08 00",
                                          [](auto& v) { v.set_alliance_type(Expr::ViewerHasAllianceType::PLAYER); }),
      // options
      CaseOf<pb::TintColor>("r 255", "08 ff 01", [](auto& c) { c.set_r(255); }),
      CaseOf<pb::TintColor>("all channels 0", "08 00 10 00 18 00",
                            [](auto& c) {
                              // Zero is the proto3 default, yet all three channels are written
                              // because each has presence. In the next case -1 takes ten bytes, as
                              // a negative int32 is sign-extended to 64 bits before it is encoded.
                              c.set_r(0);
                              c.set_g(0);
                              c.set_b(0);
                            }),
      CaseOf<pb::TintColor>("negative channel", "08 ff ff ff ff ff ff ff ff ff 01", [](auto& c) { c.set_r(-1); }),
      CaseOf<pb::TeamColor>("alpha unset", "08 ff 01 10 ff 01 18 ff 01",
                            [](auto& c) {
                              // 255 needs two varint bytes, ff 01 (127 + 1 * 128). Alpha is never
                              // set, so it leaves no bytes and stays distinct from an alpha of 0.
                              c.set_r(255);
                              c.set_g(255);
                              c.set_b(255);
                            }),
      CaseOf<pb::InitialScale>("x 2", "09 00 00 00 00 00 00 00 40", [](auto& s) { s.set_x(2); }),
      CaseOf<pb::PriorityLabel>("label empty", "0a 00", [](auto& p) { p.set_label(""); }),
      // animation, sound and camera actions
      CaseOf<pb::ActorAction::PlayAnimation>("play animation", "08 07 11 00 00 00 00 00 00 e0 3f 18 01",
                                             [](auto& p) {
                                               // Tag 11 is field 2 with a fixed 8-byte value; the
                                               // double 0.5 follows in little-endian order and ends
                                               // in e0 3f.
                                               p.set_clip_id(7);
                                               p.set_speed_additive_factor(0.5);
                                               p.set_use_real_timer(true);
                                             }),
      CaseOf<pb::ActorAction::PlayAnimationWithDuration>("real timer is field 4", "08 07 19 00 00 00 00 00 00 f8 3f 20 01",
                                                         [](auto& p) {
                                                           // The same flag has another number here than in
                                                           // PlayAnimation: tag 20 (field 4) instead of 18
                                                           // (field 3), since clip_duration takes field 3.
                                                           p.set_clip_id(7);
                                                           p.set_clip_duration(1.5);
                                                           p.set_use_real_timer(true);
                                                         }),
      CaseOf<pb::ActorAction::PlayAnimation>("negative clip", "08 ff ff ff ff ff ff ff ff ff 01",
                                             [](auto& p) { p.set_clip_id(-1); }),
      CaseOf<pb::ActorAction::StopMusic>("pop false", "08 00", [](auto& s) { s.set_pop(false); }),
      CaseOf<pb::ActorAction::ShakeCamera>("empty parameters", "12 00", [](auto& s) { s.mutable_parameters(); }),
      CaseOf<pb::ActorAction::ShakeCamera>(
          "shake parameters", "12 14 09 00 00 00 00 00 00 d0 3f 11 9a 99 99 99 99 99 c9 3f 18 1e",
          [](auto& s) {
            // The length 14 hex is 20 bytes: two doubles of 9 bytes each with their tags, and 2
            // bytes for vibrato 30 (1e). 0.2 has no exact double, so its bytes pin the nearest
            // one.
            s.mutable_parameters()->set_duration(0.25);
            s.mutable_parameters()->set_strength(0.2);
            s.mutable_parameters()->set_vibrato(30);
          }),
      CaseOf<pb::ActorAction::PlaySound>("play sound", "0a 03 68 69 74 11 9a 99 99 99 99 99 e9 3f",
                                         [](auto& p) {
                                           p.set_sound_name("hit");
                                           p.set_volume(0.8);
                                         }),
      // actor actions
      CaseOf<pb::ActorAction::SendCustomEvent>("deprecated id last", "0a 01 61 12 01 78 d0 3e 07",
                                               [](auto& s) {
                                                 // actor is 1 and identifier 2, while the deprecated
                                                 // id is 1002, so it moves to the end with tag d0 3e
                                                 // (8016 = 1002 * 8).
                                                 s.set_actor("a");
                                                 s.set_deprecated_event_id(7);
                                                 s.set_identifier("x");
                                               }),
      CaseOf<pb::ActorAction::CreateActor>("empty lists write nothing", "0a 01 61 12 00",
                                           [](auto& c) {
                                             // host_site is set to an empty string and still gives
                                             // 12 00, because it has presence. The repeated fields
                                             // are left untouched and give nothing.
                                             c.set_actor("a");
                                             c.set_host_site("");
                                           }),
      // appearance actions
      CaseOf<pb::ActorAction::SetTintColor>("empty color and label", "12 00 1a 00",
                                            [](auto& s) {
                                              // Calling the mutable_ accessor is enough to make a
                                              // submessage present; with nothing in it, it is
                                              // written as its tag and length 0.
                                              s.mutable_color();
                                              s.mutable_priority_label();
                                            }),
      CaseOf<pb::ActorAction::SetOutline>("display false", "10 00", [](auto& s) { s.set_outline_display(false); }),
      CaseOf<pb::ActorAction::SetModelScale>(
          "duration before expressions",
          "0a 01 61 11 00 00 00 00 00 00 f0 3f 19 00 00 00 00 00 00 00 40 22 02 12 00 22 03 c2 01 00",
          [](auto& s) {
            // duration is set last but is field 3, so it comes before both entries of field 4. The
            // entries keep the order in which they were added: constant (12 00), then
            // unit_team_id, whose number 24 needs the two-byte tag c2 01.
            s.set_actor("a");
            s.set_model_scale(1);
            s.add_model_scale_expression()->mutable_constant();
            s.add_model_scale_expression()->mutable_unit_team_id();
            s.set_duration(2);
          }),
      // the envelope
      CaseOf<pb::ActorAction>("play_animation clip 7", "0a 02 08 07",
                              [](auto& a) { a.mutable_play_animation()->set_clip_id(7); }),
      CaseOf<pb::ActorAction>("stop_music pop", "82 01 02 08 01", [](auto& a) { a.mutable_stop_music()->set_pop(true); }),
      CaseOf<pb::ActorAction>("set_idle_animation clip 2", "b2 02 02 08 02",
                              [](auto& a) { a.mutable_set_idle_animation()->set_clip_id(2); }),
      CaseOf<pb::ActorAction>("empty member", "0a 00", [](auto& a) { a.mutable_play_animation(); }),
      CaseOf<pb::ActorAction>("last case", "b2 02 00", [](auto& a) { a.mutable_set_idle_animation(); }),
      CaseOf<pb::ActorAction>("case 31", "fa 01 00", [](auto& a) { a.mutable_set_scale_multiplier(); }),
      // events
      CaseOf<pb::ActorEvent>("index 0", "08 00", [](auto& e) { e.set_index(0); }),
      CaseOf<pb::ActorEvent>("deprecated term last", "08 01 12 02 0a 00 d2 3e 01 78",
                             [](auto& e) {
                               // deprecated_term is 1002 and a string, hence the tag d2 3e (8018 =
                               // 1002 * 8 + 2) after index and actor_term.
                               e.set_deprecated_term("x");
                               e.mutable_actor_term()->mutable_unit_spawn();
                               e.set_index(1);
                             }),
      CaseOf<pb::ActorEventMacro>("events then comment", "0a 00 12 01 63",
                                  [](auto& m) {
                                    m.set_comment("c");
                                    m.add_events();
                                  }),
      // host sites and resources
      CaseOf<pb::HostSite::Offset>("forward 0", "09 00 00 00 00 00 00 00 00", [](auto& o) { o.set_forward(0); }),
      CaseOf<pb::HostSite::Offset>("deprecated axes last",
                                   "19 00 00 00 00 00 00 f0 3f c9 3e 00 00 00 00 00 00 00 40",
                                   [](auto& o) {
                                     // c9 3e is 1001 * 8 + 1: the deprecated axis is a double,
                                     // like up, whose tag 19 is field 3.
                                     o.set_deprecated_x(2);
                                     o.set_up(1);
                                   }),
      CaseOf<pb::HostSite>("empty offset", "0a 00", [](auto& h) { h.mutable_offset(); }),
      CaseOf<pb::ActorResource>("type then name", "0a 01 74 12 01 6e",
                                [](auto& r) {
                                  r.set_name("n");
                                  r.set_type("t");
                                }),
      // unit and model actors
      CaseOf<pb::UnitActor>("deprecated unit", "d2 3e 01 61", [](auto& u) { u.set_deprecated_unit("a"); }),
      CaseOf<pb::UnitActor>("sphere selection", "80 01 00", [](auto& u) { u.set_selection_shape(pb::UnitActor::SPHERE); }),
      CaseOf<pb::UnitActor>("cube selection", "80 01 01", [](auto& u) { u.set_selection_shape(pb::UnitActor::CUBE); }),
      CaseOf<pb::UnitActor>("host site entry", "32 07 0a 01 61 12 02 0a 00",
                            [](auto& u) {
                              // On the wire a map entry is a message with key 1 and value 2. Its
                              // length 7 is 3 bytes for the key "a" plus 4 for the value, whose
                              // own payload 0a 00 is an empty offset.
                              auto* e = u.add_host_sites();
                              e->set_key("a");
                              e->mutable_value()->mutable_offset();
                            }),
      CaseOf<pb::SpriteOptions>("priority 0", "28 00", [](auto& s) { s.set_rendering_priority(0); }),
      CaseOf<pb::ModelActor>("include false", "f8 01 00", [](auto& m) { m.set_include_in_unit_body(false); }),
      CaseOf<pb::ModelActor>("cube selection", "80 02 01", [](auto& m) { m.set_selection_shape(pb::UnitActor::CUBE); }),
      CaseOf<pb::ModelActor>("deprecated operation last", "2a 01 62 e2 3e 01 61",
                             [](auto& m) {
                               // The old single operation has number 1004 (tag e2 3e), the list
                               // that is filled next has number 5, so the list is written first.
                               m.set_deprecated_host_site_operation("a");
                               m.add_host_site_operations("b");
                             }),
      // action actor
      CaseOf<pb::ActionActor>("effect and deprecated host operation", "0a 01 61 c2 40 01 62",
                              [](auto& a) {
                                // Tag c2 40 is 66 + 64 * 128 = 8258 = 1032 * 8 + 2. The deprecated
                                // fields of ActionActor are 1013, 1014 and 1032.
                                a.set_effect("a");
                                a.set_deprecated_host_site_operation("b");
                              }),
      CaseOf<pb::ActionActor>("launch model tag", "12 01 61", [](auto& a) { a.set_launch_model("a"); }),
      CaseOf<pb::ActionActor::AdditionalModel>("flags after beam", "0a 01 61 30 01",
                                               [](auto& m) {
                                                 m.set_critical_only(true);
                                                 m.set_launch_model("a");
                                               }),
      // site operations
      CaseOf<pb::SiteOperation>("orbit", "b2 06 12 09 00 00 00 00 00 00 00 40 11 00 00 00 00 00 80 56 40",
                                [](auto& s) {
                                  // Both calls reach the same orbit message: the first creates it,
                                  // the second returns it. The length 12 hex is 18 bytes, two
                                  // doubles with a tag each.
                                  s.mutable_orbit()->set_radius(2);
                                  s.mutable_orbit()->set_speed(90);
                                }),
      CaseOf<pb::SiteOperation>("hold position", "2a 00", [](auto& s) { s.mutable_hold_position(); }),
      CaseOf<pb::SiteOperation>("offset orientation only", "12 02 20 01",
                                [](auto& s) { s.mutable_offset()->set_orientation(pb::SiteOperation::ACTOR_ORIENTATION); }),
      CaseOf<pb::SiteOperation::Offset>("offset number order", "09 00 00 00 00 00 00 00 00 20 02 59 00 00 00 00 00 00 f0 3f",
                                        [](auto& o) {
                                          // x is 1, orientation 4 and x_range 11, so orientation
                                          // lands between the two doubles although the schema
                                          // declares it last. x is 0 and still takes its nine
                                          // bytes.
                                          o.set_x_range(1);
                                          o.set_orientation(pb::SiteOperation::ACTOR_ORIENTATION_IGNORING_OTHER_SITE_OPERATIONS);
                                          o.set_x(0);
                                        }),
      CaseOf<pb::SiteOperation::Rotate>("orientation last", "09 00 00 00 00 00 00 00 00 31 00 00 00 00 00 00 f0 3f 38 03",
                                        [](auto& r) {
                                          // Rotate numbers its orientation 7 (tag 38), after dz at
                                          // 6 (tag 31), unlike Offset where it is 4.
                                          r.set_orientation(pb::SiteOperation::EVENT_ORIENTATION);
                                          r.set_dz(1);
                                          r.set_x(0);
                                        }),
      CaseOf<pb::SiteOperation>("no member", "", [](auto&) {}),
      // actor record
      CaseOf<pb::Actor>("empty", "", [](auto&) {}),
      CaseOf<pb::Actor>("template false", "80 7d 00", [](auto& a) { a.set_template_(false); }),
      CaseOf<pb::Actor>("header order", "0a 01 70 12 00 c2 3e 01 78 80 7d 01 c2 bb 01 01 63",
                        [](auto& a) {
                          // The large numbers show the tag growth: prefix is 1000 (c2 3e),
                          // template 2000 (80 7d) and comment 3000, the first to need three bytes
                          // (c2 bb 01, 24002 = 3000 * 8 + 2). The underscore in set_template_ is
                          // there because template is a C++ keyword.
                          a.set_prefix("x");
                          a.set_template_(true);
                          a.set_comment("c");
                          a.set_parent("p");
                          a.mutable_unit_actor();
                        }),
  };
  return cases;
}

TEST(ActorWire, BytesOfTheSchema) {
  for (const auto& c : WireCases()) {
    SCOPED_TRACE(c.name);
    const auto message = c.make();
    const std::string bytes = message->SerializeAsString();
    EXPECT_EQ(ToHex(bytes), c.want);
    // ByteSizeLong is computed apart from the writing, so it is compared with the real length.
    EXPECT_EQ(message->ByteSizeLong(), bytes.size());
    // New() gives an empty message of the same concrete type, which lets one loop handle every
    // message type in the list. The caller owns it.
    std::unique_ptr<Message> back(message->New());
    ASSERT_TRUE(back->ParseFromString(bytes));
    // Writing the parsed message again shows that reading kept every field, explicit defaults
    // included: a lost presence bit would drop bytes here.
    EXPECT_EQ(ToHex(back->SerializeAsString()), c.want);
  }
}

TEST(ActorWire, ProtocReadsTheFixedBytes) {
  for (const auto& c : WireCases()) {
    SCOPED_TRACE(c.name);
    ExpectProtocReadsAsPrinted(*c.make());
  }
}

// Hand-built definitions and a sweep over every member of every choice oneof, each filled in
// every field, read back by our parser and by protoc.
TEST(ActorWire, FullyPopulatedExamplesRoundTrip) {
  MessageList examples;
  for (const auto& actor : ex::Actors()) AddCopy(examples, actor);
  AddCopy(examples, ex::Macro());
  // The sweeps ride in lists so that protoc runs once per list.
  pb::ActorEventMacro sweep;
  // actor_term is a singular field, so each term needs an event of its own; a second term in the
  // same event would replace the first.
  for (const auto& term : ex::EveryCase<pb::ActorTerm>("oneof_term_type")) *sweep.add_events()->mutable_actor_term() = term;
  // One more event takes all actions and conditions, as both fields are repeated. The pointer
  // stays good because no event is added after it.
  auto* holder = sweep.add_events();
  for (const auto& action : ex::EveryCase<pb::ActorAction>("oneof_actor_action")) *holder->add_actions() = action;
  for (const auto& e : ex::EveryCase<Expr::Expression>("oneof_type")) *holder->add_conditions() = e;
  // conditions holds Expression only, so a Value has to be wrapped in one: here as the left side
  // of a divide. The three loops below wrap their types the same way, through subtract, logic_not
  // and if.
  for (const auto& v : ex::EveryCase<Expr::Value>("value_type")) *holder->add_conditions()->mutable_divide()->mutable_left() = v;
  for (const auto& c : ex::EveryCase<Expr::SubtractExpression::ChildExpression>("oneof_type"))
    *holder->add_conditions()->mutable_subtract()->mutable_right() = c;
  for (const auto& c : ex::EveryCase<Expr::LogicNotExpression::ChildExpression>("oneof_type"))
    *holder->add_conditions()->mutable_logic_not()->mutable_expression() = c;
  for (const auto& c : ex::EveryCase<Expr::IfExpression::Condition>("oneof_condition"))
    *holder->add_conditions()->mutable_if_()->mutable_condition() = c;
  // The list takes a copy, so sweep must be complete by now; later changes to it would not be
  // tested.
  AddCopy(examples, sweep);
  for (const auto& actor : ex::EveryCase<pb::Actor>("oneof_actor_type")) AddCopy(examples, actor);
  for (const auto& op : ex::EveryCase<pb::SiteOperation>("oneof_site_operation_type")) AddCopy(examples, op);

  for (const auto& m : examples) {
    SCOPED_TRACE(m->GetDescriptor()->full_name());
    ExpectBinaryRoundTrip(*m);
    ExpectProtocReadsAsPrinted(*m);
  }
}

// ---- reading the binary form ----

TEST(ActorWire, RepeatedMembersMergeAndOtherMembersReplace) {
  // The same case twice merges its payloads; the last scalar wins.
  auto term = Parsed<pb::ActorTerm>(FromHex("3a 03 0a 01 61 3a 03 0a 01 62"));
  // 3a is field 7, unit_weapon_start, and 0a 01 61 sets its weapon to "a". The second payload sets
  // the same field, so "b" overwrites it.
  EXPECT_EQ(term.unit_weapon_start().weapon(), "b");
  term = Parsed<pb::ActorTerm>(FromHex("3a 03 0a 01 61 3a 00"));
  // The second payload is empty and leaves "a" standing, which tells a merge from a replacement.
  EXPECT_EQ(term.unit_weapon_start().weapon(), "a");
  // Two different cases: the last one read.
  term = Parsed<pb::ActorTerm>(FromHex("3a 03 0a 01 61 0a 00"));
  // 0a 00 is field 1, unit_spawn. Another member of the oneof drops the earlier one together with
  // its payload.
  EXPECT_EQ(term.oneof_term_type_case(), pb::ActorTerm::kUnitSpawn);

  auto action = Parsed<pb::ActorAction>(FromHex("0a 02 08 07 0a 02 18 01"));
  ASSERT_TRUE(action.has_play_animation());
  // clip_id comes from the first payload (08 07) and the timer flag from the second (18 01), so
  // both halves must be there after the merge.
  EXPECT_EQ(action.play_animation().clip_id(), 7);
  EXPECT_TRUE(action.play_animation().has_use_real_timer());
  EXPECT_TRUE(action.play_animation().use_real_timer());
  action = Parsed<pb::ActorAction>(FromHex("0a 02 08 07 82 01 02 08 01"));
  EXPECT_EQ(action.oneof_actor_action_case(), pb::ActorAction::kStopMusic);
  EXPECT_TRUE(action.stop_music().pop());
  EXPECT_FALSE(action.has_play_animation());

  // Scalar fields: the last occurrence wins.
  const auto play = Parsed<pb::ActorAction::PlayAnimation>(FromHex("18 01 18 00"));
  // The last value is false, and it is still a value: presence stays set.
  EXPECT_TRUE(play.has_use_real_timer());
  EXPECT_FALSE(play.use_real_timer());

  auto site = Parsed<pb::SiteOperation>(FromHex("12 09 09 00 00 00 00 00 00 f0 3f 12 02 20 01"));
  EXPECT_EQ(site.offset().x(), 1);
  EXPECT_EQ(site.offset().orientation(), pb::SiteOperation::ACTOR_ORIENTATION);
  site = Parsed<pb::SiteOperation>(FromHex("12 02 20 01 1a 00"));
  // The case enum uses the field numbers as its values, so tag 1a, field 3, reads back as case 3.
  EXPECT_EQ(site.oneof_site_operation_type_case(), 3);

  // The merge works through two levels: the two actor_term fields merge, and inside them the two
  // unit_weapon_start payloads, the second of which is empty.
  const auto event = Parsed<pb::ActorEvent>(FromHex("12 05 3a 03 0a 01 61 12 02 3a 00"));
  EXPECT_EQ(event.actor_term().unit_weapon_start().weapon(), "a");
}

TEST(ActorWire, OutOfOrderFieldsAreWrittenByNumber) {
  // model_scale_expression (4) before duration (3) reads as the same message.
  const auto scale = Parsed<pb::ActorAction::SetModelScale>(FromHex("0a 01 61 22 02 12 00 19 00 00 00 00 00 00 00 40 22 00"));
  EXPECT_EQ(scale.model_scale_expression_size(), 2);
  // On input, duration stood between the two expressions. Output gathers the repeated field after
  // it and keeps its order: the constant first, then the empty expression.
  EXPECT_EQ(ToHex(scale.SerializeAsString()), "0a 01 61 19 00 00 00 00 00 00 00 40 22 02 12 00 22 00");
}

// Numbers that the message does not declare, reserved ones included, survive a read and a
// write, after the known fields.
TEST(ActorWire, UnknownAndReservedNumbersSurvive) {
  // The rows differ in message type, so each brings a factory instead of an object. in and out
  // differ where an unknown field was read ahead of a known one. For ModelActor 58 05 is the
  // reserved number 11, for SiteOperation 0a 00 and aa 06 00 are the reserved 1 and 101.
  const struct {
    std::function<std::unique_ptr<Message>()> make;
    const char* in;
    const char* out;
  } cases[] = {
      {[] { return std::make_unique<pb::ActorAction>(); }, "2a 00", "2a 00"},
      {[] { return std::make_unique<pb::ActorAction>(); }, "ba 01 00", "ba 01 00"},
      {[] { return std::make_unique<pb::ActorAction>(); }, "c2 01 00", "c2 01 00"},
      {[] { return std::make_unique<pb::ActorAction>(); }, "2a 00 0a 00", "0a 00 2a 00"},
      {[] { return std::make_unique<pb::ModelActor>(); }, "58 05 22 01 68", "22 01 68 58 05"},
      {[] { return std::make_unique<pb::SiteOperation>(); }, "0a 00 aa 06 00 2a 00", "2a 00 0a 00 aa 06 00"},
      // A declared number with another wire type is unknown too.
      {[] { return std::make_unique<pb::ActorAction::PlayAnimation>(); }, "0d 01 00 00 00 08 02", "08 02 0d 01 00 00 00"},
      {[] { return std::make_unique<pb::ActorResource>(); }, "0a 01 74 a0 06 01", "0a 01 74 a0 06 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto m = c.make();
    ASSERT_TRUE(m->ParseFromString(FromHex(c.in)));
    // Known fields come out first, then the unknown ones in the order they were read: 0a 00 aa 06
    // 00 2a 00 turns into 2a 00 0a 00 aa 06 00.
    EXPECT_EQ(ToHex(m->SerializeAsString()), c.out);
  }
  const auto action = Parsed<pb::ActorAction>(FromHex("2a 00"));
  // A reserved number selects no case of the oneof; the field is kept only in the unknown field
  // set.
  EXPECT_EQ(action.oneof_actor_action_case(), pb::ActorAction::ONEOF_ACTOR_ACTION_NOT_SET);
  EXPECT_EQ(action.GetReflection()->GetUnknownFields(action).field_count(), 1);
}

// Enum numbers that the enum does not name are kept as read and written back.
TEST(ActorWire, UnnamedEnumNumbersSurvive) {
  // proto3 enums are open, so a number without a name is a normal value of the field. The last row
  // is -1, which takes ten bytes like any negative enum or int32.
  const struct {
    std::function<std::unique_ptr<Message>()> make;
    const char* hex;
  } cases[] = {
      {[] { return std::make_unique<Expr::CompareExpression>(); }, "10 09"},
      {[] { return std::make_unique<Expr::ViewerHasAllianceType>(); }, "08 07"},
      {[] { return std::make_unique<pb::ActorTerm::SelectionTerm>(); }, "08 05"},
      {[] { return std::make_unique<pb::ActorAction::DebugLog>(); }, "08 09"},
      {[] { return std::make_unique<pb::UnitActor>(); }, "80 01 04"},
      {[] { return std::make_unique<pb::SiteOperation::Offset>(); }, "20 09"},
      {[] { return std::make_unique<pb::SiteOperation::Rotate>(); }, "38 ff ff ff ff ff ff ff ff ff 01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    auto m = c.make();
    ASSERT_TRUE(m->ParseFromString(FromHex(c.hex)));
    // Zero unknown fields shows that the number is held by the enum field itself. With a closed
    // enum it would have moved to the unknown set, and the bytes alone could not always tell the
    // two apart.
    EXPECT_EQ(m->GetReflection()->GetUnknownFields(*m).field_count(), 0);
    EXPECT_EQ(ToHex(m->SerializeAsString()), c.hex);
  }
  EXPECT_EQ(Parsed<Expr::CompareExpression>(FromHex("10 09")).op(), 9);
}

// Each level of an expression costs two messages (an Expression inside an AddExpression), so a
// tree a few hundred levels deep passes the 100-message limit.
Expr::Expression Nested(int levels) {
  Expr::Expression root;
  Expr::Expression* at = &root;
  // add_expressions() appends a child to the current node's add and returns it, so at moves one
  // level down each round and the tree is a single chain.
  for (int i = 0; i < levels; ++i) at = at->mutable_add()->add_expressions();
  // The innermost node gets a constant, which adds one more message: Nested(10) has 2 * 10 + 1 =
  // 21 messages below the root, Nested(300) has 601.
  at->mutable_constant()->set_value(1);
  return root;
}

TEST(ActorWire, NestingLimitBoundsExpressionDepth) {
  Expr::Expression back;
  EXPECT_TRUE(back.ParseFromString(Nested(10).SerializeAsString()));
  // The limit applies to reading only, so the deep tree can still be built and serialized here.
  // The failure therefore comes from ParseFromString and not from the input.
  EXPECT_FALSE(back.ParseFromString(Nested(300).SerializeAsString()));
}

// ---- generated accessors of the unions ----

TEST(ActorUnions, SettingAMemberReplacesAndNoMessageClears) {
  pb::ActorTerm term;
  term.mutable_on_timer()->set_name("t");
  // Touching another member through its mutable_ accessor is enough to switch the case, and it
  // destroys the timer payload.
  term.mutable_unit_spawn();
  EXPECT_EQ(term.oneof_term_type_case(), pb::ActorTerm::kUnitSpawn);
  EXPECT_FALSE(term.has_on_timer());
  term.mutable_on_timer();
  // on_timer is the member in use here, not unit_spawn. Passing null to the set_allocated_
  // accessor of any member clears the whole oneof, so the result is no case rather than on_timer.
  term.set_allocated_unit_spawn(nullptr);
  EXPECT_EQ(term.oneof_term_type_case(), pb::ActorTerm::ONEOF_TERM_TYPE_NOT_SET);

  pb::Actor actor;
  actor.mutable_unit_actor()->set_model_scale(2);
  actor.mutable_model_actor();
  EXPECT_EQ(actor.oneof_actor_type_case(), pb::Actor::kModelActor);
  EXPECT_FALSE(actor.has_unit_actor());
  // Same rule as for ActorTerm: null for unit_actor also removes the model_actor that is set at
  // this point.
  actor.set_allocated_unit_actor(nullptr);
  EXPECT_EQ(actor.oneof_actor_type_case(), pb::Actor::ONEOF_ACTOR_TYPE_NOT_SET);

  // A copy is deep.
  pb::ActorTerm original;
  original.mutable_unit_weapon_start()->set_weapon("bow");
  pb::ActorTerm copy = original;
  // Changes the payload through the copy only; if both shared the submessage, the original would
  // read "axe".
  copy.mutable_unit_weapon_start()->set_weapon("axe");
  EXPECT_EQ(original.unit_weapon_start().weapon(), "bow");
}

}  // namespace
