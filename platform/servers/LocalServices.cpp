#include "platform/servers/LocalServices.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace VORN::Platform::Servers {

LocalServices::LocalServices(const LocalServicesOptions& options)
    : stateFolder_(options.stateFolder),
      certificates_(MakeLocalCertificates(options.stateFolder)),
      fileKey_(LoadOrMakeFileKey(options.stateFolder / std::string(FileKeyFile))) {
  content_ = std::make_unique<ContentHost>(certificates_, options.contentFolder, stateFolder_, options.onRequest);
  GameServerOptions game;
  game.servedVersion = options.servedVersion;
  game.contentUrl = content_->BaseUrl();
  game.accountsDatabase = stateFolder_ / "game_accounts.db";  // "rpc": the guest accounts
  game.patchKeyFile = stateFolder_ / "patch-signing-key.pem";  // "patch"
  game.patchFolder = options.patchFolder;
  game.patchAppVersion = options.patchAppVersion;
  // "store/verify": the local store signs its receipts with this key (its file named in the
  // deployment), the game server checks them with its public half.
  game.storeReceiptPublicKey = SigningKey::Create(stateFolder_ / std::string(StoreReceiptKeyFile)).PublicKeyHex();
  game_ = std::make_unique<GameServer>(certificates_, std::move(game), options.onRequest);
  diagnostics_ = std::make_unique<DiagnosticsService>(certificates_, stateFolder_, options.onRequest, options.onDiagnosticsRecord);
  push_ = std::make_unique<PushServer>(options.push);

  platform_ = std::make_unique<ContentPlatform>(certificates_, stateFolder_, options.onRequest);

  // The multiplayer lobby and relay.
  multiplayer_ = std::make_unique<MultiplayerServers>(options.relay, options.onMultiplayerEvent);
}

LocalServices::~LocalServices() = default;

std::string LocalServices::DeploymentJson() const {
  nlohmann::ordered_json deployment = {
      {"game_server_url", game_->BaseUrl()},
      {"content_url", content_->BaseUrl()},
      {"diagnostics_url", diagnostics_->BaseUrl()},
      {"ca_certificate", certificates_.caCertificate.filename().string()},
      {"content_public_key", content_->PublicKeyHex()},
  };
  deployment["push_address"] = push_->Address();

  // The game server's plain-HTTP loopback port, for the RPC client's keep-alive road.
  deployment["game_server_http_url"] = game_->PlainHttpBaseUrl();

  // The content patch's signing key.
  if (game_->Patch() != nullptr) deployment["patch_public_key"] = game_->Patch()->PublicKeyHex();

  // The local store's receipt-signing key (the file, mode 0600, relative to the state folder).
  deployment["store_receipt_key"] = std::string(StoreReceiptKeyFile);

  // The app's file key (its stored patch and encrypted preferences).
  deployment["file_key"] = fileKey_;

  // Published level packages.
  deployment["content_platform_url"] = platform_->BaseUrl();
  deployment["package_key"] = platform_->PackageKeyBase64();
  deployment["package_public_key"] = platform_->PublicKeyHex();

  // The multiplayer lobby; the relay's address comes to the players with each launch.
  deployment["lobby_address"] = multiplayer_->Lobby().Address();
  deployment["relay_address"] = multiplayer_->Relay().Address();
  return deployment.dump(2) + "\n";
}

std::filesystem::path LocalServices::WriteDeployment() const {
  const std::filesystem::path path = stateFolder_ / "deployment.json";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string text = DeploymentJson();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  return path;
}

}  // namespace VORN::Platform::Servers
