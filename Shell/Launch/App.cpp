/*
 * Wraps a protobuf configuration message and its stored bytes, and answers property queries from
 * the parsed message. The two forms are synchronised only by the serialisation hooks, so bytes set
 * directly show up in the properties after OnAfterDeserialize has run.
 */
#include "Shell/Launch/App.h"

#include <stdexcept>

namespace VORN::Platform {

std::shared_ptr<const App>& App::Instance() {
  static std::shared_ptr<const App> instance;
  return instance;
}

// Without a configuration the stored bytes stay as they were.
void App::OnBeforeSerialize() {
  if (Configuration) m_serialized = Configuration->SerializeAsString();
}

// Parsing goes into a local message, so a failure throws with the previous Configuration still
// intact.
void App::OnAfterDeserialize() {
  ConfigurationMessage message;
  if (!message.ParseFromString(m_serialized)) {
    throw std::runtime_error("App: the stored configuration is not a valid Configuration message");
  }
  Configuration = std::move(message);
}

App App::FromSerialized(std::string bytes) {
  App app;
  app.m_serialized = std::move(bytes);
  app.OnAfterDeserialize();
  return app;
}

// Field presence decides the result: a field set to an empty string returns that empty string,
// while an unset one returns none.
#define VORN_APP_FIELD(Property, field)                                        \
  std::optional<std::string> App::Property() const {                          \
    if (!Configuration || !Configuration->has_##field()) return std::nullopt;  \
    return Configuration->field();                                             \
  }
VORN_APP_FIELD(Name, name)
VORN_APP_FIELD(Package, package)
VORN_APP_FIELD(Version, version)
VORN_APP_FIELD(EntryPoint, entry_point)
VORN_APP_FIELD(HttpServerAddress, http_server_address)
VORN_APP_FIELD(TcpServerAddress, tcp_server_address)
VORN_APP_FIELD(DevHttpServerAddress, dev_http_server_address)
VORN_APP_FIELD(DevTcpServerAddress, dev_tcp_server_address)
#undef VORN_APP_FIELD

std::optional<std::string> App::HttpsServerAddress() const {
  if (!Configuration || !Configuration->has_web() || !Configuration->web().has_https_server_address()) {
    return std::nullopt;
  }
  return Configuration->web().https_server_address();
}

std::optional<std::string> App::DevHttpsServerAddress() const {
  if (!Configuration || !Configuration->has_web() || !Configuration->web().has_dev_https_server_address()) {
    return std::nullopt;
  }
  return Configuration->web().dev_https_server_address();
}

// A repeated field has no presence, so a configuration without tips gives an empty list, not none.
std::optional<std::vector<std::string>> App::LoadingTips() const {
  if (!Configuration) return std::nullopt;
  return std::vector<std::string>(Configuration->loading_tips().begin(), Configuration->loading_tips().end());
}

bool App::HasLocalization() const {
  return Configuration && Configuration->has_localization() && Configuration->localization().enabled();
}

// True by default, even without a configuration; only an explicit hide flag in the message makes
// it false.
bool App::HasCustomLoadingBackground() const {
  return !(Configuration && Configuration->has_loading_background() &&
           Configuration->loading_background().hide_custom_background());
}

}  // namespace VORN::Platform
