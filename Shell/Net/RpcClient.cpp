/*
 * Sends RPC calls as protobuf envelopes with gzipped payloads and gives each caller the unpacked
 * reply or an error code. StartCall checks the token, builds the envelope and starts CallRoutine
 * on the host component; HttpPost then chooses one of four transports, which reports through a
 * shared Completion. The routines wait by yielding frames, so nothing here blocks the thread that
 * runs them. Client and routines share one State by shared_ptr, so a call under way outlives the
 * RpcClient that started it. Latencies collect in that State until ReportAndResetLatencyRecord
 * drains them.
 */
#include "Shell/Net/RpcClient.h"

#include <limits>
#include <map>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Engine/Data/CultureCompare.h"
#include "Shell/Services/Application.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/NetworkManager.h"
#include "platform/analytics/EventLogger.h"
#include "platform/device/Device.h"
#include "platform/http/HttpClientRoad.h"
#include "platform/http/Url.h"
#include "platform/http/WebClient.h"
#include "platform/log/Log.h"
#include "vorn/server/rpc.pb.h"

namespace VORN::BrackMoor::Rpc {

using Platform::NextFrame;
using Platform::Routine;

namespace {

// A reply body larger than this is refused by the web transports before it is parsed; its payload
// inflates to at most Platform::Codec::DefaultMaxInflatedBytes.
constexpr std::uint64_t kMaxReplyBodyBytes = Platform::Codec::DefaultMaxInflatedBytes;

std::string WithTrailingSlash(std::string server) {
  if (server.empty() || server.back() != '/') server.push_back('/');
  return server;
}

}  // namespace

std::optional<HostAndPort> KeepAliveAddress(std::string_view server) {
  if (server.rfind("http://", 0) != 0) return std::nullopt;
  std::string_view rest = server.substr(7);
  rest = rest.substr(0, rest.find('/'));
  HostAndPort address;
  const std::size_t colon = rest.find(':');
  address.host = std::string(rest.substr(0, colon));
  if (colon == std::string_view::npos) return address;
  std::string_view port = rest.substr(colon + 1);
  // Text after a second colon is ignored: "80:90" is read as 80.
  if (const std::size_t next = port.find(':'); next != std::string_view::npos) port = port.substr(0, next);
  unsigned value = 0;
  // Five digits at most keep the sum below 100000, so `value` can't overflow before the range
  // check after the loop.
  if (port.empty() || port.size() > 5) return std::nullopt;
  for (const char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  address.port = static_cast<std::uint16_t>(value);
  return address;
}

// Reports every failure by throwing; CallRoutine turns the exception into ErrorCodeParseFailure.
// The inflated size is bounded separately from the body's, since a small gzip payload can expand
// greatly.
std::string UnpackReply(std::string_view body, std::size_t maxInflatedBytes) {
  vorn::server::proto::RpcResponse response;
  // ParseFromArray takes an int length, so a larger size must be refused before the cast.
  if (body.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) throw Platform::Codec::StreamError("the reply is too large");
  if (!response.ParseFromArray(body.data(), static_cast<int>(body.size()))) {
    throw Platform::Codec::StreamError("the reply is not an RpcResponse message");
  }
  return Platform::Codec::Gunzip(response.payload(), maxInflatedBytes);
}

// Percent-encodes a key for the query string, byte by byte: '/' is 0x2F, so "a/b" becomes "a%2Fb".
// A multi-byte UTF-8 character becomes one escape for each of its bytes.
std::string EscapeKey(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(key.size());
  for (const char c : key) {
    // Plain char may be signed; without this cast a byte such as 0xC3 could give a negative index
    // into kHex.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                            byte == '-' || byte == '_' || byte == '.' || byte == '~';
    if (unreserved) {
      escaped.push_back(c);
    } else {
      escaped.push_back('%');
      escaped.push_back(kHex[byte >> 4]);
      escaped.push_back(kHex[byte & 0x0F]);
    }
  }
  return escaped;
}

// How a transport routine ended.
struct Completion {
  // Zero means success, and only then does CallRoutine read `body`; otherwise it passes on
  // `message`.
  int code = 0;
  std::string body;
  std::string message;
};

struct RpcClient::State {
  RpcClientEnvironment environment;
  // Must stay declared between environment and httpClient: it is built from the first, and the
  // second's constructor takes it.
  Platform::Http::WebClient webClient;
  Platform::Http::HttpClientRoad httpClient;
  std::string clientVersion;
  std::string clientResVersion;
  std::string clientPlatform;
  std::string httpQueryString;
  std::string server;
  std::int32_t timeoutSeconds = TimeoutSeconds;
  std::shared_ptr<AndroidHttpPlugin> androidHttpClient;
  // The wait that AndroidPost allows. It is copied from timeoutSeconds when the plug-in is
  // created, and SetTimeout updates it only while a plug-in exists.
  std::int32_t androidTimeoutSeconds = TimeoutSeconds;
  std::shared_ptr<RpcConnection> httpConnection;
  std::optional<std::string> accessToken;
  // Guards rpcLatencyRecord, which CallRoutine fills and ReportAndResetLatencyRecord empties.
  std::mutex latencyLock;
  std::queue<RpcLatencyRecord> rpcLatencyRecord;
  std::int32_t pendingRequests = 0;
  bool developmentBuild = false;

  explicit State(RpcClientEnvironment env)
      : environment(std::move(env)),
        webClient(Platform::Http::WebClientOptions{environment.caCertificatePath}),
        httpClient(webClient, TimeoutSeconds, kMaxReplyBodyBytes) {
    if (!environment.connectionFactory) environment.connectionFactory = RpcClient::DefaultConnectionFactory;
  }

  // The environment's hooks take precedence over the device. Now() measures latency, while Delta()
  // counts the timeouts down.
  double Now() const { return environment.clock ? environment.clock() : Platform::Device::RealtimeSinceStartup(); }
  float Delta() const { return environment.deltaTime ? environment.deltaTime() : Platform::Device::DeltaTime(); }

  // Replaces the keep-alive connection with one for the current server. A KeepAlivePost under way
  // holds its own pointer to the old connection, so letting go of it here doesn't destroy it under
  // that routine. When the address yields no host, httpConnection stays null and HttpPost turns to
  // the other transports.
  void ResetHttpConnection() {
    if (httpConnection) httpConnection->Reset();
    httpConnection.reset();
    const std::optional<HostAndPort> address = KeepAliveAddress(server);
    if (!address || !environment.connectionFactory) return;
    httpConnection = environment.connectionFactory(address->host, address->port);
  }
};

namespace {

using StatePtr = std::shared_ptr<RpcClient::State>;

// Shared by KeepAlivePost and its callback, so an answer that comes after the routine gave up
// still has somewhere valid to be written.
struct KeepAliveRecord {
  bool finished = false;
  RpcTransportResult result;
};

// Posts on the keep-alive connection and polls the record once a frame. The arguments are taken by
// value because the routine is suspended long after its caller's variables may be gone.
Routine KeepAlivePost(StatePtr state, std::shared_ptr<RpcConnection> connection, std::string path, std::string body,
                      float leftTime, int retry, std::shared_ptr<Completion> out) {
  auto record = std::make_shared<KeepAliveRecord>();
  connection->Post(path, body, [record](RpcTransportResult result) {
    // The result is stored before the flag, because the waiting loops read it as soon as they see
    // `finished`.
    record->result = std::move(result);
    record->finished = true;
  });
  while (!record->finished && leftTime > 0) {
    leftTime -= state->Delta();
    co_await NextFrame{};
  }
  if (!record->finished) {
    // Out of time: the connection is reset, and its callback gets up to one more second to report.
    // If it does, the result is handled below like any other, but with no time left a failure
    // isn't retried.
    connection->Reset();
    float grace = 1.0f;
    while (!record->finished && grace > 0) {
      grace -= state->Delta();
      co_await NextFrame{};
    }
    if (!record->finished) {
      Platform::Log::Error("Http request " + path + " failed to finish in time.");
      *out = {RpcClient::ErrorCodeNetworkFailure, {}, "Http request doesn't finish in time"};
      co_return;
    }
  }
  const RpcTransportResult& result = record->result;
  if (result.code != 0) {
    // The retry goes to the client's connection as it is now: a new server replaced a disposed
    // one, and an "https://" server has none left to retry on.
    if (leftTime > 1 && retry == 0 && state->httpConnection) {
      // The second attempt gets the time that is left, not a new timeout: a 30-second call that
      // fails after 20 seconds leaves it 10. Passing 1 as `retry` rules out a third attempt.
      co_await KeepAlivePost(state, state->httpConnection, path, body, leftTime, 1, out);
      co_return;
    }
    const std::string code = std::to_string(result.code);
    Platform::Log::Error("Http request " + path + " failed (" + code + "): " + result.reason);
    *out = {RpcClient::ErrorCodeNetworkFailure, {}, "Http request failed (" + code + "): " + result.reason};
    co_return;
  }
  // Only 200 counts as success on this transport, whereas HttpClientPost accepts 200 to 299.
  if (result.status == 200) {
    *out = {0, result.body, {}};
  } else {
    *out = {RpcClient::HttpStatusCodeToErrorCode(result.status), {},
            "Http failed with status code " + std::to_string(result.status)};
  }
}

Routine WebRequestPost(StatePtr state, std::string address, std::string body, std::shared_ptr<Completion> out) {
  Platform::Http::WebRequestOptions options;
  options.method = Platform::Http::HttpMethod::Post;
  options.url = address;
  options.body = std::move(body);
  options.contentType = "application/x-protobuf";
  // The request itself enforces the timeout, so this routine keeps no countdown of its own.
  options.timeoutSeconds = state->timeoutSeconds;
  options.maxBodyBytes = kMaxReplyBodyBytes;
  const std::shared_ptr<Platform::Http::WebRequest> request = state->webClient.Send(std::move(options));
  const Platform::Http::WebRequest& waiting = *request;
  co_await waiting;
  // Copied out before Dispose, since the status, body and error are still needed below.
  const Platform::Http::WebResponse response = request->Response();
  request->Dispose();
  switch (response.state) {
    case Platform::Http::WebRequestState::HttpError:
      Platform::Log::Error("Http post failed because server returned error code at request: " + address);
      *out = {RpcClient::HttpStatusCodeToErrorCode(static_cast<int>(response.status)), {},
              "Http failed with status code " + std::to_string(response.status)};
      co_return;
    case Platform::Http::WebRequestState::Succeeded:
      *out = {0, response.body, {}};
      co_return;
    // Every state other than HttpError and Succeeded counts as a network failure.
    default:
      Platform::Log::Error("Http post failed due to network error at request: " + address);
      *out = {RpcClient::ErrorCodeNetworkFailure, {}, response.error};
      co_return;
  }
}

Routine HttpClientPost(StatePtr state, std::string address, std::string body, std::shared_ptr<Completion> out) {
  // Counted down by frame time. The timeout is read once, so a later SetTimeout doesn't alter a
  // post already waiting.
  float remainingTime = static_cast<float>(state->timeoutSeconds);
  Platform::Http::HttpPostTask task = state->httpClient.PostAsync(address, std::move(body));
  while (!task.IsDone() && remainingTime > 0) {
    co_await NextFrame{};
    remainingTime -= state->Delta();
  }
  if (!task.IsDone()) {
    // The task is given up here, and a reply that arrives later is no longer looked at.
    task.Dispose();
    *out = {RpcClient::ErrorCodeNetworkFailure, {}, "Http post timed out."};
    co_return;
  }
  if (task.IsFaulted()) {
    Platform::Log::Error("Http post failed at request: " + address + ": " + task.FailureMessage());
    *out = {RpcClient::ErrorCodeNetworkFailure, {}, "Http post failed due to " + task.FailureMessage()};
    co_return;
  }
  const long status = task.Status();
  if (status < 200 || status > 299) {
    Platform::Log::Error("Http post failed with " + std::to_string(status) + " at request: " + address);
    *out = {RpcClient::HttpStatusCodeToErrorCode(static_cast<int>(status)), {},
            "Http post failed with " + std::to_string(status)};
    co_return;
  }
  // The client buffers the body with the status, so the read is complete at once.
  Platform::Http::HttpPostTask::BodyRead read = task.ReadBody();
  if (read.faulted) {
    Platform::Log::Error("Http post failed at request: " + address + ": " + read.failure);
    *out = {RpcClient::ErrorCodeNetworkFailure, {}, "Http post failed when reading results due to " + read.failure};
    co_return;
  }
  *out = {0, std::move(read.body), {}};
}

// Polls the Java client by post id and times out in two stages: when the timeout has run out the
// post is cancelled, and the plug-in then has one more second to deliver a result. With a
// 30-second timeout the caller hears after about 31 seconds at the latest.
Routine AndroidPost(StatePtr state, std::string address, std::string body, std::shared_ptr<Completion> out) {
  const std::shared_ptr<AndroidHttpPlugin> held = state->androidHttpClient;  // outlives a Dispose
  AndroidHttpPlugin& plugin = *held;
  const int postId = plugin.post(address, body);
  float remainingTime = static_cast<float>(state->androidTimeoutSeconds);
  bool cancelled = false;
  for (;;) {
    // Asked before the clock is checked, so a result that is ready in the last frame still counts.
    // The plug-in's own error code is passed on unchanged, and missing data becomes an empty body.
    if (std::optional<AndroidHttpPlugin::PostResult> result = plugin.getPostResult(postId)) {
      *out = {result->errorCode, result->data.value_or(std::string()), result->exceptionMessage};
      co_return;
    }
    co_await NextFrame{};
    remainingTime -= state->Delta();
    if (remainingTime > 0) continue;
    if (cancelled) {
      *out = {RpcClient::ErrorCodeNetworkFailure, {}, "Java http client doesn't finish in time."};
      co_return;
    }
    plugin.cancel(postId);
    cancelled = true;
    remainingTime = 1.0f;
  }
}

// The transport rule.
Routine HttpPost(StatePtr state, std::string address, std::string path, std::string body, std::shared_ptr<Completion> out) {
  // The first match wins: the keep-alive connection, then WebRequestPost, then the Android
  // plug-in, then HttpClientPost. Only the keep-alive connection takes `path`, as it is already
  // bound to a host; the others need the full address.
  if (state->httpConnection && !RpcClient::DisableHttpConnection) {
    co_await KeepAlivePost(state, state->httpConnection, std::move(path), std::move(body),
                           static_cast<float>(state->timeoutSeconds), 0, out);
    co_return;
  }
  if (RpcClient::UseVivideWebRequest) {
    co_await WebRequestPost(state, std::move(address), std::move(body), out);
    co_return;
  }
  const bool android = Application::Platform() == RuntimePlatform::Android;
  // The plug-in is created by the first post that gets this far, and again after a Dispose. If the
  // factory returns null, this post goes through HttpClientPost and the next one asks the factory
  // again.
  if (android && !RpcClient::DisableAndroidHttpClient && !state->androidHttpClient && state->environment.androidPlugin) {
    state->androidHttpClient = state->environment.androidPlugin();
    if (state->androidHttpClient) state->androidHttpClient->setTimeout(state->timeoutSeconds);
    state->androidTimeoutSeconds = state->timeoutSeconds;
  }
  if (!android || RpcClient::DisableAndroidHttpClient || !state->androidHttpClient) {
    co_await HttpClientPost(state, std::move(address), std::move(body), out);
    co_return;
  }
  co_await AndroidPost(state, std::move(address), std::move(body), out);
}

using Done = std::function<void(int, std::optional<std::string>, std::optional<std::string>)>;

// Runs one call from start to finish and calls `done` once, whether the transport failed, the
// reply didn't parse or the call succeeded.
Routine CallRoutine(StatePtr state, std::string key, std::string address, std::string path, std::string envelope,
                    bool withToken, Done done) {
  const double start = state->Now();
  // Raised before the transport starts and lowered when it ends, so the count covers calls waiting
  // for a reply, not those being unpacked.
  ++state->pendingRequests;
  auto completion = std::make_shared<Completion>();
  co_await HttpPost(state, std::move(address), std::move(path), std::move(envelope), completion);
  --state->pendingRequests;
  const auto latency = static_cast<std::int32_t>((state->Now() - start) * 1000.0);
  {
    // Failed calls are recorded too. The lock is released before `done` runs, so a callback may
    // call ReportAndResetLatencyRecord without locking the same mutex twice.
    std::lock_guard lock(state->latencyLock);
    state->rpcLatencyRecord.push({withToken ? "AccessToken" : "Plain", key, latency});
  }
  if (completion->code != 0) {
    done(completion->code, std::nullopt, completion->message);
    co_return;
  }
  std::string reply;
  try {
    reply = UnpackReply(completion->body);
  } catch (const std::exception& exception) {
    Platform::Log::Error("Failed to parse response of " + key + ".");
    Platform::Log::Exception(exception);
    done(RpcClient::ErrorCodeParseFailure, std::nullopt,
         "Failed to parse response of " + key + " due to " + exception.what() + (withToken ? "" : "."));
    co_return;
  }
  // Outside the try block, so an exception thrown by the callback isn't reported as a parse
  // failure.
  done(0, std::move(reply), std::nullopt);
}

// Times a GET of `url` straight through the web client. It bypasses HttpPost and CallRoutine, so
// pings affect neither the pending count nor the latency report. The callback gets the elapsed
// milliseconds on failure as well.
Routine PingRoutine(StatePtr state, std::string url, RpcClient::PingCallback callback) {
  const double start = state->Now();
  const std::shared_ptr<Platform::Http::WebRequest> request = state->webClient.Get(url, state->timeoutSeconds);
  const Platform::Http::WebRequest& waiting = *request;
  co_await waiting;
  const auto milliseconds = static_cast<std::int32_t>((state->Now() - start) * 1000.0);
  const Platform::Http::WebResponse response = request->Response();
  request->Dispose();
  if (response.state == Platform::Http::WebRequestState::HttpError) {
    callback(RpcClient::HttpStatusCodeToErrorCode(static_cast<int>(response.status)), milliseconds);
  } else if (response.state == Platform::Http::WebRequestState::Succeeded) {
    callback(0, milliseconds);
  } else {
    callback(RpcClient::ErrorCodeNetworkFailure, milliseconds);
  }
}

}  // namespace

RpcClient::RpcClient(std::string server, RpcClientEnvironment environment)
    : m_state(std::make_shared<State>(std::move(environment))) {
  State& state = *m_state;
  state.clientVersion = Application::Version();
  state.clientResVersion = GameKernel::ResVersion().value_or(std::string());
  state.clientPlatform = std::string(RuntimePlatformName(Application::Platform()));
  // Built once from the two fields set above, and shared by FullAddress and PathForm for the
  // client's whole life.
  state.httpQueryString = "?platform=" + state.clientPlatform + "&version=" + state.clientVersion;
  state.server = WithTrailingSlash(std::move(server));
  state.developmentBuild = state.environment.developmentBuild.value_or(Platform::Device::Facts().IsDevelopmentBuild);
  // Must come after state.server is set, because the connection's host and port are parsed from
  // it.
  state.ResetHttpConnection();
}

RpcClient::~RpcClient() = default;

// Calls already started keep the address they were built with; only a keep-alive retry moves to
// the new connection.
void RpcClient::SetServer(std::string server) {
  m_state->server = WithTrailingSlash(std::move(server));
  m_state->ResetHttpConnection();
}

void RpcClient::SetTimeout(int seconds) {
  m_state->httpClient.SetTimeout(seconds);
  m_state->timeoutSeconds = seconds;
  // Without a plug-in there is nothing to update: HttpPost hands timeoutSeconds to the plug-in
  // when it creates one.
  if (m_state->androidHttpClient) {
    m_state->androidTimeoutSeconds = seconds;
    m_state->androidHttpClient->setTimeout(seconds);
  }
}

void RpcClient::SetAccessToken(std::string_view token) { m_state->accessToken = std::string(token); }

std::int32_t RpcClient::GetPendingRequests() const { return m_state->pendingRequests; }

bool RpcClient::HasHttpConnection() const { return m_state->httpConnection != nullptr; }

std::string RpcClient::FullAddress(std::string_view key) const {
  return m_state->server + "rpc" + m_state->httpQueryString + "&key=" + EscapeKey(key);
}

std::string RpcClient::PathForm(std::string_view key) const {
  return "/rpc" + m_state->httpQueryString + "&key=" + EscapeKey(key);
}

std::string RpcClient::BuildEnvelope(std::string_view key, std::string_view data, std::string_view cacheKey,
                                     bool withToken) const {
  const State& state = *m_state;
  vorn::server::proto::RpcRequest request;
  request.set_version(state.clientVersion);
  request.set_platform(state.clientPlatform);
  request.set_res_version(state.clientResVersion);
  request.set_cache_key(std::string(cacheKey));
  // The path in the envelope begins with exactly one added slash if the key has none: "login"
  // becomes "/login", while "/login" stays as it is. Unlike the key in the address, it isn't
  // escaped.
  const std::string path = !key.empty() && key.front() == '/' ? std::string(key) : "/" + std::string(key);
  if (withToken) {
    auto* form = request.mutable_access_token_request();
    // StartCall turns away a call without a token before it gets here, so the empty fallback only
    // serves other callers of BuildEnvelope.
    form->set_access_token(state.accessToken.value_or(std::string()));
    form->set_path(path);
    form->set_payload(Platform::Codec::Gzip(data));
  } else {
    auto* form = request.mutable_plain_request();
    form->set_path(path);
    form->set_payload(Platform::Codec::Gzip(data));
  }
  return request.SerializeAsString();
}

// The environment's host comes first, then the NetworkManager service. With neither there is
// nothing to run a routine on, and the call throws instead of reporting through its callback.
Platform::SceneComponent& RpcClient::Host() const {
  Platform::SceneComponent* host = m_state->environment.host;
  if (host == nullptr) host = NetworkManager::Instance();
  if (host == nullptr) throw std::logic_error("RPC calls run on the NetworkManager service, which does not exist");
  return *host;
}

void RpcClient::StartCall(const std::string& key, std::string data, const std::string& cacheKey, bool withToken,
                          Done done) {
  // Looked up first, so a missing host throws before `done` is called or an envelope is built.
  Platform::SceneComponent& host = Host();
  if (withToken && !m_state->accessToken) {
    // Refusals call `done` at once, before StartCall returns, so callers must have their state
    // ready before they start a call.
    done(ErrorCodeNoAccessToken, std::nullopt, "No access token.");
    return;
  }
  // Decided on the parsed address: the envelope carries the token in the clear over plain http.
  if (withToken && !Platform::Http::MayCarryCredential(m_state->server, m_state->developmentBuild)) {
    // Parsed again only to log the host alone and keep the rest of the address out of the log.
    const std::optional<Platform::Http::Url> url = Platform::Http::ParseUrl(m_state->server);
    Platform::Log::Error("Refusing to send an access token over plain http to " +
                         (url ? url->host : std::string("an address that does not parse")));
    done(ErrorCodeNetworkFailure, std::nullopt, "Refusing to send an access token over plain http");
    return;
  }
  // The token, versions and cache key are fixed at this point; a SetAccessToken while the call is
  // waiting affects later calls only.
  std::string envelope = BuildEnvelope(key, data, cacheKey, withToken);
  host.StartRoutine(CallRoutine(m_state, key, FullAddress(key), PathForm(key), std::move(envelope), withToken, std::move(done)));
}

void RpcClient::CallBinary(const std::string& key, std::string data, Callback callback) {
  CallBinaryWithCache(key, std::move(data), std::string(), std::move(callback));
}

void RpcClient::CallBinaryWithCache(const std::string& key, std::string data, const std::string& cacheKey,
                                    Callback callback) {
  StartCall(key, std::move(data), cacheKey, true, std::move(callback));
}

void RpcClient::CallBinaryWithPublicKey(const std::string& key, std::string data, PublicKeyCallback callback) {
  CallBinaryWithPublicKeyAndCache(key, std::move(data), std::string(), std::move(callback));
}

void RpcClient::CallBinaryWithPublicKeyAndCache(const std::string& key, std::string data, const std::string& cacheKey,
                                                PublicKeyCallback callback) {
  // Sends the plain form, without a token. The lambda adapts the three results of `done` to the
  // four-argument callback by passing a default-constructed string as the third.
  StartCall(key, std::move(data), cacheKey, false,
            [callback = std::move(callback)](int code, std::optional<std::string> reply, std::optional<std::string> message) {
              callback(code, std::move(reply), std::string(), std::move(message));
            });
}

void RpcClient::Ping(const std::string& url, PingCallback callback) {
  Host().StartRoutine(PingRoutine(m_state, url, std::move(callback)));
}

void RpcClient::ReportAndResetLatencyRecord() {
  std::vector<RpcLatencyRecord> records;
  {
    // The queue is emptied under the lock, and the grouping and logging below work on the private
    // copy, so finishing calls aren't held up by them.
    std::lock_guard lock(m_state->latencyLock);
    while (!m_state->rpcLatencyRecord.empty()) {
      records.push_back(std::move(m_state->rpcLatencyRecord.front()));
      m_state->rpcLatencyRecord.pop();
    }
  }
  // Also keeps totalCount above zero for the division further down.
  if (records.empty()) return;
  // Orders by type, then by key. Pairs that CultureCompare finds equal share one entry, even if
  // their bytes differ.
  struct PairLess {
    bool operator()(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) const {
      const int type = Engine::Data::CultureCompare(a.first, b.first);
      if (type != 0) return type < 0;
      return Engine::Data::CultureCompare(a.second, b.second) < 0;
    }
  };
  std::map<std::pair<std::string, std::string>, std::pair<std::int64_t, std::int64_t>, PairLess> aggregate;
  for (const RpcLatencyRecord& record : records) {
    // A new entry starts with both numbers at zero. Two calls of 100 and 300 ms leave count 2 and
    // sum 400, which is reported as 200.
    auto& [count, sum] = aggregate[{record.Type, record.Key}];
    ++count;
    sum += record.Latency;
  }
  Platform::AnalyticsParameters parameters;
  std::int64_t totalCount = 0;
  std::int64_t totalSum = 0;
  for (const auto& [pair, tally] : aggregate) {
    parameters[pair.second] = static_cast<double>(tally.second) / static_cast<double>(tally.first);
    totalCount += tally.first;
    totalSum += tally.second;
  }
  parameters["Server"] = m_state->server;
  parameters["Count"] = totalCount;
  // Weighted by calls, not by keys: one call of 100 ms and three of 200 ms on another key give 700
  // / 4 = 175.
  parameters["Average"] = static_cast<double>(totalSum) / static_cast<double>(totalCount);
  parameters["Pending"] = static_cast<std::int64_t>(m_state->pendingRequests);
  Platform::EventLogger::LogEvent("Network Latency", std::move(parameters));
}

// Lets go of the plug-in and the keep-alive connection, while posts under way keep their own
// pointers to them. The client can still make calls: they use the other transports until SetServer
// opens a new connection.
void RpcClient::Dispose() {
  m_state->androidHttpClient.reset();
  if (m_state->httpConnection) m_state->httpConnection->Reset();
  m_state->httpConnection.reset();
}

}  // namespace VORN::BrackMoor::Rpc
