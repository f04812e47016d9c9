#pragma once
// The push channel's client as the app-level scripts hold it: TcpClient frames the login
// notification and every message sent, and wraps one of two client kinds, the package client
// (NetCoreTcpClient, notified on its own thread) or the Android plug-in client (polled by the
// network service).
//
// The program neither closes nor reconnects a client by itself: reconnecting is the scripts'
// call to ConnectAsync. Every new connection sends the login notification before anything
// else. Received bytes go to the network service's frame cutter, which starts afresh on every
// connect. Main thread, except NetCoreTcpClient's notifications.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/net/tcp/TcpClient.h"

namespace VORN::BrackMoor {

namespace Rpc {
class AndroidTcpClient;
}

// The package client: sends the login notification as soon as it is connected and hands what
// it receives to the network service.
class NetCoreTcpClient final : public Platform::Net::TcpClient {
 public:
  // The client for the first IPv4 address of `address`; none (after logging "Can not connect
  // to " + address) when it has none or cannot be resolved.
  static std::unique_ptr<NetCoreTcpClient> Create(const std::string& address, std::int32_t port,
                                                  std::vector<std::uint8_t> loginNotification);

  NetCoreTcpClient(Platform::Net::Ipv4EndPoint endPoint, std::vector<std::uint8_t> loginNotification);
  ~NetCoreTcpClient() override;

  // Set once the login notification is on its way; read on any thread.
  std::atomic<bool> Connected{false};

 protected:
  void OnConnected() override;
  void OnDisconnected() override;
  void OnReceived(const std::uint8_t* buffer, std::size_t offset, std::size_t size) override;
  void OnError(int code) override;

 private:
  std::vector<std::uint8_t> m_loginNotification;
};

class TcpClient {
 public:
  class Wrapper {
   public:
    virtual ~Wrapper() = default;
    virtual bool Connected() = 0;
    virtual void ConnectAsync() = 0;
    // `data` is framed.
    virtual void SendAsync(std::span<const std::uint8_t> data) = 0;
  };

  class NetCoreWrapper final : public Wrapper {
   public:
    NetCoreWrapper(std::string host, std::int32_t port, std::vector<std::uint8_t> loginNotification);
    bool Connected() override;
    // Creates the package client on first use; an idle client resolves the host again first.
    void ConnectAsync() override;
    // Dropped silently when not connected.
    void SendAsync(std::span<const std::uint8_t> data) override;
    NetCoreTcpClient* Client() const noexcept { return m_client.get(); }

   private:
    std::string m_host;
    std::int32_t m_port;
    std::vector<std::uint8_t> m_loginNotification;
    std::unique_ptr<NetCoreTcpClient> m_client;
  };

  class AndroidWrapper final : public Wrapper {
   public:
    explicit AndroidWrapper(std::shared_ptr<Rpc::AndroidTcpClient> client);
    bool Connected() override;
    void ConnectAsync() override;
    void SendAsync(std::span<const std::uint8_t> data) override;

   private:
    std::shared_ptr<Rpc::AndroidTcpClient> m_client;
  };

  // Nothing in the program sets them; scripts may.
  static inline bool ForceAndroidTcpClient = false;
  static inline bool DisableAndroidTcpClient = false;

  // A client of the kind the platform calls for: the plug-in client when forced, or on Android
  // unless disabled (registered with the network service for polling), else the package client.
  static std::shared_ptr<TcpClient> Create(const std::string& address, std::int32_t port,
                                           std::span<const std::uint8_t> loginNotification);

  explicit TcpClient(std::unique_ptr<Wrapper> wrapper) : m_clientWrapper(std::move(wrapper)) {}

  bool Connected() { return m_clientWrapper->Connected(); }
  // Starts connecting unless connected or already connecting.
  void ConnectAsync() { m_clientWrapper->ConnectAsync(); }
  // Frames `data` and sends it.
  void SendAsync(std::span<const std::uint8_t> data);

  Wrapper& ClientWrapper() const noexcept { return *m_clientWrapper; }

 private:
  std::unique_ptr<Wrapper> m_clientWrapper;
};

}  // namespace VORN::BrackMoor
