// Round trips of example messages through our generated code and through protoc: the bytes
// we write parse back to the same bytes, protoc reads every field as a field of the schema
// (none by bare number), and protoc's text of them encodes to the very same bytes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <google/protobuf/message.h>

#include "tests/proto/ProtocOracle.h"

namespace VORN::Test {

// True when protoc's text output shows a field by number, i.e. one the schema does not know.
inline bool HasUnknownFields(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] >= '0' && line[first] <= '9') return true;
  }
  return false;
}

// `file` is the schema path below the import root, e.g. "vorn/server/rpc.proto".
inline void ExpectRoundTrips(const std::string& file, const google::protobuf::Message& example) {
  SCOPED_TRACE(example.GetTypeName());
  const std::string bytes = example.SerializeAsString();
  std::unique_ptr<google::protobuf::Message> back(example.New());
  ASSERT_TRUE(back->ParseFromString(bytes));
  EXPECT_EQ(back->SerializeAsString(), bytes);

  const VORN::Proto::Testing::ProtocOracle protoc;
  const auto decoded = protoc.Decode(file, example.GetTypeName(), bytes);
  ASSERT_TRUE(decoded) << decoded.errors;
  EXPECT_FALSE(HasUnknownFields(decoded.output)) << decoded.output;
  const auto encoded = protoc.Encode(file, example.GetTypeName(), decoded.output);
  ASSERT_TRUE(encoded) << encoded.errors;
  EXPECT_EQ(VORN::Proto::Testing::ToHex(encoded.output), VORN::Proto::Testing::ToHex(bytes)) << decoded.output;
}

// protoc's text form of `example`, for checks of particular field names.
inline std::string ProtocText(const std::string& file, const google::protobuf::Message& example) {
  const auto decoded = VORN::Proto::Testing::ProtocOracle().Decode(file, example.GetTypeName(), example.SerializeAsString());
  EXPECT_TRUE(decoded) << decoded.errors;
  return decoded.output;
}

}  // namespace VORN::Test
