#include "Engine/Simulation/Replay/Base64.h"

#include <cstdint>

namespace VORN::Engine::Simulation {

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::uint32_t pending = 0;  // bits not yet written, at the low end
  int count = 0;              // how many
  for (const char c : bytes) {
    pending = (pending << 8) | static_cast<std::uint8_t>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kAlphabet[(pending >> count) & 63u];
    }
    pending &= (1u << count) - 1u;
  }
  if (count > 0) out += kAlphabet[(pending << (6 - count)) & 63u];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

}  // namespace VORN::Engine::Simulation
