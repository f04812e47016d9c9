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
//   "/time"                {"unix_ms"}
//   "/leaderboard/post"    token: {"board", "score"} keeps the player's best: {"rank"}
//   "/leaderboard/top"     {"board", "count" (1 to 100, 10 when absent)}: {"entries": [{"player_id", "score"}]}
//   "/echo"                the request bytes back
// A token the server never issued, or a token operation called in the plain form, gets 401; an
// unknown operation 404; a malformed query, envelope or request 400. Accounts keep only the
// SHA-256 of their token, in SQLite.

#include <httplib.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace VORN::Platform::Servers::Detail {

class RpcEndpoint {
 public:
  // `database` empty: the accounts live in memory for the server's lifetime.
  explicit RpcEndpoint(const std::filesystem::path& database);
  ~RpcEndpoint();
  RpcEndpoint(const RpcEndpoint&) = delete;
  RpcEndpoint& operator=(const RpcEndpoint&) = delete;

  void Handle(const httplib::Request& request, httplib::Response& response);

 private:
  struct Store;
  std::mutex mutex_;
  std::unique_ptr<Store> store_;
};

}  // namespace VORN::Platform::Servers::Detail
