/*
 * Reads a deployment JSON file into DeploymentSettings and decides which settings apply. Resolve
 * picks at most one file, has Load parse and check it, and on a development build fills unset
 * server addresses with loopback ones. Load gets the text from ReadText and passes the known keys
 * through small readers, which return nothing for an absent key and call Fail for a malformed
 * value. The first fault throws, so half-filled settings are never returned.
 */
#include "platform/deployment/Deployment.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

namespace VORN::Platform {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what) {
  throw DeploymentError("deployment file " + file.string() + ": " + what);
}

std::string ReadText(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) Fail(file, "no such file");
  const auto size = std::filesystem::file_size(file, error);
  if (error) Fail(file, "cannot be read (" + error.message() + ")");
  // The size is checked before any content is read, so an oversized file is refused without
  // loading it. Exactly MaxFileBytes is accepted.
  if (size > Deployment::MaxFileBytes) {
    Fail(file, "larger than " + std::to_string(Deployment::MaxFileBytes) + " bytes");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail(file, "cannot be opened");
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) Fail(file, "cannot be read");
  return text;
}

const char* KindName(const nlohmann::json& value) {
  return value.type_name();
}

// The text under `key`, none when the key is absent. Anything but a string is refused.
std::optional<std::string> ReadString(const std::filesystem::path& file, const nlohmann::json& root,
                                      const char* key) {
  const auto found = root.find(key);
  if (found == root.end()) return std::nullopt;
  // A JSON null counts as present, so it is refused here and does not mean unset. The message
  // gives the value's type and not its text, which may be a key.
  if (!found->is_string()) Fail(file, std::string("\"") + key + "\" must be a string, not " + KindName(*found));
  return found->get<std::string>();
}

std::optional<std::string> ReadUrl(const std::filesystem::path& file, const nlohmann::json& root, const char* key) {
  auto url = ReadString(file, root, key);
  if (url && url->rfind("https://", 0) != 0 && url->rfind("http://", 0) != 0) {
    Fail(file, std::string("\"") + key + "\" must be an http:// or https:// address");
  }
  if (url && (url->size() <= 8 || url->find_first_of(" \t\r\n") != std::string::npos)) {
    Fail(file, std::string("\"") + key + "\" is not a usable address");
  }
  return url;
}

// "host:port" under `key` (port 1 to 65535, no spaces or slashes); none when absent.
std::optional<std::string> ReadHostPort(const std::filesystem::path& file, const nlohmann::json& root, const char* key) {
  auto address = ReadString(file, root, key);
  if (!address) return std::nullopt;
  // The last colon splits off the port, so a bracketed IPv6 host such as [::1]:443 gives port 443.
  const std::size_t colon = address->rfind(':');
  const std::string port = colon == std::string::npos ? std::string() : address->substr(colon + 1);
  // Just one to five digits may reach std::stoul, so it can neither throw nor overflow; the test
  // below relies on checking !digits first. "host:70000" passes here and is then refused by the
  // 65535 limit.
  const bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  if (colon == 0 || !digits || std::stoul(port) < 1 || std::stoul(port) > 65535 ||
      address->find_first_of(" \t\r\n/") != std::string::npos) {
    Fail(file, std::string("\"") + key + "\" must be host:port");
  }
  return address;
}

// True for empty text, so callers test for 64 characters as well.
bool IsLowerHex(const std::string& text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

DeploymentSettings Deployment::Load(const std::filesystem::path& file) {
  const std::string text = ReadText(file);
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    // Only the position: the parser's own message quotes the text it last read, which may be a key.
    Fail(file, "not valid JSON (at byte " + std::to_string(error.byte) + ")");
  }
  // find on a JSON array or number returns end(), so without this check such a file would load as
  // one with no keys set.
  if (!root.is_object()) Fail(file, std::string("must hold a JSON object, not ") + KindName(root));

  DeploymentSettings settings;
  settings.GameServerUrl = ReadUrl(file, root, "game_server_url");
  settings.ContentUrl = ReadUrl(file, root, "content_url");
  settings.DiagnosticsUrl = ReadUrl(file, root, "diagnostics_url");
  const auto readPath = [&file, &root](const char* key) -> std::optional<std::filesystem::path> {
    const auto value = ReadString(file, root, key);
    if (!value) return std::nullopt;
    if (value->empty() || value->find('\0') != std::string::npos) Fail(file, "\"" + std::string(key) + "\" is not a file path");
    std::filesystem::path path(*value);
    // Relative paths start from the deployment file's folder, not the working directory:
    // "../ca.pem" in /etc/app/deployment.json becomes /etc/ca.pem. Normalising works on the text
    // alone, so the target need not exist and symbolic links are not followed.
    if (path.is_relative()) path = file.parent_path() / path;
    return path.lexically_normal();
  };
  settings.CaCertificate = readPath("ca_certificate");
  settings.StoreReceiptKey = readPath("store_receipt_key");
  settings.ContentPublicKey = ReadString(file, root, "content_public_key");
  if (settings.ContentPublicKey &&
      (settings.ContentPublicKey->size() != 64 || !IsLowerHex(*settings.ContentPublicKey))) {
    Fail(file, "\"content_public_key\" must be 64 lowercase hex digits (a 32-byte public key)");
  }
  settings.FileKey = ReadString(file, root, "file_key");
  settings.PackageKey = ReadString(file, root, "package_key");
  settings.AnalyticsProjectKey = ReadString(file, root, "analytics_project_key");
  if (const auto services = root.find("services"); services != root.end()) {
    if (!services->is_object()) Fail(file, std::string("\"services\" must be an object, not ") + KindName(*services));
    for (const auto& [id, key] : services->items()) {
      if (!key.is_string()) {
        Fail(file, "\"services\".\"" + id + "\" must be a string, not " + KindName(key));
      }
      settings.Services[id] = key.get<std::string>();
    }
  }
  // The push channel and the multiplayer lobby: a host and a port each, no scheme.
  settings.PushAddress = ReadHostPort(file, root, "push_address");
  settings.LobbyAddress = ReadHostPort(file, root, "lobby_address");
  // Published level packages.
  settings.ContentPlatformUrl = ReadUrl(file, root, "content_platform_url");
  settings.PackagePublicKey = ReadString(file, root, "package_public_key");
  if (settings.PackagePublicKey && (settings.PackagePublicKey->size() != 64 || !IsLowerHex(*settings.PackagePublicKey))) {
    Fail(file, "\"package_public_key\" must be 64 lowercase hex digits (a 32-byte public key)");
  }
  // The content patch's signing key.
  settings.PatchPublicKey = ReadString(file, root, "patch_public_key");
  if (settings.PatchPublicKey && (settings.PatchPublicKey->size() != 64 || !IsLowerHex(*settings.PatchPublicKey))) {
    Fail(file, "\"patch_public_key\" must be 64 lowercase hex digits (a 32-byte public key)");
  }
  return settings;
}

// Covers the three addresses that IsOffline looks at, so a development build is never offline
// after Resolve. The push, lobby and content platform addresses stay unset.
DeploymentSettings Deployment::DevelopmentDefaults() {
  DeploymentSettings settings;
  settings.GameServerUrl = "https://127.0.0.1/";
  settings.ContentUrl = "https://127.0.0.1/content";
  settings.DiagnosticsUrl = "https://127.0.0.1/";
  return settings;
}

DeploymentSettings Deployment::Resolve(const std::optional<std::filesystem::path>& givenFile,
                                       const std::filesystem::path& dataFolder, bool developmentBuild) {
  DeploymentSettings settings;
  // A given file replaces the stored one entirely: the two are not merged, and a fault in it
  // throws instead of falling back to dataFolder.
  if (givenFile) {
    settings = Load(*givenFile);
  } else if (!dataFolder.empty()) {
    const auto stored = dataFolder / FileName;
    std::error_code error;
    // A failed lookup returns false and counts as no file, but a stored file that exists and is
    // faulty still throws from Load.
    if (std::filesystem::exists(stored, error)) settings = Load(stored);
  }
  if (developmentBuild) {
    const DeploymentSettings defaults = DevelopmentDefaults();
    // Each address is filled on its own: a file with just content_url keeps that one and gets
    // loopback for the other two.
    if (!settings.GameServerUrl) settings.GameServerUrl = defaults.GameServerUrl;
    if (!settings.ContentUrl) settings.ContentUrl = defaults.ContentUrl;
    if (!settings.DiagnosticsUrl) settings.DiagnosticsUrl = defaults.DiagnosticsUrl;
  }
  return settings;
}

}  // namespace VORN::Platform
