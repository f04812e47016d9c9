/*
 * Plays both sides of a content download: the fixture publishes a signed catalogue and its files
 * into a local host folder, and RemoteContent fetches them into a cache folder. Catalogue entries
 * added with AddFile stay in memory until Publish writes the text with its digest and signature.
 * FolderRemoteFetch serves the folder under BaseUrl and can cut, stall or alter a transfer.
 * Operations move forward in Pump, so a test pumps a handle until it is done, reads it, then
 * releases it. Contents made within one test share cache and fetcher, so a second one acts as a
 * restart.
 */
#include "platform/assets/RemoteContent.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <any>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetCatalog.h"
#include "platform/assets/ContentSignature.h"
#include "platform/assets/FolderRemoteFetch.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Platform {
namespace {

namespace fs = std::filesystem;

// An Ed25519 key pair made for the test.
class SigningKey {
 public:
  SigningKey() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                        EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    // The chain stops at the first failure, so the key is generated only on a context that exists
    // and was set up for it.
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1) {
      throw std::runtime_error("cannot make an Ed25519 key");
    }
    // The generated key belongs to the caller; m_key takes it here and frees it with its own
    // deleter.
    m_key.reset(key);
  }

  std::string PublicHex() const {
    // A raw Ed25519 public key is 32 bytes, so the text has 64 hex digits.
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(m_key.get(), raw, &length);
    return ToHex(std::string_view(reinterpret_cast<const char*>(raw), length));
  }

  std::string SignHex(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // Ed25519 hashes the message itself, so no digest is named (the third argument is null) and
    // the whole message goes through the one-shot EVP_DigestSign. The 64 signature bytes become
    // 128 hex digits.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
    EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    return ToHex(std::string_view(reinterpret_cast<const char*>(signature), length));
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, EVP_PKEY_free};
};

// Bytes of a given length that differ from file to file.
std::string Bytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats every 256 bytes; i >> 8 moves each later block on by one, so byte 256 is
  // seed + 1 where byte 0 is seed. A piece misplaced by 256 bytes therefore shows up in a
  // comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + (i >> 8));
  return bytes;
}

class RemoteContentTest : public ::testing::Test {
 protected:
  static constexpr const char* BaseUrl = "https://content.test/res/42";

  RemoteContentTest() {
    fs::create_directories(Host());
    // "default" holds a and b; "language" holds c and shares a.
    AddFile("default", "data/a.bin", Bytes(1000, 'a'));
    AddFile("default", "data/b.bin", Bytes(3000, 'b'));
    AddFile("language", "lang/c text.bin", Bytes(500, 'c'));
    // Same size and bytes as under "default": a catalogue that gives one path two different sizes
    // is refused by RemoteCatalog::Parse.
    AddFile("language", "data/a.bin", Bytes(1000, 'a'));
    Publish();
  }

  fs::path Host() const { return m_folder.Path() / "host"; }
  fs::path Cache() const { return m_folder.Path() / "cache"; }

  // Puts a file on the host and lists it under a label, whose array comes into being with its
  // first entry. Size and digest are taken from the same bytes, so host and catalogue agree until
  // a test breaks one of them. The published catalogue stays as it was until Publish.
  void AddFile(const std::string& label, const std::string& path, const std::string& bytes, bool write = true) {
    if (write) {
      fs::create_directories((Host() / path).parent_path());
      std::ofstream(Host() / path, std::ios::binary) << bytes;
    }
    m_catalog["labels"][label].push_back({{"path", path}, {"size", bytes.size()}, {"sha256", Sha256Hex(bytes)}});
  }

  // Writes the catalogue, its hash and its signature (by `signer`, the trusted key by default).
  void Publish(const SigningKey* signer = nullptr) { PublishText(m_catalog.dump(), signer); }
  // Digest and signature both cover the exact JSON text, not each other, so a test can break one
  // and leave the other matching. Each temporary stream closes at the end of its statement, so the
  // files are complete when this returns.
  void PublishText(const std::string& json, const SigningKey* signer = nullptr) {
    std::ofstream(Host() / "catalog_brack_moor.json", std::ios::binary) << json;
    std::ofstream(Host() / "catalog_brack_moor.hash", std::ios::binary) << Sha256Hex(json);
    std::ofstream(Host() / "catalog_brack_moor.sig", std::ios::binary) << (signer ? *signer : m_key).SignHex(json);
  }

  // Initialising also loads a catalogue that an earlier content left in the shared cache. An empty
  // key stands for the fixture's own key, so a content without a key has to be built without this
  // helper.
  std::unique_ptr<RemoteContent> NewContent(std::string key = {}) {
    // The base URL gets a trailing slash here, yet the requests are expected with a single slash
    // before the file path.
    auto content = std::make_unique<RemoteContent>(
        m_fetch, RemoteContentSettings{std::string(BaseUrl) + "/", key.empty() ? m_key.PublicHex() : key, Cache()});
    EXPECT_EQ(Wait(*content, content->InitializeAsync()), AsyncOperationStatus::Succeeded);
    return content;
  }

  // Pumps until the operation is done, releases it and gives its status; `each` sees every pump.
  template <class T, class Each = void (*)()>
  AsyncOperationStatus Wait(RemoteContent& content, AsyncOperationHandle<T> handle, Each each = [] {}) {
    // The bound turns an operation that does not end into a failed expectation, not a hanging
    // test.
    for (int i = 0; i < 10000 && !handle.IsDone(); ++i) {
      content.Pump();
      each();
    }
    EXPECT_TRUE(handle.IsDone());
    // Error, result and status are read before Release, because a released handle no longer
    // reports on its operation. The result is kept as std::any since T differs between operations.
    m_lastError = handle.Error();
    m_lastResult = handle.Result();
    const AsyncOperationStatus status = handle.Status();
    handle.Release();
    return status;
  }

  // Checks for updates and applies them; gives the listed catalogues.
  std::vector<std::string> CheckAndUpdate(RemoteContent& content) {
    // Has its own loop in place of Wait to keep the typed list of names. The check therefore
    // leaves m_lastError and m_lastResult alone, while the update below goes through Wait and
    // overwrites them.
    auto check = content.CheckForCatalogUpdates();
    for (int i = 0; i < 100 && !check.IsDone(); ++i) content.Pump();
    EXPECT_EQ(check.Status(), AsyncOperationStatus::Succeeded) << check.Error();
    std::vector<std::string> listed = check.Result();
    check.Release();
    if (!listed.empty()) {
      EXPECT_EQ(Wait(content, content.UpdateCatalogs(listed)), AsyncOperationStatus::Succeeded);
    }
    return listed;
  }

  // Expects the check to fail and gives the message that Wait stored.
  std::string CheckError(RemoteContent& content) {
    EXPECT_EQ(Wait(content, content.CheckForCatalogUpdates()), AsyncOperationStatus::Failed);
    return m_lastError;
  }

  // Must stay declared before m_fetch: members are initialised in the order of declaration, and
  // the initialiser of m_fetch calls Host(), which reads m_folder.
  ScopedDataFolder m_folder;
  SigningKey m_key;
  nlohmann::json m_catalog = {{"version", 1}, {"labels", nlohmann::json::object()}};
  FolderRemoteFetch m_fetch{Host(), BaseUrl};
  std::string m_lastError;
  std::any m_lastResult;
};

TEST(ContentSignatureTest, DigestsAndSignatures) {
  // The well-known SHA-256 test value for "abc". It also fixes the output as lowercase hex, the
  // form that IsSha256Hex asks for.
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(IsSha256Hex(Sha256Hex("")));
  EXPECT_FALSE(IsSha256Hex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
  // An odd number of digits and characters outside hex both give no value. The expected string
  // further down needs its explicit length 2, since a plain literal would end at its first zero
  // byte.
  EXPECT_FALSE(FromLowercaseHex("abc").has_value());
  EXPECT_FALSE(FromLowercaseHex("zz").has_value());
  EXPECT_EQ(FromLowercaseHex("00ff").value(), std::string("\x00\xff", 2));

  SigningKey key, other;
  const std::string signature = key.SignHex("catalogue");
  EXPECT_TRUE(VerifyEd25519("catalogue", signature, key.PublicHex()));
  EXPECT_FALSE(VerifyEd25519("catalogue!", signature, key.PublicHex()));
  EXPECT_FALSE(VerifyEd25519("catalogue", signature, other.PublicHex()));
  // Two hex digits are one byte, so this signature has 63 bytes and the key on the next line has
  // 31; both must be refused.
  EXPECT_FALSE(VerifyEd25519("catalogue", signature.substr(2), key.PublicHex()));
  EXPECT_FALSE(VerifyEd25519("catalogue", signature, key.PublicHex().substr(0, 62)));
  EXPECT_FALSE(VerifyEd25519("catalogue", signature, ""));
  std::string upper = signature;
  // toupper needs a value in the range of unsigned char. Uppercase digits name the same bytes, yet
  // the signature is refused, so a signature has one accepted spelling.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(VerifyEd25519("catalogue", upper, key.PublicHex()));

  // A file is digested only up to its expected size: a larger (or growing) one gives nothing.
  ScopedDataFolder folder;
  folder.WriteFile("f.bin", "abcd");
  EXPECT_EQ(Sha256HexOfFile(folder.Path() / "f.bin", 4).value(), Sha256Hex("abcd"));
  // With a limit of 3 the four-byte file gives nothing, not the digest of its first three bytes. A
  // missing file and a folder give nothing as well, without an exception.
  EXPECT_FALSE(Sha256HexOfFile(folder.Path() / "f.bin", 3).has_value());
  EXPECT_FALSE(Sha256HexOfFile(folder.Path() / "missing.bin", 3).has_value());
  EXPECT_FALSE(Sha256HexOfFile(folder.Path(), 3).has_value());
}

TEST_F(RemoteContentTest, TheUpdateCheckListsTheCatalogueOnlyWhenTheHostHasANewOne) {
  auto content = NewContent();
  EXPECT_EQ(content->LocalHash(RemoteContent::MainCatalogLocator), "");
  EXPECT_EQ(CheckAndUpdate(*content), std::vector<std::string>{"FetchablesMainContentCatalog"});
  // nlohmann::json keeps object keys sorted, so dumping the same content again gives the text that
  // Publish wrote, and the digests can be compared.
  const std::string published = Sha256Hex(m_catalog.dump());
  EXPECT_EQ(content->LocalHash("FetchablesMainContentCatalog"), published);
  EXPECT_EQ(content->LocalHash("OtherCatalog"), "");
  for (const char* name : {"catalog_brack_moor.hash", "catalog_brack_moor.json"}) {
    EXPECT_TRUE(fs::is_regular_file(Cache() / name)) << name;
  }
  EXPECT_TRUE(CheckAndUpdate(*content).empty());  // nothing newer

  // A later start reads the cached catalogue; the host then publishes a newer one.
  auto restarted = NewContent();
  // This content has made no update check yet, so the hash comes from the files in the cache.
  EXPECT_EQ(restarted->LocalHash("FetchablesMainContentCatalog"), published);
  ASSERT_NE(restarted->Catalog(), nullptr);
  EXPECT_EQ(restarted->Catalog()->Files("default").size(), 2u);
  EXPECT_TRUE(CheckAndUpdate(*restarted).empty());
  AddFile("default", "data/d.bin", Bytes(10, 'd'));
  // The version member stays 1; the changed text and its digest are what set the new catalogue
  // apart from the old one.
  Publish();
  EXPECT_EQ(CheckAndUpdate(*restarted).size(), 1u);
  EXPECT_EQ(restarted->LocalHash("FetchablesMainContentCatalog"), Sha256Hex(m_catalog.dump()));
  EXPECT_EQ(restarted->Catalog()->Files("default").size(), 3u);
}

TEST_F(RemoteContentTest, ACutDownloadIsRetriedWithTheRemainingSizeToTheRightBytes) {
  auto content = NewContent();
  CheckAndUpdate(*content);
  // 1000 + 3000 bytes here and 500 + 1000 for "language": each label is counted on its own, so
  // a.bin is in both figures. An unknown label counts as 0, not as an error.
  EXPECT_EQ(content->DownloadSize("default"), 4000u);
  EXPECT_EQ(content->DownloadSize("language"), 1500u);  // a.bin is shared
  EXPECT_EQ(content->DownloadSize("none"), 0u);
  EXPECT_EQ(Wait(*content, content->GetDownloadSizeAsync("default")), AsyncOperationStatus::Succeeded);
  // any_cast asks for the exact type, so this also checks that the operation gives a
  // std::uint64_t.
  EXPECT_EQ(std::any_cast<std::uint64_t>(m_lastResult), 4000u);

  // At 256 bytes per poll, even the 1200 bytes before the cut take five polls (four bring 1024),
  // so the count can be watched as it grows.
  m_fetch.BytesPerPoll = 256;
  m_fetch.Faults["data/b.bin"] = {.CutAfterBytes = 1200, .CutTimes = 1};
  std::vector<std::uint64_t> counts;
  auto record = [&] { counts.push_back(content->DownloadedBytes()); };
  EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("default"), record), AsyncOperationStatus::Failed);
  EXPECT_NE(m_lastError.find("data/b.bin"), std::string::npos) << m_lastError;
  // All of a.bin plus the part of b.bin before the cut. That part is kept, so 4000 - 2200 = 1800
  // bytes remain; for "language", a.bin is already there and 500 remain.
  EXPECT_EQ(content->DownloadedBytes(), 1000u + 1200u);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_GT(std::set<std::uint64_t>(counts.begin(), counts.end()).size(), 3u);  // it counted as bytes came (two files flow at once)
  EXPECT_EQ(content->DownloadSize("default"), 1800u);
  EXPECT_EQ(content->DownloadSize("language"), 500u);
  // The partial bytes count as downloaded, but they cannot be read as content until the file is
  // whole.
  EXPECT_THROW(content->ReadContentFile("data/b.bin"), CatalogError);

  EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("default")), AsyncOperationStatus::Succeeded);
  EXPECT_EQ(m_fetch.StartedRequests().back().Url, std::string(BaseUrl) + "/data/b.bin");
  // The second attempt asks for byte 1200 onwards. The downloaded count runs on over both
  // attempts: 2200 + 1800 = 4000.
  EXPECT_EQ(m_fetch.StartedRequests().back().StartOffset, 1200u);
  EXPECT_EQ(content->DownloadedBytes(), 4000u);
  EXPECT_EQ(content->DownloadSize("default"), 0u);
  EXPECT_EQ(content->ReadContentFile("data/b.bin"), Bytes(3000, 'b'));
  EXPECT_EQ(content->ReadContentFile("data/a.bin"), Bytes(1000, 'a'));

  // The language label fetches only its own file, by its escaped name.
  EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("language")), AsyncOperationStatus::Succeeded);
  EXPECT_EQ(m_fetch.StartedRequests().back().Url, std::string(BaseUrl) + "/lang/c%20text.bin");
  EXPECT_EQ(content->DownloadedBytes(), 4500u);
  EXPECT_EQ(content->ReadContentFile("lang/c text.bin"), Bytes(500, 'c'));

  // Nothing is fetched again once everything is cached, also after a restart.
  const std::size_t requests = m_fetch.StartedRequests().size();
  auto restarted = NewContent();
  EXPECT_EQ(restarted->DownloadSize("default"), 0u);
  EXPECT_EQ(Wait(*restarted, restarted->DownloadDependenciesAsync("default")), AsyncOperationStatus::Succeeded);
  // The restarted content took no part in the earlier downloads, so it must learn from the disk
  // that nothing is missing.
  EXPECT_EQ(m_fetch.StartedRequests().size(), requests);
}

TEST_F(RemoteContentTest, TwoDownloadsSharingAFileFetchItOnce) {
  auto content = NewContent();
  CheckAndUpdate(*content);
  // At 100 bytes per poll a.bin needs ten polls, so both downloads are open while it is still on
  // its way.
  m_fetch.BytesPerPoll = 100;
  auto byDefault = content->DownloadDependenciesAsync("default");
  auto byLanguage = content->DownloadDependenciesAsync("language");
  // Both handles are pumped together here, because Wait follows and releases a single one.
  for (int i = 0; i < 1000 && !(byDefault.IsDone() && byLanguage.IsDone()); ++i) content->Pump();
  EXPECT_EQ(byDefault.Status(), AsyncOperationStatus::Succeeded) << byDefault.Error();
  EXPECT_EQ(byLanguage.Status(), AsyncOperationStatus::Succeeded) << byLanguage.Error();
  byDefault.Release();
  byLanguage.Release();
  const auto& started = m_fetch.StartedRequests();
  EXPECT_EQ(std::count_if(started.begin(), started.end(), [](const auto& r) { return r.Url.ends_with("/data/a.bin"); }), 1);
  // 1000 + 3000 + 500: a.bin is counted once although both labels list it.
  EXPECT_EQ(content->DownloadedBytes(), 4500u);
  EXPECT_EQ(content->ReadContentFile("data/a.bin"), Bytes(1000, 'a'));
}

TEST_F(RemoteContentTest, AHostThatIgnoresTheStartOffsetStillGivesTheRightBytes) {
  auto content = NewContent();
  CheckAndUpdate(*content);
  m_fetch.Faults["data/b.bin"] = {.CutAfterBytes = 700, .CutTimes = 1};
  EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("default")), AsyncOperationStatus::Failed);
  // The second answer now starts at byte 0 although 700 bytes are already there. Adding it to them
  // would give 3700 bytes, so the earlier part must not be put in front of it.
  m_fetch.IgnoreStartOffset = true;
  EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("default")), AsyncOperationStatus::Succeeded);
  EXPECT_EQ(content->ReadContentFile("data/b.bin"), Bytes(3000, 'b'));
}

TEST_F(RemoteContentTest, FilesThatDoNotMatchTheCatalogueAreRefusedAndNotCached) {
  struct Case {
    const char* name;
    FolderRemoteFetch::Fault fault;
    const char* error;
  };
  const Case cases[] = {
      {"a tampered byte", {.Tamper = true}, "does not match"},
      {"bytes beyond the size", {.Extra = "more"}, "sent more than"},
      {"a tampered byte after a resume", {.CutAfterBytes = 100, .CutTimes = 1, .Tamper = true}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto content = NewContent();
    CheckAndUpdate(*content);
    // Removes the a.bin that the case before left in the shared cache, so each case starts with
    // all 4000 bytes missing. The catalogue stays, and from the second case on the update check
    // finds nothing newer.
    ASSERT_TRUE(content->ClearCache());
    m_fetch.Faults.clear();
    m_fetch.Faults["data/b.bin"] = c.fault;
    EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("default")), AsyncOperationStatus::Failed);
    if (c.fault.CutTimes > 0) {  // the first attempt was cut; the resumed one brings the bad byte
      EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("default")), AsyncOperationStatus::Failed);
    }
    EXPECT_NE(m_lastError.find(c.error), std::string::npos) << m_lastError;
    // A refused file must leave no partial either, or the next download would resume from bytes
    // that cannot match the digest.
    EXPECT_FALSE(fs::exists(Cache() / "content/data/b.bin"));
    EXPECT_FALSE(fs::exists(Cache() / "partial/data/b.bin"));
    EXPECT_THROW(content->ReadContentFile("data/b.bin"), CatalogError);
    EXPECT_EQ(content->DownloadSize("default"), 3000u);  // a.bin came through and stays
    EXPECT_EQ(content->ReadContentFile("data/a.bin"), Bytes(1000, 'a'));
  }

  // A cached file changed on the disk is not handed out and counts as missing again.
  auto content = NewContent();
  // a.bin is still cached from the last case, so with the faults gone this download has b.bin left
  // to fetch.
  m_fetch.Faults.clear();
  EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("default")), AsyncOperationStatus::Succeeded);
  std::string changed = Bytes(1000, 'a');
  // One flipped bit keeps the length at 1000, so a comparison of sizes cannot see the change; the
  // digest has to.
  changed[10] ^= 1;
  const fs::path cached = Cache() / "content/data/a.bin";
  const fs::file_time_type written = fs::last_write_time(cached);
  std::ofstream(cached, std::ios::binary) << changed;
  fs::last_write_time(cached, written + std::chrono::seconds(1));  // file times may be coarse
  EXPECT_THROW(content->ReadContentFile("data/a.bin"), CatalogError);
  // The changed file counts as missing in full, while b.bin stays cached.
  EXPECT_EQ(content->DownloadSize("default"), 1000u);
  EXPECT_THROW(content->ReadContentFile("not/listed.bin"), CatalogError);
}

TEST_F(RemoteContentTest, CataloguesThatFailTheirChecksAreRefused) {
  auto content = NewContent();
  CheckAndUpdate(*content);
  const std::string trusted = content->LocalHash("FetchablesMainContentCatalog");
  // Changes the catalogue in memory, so what is published below differs from the one the content
  // already holds.
  AddFile("default", "data/new.bin", Bytes(5, 'n'));

  // A catalogue accepted by a check is dropped by a later check that fails.
  Publish();
  // This catalogue passes its checks but is not applied, as no UpdateCatalogs follows. The failing
  // checks below must make the content forget it.
  auto accepted = content->CheckForCatalogUpdates();
  for (int i = 0; i < 100 && !accepted.IsDone(); ++i) content->Pump();
  EXPECT_EQ(accepted.Result().size(), 1u);
  accepted.Release();

  SigningKey stranger;
  // Text and digest still agree, and the signature is well formed but made with another key, so
  // the signature check has to refuse it.
  Publish(&stranger);
  EXPECT_NE(CheckError(*content).find("signature"), std::string::npos);

  const std::string json = m_catalog.dump();
  // Puts three matching files back before each case, so that one file at a time is wrong.
  PublishText(json);
  // A trailing space is still valid JSON, so parsing would not notice it. It breaks digest and
  // signature alike, and the message names the digest.
  std::ofstream(Host() / "catalog_brack_moor.json", std::ios::binary) << json << " ";  // changed after signing
  EXPECT_NE(CheckError(*content).find("does not match its hash"), std::string::npos);

  PublishText(json);
  std::ofstream(Host() / "catalog_brack_moor.hash", std::ios::binary) << "not a digest";
  EXPECT_NE(CheckError(*content).find("SHA-256"), std::string::npos);

  PublishText(json);
  fs::remove(Host() / "catalog_brack_moor.sig");
  EXPECT_NE(CheckError(*content).find("HTTP 404"), std::string::npos);

  PublishText(json);
  // A signature has 128 digits; an answer of 100000 characters must fail, with the file named in
  // the message.
  std::ofstream(Host() / "catalog_brack_moor.sig", std::ios::binary) << std::string(100000, 'a');
  EXPECT_NE(CheckError(*content).find("catalog_brack_moor.sig"), std::string::npos);

  // A failed check leaves the accepted catalogue in place, and an update after it changes nothing.
  EXPECT_EQ(Wait(*content, content->UpdateCatalogs({"FetchablesMainContentCatalog"})), AsyncOperationStatus::Succeeded);
  // Had the catalogue accepted earlier been kept, the update would have applied it, and the hash
  // would be that of the text with new.bin.
  EXPECT_EQ(content->LocalHash("FetchablesMainContentCatalog"), trusted);

  // Without a public key nothing is believed.
  PublishText(json);
  auto keyless = std::make_unique<RemoteContent>(m_fetch, RemoteContentSettings{BaseUrl, "", Cache()});
  EXPECT_EQ(Wait(*keyless, keyless->InitializeAsync()), AsyncOperationStatus::Succeeded);
  EXPECT_EQ(keyless->LocalHash("FetchablesMainContentCatalog"), "");
  EXPECT_NE(CheckError(*keyless).find("public key"), std::string::npos);

  // A cached catalogue changed on the disk is not believed at the next start.
  std::ofstream(Cache() / "catalog_brack_moor.json", std::ios::app) << " ";
  // The added space leaves valid JSON, so the checks on the text must catch it. The start itself
  // still succeeds, as NewContent expects, but without a catalogue.
  EXPECT_EQ(NewContent()->LocalHash("FetchablesMainContentCatalog"), "");
}

TEST_F(RemoteContentTest, HostilePathsAndSizesAreRefused) {
  // The arguments are JSON values, so a case can put a number where a path belongs or text where a
  // size belongs.
  auto entry = [](nlohmann::json path, nlohmann::json size, nlohmann::json sha = Sha256Hex("x")) {
    return nlohmann::json{{"path", path}, {"size", size}, {"sha256", sha}};
  };
  const std::string sha = Sha256Hex("x");
  struct Case {
    const char* name;
    nlohmann::json files;
  };
  // Paths that could leave the cache folder or differ in spelling, and sizes or digests out of
  // form. "a" and "a/b" clash because one path cannot be a file and a folder at once.
  const std::vector<Case> cases = {
      {"parent step", {entry("../escape", 1)}},
      {"inner parent step", {entry("a/../../escape", 1)}},
      {"absolute", {entry("/etc/passwd", 1)}},
      {"backslash", {entry("a\\b", 1)}},
      {"NUL", {entry(std::string("a\0b", 3), 1)}},
      {"drive letter", {entry("C:/x", 1)}},
      {"empty part", {entry("a//b", 1)}},
      {"dot part", {entry("./a", 1)}},
      {"empty", {entry("", 1)}},
      {"not a string", {entry(5, 1)}},
      {"too long", {entry(std::string(600, 'a'), 1)}},
      {"negative size", {entry("a", -1)}},
      {"fractional size", {entry("a", 1.5)}},
      {"huge size", {entry("a", std::uint64_t{1} << 40)}},
      {"size as text", {entry("a", "1")}},
      {"upper-case digest", {entry("a", 1, std::string(64, 'A'))}},
      {"short digest", {entry("a", 1, "abc")}},
      {"one path, two files", {entry("a", 1), entry("a", 2)}},
      {"a file and a folder", {entry("a", 1), entry("a/b", 1)}},
      {"not an object", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Braces around one JSON value may give that value or an array of one, depending on the
    // compiler. A bare value is wrapped here, so that Parse gets a list and refuses the entry, not
    // the shape around it.
    const nlohmann::json files = c.files.is_array() ? c.files : nlohmann::json::array({c.files});
    const nlohmann::json catalog = {{"version", 1}, {"labels", {{"default", files}}}};
    EXPECT_THROW(RemoteCatalog::Parse(catalog.dump()), CatalogError);
  }
  // Wrong shapes for the whole text, such as a list at the top, missing labels, another version, a
  // label that holds an object, or bytes that are not UTF-8. They must come out as CatalogError,
  // not as an exception of the JSON library.
  for (const char* text : {"", "[]", "{\"version\": 1}", "{\"version\": 2, \"labels\": {}}",
                           "{\"version\": 1, \"labels\": {\"default\": {}}}", "\xff\xfe{"}) {
    EXPECT_THROW(RemoteCatalog::Parse(text), CatalogError) << text;
  }
  EXPECT_THROW(RemoteCatalog::Parse(std::string(RemoteCatalog::MaxCatalogBytes + 1, ' ')), CatalogError);
  // One file listed more times than a catalogue may hold files.
  nlohmann::json repeated = nlohmann::json::array();
  // The <= makes MaxFiles + 1 entries. They name the same file, so the limit has to count entries,
  // not distinct paths.
  for (std::size_t i = 0; i <= RemoteCatalog::MaxFiles; ++i) repeated.push_back(entry("a", 1));
  EXPECT_THROW(RemoteCatalog::Parse(nlohmann::json{{"version", 1}, {"labels", {{"default", repeated}}}}.dump()),
               CatalogError);
  // The same file under two labels, unknown members and odd but plain names are fine.
  const RemoteCatalog fine = RemoteCatalog::Parse(nlohmann::json{
      {"version", 1}, {"extra", true},
      {"labels", {{"default", {entry("a", 1), entry("ab/c..d", 2)}}, {"language", {entry("a", 1)}}}}}.dump());
  // The dots in "c..d" are part of a name, not a parent step, and "a" may stand under both labels
  // because its size and digest agree.
  EXPECT_EQ(fine.Files("default").size(), 2u);
  EXPECT_EQ(fine.Files("language").at(0).Path, "a");

  // A signed catalogue with a hostile path fails the check and is not cached.
  m_catalog["labels"]["default"].push_back(entry("../../outside", 1, sha));
  // Signed with the trusted key, so digest and signature pass, and the path check has to stop the
  // catalogue before it reaches the cache.
  Publish();
  auto content = NewContent();
  EXPECT_NE(CheckError(*content).find("plain relative path"), std::string::npos);
  EXPECT_FALSE(fs::exists(Cache() / "catalog_brack_moor.json"));
}

TEST_F(RemoteContentTest, ClearingTheCacheDropsTheContentButNotTheCatalogue) {
  auto content = NewContent();
  CheckAndUpdate(*content);
  EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("default")), AsyncOperationStatus::Succeeded);
  // 100 of the 500 bytes arrive and are kept, which leaves 400; a.bin is already cached from
  // "default".
  m_fetch.Faults["lang/c text.bin"] = {.CutAfterBytes = 100, .CutTimes = 1};
  EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("language")), AsyncOperationStatus::Failed);
  EXPECT_EQ(content->DownloadSize("language"), 400u);

  EXPECT_TRUE(content->ClearCache());
  EXPECT_EQ(content->DownloadSize("default"), 4000u);
  // Back to 1000 + 500: the 100 partial bytes are gone as well, or this would be 1400.
  EXPECT_EQ(content->DownloadSize("language"), 1500u);
  EXPECT_NE(content->LocalHash("FetchablesMainContentCatalog"), "");

  // The catalogue has its own call, which takes the digest and signature files with it, so a later
  // start finds none.
  EXPECT_TRUE(content->DeleteCachedCatalog());
  for (const char* name : {"catalog_brack_moor.hash", "catalog_brack_moor.json", "catalog_brack_moor.sig"}) {
    EXPECT_FALSE(fs::exists(Cache() / name)) << name;
  }
  EXPECT_EQ(NewContent()->LocalHash("FetchablesMainContentCatalog"), "");
}

TEST_F(RemoteContentTest, ReleasingAStalledOperationCancelsIt) {
  auto content = NewContent();
  CheckAndUpdate(*content);
  // A stalled transfer neither ends nor fails, so the operation stays open however often it is
  // pumped.
  m_fetch.Faults["data/a.bin"] = {.Stall = true};
  auto download = content->DownloadDependenciesAsync("default");
  for (int i = 0; i < 50; ++i) content->Pump();
  EXPECT_FALSE(download.IsDone());
  EXPECT_EQ(content->ActiveOperationCount(), 1);
  download.Release();
  // After this pump the cancelled operation is no longer counted. The released handle reports not
  // done, so a cancelled download does not look like a finished one.
  content->Pump();
  EXPECT_EQ(content->ActiveOperationCount(), 0);
  EXPECT_FALSE(download.IsDone());

  m_fetch.Faults.clear();
  // The cancelled transfer of a.bin must not stand in the way of a new request for the same file.
  EXPECT_EQ(Wait(*content, content->DownloadDependenciesAsync("default")), AsyncOperationStatus::Succeeded);
  EXPECT_EQ(content->ReadContentFile("data/a.bin"), Bytes(1000, 'a'));
}

}  // namespace
}  // namespace VORN::Platform
