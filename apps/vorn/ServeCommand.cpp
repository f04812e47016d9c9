// `vorn serve [--state DIR] [--content DIR] [--for SECONDS]`: starts the loopback stand-ins of the
// outside services in this process (the game server, the content host and the launch-diagnostics
// service, over HTTPS with a certificate chain made at start), writes the deployment settings
// that point an app at them, and serves until Ctrl-C or for the given time.
//
// Standard output: each service's address, the deployment file and the CA file, then one line
// per request (service, method, path, status, bytes) and one per diagnostics record stored (its
// number, size and content type). Bodies, query strings and headers are never printed: they may
// carry tokens and keys.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/vorn/Commands.h"
#include "apps/vorn/ServePublish.h"
#include "platform/servers/LocalServices.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;

struct ServeOptions {
  std::string state = "vorn-serve";
  std::string content;
  std::optional<double> forSeconds;
  std::vector<std::string> publish;  // level folders for the content platform; none: the sample
};

// The bundled remote content: "content/shell/remote" in the working folder or above the program
// (a build tree sits inside the source tree).
std::optional<fs::path> FindBundledContent() {
  const fs::path relative = fs::path("content") / "shell" / "remote";
  std::error_code error;
  for (fs::path folder = fs::current_path(error); !error && !folder.empty(); folder = folder.parent_path()) {
    if (fs::is_directory(folder / relative, error)) return folder / relative;
    if (folder == folder.parent_path()) break;
  }
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      if (fs::is_directory(folder / relative, error)) return folder / relative;
      if (folder == folder.parent_path()) break;
    }
  }
  return std::nullopt;
}

// Blocks SIGINT and SIGTERM for this thread and every thread started after it, so that the
// servers' threads never take them and the main thread can wait for them in order.
class BlockedStopSignals {
 public:
  BlockedStopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~BlockedStopSignals() {
    // A signal that came after the wait ended is taken here rather than after the unblock.
    timespec none{0, 0};
    while (sigtimedwait(&set_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  BlockedStopSignals(const BlockedStopSignals&) = delete;
  BlockedStopSignals& operator=(const BlockedStopSignals&) = delete;

  // Waits up to `limit` for a stop signal; returns it, or 0 when the time ran out.
  int Wait(std::chrono::milliseconds limit) const {
    timespec wait{static_cast<time_t>(limit.count() / 1000), static_cast<long>(limit.count() % 1000) * 1'000'000};
    const int signal = sigtimedwait(&set_, nullptr, &wait);
    return signal > 0 ? signal : 0;
  }

 private:
  sigset_t set_{};
  sigset_t previous_{};
};

int RunServe(const ServeOptions& options) {
  std::optional<fs::path> content = options.content.empty() ? FindBundledContent() : std::optional<fs::path>(options.content);
  if (!content) {
    std::fprintf(stderr, "vorn serve: cannot find the bundled remote content (content/shell/remote); give --content DIR\n");
    return 1;
  }
  std::mutex outputMutex;
  auto printLine = [&outputMutex](const std::string& line) {
    std::lock_guard lock(outputMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  };
  Platform::Servers::LocalServicesOptions serviceOptions;
  serviceOptions.stateFolder = fs::absolute(options.state);
  serviceOptions.contentFolder = *content;
  // The remote content counts as newer than this build, so this build's shell downloads it.
  serviceOptions.servedVersion = std::string(VORN_VERSION) + ".1";
  serviceOptions.onRequest = [&printLine](const Platform::Servers::RequestRecord& record) {
    printLine(record.service + " " + record.method + " " + record.path + " " + std::to_string(record.status) + " " +
              std::to_string(record.bytes) + " bytes");
  };
  serviceOptions.onDiagnosticsRecord = [&printLine](const Platform::Servers::DiagnosticsRecord& record) {
    printLine("diagnostics record " + std::to_string(record.id) + ": " + std::to_string(record.body.size()) + " bytes, " +
              (record.contentType.empty() ? std::string("no content type") : record.contentType));
  };

  BlockedStopSignals signals;
  std::unique_ptr<Platform::Servers::LocalServices> services;
  fs::path deployment;
  try {
    services = std::make_unique<Platform::Servers::LocalServices>(serviceOptions);
    deployment = services->WriteDeployment();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn serve: %s\n", e.what());
    return 1;
  }
  // Published level projects on the content platform.
  try {
    std::vector<std::string> levels = options.publish;
    if (levels.empty()) {
      if (std::string sample = FindSampleLevel(); !sample.empty()) levels.push_back(sample);
    }
    PublishLevels(services->Publishing(), levels, printLine);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorn serve: %s\n", e.what());
    return 1;
  }
  printLine("content platform: " + services->Publishing().BaseUrl());
  printLine("game server: " + services->Game().BaseUrl());
  printLine("content host: " + services->Content().BaseUrl() + " (" + content->string() + ")");
  printLine("diagnostics: " + services->Diagnostics().BaseUrl());
  printLine("deployment: " + deployment.string());
  printLine("CA certificate: " + services->Certificates().caCertificate.string());
  char serving[64] = "serving until Ctrl-C";
  if (options.forSeconds) std::snprintf(serving, sizeof serving, "serving for %g s", *options.forSeconds);
  printLine(serving);

  using Clock = std::chrono::steady_clock;
  const std::optional<Clock::time_point> deadline =
      options.forSeconds ? std::optional(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*options.forSeconds)))
                         : std::nullopt;
  int signal = 0;
  while (signal == 0) {
    auto wait = std::chrono::milliseconds(500);
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left <= std::chrono::milliseconds(0)) break;
      wait = std::min(wait, left);
    }
    signal = signals.Wait(wait);
  }
  services.reset();
  printLine(signal != 0 ? std::string("stopped by ") + (signal == SIGINT ? "Ctrl-C" : "SIGTERM") : std::string("stopped after --for"));
  return 0;
}

}  // namespace

Command AddServeCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("serve", "Run local stand-ins of the outside services");
  parser->footer(
      "Starts, bound to 127.0.0.1 on ports the system picks, the game server (its \"res\"\n"
      "endpoint), the content host serving the remote content labels (the bundled\n"
      "content/shell/remote by default; one label per sub-folder) and the launch-diagnostics\n"
      "service (POST /api/events, kept in diagnostics.sqlite), all over HTTPS with a certificate\n"
      "authority made at start. The state folder receives the keys (readable by the owner only),\n"
      "the CA certificate ca.pem, the signed content catalogue and deployment.json, which points\n"
      "an app at the services. Prints each address, then one line per request and per\n"
      "diagnostics record; bodies are never printed. Stops on Ctrl-C or after --for seconds.\n"
      "The content platform lists the --publish level folders (the sample by default), each\n"
      "packed with its modules and packages into a signed, encrypted package, with a picture.\n\n"
      "Exit status: 0 after a clean stop, 1 when a service cannot start or the content folder\n"
      "cannot be read, 2 on a usage error.");
  auto options = std::make_shared<ServeOptions>();
  parser->add_option("--state", options->state, "The folder for keys, certificates, the catalogue and the stores")
      ->type_name("DIR")
      ->capture_default_str();
  parser->add_option("--content", options->content, "The remote content folder to serve (default: the bundled one)")
      ->type_name("DIR");
  parser->add_option("--for", options->forSeconds, "Stop after this many seconds")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 1e7));
  parser->add_option("--publish", options->publish, "Level folders to publish on the content platform (default: the sample)")
      ->type_name("LEVEL");
  return {parser, [options] { return RunServe(*options); }};
}

}  // namespace VORN::App
