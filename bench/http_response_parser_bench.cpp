// The keep-alive connection's response parser on 256 pipelined answers (a few headers each,
// bodies of 0 to 4 KiB) arriving in chunks of random sizes from 1 byte to 8 KiB, against memchr
// looking for CR over the same chunks. Goal: within 8x of memchr.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Shell/Net/HttpResponseParser.h"

namespace {

using VORN::BrackMoor::NetworkHelper::HttpResponseParser;

// The fixed seed gives both benchmarks the same responses and the same cuts, so their byte rates
// compare directly.
std::vector<std::string> Chunks() {
  std::mt19937 random(62);
  std::string stream;
  for (int i = 0; i < 256; ++i) {
    // The range includes 0, so a response may end at its blank line with no body bytes after it.
    const std::string body(std::uniform_int_distribution<std::size_t>(0, 4096)(random), 'p');
    stream += "HTTP/1.1 200 OK\r\nServer: stand-in\r\nContent-Type: application/x-protobuf\r\n"
              "Date: Thu, 31 Dec 2026 00:00:00 GMT\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nKeep-Alive: timeout=5, max=100\r\n\r\n" + body;
  }
  std::vector<std::string> chunks;
  std::uniform_int_distribution<std::size_t> size(1, 8192);
  for (std::size_t at = 0; at < stream.size();) {
    // Cuts ignore message borders, so a header line, a CR LF pair or a body can be split between
    // chunks. The draw is at least 1, so the loop advances, and the minimum trims the last chunk
    // to what is left.
    const std::size_t n = std::min(size(random), stream.size() - at);
    chunks.push_back(stream.substr(at, n));
    at += n;
  }
  return chunks;
}

std::int64_t TotalBytes(const std::vector<std::string>& chunks) {
  std::int64_t total = 0;
  for (const std::string& chunk : chunks) total += static_cast<std::int64_t>(chunk.size());
  return total;
}

void BM_ResponseParser(benchmark::State& state) {
  const std::vector<std::string> chunks = Chunks();
  std::size_t delivered = 0;
  // One parser serves all iterations: the stream ends with a complete response, so the next pass
  // starts on a status line.
  HttpResponseParser parser([&](int, std::string body) -> std::optional<std::string> {
    // The extra 1 makes an empty body count too.
    delivered += body.size() + 1;
    return std::nullopt;
  });
  for (auto _ : state) {
    for (const std::string& chunk : chunks) {
      if (!parser.Push(chunk)) state.SkipWithError("the parser refused the stream");
    }
    benchmark::DoNotOptimize(delivered);
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(chunks));
}
BENCHMARK(BM_ResponseParser);

void BM_MemchrOverTheSameChunks(benchmark::State& state) {
  const std::vector<std::string> chunks = Chunks();
  std::size_t found = 0;
  for (auto _ : state) {
    for (const std::string& chunk : chunks) {
      const char* at = chunk.data();
      const char* end = at + chunk.size();
      // Bodies hold only 'p', so the hits are the 7 CRs of each header block, 1792 per pass. After
      // a CR in a chunk's last byte the length is 0 and the search ends.
      while (const void* cr = std::memchr(at, '\r', static_cast<std::size_t>(end - at))) {
        ++found;
        at = static_cast<const char*>(cr) + 1;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(chunks));
}
BENCHMARK(BM_MemchrOverTheSameChunks);

}  // namespace

BENCHMARK_MAIN();
