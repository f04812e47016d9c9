/*
 * Wraps a plug-in object that may be absent and adds the login step to its polling. Connect clears
 * m_loginNotificationSent, and the first Receive that finds the connection up sends the stored
 * login bytes before it reads. A null m_androidTcpClient stands for both no plug-in and a disposed
 * client, and the methods check for it before using the object.
 */
#include "Shell/Net/PushAndroidTcpClient.h"

#include <utility>

#include "Shell/Services/NetworkManager.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor::Rpc {

// No value stays no value, distinct from an empty array. Bit patterns are kept: 200 becomes -56,
// and ToBytes turns it back into 200.
std::optional<std::vector<std::int8_t>> ByteExtensions::ToSignedBytes(const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  std::vector<std::int8_t> signedBytes(bytes->size());
  for (std::size_t i = 0; i < bytes->size(); ++i) signedBytes[i] = static_cast<std::int8_t>((*bytes)[i]);
  return signedBytes;
}

std::optional<std::vector<std::uint8_t>> ByteExtensions::ToBytes(const std::optional<std::vector<std::int8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  std::vector<std::uint8_t> unsignedBytes(bytes->size());
  for (std::size_t i = 0; i < bytes->size(); ++i) unsignedBytes[i] = static_cast<std::uint8_t>((*bytes)[i]);
  return unsignedBytes;
}

AndroidTcpClient::PluginFactory& AndroidTcpClient::Factory() {
  // Built on the first call, so it can be installed from another file's static initialiser
  // whatever the order.
  static PluginFactory factory;
  return factory;
}

AndroidTcpClient::AndroidTcpClient(const std::string& host, std::int32_t port, std::vector<std::uint8_t> loginNotification)
    : m_loginNotification(std::move(loginNotification)) {
  // Both an empty factory and one that returns null end in the error below.
  if (Factory()) m_androidTcpClient = Factory()(host, port);
  if (!m_androidTcpClient) {
    Platform::Log::Error("The TCP plug-in " + std::string(AndroidTcpPlugin::ClassName) + " is not available on this platform");
  }
}

AndroidTcpClient::~AndroidTcpClient() { Dispose(); }

bool AndroidTcpClient::IsConnected() { return m_androidTcpClient && m_androidTcpClient->isConnected(); }

void AndroidTcpClient::Connect() {
  if (!m_androidTcpClient || IsConnected()) return;
  // Cleared only past the early return, so calling Connect on a live connection does not send the
  // login again.
  m_loginNotificationSent = false;
  if (NetworkManager* network = NetworkManager::Instance()) network->ClearTcpStream();
  m_androidTcpClient->connect();
}

void AndroidTcpClient::Send(std::span<const std::uint8_t> data) {
  if (!m_androidTcpClient) return;
  m_androidTcpClient->send(*ByteExtensions::ToSignedBytes(std::vector<std::uint8_t>(data.begin(), data.end())));
}

std::optional<std::vector<std::uint8_t>> AndroidTcpClient::Receive() {
  // Also covers the null plug-in, so the uses below need no check of their own.
  if (!IsConnected()) return std::nullopt;
  if (!m_loginNotificationSent) {
    m_loginNotificationSent = true;
    Send(m_loginNotification);
  }
  return ByteExtensions::ToBytes(m_androidTcpClient->receive());
}

void AndroidTcpClient::Dispose() {
  // Makes a second call harmless, such as the destructor's after an explicit Dispose.
  if (!m_androidTcpClient) return;
  m_androidTcpClient->close();
  m_androidTcpClient.reset();
}

}  // namespace VORN::BrackMoor::Rpc
