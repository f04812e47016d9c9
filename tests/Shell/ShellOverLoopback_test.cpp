// The shell's clients over the engine web request against the real loopback stand-ins: the hot
// update's catalogue check and label download (a cut download resumed, an answer longer than
// the catalogue says refused) and the launch diagnoser's records reaching the service's store.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Shell/Launch/GameLaunchDiagnoser.h"
#include "Shell/Launch/WebDiagnosticsTransport.h"
#include "platform/assets/RemoteContent.h"
#include "platform/http/HttpRemoteFetch.h"
#include "platform/http/WebClient.h"
#include "platform/servers/LocalServices.h"
#include "tests/platform/servers/ServersTesting.h"

namespace VORN {
namespace {

using Platform::AsyncOperationStatus;
using Platform::RemoteContent;
using Platform::Http::HttpRemoteFetch;
using Platform::Http::WebClient;
using Platform::Servers::LocalServices;
using Testing::ScratchFolder;

// Runs the shell's download client, web request and launch diagnoser over real HTTP against
// services started in the test process. The fixture writes the content files, starts the services
// over them and then builds the client and the fetcher, each on top of the one before. Network
// work goes on in the background, so a test has to keep pumping or updating its object, with short
// sleeps between, until the result is there or a bound is reached. The size here is large enough
// for a download to be cut in the middle or to exceed a small cap.
constexpr std::size_t kBigFileSize = 600 * 1000;

// The members' order matters: they are destroyed in reverse, so the fetcher goes before the client
// it refers to, then the services, and the folders these work in go last.
class ShellOverLoopback : public ::testing::Test {
 protected:
  // The files are written before the services start, since the services take the content folder as
  // it stands. The client is given the services' own certificate authority, so that it accepts
  // their certificate.
  ShellOverLoopback() {
    content.Write("default/big.bin", Testing::PatternBytes(kBigFileSize, 3));
    content.Write("default/small.txt", "hello");
    content.Write("language/de.json", "{\"hello\": \"hallo\"}");
    services = std::make_unique<LocalServices>(Testing::ServicesIn(state.Root(), content.Root()));
    client = std::make_unique<WebClient>(Platform::Http::WebClientOptions{services->Certificates().caCertificate.string()});
    fetch = std::make_unique<HttpRemoteFetch>(*client);
  }

  // Each call builds a new client, but over the same cache folder, so a second one sees what the
  // first stored, as a later start of the app would.
  std::unique_ptr<RemoteContent> Content() {
    return std::make_unique<RemoteContent>(
        *fetch, Platform::RemoteContentSettings{services->Content().BaseUrl(), services->Content().PublicKeyHex(),
                                                cache.Root()});
  }

  // Pumps `content` until `operation` ends (at most about 20 s).
  template <typename Handle>
  static void Await(RemoteContent& content, const Handle& operation) {
    // An operation advances only while its content is pumped, so waiting without Pump would never
    // end; 4000 turns of 5 ms make the 20 s.
    for (int i = 0; i < 4000 && !operation.IsDone(); ++i) {
      content.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A fatal check in a helper leaves only the helper, not the test, which is why the callers
    // check the status themselves afterwards.
    ASSERT_TRUE(operation.IsDone());
  }

  ScratchFolder state;
  ScratchFolder content;
  ScratchFolder cache;
  std::unique_ptr<LocalServices> services;
  std::unique_ptr<WebClient> client;
  std::unique_ptr<HttpRemoteFetch> fetch;
};

TEST_F(ShellOverLoopback, TheHotUpdateChecksTheSignedCatalogueAndResumesACutDownload) {
  auto remote = Content();
  const auto init = remote->InitializeAsync();
  Await(*remote, init);
  // With an empty cache there is no local catalogue, and the hash is an empty string rather than
  // an error.
  EXPECT_EQ(remote->LocalHash(RemoteContent::MainCatalogLocator), "");

  const auto check = remote->CheckForCatalogUpdates();
  Await(*remote, check);
  ASSERT_EQ(check.Status(), AsyncOperationStatus::Succeeded) << check.Error();
  ASSERT_EQ(check.Result().size(), 1u);
  const auto update = remote->UpdateCatalogs(check.Result());
  Await(*remote, update);
  ASSERT_EQ(update.Status(), AsyncOperationStatus::Succeeded) << update.Error();
  // The label covers both files: 600000 bytes of the big one and the 5 of "hello", 600005 in all.
  EXPECT_EQ(remote->DownloadSize("default"), kBigFileSize + 5);

  // The host cuts the next download part-way: the download fails, keeps what arrived, and the
  // retry asks only for the rest.
  services->Content().CutNextDownloadAfter(200 * 1000);
  const auto first = remote->DownloadDependenciesAsync("default");
  Await(*remote, first);
  EXPECT_EQ(first.Status(), AsyncOperationStatus::Failed);
  // The size still to download shrinks by what was kept. The bounds leave open how many of the
  // bytes sent before the cut arrived, but some must have, and not all.
  const std::uint64_t left = remote->DownloadSize("default");
  EXPECT_LT(left, kBigFileSize + 5);
  EXPECT_GT(left, 0u);

  // The counter runs on over all downloads of this client, so the retry is measured as a
  // difference. It must equal `left` exactly: a byte fetched twice would make it larger.
  const std::uint64_t before = remote->DownloadedBytes();
  const auto retry = remote->DownloadDependenciesAsync("default");
  Await(*remote, retry);
  ASSERT_EQ(retry.Status(), AsyncOperationStatus::Succeeded) << retry.Error();
  EXPECT_EQ(remote->DownloadedBytes() - before, left);
  EXPECT_EQ(remote->DownloadSize("default"), 0u);
  // Comparing the whole content shows that the resumed part was joined at the right offset, which
  // the sizes alone could not.
  EXPECT_EQ(remote->ReadContentFile("default/big.bin"), Testing::PatternBytes(kBigFileSize, 3));
  EXPECT_EQ(remote->ReadContentFile("default/small.txt"), "hello");
  // The text {"hello": "hallo"} has 18 bytes. This label was never downloaded, so its full size is
  // still due.
  EXPECT_EQ(remote->DownloadSize("language"), 18u);

  // A second client over the same cache has nothing newer to fetch.
  auto again = Content();
  const auto reinit = again->InitializeAsync();
  Await(*again, reinit);
  EXPECT_EQ(again->LocalHash(RemoteContent::MainCatalogLocator), remote->LocalHash(RemoteContent::MainCatalogLocator));
  const auto recheck = again->CheckForCatalogUpdates();
  Await(*again, recheck);
  ASSERT_EQ(recheck.Status(), AsyncOperationStatus::Succeeded) << recheck.Error();
  // The check succeeds with an empty list, which is how "nothing newer" is told apart from a
  // failed check.
  EXPECT_TRUE(recheck.Result().empty());
}

TEST_F(ShellOverLoopback, TheWebRequestStopsAnAnswerLongerThanItsCap) {
  Platform::Http::WebRequestOptions options;
  options.url = services->Content().BaseUrl() + "/default/big.bin";
  // The cap is 1000 bytes against a file of 600000, so the answer must be stopped early and end as
  // a network error.
  options.maxBodyBytes = 1000;
  const auto request = client->Send(options);
  const auto response = Testing::WaitFor(request);
  EXPECT_EQ(response.state, Platform::Http::WebRequestState::NetworkError);
  EXPECT_NE(response.error.find("longer than 1000 bytes"), std::string::npos) << response.error;
  EXPECT_LE(response.body.size(), 1000u);

  // Through the content transport the same cap fails the fetch without keeping more.
  auto fetched = fetch->Get(services->Content().BaseUrl() + "/default/big.bin", 0, 1000);
  // The arguments before were the start offset 0 and the cap of 1000. The loop waits at most 2000
  // * 5 ms = 10 s.
  for (int i = 0; i < 2000 && fetched->Poll() == Platform::RemoteFetchStatus::Running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(fetched->Poll(), Platform::RemoteFetchStatus::Failed);
  EXPECT_LE(fetched->TakeBody().size(), 1000u);
}

TEST_F(ShellOverLoopback, TheDiagnoserDeliversItsRecordsToTheService) {
  BrackMoor::WebDiagnosticsTransport transport(*client);
  // The diagnoser reads its time from this variable, so the test decides how fast its time passes.
  float seconds = 0.0f;
  BrackMoor::GameLaunchDiagnoser diagnoser(
      BrackMoor::DiagnoserEnvironment{&transport, services->Diagnostics().BaseUrl(), [&seconds] { return seconds; }, {}, {}},
      BrackMoor::LaunchFacts{"vorn.test", "TestPlayer", "1.4.2", "Bench", "TestOS 1"});
  diagnoser.UpdateState("FetchRes");
  diagnoser.Finish();
  // All stored bodies are joined, because the test does not depend on how the records are divided
  // among requests.
  const auto delivered = [this] {
    std::string all;
    for (const auto& record : services->Diagnostics().Records()) all += record.body;
    return all;
  };
  // The diagnoser's time moves 0.01 s per turn while the real sleep gives the requests time to
  // travel. Finish has already been called, so this also shows that Update goes on delivering
  // after it.
  for (int i = 0; i < 4000 && delivered().find("FetchRes") == std::string::npos; ++i) {
    seconds += 0.01f;
    diagnoser.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::string all = delivered();
  // The test never sets this state; the diagnoser records it by itself.
  EXPECT_NE(all.find("Awake"), std::string::npos);
  EXPECT_NE(all.find("FetchRes"), std::string::npos);
}

}  // namespace
}  // namespace VORN
