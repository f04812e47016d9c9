// The keep-alive connection's response parser on arbitrary bytes. The first byte picks the
// chunk sizes; the rest is the stream. However the stream is cut, the parser delivers the same
// responses in the same order and fails (or not) at the same point with the same message; a
// body never exceeds the length bound, and a failed parser starts over after a reset.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Shell/Net/HttpResponseParser.h"

namespace {

using VORN::BrackMoor::NetworkHelper::HttpResponseParser;

struct Outcome {
  std::vector<std::pair<int, std::string>> delivered;
  bool failed = false;
  std::string message;
};

// Refuses the response after `acceptCount` accepted ones, as a connection with that many
// requests waiting does.
Outcome Run(std::string_view stream, std::size_t step, std::size_t acceptCount) {
  Outcome outcome;
  HttpResponseParser parser([&](int status, std::string body) -> std::optional<std::string> {
    if (body.size() > static_cast<std::size_t>(HttpResponseParser::MaxContentLength)) std::abort();
    if (outcome.delivered.size() == acceptCount) return std::string("received data without requests");
    outcome.delivered.emplace_back(status, std::move(body));
    return std::nullopt;
  });
  for (std::size_t at = 0; at < stream.size() && !outcome.failed; at += step) {
    if (!parser.Push(stream.substr(at, step))) {
      outcome.failed = true;
      outcome.message = parser.ErrorMessage();
      if (outcome.message.empty()) std::abort();
    }
  }
  parser.Reset();
  if (parser.ReceivedBytes() != 0 || !parser.ErrorMessage().empty()) std::abort();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + (data[0] & 0x3F);
  const std::size_t acceptCount = data[0] >> 6 == 3 ? 1 : 1000;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const Outcome whole = Run(stream, stream.size() + 1, acceptCount);
  const Outcome cut = Run(stream, step, acceptCount);
  if (whole.delivered != cut.delivered || whole.failed != cut.failed || whole.message != cut.message) std::abort();
  return 0;
}
