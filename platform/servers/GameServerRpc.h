#pragma once
// The game server stand-in's "rpc" endpoint. It checks the query (platform, version and the key,
// which must arrive percent-escaped) and the `RpcRequest` envelope (version, platform, resource
// version and cache key all present, exactly one request form, a path starting with "/" that
// names the query's key), inflates the payload (bounded) and runs the operation the path names.
// Each answer is an `RpcResponse` whose payload is the gzip of the reply.
//
// Operations (requests and replies are JSON objects unless said otherwise):
//   "/account/guest"       makes a guest account: {"player_id", "access_token" (hex of 32 bytes)}
//   "/profile/load"        token: the stored profile bytes as saved (empty before the first save)
//   "/profile/save"        token: stores the request bytes as the profile: {"saved": <bytes>}
//   "/account/name"        token: the name the player chose: {"name"} ("" before the first)
//   "/account/rename"      token: {"name" (1 to 64 bytes, no control characters)}: {"name"}
//   "/time"                {"unix_ms"}
//   "/leaderboard/post"    token: {"board", "score" (whole), optional "payload" (a text of at most
//                          4096 bytes)} keeps the player's best score, and with a new best its
//                          payload and time: the kept {"rank", "score", "payload", "time" (seconds
//                          since 1970)}
//   "/leaderboard/rank"    token: {"board"}: the player's kept {"rank", "score", "payload", "time"},
//                          {} before a first post
//   "/leaderboard/top"     {"board", "skip" (0 when absent), "count" (1 to 100, 10 when absent)}:
//                          {"entries": [{"player_id", "rank" (the place in the list), "score",
//                          "payload", "time"}]} best first; equal scores share a rank in "post"
//                          and "rank"
//   "/echo"                the request bytes back
//   "/store/catalogue"     the store catalogue: the wire form of `InAppPurchaseData` (the products
//                          with the gems each grants, and the store page's tabs)
//   "/store/verify"        token: {"product_id", "receipt" (the store's receipt text), optional
//                          "level_product" (true for a product that a level defines)}: the
//                          receipt's Ed25519 signature is checked under the store's key, then the
//                          purchase is granted once per transaction id: {"transaction_id",
//                          "granted": true, "gems"} the first time; after that the same grant
//                          with "already_granted": true to the account it went to (an app that
//                          stopped before it handled the first answer gets it whole), and
//                          {"transaction_id", "granted": false, "already_granted": true} to any
//                          other account (the grant's own gems whatever the request says); a
//                          catalogue product grants the catalogue's gems, a level product that
//                          the catalogue lacks grants 0; a receipt that does not check out gets
//                          403, any other product the catalogue lacks 400, a server without a
//                          store key 503
// A token the server never issued, or a token operation called in the plain form, gets 401; an
// unknown operation 404; a malformed query, envelope or request 400. Accounts keep only the
// SHA-256 of their token, in SQLite.

#include <httplib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace VORN::Platform::Servers::Detail {

class RpcEndpoint {
 public:
  // `database` empty: the accounts live in memory for the server's lifetime.
  // `storeReceiptPublicKeyHex`: the store's receipt key (lowercase hex of 32 bytes); empty
  // refuses every purchase. `storeCatalogue`: the wire form of the `InAppPurchaseData` served.
  RpcEndpoint(const std::filesystem::path& database, std::string storeReceiptPublicKeyHex, std::string storeCatalogue);
  ~RpcEndpoint();
  RpcEndpoint(const RpcEndpoint&) = delete;
  RpcEndpoint& operator=(const RpcEndpoint&) = delete;

  void Handle(const httplib::Request& request, httplib::Response& response);
  // Test hook: called with the transaction id of each new grant, after it is kept and before its
  // answer leaves (on the server's thread, under its lock). Set before requests arrive.
  void SetAfterGrant(std::function<void(const std::string& transactionId)> hook) { afterGrant_ = std::move(hook); }

 private:
  struct Store;
  std::mutex mutex_;
  std::unique_ptr<Store> store_;
  const std::string storeReceiptPublicKeyHex_;
  const std::string storeCatalogue_;
  std::function<void(const std::string&)> afterGrant_;
};

}  // namespace VORN::Platform::Servers::Detail
