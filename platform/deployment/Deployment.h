#pragma once
// The deployment settings: where the app's servers are and which keys it trusts, read from one
// JSON file, "deployment.json":
//
//   {"game_server_url": "https://127.0.0.1:4431", "content_url": "https://127.0.0.1:4432/content",
//    "diagnostics_url": "https://127.0.0.1:4433", "ca_certificate": "ca.pem",
//    "content_public_key": "<64 lowercase hex digits>", "file_key": "...", "package_key": "...",
//    "analytics_project_key": "...", "services": {"<service id>": "<key>", ...}}
//
// Every key is optional; keys the reader does not know are ignored. The addresses must be http
// or https URLs; a relative "ca_certificate" path is taken from the deployment file's folder.
// A release build carries no address or key of its own: without a file it has none and runs
// offline. A development build falls back to loopback addresses for what the file leaves out.
// Nothing here logs a key.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace VORN::Platform {

struct DeploymentSettings {
  std::optional<std::string> GameServerUrl;     // "game_server_url"
  std::optional<std::string> ContentUrl;        // "content_url"
  std::optional<std::string> DiagnosticsUrl;    // "diagnostics_url"
  std::optional<std::filesystem::path> CaCertificate;  // "ca_certificate", resolved
  std::optional<std::string> ContentPublicKey;  // "content_public_key": 64 lowercase hex digits
  std::optional<std::string> FileKey;           // "file_key"
  std::optional<std::string> PackageKey;        // "package_key"
  std::optional<std::string> AnalyticsProjectKey;  // "analytics_project_key"
  std::map<std::string, std::string> Services;  // "services": outside services' ids and keys
  // "push_address": the push channel's "host:port" (port 1 to 65535).
  std::optional<std::string> PushAddress;
  // "lobby_address": the multiplayer lobby's "host:port" (plain TCP), as "push_address".
  std::optional<std::string> LobbyAddress;

  // Published level packages: the content platform's address and the public key (64 lowercase
  // hex digits) that signs its packages.
  std::optional<std::string> ContentPlatformUrl;  // "content_platform_url"
  std::optional<std::string> PackagePublicKey;    // "package_public_key"
  // The content patch: the public key (64 lowercase hex digits) that signs the game server's patches.
  std::optional<std::string> PatchPublicKey;  // "patch_public_key"
  // The local store's receipt-signing key: an Ed25519 private key's PEM file, resolved as
  // "ca_certificate" is (development deployments with the loopback stand-ins only).
  std::optional<std::filesystem::path> StoreReceiptKey;  // "store_receipt_key"

  // True when no server address is set: the app then runs offline.
  bool IsOffline() const noexcept { return !GameServerUrl && !ContentUrl && !DiagnosticsUrl; }
};

// A deployment file that cannot be used; the message names the file and, where one is at fault,
// the key.
class DeploymentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Deployment {
  static constexpr const char* FileName = "deployment.json";
  static constexpr std::uintmax_t MaxFileBytes = 1u << 20;

  // Reads one deployment file. Throws DeploymentError when the file is missing, unreadable, too
  // large, not JSON, not a JSON object, or when a key holds a value of the wrong kind or form.
  static DeploymentSettings Load(const std::filesystem::path& file);

  // The addresses a development build uses for what no file gives: the loopback host. No key.
  static DeploymentSettings DevelopmentDefaults();

  // The settings in force: the file given (`--deployment`; it must exist), else "deployment.json"
  // in `dataFolder` when it exists, else none. A development build then fills the addresses the
  // settings leave out from DevelopmentDefaults; a release build keeps them unset.
  static DeploymentSettings Resolve(const std::optional<std::filesystem::path>& givenFile,
                                    const std::filesystem::path& dataFolder, bool developmentBuild);
};

// The same as Deployment::Load, by its agreed name.
inline DeploymentSettings LoadDeployment(const std::filesystem::path& file) { return Deployment::Load(file); }

}  // namespace VORN::Platform
