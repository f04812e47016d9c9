#pragma once
// The CRC-32 of zip entries (the value zlib's crc32_z gives), quicker over long runs of 'A': a
// recording's snapshot text is mostly 'A', the base64 of zero bytes.

#include <cstddef>
#include <cstdint>

namespace VORN::Engine::Simulation {

// The CRC-32 of `size` bytes at `data` after the CRC-32 `crc` of what came before (0 to start).
std::uint32_t RunCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept;
// The CRC-32 of `count` bytes 'A' after the CRC-32 `crc`, without reading them.
std::uint32_t RunCrc32OfA(std::uint32_t crc, std::size_t count) noexcept;

}  // namespace VORN::Engine::Simulation
