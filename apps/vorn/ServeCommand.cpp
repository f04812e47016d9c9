// `vorn serve [--state DIR] [--content DIR] [--for SECONDS]`: starts the loopback stand-ins of the
// outside services in this process (the game server, the content host and the launch-diagnostics
// service, over HTTPS with a certificate chain made at start), writes the deployment settings
// that point an app at them, and serves until Ctrl-C or for the given time.
//
// Standard output: each service's address, the deployment file and the CA file, then one line
// per request (service, method, path, status, bytes) and one per diagnostics record stored (its
// number, size and content type). Bodies, query strings and headers are never printed: they may
// carry tokens and keys.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/vorn/BundledFolder.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/ServicesLedger.h"
#include "apps/vorn/ServePublish.h"
#include "platform/log/LogText.h"
#include "platform/prefs/PersistentData.h"
#include "platform/servers/LocalServices.h"
#include "platform/services/LedgerServices.h"

namespace VORN::App {
namespace {

namespace fs = std::filesystem;

struct ServeOptions {
  std::string state = "vorn-serve";
  std::string content;
  std::optional<double> forSeconds;
  // --ledger [FILE]: print what the local outside-service implementations recorded, then stop.
  std::optional<std::string> ledger;
  std::vector<std::string> publish;  // level folders for the content platform; none: the sample
  std::optional<std::string> patch;  // --patch DIR: the content patch for this build's version
  // The relay's bad network for tests: the share of game traffic lost, and reordering.
  int relayLoss = 0;
  bool relayReorder = false;
};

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

// One argument as a quoted text: control characters and bytes outside printable ASCII are
// escaped, so a recorded text can never drive the terminal.
std::string QuotedArgument(std::string_view text) {
  std::string quoted = "\"";
  for (unsigned char byte : text) {
    if (byte == '"' || byte == '\\') {
      quoted.push_back('\\');
      quoted.push_back(static_cast<char>(byte));
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      quoted.append(escape);
    } else {
      quoted.push_back(static_cast<char>(byte));
    }
  }
  quoted.push_back('"');
  return quoted;
}

// Prints the services ledger, one call a line in call order: its number, the service, the call
// and its arguments. Keys never reach the ledger (it holds "present" or "absent" for them).
int PrintLedger(const std::string& given) {
  const fs::path file = given.empty() ? Platform::PersistentData::Folder() / std::string(Platform::LedgerServices::FileName)
                                      : fs::path(given);
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    std::fprintf(stderr, "vorn serve: no services ledger at %s\n", file.string().c_str());
    return 1;
  }
  const std::vector<Platform::ServiceCall> calls = Platform::LedgerServices::Read(file);
  std::printf("services ledger %s: %zu call%s\n", file.string().c_str(), calls.size(), calls.size() == 1 ? "" : "s");
  std::size_t number = 0;
  for (const Platform::ServiceCall& call : calls) {
    std::string line = std::to_string(++number) + " " + call.Service + " " + call.Call;
    for (const std::string& argument : call.Arguments) line.append(" ").append(QuotedArgument(argument));
    std::puts(line.c_str());
  }
  return 0;
}

// ---- Push channel: each line typed on standard input goes to every logged-in client ----
class StdinPusher {
 public:
  StdinPusher(Platform::Servers::PushServer& server, std::function<void(const std::string&)> printLine)
      : server_(server), printLine_(std::move(printLine)), thread_([this] { Run(); }) {}
  ~StdinPusher() {
    stop_.store(true);
    thread_.join();
  }
  StdinPusher(const StdinPusher&) = delete;
  StdinPusher& operator=(const StdinPusher&) = delete;

 private:
  // Polls so that the thread notices the stop; ends at the end of input.
  void Run() {
    std::string pending;
    char chunk[4096];
    while (!stop_.load()) {
      pollfd input{STDIN_FILENO, POLLIN, 0};
      const int ready = poll(&input, 1, 200);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return;
      if (ready == 0) continue;
      const ssize_t size = read(STDIN_FILENO, chunk, sizeof chunk);
      if (size < 0 && errno == EINTR) continue;
      if (size <= 0) return;
      pending.append(chunk, static_cast<std::size_t>(size));
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        std::string line = pending.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Push(line);
      }
      // A line that can no longer fit a frame is dropped as soon as it is known to be too long.
      if (pending.size() > Platform::Servers::PushServer::MaxPayload) {
        printLine_("push: a line longer than 4096 bytes was not sent");
        pending.clear();
        skipping_ = true;
      }
    }
  }
  void Push(const std::string& line) {
    if (std::exchange(skipping_, false) || line.empty()) return;
    if (line.size() > Platform::Servers::PushServer::MaxPayload) {
      printLine_("push: a line longer than 4096 bytes was not sent");
      return;
    }
    const std::size_t clients = server_.PushToAll(line);
    printLine_("push: " + std::to_string(line.size()) + " bytes to " + std::to_string(clients) +
               (clients == 1 ? " client" : " clients"));
  }

  Platform::Servers::PushServer& server_;
  std::function<void(const std::string&)> printLine_;
  std::atomic<bool> stop_{false};
  bool skipping_ = false;  // the rest of a line found too long
  std::thread thread_;
};

int RunServe(const ServeOptions& options) {
  if (options.ledger) return PrintLedger(*options.ledger);
  std::optional<fs::path> content = options.content.empty() ? FindBundledFolder(fs::path("content") / "shell" / "remote") : std::optional<fs::path>(options.content);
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
  // --patch DIR: the game server's content patch, for this build's app version.
  if (options.patch) {
    if (!fs::is_directory(*options.patch)) {
      std::fprintf(stderr, "vorn serve: the patch folder %s is not a folder\n", options.patch->c_str());
      return 1;
    }
    serviceOptions.patchFolder = fs::absolute(*options.patch);
    serviceOptions.patchAppVersion = VORN_VERSION;
  }
  serviceOptions.onRequest = [&printLine](const Platform::Servers::RequestRecord& record) {
    printLine(record.service + " " + Platform::LogText(record.method, 16) + " " + Platform::LogText(record.path, 200) + " " +
              std::to_string(record.status) + " " +
              std::to_string(record.bytes) + " bytes");
  };
  serviceOptions.push.onLogin = [&printLine](std::uint64_t connection, const std::string&) {
    printLine("push connection " + std::to_string(connection) + " logged in");
  };
  serviceOptions.relay.lossPercent = options.relayLoss;
  serviceOptions.relay.reorder = options.relayReorder;
  serviceOptions.onMultiplayerEvent = printLine;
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
  printLine("game server, plain http (rpc): " + services->Game().PlainHttpBaseUrl());
  printLine("content host: " + services->Content().BaseUrl() + " (" + content->string() + ")");
  printLine("diagnostics: " + services->Diagnostics().BaseUrl());
  printLine("deployment: " + deployment.string());
  printLine("CA certificate: " + services->Certificates().caCertificate.string());
  printLine("push server: " + services->Push().Address() + " (plain TCP; each line typed here is pushed)");
  std::string relayLine = "multiplayer relay: " + services->Relay().Address() + " (UDP)";
  if (options.relayLoss > 0) relayLine += ", losing " + std::to_string(options.relayLoss) + "% of the game traffic";
  if (options.relayReorder) relayLine += ", reordering";
  printLine("multiplayer lobby: " + services->Lobby().Address() + " (plain TCP)");
  printLine(relayLine);
  std::optional<StdinPusher> pusher;
  pusher.emplace(services->Push(), printLine);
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
  pusher.reset();
  services.reset();
  printLine(signal != 0 ? std::string("stopped by ") + (signal == SIGINT ? "Ctrl-C" : "SIGTERM") : std::string("stopped after --for"));
  return 0;
}

}  // namespace

// ---- The ledger's printout, shared with `vorn shell --report`.
int PrintServicesLedger(const std::string& file) { return PrintLedger(file); }
// ---- end of the ledger's printout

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
      "The push server (plain TCP on loopback, no transport security; \"push_address\" in\n"
      "deployment.json) pushes each line typed on standard input to every client that has\n"
      "logged in; a login's content is never printed.\n\n"

      "The multiplayer lobby (plain TCP, \"lobby_address\") matches players into games by\n"
      "rooms or matchmaking tickets and launches them on the relay (UDP, \"relay_address\"),\n"
      "which closes each game's frames 32 times a second; `vorn play LEVEL --multiplayer`\n"
      "plays through them. --relay-loss and --relay-reorder make the relay a bad network.\n\n"

      "The content platform lists the --publish level folders (the sample by default), each\n"
      "packed with its modules and packages into a signed, encrypted package, with a picture.\n\n"
      "With --patch DIR the game server's \"patch\" serves DIR's files as the content patch for\n"
      "this build's version, each under its path below DIR (\"Assets/Bundles/Lua/A/B.lua.txt\"),\n"
      "signed with the key whose public half deployment.json names as \"patch_public_key\". An\n"
      "optional DIR/patch.json gives the patch's version and language texts:\n"
      "{\"patch_version\": \"3\", \"language\": \"German\", \"language_file\": \"German.txt\"}\n"
      "(version \"1\" without it); the folder is read again at each request.\n\n"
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
  parser->add_option("--ledger", options->ledger,
                     "Print what the local outside-service implementations recorded (the services ledger of the "
                     "persistent data folder, or FILE) and stop")
      ->type_name("[FILE]")
      ->expected(0, 1);

  parser->add_option("--publish", options->publish, "Level folders to publish on the content platform (default: the sample)")
      ->type_name("LEVEL");

  parser->add_option("--patch", options->patch, "Serve this folder's files as the content patch")->type_name("DIR");
  parser->add_option("--relay-loss", options->relayLoss,
                     "Lose this share of the multiplayer relay's game traffic (uploads and frames), for tests")
      ->type_name("PERCENT")
      ->check(CLI::Range(0, 90));
  parser->add_flag("--relay-reorder", options->relayReorder,
                   "Send every other frame datagram of the multiplayer relay after the next one, for tests");
  return {parser, [options] { return RunServe(*options); }};
}

}  // namespace VORN::App
