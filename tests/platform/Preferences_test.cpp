#include "platform/prefs/Preferences.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {
namespace {

TEST(PreferencesTest, KindsAreKeptApartAndSurviveAReload) {
  ScopedDataFolder folder;
  Preferences& prefs = Preferences::Shared();
  prefs.SetInt("count", -7);
  prefs.SetFloat("scale", 0.1f);
  prefs.SetString("language", "Deutsch \"quoted\"");
  prefs.SetInt("replaced", 1);
  prefs.SetString("replaced", "text");

  EXPECT_EQ(prefs.GetInt("count"), -7);
  EXPECT_EQ(prefs.GetFloat("count", 2.5f), 2.5f);  // another kind reads as the default
  EXPECT_EQ(prefs.GetInt("replaced", 9), 9);
  EXPECT_EQ(prefs.GetInt("missing", 3), 3);
  EXPECT_FALSE(prefs.HasKey("missing"));

  Preferences reloaded(folder.Path() / "preferences.json");
  EXPECT_EQ(reloaded.GetInt("count"), -7);
  EXPECT_EQ(reloaded.GetFloat("scale"), 0.1f);
  EXPECT_EQ(reloaded.GetString("language"), "Deutsch \"quoted\"");
  EXPECT_EQ(reloaded.GetString("replaced"), "text");

  reloaded.DeleteKey("count");
  EXPECT_FALSE(Preferences(folder.Path() / "preferences.json").HasKey("count"));
}

TEST(PreferencesTest, SharedStoreFollowsTheDataFolder) {
  ScopedDataFolder first;
  Preferences::Shared().SetInt("k", 1);
  {
    ScopedDataFolder second;
    EXPECT_FALSE(Preferences::Shared().HasKey("k"));
    Preferences::Shared().SetInt("k", 2);
  }
  EXPECT_EQ(Preferences::Shared().GetInt("k"), 1);
}

TEST(PreferencesTest, AnUnreadableFileGivesAnEmptyStoreAndAWarning) {
  ScopedDataFolder folder;
  for (const char* content : {"{not json", "[1, 2]", "\"text\""}) {
    folder.WriteFile("preferences.json", content);
    CapturingLogSink log;
    Preferences prefs(folder.Path() / "preferences.json");
    EXPECT_FALSE(prefs.HasKey("anything"));
    EXPECT_EQ(log.Messages(LogLevel::Warning).size(), 1u) << content;
    prefs.SetInt("fresh", 5);  // the next write replaces the file
    EXPECT_EQ(Preferences(folder.Path() / "preferences.json").GetInt("fresh"), 5);
  }
  // Values of kinds the store never writes, and integers beyond 32 bits, are skipped.
  folder.WriteFile("preferences.json", R"({"a": [1], "b": 5000000000, "c": 4, "d": null})");
  Preferences prefs(folder.Path() / "preferences.json");
  EXPECT_FALSE(prefs.HasKey("a"));
  EXPECT_FALSE(prefs.HasKey("b"));
  EXPECT_EQ(prefs.GetInt("c"), 4);
}

TEST(PersistentDataTest, OnlyPlainNamesAreLookedUpInsideTheFolder) {
  ScopedDataFolder folder;
  folder.WriteFile("enable_pause.txt");
  std::ofstream(folder.Path().parent_path() / "outside_marker.txt") << "x";
  EXPECT_TRUE(PersistentData::FileExists("enable_pause.txt"));
  EXPECT_FALSE(PersistentData::FileExists("enable_other.txt"));
  for (const char* name : {"", ".", "..", "../outside_marker.txt", "a/b.txt", "a\\b.txt", "/etc/passwd"}) {
    EXPECT_FALSE(PersistentData::IsPlainFileName(name)) << name;
    EXPECT_FALSE(PersistentData::FilePath(name).has_value()) << name;
    EXPECT_FALSE(PersistentData::FileExists(name)) << name;
  }
  std::filesystem::remove(folder.Path().parent_path() / "outside_marker.txt");

  PersistentData::SetFolder(folder.Path() / "missing");
  EXPECT_FALSE(PersistentData::FileExists("enable_pause.txt"));
  PersistentData::SetFolder(folder.Path());
}

}  // namespace
}  // namespace VORN::Platform
