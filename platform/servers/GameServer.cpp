/*
 * Serves three endpoints on a local HTTPS host: "/res" is answered here, "/patch" goes to a
 * PatchServer and "/rpc" to the RPC endpoint, which a plain-HTTP port serves as well. The handlers
 * run on server threads and reach one shared State through a raw pointer, so both listeners have
 * to stop before it is destroyed. The setters change that State from outside, and a mode change
 * also wakes stalled "/res" answers. Routes are registered before the HTTPS host starts, and the
 * plain port is opened last.
 */
#include "platform/servers/GameServer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/assets/PatchManifest.h"
#include "platform/servers/Detail/HttpsHost.h"
#include "platform/servers/GameServerRpc.h"
#include "platform/servers/PlainHttpPort.h"
#include "vorn/brackmoor/in_app_purchase.pb.h"
#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN::Platform::Servers {
using Platform::Patch::IsOlderVersion;

// Everything the handlers reach. Members are built in the order they are declared, and that order
// matters: `options` comes first because `rpc` reads its fields, and `host` is given `observer`
// before `plainObserver` moves it away.
struct GameServer::State {
  State(const LocalCertificates& certificates, GameServerOptions o, RequestObserver observer)
      : options(std::move(o)), host(certificates, "game", observer), rpc(options.accountsDatabase, options.storeReceiptPublicKey,
            options.storeCatalogue.empty() ? DefaultStoreCatalogue() : options.storeCatalogue),
        plainObserver(std::move(observer)) {}

  GameServerOptions options;  // guarded by mutex
  GameServerMode mode = GameServerMode::Answer;
  std::string downOperation;  // "rpc": the operation answered 503, without its leading "/"
  bool stopping = false;
  std::mutex mutex;
  std::condition_variable changed;
  Detail::HttpsHost host;
  // "rpc": the endpoint, and its plain-HTTP loopback listener.
  Detail::RpcEndpoint rpc;
  RequestObserver plainObserver;
  std::unique_ptr<PlainHttpPort> plain;
  std::unique_ptr<PatchServer> patch;

  // In the failing mode every endpoint answers HTTP 500; true when this answer was that.
  bool Failing(httplib::Response& response) {
    {
      // The mutex is not recursive, so a handler must call this before it takes the lock itself.
      // Stall and Garbage do not count as failing: in those modes "/patch" and "/rpc" answer as
      // usual.
      std::lock_guard lock(mutex);
      if (mode != GameServerMode::Fail) return false;
    }
    response.status = 500;
    response.set_content("server error", "text/plain");
    return true;
  }
};

GameServer::GameServer(const LocalCertificates& certificates, GameServerOptions options, RequestObserver observer)
    : state_(std::make_unique<State>(certificates, std::move(options), std::move(observer))) {
  State* state = state_.get();
  state->host.Server().Post("/res", [state](const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(state->mutex);
    // A stalled answer waits at most a minute, so a forgotten stall cannot hold a client forever.
    state->changed.wait_for(lock, std::chrono::seconds(60),
                            [state] { return state->stopping || state->mode != GameServerMode::Stall; });
    if (state->stopping) {
      response.status = 503;
      return;
    }
    switch (state->mode) {
      case GameServerMode::Fail:
        response.status = 500;
        response.set_content("server error", "text/plain");
        return;
      case GameServerMode::Garbage:
        // A field header announcing more bytes than follow: no reader takes this as a message.
        response.set_content(std::string("\x0a\x7f\xff\xff", 4), "application/x-protobuf");
        return;
      // Stall gets here when the minute ran out with the mode unchanged; the request is then
      // answered normally.
      case GameServerMode::Stall:
      case GameServerMode::Answer:
        break;
    }
    vorn::brackmoor::proto::FetchLatestResUrlRequest ask;
    if (!ask.ParseFromString(request.body)) {
      response.status = 400;
      response.set_content("unreadable request", "text/plain");
      return;
    }
    vorn::brackmoor::proto::FetchLatestResUrlResponse answer;
    // A client at the served version or newer gets a message with the field unset. The lock taken
    // at the top is still held, as SetContentUrl may replace the URL from another thread.
    if (IsOlderVersion(ask.client_version(), state->options.servedVersion)) answer.set_download_url(state->options.contentUrl);
    response.set_content(answer.SerializeAsString(), "application/x-protobuf");
  });
  // "patch": the content patch, signed (GameServerPatch.h).
  if (!state->options.patchKeyFile.empty()) {
    // The PatchServer must exist before its route is served, because the handler uses the pointer
    // without a null check. Without a key file there is neither.
    state->patch = std::make_unique<PatchServer>(
        state->options.patchKeyFile,
        state->options.patchAppVersion.empty() ? state->options.servedVersion : state->options.patchAppVersion);
    state->patch->SetFolder(state->options.patchFolder);
    state->host.Server().Post("/patch", [state](const httplib::Request& request, httplib::Response& response) {
      if (state->Failing(response)) return;
      PatchReply reply = state->patch->Handle(request.body);
      response.status = reply.status;
      for (const auto& [name, value] : reply.headers) response.set_header(name, value);
      if (!reply.cut) {
        response.set_content(reply.body, reply.status == 200 ? "application/x-protobuf" : "text/plain");
        return;
      }
      // Announces the whole body, sends half of it, then drops the connection.
      const std::size_t half = reply.body.size() / 2;
      // The provider runs after this handler has returned, so the body moves into shared storage
      // that the lambda keeps alive. `half` is taken first because the move gives the body away.
      auto body = std::make_shared<std::string>(std::move(reply.body));
      response.set_content_provider(body->size(), "application/x-protobuf",
                                    [body, half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      // For a body of 10 bytes `half` is 5: the first call writes
                                      // bytes 0 to 4, the next comes with offset 5 and returns
                                      // false, which makes the library give up the connection with
                                      // 5 announced bytes unsent.
                                      if (offset >= half) return false;
                                      sink.write(body->data() + offset, half - offset);
                                      return true;
                                    });
    });
  }
  // "rpc", on both listeners.
  const auto rpc = [state](const httplib::Request& request, httplib::Response& response) {
    if (state->Failing(response)) return;
    {
      std::lock_guard lock(state->mutex);
      // Compared without its leading "/", the form SetOperationDown keeps, so "/store/verify" and
      // "store/verify" both match. The lock is dropped before the RPC endpoint runs, so a long
      // operation does not hold up the setters.
      std::string key = request.get_param_value("key");
      if (!key.empty() && key.front() == '/') key.erase(0, 1);
      if (!state->downOperation.empty() && key == state->downOperation) {
        response.status = 503;
        response.set_content("the operation is down", "text/plain");
        return;
      }
    }
    state->rpc.Handle(request, response);
  };
  state->host.Server().Post("/rpc", rpc);
  state->host.Start();
  // The plain port reads pipelined requests and answers them in order, for the keep-alive road.
  state->plain = std::make_unique<PlainHttpPort>("game", std::vector<PlainHttpPort::Route>{{"POST", "/rpc", rpc}},
                                                 state->plainObserver);
}

GameServer::~GameServer() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  // Wakes stalled "/res" handlers so they return 503 now; otherwise stopping the host could have
  // to wait out their minute. Both listeners then end while State is still whole.
  state_->changed.notify_all();
  state_->host.Stop();
  state_->plain.reset();
}

std::string GameServer::BaseUrl() const { return state_->host.BaseUrl() + "/"; }

std::string GameServer::PlainHttpBaseUrl() const { return state_->plain->BaseUrl(); }

void GameServer::SetMode(GameServerMode mode) {
  {
    std::lock_guard lock(state_->mutex);
    state_->mode = mode;
  }
  state_->changed.notify_all();
}

// Null when the options name no key file. State owns the object, so the pointer is good for as
// long as this GameServer lives.
PatchServer* GameServer::Patch() { return state_->patch.get(); }

void GameServer::SetOperationDown(std::string operation) {
  if (!operation.empty() && operation.front() == '/') operation.erase(0, 1);
  std::lock_guard lock(state_->mutex);
  state_->downOperation = std::move(operation);
}

void GameServer::SetAfterGrant(std::function<void(const std::string& transactionId)> hook) {
  // The hook runs inside an "/rpc" request with the endpoint's own mutex held, so it must not wait
  // for another RPC operation to finish.
  state_->rpc.SetAfterGrant(std::move(hook));
}

std::string DefaultStoreCatalogue() {
  vorn::brackmoor::proto::InAppPurchaseData catalogue;
  struct Pack {
    const char* id;
    std::int32_t gems;
    double dollars;
    const char* tab;
  };
  // The ids and tab keys are repeated in the tabs below and have to match them. With this
  // catalogue, "/store/verify" grants 500 gems for a receipt of gems.medium.
  for (const Pack& pack : {Pack{"gems.small", 80, 0.99, "gems"}, Pack{"gems.medium", 500, 4.99, "gems"},
                           Pack{"gems.large", 1200, 9.99, "gems"}, Pack{"starter.bundle", 300, 2.99, "bundles"}}) {
    auto* product = catalogue.add_products();
    product->set_id(pack.id);
    product->set_gems(pack.gems);
    product->set_us_dollars(pack.dollars);
    product->set_tab_key(pack.tab);
  }
  auto* gems = catalogue.add_tabs();
  gems->set_key("gems");
  gems->set_display_name("Gems");
  for (const char* id : {"gems.small", "gems.medium", "gems.large"}) gems->add_product_orders(id);
  auto* bundles = catalogue.add_tabs();
  bundles->set_key("bundles");
  bundles->set_display_name("Bundles");
  bundles->add_product_orders("starter.bundle");
  return catalogue.SerializeAsString();
}

void GameServer::SetContentUrl(std::string url) {
  std::lock_guard lock(state_->mutex);
  state_->options.contentUrl = std::move(url);
}

}  // namespace VORN::Platform::Servers
