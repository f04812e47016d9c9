// The loopback stand-ins on their own: the certificates and keys they make, the content host's
// signed catalogue, the game server's "res" answers and modes, the diagnostics store.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "platform/http/WebClient.h"
#include "platform/deployment/Deployment.h"
#include "platform/servers/LocalServices.h"
#include "tests/platform/servers/ServersTesting.h"
#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Platform::Http::WebClient;
using Platform::Http::WebRequestState;
using Platform::Servers::GameServerMode;
using Platform::Servers::LocalServices;
using Testing::ScratchFolder;
using Testing::WaitFor;

// Reads two digits at a time, and the bound i + 1 < size drops an odd last digit, so "abc" gives
// the single byte 0xab. A pair with no hex digit in it, such as "zz", makes std::stoi throw, which
// fails the test.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Checks an Ed25519 signature with OpenSSL alone, as a client holding only the public key does.
bool SignatureHolds(const std::string& publicKeyHex, const std::string& data, const std::string& signatureHex) {
  const std::string raw = FromHex(publicKeyHex);
  const std::string signature = FromHex(signatureHex);
  // An Ed25519 public key is exactly 32 bytes, so OpenSSL returns null for a key text of another
  // length, and the check then answers false instead of going on without a key.
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.data()),
                                              raw.size());
  if (key == nullptr) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 hashes inside the signature scheme, so the digest argument is null and the whole
  // message goes into one EVP_DigestVerify call. Both results are compared with 1 because OpenSSL
  // reports failure as 0 or as a negative number, which would count as true in a plain test.
  const bool holds = EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1 &&
                     EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                      reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return holds;
}

// Gives the permission bits alone: the mask 0777 drops the file type that st_mode also carries, so
// a regular file can be compared with 0600. If stat fails, the zeroed struct gives 0 and the
// expectation has already failed.
unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

class LocalServicesTest : public ::testing::Test {
 protected:
  // The content files have to exist before LocalServices is built, because its constructor already
  // reads the folder and throws on one it cannot serve. The client comes last, as it trusts the CA
  // certificate that the services have made by then.
  LocalServicesTest() {
    content.Write("default/a.txt", "alpha");
    // Seeded bytes, so the file is the same in every run while holding zeros and bytes above 0x7f,
    // which a text-minded transfer would damage.
    content.Write("default/sub/b.bin", Testing::PatternBytes(5000, 3));
    content.Write("language/German.json", "{\"ok\": \"OK\"}");
    content.Write("stray.txt", "not in any label");
    Platform::Servers::LocalServicesOptions options = Testing::ServicesIn(state.Root(), content.Root());
    // The version that the "res" cases compare the client's version with.
    options.servedVersion = "1.4.2";
    services = std::make_unique<LocalServices>(options);
    client = std::make_unique<WebClient>(Platform::Http::WebClientOptions{services->Certificates().caCertificate.string()});
  }

  // A failed request is reported but does not stop the test; the caller then compares whatever
  // body came back.
  std::string Fetch(const std::string& path) {
    const auto response = WaitFor(client->Get(services->Content().BaseUrl() + "/" + path, 5));
    EXPECT_EQ(response.state, WebRequestState::Succeeded) << path << ": " << response.error;
    return response.body;
  }

  // Members are destroyed in reverse order: the client first, then the services, then the two
  // folders, so the folders are still there while the services shut down.
  ScratchFolder state;
  ScratchFolder content;
  std::unique_ptr<LocalServices> services;
  std::unique_ptr<WebClient> client;
};

TEST_F(LocalServicesTest, KeepsPrivateKeysInTheStateFolderForTheOwnerOnly) {
  // The mode must be exactly read and write for the owner, with nothing for group or others. The
  // certificate below holds no secret and may be read by everyone.
  for (const char* key : {"ca-key.pem", "localhost-key.pem", "content-signing-key.pem", "store-receipt-key.pem", "file-key"})
    EXPECT_EQ(ModeOf(state / key), 0600u) << key;
  EXPECT_EQ(ModeOf(state / "ca.pem"), 0644u);
  // Nothing served names a key file.
  const auto response = WaitFor(client->Get(services->Content().BaseUrl() + "/content-signing-key.pem", 5));
  EXPECT_EQ(response.status, 404);
}

TEST_F(LocalServicesTest, ServesASignedCatalogueOfEveryLabelledFile) {
  const std::string catalogue = Fetch("catalog_brack_moor.json");
  // The same bytes must come from the network, from memory and from disk. The hash and the
  // signature cover bytes, not JSON meaning, so a copy written out again with other spacing would
  // no longer match them.
  EXPECT_EQ(catalogue, services->Content().Catalogue());
  EXPECT_EQ(catalogue, state.Read("catalog_brack_moor.json"));
  const std::string hash = Fetch("catalog_brack_moor.hash");
  EXPECT_EQ(hash, Platform::Sha256Hex(catalogue));
  // SHA-256 gives 32 bytes, written as two hex digits each.
  EXPECT_EQ(hash.size(), 64u);

  const nlohmann::json parsed = nlohmann::json::parse(catalogue);
  EXPECT_EQ(parsed["version"], 1);
  ASSERT_EQ(parsed["labels"].size(), 2u);  // the stray top-level file belongs to no label
  std::vector<std::string> paths;
  // nlohmann::json keeps object keys sorted, so "default" is visited before "language" and the
  // list of paths below has a fixed order.
  for (const auto& [label, files] : parsed["labels"].items()) {
    for (const auto& file : files) {
      const std::string path = file["path"];
      paths.push_back(path);
      // rfind with start position 0 can match at the very beginning alone, so this is a prefix
      // test: "default/a.txt" has to start with "default/".
      EXPECT_EQ(path.rfind(label + "/", 0), 0u) << path;
      // Size and hash are checked against what the host really sends for the path, not against the
      // files on disk, so a catalogue that disagrees with its own host fails here.
      const std::string bytes = Fetch(path);
      EXPECT_EQ(file["size"], bytes.size()) << path;
      EXPECT_EQ(file["sha256"], Platform::Sha256Hex(bytes)) << path;
    }
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"default/a.txt", "default/sub/b.bin", "language/German.json"}));

  const std::string signature = Fetch("catalog_brack_moor.sig");
  // An Ed25519 signature is 64 bytes and so 128 hex digits; the public key below is 32 bytes and
  // 64 digits.
  EXPECT_EQ(signature.size(), 128u);
  const std::string publicKey = services->Content().PublicKeyHex();
  EXPECT_EQ(publicKey.size(), 64u);
  EXPECT_TRUE(SignatureHolds(publicKey, catalogue, signature));
  // One changed byte anywhere, in the catalogue or the signature, and the check fails.
  for (const std::size_t at : {std::size_t{0}, catalogue.size() / 2, catalogue.size() - 1}) {
    std::string tampered = catalogue;
    // Flipping the lowest bit changes the byte whatever its value, and leaves the length alone, so
    // it is the signature that refuses the text and not a size check.
    tampered[at] = static_cast<char>(tampered[at] ^ 1);
    EXPECT_FALSE(SignatureHolds(publicKey, tampered, signature)) << at;
  }
  std::string badSignature = signature;
  // The replacement is another valid hex digit, so the text still decodes to 64 bytes and the
  // failure comes from the verification, not from FromHex.
  badSignature[10] = badSignature[10] == '0' ? '1' : '0';
  EXPECT_FALSE(SignatureHolds(publicKey, catalogue, badSignature));
  // Another run's key does not check this catalogue.
  ScratchFolder otherState;
  // The content folder is shared and the state folder is new, so the second instance makes its own
  // signing key over the same files.
  LocalServices other(Testing::ServicesIn(otherState.Root(), content.Root()));
  EXPECT_NE(other.Content().PublicKeyHex(), publicKey);
  EXPECT_FALSE(SignatureHolds(other.Content().PublicKeyHex(), catalogue, signature));
}

TEST_F(LocalServicesTest, ServesOnlyCataloguedFiles) {
  // The two paths with dots lead to stray.txt once resolved, plain or percent-encoded; that file
  // is on disk but under no label. "default//a.txt" would reach a catalogued file if slashes were
  // merged, yet it is not the catalogued spelling and must fail as well.
  for (const char* path : {"stray.txt", "default/../stray.txt", "default/%2e%2e/stray.txt", "default//a.txt", "nothing"}) {
    const auto response = WaitFor(client->Get(services->Content().BaseUrl() + "/" + path, 5));
    EXPECT_EQ(response.state, WebRequestState::HttpError) << path;
    EXPECT_TRUE(response.body.find("not in any label") == std::string::npos) << path;
  }
}

TEST(ContentPaths, AcceptOnlyPlainRelativePaths) {
  // A ".." is refused as a whole segment, not as two characters, which is why "..a/b.." passes.
  // The s suffix on "a\0b" keeps all three characters; without it the string would end at the zero
  // byte and be the accepted path "a".
  const std::vector<std::tuple<std::string, bool>> cases = {
      {"default/a.txt", true}, {"a", true}, {"default/sub/b.bin", true}, {"", false}, {"/etc/passwd", false},
      {"../a", false}, {"default/../a", false}, {"default/..", false}, {"./a", false}, {"a//b", false},
      {"a/", false}, {"a\\b", false}, {"a\0b"s, false}, {"..a/b..", true},
  };
  for (const auto& [path, safe] : cases) EXPECT_EQ(Platform::Servers::IsSafeContentPath(path), safe) << path;
}

TEST(ContentHost, RefusesAFolderNamingAFileNoCatalogueMayCarry) {
  ScratchFolder state;
  ScratchFolder content;
  // A backslash is an ordinary character in a POSIX file name, so the file can be created, but
  // IsSafeContentPath refuses its path and the constructor throws.
  content.Write("default/a\\b.txt", "x");
  EXPECT_THROW(LocalServices(Testing::ServicesIn(state.Root(), content.Root())), std::runtime_error);
  EXPECT_THROW(LocalServices(Testing::ServicesIn(state.Root(), state / "missing")), std::runtime_error);
}

TEST_F(LocalServicesTest, AnswersResWithTheContentHostForOlderClients) {
  const std::vector<std::tuple<std::string, bool>> cases = {
      {"1.4.1", true}, {"1.3.9.99", true}, {"0.9", true}, {"1.4", true},
      {"1.4.2", false}, {"1.4.2.0", false}, {"1.4.10", false}, {"2.0", false},
  };
  for (const auto& [version, newer] : cases) {
    vorn::brackmoor::proto::FetchLatestResUrlRequest ask;
    ask.set_client_version(version);
    ask.set_platform("Android");
    const auto response = WaitFor(client->Post(services->Game().BaseUrl() + "res", ask.SerializeAsString(), "application/x-protobuf", 5));
    ASSERT_EQ(response.state, WebRequestState::Succeeded) << response.error;
    vorn::brackmoor::proto::FetchLatestResUrlResponse answer;
    ASSERT_TRUE(answer.ParseFromString(response.body)) << version;
    // An empty URL is how the answer says that there is nothing to download.
    EXPECT_EQ(answer.download_url(), newer ? services->Content().BaseUrl() : "") << version;
  }
}

TEST_F(LocalServicesTest, GameServerFailsAndAnswersGarbageOnDemand) {
  vorn::brackmoor::proto::FetchLatestResUrlRequest ask;
  ask.set_client_version("1.0");
  const std::string url = services->Game().BaseUrl() + "res";
  services->Game().SetMode(GameServerMode::Garbage);
  const auto garbage = WaitFor(client->Post(url, ask.SerializeAsString(), "application/x-protobuf", 5));
  // Garbage mode still succeeds as an HTTP exchange; it is the protobuf parsing in the client that
  // has to notice.
  EXPECT_EQ(garbage.state, WebRequestState::Succeeded);
  vorn::brackmoor::proto::FetchLatestResUrlResponse answer;
  EXPECT_FALSE(answer.ParseFromString(garbage.body));
  services->Game().SetMode(GameServerMode::Fail);
  EXPECT_EQ(WaitFor(client->Post(url, ask.SerializeAsString(), "application/x-protobuf", 5)).status, 500);
  // The failing mode fails every endpoint, before any reading of the request.
  for (const std::string endpoint : {"rpc?platform=Android&version=1.0&key=echo", "patch"}) {
    // The body "\xff" is not a valid message, so a server that parsed it before looking at the
    // mode would refuse it as a bad request and not answer 500.
    EXPECT_EQ(WaitFor(client->Post(services->Game().BaseUrl() + endpoint, "\xff", "application/x-protobuf", 5)).status, 500)
        << endpoint;
  }
  // A body that is no request is refused, not answered.
  services->Game().SetMode(GameServerMode::Answer);
  // The high bit of each 0xff byte announces a further byte of the same number, so the message
  // ends in the middle of its first field tag and cannot be parsed.
  EXPECT_EQ(WaitFor(client->Post(url, std::string("\xff\xff\xff", 3), "application/x-protobuf", 5)).status, 400);
}

TEST_F(LocalServicesTest, DiagnosticsKeepsEveryBodyInOrderAndNoneWhileFailing) {
  const std::string url = services->Diagnostics().BaseUrl() + "/api/events";
  // Bodies are kept as bytes and never interpreted: an empty one still makes a record, and the
  // zero byte, the 0xff and the SQL text must come back unchanged.
  const std::vector<std::string> bodies = {"{\"a\":1}", "", "\0\xff'); DROP TABLE events; --"s, "[\"x\",\"y\"]"};
  for (const std::string& body : bodies) {
    EXPECT_EQ(WaitFor(client->Post(url, body, "application/json", 5)).state, WebRequestState::Succeeded);
  }
  services->Diagnostics().SetFailing(true);
  const auto failed = WaitFor(client->Post(url, "lost", "application/json", 5));
  EXPECT_EQ(failed.state, WebRequestState::HttpError);
  EXPECT_EQ(failed.status, 503);
  services->Diagnostics().SetFailing(false);
  EXPECT_EQ(WaitFor(client->Get(url, 5)).status, 404);  // only POST stores

  const auto records = services->Diagnostics().Records();
  ASSERT_EQ(records.size(), bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // Numbering starts at 1 and has no gaps, so the refused "lost" body took neither a record nor
    // a number.
    EXPECT_EQ(records[i].id, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(records[i].body, bodies[i]) << i;
    EXPECT_EQ(records[i].receivedAtUtc.size(), 20u);
  }
  // The store outlives the service: a new one on the same folder keeps counting.
  services.reset();
  LocalServices again(Testing::ServicesIn(state.Root(), content.Root()));
  EXPECT_EQ(again.Diagnostics().Records().size(), bodies.size());
}

TEST_F(LocalServicesTest, DeploymentNamesEveryServiceAndTheTrustedCa) {
  const fs::path file = services->WriteDeployment();
  EXPECT_EQ(file, state / "deployment.json");
  const nlohmann::json deployment = nlohmann::json::parse(state.Read("deployment.json"));
  EXPECT_EQ(deployment["game_server_url"], services->Game().BaseUrl());
  EXPECT_EQ(deployment["game_server_http_url"], services->Game().PlainHttpBaseUrl());
  EXPECT_EQ(deployment["content_url"], services->Content().BaseUrl());
  EXPECT_EQ(deployment["diagnostics_url"], services->Diagnostics().BaseUrl());
  // The certificate is given as a bare file name; it lies in the state folder, next to
  // deployment.json.
  EXPECT_EQ(deployment["ca_certificate"], "ca.pem");
  EXPECT_EQ(deployment["content_public_key"], services->Content().PublicKeyHex());
  // No private key or key file name leaks into the settings, but for the local store's own
  // receipt key: the store stand-in runs in the app and signs with it.
  EXPECT_EQ(deployment["store_receipt_key"], "store-receipt-key.pem");
  // The app's file key, which a release build has none of, is the same at the next start, so
  // the app's encrypted files stay readable; it is the key the app's reader takes.
  const std::string fileKey = deployment["file_key"];
  // Unlike the receipt key, which is named by its file, the file key is written into the settings
  // by value.
  EXPECT_EQ(fileKey, state.Read("file-key"));
  services.reset();
  services = std::make_unique<LocalServices>(Testing::ServicesIn(state.Root(), content.Root()));
  EXPECT_EQ(nlohmann::json::parse(services->DeploymentJson())["file_key"], fileKey);
  EXPECT_EQ(Platform::Deployment::Load(services->WriteDeployment()).FileKey, fileKey);
  // The receipt key entry is taken out of a copy first, since its value ends in "-key.pem" and
  // would trip the search for leaked key names below.
  nlohmann::json others = deployment;
  others.erase("store_receipt_key");
  const std::string text = others.dump();
  EXPECT_EQ(text.find("PRIVATE"), std::string::npos);
  EXPECT_EQ(text.find("-key.pem"), std::string::npos);
}

}  // namespace
}  // namespace VORN
