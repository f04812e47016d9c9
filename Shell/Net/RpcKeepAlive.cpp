/*
 * Adapts the socket service's HTTP connection to the seam the RPC client posts through. The
 * factory keeps references to the service and the runner and builds a new connection each time it
 * is asked for a host and port.
 */
#include "Shell/Net/RpcKeepAlive.h"

#include <memory>
#include <utility>

#include "Shell/Net/HttpConnection.h"
#include "Shell/Services/NetworkManager.h"

namespace VORN::BrackMoor::Rpc {
namespace {

class KeepAliveConnection final : public RpcConnection {
 public:
  KeepAliveConnection(Platform::Net::IoService& service, Platform::Net::IJobRunner& runner, const std::string& host,
                      std::uint16_t port)
      : m_connection(service, runner, host, port) {}

  void Post(const std::string& path, const std::string& body, Completion done) override {
    // The connection reports code, reason, status and body, while the result takes code, status,
    // body and reason. Swapping the two strings would still compile.
    m_connection.Post(path, body, [done = std::move(done)](int code, std::string reason, int status, std::string answer) {
      done(RpcTransportResult{code, status, std::move(answer), std::move(reason)});
    });
  }
  void Reset() override { m_connection.Reset(); }

 private:
  NetworkHelper::HttpConnection m_connection;
};

}  // namespace

RpcConnectionFactory KeepAliveConnectionFactory(Platform::Net::IoService& service, Platform::Net::IJobRunner& runner) {
  return [&service, &runner](const std::string& host, std::uint16_t port) -> std::unique_ptr<RpcConnection> {
    return std::make_unique<KeepAliveConnection>(service, runner, host, port);
  };
}

RpcConnectionFactory KeepAliveConnectionFactory() {
  // The service and the runner are looked up once, when the factory is made, not for each
  // connection.
  return KeepAliveConnectionFactory(NetworkManager::GetIoService(), NetworkManager::InstanceJobRunner());
}

}  // namespace VORN::BrackMoor::Rpc
