// The RPC client's reading of a server's reply on arbitrary bytes: the body as `RpcResponse`,
// then its payload gunzipped under a bound. It either yields the inflated bytes, never more than
// the bound, or raises the stream error; and a reply the server would build from those bytes
// reads back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Shell/Net/RpcClient.h"
#include "vorn/server/rpc.pb.h"

namespace {
constexpr std::size_t kBound = std::size_t{1} << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string reply;
  try {
    reply = VORN::BrackMoor::Rpc::UnpackReply(body, kBound);
  } catch (const VORN::Platform::Codec::StreamError&) {
    return 0;
  }
  if (reply.size() > kBound) std::abort();
  vorn::server::proto::RpcResponse again;
  again.set_payload(VORN::Platform::Codec::Gzip(reply));
  if (VORN::BrackMoor::Rpc::UnpackReply(again.SerializeAsString(), kBound) != reply) std::abort();
  return 0;
}
