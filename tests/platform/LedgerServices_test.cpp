/*
 * Runs service calls through a ledger kept in a database file, then reads the file back to check
 * what was stored and in what order. Calls reach the ledger through the process-wide
 * ServiceFacades, either directly or by way of EventLogger, and a scoped object installs the
 * ledger's facades and puts the former ones back. Because that state is shared, the tests reset it
 * or confine it to a block. Reading goes by file path alone, so it also works once the writing
 * ledger is gone.
 */
#include "platform/services/LedgerServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/analytics/EventLogger.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {
namespace {

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LedgerServices, WritesEveryCallInOrderWithoutKeys) {
  ScopedDataFolder folder;
  const std::filesystem::path file = folder.Path() / "services_ledger.db";
  {
    // Declared before the scoped facades and so destroyed after them: the former facades are back
    // while the ledger still exists.
    LedgerServices ledger;
    ASSERT_TRUE(ledger.IsOpen());
    ScopedServiceFacades installed(ledger.Facades());
    EventLogger::ResetForTests();
    EventLogger::ProjectKey = "feedfacefeedfacefeedfacefeedface";
    ServiceFacades::Current().Attribution->Start("kdevkeysecret42");
    ServiceFacades::Current().InstallTracker->Start("guid-secret-77");
    ServiceFacades::Current().Social->Init();
    EventLogger::Init();
    // The quote would end a string literal if the name were pasted into an SQL statement. The rows
    // below must give it back unchanged.
    EventLogger::LogLevelComplete("L1'); DROP TABLE calls; --");
    ServiceFacades::Current().Crash->SetCustomKey("build", "37");
    EventLogger::ResetForTests();
  }
  const std::vector<ServiceCall> rows = LedgerServices::Read(file);
  // Fatal on failure, because the indexes below would run outside a shorter vector.
  ASSERT_GE(rows.size(), 8u);
  // A key or id is recorded as the word "present", which shows that one was given without storing
  // it.
  EXPECT_EQ(rows[0], (ServiceCall{"attribution", "Start", {"present"}}));
  EXPECT_EQ(rows[1], (ServiceCall{"install", "Start", {"present"}}));
  EXPECT_EQ(rows[2], (ServiceCall{"social", "Init", {}}));
  EXPECT_EQ(rows[4], (ServiceCall{"analytics", "Init", {"present"}}));
  // Counted from the end, so the number of rows that Init adds before this one does not matter.
  EXPECT_EQ(rows[rows.size() - 4], (ServiceCall{"social", "LogAppEvent",
                                                {"fb_mobile_level_achieved", "1", R"({"fb_description":"L1'); DROP TABLE calls; --"})"}}));
  EXPECT_EQ(rows[rows.size() - 3], (ServiceCall{"attribution", "SendEvent", {"Level Complete", "L1'); DROP TABLE calls; --"}}));
  EXPECT_EQ(rows.back(), (ServiceCall{"crash", "SetCustomKey", {"build", "37"}}));
  // Searches the raw file as well as the rows, since a key could be left in bytes that Read does
  // not return.
  const std::string bytes = FileBytes(file);
  for (const char* secret : {"feedface", "kdevkeysecret42", "guid-secret-77"}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  }
  // Reopening appends after the rows already there.
  {
    LedgerServices again(file);
    again.Facades().Analytics->LogRevenue(1.5);
  }
  EXPECT_EQ(LedgerServices::Read(file).back(), (ServiceCall{"analytics", "LogRevenue", {"1.5"}}));
}

TEST(LedgerServices, AnUnusableLedgerCostsOnlyTheCalls) {
  ScopedDataFolder folder;
  folder.WriteFile("not_a_database", "this is not SQLite, just text that fills a page or so");
  LedgerServices broken(folder.Path() / "not_a_database");
  broken.Facades().Analytics->LogRevenue(2.0);  // no throw
  EXPECT_FALSE(broken.IsOpen());
  EXPECT_TRUE(LedgerServices::Read(folder.Path() / "missing.db").empty());
  EXPECT_TRUE(LedgerServices::Read(folder.Path() / "not_a_database").empty());
}

TEST(ServiceFacades, StartAsNoOpsAndRestore) {
  ServiceFacades::ResetForTests();
  const ServiceFacades defaults = ServiceFacades::Current();
  EXPECT_FALSE(defaults.Social->IsInitialized());
  {
    RecordingServices recording;
    ScopedServiceFacades installed(recording.Facades());
    // Compares pointers: the facade must be another object, not the same one with changed
    // behaviour.
    EXPECT_NE(ServiceFacades::Current().Analytics, defaults.Analytics);
    ServiceFacades::Current().Social->Init();
    EXPECT_TRUE(ServiceFacades::Current().Social->IsInitialized());
    ServiceFacades::Current().Crash->SetUserId("u");
    ServiceFacades::Current().Analytics->SetUserId("u");
    EXPECT_EQ(recording.Calls(), (std::vector<ServiceCall>{
                                     {"social", "Init", {}}, {"crash", "SetUserId", {"u"}}, {"analytics", "SetUserId", {"u"}}}));
  }
  EXPECT_EQ(ServiceFacades::Current().Analytics, defaults.Analytics);
}

}  // namespace
}  // namespace VORN::Platform
