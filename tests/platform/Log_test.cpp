#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace VORN::Platform {
namespace {

TEST(LogTest, CapturesEveryLevelInOrderWhileEnabled) {
  CapturingLogSink sink;
  Log::Info("one");
  Log::Warning("two");
  Log::Error("three");
  Log::Exception(std::runtime_error("four"));
  Log::Exception(std::make_exception_ptr(std::logic_error("five")));
  using E = CapturingLogSink::Entry;
  EXPECT_EQ(sink.Entries(), (std::vector<E>{{LogLevel::Info, "one"},
                                            {LogLevel::Warning, "two"},
                                            {LogLevel::Error, "three"},
                                            {LogLevel::Exception, "four"},
                                            {LogLevel::Exception, "five"}}));
  EXPECT_EQ(sink.Messages(LogLevel::Error), std::vector<std::string>{"three"});
}

TEST(LogTest, MasterSwitchDropsEntriesAndSinksNest) {
  CapturingLogSink outer;
  {
    CapturingLogSink inner;
    Log::SetEnabled(false);
    Log::Error("dropped");
    Log::SetEnabled(true);
    Log::Error("kept");
    EXPECT_EQ(inner.Messages(LogLevel::Error), std::vector<std::string>{"kept"});
  }
  Log::Info("after");
  EXPECT_EQ(outer.Entries().size(), 1u);
  EXPECT_EQ(outer.Entries()[0].message, "after");
}

}  // namespace
}  // namespace VORN::Platform
