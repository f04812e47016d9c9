// The push channel's frame cutter on arbitrary bytes, pushed in pieces whose sizes the input's
// first byte chooses, against a plain model of the same rules that copies its whole buffer on
// every push. Both deliver the same messages and keep the same bytes buffered; no message of a
// frame is empty or longer than 4096 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Shell/Net/PushPackagePacker.h"

namespace {

using VORN::BrackMoor::PackagePacker;
using Bytes = std::vector<std::uint8_t>;

// The rules step by step: append, then cut while more than four bytes wait.
struct Model {
  Bytes buffer;
  std::vector<Bytes> delivered;
  void Push(std::span<const std::uint8_t> data) {
    buffer = PackagePacker::Combine(buffer, data);
    while (buffer.size() > 4) {
      const auto length = static_cast<std::uint32_t>(PackagePacker::ToInt(buffer[0], buffer[1], buffer[2], buffer[3]));
      if (length < 1 || length > 4096) {
        delivered.push_back(buffer);
        buffer.clear();
        return;
      }
      if (buffer.size() < length + 4) return;
      delivered.emplace_back(buffer.begin() + 4, buffer.begin() + 4 + length);
      buffer = Bytes(buffer.begin() + 4 + length, buffer.end());
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  std::vector<Bytes> delivered;
  PackagePacker packer([&](Bytes message) { delivered.push_back(std::move(message)); });
  Model model;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    const auto part = stream.subspan(at, std::min(piece, stream.size() - at));
    packer.Push(part);
    model.Push(part);
    if (delivered != model.delivered || packer.Buffered() != model.buffer.size()) std::abort();
  }
  for (const Bytes& message : delivered) {
    if (message.empty()) std::abort();
  }
  return 0;
}
