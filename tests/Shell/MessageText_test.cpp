// The diagnostic text of the card, ship-upgrade and save messages: exact spacing, field-number
// order, present defaults, enum names and numbers, non-finite numbers, and masked credentials
// in every schema.
#include "Shell/MessageText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "proto/support/Json.h"
#include "proto/support/MessageTypes.h"

#include "tests/proto/CardExamples.h"
#include "tests/proto/SchemaTesting.h"
#include "vorn/brackmoor/save.pb.h"
#include "vorn/brackmoor/ship_upgrade.pb.h"
#include "vorn/platform/configuration.pb.h"
#include "vorn/server/rpc.pb.h"

namespace {

namespace pb = vorn::brackmoor::proto;
using VORN::BrackMoor::Proto::SpaceJson;
using VORN::BrackMoor::Proto::ToString;
using VORN::Test::FromHex;

TEST(MessageText, PrintsTheSpacedJsonForm) {
  struct Case {
    const char* name;
    std::string text;
    const char* want;
  };
  pb::CardSkin general;
  general.set_skin_type(pb::CardSkin::GENERAL);
  pb::CardSkin nine;
  ASSERT_TRUE(nine.ParseFromString(FromHex("20 09")));
  pb::CardSkin skin;
  skin.set_card("A");
  skin.set_skin_name("w");
  skin.mutable_skin_cost();
  skin.set_skin_type(pb::CardSkin::EVENT);
  pb::CardInfo info;
  info.add_tag_names("a");
  info.add_tag_names("b");
  info.add_starts_bars();
  info.set_offensive(0);
  info.mutable_hero_card_stats();
  pb::CardAwakenCost awaken;
  awaken.set_card("xy");
  awaken.set_level(3);
  pb::PowerIndexParameters factors;
  factors.set_card_level_factor(std::numeric_limits<double>::quiet_NaN());
  factors.add_promotion_factors(std::numeric_limits<double>::infinity());
  factors.add_promotion_factors(-std::numeric_limits<double>::infinity());
  factors.add_promotion_factors(1.5);
  pb::CardProgression locked, seven;
  locked.set_card_status(pb::CardProgression::LOCKED);
  ASSERT_TRUE(seven.ParseFromString(FromHex("40 07")));
  pb::InGamePlayerDeck::PlayerCard card;
  card.set_affinity(1);
  pb::UnitUpgrade upgrade;
  upgrade.set_health(0.1f);
  pb::CardTag tricky;
  tricky.set_tag_name("a \"b\", {c}: [d]");
  pb::CardSkin preserved;  // field 500 and a varint at the string field 1
  ASSERT_TRUE(preserved.ParseFromString(FromHex("a0 1f 01 08 05 12 01 61")));
  pb::CardBoost boost;
  boost.mutable_card_type()->set_card_type(pb::CardBoost::Hero);
  pb::CardDefinition definition;
  definition.set_hide(false);
  definition.mutable_hero();
  definition.set_name("");
  const Case cases[] = {
      {"empty message", ToString(pb::CardSkin()), "{ }"},
      {"present default enum", ToString(general), R"({ "skinType": "GENERAL" })"},
      {"enum number the enum does not name", ToString(nine), R"({ "skinType": 9 })"},
      {"nested empty message", ToString(skin), R"({ "card": "A", "skinName": "w", "skinCost": { }, "skinType": "EVENT" })"},
      {"lists and a choice", ToString(info),
       R"({ "tagNames": [ "a", "b" ], "startsBars": [ { } ], "offensive": 0, "heroCardStats": { } })"},
      {"number order, not declaration order", ToString(awaken), R"({ "level": 3, "card": "xy" })"},
      {"non-finite numbers", ToString(factors), R"({ "cardLevelFactor": "NaN", "promotionFactors": [ "Infinity", "-Infinity", 1.5 ] })"},
      {"status name", ToString(locked), R"({ "cardStatus": "LOCKED" })"},
      {"status number", ToString(seven), R"({ "cardStatus": 7 })"},
      {"affinity of a deck card is a plain number", ToString(card), R"({ "affinity": 1 })"},
      {"float", ToString(upgrade), R"({ "health": 0.1 })"},
      {"strings are copied unchanged", ToString(tricky), R"({ "tagName": "a \"b\", {c}: [d]" })"},
      {"preserved fields are not printed", ToString(preserved), R"({ "skinName": "a" })"},
      {"nested enum of the boost", ToString(boost), R"({ "cardType": { "cardType": "Hero" } })"},
      {"choice before a higher number", ToString(definition), R"({ "name": "", "hero": { }, "hide": false })"},
      {"loadout", ToString(VORN::Test::CardExamples::Loadout()),
       R"({ "heros": [ "Archer" ], "towers": [ "Cannon", "Cannon" ], "spells": [ "Meteor" ], "name": "Default", )"
       R"("herosLimit": 1, "towersLimit": 4, "spellsLimit": 2 })"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.want) << c.name;
}

TEST(MessageText, SpacesCompactJson) {
  struct Case {
    const char* compact;
    const char* spaced;
  };
  const Case cases[] = {
      {"{}", "{ }"},
      {"[]", "[ ]"},
      {R"({"a":[{},{"b":1}],"c":"x"})", R"({ "a": [ { }, { "b": 1 } ], "c": "x" })"},
      {R"({"s":"\\\"{,:}\\"})", R"({ "s": "\\\"{,:}\\" })"},  // escapes end and do not end strings
  };
  for (const Case& c : cases) EXPECT_EQ(SpaceJson(c.compact), c.spaced) << c.compact;
}

TEST(MessageText, MasksPasswordsWhereverTheySit) {
  pb::PlayerInfo player;
  player.set_uuid("u-1");
  player.set_password("hunter2");
  player.set_name("Mira");
  EXPECT_EQ(ToString(player), R"({ "uuid": "u-1", "password": "***", "name": "Mira" })");
  EXPECT_EQ(player.password(), "hunter2");  // the message itself is untouched

  pb::PlayerInfo empty;
  empty.set_password("");  // even an empty password says nothing about itself
  EXPECT_EQ(ToString(empty), R"({ "password": "***" })");
  EXPECT_EQ(ToString(pb::PlayerInfo()), "{ }");

  pb::SaveFile save;
  save.mutable_player_info()->set_password("hunter2");
  save.mutable_player_info()->set_gold(0);
  save.add_liked_comment_ids("hunter2-is-not-a-password-here");
  const std::string text = ToString(save);
  EXPECT_EQ(text, R"({ "playerInfo": { "password": "***", "gold": 0 }, "likedCommentIds": [ "hunter2-is-not-a-password-here" ] })");
  EXPECT_EQ(save.player_info().password(), "hunter2");
}

// ---------------------------------------------------------------------------------------------
// Credentials of every schema

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A map entry message as the schema build declares it: <Field>Entry with key = 1, value = 2.
bool IsMapEntry(const Descriptor* type) {
  return EndsWith(type->name(), "Entry") && type->field_count() == 2 && type->field(0)->name() == "key" &&
         type->field(1)->name() == "value";
}

// What counts as a credential, spelt out: passwords, secrets, tokens and session keys
// anywhere; API keys; the keys of the outside services' configuration messages; all text of a
// token message.
bool LooksLikeCredential(const FieldDescriptor* f) {
  std::string name = f->name();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view word : {"password", "passwd", "secret", "token", "credential", "session_key", "api_key"}) {
    if (Contains(name, word)) return true;
  }
  const std::string& owner = f->containing_type()->name();
  if ((EndsWith(owner, "Configuration") || EndsWith(owner, "Settings")) && (name == "key" || EndsWith(name, "_key"))) {
    return true;
  }
  return EndsWith(owner, "Token");
}

struct TextField {
  const FieldDescriptor* field;
  bool map;  // a map with text values (`field` is the map)
};

// Every text or bytes field of every schema message (map entries counted as their map field).
std::vector<TextField> AllTextFields() {
  EXPECT_NE(VORN::Proto::FindMessageType("vorn.brackmoor.proto.SaveFile"), nullptr);  // registers every schema
  std::vector<TextField> out;
  std::function<void(const Descriptor*)> walk = [&](const Descriptor* type) {
    for (int i = 0; i < type->field_count(); ++i) {
      const FieldDescriptor* f = type->field(i);
      if (f->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
        out.push_back({f, false});
      } else if (f->is_repeated() && f->message_type() != nullptr && IsMapEntry(f->message_type()) &&
                 f->message_type()->field(1)->cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
        out.push_back({f, true});
      }
    }
    for (int i = 0; i < type->nested_type_count(); ++i) {
      if (!IsMapEntry(type->nested_type(i))) walk(type->nested_type(i));
    }
  };
  std::stringstream files(VORN_SCHEMA_FILES);
  int fileCount = 0;
  for (std::string name; std::getline(files, name, ',');) {
    const google::protobuf::FileDescriptor* file = google::protobuf::DescriptorPool::generated_pool()->FindFileByName(name);
    EXPECT_NE(file, nullptr) << name;
    if (file == nullptr) continue;
    ++fileCount;
    for (int i = 0; i < file->message_type_count(); ++i) walk(file->message_type(i));
  }
  EXPECT_GE(fileCount, 31);
  return out;
}

// A message of the field's type holding only that field: two values in a list, one entry "k" in
// a map. Returns the message, the field's own value text in the unmasked JSON form, and what
// ToString must print for it when masked.
struct Filled {
  std::unique_ptr<google::protobuf::Message> message;
  std::string plain;
  std::string masked;
};

Filled Fill(const TextField& t) {
  const FieldDescriptor* f = t.field;
  Filled out{VORN::Proto::NewMessage(f->containing_type()), "", ""};
  const std::string value = "s3cr3t-" + f->full_name();
  const std::string key = "\"" + f->json_name() + "\": ";
  google::protobuf::Message& m = *out.message;
  const google::protobuf::Reflection* r = m.GetReflection();
  if (t.map) {
    google::protobuf::Message* entry = r->AddMessage(&m, f);
    entry->GetReflection()->SetString(entry, entry->GetDescriptor()->field(0), "k");
    entry->GetReflection()->SetString(entry, entry->GetDescriptor()->field(1), value);
    out.masked = key + "{ \"k\": \"***\" }";
  } else if (f->is_repeated()) {
    r->AddString(&m, f, value);
    r->AddString(&m, f, value);
    out.masked = key + "[ \"***\", \"***\" ]";
  } else {
    r->SetString(&m, f, value);
    out.masked = key + "\"***\"";
  }
  // The value as the unmasked text writes it (base64 for bytes).
  const std::string json = VORN::Proto::ToJson(m);
  const std::size_t start = json.find('"', json.rfind(':')) + 1;  // the value holds no ':'
  out.plain = json.substr(start, json.find('"', start) - start);
  EXPECT_TRUE(Contains(out.plain, f->type() == FieldDescriptor::TYPE_BYTES ? "czNjcjN0" : "s3cr3t")) << json;
  return out;
}

TEST(MessageText, MasksEveryCredentialOfEverySchemaAndNothingElse) {
  std::set<std::string> credentials;
  int shown = 0;
  for (const TextField& t : AllTextFields()) {
    const Filled filled = Fill(t);
    const std::string text = ToString(*filled.message);
    if (LooksLikeCredential(t.field)) {
      credentials.insert(t.field->full_name());
      EXPECT_TRUE(Contains(text, filled.masked)) << t.field->full_name() << ": " << text;
      EXPECT_FALSE(Contains(text, filled.plain)) << t.field->full_name() << ": " << text;
    } else {
      ++shown;
      EXPECT_TRUE(Contains(text, filled.plain)) << t.field->full_name() << " is no credential: " << text;
    }
  }
  // The walk met the credentials the schemas are known to hold, and plenty of plain text.
  for (const char* known : {"vorn.brackmoor.proto.PlayerInfo.password", "vorn.server.proto.RpcRequest.AccessTokenRequest.access_token",
                            "vorn.server.proto.AccessToken.session_key", "vorn.server.proto.EncryptedAccessToken.payload",
                            "vorn.platform.proto.AmplitudeConfiguration.api_key", "vorn.platform.proto.HelpshiftSettings.ios_api_key",
                            "vorn.platform.proto.DeltaDnaSettings.dev_key", "vorn.platform.proto.DeltaDnaSettings.live_key",
                            "vorn.platform.proto.AppsFlyerConfiguration.key"}) {
    EXPECT_EQ(credentials.count(known), 1u) << known;
  }
  EXPECT_GT(shown, 100);
}

TEST(MessageText, MasksCredentialsInsideTheRpcEnvelopeAndTheConfiguration) {
  vorn::server::proto::RpcRequest request;
  auto* call = request.mutable_access_token_request();
  call->set_access_token(std::string("\x01\xff tok", 6));
  call->set_path("/a");
  request.set_cache_key("c1");
  EXPECT_EQ(ToString(request),
            R"({ "accessTokenRequest": { "accessToken": "***", "path": "L2E=" }, "cacheKey": "c1" })");
  EXPECT_EQ(call->access_token(), std::string("\x01\xff tok", 6));  // the message itself is untouched

  vorn::platform::proto::Configuration config;
  config.mutable_amplitude()->set_api_key("");
  config.mutable_delta_dna()->set_collect_url("https://c");
  config.mutable_delta_dna()->set_live_key("live");
  EXPECT_EQ(ToString(config),
            R"({ "amplitude": { "apiKey": "***" }, "deltaDna": { "liveKey": "***", "collectUrl": "https://c" } })");
}

}  // namespace
