// JSON form of vorn/engine/publish.proto through the support layer: a bundle arrives as
// protobuf JSON, read with unknown members skipped.
#include <gtest/gtest.h>

#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/PublishExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::PublishExamples;
using VORN::Proto::Equals;
using VORN::Proto::ParseJson;
using VORN::Proto::ToJson;

// Reads published bundles from JSON and checks which names are accepted, what happens to unknown
// members and how absent and empty fields differ. Bundles parsed from literals are compared with
// each other through Equals, or written out again to see what was kept.
TEST(PublishJson, FullBundleRoundTrips) {
  const pb::PublishedBundle bundle = FullBundle();
  ExpectJsonRoundTrip(bundle);
  const std::string json = ToJson(bundle);
  for (const char* key : {"\"entryPoint\"", "\"uiXml\"", "\"gameEntityList\"", "\"imageData\"", "\"additionalScriptsData\"",
                          "\"additionalScripts\"", "\"audios\""})
    EXPECT_NE(json.find(key), std::string::npos) << key;
}

TEST(PublishJson, FieldNamesAndJsonNamesReadAlike) {
  pb::PublishedBundle byJsonName, bySchemaName;
  // Both literals spell gameEntityList the same way because the schema itself uses that name; the
  // other multi-word fields change between camel case and underscores.
  ASSERT_TRUE(ParseJson(R"({"entryPoint":"a","modules":[{"name":"a","uiXml":"<UI/>","gameEntityList":"[]",
                                "additionalScriptsData":{"additionalScripts":[{"name":"s.lua.txt"}]}}]})",
                        byJsonName)
                  .ok());
  ASSERT_TRUE(ParseJson(R"({"entry_point":"a","modules":[{"name":"a","ui_xml":"<UI/>","gameEntityList":"[]",
                                "additional_scripts_data":{"additional_scripts":[{"name":"s.lua.txt"}]}}]})",
                        bySchemaName)
                  .ok());
  EXPECT_TRUE(Equals(byJsonName, bySchemaName));
  // The C++ generator lowercases field names, so gameEntityList is read through gameentitylist().
  EXPECT_EQ(byJsonName.modules(0).gameentitylist(), "[]");
}

TEST(PublishJson, UnknownMembersAreDropped) {
  pb::PublishedBundle bundle;
  // Unknown members occur at two depths here, publisher at the top and width inside an image, and
  // neither may fail the parse or reach the output.
  ASSERT_TRUE(ParseJson(R"({"publisher":{"id":7,"tags":["x"]},"modules":[{"name":"a",
                            "imageData":{"images":[{"name":"i.png","data":"AA==","width":64}]}}]})",
                        bundle)
                  .ok());
  // The image data stays the text "AA==" and is not decoded from base64 on reading.
  EXPECT_EQ(bundle.modules(0).image_data().images(0).data(), "AA==");
  EXPECT_EQ(CompactJson(ToJson(bundle)), R"({"modules":[{"name":"a","imageData":{"images":[{"name":"i.png","data":"AA=="}]}}]})");
  EXPECT_EQ(VORN::Proto::ToBinary(bundle), bundle.SerializeAsString());
}

TEST(PublishJson, AbsentAndEmptyModuleDiffer) {
  pb::PublishedModule absent, empty;
  ASSERT_TRUE(ParseJson(R"({"name":"a"})", absent).ok());
  ASSERT_TRUE(ParseJson(R"({"name":"a","module":""})", empty).ok());
  // Both getters return an empty string, so comparing values cannot tell the two modules apart;
  // Equals does so by presence.
  EXPECT_EQ(absent.module(), empty.module());
  EXPECT_FALSE(Equals(absent, empty));
  EXPECT_EQ(CompactJson(ToJson(empty)), R"({"name":"a","module":""})");
}

}  // namespace
