// protoc as the outside check that the schema text says what the generated code does: protoc
// reads the bytes we write with the schema file and writes them back from its own text of
// them. On top of ProtocOracle.h (and so only for tests that get the VORN_PROTOC macros).
#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <functional>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/proto/ProtocOracle.h"
#include "tests/proto/SchemaTesting.h"

namespace VORN::Test {

// protoc's text form of `bytes` read as message `type` (full name) of `file` (a path below
// the schema root); fails the test when protoc fails.
inline std::string ProtocDecode(std::string_view file, std::string_view type, std::string_view bytes) {
  const ProtocResult run = ProtocOracle().Decode(file, type, bytes);
  EXPECT_TRUE(run.ok) << run.errors;
  return run.output;
}

// The bytes protoc writes for the text form `text` of message `type` of `file`; fails the test
// when protoc fails.
inline std::string ProtocEncode(std::string_view file, std::string_view type, std::string_view text) {
  const ProtocResult run = ProtocOracle().Encode(file, type, text);
  EXPECT_TRUE(run.ok) << run.errors;
  return run.output;
}

// The schema file that declares `message`'s type.
inline std::string SchemaFileOf(const google::protobuf::Message& message) {
  return message.GetDescriptor()->file()->name();
}

// protoc's text form of `message`'s bytes, for checks of particular field names.
inline std::string ProtocText(const google::protobuf::Message& message) {
  return ProtocDecode(SchemaFileOf(message), message.GetTypeName(), message.SerializeAsString());
}

// True when protoc's text form shows a field by number, i.e. one the schema does not declare
// (protoc prints a known field by name, an unknown one as "1234: ..." or "1234 {").
inline bool HasUnknownFields(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] >= '0' && line[first] <= '9') return true;
  }
  return false;
}

// `message` survives a binary round trip; protoc reads every field of its bytes by name, and
// encodes its text of them to the very same bytes.
inline void ExpectProtocRoundTrip(const google::protobuf::Message& message) {
  SCOPED_TRACE(message.GetTypeName());
  ExpectBinaryRoundTrip(message);
  const std::string file = SchemaFileOf(message);
  const std::string bytes = message.SerializeAsString();
  const ProtocOracle protoc;
  const ProtocResult decoded = protoc.Decode(file, message.GetTypeName(), bytes);
  ASSERT_TRUE(decoded) << decoded.errors;
  EXPECT_FALSE(HasUnknownFields(decoded.output)) << decoded.output;
  const ProtocResult encoded = protoc.Encode(file, message.GetTypeName(), decoded.output);
  ASSERT_TRUE(encoded) << encoded.errors;
  EXPECT_EQ(ToHex(encoded.output), ToHex(bytes)) << decoded.output;
}

// Like ExpectProtocRoundTrip, for messages with map fields: protoc's own map type does not keep
// the order in which it read the entries, so protoc's bytes are read back and compared with
// `message` field by field, map entries by key, instead of byte for byte.
inline void ExpectProtocRoundTripMapsByKey(const google::protobuf::Message& message) {
  SCOPED_TRACE(message.GetTypeName());
  ExpectBinaryRoundTrip(message);
  const std::string file = SchemaFileOf(message);
  const std::string type = message.GetTypeName();
  const std::string text = ProtocDecode(file, type, message.SerializeAsString());
  EXPECT_FALSE(HasUnknownFields(text)) << text;
  std::unique_ptr<google::protobuf::Message> back(message.New());
  ASSERT_TRUE(back->ParseFromString(ProtocEncode(file, type, text)));
  std::string report;
  EXPECT_TRUE(SameWithMapsByKey(message, *back, &report)) << report;
}

// protoc reads `message`'s bytes as exactly the text protobuf's own printer gives for
// `message` (every field by name, with the values we set), and encodes that text to the very
// same bytes.
inline void ExpectProtocReadsAsPrinted(const google::protobuf::Message& message) {
  const std::string file = SchemaFileOf(message);
  const std::string bytes = message.SerializeAsString();
  std::string printed;
  google::protobuf::TextFormat::PrintToString(message, &printed);
  const ProtocOracle protoc;
  const ProtocResult decoded = protoc.Decode(file, message.GetTypeName(), bytes);
  ASSERT_TRUE(decoded) << decoded.errors;
  EXPECT_EQ(decoded.output, printed);
  const ProtocResult encoded = protoc.Encode(file, message.GetTypeName(), decoded.output);
  ASSERT_TRUE(encoded) << encoded.errors;
  EXPECT_EQ(ToHex(encoded.output), ToHex(bytes));
}

// Our bytes `ours` are `hex`, and so are protoc's bytes for the text form `text` of message
// `type` (full name) of `file`.
inline void ExpectWrittenAsProtocWrites(std::string_view file, std::string_view type, std::string_view text,
                                        const std::string& ours, std::string_view hex) {
  SCOPED_TRACE(std::string(type) + " {" + std::string(text) + "}");
  EXPECT_EQ(ToHex(ours), ToHex(FromHex(hex)));
  EXPECT_EQ(ToHex(ProtocEncode(file, type, text)), ToHex(FromHex(hex)));
}

// A row of a table of small messages written by our code and by protoc.
struct ProtocBytesCase {
  const char* type;                   // the message's name below the table's scope
  const char* text;                   // its protoc text form
  std::function<std::string()> ours;  // its bytes as our code writes them
  std::string hex;                    // the bytes both must give
};

// ExpectWrittenAsProtocWrites for each row; `scope` is the package or message that holds the
// rows' message types (e.g. "vorn.engine.proto").
inline void ExpectWrittenAsProtocWrites(std::string_view file, std::string_view scope,
                                        std::span<const ProtocBytesCase> cases) {
  for (const ProtocBytesCase& c : cases)
    ExpectWrittenAsProtocWrites(file, std::string(scope) + "." + c.type, c.text, c.ours(), c.hex);
}

}  // namespace VORN::Test
