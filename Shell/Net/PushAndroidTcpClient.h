#pragma once
// The push channel's client over the Android TCP plug-in, which the app polls instead of being
// notified. The plug-in object is made by a factory that the Android build installs; a build
// without one (Linux) has no plug-in object, and the client then reports itself disconnected
// and does nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::BrackMoor::Rpc {

// The plug-in bridge passes signed bytes; these copy byte for byte between the two forms.
struct ByteExtensions {
  static std::optional<std::vector<std::int8_t>> ToSignedBytes(const std::optional<std::vector<std::uint8_t>>& bytes);
  static std::optional<std::vector<std::uint8_t>> ToBytes(const std::optional<std::vector<std::int8_t>>& bytes);
};

// One object of the plug-in's class, by its methods.
class AndroidTcpPlugin {
 public:
  static constexpr std::string_view ClassName = "com.brackmoor.plugin.TcpClient";
  virtual ~AndroidTcpPlugin() = default;
  virtual bool isConnected() = 0;
  virtual void connect() = 0;
  virtual void send(const std::vector<std::int8_t>& data) = 0;
  // The next bytes received, or none when nothing waits.
  virtual std::optional<std::vector<std::int8_t>> receive() = 0;
  virtual void close() = 0;
};

class AndroidTcpClient {
 public:
  using PluginFactory = std::function<std::unique_ptr<AndroidTcpPlugin>(const std::string& host, std::int32_t port)>;
  // The factory of plug-in objects: none unless the platform installs one (tests install fakes).
  static PluginFactory& Factory();

  // `loginNotification` is already framed.
  AndroidTcpClient(const std::string& host, std::int32_t port, std::vector<std::uint8_t> loginNotification);
  ~AndroidTcpClient();
  AndroidTcpClient(const AndroidTcpClient&) = delete;
  AndroidTcpClient& operator=(const AndroidTcpClient&) = delete;

  bool IsConnected();
  // When not connected: the next poll sends the login notification first, and the plug-in
  // starts connecting. The network service's frame cutter starts afresh.
  void Connect();
  void Send(std::span<const std::uint8_t> data);
  // None when not connected. Otherwise sends the login notification first if it has not gone
  // out since the last Connect, then returns the next bytes received (none when nothing waits).
  std::optional<std::vector<std::uint8_t>> Receive();
  // Closes the plug-in's connection and releases the plug-in object.
  void Dispose();

 private:
  std::unique_ptr<AndroidTcpPlugin> m_androidTcpClient;
  std::vector<std::uint8_t> m_loginNotification;
  bool m_loginNotificationSent = false;
};

}  // namespace VORN::BrackMoor::Rpc
