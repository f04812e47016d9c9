// Helpers for tests of schema messages through the support layer (VORN::Proto): messages from
// JSON and from bytes, JSON and binary round trips, refused documents, the reading and writing
// of explicit JSON names, and JSON text without its whitespace.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/SchemaTesting.h"

namespace VORN::Test {

// ---- messages through the support layer

// A message read from `json`; fails the test when the text does not parse.
template <class T>
T FromJson(std::string_view json) {
  T message;
  const Proto::JsonResult result = Proto::ParseJson(json, message);
  EXPECT_TRUE(result.ok()) << json << ": " << result.message;
  return message;
}

// The messages a built message holds below it, by reflection: each nested message, list element
// and map entry (a map's entries are messages to protobuf), at every depth.
inline std::size_t BuiltMessages(const google::protobuf::Message& message) {
  const google::protobuf::Reflection* r = message.GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  r->ListFields(message, &fields);
  std::size_t count = 0;
  for (const google::protobuf::FieldDescriptor* f : fields) {
    if (f->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (!f->is_repeated()) {
      count += 1 + BuiltMessages(r->GetMessage(message, f));
      continue;
    }
    for (int i = 0; i < r->FieldSize(message, f); ++i) count += 1 + BuiltMessages(r->GetRepeatedMessage(message, f, i));
  }
  return count;
}

// A new message of `prototype`'s type, read from `json`; fails the test when the text does not
// parse.
inline std::unique_ptr<google::protobuf::Message> ParsedAs(const google::protobuf::Message& prototype,
                                                           std::string_view json) {
  std::unique_ptr<google::protobuf::Message> message(prototype.New());
  const Proto::JsonResult result = Proto::ParseJson(json, *message);
  EXPECT_TRUE(result.ok()) << json << ": " << result.message;
  return message;
}

// How the reader refuses `json` as a T (JsonError::None when it reads it).
template <class T>
Proto::JsonError JsonErrorOf(std::string_view json) {
  T message;
  return Proto::ParseJson(json, message).error;
}

// A message read from `bytes` by the support layer (map keys resolved, unknown fields in
// canonical order); fails the test when they do not parse.
template <class T>
T FromBinary(std::string_view bytes) {
  T message;
  EXPECT_TRUE(Proto::ParseBinary(bytes, message)) << ToHex(bytes);
  return message;
}

// ---- round trips

// Writes `message` as JSON and reads it back, and does the same through the layer's binary
// form. The JSON copy equals the original (presence included), hashes alike, and writes the
// same text and the same bytes; the layer writes the bytes the generated code writes; the
// binary copy equals the original and writes the same bytes and the same text.
inline void ExpectJsonRoundTrip(const google::protobuf::Message& message) {
  SCOPED_TRACE(message.GetTypeName());
  const std::string json = Proto::ToJson(message);
  std::unique_ptr<google::protobuf::Message> fromJson(message.New());
  const Proto::JsonResult read = Proto::ParseJson(json, *fromJson);
  ASSERT_TRUE(read.ok()) << read.message << "\n" << json;
  EXPECT_TRUE(Proto::Equals(*fromJson, message)) << json;
  EXPECT_EQ(Proto::Hash(*fromJson), Proto::Hash(message));
  EXPECT_EQ(Proto::ToJson(*fromJson), json);
  EXPECT_EQ(ToHex(Proto::ToBinary(*fromJson)), ToHex(message.SerializeAsString())) << json;

  const std::string bytes = Proto::ToBinary(message);
  EXPECT_EQ(ToHex(bytes), ToHex(message.SerializeAsString()));
  std::unique_ptr<google::protobuf::Message> fromBinary(message.New());
  ASSERT_TRUE(Proto::ParseBinary(bytes, *fromBinary)) << ToHex(bytes);
  EXPECT_TRUE(Proto::Equals(*fromBinary, message));
  EXPECT_EQ(ToHex(Proto::ToBinary(*fromBinary)), ToHex(bytes));
  EXPECT_EQ(Proto::ToJson(*fromBinary), json);
}

// ---- refused documents and JSON names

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

  const std::string camel = LowerCamel(c.field);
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

// ---- JSON text

// JSON text without the whitespace outside strings, so that tests can compare writer output
// with a literal whatever indentation the writer chooses.
inline std::string CompactJson(std::string_view text) {
  std::string out;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      out += c;
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
      out += c;
    } else if (c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      out += c;
    }
  }
  return out;
}

}  // namespace VORN::Test
