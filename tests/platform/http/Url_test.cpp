// Addresses as the transports read them, and where a credential may travel: a table of
// spellings, since the rule must hold however an address is written.
#include "platform/http/Url.h"

#include <gtest/gtest.h>

#include <string>

namespace VORN::Platform::Http {
namespace {

TEST(Url, ReadsTheSchemeInAnyCaseTheHostAfterTheUserPartAndRefusesWhatCouldReadTwoWays) {
  struct Case {
    std::string text;
    bool parses;
    std::string scheme, host;
    // Zero can stand for "no port" because the table also requires an explicit port 0 to be
    // refused.
    int port;  // 0: none
    bool user;
  };
  const Case cases[] = {
      {"https://game.example/api", true, "https", "game.example", 0, false},
      {"HTTP://Game.Example:8080/x?y#z", true, "http", "game.example", 8080, false},
      {"http://127.0.0.1:1@game.example/", true, "http", "game.example", 0, true},
      {"http://user:pw@127.0.0.1:9/", true, "http", "127.0.0.1", 9, true},
      {"http://[::1]:8080/", true, "http", "::1", 8080, false},
      {"http://game.example", true, "http", "game.example", 0, false},
      {"ftp://game.example/", false, "", "", 0, false},
      {"http:/game.example/", false, "", "", 0, false},
      {"http:///path", false, "", "", 0, false},
      {"http://game.example:0/", false, "", "", 0, false},
      {"http://game.example:65536/", false, "", "", 0, false},
      {"http://game.example:/", false, "", "", 0, false},
      {"http://[::1/", false, "", "", 0, false},
      {"http://[game.example]/", false, "", "", 0, false},
      {"http://game.example\n/x", false, "", "", 0, false},
      {"http://game example/", false, "", "", 0, false},
      {"http://127.0.0.1\\@game.example/", false, "", "", 0, false},
      {"http://g\xc3\xa4me.example/", false, "", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Url> url = ParseUrl(c.text);
    ASSERT_EQ(url.has_value(), c.parses);
    // After the assertion above, an empty result here means a row that was meant to be refused, so
    // there are no parts to compare.
    if (!url) continue;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port.value_or(0), c.port);
    EXPECT_EQ(url->userInfo.has_value(), c.user);
  }
  // The prefix adds nine bytes to MaxUrlBytes, so the address is over the limit whatever its
  // value.
  EXPECT_EQ(ParseUrl("http://h/" + std::string(MaxUrlBytes, 'a')), std::nullopt);
}

TEST(Url, OnlyLoopbackAddressesCountAsLoopback) {
  for (const char* host : {"127.0.0.1", "127.255.255.254", "127.1.2.3", "::1", "0:0:0:0:0:0:0:1", "0::1"})
    EXPECT_TRUE(IsLoopbackAddress(host)) << host;
  for (const char* host : {"localhost", "127.1", "127.0.0.1.example", "127.0.0.01", "0177.0.0.1", "0x7f.0.0.1",
                           "128.0.0.1", "127.0.0.256", "127..0.1", "127.0.0.1.", "::ffff:127.0.0.1", "::2", ""})
    EXPECT_FALSE(IsLoopbackAddress(host)) << host;
}

TEST(Url, ACredentialTravelsOverTlsOrToLoopbackOrInADevelopmentBuild) {
  struct Case {
    std::string url;
    bool release, development;
  };
  const Case cases[] = {
      {"https://game.example/", true, true},
      {"HTTPS://game.example/", true, true},
      {"https://user@game.example/", true, true},
      {"http://127.0.0.1:8080/", true, true},
      {"hTTp://127.0.0.1/", true, true},
      {"http://[::1]/", true, true},
      {"http://game.example/", false, true},
      {"HTTP://game.example/", false, true},
      {"Http://192.0.2.2/", false, true},
      {"http://127.0.0.1:1@game.example/", false, true},
      {"http://user@127.0.0.1/", false, true},
      {"http://127.game.example/", false, true},
      {"http://localhost/", false, true},
      {"not an address", false, false},
      {"ftp://127.0.0.1/", false, false},
  };
  for (const Case& c : cases) {
    // The second argument is the development switch, so each address is asked about once per
    // column.
    EXPECT_EQ(MayCarryCredential(c.url, false), c.release) << c.url;
    EXPECT_EQ(MayCarryCredential(c.url, true), c.development) << c.url;
  }
  // This check takes no build switch; the four answers agree with the release column above.
  EXPECT_TRUE(IsHttpsOrLoopback("https://game.example/"));
  EXPECT_TRUE(IsHttpsOrLoopback("HTTP://127.0.0.1:9/"));
  EXPECT_FALSE(IsHttpsOrLoopback("http://127.0.0.1:1@game.example/"));
  EXPECT_FALSE(IsHttpsOrLoopback("http://localhost/"));
}

}  // namespace
}  // namespace VORN::Platform::Http
