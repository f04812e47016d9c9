#include "Engine/Simulation/Replay/Base64.h"

namespace VORN::Engine::Simulation {

void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t start = out.size();
  out.resize(start + Base64Size(size));
  char* text = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    text[0] = kAlphabet[v >> 18];
    text[1] = kAlphabet[(v >> 12) & 63];
    text[2] = kAlphabet[(v >> 6) & 63];
    text[3] = kAlphabet[v & 63];
    text += 4;
  }
  if (i < size) {
    const bool two = i + 1 < size;
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (two ? std::uint32_t{data[i + 1]} << 8 : 0u);
    text[0] = kAlphabet[v >> 18];
    text[1] = kAlphabet[(v >> 12) & 63];
    text[2] = two ? kAlphabet[(v >> 6) & 63] : '=';
    text[3] = '=';
  }
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  AppendBase64(out, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return out;
}

}  // namespace VORN::Engine::Simulation
