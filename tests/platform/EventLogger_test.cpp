/*
 * Checks how one logging call fans out to the analytics, social, attribution and crash services.
 * The recording fakes stand in for those services and keep the calls in order, so tests compare
 * the exact sequence and arguments. EventLogger works through static state, which the fixture
 * resets before and after each test. The game time tests add stepped clocks, a fresh data folder
 * and a runner that pumps the tracking routine, so a minute of play passes without waiting.
 */
#include "platform/analytics/EventLogger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/device/Device.h"
#include "platform/prefs/PersistentData.h"
#include "platform/prefs/Preferences.h"
#include "platform/services/RecordingServices.h"

namespace VORN::Platform {
namespace {

using Calls = std::vector<ServiceCall>;

// The recording fakes installed and the logger's statics reset around each test.
class EventLoggerTest : public ::testing::Test {
 protected:
  // The fakes are installed in the initializer list, so the reset in the body already runs against
  // them.
  EventLoggerTest() : m_installed(services.Facades()) { EventLogger::ResetForTests(); }
  // The body runs before the members are destroyed, so this reset also happens while the fakes are
  // installed.
  ~EventLoggerTest() override { EventLogger::ResetForTests(); }

  // Declared before m_installed, because that member is built from it and must be destroyed first.
  RecordingServices services;

 private:
  ScopedServiceFacades m_installed;
};

// One row of the table. A plain function pointer is enough because the operations capture nothing.
struct StandardEventCase {
  const char* label;
  void (*operation)();
  bool socialInitialized;
  Calls expected;
};

TEST_F(EventLoggerTest, StandardEventsFanOutRowByRowInColumnOrder) {
  // Each row lists the complete expected calls, in the order analytics, social, attribution,
  // crash, with services that take no part left out. LogView, for example, reaches the last three.
  // When social is not initialized, its call alone disappears and the others stay the same.
  const std::vector<StandardEventCase> cases{
      {"event", [] { EventLogger::LogEvent("Wave Start", AnalyticsParameters{{"Wave", std::int64_t{3}}}); }, true,
       {{"analytics", "LogEvent", {"Wave Start", R"({"Wave":3})"}}, {"social", "LogAppEvent", {"Wave Start", "0", R"({"Wave":3})"}}}},
      {"event unsocial", [] { EventLogger::LogEvent("Wave Start", AnalyticsParameters{}); }, false,
       {{"analytics", "LogEvent", {"Wave Start", "{}"}}}},
      {"revenue", [] { EventLogger::LogRevenue(4.99); }, true,
       {{"analytics", "LogRevenue", {"4.99"}}, {"attribution", "SendEvent", {"Purchase", "", "price=4.99"}}}},
      {"ad view", [] { EventLogger::LogAdView(); }, true, {{"attribution", "SendEvent", {"Ad View", "Ad View"}}}},
      {"vivide ad view", [] { EventLogger::LogVivideAdView("p7"); }, true,
       {{"attribution", "SendEvent",
         {"Ad View", "Ad View", "adNetworkName=VivideAds", "adType=Rewarded Video", "adPlacement=p7"}}}},
      {"view", [] { EventLogger::LogView("Shop", "c9"); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_content_view", "1", R"({"fb_content_id":"c9","fb_description":"Shop"})"}},
        {"attribution", "SendEvent", {"View", "Shop", "contentId=c9"}},
        {"crash", "LogEvent", {"view_item", R"({"item_id":"c9","item_name":"c9","item_category":"Shop"})"}}}},
      {"rating", [] { EventLogger::LogRating("Stars", 4.5); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_rate", "4.5", "null"}},
        {"attribution", "SendEvent", {"Rating", "Stars", "ratingValue=4.5"}}}},
      {"level complete", [] { EventLogger::LogLevelComplete("L1"); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_level_achieved", "1", R"({"fb_description":"L1"})"}},
        {"attribution", "SendEvent", {"Level Complete", "L1"}},
        {"crash", "LogEvent", {"level_end", R"({"level_name":"L1","success":"true"})"}}}},
      {"level complete unsocial", [] { EventLogger::LogLevelComplete("L1"); }, false,
       {{"attribution", "SendEvent", {"Level Complete", "L1"}},
        {"crash", "LogEvent", {"level_end", R"({"level_name":"L1","success":"true"})"}}}},
      {"achievement", [] { EventLogger::LogAchievement("A"); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_achievement_unlocked", "1", R"({"fb_description":"A"})"}},
        {"attribution", "SendEvent", {"Achievement", "A"}},
        {"crash", "LogEvent", {"unlock_achievement", R"({"achievement_id":"A"})"}}}},
      {"add to cart", [] { EventLogger::LogAddToCart("gem"); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_add_to_cart", "1", R"({"fb_description":"gem"})"}},
        {"attribution", "SendEvent", {"Add To Cart", "gem"}},
        {"crash", "LogEvent",
         {"add_to_cart", R"({"quantity":1,"item_id":"gem","item_name":"gem","item_category":"default"})"}}}},
      {"add to wish list", [] { EventLogger::LogAddToWishList("gem"); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_add_to_wishlist", "1", R"({"fb_description":"gem"})"}},
        {"attribution", "SendEvent", {"Add To Wish List", "gem"}},
        {"crash", "LogEvent",
         {"add_to_wishlist", R"({"quantity":1,"item_id":"gem","item_name":"gem","item_category":"default"})"}}}},
      {"checkout", [] { EventLogger::LogCheckoutStart("t1"); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_initiated_checkout", "1", R"({"fb_description":"t1"})"}},
        {"attribution", "SendEvent", {"Checkout Start", "t1"}},
        {"crash", "LogEvent", {"begin_checkout", R"({"transaction_id":"t1"})"}}}},
      {"registration", [] { EventLogger::LogRegistrationComplete("r"); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_complete_registration", "1", R"({"fb_description":"r"})"}},
        {"attribution", "SendEvent", {"Registration Complete", "r"}}}},
      {"search", [] { EventLogger::LogSearch("s"); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_search", "1", R"({"fb_description":"s"})"}},
        {"attribution", "SendEvent", {"Search", "s"}},
        {"crash", "LogEvent", {"search", R"({"search_term":"s"})"}}}},
      {"tutorial", [] { EventLogger::LogTutorialComplete("t"); }, true,
       {{"social", "LogAppEvent", {"fb_mobile_tutorial_completion", "1", R"({"fb_description":"t"})"}},
        {"attribution", "SendEvent", {"Tutorial Complete", "t"}},
        {"crash", "LogEvent", {"tutorial_complete", "{}"}}}},
  };
  for (const StandardEventCase& row : cases) {
    SCOPED_TRACE(row.label);
    // All rows share one recorder, so earlier calls are dropped first, and the social flag is set
    // for each row so that no row depends on the one before.
    services.Clear();
    services.SetSocialInitialized(row.socialInitialized);
    row.operation();
    EXPECT_EQ(services.Calls(), row.expected);
  }
}

// Empty text counts as no parameters and malformed text as null, and both events are still sent.
// Valid JSON that is not an object is refused with an exception.
TEST_F(EventLoggerTest, JsonParametersAreParsedOrRefused) {
  services.SetSocialInitialized(true);
  EventLogger::LogEvent("Empty", std::string_view());
  EventLogger::LogEvent("Broken", std::string_view("{not json"));
  // In the recorded result the keys are sorted and the nested list has become its JSON text. The
  // value of big exceeds the signed 64-bit range, so it arrives as a floating-point number.
  EventLogger::LogEvent("Object", std::string_view(R"({"n":2,"x":1.5,"b":true,"s":"t","list":[1,2],"big":18446744073709551615})"));
  EXPECT_EQ(services.CallsTo("analytics"),
            (Calls{{"analytics", "LogEvent", {"Empty", "{}"}},
                   {"analytics", "LogEvent", {"Broken", "null"}},
                   {"analytics", "LogEvent", {"Object", R"({"b":true,"big":1.8446744073709552e+19,"list":"[1,2]","n":2,"s":"t","x":1.5})"}}}));
  // Index 1 is the second event, Broken: the social service receives it too, with the same null
  // parameters.
  EXPECT_EQ(services.CallsTo("social")[1], (ServiceCall{"social", "LogAppEvent", {"Broken", "0", "null"}}));

  services.Clear();
  for (const char* notAnObject : {"[1,2]", "3", R"("text")"}) {
    EXPECT_THROW(EventLogger::LogEvent("Array", std::string_view(notAnObject)), std::invalid_argument) << notAnObject;
  }
  // The refusal must come before any service is called, otherwise an event could reach some
  // services and not others.
  EXPECT_TRUE(services.Calls().empty());
}

// The user id goes to both analytics and crash, while the properties go to analytics alone.
TEST_F(EventLoggerTest, UserPropertiesAndUserIdReachTheirServices) {
  EventLogger::SetUserId("u-1");
  // The smallest signed 64-bit value has to parse, although its digits without the sign would be
  // out of range.
  EventLogger::SetUserPropertyLongFromString("Gold", "-9223372036854775808");
  EventLogger::SetUserPropertyList("Tags", {"a", "b"});
  EventLogger::SetUserPropertyBoolean("Vip", true);
  EventLogger::SetUserProperties({{"Level", std::int64_t{4}}});
  EXPECT_EQ(services.Calls(), (Calls{{"analytics", "SetUserId", {"u-1"}},
                                     {"crash", "SetUserId", {"u-1"}},
                                     {"analytics", "SetUserPropertyLong", {"Gold", "-9223372036854775808"}},
                                     {"analytics", "SetUserPropertyList", {"Tags", R"(["a","b"])"}},
                                     {"analytics", "SetUserPropertyBoolean", {"Vip", "true"}},
                                     {"analytics", "SetUserProperties", {R"({"Level":4})"}}}));
  services.Clear();
  // The whole text must be a number in range: empty text, trailing letters, a leading space, a
  // fraction and the value one above the signed 64-bit maximum are all refused.
  for (const char* bad : {"", "12x", "9223372036854775808", " 1", "1.5"}) {
    EXPECT_THROW(EventLogger::SetUserPropertyLongFromString("Gold", bad), std::invalid_argument) << bad;
  }
  EXPECT_TRUE(services.Calls().empty());
}

TEST_F(EventLoggerTest, InitReportsTheDeviceInOrderThenAppLaunch) {
  // Several fields, such as the processor type and the graphics names, are left unset. Their
  // properties are still expected below, so unset fields are reported and not skipped.
  EventLogger::DeviceReport device;
  device.InstallMode = "Store";
  device.DeviceName = "Phone";
  device.DeviceModel = "M1";
  device.DeviceMemory = 3072;
  device.ScreenWidth = 1080;
  device.ScreenHeight = 2340;
  device.ScreenDpi = 401;
  device.InternetReachability = "ReachableViaCarrierDataNetwork";
  EventLogger::SetDeviceReport(device);
  // Init is recorded with the word present in place of the key, and the loop at the end checks
  // that the key's first sixteen characters occur in no recorded argument.
  EventLogger::ProjectKey = "0123456789abcdef0123456789abcdef";
  EventLogger::IsRestart = true;
  EventLogger::Init();
  std::vector<std::string> names;
  for (const ServiceCall& call : services.Calls()) {
    // Joins the call name with its first argument, which is enough to check the order; chosen
    // values are checked by position afterwards.
    names.push_back(call.Call + (call.Arguments.empty() ? "" : ":" + call.Arguments[0]));
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "SetLogging:false", "Init:present", "SetUserPropertyString:Install Mode",
                       "SetUserPropertyString:Install Name", "SetUserPropertyString:Device Name",
                       "SetUserPropertyString:Device Model", "SetUserPropertyNumber:Device Memory",
                       "SetUserPropertyString:Processor Type", "SetUserPropertyString:Graphics Device Name",
                       "SetUserPropertyString:Graphics Device Vendor", "SetUserPropertyString:Graphics Device Version",
                       "SetUserPropertyString:Screen Size", "SetUserPropertyNumber:Screen density (DPI)",
                       "SetUserPropertyBoolean:IsRestart", "SetUserPropertyString:Internet Reachability",
                       "LogEvent:App Launch"}));
  // The positions follow the list above, counted from 0: 11 is the screen size, 13 the restart
  // flag and 15 the launch event.
  EXPECT_EQ(services.Calls()[11].Arguments[1], "1080 x 2340");
  EXPECT_EQ(services.Calls()[13].Arguments[1], "true");
  EXPECT_EQ(services.Calls()[15].Arguments[1], R"({"Restart":true})");
  for (const ServiceCall& call : services.Calls()) {
    for (const std::string& argument : call.Arguments) EXPECT_EQ(argument.find("0123456789abcdef"), std::string::npos);
  }
}

TEST_F(EventLoggerTest, NameConversions) {
  // Characters other than ASCII letters and digits are dropped, and so are digits before the first
  // letter: 2nd Try gives ndTry. Only the first letter is lowered, so ALL_CAPS gives aLLCAPS.
  const std::vector<std::pair<std::string, std::string>> camel{
      {"App Launch", "appLaunch"}, {"Level 2 Complete", "level2Complete"}, {"2nd Try", "ndTry"},
      {"ALL_CAPS", "aLLCAPS"},     {"caf\xC3\xA9 Bar", "cafBar"},            {"", ""}};
  for (const auto& [name, expected] : camel) EXPECT_EQ(EventLogger::toLowerCamelCase(name), expected) << name;
  EXPECT_EQ(EventLogger::toDeltaDnaEventName("Type"), "type");
  // The prefix is added for parameters, not for events, and after the case conversion: Type first
  // becomes type, which is reserved. The special-name function alone leaves Name unchanged,
  // because it compares exactly.
  EXPECT_EQ(EventLogger::toDeltaDnaParameterName("Type"), "zq_type");
  EXPECT_EQ(EventLogger::toDeltaDnaParameterName("Item Type"), "itemType");
  for (const char* reserved : {"name", "class", "level", "mode", "type", "source"}) {
    EXPECT_EQ(EventLogger::convertDeltaDnaSpecialParameterNames(reserved), std::string("zq_") + reserved);
  }
  EXPECT_EQ(EventLogger::convertDeltaDnaSpecialParameterNames("Name"), "Name");
  EXPECT_EQ(EventLogger::FirebaseHelper::NormalizeName("Wave-Start 2_x\xC3\xA9"), "WaveStart2_x");
  // From 101 characters the first 40 remain, so names that differ only after that point become the
  // same.
  EXPECT_EQ(EventLogger::FirebaseHelper::NormalizeName(std::string(100, 'a') + "b"), std::string(40, 'a'));
}

// The tracker on the engine clock with a stepped UTC clock, in a fresh data folder.
class GameTimeTest : public EventLoggerTest {
 protected:
  GameTimeTest() : m_device(Device::Facts(), FrameClock{0, 0.0f, 0.0f}) {
    // Captures the fixture, so the function may be called only while the fixture exists.
    EventLogger::UtcNowSeconds = [this] { return utc; };
  }

  // Moves both clocks in frames of 0.1 seconds and pumps the routine after each, so it sees time
  // pass gradually. Adding 0.5 rounds to the nearest frame count: 9 seconds give 90 frames.
  void Advance(float seconds) {
    for (int frame = 0, frames = static_cast<int>(seconds * 10.0f + 0.5f); frame < frames; ++frame) {
      *Device::Clock().RealtimeOverride += 0.1f;
      utc += 0.1;
      runner.Pump();
    }
  }
  // Formats each call as name=value, which requires two arguments in every recorded call. That
  // holds here because the tracker's reports are properties.
  std::vector<std::string> Reports() {
    std::vector<std::string> reports;
    for (const ServiceCall& call : services.Calls()) reports.push_back(call.Arguments[0] + "=" + call.Arguments[1]);
    return reports;
  }

  double utc = 1767225600.0;
  // Declared before the runner, so the runner and its routine are destroyed before the folder
  // goes.
  ScopedDataFolder folder;
  RoutineRunner runner;

 private:
  ScopedDeviceFacts m_device;
};

TEST_F(GameTimeTest, FirstStartSavesEveryTenSecondsAndReportsEveryMinute) {
  // The routine runs up to its first wait inside Start, so the key and the first two reports are
  // there before any pump.
  runner.Start(EventLogger::LogGameTime());
  Preferences& preferences = Preferences::Shared();
  EXPECT_TRUE(preferences.HasKey("GameTime"));
  // The time is stored as a float, which at this size moves in steps of 128, so the expected value
  // goes through the same cast.
  EXPECT_FLOAT_EQ(preferences.GetFloat("PlayerFirstOpenUtcTime"), static_cast<float>(utc));
  EXPECT_EQ(Reports(), (std::vector<std::string>{"First Session Time=0", "First Day Time=0"}));

  Advance(9.0f);
  EXPECT_FLOAT_EQ(preferences.GetFloat("GameTime"), 0.0f);
  Advance(3.0f);
  // Twelve seconds have passed in total. The save falls somewhere after the tenth second, so the
  // test accepts a range and not an exact value.
  EXPECT_GE(preferences.GetFloat("GameTime"), 10.0f);
  EXPECT_LT(preferences.GetFloat("GameTime"), 12.1f);
  EXPECT_EQ(services.Calls().size(), 2u);
  // Brings the total to 62 seconds, just past the minute, so exactly one more pair of reports
  // joins the two from the start.
  Advance(50.0f);
  ASSERT_EQ(services.Calls().size(), 4u);
  EXPECT_EQ(services.Calls()[2].Arguments[0], "First Session Time");
  EXPECT_GE(std::stof(services.Calls()[2].Arguments[1]), 60.0f);
  EXPECT_EQ(services.Calls()[3].Arguments[0], "First Day Time");
  EXPECT_EQ(runner.RunningCount(), 1u);
}

TEST_F(GameTimeTest, ALaterStartWithinTheDayReportsOnlyTheDayTime) {
  // A stored game time marks this as a later start, so the session report is left out while the
  // day report begins at the stored 100.
  Preferences::Shared().SetFloat("GameTime", 100.0f);
  Preferences::Shared().SetFloat("PlayerFirstOpenUtcTime", static_cast<float>(utc - 3600.0));
  runner.Start(EventLogger::LogGameTime());
  EXPECT_EQ(Reports(), (std::vector<std::string>{"First Day Time=100"}));
  Advance(64.0f);  // checked every 2 s
  ASSERT_EQ(services.Calls().size(), 2u);
  EXPECT_EQ(services.Calls()[1].Arguments[0], "First Day Time");
}

TEST_F(GameTimeTest, NothingAfterTheFirstDay) {
  Preferences::Shared().SetFloat("GameTime", 100.0f);
  // 90000 seconds is 25 hours, past the first day, so the routine ends within Start without
  // reporting or touching the saved time.
  Preferences::Shared().SetFloat("PlayerFirstOpenUtcTime", static_cast<float>(utc - 90000.0));
  runner.Start(EventLogger::LogGameTime());
  EXPECT_EQ(runner.RunningCount(), 0u);
  EXPECT_TRUE(services.Calls().empty());
  EXPECT_FLOAT_EQ(Preferences::Shared().GetFloat("GameTime"), 100.0f);
}

TEST_F(EventLoggerTest, TheObserverSeesReportsAlongsideTheServices) {
  std::vector<AnalyticsReport> reports;
  // The observer refers to a local vector, so it must not be called after the test has ended; the
  // reset below detaches it.
  EventLogger::SetSink([&reports](const AnalyticsReport& report) { reports.push_back(report); });
  EventLogger::LogLevelComplete("L2");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Type, AnalyticsReport::Kind::LevelComplete);
  // The observer is an addition and not a replacement: the attribution service still gets its
  // call.
  EXPECT_EQ(services.CallsTo("attribution").size(), 1u);
  EventLogger::ResetForTests();
  EventLogger::LogLevelComplete("L3");
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace VORN::Platform
