// Binary form of vorn/server/rpc.proto: the request-form choice, presence, reserved numbers
// and protoc reading what we write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/proto/RpcExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using ::testing::IsEmpty;
using namespace VORN::Test::RpcExamples;

TEST(RpcSchema, FullyPopulatedExamplesRoundTripAndProtocReadsThem) {
  const pb::AccessToken token = Token();
  const pb::EncryptedAccessToken encrypted = EncryptedToken();
  const pb::RpcRequest plain = PlainCall(), withToken = TokenCall();
  const pb::RpcResponse reply = Reply();
  const pb::RpcResponse::ErrorCodeResponse error = Error();
  const std::vector<const google::protobuf::Message*> examples = {&token, &encrypted, &plain, &withToken, &reply, &error};
  EXPECT_THAT(UnsetFields(token.GetDescriptor()->file(), examples), IsEmpty());
  for (const auto* example : examples) ExpectProtocRoundTrip(*example);
}

TEST(RpcSchema, RequestFieldOrderOnTheWire) {
  pb::RpcRequest request;
  request.set_cache_key("");
  request.set_version("v");
  request.mutable_plain_request()->set_path("/a");
  // The request form first, then 11, 12, 13, 21; a present empty cache key is AA 01 00.
  EXPECT_EQ(ToHex(request.SerializeAsString()), "1a 04 0a 02 2f 61 5a 01 76 aa 01 00");
  EXPECT_TRUE(request.has_cache_key());
  EXPECT_FALSE(request.has_platform());
}

TEST(RpcSchema, EmptyRequest) {
  const pb::RpcRequest request;
  EXPECT_EQ(request.SerializeAsString(), "");
  EXPECT_EQ(request.encrypted_request_case(), pb::RpcRequest::ENCRYPTED_REQUEST_NOT_SET);
  EXPECT_EQ(request.version(), "");
  EXPECT_FALSE(request.has_plain_request());
}

TEST(RpcSchema, OneRequestFormAtATime) {
  pb::RpcRequest request;
  request.mutable_plain_request()->set_path("/a");
  request.mutable_access_token_request()->set_path("/b");
  EXPECT_EQ(request.encrypted_request_case(), pb::RpcRequest::kAccessTokenRequest);
  EXPECT_FALSE(request.has_plain_request());
  EXPECT_EQ(ToHex(request.SerializeAsString()), "22 04 12 02 2f 62");

  request.set_allocated_plain_request(nullptr);
  EXPECT_EQ(request.encrypted_request_case(), pb::RpcRequest::ENCRYPTED_REQUEST_NOT_SET);
  EXPECT_EQ(request.SerializeAsString(), "");
}

TEST(RpcSchema, ParsingRequestForms) {
  struct Case {
    const char* name;
    const char* hex;
    int wantCase;
    const char* wantHex;
  };
  const Case cases[] = {
      {"plain then token", "1a 03 0a 01 61 22 03 12 01 62", pb::RpcRequest::kAccessTokenRequest, "22 03 12 01 62"},
      // Plain twice: merged, the second path overriding the first, the payload of the first kept.
      {"plain twice", "1a 06 0a 01 61 12 01 70 1a 03 0a 01 62", pb::RpcRequest::kPlainRequest, "1a 06 0a 01 62 12 01 70"},
      // Reserved 1 and 2 are kept as unknown fields, after the known ones.
      {"reserved numbers", "08 05 12 01 78 5a 01 76", pb::RpcRequest::ENCRYPTED_REQUEST_NOT_SET, "5a 01 76 08 05 12 01 78"},
      // A known number with another wire type is an unknown field, not an error.
      {"version as varint", "58 01", pb::RpcRequest::ENCRYPTED_REQUEST_NOT_SET, "58 01"},
  };
  for (const Case& c : cases) {
    pb::RpcRequest request;
    ASSERT_TRUE(request.ParseFromString(FromHex(c.hex))) << c.name;
    EXPECT_EQ(request.encrypted_request_case(), c.wantCase) << c.name;
    EXPECT_EQ(ToHex(request.SerializeAsString()), c.wantHex) << c.name;
  }
  pb::RpcRequest request;
  ASSERT_TRUE(request.ParseFromString(FromHex("58 01")));
  EXPECT_FALSE(request.has_version());
}

TEST(RpcSchema, PresentEmptyBytesAndFalseAreWritten) {
  pb::RpcRequest::AccessTokenRequest call;
  call.set_payload("");
  EXPECT_EQ(ToHex(call.SerializeAsString()), "1a 00");
  EXPECT_EQ(pb::RpcRequest::AccessTokenRequest().SerializeAsString(), "");

  pb::RpcResponse withFalse;
  withFalse.set_payload("p");
  pb::RpcResponse without = withFalse;
  withFalse.set_gzipped(false);
  EXPECT_EQ(withFalse.SerializeAsString().size(), without.SerializeAsString().size() + 2);
  EXPECT_EQ(ToHex(withFalse.SerializeAsString()), "0a 01 70 10 00");
}

TEST(RpcSchema, MalformedBytesFailToParse) {
  const char* bad[] = {"1a 05 0a 01", "aa", "22 ff ff ff ff 0f", "00 00", "0b"};
  for (const char* hex : bad) {
    pb::RpcRequest request;
    EXPECT_FALSE(request.ParseFromString(FromHex(hex))) << hex;
  }
  // Content is not validated: an empty path and a payload that is no gzip parse.
  pb::RpcRequest request;
  EXPECT_TRUE(request.ParseFromString(FromHex("1a 04 0a 00 12 00")));
}

}  // namespace
