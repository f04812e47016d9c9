// The arcade map link reader and the token mask on arbitrary command-line text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Shell/Launch/ArcadeLink.h"
#include "platform/log/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    VORN::Platform::Log::SetEnabled(false);
    return true;
  }();
  (void)quiet;
  const std::string argument = std::string(VORN::BrackMoor::ArcadeLinkScheme) +
                               std::string(reinterpret_cast<const char*>(data), size);
  const auto link = VORN::BrackMoor::ParseArcadeLink(argument);
  (void)link;
  const std::string masked = VORN::BrackMoor::MaskArcadeToken(argument);
  // Every token key in the masked text is followed by the mask.
  for (std::size_t at = 0; (at = masked.find("token=", at)) != std::string::npos; at += 6) {
    if (at > 0 && (masked[at - 1] == '?' || masked[at - 1] == '&') && masked.compare(at + 6, 3, "***") != 0) std::abort();
  }
  (void)VORN::BrackMoor::FirstArcadeLink({argument, argument});
  return 0;
}
