// The content patch through the kernel against the game server stand-in over real sockets: the
// stored patch, the request, the signed manifest's checks, "patch.dat" and its signature file,
// and the patched files read back through the Lua host and the static-data service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <nlohmann/json.hpp>

#include "Shell/Launch/GameLaunchDiagnoser.h"
#include "Shell/Launch/LaunchHost.h"
#include "platform/codec/Streams.h"
#include "platform/assets/PatchManifest.h"
#include "Shell/Patch/PatchStore.h"
#include "Shell/Services/DataManager.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/assets/ContentSignature.h"
#include "platform/deployment/Deployment.h"
#include "platform/http/WebClient.h"
#include "platform/localization/Localization.h"
#include "platform/prefs/Preferences.h"
#include "platform/routines/Routine.h"
#include "platform/servers/LocalServices.h"
#include "platform/services/RecordingServices.h"
#include "tests/Shell/ShellTesting.h"
#include "tests/platform/servers/ServersTesting.h"
#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Platform::LogLevel;
using Platform::Servers::PatchServeMode;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using vorn::brackmoor::proto::PatchDataResponse;

// The local services serve patches for this app version, and Launch uses it unless told otherwise.
// A launch with another version, such as "1.0.1", finds its stored patch deleted and gets none
// from the server.
constexpr const char* AppVersion = "1.0.0";
// These two strings serve both as asset addresses and as relative paths: ServePatch writes files
// under them in the served folder, and the kernel's PatchFiles is keyed by the same text.
constexpr const char* LuaValue = "Assets/Bundles/Lua/Value.lua.txt";
constexpr const char* MapData = "Assets/Bundles/Data/Map.bytes";

std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

class ContentPatchTest : public ::testing::Test {
 protected:
  // The order matters. The services come first, because the web client needs their CA certificate
  // and the kernel's statics take the server address and the public key from the running game
  // server. The asset files must be written before the catalog is read from their folder.
  ContentPatchTest() {
    auto options = VORN::Testing::ServicesIn(serverState.Root(), content.Root());
    options.servedVersion = AppVersion;
    options.patchFolder = patch.Root();
    services = std::make_unique<Platform::Servers::LocalServices>(options);
    client = std::make_unique<Platform::Http::WebClient>(
        Platform::Http::WebClientOptions{services->Certificates().caCertificate.string()});
    GameKernel::DefaultServerAddress() = services->Game().BaseUrl();
    GameKernel::PatchPublicKey() = services->Game().Patch()->PublicKeyHex();
    // Keeps only the "type" of "Application Error" reports. A report of that name without a string
    // "type" makes at() or std::get throw, so the test fails instead of missing it.
    Platform::EventLogger::SetSink([this](const Platform::AnalyticsReport& report) {
      if (report.Name == "Application Error") errorTypes.push_back(std::get<std::string>(report.Parameters.at("type")));
    });
    // The app's scripts and data as bundled: one Lua file, no data file.
    assets.Write("Value.lua.txt", "return 'asset'");
    // The catalog lists the Lua file alone. Map data that turns up later can therefore not have
    // come from the bundled assets.
    assets.Write("catalog.json", R"({"assets": [{"address": ")" + std::string(LuaValue) +
                                     R"(", "type": "TextAsset", "labels": ["lua"], "file": "Value.lua.txt"}]})");
    catalog = Platform::AssetCatalog::FromFolder(assets.Root());
    scope = std::make_unique<Platform::ScopedAssetCatalog>(*catalog);
  }
  // The world goes first, while the client, the catalog and the `reported` list its routines may
  // still use are alive. The sink captures `this`, so it is taken out before the members are
  // destroyed.
  ~ContentPatchTest() override {
    world.reset();
    Platform::EventLogger::SetSink(nullptr);
  }

  // A patch of two files in the served folder.
  void ServePatch(const std::string& version, const std::string& lua = "return 'patched'") {
    // The map text carries the version, so "3" gives "map v3" and a test can tell which patch a
    // file came from. A second call overwrites the same three files, leaving one patch with two
    // files in the folder.
    patch.Write("patch.json", R"({"patch_version": ")" + version + R"("})");
    patch.Write(LuaValue, lua);
    patch.Write(MapData, "map v" + version);
  }

  // One launch's patch routine on a new world and kernel, run frame by frame to its end.
  GameKernel& Launch(const std::string& appVersion = AppVersion, Platform::Http::WebClient* web = nullptr) {
    // Ends the previous launch before the next begins, so only what is on disk, in preferences or
    // in statics carries over. The kernel reference returned by an earlier Launch must not be used
    // after this.
    world.reset();
    world = std::make_unique<Platform::SceneWorld>();
    kernel = GameKernel::Create(*world);
    // The kernel gets a plain pointer to the web client, so a client passed in `web` has to
    // outlive this launch's world.
    kernel->PatchSource = {web != nullptr ? web : client.get(), appVersion};
    kernel->LoadedLanguageSource = languageSource;  // as the launch flow has loaded it by now
    reported.clear();
    kernel->TryToPatchData([this](std::string_view version) { reported.emplace_back(version); });
    // The copy is taken before any frame runs. It separates versions reported inside
    // TryToPatchData, which come from the stored patch, from those the server's reply adds to
    // `reported` later.
    afterCall = reported;
    waitingAfterCall = kernel->IsWaitingPatching;
    // The request runs over real sockets, so each frame also sleeps to give it real time: 4000
    // frames of 2 ms allow at least 8 seconds. A launch still waiting after that fails the
    // expectation below instead of hanging the test.
    for (int frame = 0; frame < 4000 && kernel->IsWaitingPatching; ++frame) {
      world->Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(kernel->IsWaitingPatching);
    return *kernel;
  }

  // Runs one service's initialisation to its end.
  void Initialise(BaseTamsoSingleton& service) {
    bool done = false;
    // The closure is a named local because a coroutine lambda reads its captures from the closure
    // object, which must live as long as the coroutine runs. `done` turns true only once the
    // awaited initialisation has finished.
    auto watch = [&done](Platform::Routine routine) -> Platform::Routine {
      co_await routine;
      done = true;
    };
    service.StartRoutine(watch(service.Initialize({})));
    for (int frame = 0; frame < 200 && !done; ++frame) {
      // Both are stepped in every pass: the catalog for the assets a service loads, the world for
      // the routine that waits on them.
      catalog->Pump();
      world->Frame();
    }
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // line.
    ASSERT_TRUE(done);
  }

  Patch::PatchStore Store() const { return Patch::PatchStore(Platform::PersistentData::Folder()); }
  // A missing file reads as an empty string. Tests comparing two results of this need to know that
  // the first was not empty, as RefusedRepliesChangeNothing asserts.
  std::string StoredBytes() const {
    std::ifstream in(Store().DataPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Looks for `part` within a single line of exactly this level, among the messages since the log
  // was last cleared. Clear the log before a launch if an earlier one could have written the same
  // text.
  bool Logged(LogLevel level, const std::string& part) const {
    for (const auto& line : shell.log.Messages(level)) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Declared first, so it is set up before the folders and services and torn down after them.
  Testing::ShellFixture shell;
  VORN::Testing::ScratchFolder serverState;
  VORN::Testing::ScratchFolder content;
  VORN::Testing::ScratchFolder patch;
  VORN::Testing::ScratchFolder assets;
  std::unique_ptr<Platform::Servers::LocalServices> services;
  std::unique_ptr<Platform::Http::WebClient> client;
  std::unique_ptr<Platform::AssetCatalog> catalog;
  // Refers to *catalog and so stands after it: members are destroyed in reverse order, which ends
  // the scope before the catalog it points to.
  std::unique_ptr<Platform::ScopedAssetCatalog> scope;
  std::unique_ptr<Platform::SceneWorld> world;
  GameKernel* kernel = nullptr;
  std::vector<std::string> reported;   // versions the callback got, in order
  std::vector<std::string> afterCall;  // ... of them before TryToPatchData returned
  bool waitingAfterCall = false;
  std::vector<std::string> errorTypes;
  // Null unless a test sets it; Launch hands it to each new kernel, so a test can look at the
  // texts after the launch.
  std::shared_ptr<Platform::LanguageSource> languageSource;
};

// The served folder is empty here. The kernel still waits, since it has to ask, but an answer of
// "no patch" is not a failure: no error event, no error line and no file on disk.
TEST_F(ContentPatchTest, WithoutAPatchNothingChanges) {
  GameKernel& k = Launch();
  EXPECT_TRUE(waitingAfterCall);
  EXPECT_THAT(reported, IsEmpty());
  EXPECT_THAT(k.PatchFiles, IsEmpty());
  EXPECT_FALSE(k.PatchVersion);
  EXPECT_FALSE(Store().Exists());
  EXPECT_THAT(errorTypes, IsEmpty());
  EXPECT_THAT(shell.Errors(), IsEmpty());
}

TEST_F(ContentPatchTest, FirstLaunchStoresTheSignedPatchAndTheScriptsAndDataReadIt) {
  ServePatch("3");
  GameKernel& k = Launch();
  EXPECT_THAT(afterCall, IsEmpty());  // nothing stored yet
  EXPECT_EQ(reported, std::vector<std::string>{"3"});
  ASSERT_EQ(k.PatchFiles.size(), 2u);
  EXPECT_EQ(Text(k.PatchFiles.at(MapData)), "map v3");
  EXPECT_EQ(k.PatchVersion, "3");
  EXPECT_EQ(Platform::Preferences::Shared().GetString("CurrentPatchVersion"), "3");
  EXPECT_TRUE(Logged(LogLevel::Info, "Received gzip patch "));
  EXPECT_TRUE(Logged(LogLevel::Info, "Save patch file. Patched files: 2. Patch version: 3. Download Size: "));
  EXPECT_THAT(shell.Errors(), IsEmpty());

  // "patch.dat" holds the patch in normal form, encoded; its signature file verifies it.
  const PatchDataResponse stored = GameKernel::SafeParseFrom<PatchDataResponse>(QuarneManager::MaybeDecode(StoredBytes()));
  // The reply came as gzip, as the log line above shows, yet the stored message has no gzip fields
  // left: the payload was unpacked into `files` before it was saved.
  EXPECT_FALSE(stored.use_gzip());
  EXPECT_TRUE(stored.gzip_payload().empty());
  EXPECT_EQ(stored.files_size(), 2);
  EXPECT_EQ(stored.client_version(), AppVersion);
  const auto signedFile = Store().Read();
  // The check returns the reason for a refusal, so nullopt means accepted. Manifest and signature
  // are read back from disk and hold for the stored normal form, which is what lets a later launch
  // verify the file without the server.
  EXPECT_EQ(Platform::Patch::CheckSignedPatch(stored, signedFile.manifest, signedFile.signature, *GameKernel::PatchPublicKey()),
            std::nullopt);

  // The Lua host's patch files and the static data take the patched files.
  Initialise(*QuarneManager::Instance());
  EXPECT_EQ(QuarneManager::Instance()->LuaFiles().at(LuaValue), "return 'patched'");
  EXPECT_TRUE(Logged(LogLevel::Info, std::string("Lua file ") + LuaValue + " overridden from patch"));
  DataManager::GameData data;
  // The hook is static and captures the local `data` by reference, so it is set back to null right
  // after the initialisation and before `data` goes out of scope.
  DataManager::ScriptHandOver() = [&data](const DataManager::GameData& given) { data = given; };
  Initialise(*DataManager::Instance());
  DataManager::ScriptHandOver() = nullptr;
  // The patched address Assets/Bundles/Data/Map.bytes arrives under the key "map_data", while the
  // log line below names the same data by its .json path.
  EXPECT_EQ(Text(data.at("map_data")), "map v3");
  EXPECT_TRUE(Logged(LogLevel::Info, "Static data file Assets/Bundles/Data/Map.json overridden from patch"));
}

TEST_F(ContentPatchTest, NextLaunchAppliesTheStoredPatchAtOnceAndAnAppUpdateDeletesIt) {
  ServePatch("3");
  Launch();
  const std::string bytes = StoredBytes();
  // Without this, the "Save patch file" line of the first launch would still be found and the
  // check that the second launch saves nothing would fail.
  shell.log.Clear();

  // The same app version: in force inside the call, the server has nothing newer.
  GameKernel& next = Launch();
  EXPECT_EQ(afterCall, std::vector<std::string>{"3"});
  EXPECT_TRUE(waitingAfterCall);
  EXPECT_EQ(reported, std::vector<std::string>{"3"});
  EXPECT_EQ(next.PatchFiles.size(), 2u);
  // The server still has version 3, so the reply brings nothing to apply: one report, no second
  // save and the same bytes on disk.
  EXPECT_FALSE(Logged(LogLevel::Info, "Save patch file"));
  EXPECT_EQ(StoredBytes(), bytes);

  // A newer patch replaces it.
  ServePatch("4", "return 'four'");
  GameKernel& newer = Launch();
  // The stored "3" is in force first and the reply's "4" then replaces it, so the callback runs
  // twice in one launch.
  EXPECT_EQ(reported, (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(Text(newer.PatchFiles.at(LuaValue)), "return 'four'");

  // Another app version: the stored patch is gone, and this server has none for it.
  GameKernel& updated = Launch("1.0.1");
  EXPECT_THAT(reported, IsEmpty());
  EXPECT_THAT(updated.PatchFiles, IsEmpty());
  EXPECT_FALSE(Store().Exists());
  // Data and signature are deleted together; neither file is left without the other.
  EXPECT_FALSE(fs::exists(Store().SignaturePath()));
  EXPECT_THAT(errorTypes, IsEmpty());
}

// The patch version stays "3" throughout, so only the language differs between the launches. A
// kernel that compared versions alone would keep the French texts.
TEST_F(ContentPatchTest, ALanguageChangeAsksForTheWholePatchAgain) {
  patch.Write("patch.json", R"({"patch_version": "3", "language": "French", "language_file": "fr.txt"})");
  patch.Write("fr.txt", "bonjour");
  patch.Write(LuaValue, "return 1");
  Platform::Preferences::Shared().SetString(Platform::LocalizationManager::LanguagePreferenceKey, "French");
  Launch();
  const auto first = GameKernel::SafeParseFrom<PatchDataResponse>(QuarneManager::MaybeDecode(StoredBytes()));
  EXPECT_EQ(first.patch_language(), "French");
  EXPECT_EQ(first.patch_language_file(), "bonjour");

  patch.Write("patch.json", R"({"patch_version": "3", "language": "German", "language_file": "de.txt"})");
  patch.Write("de.txt", "hallo");
  Platform::Preferences::Shared().SetString(Platform::LocalizationManager::LanguagePreferenceKey, "German");
  Launch();
  EXPECT_TRUE(Logged(LogLevel::Info, "Changed lang from French to German"));
  const auto second = GameKernel::SafeParseFrom<PatchDataResponse>(QuarneManager::MaybeDecode(StoredBytes()));
  EXPECT_EQ(second.patch_language(), "German");
  EXPECT_EQ(second.patch_language_file(), "hallo");
  // The first "3" is the stored French patch, applied at once; the second is the full reply with
  // the German texts under the same version number.
  EXPECT_EQ(reported, (std::vector<std::string>{"3", "3"}));
}

TEST_F(ContentPatchTest, ThePatchsTextsOfTheCurrentLanguageReplaceItsTranslations) {
  // Each term lists its texts in the order of "languages": for "Play", index 0 is the English
  // "Play" and index 1 the German "Spielen".
  const char* table = R"({"languages": ["English", "German"], "terms": {"Play": ["Play", "Spielen"], "Quit": ["Quit", "Ende"]}})";
  languageSource = Platform::LanguageSource::FromJson(nlohmann::ordered_json::parse(table));
  patch.Write("patch.json", R"({"patch_version": "3", "language": "German", "language_file": "de.txt"})");
  patch.Write("de.txt", R"({"Play": "Los geht's"})");
  Platform::Preferences::Shared().SetString(Platform::LocalizationManager::LanguagePreferenceKey, "German");
  Launch();
  EXPECT_TRUE(Logged(LogLevel::Info, "Load German from patch"));
  // The import merges by term and language: German "Play" changes, while English "Play" and German
  // "Quit", which the patch does not name, keep the table's texts.
  EXPECT_EQ(languageSource->Translate("Play", "German"), "Los geht's");
  EXPECT_EQ(languageSource->Translate("Play", "English"), "Play");
  EXPECT_EQ(languageSource->Translate("Quit", "German"), "Ende");

  // The next launch applies the stored texts at once, to a freshly loaded source.
  languageSource = Platform::LanguageSource::FromJson(nlohmann::ordered_json::parse(table));
  shell.log.Clear();
  world.reset();
  world = std::make_unique<Platform::SceneWorld>();
  kernel = GameKernel::Create(*world);
  kernel->PatchSource = {client.get(), AppVersion};
  kernel->LoadedLanguageSource = languageSource;
  // Launch is written out here because the texts must be checked straight after this call, before
  // any frame has run. What the source then holds can only come from the stored patch.
  kernel->TryToPatchData([](std::string_view) {});
  EXPECT_EQ(languageSource->Translate("Play", "German"), "Los geht's");
  // Lets the request of this launch finish before the cases below change the store and the served
  // folder.
  for (int frame = 0; frame < 4000 && kernel->IsWaitingPatching; ++frame) {
    world->Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // Texts that do not read are refused with an error and leave the loaded texts; a patch for
  // another language than the current one is not imported; nor is a language the source lacks.
  struct Case {
    const char* language;
    const char* preference;
    std::string file;
    const char* logged;  // at error or warning level; none: nothing logged
    bool tried;          // "Load <language> from patch" comes before the texts are read
  };
  // The first text is not JSON; the second is, except for a lone UTF-8 lead byte 0xC3 before the
  // closing quote. The third patch is German while English is the current language. The fourth
  // matches the current language, French, but the table knows only English and German.
  const Case cases[] = {
      {"German", "German", "hallo", "The patch's German texts cannot be read", true},
      {"German", "German", "{\"Play\": \"\xC3\"}", "The patch's German texts cannot be read", true},
      {"German", "English", R"({"Play": "x"})", nullptr, false},
      {"French", "French", R"({"Play": "Jouer"})", "The patch's language French is not in the language source", false},
  };
  int version = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new source for each case, so a text imported by an earlier case cannot show up in this
    // one.
    languageSource = Platform::LanguageSource::FromJson(nlohmann::ordered_json::parse(table));
    shell.log.Clear();
    fs::remove(Store().DataPath());  // no stored patch: only the reply's texts count
    fs::remove(Store().SignaturePath());
    patch.Write("patch.json", R"({"patch_version": ")" + std::to_string(version++) + R"(", "language": ")" + c.language +
                                  R"(", "language_file": "texts.txt"})");
    patch.Write("texts.txt", c.file);
    Platform::Preferences::Shared().SetString(Platform::LocalizationManager::LanguagePreferenceKey, c.preference);
    Launch();
    EXPECT_EQ(Logged(LogLevel::Info, "from patch"), c.tried);
    // Holds in every case: whether the texts are unreadable, skipped or for an unknown language,
    // the table's own German text stays.
    EXPECT_EQ(languageSource->Translate("Play", "German"), "Spielen");
    if (c.logged != nullptr) EXPECT_TRUE(Logged(LogLevel::Error, c.logged) || Logged(LogLevel::Warning, c.logged));
    else EXPECT_THAT(shell.Errors(), IsEmpty());
  }
}

// "patch.dat" as its format is documented: AES-256-CBC under the file key, gzip inside, the wire
// form of one PatchDataResponse inside that, read by the command-line tools alone.
TEST_F(ContentPatchTest, TheStoredPatchFileReadsWithOpensslGunzipAndProtoc) {
  // The test depends on command-line tools, so it is skipped, not failed, on a machine that lacks
  // one of them.
  for (const char* tool : {"openssl", "gunzip", "protoc"}) {
    if (std::system(("command -v " + std::string(tool) + " > /dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << tool << " is not installed";
  }
  patch.Write("patch.json", R"({"patch_version": "3", "language": "German", "language_file": "de.txt"})");
  patch.Write("de.txt", R"({"Play": "Los"})");
  patch.Write(LuaValue, "return 'patched'");
  Platform::Preferences::Shared().SetString(Platform::LocalizationManager::LanguagePreferenceKey, "German");
  Launch();
  ASSERT_TRUE(Store().Exists());
  const auto& [key, iv] = QuarneManager::EncodeParameters();
  // AES-256 takes a 32-byte key and CBC an initialisation vector of one 16-byte block. Other sizes
  // would make the openssl command below fail for a less obvious reason.
  ASSERT_EQ(key.size(), 32u);
  ASSERT_EQ(iv.size(), 16u);
  // openssl takes key and vector as hex digits. The loop variable is unsigned so that bytes from
  // 0x80 up do not give a negative index: 0xAB yields digits[10] and digits[11], "ab".
  const auto hex = [](const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  };
  const fs::path out = Store().DataPath().string() + ".txt";
  // The paths are in single quotes for the shell. The exit status is that of protoc, the last
  // command in the pipe, so the text checks below are needed as well to show that openssl and
  // gunzip delivered the message.
  const std::string command = "openssl enc -d -aes-256-cbc -K " + hex(key) + " -iv " + hex(iv) + " -in '" +
                              Store().DataPath().string() + "' | gunzip | protoc --decode=vorn.brackmoor.proto.PatchDataResponse -I '" +
                              VORN_PROTO_DIR + "' vorn/brackmoor/patch_data.proto > '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream read(out, std::ios::binary);
  const std::string decoded(std::istreambuf_iterator<char>(read), {});
  // The normal form: every file in `files`, the language texts plain, no gzip fields.
  EXPECT_THAT(decoded, HasSubstr("client_version: \"1.0.0\""));
  EXPECT_THAT(decoded, HasSubstr("patch_version: \"3\""));
  EXPECT_THAT(decoded, HasSubstr(std::string("name: \"") + LuaValue + "\""));
  // protoc's text output escapes both kinds of quotes inside a string, hence the backslashes in
  // the expected text here and in the language file below.
  EXPECT_THAT(decoded, HasSubstr("data: \"return \\'patched\\'\""));
  EXPECT_THAT(decoded, HasSubstr("patch_language: \"German\""));
  EXPECT_THAT(decoded, HasSubstr("patch_language_file: \"{\\\"Play\\\": \\\"Los\\\"}\""));
  EXPECT_THAT(decoded, Not(HasSubstr("use_gzip: true")));
  // Matches only a payload with at least one character, so an empty gzip_payload field in the
  // output would be accepted.
  EXPECT_THAT(decoded, Not(::testing::ContainsRegex("gzip_payload: \"[^\"]")));
}

// Every refused reply: the failure event, the stored patch still in force and on disk byte for
// byte, the wait over.
TEST_F(ContentPatchTest, RefusedRepliesChangeNothing) {
  // `mode` picks how the server answers. `beforeSigning` edits the patch before it is signed, so
  // the signature fits the edited content and the refusal has to come from the check named in
  // `logged`, not from the signature.
  struct Case {
    const char* name;
    PatchServeMode mode;
    std::function<void(PatchDataResponse&)> beforeSigning;
    const char* logged;
  };
  // The oversized file is one byte over MaxPatchFileBytes, the smallest size that must be refused.
  // Version "0" is below the "1" stored first, which shows that a valid signature alone does not
  // let an older patch replace a newer one.
  const std::vector<Case> cases = {
      {"bad signature", PatchServeMode::BadSignature, {}, "signature does not verify"},
      {"file changed after signing", PatchServeMode::TamperFile, {}, "does not match its SHA-256"},
      {"no manifest headers", PatchServeMode::NoSignature, {}, "carries no signed manifest"},
      {"parent path", PatchServeMode::Answer, [](PatchDataResponse& p) { p.mutable_files(0)->set_name("../x"); },
       "is not a plain relative path"},
      {"absolute path", PatchServeMode::Answer, [](PatchDataResponse& p) { p.mutable_files(0)->set_name("/etc/x"); },
       "is not a plain relative path"},
      {"oversized file", PatchServeMode::Answer,
       [](PatchDataResponse& p) { p.mutable_files(0)->set_data(std::string(Platform::Patch::MaxPatchFileBytes + 1, '\0')); },
       "is larger than"},
      {"another app version", PatchServeMode::Answer, [](PatchDataResponse& p) { p.set_client_version("9.9"); },
       "is for app version"},
      {"older than the one in force, genuinely signed", PatchServeMode::Answer,
       [](PatchDataResponse& p) { p.set_patch_version("0"); }, "its version 0 is older than the patch in force (1)"},
      {"not gzip", PatchServeMode::BadGzip, {}, "Patch payload unreadable"},
      {"cut download", PatchServeMode::Cut, {}, "Download patch network error!"},
      {"server error", PatchServeMode::Fail, {}, "Download patch network error!"},
  };
  ServePatch("1", "return 'one'");
  Launch();
  const std::string bytes = StoredBytes();
  // If nothing had been stored, each comparison with `bytes` below would hold for a missing file
  // too.
  ASSERT_FALSE(bytes.empty());
  // The server now offers version 2, so a reply accepted by mistake would be visible as "2" and
  // "return 'two'".
  ServePatch("2", "return 'two'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mode and edit are both set in every pass; an empty function takes out the edit of the case
    // before.
    services->Game().Patch()->SetMode(c.mode);
    services->Game().Patch()->SetBeforeSigning(c.beforeSigning);
    errorTypes.clear();
    shell.log.Clear();
    GameKernel& k = Launch();
    EXPECT_EQ(errorTypes, std::vector<std::string>{"DownloadPatchFail"});
    EXPECT_TRUE(Logged(LogLevel::Error, c.logged)) << ::testing::PrintToString(shell.Errors());
    EXPECT_EQ(reported, std::vector<std::string>{"1"});
    EXPECT_EQ(Text(k.PatchFiles.at(LuaValue)), "return 'one'");
    EXPECT_EQ(StoredBytes(), bytes);
    // A refused reply leaves no half-written temporary file beside the stored patch.
    EXPECT_FALSE(fs::exists(Store().DataPath().string() + ".tmp"));
  }
  // Offline: no server at all.
  services->Game().Patch()->SetMode(PatchServeMode::Answer);
  services->Game().Patch()->SetBeforeSigning({});
  // Points the kernel at a loopback port where no server is expected, so the connection itself
  // fails. Mode and edit were put back before this so that neither plays a part.
  GameKernel::DefaultServerAddress() = "https://127.0.0.1:1/";
  errorTypes.clear();
  GameKernel& offline = Launch();
  EXPECT_EQ(errorTypes, std::vector<std::string>{"DownloadPatchFail"});
  EXPECT_EQ(offline.PatchVersion, "1");
  EXPECT_EQ(StoredBytes(), bytes);
}

TEST_F(ContentPatchTest, AStoredPatchThatNoLongerVerifiesIsDeleted) {
  ServePatch("3");
  services->Game().Patch()->SetFolder(patch.Root());
  Launch();
  services->Game().Patch()->SetFolder(std::nullopt);  // the server has nothing now
  // Each `spoil` damages one thing after a good launch: the data file, its signature file, or the
  // key the kernel checks with.
  const struct {
    const char* name;
    std::function<void()> spoil;
  } cases[] = {
      {"patch.dat rewritten without the key", [this] {
         // Decodes the stored message, swaps in another script and writes it back unencrypted. The
         // signature file stays as it was, so its manifest no longer describes the data.
         PatchDataResponse plain = GameKernel::SafeParseFrom<PatchDataResponse>(QuarneManager::MaybeDecode(StoredBytes()));
         plain.mutable_files(0)->set_data("return os.exit()");
         std::ofstream(Store().DataPath(), std::ios::binary | std::ios::trunc) << plain.SerializeAsString();
       }},
      {"signature file gone", [this] { fs::remove(Store().SignaturePath()); }},
      {"another signing key", [] { GameKernel::PatchPublicKey() = std::string(64, 'a'); }},
  };
  // The last case replaces the static key, so the real one is kept here and put back at the start
  // of each pass.
  const std::string key = *GameKernel::PatchPublicKey();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused launch of the previous case deleted the store. Serving the patch again under the
    // right key gives every case a valid stored patch to spoil.
    services->Game().Patch()->SetFolder(patch.Root());
    GameKernel::PatchPublicKey() = key;
    Launch();
    ASSERT_TRUE(Store().Exists());
    // From here the server has no patch. Otherwise the launch below could download a new one, and
    // an empty store and report list would prove nothing.
    services->Game().Patch()->SetFolder(std::nullopt);
    c.spoil();
    shell.log.Clear();
    GameKernel& k = Launch();
    EXPECT_THAT(reported, IsEmpty());
    EXPECT_THAT(k.PatchFiles, IsEmpty());
    EXPECT_FALSE(Store().Exists());
    EXPECT_TRUE(Logged(LogLevel::Warning, "Stored patch refused: "));
  }
}

TEST_F(ContentPatchTest, ABuildWithoutAFileKeyUsesThePatchForThisRunOnlyAndTheDeploymentsKeyStoresIt) {
  ServePatch("3");
  // A release build whose deployment names no "file_key": nothing to seal the file with.
  QuarneManager::EncodeParameters() = {};
  // The second pass starts without a stored patch and still reports "3", so the patch was
  // downloaded again and the first launch left nothing behind.
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    shell.log.Clear();
    GameKernel& k = Launch();
    EXPECT_EQ(reported, std::vector<std::string>{"3"}) << "asked for and used again at every launch";
    EXPECT_EQ(Text(k.PatchFiles.at(LuaValue)), "return 'patched'");
    EXPECT_EQ(k.PatchVersion, "3");
    EXPECT_FALSE(Store().Exists());
    // Not being able to store the patch is a warning only: the files are in use, and the error log
    // stays empty.
    EXPECT_TRUE(Logged(LogLevel::Warning, "The patch is used for this run only: it cannot be stored ("));
    EXPECT_THAT(shell.Errors(), IsEmpty());
  }
  // The stand-ins' deployment gives such a build its file key: the patch is stored and in force
  // at the next launch before its request is answered.
  QuarneManager::ApplyDeployment(Platform::Deployment::Load(services->WriteDeployment()), false);
  ASSERT_EQ(QuarneManager::EncodeParameters()[0].size(), 32u);
  // This launch has a key and stores the patch. The next one then reports "3" inside the call,
  // which is only possible from the stored file.
  Launch();
  ASSERT_TRUE(Store().Exists());
  Launch();
  EXPECT_EQ(afterCall, std::vector<std::string>{"3"});
}

TEST_F(ContentPatchTest, WithoutASigningKeyThePatchIsOff) {
  ServePatch("3");
  // An empty optional means that there is no key to verify with. The patch is then neither used
  // nor stored, although the server offers one, and Launch still sees the wait end.
  GameKernel::PatchPublicKey().reset();
  GameKernel& k = Launch();
  EXPECT_THAT(k.PatchFiles, IsEmpty());
  EXPECT_FALSE(Store().Exists());
  EXPECT_TRUE(Logged(LogLevel::Warning, "the content patch is off"));
}

// The launch starts the patch after the language data; the version text then shows the patch.
TEST_F(ContentPatchTest, TheLaunchShowsThePatchNumberInTheVersionText) {
  ServePatch("7");
  Platform::RecordingServices recorded;
  Platform::ScopedServiceFacades installed{recorded.Facades()};
  auto shellContent = Platform::AssetCatalog::FromFolder(VORN_SHELL_CONTENT);
  GameLaunchDiagnoser::ResetForTests();
  Platform::Scene::ClearKeptObjects();
  Platform::LocalizationManager::UpdateSources();
  // ResetStatics at the end of each pass clears the kernel's statics, so the key is kept here and
  // set again, together with the server address, for the next pass.
  const std::string key = *GameKernel::PatchPublicKey();
  for (int launch = 0; launch < 2; ++launch) {
    SCOPED_TRACE(launch);
    LaunchEnvironment environment;
    environment.Web = client.get();
    environment.AppVersion = AppVersion;  // the served version: no hot update
    environment.HandOver = [](auto, auto) {};
    world.reset();
    auto host = std::make_unique<LaunchHost>(std::move(environment), shellContent.get());
    bool sawStoredAtOnce = false;
    for (int frame = 0; frame < 4000; ++frame) {
      host->Frame();
      // The host creates the kernel during its own launch, so there may be none yet in the first
      // frames.
      GameKernel* k = GameKernel::Instance();
      if (k != nullptr && k->IsWaitingPatching && host->Launch()->VersionText.text == "1.0.0.7") sawStoredAtOnce = true;
      // Both conditions are needed: the launch can be loaded while the patch is still on its way,
      // and the final text is checked after the loop.
      if (host->Launch()->Loaded() && k != nullptr && !k->IsWaitingPatching) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(host->Launch()->Loaded());
    EXPECT_EQ(host->Launch()->VersionText.text, "1.0.0.7");
    // The first pass has no stored patch, so the text can show it only once the reply is in; the
    // second applies the file saved by the first.
    EXPECT_EQ(sawStoredAtOnce, launch == 1);  // the stored patch shows before the reply
    // The host goes before the kept objects and the statics are cleared, so nothing it runs sees
    // them reset.
    host.reset();
    Platform::Scene::ClearKeptObjects();
    GameKernel::ResetStatics();
    GameKernel::DefaultServerAddress() = services->Game().BaseUrl();
    GameKernel::PatchPublicKey() = key;
  }
  EXPECT_TRUE(Store().Exists());
  GameLaunchDiagnoser::ResetForTests();
  Platform::LocalizationManager::UpdateSources();
}

// Both messages hold a file named "a" with different data, which makes the order visible: the
// inner file is appended after the outer one, and the kernel keeps the later of two equal names.
TEST(PatchNormalForm, InnerFilesFollowTheOuterOnesAndTheLaterNameWins) {
  PatchDataResponse inner;
  auto* same = inner.add_files();
  same->set_name("a");
  same->set_data("inner");
  PatchDataResponse reply;
  auto* outer = reply.add_files();
  outer->set_name("a");
  outer->set_data("outer");
  reply.set_use_gzip(true);
  reply.set_gzip_payload(Platform::Codec::Gzip(inner.SerializeAsString()));
  reply.set_patch_language_file(Platform::Codec::Gzip(std::string("texts")));
  const auto [inflated, compressed] = Platform::Patch::NormalisePatch(reply);
  // The first number counts all unpacked bytes: the serialised inner message plus the 5 bytes of
  // "texts".
  EXPECT_EQ(inflated, inner.SerializeAsString().size() + 5);
  EXPECT_GT(compressed, 0u);
  EXPECT_FALSE(reply.use_gzip());
  EXPECT_TRUE(reply.gzip_payload().empty());
  EXPECT_EQ(reply.patch_language_file(), "texts");
  // Normalising keeps both entries named "a"; the duplicate is resolved only in UpdatePatchData.
  ASSERT_EQ(reply.files_size(), 2);
  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  GameKernel* kernel = GameKernel::Create(world);
  kernel->UpdatePatchData(reply);
  EXPECT_EQ(Text(kernel->PatchFiles.at("a")), "inner");

  // The flag says gzip but the bytes are no gzip stream. This throws; it does not pass as a patch
  // without files.
  PatchDataResponse bad;
  bad.set_use_gzip(true);
  bad.set_gzip_payload("nope");
  EXPECT_THROW(Platform::Patch::NormalisePatch(bad), Platform::Codec::StreamError);
}

TEST(PatchManifestText, RoundTripsAndRefusesWhatIsNoManifest) {
  // The file name contains a space, which must survive the round trip: manifest fields are
  // separated by tabs, so a space is plain data.
  Platform::Patch::PatchManifest manifest{"1.0.0", "3", "German", std::string(64, 'b'), {{"Assets/a b.txt", 12, std::string(64, 'c')}}};
  const std::string text = Platform::Patch::WriteManifest(manifest);
  EXPECT_EQ(Platform::Patch::ReadManifest(text), manifest);
  // A valid header with an empty language and language digest, as for a patch without texts. The
  // rows below add one bad record to it, so each is refused for that record alone.
  const std::string head = "client_version\t1\npatch_version\t2\nlanguage\t\nlanguage_sha256\t\n";
  const std::string digest(64, 'd');
  // A record reads "file", size, digest, path. Each row breaks one rule: size "01" has a leading
  // zero, 64 capital 'D's are no valid digest, and the row ending in "a" lacks its final line end.
  // `reason` must occur in the reported error, so a refusal on other grounds fails the test.
  const struct {
    std::string text;
    const char* reason;
  } bad[] = {
      {"", "ends before its header"},
      {"patch_version\t2\n", "is not \"client_version\""},
      {head + "file\t1\t" + digest + "\t../x\n", "not a plain relative path"},
      {head + "file\t1\t" + digest + "\ta\\b\n", "not a plain relative path"},
      {head + "file\t-1\t" + digest + "\ta\n", "size is not a number"},
      {head + "file\t99999999999999999999999\t" + digest + "\ta\n", "size is not a number"},
      {head + "file\t01\t" + digest + "\ta\n", "leading zero"},
      {head + "file\t1\t" + std::string(64, 'D') + "\ta\n", "digest"},
      {head + "file\t1\t" + digest + "\ta\x01\n", "control character"},
      {head + "file\t1\t" + digest + "\ta", "no line end"},
      {head + "note\tx\n", "not a file record"},
      {std::string(Platform::Patch::MaxManifestBytes + 1, 'x'), "longer than"},
  };
  for (const auto& c : bad) {
    std::string error;
    EXPECT_FALSE(Platform::Patch::ReadManifest(c.text, &error)) << c.reason;
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
  std::string many = head;
  // The loop includes its upper bound, so it writes one record more than allowed: 257 for the
  // limit of 256. The names f0 to f256 all differ, which leaves the count as the only reason to
  // refuse.
  for (std::size_t i = 0; i <= Platform::Patch::MaxPatchFiles; ++i) many += "file\t1\t" + digest + "\tf" + std::to_string(i) + "\n";
  std::string error;
  EXPECT_FALSE(Platform::Patch::ReadManifest(many, &error));
  EXPECT_THAT(error, HasSubstr("more than 256 files"));
}

TEST(PatchVersions, CompareByTheirDottedPartsAsNumbersWhereBothAreNumbers) {
  const struct {
    const char* older;
    const char* newer;
  } ordered[] = {{"9", "10"}, {"1.4.2.37", "1.10"}, {"3", "3.1"}, {"", "1"}, {"1.a", "1.b"}, {"2", "10.0"}};
  // Each pair is checked both ways, so a comparison that answers true for everything cannot pass.
  for (const auto& c : ordered) {
    EXPECT_TRUE(Platform::Patch::IsOlderVersion(c.older, c.newer)) << c.older << " < " << c.newer;
    EXPECT_FALSE(Platform::Patch::IsOlderVersion(c.newer, c.older)) << c.newer << " < " << c.older;
  }
  // Equal versions are not older than each other, so a patch with the version already in force
  // does not count as a step back.
  for (const char* same : {"3", "1.0", "x"}) EXPECT_FALSE(Platform::Patch::IsOlderVersion(same, same)) << same;
  EXPECT_FALSE(Platform::Patch::IsOlderVersion("3.0", "3"));
}

}  // namespace
}  // namespace VORN::BrackMoor
