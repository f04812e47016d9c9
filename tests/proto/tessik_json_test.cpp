// JSON form of the data editor's option messages through the support layer.
#include <gtest/gtest.h>

#include <string>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;

TEST(TessikJson, TextForms) {
  EXPECT_EQ(VORN::Proto::ToJson(MakeTessikMessageOptions()),
            R"({"table":{"columns":[{"name":"Damage","fieldPath":"weapon.stats.damage","annotations":["percent"],)"
            R"("clearOperations":["reset"],"setOperations":["scale"]}]}})");
  pb::TessikMessageOptions back;
  // The input uses the schema's field names and puts set_operations before clear_operations, the
  // reverse of the printed order. Neither may affect the parsed message.
  ASSERT_TRUE(VORN::Proto::ParseJson(
      R"({"table":{"columns":[{"name":"Damage","field_path":"weapon.stats.damage","annotations":["percent"],)"
      R"("set_operations":["scale"],"clear_operations":["reset"]}]}})",
      back));
  EXPECT_TRUE(VORN::Proto::Equals(back, MakeTessikMessageOptions()));
  EXPECT_EQ(VORN::Proto::ToJson(MakeTessikFieldOptions()), R"({"annotations":["readonly"]})");
}

TEST(TessikJson, FileOptionsCarryOnlyUnknownFields) {
  pb::TessikFileOptions options;
  // 08 07 is field 1 with the varint 7, which this message does not declare.
  ASSERT_TRUE(VORN::Proto::ParseBinary(FromHex("08 07"), options));
  // An undeclared field has no name to print, so JSON drops it, while the binary form writes it
  // back and equality still counts it.
  EXPECT_EQ(VORN::Proto::ToJson(options), "{}");
  EXPECT_EQ(ToHex(VORN::Proto::ToBinary(options)), "08 07");
  EXPECT_FALSE(VORN::Proto::Equals(options, pb::TessikFileOptions()));
}

}  // namespace
