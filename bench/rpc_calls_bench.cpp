// RPC calls per second against the game server stand-in on loopback, with 1, 8 and 64 calls in
// flight: the HTTP-client road, the engine web request and the keep-alive road (calls pipelined
// on one connection), all on the server's plain-HTTP port, each call an "echo" of 64 bytes
// through the whole client (envelope, gzip, routine, reply).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "Shell/Net/RpcClient.h"
#include "Shell/Net/RpcKeepAlive.h"
#include "Shell/Services/NetworkManager.h"
#include "platform/scene/SceneWorld.h"
#include "platform/servers/GameServer.h"

namespace {

using VORN::BrackMoor::Rpc::RpcClient;

struct Loopback {
  Loopback()
      : folder(std::filesystem::temp_directory_path() / ("vorn_rpc_bench_" + std::to_string(std::random_device()()))),
        certificates(VORN::Platform::Servers::MakeLocalCertificates(folder)),
        server(certificates, {}) {
    VORN::BrackMoor::NetworkManager::Create(world);
  }
  ~Loopback() {
    VORN::BrackMoor::NetworkManager::ResetInstanceForTests();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  VORN::Platform::Servers::LocalCertificates certificates;
  VORN::Platform::Servers::GameServer server;
  VORN::Platform::SceneWorld world;
};

enum class Road { HttpClient, WebRequest, KeepAlive };

void RunCalls(benchmark::State& state, Road road) {
  Loopback loopback;
  RpcClient::UseVivideWebRequest = road == Road::WebRequest;
  VORN::BrackMoor::Rpc::RpcClientEnvironment environment;
  environment.deltaTime = [] { return 0.0f; };  // no budget runs out while the machine is busy
  // The app's own keep-alive connection: the network service's sockets, results on its frame.
  if (road == Road::KeepAlive) environment.connectionFactory = VORN::BrackMoor::Rpc::KeepAliveConnectionFactory();
  RpcClient client(loopback.server.PlainHttpBaseUrl(), environment);
  const std::string request(64, 'x');
  const int inFlight = static_cast<int>(state.range(0));
  int failures = 0;
  const auto round = [&] {
    int done = 0;
    for (int i = 0; i < inFlight; ++i) {
      client.CallBinaryWithPublicKey("echo", request, [&](int code, std::optional<std::string>, std::string, std::optional<std::string>) {
        ++done;
        if (code != 0) ++failures;
      });
    }
    while (done < inFlight) {
      loopback.world.Frame();
      if (done < inFlight) std::this_thread::yield();
    }
  };
  round();  // opens the connections the calls then reuse
  for (auto _ : state) round();
  RpcClient::UseVivideWebRequest = false;
  state.SetItemsProcessed(state.iterations() * inFlight);
  state.counters["failures"] = failures;
}

void BM_RpcHttpClientRoad(benchmark::State& state) { RunCalls(state, Road::HttpClient); }
void BM_RpcEngineWebRequest(benchmark::State& state) { RunCalls(state, Road::WebRequest); }
void BM_RpcKeepAliveRoad(benchmark::State& state) { RunCalls(state, Road::KeepAlive); }
BENCHMARK(BM_RpcHttpClientRoad)->Arg(1)->Arg(8)->Arg(64)->UseRealTime();
BENCHMARK(BM_RpcEngineWebRequest)->Arg(1)->Arg(8)->Arg(64)->UseRealTime();
BENCHMARK(BM_RpcKeepAliveRoad)->Arg(1)->Arg(8)->Arg(64)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
