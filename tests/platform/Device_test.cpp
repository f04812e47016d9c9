/*
 * Checks the static device interface: a scoped override replaces the detected facts and the clock,
 * and the refused URLs are counted through captured warnings.
 */
#include "platform/device/Device.h"

#include <gtest/gtest.h>

#include "platform/log/Log.h"

namespace VORN::Platform {
namespace {

TEST(DeviceTest, FactsAndClockAreInjectable) {
  EXPECT_GT(DeviceFacts::Detect().SystemMemorySizeMb, 0);
  {
    // The clock starts at frame 10, delta 0.5 and realtime 3.0; advancing by 0.25 gives frame 11
    // and delta 0.25.
    ScopedDeviceFacts facts({1535, "Adreno (TM) 505", true, false}, {10, 0.5f, 3.0f});
    EXPECT_EQ(Device::Facts().SystemMemorySizeMb, 1535);
    EXPECT_EQ(Device::FrameCount(), 10);
    EXPECT_EQ(Device::RealtimeSinceStartup(), 3.0f);
    Device::AdvanceFrame(0.25f);
    EXPECT_EQ(Device::FrameCount(), 11);
    EXPECT_EQ(Device::DeltaTime(), 0.25f);
  }
  EXPECT_NE(Device::Facts().GraphicsDeviceName, "Adreno (TM) 505");
}

TEST(DeviceTest, OnlyWebUrlsAreOpened) {
  CapturingLogSink log;
  // The list of opened URLs is static, so entries from earlier calls would break the exact
  // comparison below.
  Device::ClearOpenedUrls();
  EXPECT_TRUE(Device::OpenUrl("https://example.org/help"));
  EXPECT_TRUE(Device::OpenUrl("HTTP://example.org"));
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "intent://x", "example.org", ""}) {
    EXPECT_FALSE(Device::OpenUrl(refused)) << refused;
  }
  EXPECT_EQ(Device::OpenedUrls(), (std::vector<std::string>{"https://example.org/help", "HTTP://example.org"}));
  EXPECT_EQ(log.Messages(LogLevel::Warning).size(), 5u);
}

}  // namespace
}  // namespace VORN::Platform
