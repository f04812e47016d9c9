/*
 * Builds length-prefixed frames and cuts them back out of a byte stream. Push appends to m_buffer
 * and then delivers from m_start onwards until what is left is not a whole frame. Both members are
 * brought up to date before each callback, so Buffered is already correct inside it.
 */
#include "Shell/Net/PushPackagePacker.h"

#include <limits>
#include <stdexcept>
#include <utility>

namespace VORN::BrackMoor {

PackagePacker::PackagePacker(ReceiveCallback receiveCallback) : m_receiveCallback(std::move(receiveCallback)) {}

PackagePacker::Bytes PackagePacker::Pack(std::span<const std::uint8_t> data) {
  if (data.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("push frame payload too long");
  const auto length = static_cast<std::uint32_t>(data.size());
  Bytes frame;
  frame.reserve(HeaderSize + data.size());
  // Lowest byte first: a length of 300 (0x12C) is written as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<std::uint8_t>(length >> shift));
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

void PackagePacker::Push(std::span<const std::uint8_t> data) {
  // Delivered bytes are dropped from the front only when they are at least half the buffer, so
  // each byte is moved a bounded number of times however small the pushes are.
  if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
    m_start = 0;
  }
  m_buffer.insert(m_buffer.end(), data.begin(), data.end());
  // Strictly more than the header: the shortest accepted frame has 5 bytes, so a bare length waits
  // for the next push, and even an unacceptable one is acted on only when a fifth byte is there.
  while (Buffered() > HeaderSize) {
    const std::uint8_t* head = m_buffer.data() + m_start;
    const std::uint32_t length = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                                 static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    if (length < 1 || length > MaxLength) {
      // Copied out before Clear, which empties the buffer it comes from.
      Bytes raw(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start), m_buffer.end());
      Clear();
      m_receiveCallback(std::move(raw));
      return;
    }
    // With L = 10 and 9 bytes buffered, 14 are needed; the length stays in place and is read again
    // at the next push.
    if (Buffered() < HeaderSize + length) return;
    // Has to be copied before Clear below, because head points into m_buffer.
    Bytes message(head + HeaderSize, head + HeaderSize + length);
    m_start += HeaderSize + length;
    // Once all is delivered the buffer restarts at 0, which spares the next push the erase at the
    // top.
    if (m_start == m_buffer.size()) Clear();
    m_receiveCallback(std::move(message));
  }
}

void PackagePacker::Clear() noexcept {
  m_buffer.clear();
  m_start = 0;
}

PackagePacker::Bytes PackagePacker::Combine(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  Bytes combined;
  combined.reserve(a.size() + b.size());
  combined.insert(combined.end(), a.begin(), a.end());
  combined.insert(combined.end(), b.begin(), b.end());
  return combined;
}

std::int32_t PackagePacker::ToInt(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) noexcept {
  // Widened to unsigned before shifting, so a high byte of 0x80 or more never shifts into the sign
  // of an int. Four bytes of 0xFF give -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(b1) | static_cast<std::uint32_t>(b2) << 8 |
                                   static_cast<std::uint32_t>(b3) << 16 | static_cast<std::uint32_t>(b4) << 24);
}

}  // namespace VORN::BrackMoor
