// Downloading a 20 MB remote content label (20 files of 1 MB) from the loopback content host over
// HTTPS: the bare transport (one easy transfer per file, bodies into memory) as the baseline,
// and the engine web request fetching the same files one after the other (like for like with the
// baseline: one kept-alive connection), and all queued at once (a connection each), polled as a
// frame loop polls; and the content client's checked label download against the same baseline.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/RemoteContent.h"
#include "platform/http/HttpRemoteFetch.h"
#include "platform/http/WebClient.h"
#include "platform/servers/LocalServices.h"

namespace {

namespace fs = std::filesystem;
namespace Http = VORN::Platform::Http;
namespace Servers = VORN::Platform::Servers;

constexpr int kFiles = 20;
constexpr std::size_t kFileSize = 1'000'000;

// The stand-ins with a "default" label of kFiles files, made once for the whole run.
struct ContentSetup {
  ContentSetup() {
    std::random_device random;
    root = fs::temp_directory_path() / ("vorn_download_bench_" + std::to_string(random()));
    std::mt19937 bytes(1);
    for (int i = 0; i < kFiles; ++i) {
      const std::string path = "default/file" + std::to_string(i) + ".bin";
      fs::create_directories((root / "content" / path).parent_path());
      std::string data(kFileSize, '\0');
      for (char& c : data) c = static_cast<char>(bytes() & 0xff);
      std::ofstream(root / "content" / path, std::ios::binary) << data;
      paths.push_back(path);
    }
    Servers::LocalServicesOptions options;
    options.stateFolder = root / "state";
    options.contentFolder = root / "content";
    services = std::make_unique<Servers::LocalServices>(options);
  }
  ~ContentSetup() {
    services.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string Url(const std::string& path) const { return services->Content().BaseUrl() + "/" + path; }
  std::string CaFile() const { return services->Certificates().caCertificate.string(); }

  fs::path root;
  std::vector<std::string> paths;
  std::unique_ptr<Servers::LocalServices> services;
};

ContentSetup& Setup() {
  static ContentSetup setup;
  return setup;
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_BareTransportLabelDownload(benchmark::State& state) {
  ContentSetup& setup = Setup();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();  // one handle for all files: it keeps the connection alive
  const std::string ca = setup.CaFile();
  for (auto _ : state) {
    std::size_t total = 0;
    for (const std::string& path : setup.paths) {
      std::string body;
      body.reserve(kFileSize);
      const std::string url = setup.Url(path);
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("download failed");
      total += body.size();
    }
    if (total != kFiles * kFileSize) state.SkipWithError("short download");
    benchmark::DoNotOptimize(total);
  }
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_BareTransportLabelDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

// Waits for a request as a frame loop would and returns the bytes it brought.
std::size_t AwaitBytes(benchmark::State& state, const Http::WebRequest& request) {
  while (!request.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (request.State() != Http::WebRequestState::Succeeded) state.SkipWithError("download failed");
  return request.BytesReceived();
}

// Argument 0: one file after the other; 1: all files queued at once.
void BM_WebRequestLabelDownload(benchmark::State& state) {
  ContentSetup& setup = Setup();
  Http::WebClient client(Http::WebClientOptions{setup.CaFile()});
  const bool allAtOnce = state.range(0) != 0;
  for (auto _ : state) {
    std::size_t total = 0;
    std::vector<std::shared_ptr<Http::WebRequest>> requests;
    for (const std::string& path : setup.paths) {
      requests.push_back(client.Get(setup.Url(path), 30));
      if (!allAtOnce) total += AwaitBytes(state, *requests.back());
    }
    if (allAtOnce) {
      for (const auto& request : requests) total += AwaitBytes(state, *request);
    }
    if (total != kFiles * kFileSize) state.SkipWithError("short download");
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_WebRequestLabelDownload)->ArgName("all_at_once")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pumps the content client as a frame loop would until `operation` ends.
template <typename Handle>
bool Await(VORN::Platform::RemoteContent& content, const Handle& operation) {
  while (!operation.IsDone()) {
    content.Pump();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return operation.Status() == VORN::Platform::AsyncOperationStatus::Succeeded;
}

// The content client's checked download of the label: two files on the wire at once, each
// written to disk, synced, its size and SHA-256 checked against the signed catalogue and renamed
// into the cache while the next one arrives (emptied before each round; the catalogue is checked once, outside the timing).
void BM_CheckedLabelDownload(benchmark::State& state) {
  ContentSetup& setup = Setup();
  Http::WebClient client(Http::WebClientOptions{setup.CaFile()});
  Http::HttpRemoteFetch fetch(client);
  VORN::Platform::RemoteContent content(
      fetch, VORN::Platform::RemoteContentSettings{setup.services->Content().BaseUrl(),
                                                   setup.services->Content().PublicKeyHex(), setup.root / "cache"});
  const auto check = content.CheckForCatalogUpdates();
  if (!Await(content, check) || !Await(content, content.UpdateCatalogs(check.Result()))) {
    state.SkipWithError("catalogue refused");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    content.ClearCache();
    state.ResumeTiming();
    if (!Await(content, content.DownloadDependenciesAsync("default"))) state.SkipWithError("download failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFiles * static_cast<std::int64_t>(kFileSize));
}
BENCHMARK(BM_CheckedLabelDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
