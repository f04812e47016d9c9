// JSON helpers for the tests of the unit, weapon, ability, behaviour, upgrade and validator
// schemas, on top of the support layer.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/UnitSchemaTesting.h"

namespace VORN::Test::UnitSchema {

// A new empty message of `prototype`'s type, read from `json`; fails the test when the text
// does not parse.
inline std::unique_ptr<google::protobuf::Message> ParsedAs(const google::protobuf::Message& prototype,
                                                           const std::string& json) {
  std::unique_ptr<google::protobuf::Message> message(prototype.New());
  const Proto::JsonResult result = Proto::ParseJson(json, *message);
  EXPECT_TRUE(result.ok()) << json << ": " << result.message;
  return message;
}

template <class T>
T FromJson(const std::string& json) {
  T message;
  const Proto::JsonResult result = Proto::ParseJson(json, message);
  EXPECT_TRUE(result.ok()) << json << ": " << result.message;
  return message;
}

// Writes `message` as JSON and reads it back: the copy equals the original (presence
// included), writes the same text, and writes the same bytes.
inline void ExpectJsonRoundTrip(const google::protobuf::Message& message) {
  const std::string json = Proto::ToJson(message);
  const auto read = ParsedAs(message, json);
  EXPECT_TRUE(Proto::Equals(*read, message)) << json;
  EXPECT_EQ(Proto::ToJson(*read), json);
  EXPECT_EQ(Hex(Proto::ToBinary(*read)), Hex(message.SerializeAsString())) << json;
}

// `json` does not fit `prototype`'s schema; the message names the problem.
inline void ExpectSchemaError(const google::protobuf::Message& prototype, const std::string& json,
                              const std::string& messagePart) {
  std::unique_ptr<google::protobuf::Message> message(prototype.New());
  const Proto::JsonResult result = Proto::ParseJson(json, *message);
  EXPECT_EQ(result.error, Proto::JsonError::Schema) << json;
  EXPECT_THAT(result.message, ::testing::HasSubstr(messagePart)) << json;
}

// A field named in JSON under an explicit key. `value` is a JSON value for the field.
struct ExplicitName {
  const google::protobuf::Message* prototype;
  const char* field;    // schema name
  const char* jsonKey;  // the key the writer uses
  const char* value;
};

// The reader takes the JSON key and the schema name alike, the writer uses the JSON key, the
// lowerCamelCase form of the schema name is no key of the field, and an object that names a
// singular field under both keys is refused.
inline void ExpectExplicitName(const ExplicitName& c) {
  const std::string type = c.prototype->GetTypeName();
  const auto* field = c.prototype->GetDescriptor()->FindFieldByName(c.field);
  ASSERT_NE(field, nullptr) << type << "." << c.field;
  const auto object = [](const std::string& key, const char* value) { return "{\"" + key + "\":" + value + "}"; };
  const auto holds = [&](const google::protobuf::Message& m) {
    return field->is_repeated() ? m.GetReflection()->FieldSize(m, field) > 0 : m.GetReflection()->HasField(m, field);
  };

  const auto byJsonKey = ParsedAs(*c.prototype, object(c.jsonKey, c.value));
  const auto bySchemaName = ParsedAs(*c.prototype, object(c.field, c.value));
  EXPECT_TRUE(holds(*byJsonKey)) << type << " " << c.jsonKey;
  EXPECT_TRUE(Proto::Equals(*byJsonKey, *bySchemaName)) << type << " " << c.field;

  const std::string written = Proto::ToJson(*bySchemaName);
  EXPECT_EQ(written, object(c.jsonKey, c.value)) << type;

  std::string camel;
  bool upper = false;
  for (const char ch : std::string(c.field)) {
    if (ch == '_') {
      upper = true;
      continue;
    }
    camel.push_back(upper ? static_cast<char>(ch - 'a' + 'A') : ch);
    upper = false;
  }
  if (camel != c.field && camel != c.jsonKey) {
    const auto byCamel = ParsedAs(*c.prototype, object(camel, c.value));
    EXPECT_FALSE(holds(*byCamel)) << type << " " << camel << " names no field";
  }

  if (!field->is_repeated()) {
    const std::string both =
        std::string("{\"") + c.jsonKey + "\":" + c.value + ",\"" + c.field + "\":" + c.value + "}";
    ExpectSchemaError(*c.prototype, both,
                      "Multiple values specified for oneof " + field->containing_oneof()->name());
  }
}

}  // namespace VORN::Test::UnitSchema
