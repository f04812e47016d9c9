#pragma once
// App: the app configuration asset a build may carry, holding the Configuration message in its
// protobuf wire form. Every read-only property is none (or false where stated) without a
// configuration. Instance is set by the launch from the built-in resource "app" and stays for the
// life of the process. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/platform/configuration.pb.h"

namespace VORN::Platform {

class App {
 public:
  using ConfigurationMessage = vorn::platform::proto::Configuration;

  // The configuration asset in use, none when the build has none.
  static std::shared_ptr<const App>& Instance();

  std::optional<ConfigurationMessage> Configuration;

  // The stored form: set from Configuration before the asset is saved.
  void OnBeforeSerialize();
  // Parses the stored form into Configuration; an empty form gives a message with every field
  // unset. Throws std::runtime_error for bytes that are no valid message.
  void OnAfterDeserialize();
  const std::string& Serialized() const noexcept { return m_serialized; }
  void SetSerialized(std::string bytes) { m_serialized = std::move(bytes); }
  // An asset read from its stored form (throws as OnAfterDeserialize).
  static App FromSerialized(std::string bytes);

  std::optional<std::string> Name() const;
  std::optional<std::string> Package() const;
  std::optional<std::string> Version() const;
  std::optional<std::string> EntryPoint() const;
  std::optional<std::string> HttpServerAddress() const;
  std::optional<std::string> TcpServerAddress() const;
  std::optional<std::string> DevHttpServerAddress() const;
  std::optional<std::string> DevTcpServerAddress() const;
  std::optional<std::string> HttpsServerAddress() const;
  std::optional<std::string> DevHttpsServerAddress() const;
  std::optional<std::vector<std::string>> LoadingTips() const;
  bool HasLocalization() const;
  bool HasCustomLoadingBackground() const;

 private:
  std::string m_serialized;
};

}  // namespace VORN::Platform
