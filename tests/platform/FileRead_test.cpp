#include "platform/files/FileRead.h"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {
namespace {

TEST(FileReadTest, ReadsWithinTheBoundAndRefusesEverythingElse) {
  ScopedDataFolder folder;
  folder.WriteFile("four.txt", "abcd");
  folder.WriteFile("empty.txt", "");
  std::filesystem::create_directory(folder.Path() / "sub");
  std::filesystem::create_symlink(folder.Path() / "four.txt", folder.Path() / "link.txt");
  ASSERT_EQ(::mkfifo((folder.Path() / "pipe").c_str(), 0600), 0);

  struct Case {
    std::filesystem::path path;
    std::uintmax_t limit;
    FileReadError error;
    const char* contents;
  };
  const Case cases[] = {
      {folder.Path() / "four.txt", 4, FileReadError::None, "abcd"},   // exactly at the bound
      {folder.Path() / "four.txt", 3, FileReadError::TooLarge, ""},   // one byte over
      {folder.Path() / "empty.txt", 0, FileReadError::None, ""},
      {folder.Path() / "link.txt", 4, FileReadError::None, "abcd"},   // a link reads as its target
      {folder.Path() / "missing.txt", 100, FileReadError::NotARegularFile, ""},
      {folder.Path() / "sub", 100, FileReadError::NotARegularFile, ""},   // a folder is not read
      {folder.Path() / "pipe", 100, FileReadError::NotARegularFile, ""},  // refused without waiting for a writer
      {folder.Path() / "four.txt" / "x", 100, FileReadError::NotARegularFile, ""},
      // Reports a size of 0 but holds more: the bound holds for the bytes read, not the size.
      {"/proc/self/status", 16, FileReadError::TooLarge, ""},
  };
  for (const Case& c : cases) {
    if (c.path.string().starts_with("/proc/") && !std::filesystem::exists(c.path)) continue;
    std::string contents = "stale";
    const FileReadResult read = ReadWholeFile(c.path, c.limit, contents);
    EXPECT_EQ(read.error, c.error) << c.path << " limit " << c.limit;
    EXPECT_EQ(read.ok(), c.error == FileReadError::None) << c.path;
    EXPECT_EQ(contents, c.contents) << c.path << ": a failed read leaves nothing behind";
  }
}

// A file below a root is reached only through real folders: a link anywhere below the root,
// to a file or a folder, inside the root or out of it, is refused, and so is a name that climbs
// out; the root itself may be a link (the user named it).
TEST(FileReadTest, BelowARootNoLinkIsFollowed) {
  ScopedDataFolder folder;
  const std::filesystem::path root = folder.Path() / "level";
  std::filesystem::create_directories(root / "Assets" / "Images");
  std::ofstream(root / "UI.xml") << "<UI/>";
  std::ofstream(root / "Assets" / "Images" / "a.png") << "png";
  folder.WriteFile("secret.txt", "PROBE_TOKEN=probe-value-123");
  std::filesystem::create_symlink(folder.Path() / "secret.txt", root / "Trigger.lua.txt");
  std::filesystem::create_symlink(root / "UI.xml", root / "Inner.xml");  // stays inside, still refused
  std::filesystem::create_symlink("/proc/self/environ", root / "Environ.xml");
  std::filesystem::create_symlink(folder.Path(), root / "Assets" / "Sounds");  // a folder link out
  std::filesystem::create_symlink(root, folder.Path() / "linked-level");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  struct Case {
    std::filesystem::path root;
    std::filesystem::path relative;
    FileReadError error;
    const char* contents;
  };
  const Case cases[] = {
      {root, "UI.xml", FileReadError::None, "<UI/>"},
      {root, "Assets/Images/a.png", FileReadError::None, "png"},
      {root, "./Assets//Images/a.png", FileReadError::None, "png"},
      {folder.Path() / "linked-level", "UI.xml", FileReadError::None, "<UI/>"},
      {root, "Trigger.lua.txt", FileReadError::Link, ""},
      {root, "Inner.xml", FileReadError::Link, ""},
      {root, "Environ.xml", FileReadError::Link, ""},
      {root, "Assets/Sounds/secret.txt", FileReadError::Link, ""},
      {root, "../secret.txt", FileReadError::OutsideRoot, ""},
      {root, "Assets/../../secret.txt", FileReadError::OutsideRoot, ""},
      {root, folder.Path() / "secret.txt", FileReadError::OutsideRoot, ""},
      {root, "missing.xml", FileReadError::NotARegularFile, ""},
      {root, "Assets", FileReadError::NotARegularFile, ""},
      {root, "UI.xml/x", FileReadError::NotARegularFile, ""},
      {root, "pipe", FileReadError::NotARegularFile, ""},
      {root, "", FileReadError::NotARegularFile, ""},
  };
  for (const Case& c : cases) {
    std::string contents = "stale";
    const FileReadResult read = ReadWholeFileBelow(c.root, c.relative, 100, contents);
    EXPECT_EQ(read.error, c.error) << c.relative;
    EXPECT_EQ(contents, c.contents) << c.relative;
  }
  std::string contents;
  EXPECT_EQ(ReadWholeFileBelow(root, "UI.xml", 4, contents).error, FileReadError::TooLarge);
  EXPECT_EQ(DescribeFileReadError({FileReadError::Link, {}}), "a symbolic link, which is not followed");
}

// Another process appending while the file is read: whatever moment the read sees, it never
// holds more than the bound, and what it returns is either the whole file or nothing.
TEST(FileReadTest, FileThatGrowsWhileReadStaysBounded) {
  ScopedDataFolder folder;
  const std::filesystem::path path = folder.Path() / "growing.json";
  folder.WriteFile("growing.json", "{");
  constexpr std::uintmax_t kLimit = 64 * 1024;
  constexpr std::uintmax_t kWriterCap = 16 * 1024 * 1024;  // the writer stops here in any case
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const std::string chunk(4096, ' ');
    for (std::uintmax_t written = 0; !stop && written < kWriterCap; written += chunk.size()) out << chunk << std::flush;
  });
  // Reads until the file is refused, which it is at the latest once the writer reaches its cap.
  for (bool refused = false; !refused;) {
    std::string contents;
    const FileReadResult read = ReadWholeFile(path, kLimit, contents);
    ASSERT_TRUE(read.error == FileReadError::None || read.error == FileReadError::TooLarge);
    EXPECT_LE(contents.size(), kLimit);
    if (read.ok()) {
      EXPECT_EQ(contents.front(), '{');
    }
    refused = read.error == FileReadError::TooLarge;
  }
  stop = true;
  writer.join();
}

}  // namespace
}  // namespace VORN::Platform
