/*
 * Checks how deployment settings are read from a JSON file and how the file to read is chosen. The
 * fixture gives a test a fresh folder, which serves both as the place its JSON is written and as
 * the data folder handed to Resolve. Load turns one file into settings or throws a
 * DeploymentError, and the error tests look for parts of its message. Resolve sits on top: a file
 * named by the caller comes first, then deployment.json in the data folder, and development builds
 * fill the addresses still unset with loopback defaults.
 */
#include "platform/deployment/Deployment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace VORN::Platform {
namespace {

// The folder is named after the running test, so tests of this fixture do not see each other's
// files.
class DeploymentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() /
               ("vorn_deployment_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted run may have left; a stale deployment.json would change what
    // Resolve finds.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // Writing again under the same name replaces the earlier file, which the tests rely on to try
  // many texts in turn. The default name is the one Resolve looks for in the data folder. The
  // stream is closed before the path is returned, so the file can be loaded at once.
  std::filesystem::path Write(const std::string& text, const std::string& name = "deployment.json") {
    const auto path = m_folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The message of the error that loading `text` raises; empty when it loads.
  std::string ErrorOf(const std::string& text) {
    // Other exception types are not caught here and fail the test, so a parser error leaking out
    // of Load would be noticed. An empty result makes a search for an expected message fail too.
    try {
      Deployment::Load(Write(text));
    } catch (const DeploymentError& error) {
      return error.what();
    }
    return {};
  }

  std::filesystem::path m_folder;
};

// Has the form both public key settings require, 64 lowercase hex digits; the tests just compare
// it as text.
constexpr const char* PublicKey = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

TEST_F(DeploymentTest, ReadsEveryKeyAndIgnoresUnknownOnes) {
  // The raw string is closed and reopened around PublicKey to splice it in. The last two keys are
  // the unknown ones, and port_hint is a number, so the rule that values are strings does not
  // reach keys the loader does not know.
  const auto file = Write(std::string(R"({
    "game_server_url": "https://127.0.0.1:40001",
    "content_url": "https://127.0.0.1:40002/content",
    "diagnostics_url": "http://127.0.0.1:40003",
    "ca_certificate": "certs/ca.pem", "store_receipt_key": "store.pem",
    "content_public_key": ")") + PublicKey + R"(",
    "file_key": "fk", "package_key": "pk", "analytics_project_key": "ak",
    "services": {"attribution": "a1", "social": "s1"},
    "content_platform_url": "https://127.0.0.1:40004", "package_public_key": ")" + PublicKey + R"(",
    "lobby_address": "127.0.0.1:40005",
    "written_by": "serve", "port_hint": 7
  })");
  const DeploymentSettings settings = LoadDeployment(file);
  EXPECT_EQ(settings.GameServerUrl, "https://127.0.0.1:40001");
  EXPECT_EQ(settings.ContentUrl, "https://127.0.0.1:40002/content");
  EXPECT_EQ(settings.DiagnosticsUrl, "http://127.0.0.1:40003");
  // Relative paths are taken from the folder holding the deployment file, not from the working
  // directory: certs/ca.pem becomes m_folder/certs/ca.pem. Neither this file nor store.pem is
  // created, so loading must not require them to exist.
  EXPECT_EQ(settings.CaCertificate, (m_folder / "certs/ca.pem").lexically_normal());
  EXPECT_EQ(settings.StoreReceiptKey, (m_folder / "store.pem").lexically_normal());
  EXPECT_EQ(settings.ContentPublicKey, PublicKey);
  EXPECT_EQ(settings.FileKey, "fk");
  EXPECT_EQ(settings.PackageKey, "pk");
  EXPECT_EQ(settings.AnalyticsProjectKey, "ak");
  EXPECT_EQ(settings.Services, (std::map<std::string, std::string>{{"attribution", "a1"}, {"social", "s1"}}));
  EXPECT_EQ(settings.ContentPlatformUrl, "https://127.0.0.1:40004");
  EXPECT_EQ(settings.PackagePublicKey, PublicKey);
  EXPECT_EQ(settings.LobbyAddress, "127.0.0.1:40005");
  EXPECT_FALSE(settings.IsOffline());
}

TEST_F(DeploymentTest, EmptyObjectSetsNothingAndAbsoluteCaPathStays) {
  const DeploymentSettings empty = Deployment::Load(Write("{}"));
  // With no key required, an empty object is a valid file that leaves the program offline, rather
  // than an error.
  EXPECT_TRUE(empty.IsOffline());
  EXPECT_FALSE(empty.CaCertificate || empty.ContentPublicKey || empty.FileKey || empty.PackageKey ||
               empty.AnalyticsProjectKey);
  EXPECT_TRUE(empty.Services.empty());
  // An absolute path must come back unchanged, not be placed under the deployment file's folder.
  EXPECT_EQ(Deployment::Load(Write(R"({"ca_certificate": "/etc/vorn/ca.pem"})")).CaCertificate,
            std::filesystem::path("/etc/vorn/ca.pem"));
}

TEST_F(DeploymentTest, BadValuesNameTheirKey) {
  struct Case {
    std::string text;
    std::string expected;  // part of the message
  };
  const Case cases[] = {
      {R"({"game_server_url": 5})", "\"game_server_url\" must be a string, not number"},
      {R"({"content_url": null})", "\"content_url\" must be a string, not null"},
      {R"({"diagnostics_url": ["https://x"]})", "\"diagnostics_url\" must be a string, not array"},
      {R"({"game_server_url": "ftp://host/"})", "\"game_server_url\" must be an http:// or https:// address"},
      {R"({"content_url": "https://"})", "\"content_url\" is not a usable address"},
      {R"({"game_server_url": "https://a b"})", "\"game_server_url\" is not a usable address"},
      {R"({"ca_certificate": true})", "\"ca_certificate\" must be a string, not boolean"},
      {R"({"ca_certificate": ""})", "\"ca_certificate\" is not a file path"},
      {R"({"store_receipt_key": ""})", "\"store_receipt_key\" is not a file path"},
      {R"({"content_public_key": "ABCD"})", "\"content_public_key\" must be 64 lowercase hex digits"},
      {std::string(R"({"content_public_key": ")") + std::string(64, 'G') + "\"}", "\"content_public_key\" must be 64"},
      {std::string(R"({"content_public_key": ")") + std::string(64, 'A') + "\"}", "\"content_public_key\" must be 64"},
      {R"({"file_key": 1})", "\"file_key\" must be a string"},
      {R"({"package_key": {}})", "\"package_key\" must be a string, not object"},
      {R"({"analytics_project_key": 2.5})", "\"analytics_project_key\" must be a string"},
      {R"({"services": []})", "\"services\" must be an object, not array"},
      {R"({"services": {"ads": 12}})", "\"services\".\"ads\" must be a string, not number"},
      {R"({"content_platform_url": "file:///x"})", "\"content_platform_url\" must be an http:// or https:// address"},
      {R"({"package_public_key": "abc"})", "\"package_public_key\" must be 64 lowercase hex digits"},
      {R"({"lobby_address": 40005})", "\"lobby_address\" must be a string, not number"},
      {R"({"lobby_address": "127.0.0.1"})", "\"lobby_address\" must be host:port"},
      {R"({"lobby_address": ":40005"})", "\"lobby_address\" must be host:port"},
      {R"({"lobby_address": "127.0.0.1:0"})", "\"lobby_address\" must be host:port"},
      {R"({"lobby_address": "127.0.0.1:65536"})", "\"lobby_address\" must be host:port"},
      {R"({"lobby_address": "tcp://127.0.0.1:40005"})", "\"lobby_address\" must be host:port"},
  };
  for (const Case& c : cases) {
    // Adds the JSON text to a failure report, since the rows share the same two expectations.
    SCOPED_TRACE(c.text);
    const std::string message = ErrorOf(c.text);
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    // The message must name the file as well as the key, so that whoever reads it knows which file
    // to correct. ErrorOf writes under the default name, hence deployment.json.
    EXPECT_NE(message.find("deployment.json"), std::string::npos) << message;
  }
}

TEST_F(DeploymentTest, UnusableFilesAreClearErrors) {
  EXPECT_NE(ErrorOf(R"({"game_server_url": )").find("not valid JSON"), std::string::npos);
  EXPECT_NE(ErrorOf("").find("not valid JSON"), std::string::npos);
  // This text and the next are valid JSON, so they pass the parser and have to be caught by a
  // separate check on the top-level type.
  EXPECT_NE(ErrorOf("[1, 2]").find("must hold a JSON object, not array"), std::string::npos);
  EXPECT_NE(ErrorOf("\"https://x\"").find("must hold a JSON object, not string"), std::string::npos);
  // Text that is not UTF-8 is refused by the parser, not carried into an address.
  EXPECT_NE(ErrorOf("{\"file_key\": \"\xff\xfe\"}").find("not valid JSON"), std::string::npos);
  // The error never quotes what it read: a half-written key stays out of the log.
  EXPECT_EQ(ErrorOf(R"({"file_key": "secret-key-text)").find("secret"), std::string::npos);
  // A key given many times: the parser keeps one value, and a bad one among them is still refused.
  std::string repeated = "{";
  for (int i = 0; i < 10000; ++i) repeated += "\"file_key\": \"k\", ";
  repeated += "\"file_key\": \"last\"}";
  // The last value wins: 10,000 copies of "k" are followed by "last".
  EXPECT_EQ(Deployment::Load(Write(repeated)).FileKey, "last");
  // One byte over the limit. Spaces alone are not valid JSON either, so getting the size message
  // shows that the size is checked before the text is parsed.
  EXPECT_NE(ErrorOf(std::string(Deployment::MaxFileBytes + 1, ' ')).find("larger than"), std::string::npos);

  try {
    Deployment::Load(m_folder / "missing.json");
    // Reached when Load returns normally; without it, a missing file that loaded would let the
    // test pass unnoticed. The try block is used instead of EXPECT_THROW because the message is
    // examined too.
    ADD_FAILURE() << "a missing file loaded";
  } catch (const DeploymentError& error) {
    EXPECT_NE(std::string(error.what()).find("missing.json: no such file"), std::string::npos) << error.what();
  }
  EXPECT_THROW(Deployment::Load(m_folder), DeploymentError);  // a folder is no file
}

TEST_F(DeploymentTest, ResolveUsesTheGivenFileThenTheDataFolder) {
  // Named given.json so that the data folder still has no deployment.json; the cases below depend
  // on that until the file is written further down.
  const auto given = Write(R"({"game_server_url": "https://given.example"})", "given.json");
  EXPECT_EQ(Deployment::Resolve(given, m_folder, false).GameServerUrl, "https://given.example");
  // A file named on the command line must exist, in every build.
  EXPECT_THROW(Deployment::Resolve(m_folder / "nope.json", m_folder, true), DeploymentError);

  // Nothing in the data folder: a release build has no address and no key; a development build
  // falls back to the loopback addresses but still carries no key.
  const DeploymentSettings release = Deployment::Resolve(std::nullopt, m_folder, false);
  // Offline here means that no address was set, which a release build must report rather than fall
  // back to loopback.
  EXPECT_TRUE(release.IsOffline());
  EXPECT_FALSE(release.ContentPublicKey || release.AnalyticsProjectKey || release.FileKey);
  const DeploymentSettings development = Deployment::Resolve(std::nullopt, m_folder, true);
  EXPECT_EQ(development.GameServerUrl, Deployment::DevelopmentDefaults().GameServerUrl);
  // The line above compares with DevelopmentDefaults itself, so it would hold for whatever address
  // that returns; this one pins the default to the local machine.
  EXPECT_TRUE(development.GameServerUrl->starts_with("https://127.0.0.1"));
  EXPECT_FALSE(development.ContentPublicKey || development.AnalyticsProjectKey);

  // The data folder's file; a development build fills only what it leaves out.
  Write(R"({"content_url": "https://content.example/c"})");
  // The merge works per setting: content_url comes from the file, while the game server address,
  // which the file lacks, comes from the defaults.
  const DeploymentSettings stored = Deployment::Resolve(std::nullopt, m_folder, true);
  EXPECT_EQ(stored.ContentUrl, "https://content.example/c");
  EXPECT_EQ(stored.GameServerUrl, Deployment::DevelopmentDefaults().GameServerUrl);
  const DeploymentSettings storedRelease = Deployment::Resolve(std::nullopt, m_folder, false);
  EXPECT_EQ(storedRelease.ContentUrl, "https://content.example/c");
  // The same file in a release build leaves the missing address unset.
  EXPECT_FALSE(storedRelease.GameServerUrl);
  // A broken file in the data folder is an error, not a silent fallback.
  Write("{");
  // The development flag is on, so defaults were available, and the error must still come through.
  EXPECT_THROW(Deployment::Resolve(std::nullopt, m_folder, true), DeploymentError);
}

}  // namespace
}  // namespace VORN::Platform
