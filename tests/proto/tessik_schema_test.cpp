// The data editor's option messages and their extensions of protobuf's descriptor options.
#include <google/protobuf/descriptor.pb.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;

TEST(TessikSchema, ExamplesSetEveryFieldAndRoundTrip) {
  const auto message = MakeTessikMessageOptions();
  const auto field = MakeTessikFieldOptions();
  // The file is reached through TessikFileOptions, but no example of that type is passed: the two
  // other messages must account for all the fields that the file declares.
  EXPECT_THAT(UnsetFields(pb::TessikFileOptions::descriptor()->file(), {&message, &field}), testing::IsEmpty());
  for (const google::protobuf::Message* example : std::initializer_list<const google::protobuf::Message*>{&message, &field}) {
    SCOPED_TRACE(example->GetTypeName());
    ExpectProtocRoundTripMapsByKey(*example);
  }
}

TEST(TessikSchema, FileOptionsHoldOnlyUnknownFields) {
  EXPECT_EQ(pb::TessikFileOptions().SerializeAsString(), "");
  // Two wire types are covered: 08 07 is a varint, and 12 02 68 69 is a length of two followed by
  // the bytes.
  const std::string bytes = FromHex("08 07 12 02 68 69");  // 1: 7, 2: "hi"
  pb::TessikFileOptions options;
  ASSERT_TRUE(options.ParseFromString(bytes));
  EXPECT_EQ(options.SerializeAsString(), bytes);
}

// The options ride on protobuf's own descriptor options as extensions.
TEST(TessikSchema, OptionsTravelAsDescriptorExtensions) {
  google::protobuf::MessageOptions options;
  *options.MutableExtension(pb::tessik_message_options) = MakeTessikMessageOptions();
  // A built-in option is set beside the extension to show that both survive in the same message.
  options.set_deprecated(true);
  google::protobuf::MessageOptions back;
  ASSERT_TRUE(back.ParseFromString(options.SerializeAsString()));
  ASSERT_TRUE(back.HasExtension(pb::tessik_message_options));
  EXPECT_EQ(back.GetExtension(pb::tessik_message_options).table().columns(0).field_path(), "weapon.stats.damage");
  EXPECT_TRUE(back.deprecated());

  google::protobuf::FieldOptions fieldOptions;
  *fieldOptions.MutableExtension(pb::tessik_field_options) = MakeTessikFieldOptions();
  // The first four bytes are the tag varint 4000026, which is 500003 * 8 + 2: extension field
  // 500003 with a length. The length 0a covers ten bytes: the inner tag 0a, its length 08 and the
  // eight letters of "readonly".
  EXPECT_EQ(ToHex(fieldOptions.SerializeAsString()), "9a 92 f4 01 0a 0a 08 72 65 61 64 6f 6e 6c 79");
  // The temporary FileOptions lives until the end of the full expression, so the extension pointer
  // is still valid when it is serialized.
  EXPECT_TRUE(google::protobuf::FileOptions().MutableExtension(pb::tessik_file_options)->SerializeAsString().empty());
}

// A schema file that sets the options compiles, and its messages read and write as without them.
TEST(TessikSchema, SchemaFilesMaySetTheOptions) {
  // The process id keeps test processes running at the same time from sharing, and removing, each
  // other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("vorn_tessik_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // protoc opens the file.
  std::ofstream(dir / "tabled.proto") << R"(syntax = "proto3";
package vorn.test;
import "vorn/engine/tessik/tessik.proto";
option (vorn.engine.proto.tessik_file_options) = {};
message Tabled {
  option (vorn.engine.proto.tessik_message_options) = { table { columns { name: "Hp" field_path: "hp" set_operations: "add" } } };
  int32 hp = 1 [(vorn.engine.proto.tessik_field_options) = { annotations: "health" }];
}
)";
  // One root is needed for each source of files: the new directory for tabled.proto, the schema
  // root for its tessik.proto import, and protobuf's own include directory for the descriptor
  // options being extended.
  const ProtocOracle protoc({dir.string(), VORN_PROTO_ROOT, VORN_PROTOBUF_INCLUDE});
  const auto run = protoc.Encode("tabled.proto", "vorn.test.Tabled", "hp: 5");
  // The result already holds the output and errors, so the directory can go before the checks,
  // whether or not they pass.
  std::filesystem::remove_all(dir);
  EXPECT_TRUE(run.ok) << run.errors;
  // Only field 1 with the value 5 is written; options belong to the schema and add no bytes to a
  // message.
  EXPECT_EQ(ToHex(run.output), "08 05");
}

}  // namespace
