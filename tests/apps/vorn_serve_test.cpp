// `vorn serve` as a user runs it: the stand-ins start, the deployment settings point at them,
// each address answers over HTTPS with the made CA, requests are logged without their bodies,
// and the program stops cleanly after --for or on Ctrl-C.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Shell/Levels/PlatformManager.h"
#include "Shell/Services/GameKernel.h"
#include "platform/deployment/Deployment.h"
#include "platform/http/WebClient.h"
#include "platform/prefs/PersistentData.h"
#include "platform/scene/SceneWorld.h"
#include "platform/services/LedgerServices.h"
#include "tests/apps/RunVorn.h"
#include "tests/platform/servers/ServersTesting.h"
#include "vorn/brackmoor/patch_data.pb.h"
#include "vorn/engine/publish.pb.h"

namespace VORN {
namespace {

namespace fs = std::filesystem;
using Platform::Http::WebClient;
using Platform::Http::WebRequestState;
using Testing::ReadText;
using Testing::ScratchFolder;
using Testing::WaitFor;

// `vorn serve` started in the background with its output going to a file.
class ServeProcess {
 public:
  // The child becomes the program, with standard output going to `output` and standard error left
  // as the test's own. `args` leaves out the program's name, which is put in front as argv[0]. A
  // failure before the program starts shows as exit code 99 or 98 from Wait.
  ServeProcess(const std::vector<std::string>& args, const fs::path& output) : output_(output) {
    pid_ = fork();
    if (pid_ == 0) {
      FILE* out = std::freopen(output.c_str(), "w", stdout);
      if (out == nullptr) _exit(99);
      std::vector<char*> argv;
      std::string program = VORN_PROGRAM;
      argv.push_back(program.data());
      // argv points into these strings, so `program` and `copies` have to live until execv. The
      // copies are needed because `args` is const and execv takes writable pointers.
      std::vector<std::string> copies = args;
      for (std::string& arg : copies) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(98);
    }
  }
  // Runs also when a failed ASSERT leaves the test early, so no server outlives its test. A child
  // that Wait has already reaped is skipped, because the system may have given its pid to another
  // process.
  ~ServeProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Waits until the output holds `text`; false after `limit`.
  bool WaitForOutput(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(120)) const {
    // Reads the whole file again every 20 ms. It watches the text and not the process, so a
    // program that ended early is noticed when the limit runs out.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Output() const { return ReadText(output_); }
  void Signal(int signal) const { kill(pid_, signal); }
  // The exit code once the program ended, -1 when it did not end within `limit` (a hang guard) or
  // crashed.
  int Wait(std::chrono::seconds limit) {
    // Reaps the child, so one successful call is all there is: a later call finds no child and
    // returns -1 after its full limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // An ended child gives its own code, such as 98 from the constructor's _exit; one ended by
        // a signal has no exit code and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  fs::path output_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Returns what the command writes to standard output; a caller that wants the errors too adds
// 2>&1. The exit status is dropped and a failed popen gives an empty string, so callers judge by
// the text.
std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // fread returns 0 at the end of the output. The count is passed on because the buffer has no
  // closing zero byte.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(VornServe, ServesTheBundledContentAndStopsAfterFor) {
  // Declared before the process, so it is destroyed after it: the folder goes once the server that
  // writes into it has ended. The other tests here keep the same order.
  ScratchFolder scratch;
  const fs::path state = scratch / "state";
  ServeProcess serve({"serve", "--state", state.string(), "--for", "2"}, scratch / "out.txt");
  ASSERT_TRUE(serve.WaitForOutput("serving for 2 s")) << serve.Output();

  const nlohmann::json deployment = nlohmann::json::parse(ReadText(state / "deployment.json"));
  for (const char* key : {"game_server_url", "content_url", "diagnostics_url", "ca_certificate", "content_public_key"}) {
    EXPECT_TRUE(deployment.contains(key)) << key;
  }
  const std::string output = serve.Output();
  EXPECT_NE(output.find("game server: " + deployment["game_server_url"].get<std::string>()), std::string::npos) << output;
  EXPECT_NE(output.find("diagnostics: " + deployment["diagnostics_url"].get<std::string>()), std::string::npos) << output;
  // The settings name the certificate relative to the folder of deployment.json, so the path is
  // joined to `state`.
  const fs::path ca = state / deployment["ca_certificate"].get<std::string>();

  WebClient client(Platform::Http::WebClientOptions{ca.string()});
  // The bundled labels, found without --content.
  const std::string contentUrl = deployment["content_url"];
  const auto catalogue = WaitFor(client.Get(contentUrl + "/catalog_brack_moor.json", 5));
  ASSERT_EQ(catalogue.state, WebRequestState::Succeeded) << catalogue.error;
  const nlohmann::json labels = nlohmann::json::parse(catalogue.body)["labels"];
  EXPECT_TRUE(labels.contains("default"));
  EXPECT_TRUE(labels.contains("language"));
  // An app of this build is told where the content is.
  vorn::brackmoor::proto::FetchLatestResUrlRequest ask;
  ask.set_client_version(VORN_VERSION);
  ask.set_platform("Linux");
  const auto res = WaitFor(client.Post(deployment["game_server_url"].get<std::string>() + "res", ask.SerializeAsString(),
                                       "application/x-protobuf", 5));
  ASSERT_EQ(res.state, WebRequestState::Succeeded) << res.error;
  vorn::brackmoor::proto::FetchLatestResUrlResponse answer;
  ASSERT_TRUE(answer.ParseFromString(res.body));
  EXPECT_EQ(answer.download_url(), contentUrl);
  // The log may tell the size and type of this body but not its text; both are checked once the
  // program has ended.
  const std::string secret = "{\"token\":\"do-not-print-me\"}";
  const auto posted = WaitFor(client.Post(deployment["diagnostics_url"].get<std::string>() + "/api/events", secret, "application/json", 5));
  EXPECT_EQ(posted.state, WebRequestState::Succeeded) << posted.error;

  // The certificate as the command-line tool reads it off the wire: made for localhost, and
  // checked against the CA file.
  const std::string port = contentUrl.substr(contentUrl.rfind(':') + 1);
  // The empty input lets s_client finish after the handshake, and x509 reads the certificate out
  // of what it printed. The last 2>&1 belongs to x509, so its error shows in the failure message.
  const std::string shown = ShellOutput("openssl s_client -connect 127.0.0.1:" + port + " -servername localhost -CAfile '" + ca.string() +
                                "' -verify_return_error </dev/null 2>/dev/null | openssl x509 -noout -subject -ext subjectAltName 2>&1");
  EXPECT_NE(shown.find("CN = localhost"), std::string::npos) << shown;
  EXPECT_NE(shown.find("DNS:localhost"), std::string::npos) << shown;
  EXPECT_NE(shown.find("IP Address:127.0.0.1"), std::string::npos) << shown;
  // Here the client's own report is wanted, with its errors, since the verification result is in
  // it and not in the certificate.
  const std::string verified = ShellOutput("openssl s_client -connect 127.0.0.1:" + port + " -CAfile '" + ca.string() +
                                   "' -verify_return_error </dev/null 2>&1");
  EXPECT_NE(verified.find("Verify return code: 0 (ok)"), std::string::npos) << verified;

  // No signal is sent, so exit code 0 has to come from --for itself; the 120 s guard against a
  // hang.
  EXPECT_EQ(serve.Wait(std::chrono::seconds(120)), 0);
  // Read again because `output` was taken before the requests were made.
  const std::string log = serve.Output();
  EXPECT_NE(log.find("content GET /catalog_brack_moor.json 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("game POST /res 200 "), std::string::npos) << log;
  EXPECT_NE(log.find("diagnostics POST /api/events 200 "), std::string::npos) << log;
  // The body is 27 bytes long, so the line reads "diagnostics record 1: 27 bytes,
  // application/json".
  EXPECT_NE(log.find("diagnostics record 1: " + std::to_string(secret.size()) + " bytes, application/json"), std::string::npos) << log;
  EXPECT_EQ(log.find("do-not-print-me"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped after --for"), std::string::npos) << log;
}

// The content platform lists the published levels, and the shell's platform service downloads,
// checks and decodes them with nothing but the deployment file the command wrote.
TEST(VornServe, PublishesLevelsThatTheShellDownloads) {
  ScratchFolder scratch;
  const fs::path state = scratch / "state";
  const std::string levels = std::string(VORN_SOURCE_DIR) + "/levels/";
  // The order of the --publish options gives the project numbers: sample comes first and is
  // project 1, on which the list's order and the download path in the log depend.
  ServeProcess serve({"serve", "--state", state.string(), "--for", "20", "--publish", levels + "sample", "--publish", levels + "crowd"},
                     scratch / "out.txt");
  ASSERT_TRUE(serve.WaitForOutput("serving for 20 s")) << serve.Output();
  EXPECT_NE(serve.Output().find("published sample as project 1 (2 modules"), std::string::npos) << serve.Output();

  Platform::ScopedDataFolder data;
  // Static state outlives a test within one process. It is cleared here before the deployment is
  // applied, and again at the end so that the settings do not reach a later test.
  BrackMoor::PlatformManager::ResetStatics();
  BrackMoor::PlatformManager::ApplyDeployment(Platform::Deployment::Load(state / "deployment.json"));
  Platform::SceneWorld world;
  BrackMoor::PlatformManager* manager = BrackMoor::PlatformManager::Create(world);
  auto pump = [&] {
    // The callbacks come while frames run, so results are checked after pump(). It stops when no
    // routine is left or after 4000 frames, at least 20 s of sleeping, so a stuck download ends in
    // a failed check instead of a hang.
    for (int i = 0; i < 4000 && manager->RunningRoutines() > 0; ++i) {
      world.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  std::vector<BrackMoor::PlatformManager::ProjectPtr> projects;
  manager->FetchProjectList([&](std::int32_t code, std::optional<std::vector<BrackMoor::PlatformManager::ProjectPtr>> list) {
    EXPECT_EQ(code, 0);
    // A failed request may bring no list; `projects` then stays empty and the size check below
    // stops the test before it indexes.
    if (list) projects = *list;
  });
  pump();
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0]->Name, "sample");
  EXPECT_EQ(projects[1]->Name, "crowd");
  EXPECT_EQ(projects[0]->User.DisplayName, "VORN");
  // 99 marks a callback that has not run, which a start value of 0 would hide as success.
  // `pictured` below works the same way.
  std::int32_t downloaded = 99;
  manager->DownloadProject(projects[0], [&](std::int32_t code) { downloaded = code; });
  pump();
  EXPECT_EQ(downloaded, 0);
  ASSERT_TRUE(projects[0]->Bundle);
  EXPECT_EQ(projects[0]->Bundle->entry_point(), "sample");
  std::int32_t pictured = 99;
  manager->LoadImage(projects[1], [&](std::int32_t code, BrackMoor::PlatformManager::Texture texture) {
    pictured = code;
    if (texture) {
      EXPECT_EQ(texture->Width, 96);
    }
  });
  pump();
  EXPECT_EQ(pictured, 0);
  BrackMoor::PlatformManager::ResetStatics();
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(std::chrono::seconds(120)), 0);
  EXPECT_NE(serve.Output().find("platform GET /api/store/project/1/download 200 "), std::string::npos) << serve.Output();
}

TEST(VornServe, RefusesALevelItCannotPublish) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "empty-level");
  // One folder does not exist, the other exists but holds no level. Both rounds can use the same
  // state folder and output file, since Wait sees the first program end and each start empties the
  // file.
  for (const fs::path& level : {scratch / "missing", scratch / "empty-level"}) {
    ServeProcess serve({"serve", "--state", (scratch / "state").string(), "--for", "5", "--publish", level.string()}, scratch / "out.txt");
    EXPECT_EQ(serve.Wait(std::chrono::seconds(120)), 1) << level;
  }
}

TEST(VornServe, StopsCleanlyOnCtrlC) {
  ScratchFolder scratch;
  // An empty content folder serves an empty catalogue.
  fs::create_directories(scratch / "content");
  // Without --for the server has no end of its own, so exit code 0 below can come only from the
  // signal.
  ServeProcess serve({"serve", "--state", (scratch / "state").string(), "--content", (scratch / "content").string()}, scratch / "out.txt");
  // The signal has to wait for this line: a SIGINT that came before the program handles it would
  // end it by the default action, and Wait would return -1.
  ASSERT_TRUE(serve.WaitForOutput("serving until Ctrl-C")) << serve.Output();
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(std::chrono::seconds(120)), 0);
  EXPECT_NE(serve.Output().find("stopped by Ctrl-C"), std::string::npos) << serve.Output();
}

TEST(VornServe, RefusesAContentFolderItCannotServe) {
  ScratchFolder scratch;
  const Testing::RunResult missing = Testing::RunVorn({"serve", "--state", (scratch / "state").string(), "--content",
                                                       (scratch / "missing").string(), "--for", "1"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("vorn serve: content host: no folder"), std::string::npos) << missing.err;
  // A negative time is refused as a usage error with code 2, unlike the missing folder above,
  // which fails with code 1 when the server starts.
  EXPECT_EQ(Testing::RunVorn({"serve", "--for", "-1"}).exitCode, 2);
}

// `--ledger` prints what the local service implementations wrote, in call order, with the keys
// absent and every argument quoted so that a recorded escape sequence cannot reach the terminal.
TEST(VornServe, LedgerPrintsTheRecordedCallsInOrder) {
  ScratchFolder scratch;
  const fs::path file = scratch / "services_ledger.db";
  {
    // The block closes the ledger before the program opens the same file.
    Platform::LedgerServices ledger(file);
    ASSERT_TRUE(ledger.IsOpen());
    const Platform::ServiceFacades facades = ledger.Facades();
    facades.Analytics->Init("project-key-9f2c");
    // The value starts with a real escape byte and ends in 0xff, which is not valid UTF-8. In
    // print the first becomes the four characters \x1b, and the second becomes \xef\xbf\xbd, the
    // UTF-8 bytes of U+FFFD.
    facades.Crash->SetCustomKey("Patch Version", "\x1b[31mred\xff");
    facades.Analytics->LogEvent("Wave Start", nullptr);
  }
  const Testing::RunResult printed = Testing::RunVorn({"serve", "--ledger", file.string()});
  EXPECT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_NE(printed.out.find(": 3 calls\n"), std::string::npos) << printed.out;
  const std::size_t init = printed.out.find("1 analytics Init");
  const std::size_t key = printed.out.find("2 crash SetCustomKey \"Patch Version\" \"\\x1b[31mred\\xef\\xbf\\xbd\"");  // the ledger keeps U+FFFD for a bad byte
  const std::size_t wave = printed.out.find("3 analytics LogEvent \"Wave Start\"");
  EXPECT_NE(init, std::string::npos) << printed.out;
  EXPECT_NE(key, std::string::npos) << printed.out;
  EXPECT_NE(wave, std::string::npos) << printed.out;
  EXPECT_LT(init, key);
  EXPECT_LT(key, wave);
  EXPECT_EQ(printed.out.find("project-key-9f2c"), std::string::npos) << printed.out;
  // Looks for the raw escape byte anywhere in the output, not just in the quoted argument.
  EXPECT_EQ(printed.out.find('\x1b'), std::string::npos);

  const Testing::RunResult missing = Testing::RunVorn({"serve", "--ledger", (scratch / "none.db").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no services ledger at"), std::string::npos) << missing.err;
}

// --patch DIR: the kernel's patch routine takes the folder's files, signed with the key that
// deployment.json names.
TEST(VornServe, ServesAPatchFolderThatTheKernelApplies) {
  ScratchFolder scratch;
  const fs::path state = scratch / "state";
  // The version "5" is what the kernel has to report below. The other file's path under patch/ is
  // the name by which the kernel holds it.
  scratch.Write("patch/patch.json", R"({"patch_version": "5"})");
  scratch.Write("patch/Assets/Bundles/Lua/Value.lua.txt", "return 'served'");
  ServeProcess serve({"serve", "--state", state.string(), "--for", "20", "--patch", (scratch / "patch").string()},
                     scratch / "out.txt");
  ASSERT_TRUE(serve.WaitForOutput("serving for 20 s")) << serve.Output();

  Platform::ScopedDataFolder data;
  BrackMoor::GameKernel::ResetStatics();
  const Platform::DeploymentSettings settings = Platform::Deployment::Load(state / "deployment.json");
  // The settings are optional values. Without a key here the patch's signature could not be
  // checked, so the test stops at once.
  ASSERT_TRUE(settings.PatchPublicKey);
  BrackMoor::GameKernel::ApplyDeployment(settings);
  // Declared outside the block below because the kernel keeps a pointer to it: the client has to
  // outlive the world and its kernel.
  WebClient client(Platform::Http::WebClientOptions{settings.CaCertificate->string()});
  {
    Platform::SceneWorld world;
    BrackMoor::GameKernel* kernel = BrackMoor::GameKernel::Create(world);
    kernel->PatchSource = {&client, VORN_VERSION};
    std::string reported;
    // `reported` is taken by reference and set while frames run, so it is declared before the call
    // and read after the loop.
    kernel->TryToPatchData([&reported](std::string_view version) { reported = version; });
    // The same bound as for the downloads above: 4000 frames with 5 ms of sleep each, after which
    // the checks fail instead of the test hanging.
    for (int i = 0; i < 4000 && kernel->IsWaitingPatching; ++i) {
      world.Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(reported, "5");
    ASSERT_EQ(kernel->PatchFiles.count("Assets/Bundles/Lua/Value.lua.txt"), 1u);
    // begin() may be dereferenced because the count above has shown that the map is not empty.
    EXPECT_EQ(std::string(kernel->PatchFiles.begin()->second.begin(), kernel->PatchFiles.begin()->second.end()), "return 'served'");
  }
  BrackMoor::GameKernel::ResetStatics();
  serve.Signal(SIGINT);
  EXPECT_EQ(serve.Wait(std::chrono::seconds(120)), 0);
  EXPECT_NE(serve.Output().find("game POST /patch 200 "), std::string::npos) << serve.Output();

  // Reuses the state folder, which the first server has left by now, but writes to a file of its
  // own. A patch folder that does not exist has to end the program with code 1.
  ServeProcess missing({"serve", "--state", state.string(), "--for", "5", "--patch", (scratch / "nowhere").string()},
                       scratch / "out2.txt");
  EXPECT_EQ(missing.Wait(std::chrono::seconds(120)), 1);
}

}  // namespace
}  // namespace VORN
