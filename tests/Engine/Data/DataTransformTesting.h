// Helpers shared by the tests of the level data transforms: data files from protobuf text,
// message comparison with a readable failure, and the captured engine log.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log/Log.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/proto/SchemaTesting.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Test {

namespace pb = vorn::engine::proto;

// Equal by the support layer's rules (presence counts); the failure shows both as JSON.
inline testing::AssertionResult SameMessage(const google::protobuf::Message& actual,
                                            const google::protobuf::Message& expected) {
  if (Proto::Equals(actual, expected)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\n  actual:   " << Proto::ToJson(actual)
                                     << "\n  expected: " << Proto::ToJson(expected);
}

template <class T>
testing::AssertionResult SameAsText(const T& actual, std::string_view expectedText) {
  return SameMessage(actual, FromText<T>(expectedText));
}

using Platform::LogLevel;
using Entries = std::vector<Platform::CapturingLogSink::Entry>;

}  // namespace VORN::Test
