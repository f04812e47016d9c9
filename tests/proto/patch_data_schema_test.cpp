// Binary form of vorn/brackmoor/patch_data.proto: presence of the request fields, the
// unpacked reply's markers, unknown fields, and protoc reading what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/PatchDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using ::testing::IsEmpty;
using namespace VORN::Test::PatchDataExamples;

TEST(PatchDataSchema, FullyPopulatedExamplesRoundTripAndProtocReadsThem) {
  const pb::PatchDataRequest request = Request();
  const pb::PatchDataResponse response = Response();
  const pb::FetchLatestResUrlRequest resRequest = ResUrlRequest();
  const pb::FetchLatestResUrlResponse resResponse = ResUrlResponse();
  const std::vector<const google::protobuf::Message*> examples = {&request, &response, &resRequest, &resResponse};
  EXPECT_THAT(UnsetFields(request.GetDescriptor()->file(), examples), IsEmpty());
  for (const auto* example : examples) ExpectProtocRoundTrip(*example);
}

TEST(PatchDataSchema, RequestPatchVersionAbsentOrPresentAndEmpty) {
  pb::PatchDataRequest request;
  request.set_use_gzip(true);
  EXPECT_EQ(ToHex(request.SerializeAsString()), "18 01");
  request.set_patch_version("");
  EXPECT_EQ(ToHex(request.SerializeAsString()), "12 00 18 01");
  request.clear_patch_version();
  EXPECT_FALSE(request.has_patch_version());
  EXPECT_EQ(ToHex(request.SerializeAsString()), "18 01");
}

TEST(PatchDataSchema, UnpackedReplyMarkersAreWritten) {
  pb::PatchDataResponse reply;
  reply.set_use_gzip(false);
  reply.set_gzip_payload("");
  reply.set_patch_language_file("");
  EXPECT_EQ(ToHex(reply.SerializeAsString()), "2a 00 58 00 62 00");
}

TEST(PatchDataSchema, FilesKeepTheirOrderAndUnknownFieldsSurvive) {
  // Two files of the same name: both are kept, in order (the later one is the replacement
  // in effect), and an undeclared field 6 is written back after the known ones.
  const std::string bytes = FromHex("1a 05 0a 01 61 12 00 30 01 1a 07 0a 01 61 12 02 68 69");
  pb::PatchDataResponse reply;
  ASSERT_TRUE(reply.ParseFromString(bytes));
  ASSERT_EQ(reply.files_size(), 2);
  EXPECT_EQ(reply.files(0).data(), "");
  EXPECT_TRUE(reply.files(0).has_data());
  EXPECT_EQ(reply.files(1).data(), "hi");
  EXPECT_EQ(ToHex(reply.SerializeAsString()), "1a 05 0a 01 61 12 00 1a 07 0a 01 61 12 02 68 69 30 01");
}

TEST(PatchDataSchema, MalformedReplyFailsToParse) {
  pb::PatchDataResponse reply;
  EXPECT_FALSE(reply.ParseFromString(FromHex("1a 09 0a 01 61")));
  EXPECT_FALSE(reply.ParseFromString("<html>502 Bad Gateway</html>"));
}

TEST(PatchDataSchema, EmptyDownloadUrlIsPresent) {
  pb::FetchLatestResUrlResponse response;
  ASSERT_TRUE(response.ParseFromString(FromHex("0a 00")));
  EXPECT_TRUE(response.has_download_url());
  EXPECT_EQ(response.download_url(), "");
}

}  // namespace
