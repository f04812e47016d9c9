#pragma once
// The game-server RPC client. A call names a server operation by a key, hands over the request
// bytes the script serialised, and later receives through its callback the reply bytes or an
// error code with a message. The client wraps the request in an `RpcRequest` envelope (payload
// gzipped; the client's version, platform and resource version; the cache key; the access token
// in the token form), posts it to the server's "rpc" path over one of four transports, unwraps the
// `RpcResponse` and gunzips its payload.
//
// Transport rule, for every call: the keep-alive connection when the server address is "http://"
// and `DisableHttpConnection` is off; else the engine web request when `UseVivideWebRequest`; else
// the HTTP-client road unless on Android with the plug-in allowed; else the Android plug-in.
//
// Every call and ping runs as a per-frame routine hosted by the `NetworkManager` component on the
// main thread; when that component is destroyed, the routines stop without calling back. The
// client itself may be dropped while calls run: they finish with the state they share.
//
// Outside development builds a token-form call to a plain-http server other than a loopback
// address is refused at once (11002): the envelope carries the token in the clear. The rule reads
// the parsed address (Platform::Http::MayCarryCredential): any spelling of the scheme, the host
// after any user part.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/codec/Streams.h"
#include "Shell/Net/RpcTransport.h"
#include "platform/routines/Routine.h"
#include "platform/scene/SceneWorld.h"

namespace VORN::BrackMoor::Rpc {

struct RpcLatencyRecord {
  std::string Type;  // "AccessToken" or "Plain"
  std::string Key;
  std::int64_t Latency = 0;  // milliseconds
};

// What the client runs on; each member left empty takes the engine's own.
struct RpcClientEnvironment {
  std::string caCertificatePath;           // HTTPS trust for the web request and the HTTP client
  // None: RpcClient::DefaultConnectionFactory, which the app sets to the keep-alive connection
  // (KeepAliveConnectionFactory); while that is empty too, an "http://" server has none.
  RpcConnectionFactory connectionFactory;
  AndroidHttpPluginFactory androidPlugin;  // none: Android takes the HTTP-client road
  Platform::SceneComponent* host = nullptr;      // none: the NetworkManager service
  std::function<double()> clock;          // the frame's game clock in seconds
  std::function<float()> deltaTime;       // the frame's delta time in seconds
  std::optional<bool> developmentBuild;   // none: the device facts' build flag
};

// The keep-alive connection's host and port for a server address, or none when the address is
// not "http://" (case-sensitive). No port: 80; a port that is no 16-bit number: none.
struct HostAndPort {
  std::string host;
  std::uint16_t port = 80;
};
std::optional<HostAndPort> KeepAliveAddress(std::string_view server);

// The reply of a call from the body the server answered: the body read as `RpcResponse`, its
// payload gunzipped (at most `maxInflatedBytes`). Raises StreamError when the body is no such
// message or the payload no gzip within the bound.
std::string UnpackReply(std::string_view body, std::size_t maxInflatedBytes = Platform::Codec::DefaultMaxInflatedBytes);

// Every byte outside letters, digits, "-", "_", "." and "~" as a percent escape (upper-case hex).
std::string EscapeKey(std::string_view key);

class RpcClient {
 public:
  using Callback = std::function<void(int code, std::optional<std::string> reply, std::optional<std::string> message)>;
  using PublicKeyCallback = std::function<void(int code, std::optional<std::string> reply, std::string always,
                                               std::optional<std::string> message)>;
  using PingCallback = std::function<void(int code, int milliseconds)>;

  static constexpr int TimeoutSeconds = 10;
  static constexpr int ErrorCodeHttpStatusCodeBase = 10000;
  static constexpr int ErrorCodeParseFailure = 10500;
  static constexpr int ErrorCodeNoAccessToken = 11001;
  static constexpr int ErrorCodeNetworkFailure = 11002;

  // Scripts may set these; nothing in the program does.
  static inline bool UseVivideWebRequest = false;
  // The keep-alive connection for clients whose environment names none (set by the app).
  static inline RpcConnectionFactory DefaultConnectionFactory;
  static inline bool DisableAndroidHttpClient = false;
  static inline bool DisableHttpConnection = false;

  explicit RpcClient(std::string server, RpcClientEnvironment environment = {});
  ~RpcClient();
  RpcClient(const RpcClient&) = delete;
  RpcClient& operator=(const RpcClient&) = delete;

  void SetServer(std::string server);
  void SetTimeout(int seconds);
  void SetAccessToken(std::string_view token);
  std::int32_t GetPendingRequests() const;

  void CallBinary(const std::string& key, std::string data, Callback callback);
  void CallBinaryWithCache(const std::string& key, std::string data, const std::string& cacheKey, Callback callback);
  void CallBinaryWithPublicKey(const std::string& key, std::string data, PublicKeyCallback callback);
  void CallBinaryWithPublicKeyAndCache(const std::string& key, std::string data, const std::string& cacheKey,
                                       PublicKeyCallback callback);
  void Ping(const std::string& url, PingCallback callback);

  void ReportAndResetLatencyRecord();
  static bool IsWebGL() noexcept { return false; }
  void Dispose();

  // True while an "http://" server gives the client its keep-alive connection.
  bool HasHttpConnection() const;
  // The address a call with `key` is posted to, and the path form of the keep-alive connection.
  std::string FullAddress(std::string_view key) const;
  std::string PathForm(std::string_view key) const;
  // The envelope a call sends (token form when `withToken`), serialised.
  std::string BuildEnvelope(std::string_view key, std::string_view data, std::string_view cacheKey, bool withToken) const;

  static std::string Gzip(std::string_view data) { return Platform::Codec::Gzip(data); }
  static std::string Gunzip(std::string_view data) { return Platform::Codec::Gunzip(data); }
  static std::string AesEncrypt(const Platform::Codec::AesCipher& aes, std::string_view data, bool gzip) {
    return Platform::Codec::AesEncrypt(aes, data, gzip);
  }
  static std::string AesDecrypt(const Platform::Codec::AesCipher& aes, std::string_view data, bool gzip) {
    return Platform::Codec::AesDecrypt(aes, data, gzip);
  }
  static int HttpStatusCodeToErrorCode(int code) noexcept { return code + ErrorCodeHttpStatusCodeBase; }

  struct State;

 private:
  void StartCall(const std::string& key, std::string data, const std::string& cacheKey, bool withToken,
                 std::function<void(int, std::optional<std::string>, std::optional<std::string>)> done);
  Platform::SceneComponent& Host() const;

  std::shared_ptr<State> m_state;
};

}  // namespace VORN::BrackMoor::Rpc
