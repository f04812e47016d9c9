// JSON form, merge and equality of vorn/brackmoor/patch_data.proto through the support layer.
#include <gtest/gtest.h>

#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/PatchDataExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::PatchDataExamples;
using VORN::Proto::Equals;
using VORN::Proto::ToJson;

// Checks the patch request and reply messages in JSON, then their equality and merging, using the
// shared examples for whole messages and small ones for exact text.
TEST(PatchDataJson, FullyPopulatedExamplesRoundTrip) {
  for (const auto& example : Copies(Request(), Response(), ResUrlRequest(), ResUrlResponse()))
    ExpectJsonRoundTrip(*example);
}

TEST(PatchDataJson, TextForm) {
  pb::PatchDataRequest request;
  request.set_client_version("1.0");
  // Set to empty, the version is still written as "", which keeps it apart from an absent one.
  request.set_patch_version("");
  request.set_use_gzip(true);
  EXPECT_EQ(CompactJson(ToJson(request)), R"({"clientVersion":"1.0","patchVersion":"","useGzip":true})");

  pb::PatchDataResponse reply;
  auto* file = reply.add_files();
  file->set_name("a");
  // Bytes fields become base64: "hi" is 68 69, hence aGk=.
  file->set_data("hi");
  reply.set_gzip_payload("");
  EXPECT_EQ(CompactJson(ToJson(reply)), R"({"files":[{"name":"a","data":"aGk="}],"gzipPayload":""})");
}

TEST(PatchDataJson, EqualityAndMerge) {
  pb::PatchDataRequest withEmpty, without;
  withEmpty.set_patch_version("");
  EXPECT_FALSE(Equals(withEmpty, without));

  pb::PatchDataResponse into = Response(), from;
  from.add_files()->set_name("extra");
  from.set_use_gzip(false);
  // Repeated fields are appended, so the new file lands at index 2 behind the example's two. The
  // patch version is unset in the source and therefore keeps its value.
  VORN::Proto::Merge(into, from);
  ASSERT_EQ(into.files_size(), 3);
  EXPECT_EQ(into.files(2).name(), "extra");
  EXPECT_EQ(into.patch_version(), "p17");
}

}  // namespace
