// Checks shared by the tests of the card, ship-upgrade and save schemas: that a set of examples
// sets every declared field, and that protoc reads our bytes as fields of the schema and
// writes the same bytes back from its own text of them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "tests/proto/ProtocOracle.h"

namespace VORN::Test::CardSchema {

inline void CollectSetFields(const google::protobuf::Message& m, std::set<std::string>& seen) {
  const auto* r = m.GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  r->ListFields(m, &fields);
  for (const auto* f : fields) {
    seen.insert(f->full_name());
    if (f->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (f->is_repeated()) {
      for (int i = 0; i < r->FieldSize(m, f); ++i) CollectSetFields(r->GetRepeatedMessage(m, f, i), seen);
    } else {
      CollectSetFields(r->GetMessage(m, f), seen);
    }
  }
}

inline void CollectDeclaredFields(const google::protobuf::Descriptor* d, std::vector<std::string>& out) {
  for (int i = 0; i < d->field_count(); ++i) out.push_back(d->field(i)->full_name());
  for (int i = 0; i < d->nested_type_count(); ++i) CollectDeclaredFields(d->nested_type(i), out);
}

// The fields of `file`'s messages that none of `examples` sets, one per line ("" when none).
inline std::string UnsetFields(const std::vector<std::unique_ptr<google::protobuf::Message>>& examples,
                               const google::protobuf::FileDescriptor* file) {
  std::set<std::string> seen;
  for (const auto& m : examples) CollectSetFields(*m, seen);
  std::vector<std::string> declared;
  for (int i = 0; i < file->message_type_count(); ++i) CollectDeclaredFields(file->message_type(i), declared);
  std::string missing;
  for (const auto& name : declared)
    if (!seen.count(name)) missing += name + "\n";
  return missing;
}

// True when protoc's text shows a field by number, i.e. one the schema does not declare.
inline bool ShowsUnknownFields(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] >= '0' && line[first] <= '9') return true;
  }
  return false;
}

// protoc's text form of `bytes` read as `message`'s type of `file` (fails the test when protoc
// cannot read them).
inline std::string ProtocDecode(const std::string& file, const google::protobuf::Message& message, const std::string& bytes) {
  const auto decoded = VORN::Proto::Testing::ProtocOracle().Decode(file, message.GetTypeName(), bytes);
  EXPECT_TRUE(decoded) << decoded.errors;
  return decoded.output;
}

// `example`'s bytes parse back to the same bytes; protoc reads every field of them by name, and
// encodes its text of them to the very same bytes.
inline void ExpectProtocRoundTrip(const std::string& file, const google::protobuf::Message& example) {
  SCOPED_TRACE(example.GetTypeName());
  const std::string bytes = example.SerializeAsString();
  std::unique_ptr<google::protobuf::Message> back(example.New());
  ASSERT_TRUE(back->ParseFromString(bytes));
  EXPECT_EQ(back->SerializeAsString(), bytes);

  const VORN::Proto::Testing::ProtocOracle protoc;
  const auto decoded = protoc.Decode(file, example.GetTypeName(), bytes);
  ASSERT_TRUE(decoded) << decoded.errors;
  EXPECT_FALSE(ShowsUnknownFields(decoded.output)) << decoded.output;
  const auto encoded = protoc.Encode(file, example.GetTypeName(), decoded.output);
  ASSERT_TRUE(encoded) << encoded.errors;
  EXPECT_EQ(VORN::Proto::Testing::ToHex(encoded.output), VORN::Proto::Testing::ToHex(bytes)) << decoded.output;
}

}  // namespace VORN::Test::CardSchema
