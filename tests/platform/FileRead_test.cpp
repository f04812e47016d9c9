#include "platform/files/FileRead.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {
namespace {

TEST(FileReadTest, ReadsWithinTheBoundAndRefusesEverythingElse) {
  ScopedDataFolder folder;
  folder.WriteFile("four.txt", "abcd");
  folder.WriteFile("empty.txt", "");
  std::filesystem::create_directory(folder.Path() / "sub");

  struct Case {
    const char* name;
    std::uintmax_t limit;
    FileReadError error;
    const char* contents;
  };
  const Case cases[] = {
      {"four.txt", 4, FileReadError::None, "abcd"},       // exactly at the bound
      {"four.txt", 3, FileReadError::TooLarge, ""},       // one byte over
      {"empty.txt", 0, FileReadError::None, ""},
      {"missing.txt", 100, FileReadError::NotARegularFile, ""},
      {"sub", 100, FileReadError::NotARegularFile, ""},   // a folder is not read
  };
  for (const Case& c : cases) {
    std::string contents = "stale";
    const FileReadResult read = ReadWholeFile(folder.Path() / c.name, c.limit, contents);
    EXPECT_EQ(read.error, c.error) << c.name << " limit " << c.limit;
    EXPECT_EQ(read.ok(), c.error == FileReadError::None) << c.name;
    EXPECT_EQ(contents, c.contents) << c.name << ": a failed read leaves nothing behind";
  }
}

}  // namespace
}  // namespace VORN::Platform
