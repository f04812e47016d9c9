/*
 * Checks a key-value store kept in a JSON file, and the folder lookup beneath it. Each write or
 * delete reaches the file without a separate save call, which the tests prove by opening a second
 * Preferences on the same path. Preferences::Shared() works on the data folder in force, and
 * ScopedDataFolder switches that folder for the length of a test or block. Damaged files, numbers
 * out of range and text that is not UTF-8 must cost no more than the values concerned.
 */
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
  // A key holds one value of one kind, so this removes the integer: GetInt below falls back to its
  // default of 9.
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
  // A fresh store reads the file again, so this shows that the deletion was written and not just
  // made in memory.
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
  // Reads 1 and not 2: the write inside the block went to the second folder, and the first
  // folder's value is found again once that block ends.
  EXPECT_EQ(Preferences::Shared().GetInt("k"), 1);
}

TEST(PreferencesTest, AnUnreadableFileGivesAnEmptyStoreAndAWarning) {
  ScopedDataFolder folder;
  // The first is not JSON at all. The other two parse, but their root is not an object.
  for (const char* content : {"{not json", "[1, 2]", "\"text\""}) {
    folder.WriteFile("preferences.json", content);
    // Created anew in each round, so the count of one warning applies to this content alone.
    CapturingLogSink log;
    Preferences prefs(folder.Path() / "preferences.json");
    EXPECT_FALSE(prefs.HasKey("anything"));
    EXPECT_EQ(log.Messages(LogLevel::Warning).size(), 1u) << content;
    prefs.SetInt("fresh", 5);  // the next write replaces the file
    EXPECT_EQ(Preferences(folder.Path() / "preferences.json").GetInt("fresh"), 5);
  }
  // Values of kinds the store never writes, and integers beyond 32 bits, are skipped.
  // Numbers beyond the unsigned or signed 64-bit range must not wrap into range either.
  folder.WriteFile("preferences.json",
                   R"({"a": [1], "b": 5000000000, "c": 4, "d": null, "e": 18446744073709551615,)"
                   R"( "f": 18446744071562067968, "g": 2147483648, "h": -2147483648, "i": 2147483647,)"
                   R"( "j": 1e300, "k": -3.5e38, "l": 3.4e38})");
  // One bad entry does not empty the store: "c", "h", "i" and "l" are still read from the same
  // file.
  Preferences prefs(folder.Path() / "preferences.json");
  EXPECT_FALSE(prefs.HasKey("a"));
  EXPECT_FALSE(prefs.HasKey("b"));
  EXPECT_EQ(prefs.GetInt("c"), 4);
  // The defaults of 77 and 7 differ from anything in the file, so getting them back means that the
  // entry was skipped.
  EXPECT_EQ(prefs.GetInt("e", 77), 77);  // would wrap to -1
  EXPECT_EQ(prefs.GetInt("f", 77), 77);  // 2^64 - 2^31 would wrap to INT32_MIN
  // 2147483648 is one more than the largest 32-bit integer, while "i" holds that largest value and
  // is kept.
  EXPECT_EQ(prefs.GetInt("g", 77), 77);
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would not give
  // an int constant.
  EXPECT_EQ(prefs.GetInt("h"), -2147483647 - 1);
  EXPECT_EQ(prefs.GetInt("i"), 2147483647);
  EXPECT_EQ(prefs.GetFloat("j", 7.0f), 7.0f);  // beyond the float range
  EXPECT_EQ(prefs.GetFloat("k", 7.0f), 7.0f);
  // Just inside the float range, which ends near 3.403e38, whereas the 3.5e38 of "k" lies outside
  // it on the negative side.
  EXPECT_EQ(prefs.GetFloat("l"), 3.4e38f);
}

TEST(PreferencesTest, TextThatIsNotUtf8IsRepairedAndNeverStopsTheSaving) {
  const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // An empty expected text means that only the presence of U+FFFD is checked, because the number
  // of replacements for one bad sequence is left open.
  const Case cases[] = {
      {"Latin-1", "Fran\xE7" "ais", "Fran" + replacement + "ais"},
      {"cut short at the end", "abc\xE2\x82", "abc" + replacement},
      {"lone continuation byte", "\x80", replacement},
      {"surrogate", "x\xED\xA0\x80y", ""},  // repaired, however many U+FFFD it takes
      {"overlong", "\xC0\xAF", ""},
      {"well-formed stays as is", "Fran\xC3\xA7" "ais \xF0\x9F\x98\x80", "Fran\xC3\xA7" "ais \xF0\x9F\x98\x80"},
  };
  ScopedDataFolder folder;
  const std::filesystem::path file = folder.Path() / "preferences.json";
  Preferences prefs(file);
  for (const Case& c : cases) {
    // The byte 0xE9 followed by a dot is not valid UTF-8, so the key needs repair as well as the
    // text. The case name at the end keeps the keys distinct.
    const std::string key = std::string("VivideUtil.DebugFlag.caf\xE9.") + c.name;
    EXPECT_NO_THROW(prefs.SetString("text." + std::string(c.name), c.text)) << c.name;
    EXPECT_NO_THROW(prefs.SetInt(key, 1)) << c.name;
    const std::string inMemory = prefs.GetString("text." + std::string(c.name));
    if (c.expected.empty()) {
      EXPECT_NE(inMemory.find(replacement), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(inMemory, c.expected) << c.name;
    }
    EXPECT_EQ(prefs.GetInt(key), 1) << c.name;  // the raw key still finds its value
    EXPECT_TRUE(prefs.HasKey(key)) << c.name;

    // Reloaded in every round, so a text that stopped the saving would show up at its own case.
    Preferences reloaded(file);
    EXPECT_EQ(reloaded.GetString("text." + std::string(c.name)), inMemory) << c.name;
    EXPECT_EQ(reloaded.GetInt(key), 1) << c.name;
  }
  // Writes after the bad texts still reach the file, and a bad key can be deleted by its raw form.
  prefs.SetInt("after", 3);
  prefs.DeleteKey("VivideUtil.DebugFlag.caf\xE9.Latin-1");
  Preferences reloaded(file);
  EXPECT_EQ(reloaded.GetInt("after"), 3);
  EXPECT_FALSE(reloaded.HasKey("VivideUtil.DebugFlag.caf\xE9.Latin-1"));
  // Shares the bad byte with the deleted key and differs only after it, so deleting by raw form
  // must hit one key and leave the others.
  EXPECT_TRUE(reloaded.HasKey("VivideUtil.DebugFlag.caf\xE9.overlong"));
}

TEST(PersistentDataTest, OnlyPlainNamesAreLookedUpInsideTheFolder) {
  ScopedDataFolder folder;
  folder.WriteFile("enable_pause.txt");
  // This file really exists beside the folder, so "../outside_marker.txt" is refused for its form
  // and not because nothing is there.
  std::ofstream(folder.Path().parent_path() / "outside_marker.txt") << "x";
  EXPECT_TRUE(PersistentData::FileExists("enable_pause.txt"));
  EXPECT_FALSE(PersistentData::FileExists("enable_other.txt"));
  for (const char* name : {"", ".", "..", "../outside_marker.txt", "a/b.txt", "a\\b.txt", "/etc/passwd"}) {
    EXPECT_FALSE(PersistentData::IsPlainFileName(name)) << name;
    EXPECT_FALSE(PersistentData::FilePath(name).has_value()) << name;
    EXPECT_FALSE(PersistentData::FileExists(name)) << name;
  }
  // It lies outside the scoped folder, so the test removes it by hand.
  std::filesystem::remove(folder.Path().parent_path() / "outside_marker.txt");

  // With a folder that does not exist, a lookup answers false, even for the name found a moment
  // ago.
  PersistentData::SetFolder(folder.Path() / "missing");
  EXPECT_FALSE(PersistentData::FileExists("enable_pause.txt"));
  // Puts the scoped folder back before its owner is destroyed at the end of the test.
  PersistentData::SetFolder(folder.Path());
}

}  // namespace
}  // namespace VORN::Platform
