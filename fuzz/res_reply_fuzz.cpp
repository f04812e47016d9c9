// The game server's content-location reply: any bytes give a content location or none, never a
// crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Shell/Launch/ResReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const std::string url = VORN::BrackMoor::ReadResDownloadUrl(body);
  if (url.size() > size) __builtin_trap();  // a location longer than the reply came from nowhere
  return 0;
}
