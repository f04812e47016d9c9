// The scripts' project list and download (PlatformService.FetchProjectList, DownloadProject)
// against the real loopback content platform: the published sample listed, downloaded and then
// played through PlayProject; refused packages and bad arguments caching nothing; the platform
// gone.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Engine/Host/VORNPlayer.h"
#include "Shell/Levels/PackageFormat.h"
#include "Shell/Levels/PackagePublish.h"
#include "Shell/Levels/PlatformManager.h"
#include "Shell/Lua/BindLevels.h"
#include "Shell/Lua/LuaEnv.h"
#include "platform/servers/ContentPlatform.h"
#include "platform/servers/LocalCrypto.h"
#include "tests/Shell/ShellTesting.h"
#include "tests/platform/servers/ServersTesting.h"
#include "vorn/engine/publish.pb.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;
using Engine::QVBridge::VORNPlayer;
using Platform::Servers::ContentPlatform;
using Platform::Servers::PublishedProject;
using Platform::Servers::PublishedUser;
using Scratch = VORN::Testing::ScratchFolder;
using vorn::engine::proto::PublishedBundle;

// The scripts' side: each callback appends to the global Log.
constexpr const char* Scripts = R"(
Log = {}
local function Add(text) Log[#Log + 1] = text end
function List()
  PlatformService.FetchProjectList(function(code, projects)
    Add("list " .. code)
    for _, p in ipairs(projects or {}) do
      Add(string.format("%d %s %s %s", p.id, tostring(p.name), tostring(p.user.name), tostring(p.hasMetadata)))
    end
    Projects = projects
  end)
end
function Download(project)
  PlatformService.DownloadProject(project, function(fraction) Add("progress " .. fraction) end,
                                  function(code) Add("result " .. code) end)
end
function TakeLog() local text = table.concat(Log, "|") Log = {} return text end
)";

// Each test gets its own platform, world and Lua environment, while the certificates and the
// sample bundle are made once and shared. Members are built in declaration order, so `state` has
// to stand above `platform`, whose constructor takes its root.
class ProjectListFromLua : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because the certificates are made under its root; the teardown
    // deletes in the reverse order.
    certificateFolder = new Scratch();
    certificates = new Platform::Servers::LocalCertificates(Platform::Servers::MakeLocalCertificates(certificateFolder->Root()));
    sample = new PublishedBundle(Packages::BundleLevelFolder(fs::path(VORN_SOURCE_DIR) / "levels/sample",
                                                             (fs::path(VORN_SOURCE_DIR) / "packages").string()));
  }
  static void TearDownTestSuite() {
    delete sample;
    delete certificates;
    delete certificateFolder;
  }

  // ResetStatics comes first so that static state from an earlier test does not reach this one,
  // and the deployment is applied before Create. The settings carry this platform's own package
  // key, public key and CA certificate, which is why a download of what Package() makes succeeds.
  ProjectListFromLua() : platform(std::make_unique<ContentPlatform>(*certificates, state.Root())) {
    PlatformManager::ResetStatics();
    Platform::DeploymentSettings settings;
    settings.ContentPlatformUrl = platform->BaseUrl() + "/";
    settings.PackageKey = platform->PackageKeyBase64();
    settings.PackagePublicKey = platform->PublicKeyHex();
    settings.CaCertificate = certificates->caCertificate;
    PlatformManager::ApplyDeployment(settings);
    manager = PlatformManager::Create(world);
    Lua::BindPlatformService(env.State());
    env.DoString(Scripts, "scripts");
  }
  // PlayProject leaves its level in a static of VORNPlayer, which would otherwise outlive the
  // test. This body runs before the members are destroyed, so the world still exists while the
  // manager's statics are reset.
  ~ProjectListFromLua() override {
    VORNPlayer::OverridingLevelSource.reset();
    PlatformManager::ResetStatics();
  }

  // The id goes into the package itself, apart from the id it is later published under; the two
  // must agree for a download to succeed.
  std::string Package(std::int32_t id) const {
    return Packages::MakePackage(*sample, id, platform->PackageKey(), Packages::RandomIv(),
                                 [this](std::string_view text) { return platform->SignHex(text); });
  }
  // Runs `lua`, then frames until the service's routines end; the scripts' log.
  std::string Run(const std::string& lua) {
    env.DoString(lua, "run");
    // The loopback server answers in real time, so every frame is followed by a short sleep. The
    // bound of 4000 rounds of 5 ms gives up after 20 seconds or a little more, and the check below
    // then fails instead of hanging.
    for (int i = 0; i < 4000 && manager->RunningRoutines() > 0; ++i) {
      world.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(manager->RunningRoutines(), 0u);
    // TakeLog empties the log as it reads it, so each Run returns only what was added since the
    // last one.
    return env.DoString("return TakeLog()", "log")[0].AsString().value_or("?");
  }

  static Scratch* certificateFolder;
  static Platform::Servers::LocalCertificates* certificates;
  static PublishedBundle* sample;
  Testing::ShellFixture shell;
  Scratch state;
  // Held by pointer so that a test can take the server down early with reset().
  std::unique_ptr<ContentPlatform> platform;
  Platform::SceneWorld world;
  PlatformManager* manager = nullptr;
  Lua::LuaEnv env;
};

Scratch* ProjectListFromLua::certificateFolder = nullptr;
Platform::Servers::LocalCertificates* ProjectListFromLua::certificates = nullptr;
PublishedBundle* ProjectListFromLua::sample = nullptr;

TEST_F(ProjectListFromLua, ListsDownloadsAndPlaysThePublishedSample) {
  EXPECT_EQ(Run("List()"), "list 0");  // nothing published yet: an empty list
  platform->Publish(PublishedProject{7, "Published sample", PublishedUser{"moor", "m@example.org", "Moor"}, Package(7), ""});
  // A project without a user is listed with the name <Unknown>. Id 7 is listed ahead of id 3, and
  // the lines below rely on this when they take Projects[1] as the sample.
  platform->Publish(PublishedProject{3, "Nobody's", std::nullopt, Package(3), ""});
  EXPECT_EQ(Run("List()"), "list 0|7 Published sample moor false|3 Nobody's <Unknown> false");

  // Nothing is played before the download: no cached package.
  EXPECT_THROW(env.DoString("PlatformService.PlayProject(Projects[1], 'single')", "early"), Lua::LuaError);
  EXPECT_EQ(Run("Download(Projects[1])"), "progress 0.0|progress 1.0|result 0");
  // The path is asked for with an empty name although the project has one: the id alone finds the
  // cached data.
  EXPECT_TRUE(fs::exists(PlatformManager::Project("", 7).DataPath()));
  // Only the downloaded project's hasMetadata turns true. This List also replaces Projects, so the
  // play below uses the fresh entry.
  EXPECT_EQ(Run("List()"), "list 0|7 Published sample moor true|3 Nobody's <Unknown> false");

  // The listed entry plays the cached package as a downloaded level.
  EXPECT_EQ(env.DoString("return tostring(PlatformService.PlayProject(Projects[1], 'single'))", "play")[0].AsString(), "true");
  // An ASSERT, because the next lines dereference the pointer.
  ASSERT_TRUE(VORNPlayer::OverridingLevelSource);
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->LevelName, "Published sample");
  EXPECT_EQ(VORNPlayer::OverridingLevelSource->Origin, Engine::QVBridge::LevelOrigin::Downloaded);
}

TEST_F(ProjectListFromLua, RefusedPackagesAndBadArgumentsCacheNothing) {
  // Another project's package (signed for id 8) and one signed by another key, under id 5.
  Platform::Servers::SigningKey stranger = Platform::Servers::SigningKey::Create(state.Root() / "stranger.pem");
  // Each package breaks one condition: the id inside it, the key that signed it, or the container
  // format. `what` names the case when a check fails.
  const struct {
    const char* what;
    std::string package;
  } refused[] = {
      {"another project's", Package(8)},
      {"another key's", Packages::MakePackage(*sample, 5, platform->PackageKey(), Packages::RandomIv(),
                                              [&stranger](std::string_view text) { return stranger.SignHex(text); })},
      {"not a zip", "PK\x03\x04 but nothing more"},
  };
  for (const auto& c : refused) {
    // Publishing under id 5 again replaces the package there, so every round downloads its own
    // case.
    platform->Publish(PublishedProject{5, "Five", std::nullopt, c.package, ""});
    // The opening progress is reported, but 1.0 never follows, and a refused package ends in -1.
    EXPECT_EQ(Run("Download({ id = 5, name = 'Five' })"), "progress 0.0|result -1") << c.what;
    EXPECT_FALSE(fs::exists(PlatformManager::Project("Five", 5).Path())) << c.what;
  }
  // Id 6 was never published: the script receives the server's 404, not the -1 of a refused
  // package.
  EXPECT_EQ(Run("Download({ id = 6, name = 'Six' })"), "progress 0.0|result 404");

  // A callback that fails is logged; the download still caches, and nothing else breaks.
  platform->Publish(PublishedProject{5, "Five", std::nullopt, Package(5), ""});
  // The progress callback only raises and there is no result callback, so the scripts' log stays
  // empty. The project's name may be left out too.
  EXPECT_EQ(Run("PlatformService.DownloadProject({ id = 5 }, function() error('boom') end, nil)"), "");
  EXPECT_FALSE(shell.Errors().empty());
  EXPECT_TRUE(fs::exists(PlatformManager::Project("", 5).DataPath()));

  // A missing or non-function list callback, a project that is no table, a progress argument that
  // is neither function nor nil, and a name that is not valid UTF-8. The doubled backslashes leave
  // the escapes for Lua to turn into bytes.
  for (const char* call : {"PlatformService.FetchProjectList()", "PlatformService.FetchProjectList(5)",
                           "PlatformService.DownloadProject(5)", "PlatformService.DownloadProject({ id = 9 }, 5)",
                           "PlatformService.DownloadProject({ id = 9, name = 'bad \\xff\\xfe name' })"}) {
    EXPECT_THROW(env.DoString(call, "bad"), Lua::LuaError) << call;
  }
  EXPECT_FALSE(fs::exists(PlatformManager::Project("", 9).Path()));
  // DoString was called directly, without frames, so a count of zero shows that the refused calls
  // started no routine.
  EXPECT_EQ(manager->RunningRoutines(), 0u);
}

TEST_F(ProjectListFromLua, APlatformThatIsGoneGivesMinusOne) {
  platform->Publish(PublishedProject{7, "Seven", std::nullopt, Package(7), ""});
  // The manager keeps the address it was given, so the requests below go to a server that no
  // longer exists. The project was published first, so its absence cannot explain the failure.
  platform.reset();
  EXPECT_EQ(Run("List()"), "list -1");
  // An unreachable platform gives the same -1 as a refused package, again after the opening
  // progress.
  EXPECT_EQ(Run("Download({ id = 7, name = 'Seven' })"), "progress 0.0|result -1");
  EXPECT_FALSE(fs::exists(PlatformManager::Project("", 7).Path()));
}

}  // namespace
}  // namespace VORN::BrackMoor
