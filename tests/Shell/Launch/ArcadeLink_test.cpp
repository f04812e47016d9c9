// The arcade map link as a player's launcher hands it over, and as an attacker might.

#include "Shell/Launch/ArcadeLink.h"

#include <gtest/gtest.h>

#include "platform/log/Log.h"

namespace VORN::BrackMoor {
namespace {

// Each row gives a link and the fields it must yield. A row without an id means that the whole
// link is refused, so its name and token are not compared.
TEST(ArcadeLink, ReadsTheQueryAsLinksAreWritten) {
  struct Case {
    const char* link;
    std::optional<std::int32_t> id;
    std::optional<std::string> name;
    std::optional<std::string> token;
  };
  // In the fourth row `%2012%20` decodes to " 12 ", and the spaces are then dropped. 2147483648 is
  // one above the 32-bit maximum and is refused, not clamped; 12.9 is not cut to 12, and only one
  // sign is accepted.
  const Case cases[] = {
      {"vorn://play?id=12&name=Moor&token=abc", 12, "Moor", "abc"},
      {"vorn://play?ID=12&Name=Moor", 12, "Moor", std::nullopt},                  // keys ignore case
      {"vorn://play?id=7&id=8&name=a&name=b", 7, "a", std::nullopt},             // the first counts
      {"vorn://play?id=%2012%20&name=Brack%20Moor+2", 12, "Brack Moor+2", std::nullopt},  // "+" stays
      {"vorn://play?id=-5", -5, std::nullopt, std::nullopt},
      {"vorn://play?id=+5", 5, std::nullopt, std::nullopt},
      {"vorn://play?&&id=3&=x&a==b&name", 3, std::nullopt, std::nullopt},       // odd pairs ignored
      {"vorn://play?id=3?name=after-second-question-mark", 3, std::nullopt, std::nullopt},
      {"vorn://play?id=1&name=%E2%82%AC", 1, "\u20ac", std::nullopt},
      {"vorn://play?id=1&name=%FF%FE", 1, "%FF%FE", std::nullopt},               // not UTF-8: as written
      {"vorn://play?id=1&name=%zz%4", 1, "%zz%4", std::nullopt},                  // malformed escapes stay
      {"vorn://play?id=12.9", std::nullopt, std::nullopt, std::nullopt},
      {"vorn://play?id=2147483648", std::nullopt, std::nullopt, std::nullopt},
      {"vorn://play?id=+-5", std::nullopt, std::nullopt, std::nullopt},
      {"vorn://play?id=", std::nullopt, std::nullopt, std::nullopt},
      {"vorn://play?name=x", std::nullopt, std::nullopt, std::nullopt},
      {"vorn://play", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ArcadeLink> link = ParseArcadeLink(c.link);
    // This has to end the test on a mismatch, since `*c.id` below may be read only when both sides
    // have a value.
    ASSERT_EQ(link.has_value(), c.id.has_value()) << c.link;
    if (!link) continue;
    EXPECT_EQ(link->Id, *c.id) << c.link;
    EXPECT_EQ(link->Name, c.name) << c.link;
    EXPECT_EQ(link->Token, c.token) << c.link;
  }
}

TEST(ArcadeLink, TheFirstUsableLinkWinsAndTheErrorLineHidesTheToken) {
  // The sink must exist before the search runs, or the error line would be missed.
  Platform::CapturingLogSink log;
  const std::optional<ArcadeLink> link =
      FirstArcadeLink({"--windowed", "vorn://play?id=bad&TOKEN=s3cret&name=x", "other", "vorn://play?id=9&token=t2"});
  ASSERT_TRUE(link);
  EXPECT_EQ(link->Id, 9);
  EXPECT_EQ(link->Token, "t2");
  const std::vector<std::string> errors = log.Messages(Platform::LogLevel::Error);
  // Arguments without the scheme are skipped without a word, so only the link with the bad id logs
  // a line. The key keeps its spelling and the pairs around it stay readable.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Cannot parse id in vorn://play?id=bad&TOKEN=***&name=x");
  EXPECT_FALSE(FirstArcadeLink({"play?id=3", "--id=4"}));  // no argument with the scheme
  // Each token pair is masked, not just the first one that parsing would use. An empty value gets
  // the same three stars.
  EXPECT_EQ(MaskArcadeToken("vorn://p?token=a&token=b"), "vorn://p?token=***&token=***");
  EXPECT_EQ(MaskArcadeToken("vorn://p?x=1&token="), "vorn://p?x=1&token=***");
}

}  // namespace
}  // namespace VORN::BrackMoor
