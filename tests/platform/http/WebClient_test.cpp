// The web request against the real loopback stand-ins over real sockets: GET and POST over
// HTTPS with the made CA trusted, refused certificates, HTTP errors against network errors,
// time-outs, resumed downloads and cancelling.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/http/WebClient.h"
#include "platform/routines/Routine.h"
#include "platform/servers/LocalServices.h"
#include "tests/platform/servers/ServersTesting.h"

namespace VORN {
namespace {

using Platform::Http::HttpMethod;
using Platform::Http::WebClient;
using Platform::Http::WebRequestOptions;
using Platform::Http::WebRequestState;
using Platform::Servers::GameServerMode;
using Platform::Servers::LocalServices;
using Testing::ScratchFolder;
using Testing::WaitFor;
using namespace std::string_literals;

// Larger than the cut used in the resume test, so that a broken download leaves 700000 - 123457 =
// 576543 bytes to fetch.
constexpr std::size_t kBigFileSize = 700 * 1000;

class WebClientTest : public ::testing::Test {
 protected:
  // The order matters: the client's options need the path of the CA certificate, which is read
  // from the running services. PatternBytes is called again with the same arguments wherever a
  // test needs the expected body.
  WebClientTest() {
    content.Write("default/big.bin", Testing::PatternBytes(kBigFileSize, 7));
    content.Write("default/small.txt", "hello");
    services = std::make_unique<LocalServices>(Testing::ServicesIn(state.Root(), content.Root()));
    client = std::make_unique<WebClient>(Platform::Http::WebClientOptions{services->Certificates().caCertificate.string()});
  }

  // Reads services, so it must not be called once a test has reset them.
  std::string ContentUrl(const std::string& path) const { return services->Content().BaseUrl() + "/" + path; }

  // Members are destroyed in reverse order: the client goes first, then the services it talks to,
  // and the folders they work in last.
  ScratchFolder state;
  ScratchFolder content;
  std::unique_ptr<LocalServices> services;
  std::unique_ptr<WebClient> client;
};

TEST_F(WebClientTest, GetsOverHttpsWithTheMadeCaTrustedByAddressAndByName) {
  auto byAddress = client->Get(ContentUrl("default/small.txt"), 5);
  const std::string byName = "https://localhost:" + services->Content().BaseUrl().substr(services->Content().BaseUrl().rfind(':') + 1) +
                             "/default/big.bin";
  auto big = client->Get(byName, 5);
  const auto small = WaitFor(byAddress);
  EXPECT_EQ(small.state, WebRequestState::Succeeded) << small.error;
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.body, "hello");
  const auto whole = WaitFor(big);
  EXPECT_EQ(whole.state, WebRequestState::Succeeded) << whole.error;
  EXPECT_EQ(whole.body, Testing::PatternBytes(kBigFileSize, 7));
  EXPECT_EQ(big->BytesReceived(), kBigFileSize);
}

// The body literal needs its s suffix: built from a plain char pointer, the string would end at
// the NUL and the tail would never be sent.
TEST_F(WebClientTest, PostsTheRawBodyWithItsContentType) {
  // Bytes no text codec would pass unchanged: a NUL, invalid UTF-8, a lone CR.
  const std::string body = "{\"state\":\"\xff\xfe\"}\0tail\r"s;
  auto request = client->Post(services->Diagnostics().BaseUrl() + "/api/events", body, "application/json", 5);
  const auto response = WaitFor(request);
  ASSERT_EQ(response.state, WebRequestState::Succeeded) << response.error;
  const auto records = services->Diagnostics().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].body, body);
  EXPECT_EQ(records[0].contentType, "application/json");
  // Without a content type the request carries no Content-Type header at all.
  const auto bare = WaitFor(client->Post(services->Diagnostics().BaseUrl() + "/api/events", "raw", "", 5));
  ASSERT_EQ(bare.state, WebRequestState::Succeeded) << bare.error;
  const auto both = services->Diagnostics().Records();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].body, "raw");
  EXPECT_EQ(both[1].contentType, "");
}

TEST_F(WebClientTest, RefusesCertificatesItDoesNotTrust) {
  // The system's authorities do not know the stand-in's CA; another run's CA is no better.
  ScratchFolder otherState;
  const auto otherCa = Platform::Servers::MakeLocalCertificates(otherState.Root()).caCertificate;
  for (const std::string& ca : {std::string(), otherCa.string()}) {
    // A separate client for each CA file, because the trusted file is given at construction and
    // the fixture's client already trusts the right one.
    WebClient untrusting(Platform::Http::WebClientOptions{ca});
    const auto response = WaitFor(untrusting.Get(ContentUrl("default/small.txt"), 5));
    // A refused certificate counts as a network error, not an HTTP error, and the caller gets a
    // reason but no body.
    EXPECT_EQ(response.state, WebRequestState::NetworkError) << "CA file: " << ca;
    EXPECT_FALSE(response.error.empty());
    EXPECT_TRUE(response.body.empty());
  }
}

// An HTTP error means that the server answered with a failing status, which the caller can read. A
// refused connection has no answer, so its status stays 0 and only the error text explains it.
TEST_F(WebClientTest, TellsHttpErrorsFromNetworkErrors) {
  const auto missing = WaitFor(client->Get(ContentUrl("default/none.txt"), 5));
  EXPECT_EQ(missing.state, WebRequestState::HttpError);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.error, "HTTP 404");

  services->Game().SetMode(GameServerMode::Fail);
  const auto failed = WaitFor(client->Post(services->Game().BaseUrl() + "res", "", "application/x-protobuf", 5));
  EXPECT_EQ(failed.state, WebRequestState::HttpError);
  EXPECT_EQ(failed.status, 500);

  // A port nobody listens on any more: the diagnostics service's, after it stopped.
  const std::string closed = services->Diagnostics().BaseUrl() + "/api/events";
  // The address was copied out first because services is null from here on. The requests that
  // follow must fail without any server.
  services.reset();
  const auto refused = WaitFor(client->Post(closed, "x", "text/plain", 5));
  EXPECT_EQ(refused.state, WebRequestState::NetworkError);
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.error.empty());

  // An address that cannot be used is still reported through the request handle, so callers have
  // one way to learn of failure. The file address must also not deliver the contents of a local
  // file.
  const auto noAddress = WaitFor(client->Get("", 5));
  EXPECT_EQ(noAddress.state, WebRequestState::NetworkError);
  const auto badScheme = WaitFor(client->Get("file:///etc/passwd", 5));
  EXPECT_EQ(badScheme.state, WebRequestState::NetworkError);
  EXPECT_TRUE(badScheme.body.empty());
}

TEST_F(WebClientTest, TimesOutAgainstAStallingServer) {
  services->Game().SetMode(GameServerMode::Stall);
  const auto start = std::chrono::steady_clock::now();
  // The limit is one second, the shortest in these tests, against a service set to stall.
  const auto response = WaitFor(client->Post(services->Game().BaseUrl() + "res", "", "application/x-protobuf", 1));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(response.state, WebRequestState::NetworkError);
  EXPECT_NE(response.error.find("timed out"), std::string::npos) << response.error;
  // The lower bound shows that the request really waited instead of failing at once; 900 ms leaves
  // some slack below the one second limit.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  services->Game().SetMode(GameServerMode::Answer);
}

TEST_F(WebClientTest, ResumesACutDownloadWithARangeToTheRightBytes) {
  const std::string file = Testing::PatternBytes(kBigFileSize, 7);
  constexpr std::size_t kCut = 123457;  // not on any chunk boundary
  // Must be set before the request is sent, as it applies to the next download.
  services->Content().CutNextDownloadAfter(kCut);
  auto cut = client->Get(ContentUrl("default/big.bin"), 5);
  const auto first = WaitFor(cut);
  ASSERT_EQ(first.state, WebRequestState::NetworkError);
  EXPECT_EQ(first.status, 200);  // the headers came; the body broke off
  // Asserted rather than expected, because the resume below takes its starting offset from this
  // size.
  ASSERT_EQ(first.body.size(), kCut);
  EXPECT_EQ(cut->BytesReceived(), kCut);

  WebRequestOptions resume;
  resume.url = ContentUrl("default/big.bin");
  resume.timeoutSeconds = 5;
  // The first part holds offsets 0 to 123456, so its size, 123457, is the offset of the first byte
  // still needed.
  resume.rangeStart = first.body.size();
  auto rest = client->Send(resume);
  const auto second = WaitFor(rest);
  ASSERT_EQ(second.state, WebRequestState::Succeeded) << second.error;
  EXPECT_EQ(second.status, 206);
  // The count covers this request alone, not the bytes that the first one brought.
  EXPECT_EQ(rest->BytesReceived(), kBigFileSize - kCut);
  // Comparing the joined parts with the file would reveal a byte repeated or skipped at the seam,
  // which the sizes alone might not explain.
  EXPECT_EQ(first.body + second.body, file);

  // The cut was for one download only.
  EXPECT_EQ(WaitFor(client->Get(ContentUrl("default/big.bin"), 5)).body, file);
}

TEST_F(WebClientTest, CancelsOnDisposeAndWhenTheClientGoes) {
  services->Game().SetMode(GameServerMode::Stall);
  auto stalled = client->Post(services->Game().BaseUrl() + "res", "", "application/x-protobuf", 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Shows that the request is still running, so that what ends it is Dispose and not an early
  // failure.
  EXPECT_FALSE(stalled->IsDone());
  const auto start = std::chrono::steady_clock::now();
  stalled->Dispose();
  // A second call must be harmless.
  stalled->Dispose();
  const auto response = WaitFor(stalled, std::chrono::seconds(25));
  // Cancelled is distinct from the NetworkError that a time-out gives, so the state also shows
  // which of the two ended the request.
  EXPECT_EQ(response.state, WebRequestState::Cancelled);
  // Well before the request's own 30 s, also on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // Destroying the client ends what is still running; the caller's handles stay valid.
  auto left = client->Post(services->Game().BaseUrl() + "res", "", "application/x-protobuf", 30);
  client.reset();
  // Read without waiting, so the client's destructor must have settled the request before it
  // returned.
  EXPECT_EQ(left->State(), WebRequestState::Cancelled);
  services->Game().SetMode(GameServerMode::Answer);
}

TEST_F(WebClientTest, RunsManyRequestsAtOnce) {
  std::vector<std::shared_ptr<Platform::Http::WebRequest>> requests;
  // All 24 are sent before any is waited for: even indexes fetch the big file and odd ones the
  // small, 12 of each. The size check below relies on the same parity.
  for (int i = 0; i < 24; ++i) requests.push_back(client->Get(ContentUrl(i % 2 ? "default/small.txt" : "default/big.bin"), 10));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const auto response = WaitFor(requests[i]);
    EXPECT_EQ(response.state, WebRequestState::Succeeded) << i << ": " << response.error;
    EXPECT_EQ(response.body.size(), i % 2 ? 5u : kBigFileSize) << i;
  }
}

// The main thread's way to wait: a routine awaits the request, resumed by the frame pump.
TEST_F(WebClientTest, IsAwaitedByARoutineOnTheFramePump) {
  Platform::RoutineRunner runner;
  std::string body;
  int frames = 0;
  // The address is taken by value so that the coroutine frame owns it; the temporary passed in is
  // gone by the time the routine resumes. The client and the output string are references and must
  // outlive the routine.
  auto fetch = [](WebClient& web, std::string url, std::string& out) -> Platform::Routine {
    auto request = web.Get(std::move(url), 5);
    co_await *request;
    out = request->Response().body;
  };
  runner.Start(fetch(*client, ContentUrl("default/small.txt"), body));
  // Far longer than the request's own 5 seconds, so a slow machine does not fail the test, yet a
  // routine that is never resumed still ends the loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // An empty body stands for "not finished", which works only because the fetched file is not
  // empty.
  while (body.empty() && std::chrono::steady_clock::now() < deadline) {
    runner.Pump();
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(body, "hello");
  EXPECT_GE(frames, 1);  // never finished inside the step that sent it
}

}  // namespace
}  // namespace VORN
