// JSON form, merge and equality of vorn/server/rpc.proto through the support layer.
#include <gtest/gtest.h>

#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/RpcExamples.h"
#include "tests/proto/SchemaJsonTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::RpcExamples;
using VORN::Proto::Equals;
using VORN::Proto::ParseJson;
using VORN::Proto::ToJson;

// Checks the RPC tokens, requests and replies in JSON, then the rule that a request has one form
// at a time, both when reading text and when merging.
TEST(RpcJson, FullyPopulatedExamplesRoundTrip) {
  for (const auto& example : Copies(Token(), EncryptedToken(), PlainCall(), TokenCall(), Reply(), Error()))
    ExpectJsonRoundTrip(*example);
}

TEST(RpcJson, TextForm) {
  // 64-bit integers as strings, bytes as base64.
  EXPECT_EQ(CompactJson(ToJson(Token())),
            R"({"uuid":"6f1c2a9e-0000-4000-8000-000000000001","sessionKey":"EADu","expireTime":"1767225600000"})");
  pb::RpcRequest request;
  // The path is a bytes field, so "/a" (2f 61) is written as the base64 text L2E=.
  request.mutable_access_token_request()->set_path("/a");
  request.set_cache_key("");
  EXPECT_EQ(CompactJson(ToJson(request)), R"({"accessTokenRequest":{"path":"L2E="},"cacheKey":""})");
}

TEST(RpcJson, RequestFormsAreOneChoice) {
  pb::RpcRequest request;
  // Both forms belong to one oneof, so naming the two is an error even though each is empty.
  EXPECT_FALSE(ParseJson(R"({"plainRequest":{},"accessTokenRequest":{}})", request).ok());
  ASSERT_TRUE(ParseJson(R"({"plain_request":{"path":"L2E="},"res_version":"r"})", request).ok());
  EXPECT_EQ(request.encrypted_request_case(), pb::RpcRequest::kPlainRequest);
  EXPECT_EQ(request.plain_request().path(), "/a");
  EXPECT_EQ(request.res_version(), "r");
}

TEST(RpcJson, EqualityAndMerge) {
  pb::RpcResponse withFalse, without;
  // Setting false makes the field present, which is enough to differ from a reply that never set
  // it.
  withFalse.set_gzipped(false);
  EXPECT_FALSE(Equals(withFalse, without));

  pb::RpcRequest into = PlainCall(), from;
  from.mutable_access_token_request()->set_access_token("t");
  // The token form replaces the plain one entirely, so the plain call's path is not carried over.
  // The version lies outside the choice and is unset in the source, so it stays.
  VORN::Proto::Merge(into, from);
  EXPECT_EQ(into.encrypted_request_case(), pb::RpcRequest::kAccessTokenRequest);
  EXPECT_FALSE(into.access_token_request().has_path());
  EXPECT_EQ(into.version(), "1.4.2");
}

}  // namespace
