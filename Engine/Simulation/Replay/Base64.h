#pragma once
// Base64 text (standard alphabet, with padding) of bytes: how replays store unit snapshots and
// how relay datagrams carry frame inputs. Decoding is QVBridge::DecodeBase64.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace VORN::Engine::Simulation {

std::string EncodeBase64(std::string_view bytes);
// Appends the text of `size` bytes at `data` to `out`.
void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t size);
// Characters of the text of `size` bytes.
constexpr std::size_t Base64Size(std::size_t size) noexcept { return (size + 2) / 3 * 4; }

}  // namespace VORN::Engine::Simulation
