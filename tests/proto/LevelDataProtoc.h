// protoc's reading of what our generated code writes: the outside check that the schema text
// says what the code does.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

#include "tests/proto/ProtocOracle.h"

namespace VORN::Test::LevelData {

// protoc's text form of `bytes` read as `type` of `file`; fails the test when protoc fails.
inline std::string ProtocDecode(const std::string& file, const std::string& type, const std::string& bytes) {
  const auto run = VORN::Proto::Testing::ProtocOracle().Decode(file, type, bytes);
  EXPECT_TRUE(run.ok) << run.errors;
  return run.output;
}

// The bytes protoc writes for the text form `text` of `type`.
inline std::string ProtocEncode(const std::string& file, const std::string& type, const std::string& text) {
  const auto run = VORN::Proto::Testing::ProtocOracle().Encode(file, type, text);
  EXPECT_TRUE(run.ok) << run.errors;
  return run.output;
}

// True when protoc's text form names a field by number: a field it did not know.
inline bool HasUnknownFields(const std::string& decoded) {
  static const std::regex numbered(R"((^|\n)\s*[0-9]+\s*[:{])");
  return std::regex_search(decoded, numbered);
}

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

using VORN::Proto::Testing::FromHex;

// True for a map field as the build declares it: a repeated nested <Name>Entry message with
// key = 1 and value = 2.
inline bool IsEntryField(const google::protobuf::FieldDescriptor* field) {
  if (!field->is_repeated() || field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) return false;
  const auto* entry = field->message_type();
  return entry->containing_type() == field->containing_type() && entry->field_count() == 2 &&
         entry->field(0)->name() == "key" && entry->field(0)->number() == 1 && entry->field(1)->name() == "value" &&
         entry->field(1)->number() == 2;
}

inline void TreatMapsAsMaps(const google::protobuf::Descriptor* type, google::protobuf::util::MessageDifferencer& differencer,
                            std::set<const google::protobuf::Descriptor*>& seen) {
  if (!seen.insert(type).second) return;
  for (int i = 0; i < type->field_count(); ++i) {
    const auto* field = type->field(i);
    if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (IsEntryField(field)) differencer.TreatAsMap(field, field->message_type()->field(0));
    TreatMapsAsMaps(field->message_type(), differencer, seen);
  }
}

// Equality that compares map fields by key, whatever their entry order: protoc's own map
// type does not keep the order in which it read the entries.
inline bool SameIgnoringMapOrder(const google::protobuf::Message& a, const google::protobuf::Message& b,
                                 std::string* report = nullptr) {
  google::protobuf::util::MessageDifferencer differencer;
  std::set<const google::protobuf::Descriptor*> seen;
  TreatMapsAsMaps(a.GetDescriptor(), differencer, seen);
  if (report) differencer.ReportDifferencesToString(report);
  return differencer.Compare(a, b);
}

// Writes `message`, reads the bytes back and writes them again: every field and the bytes
// themselves must come back.
inline void ExpectBinaryRoundTrip(const google::protobuf::Message& message) {
  const std::string bytes = message.SerializeAsString();
  std::unique_ptr<google::protobuf::Message> back(message.New());
  ASSERT_TRUE(back->ParseFromString(bytes));
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(message, *back));
  EXPECT_EQ(back->SerializeAsString(), bytes);
}

// Has protoc read what we write with the schema file `file`, then write it again from its own
// text form, and reads protoc's bytes: protoc must know every field, and everything must come
// back (map entries in whatever order protoc's map type gives them).
inline void ExpectProtocRoundTrip(const google::protobuf::Message& message, const std::string& file) {
  const std::string type = message.GetDescriptor()->full_name();
  const std::string text = ProtocDecode(file, type, message.SerializeAsString());
  EXPECT_FALSE(HasUnknownFields(text)) << text;
  std::unique_ptr<google::protobuf::Message> back(message.New());
  ASSERT_TRUE(back->ParseFromString(ProtocEncode(file, type, text)));
  std::string report;
  EXPECT_TRUE(SameIgnoringMapOrder(message, *back, &report)) << report;
}

}  // namespace VORN::Test::LevelData
