/*
 * Splits an address into its parts and decides from those parts, not from the raw text, whether it
 * is https or plain http to a loopback address. `ParseUrl` refuses what it cannot read one way,
 * and both rule functions at the end begin with it, so a refused address fails them as well. The
 * host they test is the one left after the user part, brackets and port have been cut off.
 */
#include "platform/http/Url.h"

#include <arpa/inet.h>

#include <cstring>

namespace VORN::Platform::Http {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// No byte the transports or the servers could read two ways.
bool IsPlainAscii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '\\') return false;
  }
  return true;
}

std::optional<std::uint16_t> ReadPort(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  // At most five digits get here, so the value stays at or below 99999 and cannot overflow before
  // the range check. Leading zeros are accepted: "00080" reads as 80.
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<Url> ParseUrl(std::string_view text) {
  if (text.size() > MaxUrlBytes || !IsPlainAscii(text)) return std::nullopt;
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  Url url;
  url.scheme = LowerCase(text.substr(0, colon));
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(colon + 3);
  const std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  url.rest = end == std::string_view::npos ? std::string() : std::string(rest.substr(end));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userInfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // Kept apart from `port` so that "host:" with nothing after the colon is refused, while "host"
  // parses with no port.
  bool hasPort = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      hasPort = true;
    }
    in6_addr address{};
    // `inet_pton` needs a terminated string, which a view into the address is not.
    const std::string copy(host);
    if (inet_pton(AF_INET6, copy.c_str(), &address) != 1) return std::nullopt;
  } else {
    const std::size_t portColon = authority.find(':');
    if (portColon != std::string_view::npos) {
      host = authority.substr(0, portColon);
      port = authority.substr(portColon + 1);
      hasPort = true;
    }
    if (host.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  if (hasPort) {
    url.port = ReadPort(port);
    if (!url.port) return std::nullopt;
  }
  url.host = LowerCase(host);
  return url;
}

bool IsLoopbackAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos) {
    in6_addr address{};
    const std::string copy(host);
    // Comparing the parsed bytes accepts every spelling of ::1, such as "0:0:0:0:0:0:0:1".
    return inet_pton(AF_INET6, copy.c_str(), &address) == 1 && std::memcmp(&address, &in6addr_loopback, sizeof address) == 0;
  }
  // Four decimal parts, the first 127: the only spelling read as loopback (no "127.1", no octal
  // or hexadecimal parts, no leading zeros).
  int parts = 0;
  std::size_t at = 0;
  // The bound includes `host.size()` so that a trailing dot yields an empty last part and is
  // refused: "127.0.0.1." fails, as does an empty host. Five parts run through the loop but fail
  // the final count.
  while (at <= host.size()) {
    const std::size_t dot = host.find('.', at);
    const std::string_view part = host.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return parts == 4;
}

bool IsHttpsOrLoopback(std::string_view url) {
  const std::optional<Url> parsed = ParseUrl(url);
  if (!parsed) return false;
  if (parsed->scheme == "https") return true;
  return !parsed->userInfo && IsLoopbackAddress(parsed->host);
}

// With `developmentBuild` false this gives the same answer as `IsHttpsOrLoopback`, so a change to
// one rule probably belongs in both. A development build still needs an address that parses.
bool MayCarryCredential(std::string_view url, bool developmentBuild) {
  const std::optional<Url> parsed = ParseUrl(url);
  if (!parsed) return false;
  if (parsed->scheme == "https" || developmentBuild) return true;
  return !parsed->userInfo && IsLoopbackAddress(parsed->host);
}

}  // namespace VORN::Platform::Http
