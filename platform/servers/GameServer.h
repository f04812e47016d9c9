#pragma once
// The game server stand-in over HTTPS. For now it answers "res": a POST whose body is the wire
// form of `FetchLatestResUrlRequest`, answered with the wire form of `FetchLatestResUrlResponse`
// naming the content host when the client's version is older than the served one, empty
// otherwise. It answers "rpc" (see GameServerRpc.h) over HTTPS and over plain HTTP on a loopback
// port of its own. On demand every endpoint fails (HTTP 500), or "res" stalls (answers nothing
// until the mode changes or the server stops) or answers bytes that are no protobuf message.
// With a patch signing key in its options it answers "patch" too (see GameServerPatch.h).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/servers/GameServerPatch.h"
#include "platform/servers/LocalCrypto.h"
#include "platform/servers/RequestRecord.h"

namespace VORN::Platform::Servers {

enum class GameServerMode { Answer, Fail, Stall, Garbage };

struct GameServerOptions {
  std::string servedVersion = "1.0.0";  // the app version the remote content is made for
  std::string contentUrl;               // answered to older clients
  // "rpc": the guest accounts' SQLite file; empty keeps them in memory.
  std::filesystem::path accountsDatabase;
  // "patch": the signing key's file (empty: "patch" is not served) and the patch folder.
  std::filesystem::path patchKeyFile;
  std::optional<std::filesystem::path> patchFolder;
  std::string patchAppVersion;  // the app version the patch is for; empty: servedVersion
  // "rpc" "store/verify": the store's receipt key (lowercase hex of 32 bytes; empty refuses every
  // purchase) and "store/catalogue": the wire form of the catalogue (empty: DefaultStoreCatalogue).
  std::string storeReceiptPublicKey;
  std::string storeCatalogue;
};

// The catalogue of the bundled store's four products (Store/products.json of the shell content),
// each with the gems it grants, and its two tabs, as the wire form of `InAppPurchaseData`.
std::string DefaultStoreCatalogue();

class GameServer {
 public:
  GameServer(const LocalCertificates& certificates, GameServerOptions options, RequestObserver observer = {});
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  std::string BaseUrl() const;  // "https://127.0.0.1:<port>/": endpoints are joined to it ("res")
  // "rpc" also listens on a plain-HTTP loopback port, for the keep-alive road: "http://127.0.0.1:<port>/".
  std::string PlainHttpBaseUrl() const;
  void SetMode(GameServerMode mode);
  void SetContentUrl(std::string url);
  // "patch" (GameServerPatch.h); none when the options name no signing key.
  PatchServer* Patch();
  // "rpc" answers 503 to `operation` ("store/verify"; the leading "/" may be left out) from now
  // on, as a server whose back end for it is down; empty brings every operation back.
  void SetOperationDown(std::string operation);
  // Test hook for "store/verify" (RpcEndpoint::SetAfterGrant): called with each new grant's
  // transaction id before its answer leaves.
  void SetAfterGrant(std::function<void(const std::string& transactionId)> hook);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace VORN::Platform::Servers
