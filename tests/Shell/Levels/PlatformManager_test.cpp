// Published level packages against the real loopback content platform: the project list, the
// token query, packages refused with nothing cached, the download and the cache read back (also
// by openssl, gunzip and protoc), the picture, and the dump of a project as level folders.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Shell/Levels/PackageFormat.h"
#include "Shell/Levels/PackagePublish.h"
#include "Shell/Levels/PackageZip.h"
#include "Shell/Levels/PlatformManager.h"
#include "platform/codec/Streams.h"
#include "platform/assets/ContentSignature.h"
#include "platform/host/Image.h"
#include "platform/prefs/Preferences.h"
#include "platform/servers/ContentPlatform.h"
#include "platform/servers/LocalCrypto.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "tests/Shell/ShellTesting.h"
#include "tests/platform/servers/ServersTesting.h"
#include "vorn/engine/publish.pb.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Packages::EncodeBase64;
using Platform::Servers::ContentPlatform;
using Platform::Servers::PublishedProject;
using ProjectPtr = PlatformManager::ProjectPtr;
using Scratch = VORN::Testing::ScratchFolder;
using vorn::engine::proto::PublishedBundle;

// Gives the same bytes on each call, so the dump test can compare Flag.png with a second call. The
// picture test relies on the 3 by 2 size.
std::string PngBytes() {
  Platform::Host::Image image;
  image.Width = 3;
  image.Height = 2;
  // Four bytes per pixel: 3 * 2 * 4 = 24 bytes, all 200.
  image.Pixels.assign(3 * 2 * 4, 200);
  return Platform::Host::EncodePng(View(image));
}

// A small project: the level "Level" (a map) with an image, a sound and a script, and the entry
// module "Common" of the package "vorn-common@1.0.0".
PublishedBundle SampleBundle() {
  // The order of modules matters: the dump test reads the level as modules(0). The golden file
  // list there follows from what is set here, so a new field or asset can change it.
  PublishedBundle bundle;
  auto* level = bundle.add_modules();
  level->set_name("Level");
  auto* settings = level->mutable_data()->mutable_settings();
  settings->set_identifier("level");
  settings->set_type(vorn::engine::proto::MapSettings::MAP);
  level->set_trigger("print('level')");
  level->set_terrain("{\"t\":1}");
  level->set_waypoints("{\"w\":1}");
  level->set_gameentitylist("{\"g\":1}");
  // Pathfinding, images and sounds are held as base64 text and come out of the dump decoded: this
  // one is written as the four bytes PATH.
  level->set_pathfinding(EncodeBase64("PATH"));
  level->set_ui_xml("<ui/>");
  auto* image = level->mutable_image_data()->add_images();
  image->set_name("Flag.png");
  image->set_data(EncodeBase64(PngBytes()));
  auto* sound = level->mutable_audio_data()->add_audios();
  sound->set_name("horn.wav");
  sound->set_data(EncodeBase64("RIFF"));
  auto* script = level->mutable_additional_scripts_data()->add_additional_scripts();
  script->set_name("Extra.lua.txt");
  // A script is plain text, not base64, and the dump writes it out as it stands.
  script->set_data("return 1");
  auto* common = bundle.add_modules();
  common->set_name("Common");
  // The module names its package as identifier@version, here vorn-common and 1.0.0 from the
  // package record below. The dump uses the same text as the folder name under Packages.
  common->set_module("vorn-common@1.0.0");
  common->mutable_data()->mutable_settings()->set_type(vorn::engine::proto::MapSettings::DATA_MODULE);
  common->set_trigger("-- common");
  auto* package = bundle.add_packages();
  package->set_identifier("vorn-common");
  package->set_version("1.0.0");
  package->set_entry("Common");
  // Names a module of the bundle; the dump writes it to entry.txt.
  bundle.set_entry_point("Level");
  return bundle;
}

// The openssl command line takes its key and its initialisation vector as hex digits.
std::string Hex(std::string_view bytes) { return Platform::ToHex(bytes); }

// Returns only what the command wrote to its standard output. A command that cannot be started
// gives an empty string, so a caller has to check for text it expects.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  // The loop below ends when fread returns 0, at the end of the output or on a read error. Each
  // pass appends exactly the bytes it got, so zero bytes in the output are kept.
  char buffer[4096];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// Every file and folder below `root`, as relative paths, sorted.
std::vector<std::string> Tree(const fs::path& root) {
  // A missing root makes the directory iterator throw, which fails the calling test instead of
  // giving an empty list.
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // A folder gets a closing slash, so an empty folder shows up in the list and cannot be taken
    // for a file of the same name.
    entries.push_back(fs::relative(entry.path(), root).generic_string() + (entry.is_directory() ? "/" : ""));
  }
  // The iterator gives entries in no fixed order. The sort is by byte value, which puts capitals
  // before small letters: "Packages/" comes before "entry.txt".
  std::sort(entries.begin(), entries.end());
  return entries;
}

// Each test gets its own content platform, state folder, scene world and service, while the
// certificates are made once for the whole suite. The service's settings are static, so they are
// reset on both sides of each test.
class PlatformManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because the certificates are made inside it.
    certificateFolder = new Scratch();
    certificates = new Platform::Servers::LocalCertificates(Platform::Servers::MakeLocalCertificates(certificateFolder->Root()));
  }
  static void TearDownTestSuite() {
    // Reverse of the setup: the certificates go before the folder that they were made in.
    delete certificates;
    delete certificateFolder;
  }

  // Members are built in the order of their declaration, so the state folder exists before the
  // platform takes its path, though this list names only the platform.
  PlatformManagerTest() : platform(*certificates, state.Root()) {
    // Clears what an earlier test left in the statics, such as its token, before this test's
    // settings go in.
    PlatformManager::ResetStatics();
    Platform::DeploymentSettings settings;
    // The added slash exercises the trimming of the base address; the request addresses are built
    // from it without a double slash.
    settings.ContentPlatformUrl = platform.BaseUrl() + "/";
    // The service gets the same key that Package encrypts with, and below it the public half of
    // the key that signs, so a package made here can be opened and its signature checked.
    settings.PackageKey = platform.PackageKeyBase64();
    settings.PackagePublicKey = platform.PublicKeyHex();
    settings.CaCertificate = certificates->caCertificate;
    PlatformManager::ApplyDeployment(settings);
    manager = PlatformManager::Create(world);
  }
  // The address and keys belong to a platform that ends with this object, so they must not stay
  // for the next test.
  ~PlatformManagerTest() override { PlatformManager::ResetStatics(); }

  // The vector is fixed at sixteen bytes of value 7, which lets the cache test compare it after a
  // round trip. The id is part of the signed text, so a package made for project 10 is refused
  // when it is served as project 9.
  std::string Package(const PublishedBundle& bundle, std::int32_t id) const {
    return Packages::MakePackage(bundle, id, platform.PackageKey(), std::string(16, '\x07'),
                                 [this](std::string_view text) { return platform.SignHex(text); });
  }
  // Publishing an id again replaces what was served under it, which the tests use to swap in a bad
  // package or picture. The id here and the one inside the package are not compared.
  void Publish(std::int32_t id, std::string package) {
    platform.Publish(PublishedProject{id, "Project " + std::to_string(id), std::nullopt, std::move(package), PngBytes()});
  }

  // Frames until the service's routines end (at most about 20 s).
  void Pump() {
    // The pause gives the loopback requests time to finish; without it the 4000 frames could be
    // used up before a reply has come.
    for (int i = 0; i < 4000 && manager->RunningRoutines() > 0; ++i) {
      world.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A failed ASSERT leaves only this function. The caller goes on with its code still at 99,
    // which then fails its own check too.
    ASSERT_EQ(manager->RunningRoutines(), 0u);
  }

  struct ListResult {
    // 99 is none of the codes the tests expect, so it shows that the callback did not run.
    std::int32_t code = 99;
    // Holds no value when the fetch failed; a list that was read but is empty holds a vector of
    // size 0.
    std::optional<std::vector<ProjectPtr>> projects;
  };
  ListResult FetchList() {
    ListResult result;
    // The callback writes into a local of this function, so the frames have to run before it
    // returns.
    manager->FetchProjectList([&result](std::int32_t code, std::optional<std::vector<ProjectPtr>> projects) {
      result.code = code;
      result.projects = std::move(projects);
    });
    Pump();
    return result;
  }
  // Gives the code of the callback: 0 for a package taken and cached, -1 for one refused, and the
  // HTTP status when the server turned the request down, such as 401 or 404.
  std::int32_t Download(const ProjectPtr& project) {
    std::int32_t code = 99;
    manager->DownloadProject(project, [&code](std::int32_t result) { code = result; });
    Pump();
    return code;
  }
  // Runs no frames, unlike Download: the code is read as soon as LoadProject returns, so the
  // callback has to come within the call.
  static std::int32_t Load(PlatformManager& manager, const ProjectPtr& project) {
    std::int32_t code = 99;
    manager.LoadProject(project, [&code](std::int32_t result) { code = result; });
    return code;
  }

  // Pointers, because the suite makes and deletes these in its static setup and teardown, outside
  // the life of any one test object.
  static Scratch* certificateFolder;
  static Platform::Servers::LocalCertificates* certificates;
  Testing::ShellFixture shell;
  // Must stay above the platform, which is built with this folder's path. Members are destroyed in
  // reverse, so the platform also goes before its folder.
  Scratch state;
  ContentPlatform platform;
  Platform::SceneWorld world;
  // Made by Create in the world above; the fixture does not delete it.
  PlatformManager* manager = nullptr;
};

Scratch* PlatformManagerTest::certificateFolder = nullptr;
Platform::Servers::LocalCertificates* PlatformManagerTest::certificates = nullptr;

// Takes two passes: first which replies count as a list at all, then how odd values inside a good
// list are read.
TEST_F(PlatformManagerTest, ReadsTheProjectListAndItsFailures) {
  struct Case {
    const char* reply;
    std::int32_t code;
    std::size_t count;
  };
  // A list with odd fields is still read, and an unknown member is ignored. A wrong top member,
  // text that is not JSON or not UTF-8, or one entry that is no object refuses the whole reply,
  // with no partial list.
  const Case cases[] = {
      {R"({"results": []})", 0, 0},
      {R"({"results": [{"id": 12.9, "name": "A"}, {"id": -3.7, "user": null}, {"id": "5", "name": 4}], "more": 1})", 0, 3},
      {R"({"projects": []})", -1, 0},
      {"not json", -1, 0},
      {R"({"results": [1]})", -1, 0},
      {"\xff\xfe{", -1, 0},
  };
  for (const Case& c : cases) {
    platform.SetListReply(std::string(c.reply));
    const ListResult result = FetchList();
    EXPECT_EQ(result.code, c.code) << c.reply;
    // A list is present exactly when the code is 0, also for the empty list.
    EXPECT_EQ(result.projects.has_value(), c.code == 0) << c.reply;
    if (result.projects) {
      EXPECT_EQ(result.projects->size(), c.count) << c.reply;
    }
  }
  platform.SetListReply(std::string(R"({"results": [{"id": 12.9, "name": "A"}, {"id": -3.7, "user": null}, {"id": "5", "name": 4,
      "user": {"name": "n", "email": 7, "displayName": "D"}}]})"));
  const ListResult result = FetchList();
  ASSERT_EQ(result.code, 0);
  const auto& projects = *result.projects;
  // The fraction is cut off: 12.9 gives 12.
  EXPECT_EQ(projects[0]->Id, 12);
  EXPECT_EQ(projects[0]->Name, "A");
  EXPECT_EQ(projects[0]->User, PlatformManager::User::UnknownUser());
  EXPECT_EQ(projects[0]->User.Name, "<Unknown>");
  // Cut towards zero and not rounded down: -3.7 gives -3, where rounding down would give -4.
  EXPECT_EQ(projects[1]->Id, -3);
  // A user that is null is read like one that is absent: both become the unknown user.
  EXPECT_EQ(projects[1]->User.DisplayName, "<Unknown>");
  // An id in quotes is not parsed as a number: "5" gives 0.
  EXPECT_EQ(projects[2]->Id, 0);
  // A name of the wrong type, here the number 4, leaves the name unset and is not turned into
  // text.
  EXPECT_FALSE(projects[2]->Name.has_value());
  // A user object that is present keeps its good fields. The number given as the email leaves just
  // that field unset, and no "<Unknown>" is filled in.
  EXPECT_EQ(projects[2]->User, (PlatformManager::User{"n", std::nullopt, "D"}));
  EXPECT_FALSE(projects[2]->HasMetadata);
}

TEST_F(PlatformManagerTest, AppendsTheTokenEncodedAndTheServerChecksIt) {
  EXPECT_EQ(PlatformManager::WithToken("https://h/list"), "https://h/list");
  // An empty token counts as none: nothing is appended, and it does not block the next call, which
  // passes false as well.
  PlatformManager::SetArcadeToken("", false);
  EXPECT_EQ(PlatformManager::WithToken("https://h/list"), "https://h/list");
  PlatformManager::SetArcadeToken("t+u&x=#1 é", false);
  // Everything that has a meaning in a query is escaped, the space as %20 and the plus as %2B. The
  // last letter is two bytes in UTF-8, C3 A9, and so becomes two escapes.
  EXPECT_EQ(PlatformManager::WithToken("https://h/list"), "https://h/list?token=t%2Bu%26x%3D%231%20%C3%A9");
  // An address that already has a query gets the token after an ampersand, not a second question
  // mark.
  EXPECT_EQ(PlatformManager::WithToken("https://h/list?page=2"), "https://h/list?page=2&token=t%2Bu%26x%3D%231%20%C3%A9");
  PlatformManager::SetArcadeToken("second", false);
  EXPECT_EQ(PlatformManager::ArcadeToken(), "t+u&x=#1 é");  // the first token stays
  // With true the new token replaces the one that is set.
  PlatformManager::SetArcadeToken("second", true);
  EXPECT_EQ(PlatformManager::ArcadeToken(), "second");

  Publish(4, Package(SampleBundle(), 4));
  platform.RequireToken(std::string("t+u&x=#1 é"));
  // The service still holds "second" here, so the server answers 401, and the download below shows
  // that it carries the token as well.
  EXPECT_EQ(FetchList().code, 401);
  EXPECT_EQ(Download(std::make_shared<PlatformManager::Project>("P", 4)), 401);
  // The server compares the decoded token, so the success below proves that the escaping survives
  // the round trip.
  PlatformManager::SetArcadeToken("t+u&x=#1 é", true);
  const ListResult result = FetchList();
  ASSERT_EQ(result.code, 0);
  ASSERT_EQ(result.projects->size(), 1u);
  EXPECT_EQ(Download(result.projects->front()), 0);
}

TEST_F(PlatformManagerTest, DownloadsCachesAndLoadsAnEqualBundle) {
  const PublishedBundle bundle = SampleBundle();
  Publish(7, Package(bundle, 7));
  auto project = std::make_shared<PlatformManager::Project>("Seven", 7);
  ASSERT_EQ(Download(project), 0);
  ASSERT_TRUE(project->Bundle);
  EXPECT_TRUE(Proto::Equals(*project->Bundle, bundle));
  EXPECT_FALSE(project->HasMetadata);  // the download leaves the metadata to LoadMetadata
  EXPECT_EQ(Download(std::make_shared<PlatformManager::Project>("None", 8)), 404);

  // A new record with the same id finds the same cache files, since their paths are built from the
  // id. Its bundle starts empty, so what it holds later comes from the disk.
  auto fresh = std::make_shared<PlatformManager::Project>("Seven", 7);
  // Has to come before Load: it reads the vector from the cached manifest, and a record without
  // metadata is refused.
  ASSERT_TRUE(fresh->LoadMetadata());
  // The vector of the package is kept for the cache file, which is why the openssl command below
  // can use it.
  EXPECT_EQ(fresh->IV, std::string(16, '\x07'));
  EXPECT_EQ(Load(*manager, fresh), 0);
  ASSERT_TRUE(fresh->Bundle);
  EXPECT_TRUE(Proto::Equals(*fresh->Bundle, bundle));

  // The cache is the binary bundle, gzip, AES-256-CBC: standard tools read it back.
  const std::string command = "openssl enc -d -aes-256-cbc -K " + Hex(PlatformManager::BrackMoor2AesKey()) + " -iv " +
                              Hex(fresh->IV) + " -in '" + fresh->DataPath().string() + "' | gunzip | " + VORN_PROTOC +
                              " -I" + std::string(VORN_PROTO_ROOT) + " --decode=vorn.engine.proto.PublishedBundle vorn/engine/publish.proto";
  // Any step of the pipe that fails leaves the output without the expected text, so the three
  // searches also cover the decryption and the unpacking.
  const std::string decoded = RunCommand(command);
  EXPECT_NE(decoded.find("name: \"Level\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("module: \"vorn-common@1.0.0\""), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("entry_point: \"Level\""), std::string::npos) << decoded;

  // The cached manifest keeps the package's members in order and adds the cached data's digest.
  const auto manifest = nlohmann::ordered_json::parse(std::ifstream(fresh->ManifestPath()));
  // Compared as an ordered list. The manifest is parsed as ordered_json for this, as the plain
  // json type would sort the keys.
  std::vector<std::string> keys;
  for (const auto& [key, value] : manifest.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"key", "iv", "sig", "sha256"}));

  // A tampered cache is refused and leaves the record's bundle as it was.
  {
    // The byte is flipped, not overwritten: a fixed value would leave the file as it was whenever the
    // ciphertext already holds it there.
    std::fstream file(fresh->DataPath(), std::ios::in | std::ios::out | std::ios::binary);
    // Read the byte at offset 5, then go back to the same offset, since get has moved one on. A
    // file stream also needs a seek between a read and a write.
    file.seekg(5);
    const char byte = static_cast<char>(file.get());
    file.seekp(5);
    // XOR with a value that is not zero changes any byte, whatever it was.
    file.put(static_cast<char>(byte ^ 0x5a));
  }
  auto other = std::make_shared<PlatformManager::Project>("Seven", 7);
  // The manifest was not touched, so the metadata still loads; the changed data is noticed only by
  // Load.
  ASSERT_TRUE(other->LoadMetadata());
  EXPECT_EQ(Load(*manager, other), -1);
  EXPECT_FALSE(other->Bundle);
  // A record without metadata is refused too.
  EXPECT_EQ(Load(*manager, std::make_shared<PlatformManager::Project>("Seven", 7)), -1);

  // A cached manifest without "iv" deletes both cache files.
  auto edited = manifest;
  edited.erase("iv");
  // The temporary stream closes at the end of this statement, so the new text is on disk before
  // LoadMetadata reads it.
  std::ofstream(fresh->ManifestPath(), std::ios::trunc) << edited.dump();
  EXPECT_FALSE(other->LoadMetadata());
  // This record had loaded its metadata before; the failed read clears the flag instead of leaving
  // the old state.
  EXPECT_FALSE(other->HasMetadata);
  EXPECT_FALSE(fs::exists(fresh->ManifestPath()));
  EXPECT_FALSE(fs::exists(fresh->DataPath()));
}

TEST_F(PlatformManagerTest, RefusesBadPackagesAndCachesNothing) {
  const PublishedBundle bundle = SampleBundle();
  const std::string good = Package(bundle, 9);
  const auto entries = Packages::ReadZipEntries(good, {Packages::ManifestEntry, Packages::BundleEntry});
  const std::string data = entries.at("bundle.data");
  const auto manifest = nlohmann::ordered_json::parse(entries.at("manifest.json"));
  // Returns the good manifest with one member replaced, or removed when there is no value. It
  // edits a copy, so each case differs from the good package in a single point.
  auto with = [&](const std::string& key, const std::optional<std::string>& value) {
    auto edited = manifest;
    if (value) {
      edited[key] = *value;
    } else {
      edited.erase(key);
    }
    return edited.dump();
  };
  Platform::Servers::SigningKey stranger = Platform::Servers::SigningKey::Create(state / "stranger.pem");
  // Signs the right text, the id 9 with the digest of the real data, so only the key is wrong in
  // this case.
  const std::string foreignSig = stranger.SignHex(Packages::SignedText(9, Platform::Sha256Hex(data)));
  struct Case {
    const char* what;
    std::string package;
  };
  // The signature covers the project id and the data's digest. One more byte at the end of the
  // data or a package made for id 10 therefore fails, though each is well formed otherwise. The
  // letter z is no hex digit, so that signature cannot even be decoded.
  const std::vector<Case> cases = {
      {"another key id", Packages::WriteZip({{"manifest.json", with("key", "brackmoor3")}, {"bundle.data", data}})},
      {"no key", Packages::WriteZip({{"manifest.json", with("key", std::nullopt)}, {"bundle.data", data}})},
      {"empty bundle.data", Packages::WriteZip({{"manifest.json", manifest.dump()}, {"bundle.data", ""}})},
      {"manifest in a folder", Packages::WriteZip({{"sub/manifest.json", manifest.dump()}, {"bundle.data", data}})},
      {"no signature", Packages::WriteZip({{"manifest.json", with("sig", std::nullopt)}, {"bundle.data", data}})},
      {"a stranger's signature", Packages::WriteZip({{"manifest.json", with("sig", foreignSig)}, {"bundle.data", data}})},
      {"a broken signature", Packages::WriteZip({{"manifest.json", with("sig", std::string(128, 'z'))}, {"bundle.data", data}})},
      {"another project's package", Package(bundle, 10)},
      {"data changed after signing", Packages::WriteZip({{"manifest.json", manifest.dump()}, {"bundle.data", data + "x"}})},
      {"bad iv", Packages::WriteZip({{"manifest.json", with("iv", "!!")}, {"bundle.data", data}})},
      {"not a zip", "PK\x03\x04 nothing"},
      {"a manifest that is no object", Packages::WriteZip({{"manifest.json", "[1]"}, {"bundle.data", data}})},
  };
  for (const Case& c : cases) {
    Publish(9, c.package);
    // A new record for each case, so a bundle found in it could only come from this download.
    auto project = std::make_shared<PlatformManager::Project>("Nine", 9);
    EXPECT_EQ(Download(project), -1) << c.what;
    EXPECT_FALSE(project->Bundle) << c.what;
    // Not even the project's cache folder may be there after a refusal. A folder left by one case
    // would fail the ones after it.
    EXPECT_FALSE(fs::exists(project->Path())) << c.what;
  }
  // The good package goes through after all that.
  Publish(9, good);
  // Shows that the refusals leave nothing behind that blocks a later download of the same id.
  EXPECT_EQ(Download(std::make_shared<PlatformManager::Project>("Nine", 9)), 0);
}

TEST_F(PlatformManagerTest, RefusesPackagesBeyondItsBounds) {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 5000; ++i) many.emplace_back("e" + std::to_string(i), "");
  auto project = std::make_shared<PlatformManager::Project>("Big", 3);
  // Calls the decoder directly with the archive's bytes, without the server or any frames.
  EXPECT_EQ(PlatformManager::DecodeProject(*project, Packages::WriteZip(many)), -1);
  EXPECT_FALSE(fs::exists(project->Path()));
  // The zip reader stops at an entry's bound whatever the archive declares, and at the count.
  const std::string archive = Packages::WriteZip({{"a", std::string(5000, 'x')}, {"b", "small"}});
  // The limits are tried one at a time, the other two being wide enough. Here the 5000 bytes of
  // "a" exceed the 4096 allowed for an entry; next, two entries exceed a count of 1; last, the
  // bound of 100 is too small for this archive.
  EXPECT_THROW(Packages::ReadZipEntries(archive, {"a"}, Packages::ZipLimits{1 << 20, 10, 4096}), Packages::PackageError);
  EXPECT_THROW(Packages::ReadZipEntries(archive, {"b"}, Packages::ZipLimits{1 << 20, 1, 4096}), Packages::PackageError);
  EXPECT_THROW(Packages::ReadZipEntries(archive, {"b"}, Packages::ZipLimits{100, 10, 4096}), Packages::PackageError);
  // "a" is still over the 4096 bytes, but it is not asked for: the entry bound applies to the
  // entries that are read.
  EXPECT_EQ(Packages::ReadZipEntries(archive, {"b"}, Packages::ZipLimits{1 << 20, 10, 4096}).at("b"), "small");
}

TEST_F(PlatformManagerTest, PublishesTheSampleLevelAndReadsItsDumpBackAsTheSameLevel) {
  const fs::path sample = fs::path(VORN_SOURCE_DIR) / "levels/sample";
  const PublishedBundle bundle = Packages::BundleLevelFolder(sample, (fs::path(VORN_SOURCE_DIR) / "packages").string());
  // The package's module comes first and the level last. The size is asserted because the lines
  // below index into the modules.
  ASSERT_EQ(bundle.modules_size(), 2);
  EXPECT_EQ(bundle.entry_point(), "sample");
  EXPECT_EQ(bundle.modules(0).module(), "vorn-common@1.0.0");
  EXPECT_EQ(bundle.modules(1).name(), "sample");
  EXPECT_FALSE(bundle.modules(1).terrain().empty());
  EXPECT_FALSE(bundle.modules(1).pathfinding().empty());
  ASSERT_EQ(bundle.packages_size(), 1);
  EXPECT_EQ(bundle.packages(0).entry(), "Common");
  // A missing level folder throws and does not give an empty bundle.
  EXPECT_THROW(Packages::BundleLevelFolder(sample / "missing", std::nullopt), std::runtime_error);

  Publish(1, Packages::MakePackage(bundle, 1, platform.PackageKey(), Packages::RandomIv(),
                                   [this](std::string_view text) { return platform.SignHex(text); }));
  auto project = std::make_shared<PlatformManager::Project>("sample", 1);
  ASSERT_EQ(Download(project), 0);
  ASSERT_TRUE(project->Bundle);
  EXPECT_TRUE(Proto::Equals(*project->Bundle, bundle));
  // The dump is a level folder with its packages, which packs again into the same bundle.
  manager->DumpProject(*project);
  // DumpProject writes below the project's own cache folder, with the level in a folder named
  // after its module and the packages beside it.
  const fs::path dump = project->Path() / "Decrypted";
  EXPECT_TRUE(fs::exists(dump / ".loomeditor"));
  const PublishedBundle again = Packages::BundleLevelFolder(dump / "sample", (dump / "Packages").string());
  ASSERT_EQ(again.modules_size(), 2);
  // Compares by index, so the second packing must also give the modules in the same order.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Proto::Equals(again.modules(i).data(), bundle.modules(i).data())) << i;
    EXPECT_EQ(again.modules(i).trigger(), bundle.modules(i).trigger()) << i;
    EXPECT_EQ(again.modules(i).terrain(), bundle.modules(i).terrain()) << i;
    EXPECT_EQ(again.modules(i).pathfinding(), bundle.modules(i).pathfinding()) << i;
    EXPECT_EQ(again.modules(i).ui_xml(), bundle.modules(i).ui_xml()) << i;
  }
}

TEST_F(PlatformManagerTest, LoadsThePictureAndRefusesOneThatIsNoImage) {
  Publish(5, Package(SampleBundle(), 5));
  auto project = std::make_shared<PlatformManager::Project>("Five", 5);
  std::int32_t code = 99;
  PlatformManager::Texture texture;
  // Both callbacks write to the same two locals, so the second load overwrites what the first one
  // left.
  manager->LoadImage(project, [&](std::int32_t result, PlatformManager::Texture loaded) {
    code = result;
    texture = std::move(loaded);
  });
  Pump();
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Width, 3);
  EXPECT_EQ(texture->Height, 2);

  // The same id now serves text in place of the picture. The code -1 below shows that the second
  // load does not fall back on the picture loaded before.
  platform.Publish(PublishedProject{5, "Five", std::nullopt, "", "not a picture"});
  manager->LoadImage(project, [&](std::int32_t result, PlatformManager::Texture loaded) {
    code = result;
    texture = std::move(loaded);
  });
  Pump();
  EXPECT_EQ(code, -1);
  // The refused load hands over an empty texture, which replaces the good one from the first load.
  EXPECT_FALSE(texture);
}

TEST(PlatformManagerSettings, ComeFromTheDeploymentAndThePreference) {
  Testing::ShellFixture shell;
  // This test does not use the fixture, so it clears the statics itself, here and again at its
  // end.
  PlatformManager::ResetStatics();
  Platform::DeploymentSettings settings;
  settings.ContentPlatformUrl = "https://platform.example/base/";
  settings.PackageKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
  GameKernel::ApplyDeployment(settings);  // the kernel's settings reach the platform service
  // The closing slash of the setting is dropped, so the paths can be appended with their own
  // slash.
  EXPECT_EQ(PlatformManager::PlatformUrl(), "https://platform.example/base");
  EXPECT_EQ(PlatformManager::ProjectListUrl(), "https://platform.example/base/api/store/project/list");
  // 44 characters of base64 with one closing "=" hold 32 bytes, the key length of AES-256.
  EXPECT_EQ(PlatformManager::BrackMoor2AesKey().size(), 32u);
  // The id is the only part of the record that goes into its addresses and cache paths; the name
  // "P" appears in none of them.
  const PlatformManager::Project project("P", 42);
  EXPECT_EQ(project.DownloadUrl(), "https://platform.example/base/api/store/project/42/download");
  EXPECT_EQ(project.ImageUrl(), "https://platform.example/base/api/store/project/42/image");
  EXPECT_EQ(project.IconUrl(), "https://platform.example/base/api/store/project/42/icon");
  EXPECT_EQ(project.DataPath(), shell.folder.Path() / "map_cache/42/bundle.data");
  EXPECT_EQ(project.ManifestPath(), shell.folder.Path() / "map_cache/42/manifest.json");
  EXPECT_EQ(project.ImagePath(), shell.folder.Path() / "map_cache/42/image");
  EXPECT_EQ(project.IconPath(), shell.folder.Path() / "map_cache/42/icon");
  PlatformManager::SetPlatformUrl("https://other.example");
  // The address set at run time is stored as a preference and wins over the one from the
  // deployment.
  EXPECT_EQ(Platform::Preferences::Shared().GetString("PlatformUrl"), "https://other.example");
  EXPECT_EQ(PlatformManager::PlatformUrl(), "https://other.example");
  // A key that is not 44 characters of base64 for 32 bytes leaves none, and says so.
  for (const char* bad : {"AAEC", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8", "!!ECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="}) {
    // On the first pass a good key is still in place, so the empty result shows that a bad key
    // clears the old one. The three are too short, without the closing "=", and with characters
    // outside base64.
    settings.PackageKey = bad;
    PlatformManager::ApplyDeployment(settings);
    EXPECT_TRUE(PlatformManager::BrackMoor2AesKey().empty()) << bad;
  }
  EXPECT_FALSE(shell.Errors().empty());
  PlatformManager::ResetStatics();
}

TEST(PlatformManagerNames, StripsOnlyAFinalPngOrJpg) {
  // One ending is removed at most, so "a.png.png" keeps its first. Case counts, the dot is needed,
  // and a name that is only the ending becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"a.png", "a"}, {"a.jpg", "a"}, {"a.jpeg", "a.jpeg"}, {"a.PNG", "a.PNG"}, {".png", ""},
      {"png", "png"}, {"a.png.png", "a.png"}, {"a.gif", "a.gif"}, {"", ""},
  };
  for (const auto& [name, stripped] : cases) EXPECT_EQ(PlatformManager::StripImageExtension(name), stripped) << name;
}

TEST_F(PlatformManagerTest, DumpsTheProjectAsLevelFolders) {
  PlatformManager::Project project("Dump", 11);
  project.Bundle = std::make_shared<PublishedBundle>(SampleBundle());
  Scratch out;
  PlatformManager::DumpProjectToPath(project, out.Root(), true);
  // The whole tree is compared, so an extra file fails as well as a missing one. Common has no
  // terrain, waypoints, entity list, pathfinding or UI in the bundle, and those files are absent
  // for it, while its data sections and empty asset folders are written all the same.
  const std::vector<std::string> golden = {
      "Level/",
      "Level/Ability.json", "Level/Actor.json", "Level/Assets/", "Level/Assets/Images/", "Level/Assets/Images/Flag.png",
      "Level/Assets/Scripts/", "Level/Assets/Scripts/Extra.lua.txt", "Level/Assets/Sounds/", "Level/Assets/Sounds/horn.wav",
      "Level/Behavior.json", "Level/Effect.json", "Level/GameEntityList.json", "Level/Localization.json", "Level/Mover.json",
      "Level/Pathfinding.bytes", "Level/Settings.json", "Level/SpawnPatterns.json", "Level/SpawnWaves.json",
      "Level/Terrain.json", "Level/Trigger.lua.txt", "Level/UI.xml", "Level/Unit.json", "Level/Upgrade.json",
      "Level/UserData.json", "Level/Validator.json", "Level/Waypoints.json", "Level/Weapon.json",
      "Packages/", "Packages/packages.json", "Packages/vorn-common@1.0.0/", "Packages/vorn-common@1.0.0/Data/",
      "Packages/vorn-common@1.0.0/Data/Common/",
      "Packages/vorn-common@1.0.0/Data/Common/Ability.json", "Packages/vorn-common@1.0.0/Data/Common/Actor.json",
      "Packages/vorn-common@1.0.0/Data/Common/Assets/", "Packages/vorn-common@1.0.0/Data/Common/Assets/Images/",
      "Packages/vorn-common@1.0.0/Data/Common/Assets/Scripts/", "Packages/vorn-common@1.0.0/Data/Common/Assets/Sounds/",
      "Packages/vorn-common@1.0.0/Data/Common/Behavior.json", "Packages/vorn-common@1.0.0/Data/Common/Effect.json",
      "Packages/vorn-common@1.0.0/Data/Common/Localization.json", "Packages/vorn-common@1.0.0/Data/Common/Mover.json",
      "Packages/vorn-common@1.0.0/Data/Common/Settings.json", "Packages/vorn-common@1.0.0/Data/Common/SpawnPatterns.json",
      "Packages/vorn-common@1.0.0/Data/Common/SpawnWaves.json", "Packages/vorn-common@1.0.0/Data/Common/Trigger.lua.txt",
      "Packages/vorn-common@1.0.0/Data/Common/Unit.json", "Packages/vorn-common@1.0.0/Data/Common/Upgrade.json",
      "Packages/vorn-common@1.0.0/Data/Common/UserData.json", "Packages/vorn-common@1.0.0/Data/Common/Validator.json",
      "Packages/vorn-common@1.0.0/Data/Common/Weapon.json", "Packages/vorn-common@1.0.0/manifest.json",
      "entry.txt",
  };
  EXPECT_EQ(Tree(out.Root()), golden);
  // A section with no data is written as an empty object and not left out.
  EXPECT_EQ(out.Read("Level/Unit.json"), "{}");
  EXPECT_EQ(out.Read("Level/SpawnWaves.json"), "{}");
  EXPECT_EQ(out.Read("Level/Settings.json"), Proto::ToJson(project.Bundle->modules(0).data()));
  EXPECT_EQ(out.Read("Level/Terrain.json"), "{\"t\":1}");
  EXPECT_EQ(out.Read("Level/Pathfinding.bytes"), "PATH");
  EXPECT_EQ(out.Read("Level/Assets/Images/Flag.png"), PngBytes());
  EXPECT_EQ(out.Read("Level/Assets/Sounds/horn.wav"), "RIFF");
  EXPECT_EQ(out.Read("Level/Assets/Scripts/Extra.lua.txt"), "return 1");
  EXPECT_EQ(out.Read("Level/UI.xml"), "<ui/>");
  // Compared as text, so the order of the members counts: identifier, entry, version.
  EXPECT_EQ(out.Read("Packages/vorn-common@1.0.0/manifest.json"), R"({"identifier":"vorn-common","entry":"Common","version":"1.0.0"})");
  // The list holds the same object as the package's own manifest, under its identifier.
  EXPECT_EQ(out.Read("Packages/packages.json"),
            R"({"vorn-common":{"identifier":"vorn-common","entry":"Common","version":"1.0.0"}})");
  EXPECT_EQ(out.Read("entry.txt"), "Level");

  // Without JSON: the binary data file instead of the section files.
  Scratch binary;
  PlatformManager::DumpProjectToPath(project, binary.Root(), false);
  EXPECT_FALSE(fs::exists(binary / "Level/Unit.json"));
  EXPECT_FALSE(fs::exists(binary / "Level/SpawnWaves.json"));
  vorn::engine::proto::DataFile data;
  // The file is the module's data message in protobuf's binary form, so it parses straight back
  // and equals the original.
  ASSERT_TRUE(data.ParseFromString(binary.Read("Level/data.bytes")));
  EXPECT_TRUE(Proto::Equals(data, project.Bundle->modules(0).data()));
}

TEST_F(PlatformManagerTest, NeverWritesANameOutsideTheDump) {
  // The length is given for the name with a zero byte, because the string would otherwise end at
  // that byte and become a plain "n".
  const std::string hostile[] = {"../x", "/abs", "a\\b", std::string("n\0ul", 4), "", "..", ".", "C:evil", "a/../../y"};
  PublishedBundle bundle;
  // Each name is tried in five places: as a module's name, as the package of module "M", as an
  // image's name, as a package's identifier and as a package's version. Nine names make 27 modules
  // and 18 packages.
  for (const std::string& name : hostile) {
    auto* module = bundle.add_modules();
    module->set_name(name);
    auto* packaged = bundle.add_modules();
    packaged->set_name("M");
    packaged->set_module(name);
    auto* image = bundle.add_modules()->mutable_image_data()->add_images();
    // The module just added is the last one. Its own name is good, so only the image inside it
    // carries the name under test.
    bundle.mutable_modules(bundle.modules_size() - 1)->set_name("Safe");
    image->set_name(name);
    image->set_data(EncodeBase64("img"));
    auto* package = bundle.add_packages();
    package->set_identifier(name);
    package->set_version("1");
    auto* versioned = bundle.add_packages();
    versioned->set_identifier("p");
    versioned->set_version(name);
  }
  PlatformManager::Project project("Hostile", 12);
  project.Bundle = std::make_shared<PublishedBundle>(bundle);
  Scratch outer;
  // The dump sits three folders deep, so a name that climbs with ".." would still land inside the
  // outer folder, where the walk below finds it.
  const fs::path root = outer / "deep/inside/dump";
  fs::create_directories(root);
  PlatformManager::DumpProjectToPath(project, root, true);
  // Only the dump folder's own chain above it, and below it only the safe module and the lists.
  std::vector<std::string> outside;
  for (const std::string& entry : Tree(outer.Root())) {
    // The three folders leading to the dump were made by the test itself and are not counted.
    if (entry.rfind("deep/inside/dump/", 0) != 0 && entry != "deep/" && entry != "deep/inside/" && entry != "deep/inside/dump/") {
      outside.push_back(entry);
    }
  }
  EXPECT_EQ(outside, std::vector<std::string>{});
  // ("M" with an empty package name is a module of the project itself.)
  for (const std::string& entry : Tree(root)) {
    EXPECT_TRUE(entry.rfind("Safe/", 0) == 0 || entry.rfind("M/", 0) == 0 || entry == "Packages/" ||
                entry == "Packages/packages.json")
        << entry;
  }
  // No package may be listed, neither those with a bad identifier nor "p" with a bad version: the
  // file is written, but holds an empty object.
  EXPECT_EQ(nlohmann::json::parse(outer.Read("deep/inside/dump/Packages/packages.json")), nlohmann::json::object());
  std::vector<std::string> images;
  // The walk throws if the folder is missing, so this also needs the Safe module to be written,
  // with its image folder there but empty.
  for (const std::string& entry : Tree(root / "Safe/Assets/Images")) images.push_back(entry);
  EXPECT_EQ(images, std::vector<std::string>{});
  // Refused names are not skipped silently: the log has to hold errors.
  EXPECT_FALSE(shell.Errors().empty());
}

}  // namespace
}  // namespace VORN::BrackMoor
