#pragma once
// Fixtures for the RPC client's tests: a stepped frame clock, a keep-alive connection double that
// holds its posts until the test answers them, an Android plug-in double, and a world hosting the
// network service that runs the calls.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Shell/Net/RpcClient.h"
#include "Shell/Services/Application.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/NetworkManager.h"
#include "platform/scene/SceneWorld.h"
#include "vorn/server/rpc.pb.h"

namespace VORN::Testing {

// One keep-alive connection; `posts` keeps every post in order, `held` those not yet answered.
struct FakeConnection final : BrackMoor::Rpc::RpcConnection {
  struct Post {
    std::string path;
    std::string body;
  };
  std::vector<Post> posts;
  std::deque<Completion> held;
  int resets = 0;
  bool resetFails = true;  // a reset fails what the connection holds, as the real one does

  void Post(const std::string& path, const std::string& body, Completion done) override {
    posts.push_back({path, body});
    held.push_back(std::move(done));
  }
  void Reset() override {
    ++resets;
    if (!resetFails) return;
    while (!held.empty()) Answer({5, 0, {}, "reset"});
  }
  // Answers the oldest held post.
  void Answer(BrackMoor::Rpc::RpcTransportResult result) {
    Completion done = std::move(held.front());
    held.pop_front();
    done(std::move(result));
  }
};

// The wire form of a reply carrying `payload` as it is (the caller gzips it or not).
inline std::string ReplyEnvelope(const std::string& payload) {
  vorn::server::proto::RpcResponse response;
  response.set_payload(payload);
  return response.SerializeAsString();
}

struct FakePlugin final : BrackMoor::Rpc::AndroidHttpPlugin {
  struct Log {
    std::vector<std::string> uris;
    std::vector<int> cancelled;
    std::vector<int> timeouts;
    int polls = 0;
    std::optional<PostResult> result;  // what the next poll returns
  };
  explicit FakePlugin(std::shared_ptr<Log> shared) : log(std::move(shared)) {}
  void setTimeout(int seconds) override { log->timeouts.push_back(seconds); }
  int post(const std::string& uri, const std::string&) override {
    log->uris.push_back(uri);
    return static_cast<int>(log->uris.size());
  }
  std::optional<PostResult> getPostResult(int) override {
    ++log->polls;
    return log->result;
  }
  void cancel(int postId) override { log->cancelled.push_back(postId); }
  std::shared_ptr<Log> log;
};

// The result of one call as its callback saw it.
struct CallResult {
  bool called = false;
  int code = -1;
  std::optional<std::string> reply;
  std::optional<std::string> message;
};

// A world with the network service, a stepped clock, and the shell's statics put back afterwards.
class RpcFixture {
 public:
  RpcFixture() {
    network = BrackMoor::NetworkManager::Create(world);
    BrackMoor::Application::SetVersionForTests("2.5.0");
    BrackMoor::Application::SetPlatformForTests(BrackMoor::RuntimePlatform::LinuxPlayer);
    BrackMoor::GameKernel::ResVersion() = "res-7";
  }
  ~RpcFixture() {
    BrackMoor::Application::ResetForTests();
    BrackMoor::GameKernel::ResVersion().reset();
    BrackMoor::Rpc::RpcClient::UseVivideWebRequest = false;
    BrackMoor::Rpc::RpcClient::DisableAndroidHttpClient = false;
    BrackMoor::Rpc::RpcClient::DisableHttpConnection = false;
  }

  // The environment of a client over this fixture; keep-alive posts go to `connections`.
  BrackMoor::Rpc::RpcClientEnvironment Environment() {
    BrackMoor::Rpc::RpcClientEnvironment environment;
    environment.connectionFactory = [this](const std::string& host, std::uint16_t port) {
      auto connection = std::make_unique<FakeConnection>();
      connections.push_back({host, port, connection.get()});
      return connection;
    };
    environment.androidPlugin = [this] { return std::make_unique<FakePlugin>(plugin); };
    environment.clock = [this] { return now; };
    environment.deltaTime = [this] { return delta; };
    environment.developmentBuild = false;
    return environment;
  }

  // One frame: the clock advances by `delta`, then the routines step.
  void Frame() {
    now += delta;
    world.Frame();
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }

  static BrackMoor::Rpc::RpcClient::Callback Into(CallResult& result) {
    return [&result](int code, std::optional<std::string> reply, std::optional<std::string> message) {
      result = {true, code, std::move(reply), std::move(message)};
    };
  }
  static BrackMoor::Rpc::RpcClient::PublicKeyCallback IntoPlain(CallResult& result) {
    return [&result](int code, std::optional<std::string> reply, std::string, std::optional<std::string> message) {
      result = {true, code, std::move(reply), std::move(message)};
    };
  }

  struct Made {
    std::string host;
    std::uint16_t port;
    FakeConnection* connection;
  };
  std::vector<Made> connections;
  std::shared_ptr<FakePlugin::Log> plugin = std::make_shared<FakePlugin::Log>();
  double now = 100.0;
  float delta = 0.25f;
  Platform::SceneWorld world;
  BrackMoor::NetworkManager* network = nullptr;
};

}  // namespace VORN::Testing
