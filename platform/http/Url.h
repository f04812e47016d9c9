#pragma once
// Absolute http and https addresses as the transports read them, and the rule for where a
// credential (an access token, a platform token) may travel.
//
// The rule is decided on the parsed address, never on how it is spelled: the scheme in any case
// ("HTTP://" is plain http), the host taken after any user part, and a loopback host only when it
// is an address of 127.0.0.0/8 (four decimal parts) or ::1, with no user part in front of it
// ("http://127.0.0.1:1@host/" goes to "host"). A name such as "localhost" is not loopback: the
// resolver decides where it goes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VORN::Platform::Http {

struct Url {
  std::string scheme;                  // "http" or "https", lower-case
  std::optional<std::string> userInfo;  // what stands before "@" in the authority
  std::string host;                     // lower-case; an IPv6 address without its brackets
  std::optional<std::uint16_t> port;
  std::string rest;                     // the path, query and fragment as written ("" or from "/", "?" or "#")
};

// Addresses longer than this are not read.
inline constexpr std::size_t MaxUrlBytes = 8192;

// The address `text`, or none when it is no absolute http or https address with a host: another
// scheme, no "//", an empty host, a port that is not 1 to 65535, a bracketed host that is no IPv6
// address, or any control character, space, backslash or byte outside ASCII anywhere in it.
std::optional<Url> ParseUrl(std::string_view text);

// True for an IPv4 address of 127.0.0.0/8 written as four decimal parts (0 to 255, no leading
// zeros) and for the IPv6 loopback address in any spelling.
bool IsLoopbackAddress(std::string_view host);

// True when a credential may be sent to `url`: https anywhere; plain http to a loopback address
// without a user part, or anywhere in a development build. An address that does not parse never
// carries one.
bool MayCarryCredential(std::string_view url, bool developmentBuild);

// True when `url` is https, or plain http to a loopback address without a user part.
bool IsHttpsOrLoopback(std::string_view url);

}  // namespace VORN::Platform::Http
