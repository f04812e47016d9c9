#pragma once
// PackagePacker: the frame format of the push channel and the cutter that takes frames out of a
// byte stream.
//
// A frame is a payload length L as an unsigned 32-bit little-endian number, then L payload
// bytes. Pack frames any length. Push accepts L from 1 to MaxLength: any other length hands
// every byte buffered so far, the length included, to the callback as one message and starts
// afresh with the next bytes pushed. Partial frames stay buffered between pushes.
//
// The cutter keeps one buffer that grows as bytes arrive and is consumed from the front, so
// pushing a frame a byte at a time costs no more copying than pushing it whole. Not
// thread-safe: one thread pushes at a time (the network service serialises its pushes).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace VORN::BrackMoor {

class PackagePacker {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Called with each delivered message, in stream order, on the pushing thread. It must not
  // push into or clear the cutter that calls it.
  using ReceiveCallback = std::function<void(Bytes message)>;

  static constexpr std::size_t HeaderSize = 4;
  static constexpr std::uint32_t MaxLength = 4096;

  explicit PackagePacker(ReceiveCallback receiveCallback);

  // The frame of `data`: its length (little-endian) and its bytes. Throws std::length_error for
  // data longer than a 32-bit length can say.
  static Bytes Pack(std::span<const std::uint8_t> data);
  // Appends received bytes and delivers every frame they complete.
  void Push(std::span<const std::uint8_t> data);
  // Forgets the bytes buffered (a new connection starts a new stream).
  void Clear() noexcept;
  // Bytes received and not yet delivered.
  std::size_t Buffered() const noexcept { return m_buffer.size() - m_start; }

  // a's bytes followed by b's.
  static Bytes Combine(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
  // The 32-bit number whose bytes, lowest first, are b1 to b4.
  static std::int32_t ToInt(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4) noexcept;

 private:
  ReceiveCallback m_receiveCallback;
  Bytes m_buffer;           // received bytes; those before m_start are delivered
  std::size_t m_start = 0;  // the first byte not yet delivered
};

}  // namespace VORN::BrackMoor
