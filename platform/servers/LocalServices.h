#pragma once
// All loopback stand-ins together, as `vorn serve` and the tests start them: one certificate
// chain made in the state folder, the game server, the content host and the diagnostics service,
// and the deployment settings that point an app at them.
//
// Ownership: the services listen from construction to destruction; destruction stops them all.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/servers/ContentHost.h"
#include "platform/servers/ContentPlatform.h"
#include "platform/servers/DiagnosticsService.h"
#include "platform/servers/GameServer.h"
#include "platform/servers/LocalCrypto.h"
#include "platform/servers/PushServer.h"
#include "platform/servers/MultiplayerServers.h"

namespace VORN::Platform::Servers {

struct LocalServicesOptions {
  std::filesystem::path stateFolder;    // keys, certificates, catalogue, diagnostics store, deployment
  std::filesystem::path contentFolder;  // the remote labels, one sub-folder each
  std::string servedVersion = "1.0.0";
  RequestObserver onRequest;
  DiagnosticsService::RecordObserver onDiagnosticsRecord;
  // The push channel (plain TCP on loopback).
  PushServerOptions push;
  // The game server's content patch: the folder served (none: no patch).
  std::optional<std::filesystem::path> patchFolder;
  std::string patchAppVersion;  // the app version the patch is for; empty: servedVersion
  // The multiplayer lobby and relay (plain TCP and UDP on loopback): the relay's clock, loss and
  // reordering; their lines for a person (launches, games started and closed).
  RelayServerOptions relay;
  std::function<void(const std::string& line)> onMultiplayerEvent;
};

class LocalServices {
 public:
  // The local store's receipt-signing key in the state folder (an Ed25519 PEM file).
  static constexpr std::string_view StoreReceiptKeyFile = "store-receipt-key.pem";
  // The app's file key ("file_key" in the deployment), kept across starts (mode 0600).
  static constexpr std::string_view FileKeyFile = "file-key";

  // Throws std::runtime_error when a service cannot start.
  explicit LocalServices(const LocalServicesOptions& options);
  ~LocalServices();

  const LocalCertificates& Certificates() const { return certificates_; }
  GameServer& Game() { return *game_; }
  ContentHost& Content() { return *content_; }
  DiagnosticsService& Diagnostics() { return *diagnostics_; }
  PushServer& Push() { return *push_; }
  // The multiplayer lobby, which launches its games on the relay.
  LobbyServer& Lobby() { return multiplayer_->Lobby(); }
  RelayServer& Relay() { return multiplayer_->Relay(); }

  // The content platform of published level projects; it starts with none published.
  ContentPlatform& Publishing() { return *platform_; }

  // The deployment settings as JSON text: "game_server_url", "content_url", "diagnostics_url",
  // "ca_certificate" (the CA file's name, relative to the state folder) and
  // "content_public_key", "push_address" (host:port), "game_server_http_url", "patch_public_key", "store_receipt_key",
  // "file_key" (the app's key for its encrypted files: a release build has none of its own); then the content
  // platform's "content_platform_url", "package_key" and "package_public_key"; then the multiplayer
  // "lobby_address" and "relay_address" (host:port each).
  std::string DeploymentJson() const;
  // Writes DeploymentJson() to "deployment.json" in the state folder; returns its path.
  std::filesystem::path WriteDeployment() const;

 private:
  std::filesystem::path stateFolder_;
  LocalCertificates certificates_;
  std::string fileKey_;
  std::unique_ptr<ContentHost> content_;
  std::unique_ptr<GameServer> game_;
  std::unique_ptr<DiagnosticsService> diagnostics_;
  std::unique_ptr<PushServer> push_;
  std::unique_ptr<ContentPlatform> platform_;
  std::unique_ptr<MultiplayerServers> multiplayer_;
};

}  // namespace VORN::Platform::Servers
