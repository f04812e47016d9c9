#pragma once
// The transport under remote content: GET requests polled once per frame, never blocking.
//
// A request starts at once and runs until it succeeds, fails or is cancelled. While it runs,
// ReceivedBytes counts the body bytes that have arrived so far. Once over, TakeBody hands over
// the body bytes received (all of them on success, the part that arrived before the failure on a
// failure), counted from BodyOffset: the start offset asked for when the server honoured it
// (answer 206), or 0 when it sent the whole file instead. A request whose body would pass
// `maxBytes` fails without keeping more than `maxBytes` bytes.

#include <cstdint>
#include <memory>
#include <string>

namespace VORN::Platform {

enum class RemoteFetchStatus { Running, Succeeded, Failed };

class RemoteFetchRequest {
 public:
  virtual ~RemoteFetchRequest() = default;

  // Advances the request and tells where it stands.
  virtual RemoteFetchStatus Poll() = 0;
  virtual std::uint64_t ReceivedBytes() const = 0;
  virtual std::uint64_t BodyOffset() const = 0;
  virtual std::string TakeBody() = 0;
  // Why a failed request failed (a network error or "HTTP <status>"); never a body or a key.
  virtual std::string Error() const = 0;
  // Stops a running request; it then counts as failed. Safe to call at any time.
  virtual void Cancel() = 0;
};

class RemoteFetch {
 public:
  virtual ~RemoteFetch() = default;
  // Starts a GET of `url`, asking for the bytes from `startOffset` on when it is not 0.
  virtual std::unique_ptr<RemoteFetchRequest> Get(const std::string& url, std::uint64_t startOffset,
                                                  std::uint64_t maxBytes) = 0;
};

}  // namespace VORN::Platform
