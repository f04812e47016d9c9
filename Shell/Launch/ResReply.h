#pragma once
// The game server's content-location request ("res"): its body and the reader of its reply.
// The reply comes from the network, so the reader takes any bytes: an unreadable body counts as
// an empty message, which names no content location.

#include <cstdint>
#include <string>
#include <string_view>

namespace VORN::BrackMoor {

inline constexpr std::string_view ResContentType = "application/x-protobuf";
// The most a reply may hold: it names one address.
inline constexpr std::uint64_t MaxResReplyBytes = 64u << 10;

// The wire form of the request naming the app's version and the running platform.
std::string ResRequestBody(std::string_view clientVersion, std::string_view platform);
// The reply's content location; empty when it names none or cannot be read.
std::string ReadResDownloadUrl(std::string_view body);
// True when `url` is an http or https address the content may come from (Platform::Http::ParseUrl
// reads it: no control characters, spaces or bytes outside ASCII).
bool IsUsableContentUrl(std::string_view url);

}  // namespace VORN::BrackMoor
