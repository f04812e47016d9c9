/*
 * Connects the push channel and moves bytes between a socket client and the network service.
 * TcpClient::Create frames the login once and picks a wrapper, and TcpClient::SendAsync frames
 * each later message, so the wrappers handle framed bytes only. NetCoreWrapper makes its
 * NetCoreTcpClient on the first ConnectAsync and reuses it afterwards. That client's notifications
 * run on another thread, and its atomic Connected flag is what tells the wrapper whether a send
 * may pass.
 */
#include "Shell/Net/PushTcpClient.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

#include "Shell/Net/PushAndroidTcpClient.h"
#include "Shell/Net/PushPackagePacker.h"
#include "Shell/Services/Application.h"
#include "Shell/Services/NetworkManager.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor {

namespace {

// The first IPv4 address of `host`; none after logging why.
std::optional<std::array<std::uint8_t, 4>> TryResolve(const std::string& host) {
  try {
    return Platform::Net::ResolveIpv4(host);
  } catch (const std::exception& exception) {
    // A failed lookup ends here as an empty result, so ConnectAsync doesn't throw at the scripts
    // because a host is unknown.
    Platform::Log::Exception(exception);
    return std::nullopt;
  }
}

}  // namespace

// ---- NetCoreTcpClient ----

std::unique_ptr<NetCoreTcpClient> NetCoreTcpClient::Create(const std::string& address, std::int32_t port,
                                                           std::vector<std::uint8_t> loginNotification) {
  const auto resolved = TryResolve(address);
  // The range is checked before the cast to 16 bits below, which would otherwise wrap: 65536 would
  // become port 0.
  if (!resolved || port < 0 || port > 65535) {
    Platform::Log::Error("Can not connect to " + address);
    return nullptr;
  }
  return std::make_unique<NetCoreTcpClient>(Platform::Net::Ipv4EndPoint{*resolved, static_cast<std::uint16_t>(port)},
                                            std::move(loginNotification));
}

NetCoreTcpClient::NetCoreTcpClient(Platform::Net::Ipv4EndPoint endPoint, std::vector<std::uint8_t> loginNotification)
    : Platform::Net::TcpClient(endPoint), m_loginNotification(std::move(loginNotification)) {}

// Stopped here and not left to the base destructor: the overrides and m_loginNotification still
// exist in this body, but are gone once the base is being destroyed.
NetCoreTcpClient::~NetCoreTcpClient() { Stop(); }

void NetCoreTcpClient::OnConnected() {
  // Bytes left over from the previous connection belong to no frame of this one.
  NetworkManager::ClearTcpStreamOfInstance();
  // The login goes out before the flag lets the scripts' own sends through.
  SendAsync(m_loginNotification);
  Connected.store(true);
  Platform::Log::Info("TCP client connected");
}

void NetCoreTcpClient::OnDisconnected() {
  Connected.store(false);
  Platform::Log::Info("TCP client disconnected");
}

// The bytes begin at buffer + offset, and `size` counts from there. An exception from the network
// service is logged here so that it doesn't unwind into the receiving thread.
void NetCoreTcpClient::OnReceived(const std::uint8_t* buffer, std::size_t offset, std::size_t size) {
  try {
    NetworkManager::PushTcpBytesToInstance(std::span<const std::uint8_t>(buffer + offset, size));
  } catch (const std::exception& exception) {
    Platform::Log::Error(exception.what());
  }
}

void NetCoreTcpClient::OnError(int code) {
  Connected.store(false);
  Platform::Log::Error(fmt::format("TCP client caught an error with code {0}", Platform::Net::SocketErrorName(code)));
}

// ---- Wrappers ----

TcpClient::NetCoreWrapper::NetCoreWrapper(std::string host, std::int32_t port, std::vector<std::uint8_t> loginNotification)
    : m_host(std::move(host)), m_port(port), m_loginNotification(std::move(loginNotification)) {}

bool TcpClient::NetCoreWrapper::Connected() { return m_client && m_client->Connected.load(); }

void TcpClient::NetCoreWrapper::ConnectAsync() {
  if (!m_client) {
    m_client = NetCoreTcpClient::Create(m_host, m_port, m_loginNotification);
    // m_client stays null after a failure, so the next ConnectAsync starts again with a new
    // lookup.
    if (!m_client) return;
  } else {
    if (m_client->IsConnected() || m_client->IsConnecting()) return;
    // When the lookup fails, the old end point is kept and the connect below is still tried with
    // it.
    if (const auto resolved = TryResolve(m_host)) {
      m_client->SetEndPoint({*resolved, m_client->EndPoint().Port});
    }
  }
  m_client->ConnectAsync();
}

void TcpClient::NetCoreWrapper::SendAsync(std::span<const std::uint8_t> data) {
  // This tests the flag that OnConnected sets after the login, not the socket's own state, so a
  // message can't overtake the login.
  if (Connected()) m_client->SendAsync(data);
}

TcpClient::AndroidWrapper::AndroidWrapper(std::shared_ptr<Rpc::AndroidTcpClient> client) : m_client(std::move(client)) {}

bool TcpClient::AndroidWrapper::Connected() { return m_client->IsConnected(); }

void TcpClient::AndroidWrapper::ConnectAsync() { m_client->Connect(); }

void TcpClient::AndroidWrapper::SendAsync(std::span<const std::uint8_t> data) { m_client->Send(data); }

// ---- TcpClient ----

std::shared_ptr<TcpClient> TcpClient::Create(const std::string& address, std::int32_t port,
                                             std::span<const std::uint8_t> loginNotification) {
  PackagePacker::Bytes login = PackagePacker::Pack(loginNotification);
  // Force is tested first: with both switches set, the plug-in client is used, on whatever
  // platform.
  if (ForceAndroidTcpClient || (!DisableAndroidTcpClient && Application::Platform() == RuntimePlatform::Android)) {
    auto client = std::make_shared<Rpc::AndroidTcpClient>(address, port, std::move(login));
    // Registration has to come before the next line, which moves `client` into the wrapper and
    // leaves it empty.
    if (NetworkManager* network = NetworkManager::Instance()) network->RegisterAndroidTcpClient(client);
    return std::make_shared<TcpClient>(std::make_unique<AndroidWrapper>(std::move(client)));
  }
  return std::make_shared<TcpClient>(std::make_unique<NetCoreWrapper>(address, port, std::move(login)));
}

void TcpClient::SendAsync(std::span<const std::uint8_t> data) { m_clientWrapper->SendAsync(PackagePacker::Pack(data)); }

}  // namespace VORN::BrackMoor
