/*
 * Covers the path of a log entry from the Log functions to the sink in force, and the escaping
 * that keeps one entry from posing as several. A CapturingLogSink takes over for as long as it
 * lives and collects entries in memory, so the innermost one receives them. LogText escapes and
 * shortens a text by itself, while the default sink is tested by pointing standard error at a
 * temporary file.
 */
#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace VORN::Platform {
namespace {

TEST(LogTest, CapturesEveryLevelInOrderWhileEnabled) {
  CapturingLogSink sink;
  Log::Info("one");
  Log::Warning("two");
  Log::Error("three");
  Log::Exception(std::runtime_error("four"));
  // An exception_ptr must yield the same what() text as an exception passed directly.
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
  // One entry shows two things: the inner sink did not pass "kept" on, and the outer one is in
  // force again after the block.
  EXPECT_EQ(outer.Entries().size(), 1u);
  EXPECT_EQ(outer.Entries()[0].message, "after");
}

TEST(LogText, EscapesEveryControlCharacterAndByteThatIsNotUtf8AndCutsAtACharacter) {
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"plain text, äöü 中文", "plain text, äöü 中文"},
      {"line\n[Error] FORGED", "line\\n[Error] FORGED"},
      {"cr\rtab\t", "cr\\rtab\\t"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"c1 \xc2\x9b", "c1 \\u009b"},
      {"bidi \xe2\x80\xae" "evil", "bidi \\u202eevil"},
      {"bad \xff\xfe utf8 \xc0\xaf \xed\xa0\x80", "bad \\xff\\xfe utf8 \\xc0\\xaf \\xed\\xa0\\x80"},
      {"cut \xe4\xb8\xad", "cut \xe4\xb8\xad"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogText(c.text), c.logged) << c.logged;
  // Cut at a character, never inside one or inside an escape.
  EXPECT_EQ(LogText("abcdef", 4), "abcd...");
  // The text is 2 + 3 bytes long. A limit of 4 falls inside the last character, so the cut moves
  // back to 2.
  EXPECT_EQ(LogText("ab\xe4\xb8\xad", 4), "ab...");
  // The newline becomes two characters, which would make 4 with "ab". The limit of 3 therefore
  // leaves the escape out whole.
  EXPECT_EQ(LogText("ab\ncd", 3), "ab...");
  // 256 characters kept plus the three dots make 259.
  EXPECT_EQ(LogText(std::string(100000, 'x'), 256).size(), 259u);
}

TEST(LogText, TheDefaultSinkWritesOneRecordALineWithItsContinuationsIndented) {
  // Standard error into a file for the length of the write.
  char path[] = "/tmp/vorn_log_test_XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  // Flushed before the switch, so that text already buffered goes to the real standard error and
  // not into the file.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  Log::DefaultSink().Write(LogLevel::Info, "Res Download Url:https://a\n[Error] FORGED\x1b[31m");
  // Must come before the descriptor is put back, or buffered output would miss the file.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string written(256, '\0');
  // Reads from offset 0 explicitly: the duplicated descriptors share one file position, which the
  // write has left at the end.
  written.resize(static_cast<std::size_t>(pread(file, written.data(), written.size(), 0)));
  close(file);
  std::remove(path);
  // Unlike LogText, the sink keeps the line break, but the four spaces stop the forged "[Error]"
  // from standing at the start of a line.
  EXPECT_EQ(written, "[Info] Res Download Url:https://a\n    [Error] FORGED\\x1b[31m\n");
}

}  // namespace
}  // namespace VORN::Platform
