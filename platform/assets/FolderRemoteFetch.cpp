/*
 * Answers fetch requests from files on disk and plays out the configured faults. Get does all the
 * file work at once: it maps the URL to a path, reads the file, applies tampering and extra bytes,
 * then cuts off the part before the start offset. The resulting body or failure goes into a
 * FolderRequest, which holds its own copy and hands out a slice at each Poll until it succeeds,
 * fails or is cancelled. Faults are looked up when Get runs, so later changes to them don't reach
 * a request already started.
 */
#include "platform/assets/FolderRemoteFetch.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/files/FileRead.h"

namespace VORN::Platform {
namespace {

class FolderRequest : public RemoteFetchRequest {
 public:
  // A bytesPerPoll of 0 is raised to 1, since otherwise a body with bytes in it would never
  // advance. A non-empty failure makes the request start out as Failed, so Poll never delivers
  // anything.
  FolderRequest(std::string body, std::uint64_t offset, std::uint64_t cutAfter, bool stall, std::uint64_t maxBytes,
                std::uint64_t bytesPerPoll, std::string failure)
      : m_all(std::move(body)), m_offset(offset), m_cutAfter(cutAfter), m_stall(stall), m_maxBytes(maxBytes),
        m_bytesPerPoll(std::max<std::uint64_t>(bytesPerPoll, 1)), m_error(std::move(failure)) {
    if (!m_error.empty()) m_status = RemoteFetchStatus::Failed;
  }

  RemoteFetchStatus Poll() override {
    if (m_status != RemoteFetchStatus::Running) return m_status;
    const std::uint64_t limit = std::min<std::uint64_t>(m_all.size(), m_cutAfter);
    const std::uint64_t step = std::min<std::uint64_t>(m_bytesPerPoll, limit - m_body.size());
    // The body is filled exactly up to the maximum before failing. With 10 bytes, 5 per poll and a
    // maximum of 8, the first poll gives 5, and the second adds 3 and fails with 8 received.
    if (m_body.size() + step > m_maxBytes) {
      m_body.append(m_all, m_body.size(), m_maxBytes - m_body.size());
      m_received = m_body.size();
      return Fail("the body is larger than " + std::to_string(m_maxBytes) + " bytes");
    }
    m_body.append(m_all, m_body.size(), step);
    m_received = m_body.size();
    if (m_body.size() < limit) return m_status;
    // Tested before the cut, so a request that both stalls and is cut keeps running until it is
    // cancelled.
    if (m_stall) return m_status;
    if (m_body.size() < m_all.size()) return Fail("the connection was cut");
    m_status = RemoteFetchStatus::Succeeded;
    return m_status;
  }
  std::uint64_t ReceivedBytes() const override { return m_received; }
  std::uint64_t BodyOffset() const override { return m_offset; }
  std::string TakeBody() override { return std::exchange(m_body, {}); }
  std::string Error() const override { return m_error; }
  void Cancel() override {
    if (m_status == RemoteFetchStatus::Running) Fail("cancelled");
  }

 private:
  RemoteFetchStatus Fail(std::string error) {
    m_error = std::move(error);
    m_status = RemoteFetchStatus::Failed;
    return m_status;
  }

  std::string m_all;
  std::string m_body;
  std::uint64_t m_received = 0;
  std::uint64_t m_offset;
  std::uint64_t m_cutAfter;
  bool m_stall;
  std::uint64_t m_maxBytes;
  std::uint64_t m_bytesPerPoll;
  RemoteFetchStatus m_status = RemoteFetchStatus::Running;
  std::string m_error;
};

// Undoes percent-encoding; nothing when an escape is malformed.
std::optional<std::string> DecodePath(std::string_view encoded) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      out.push_back(encoded[i]);
      continue;
    }
    // Both digits must exist: "%41" decodes to "A", while "%4" at the end is malformed.
    if (i + 2 >= encoded.size()) return std::nullopt;
    const int high = digit(encoded[i + 1]);
    const int low = digit(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

}  // namespace

FolderRemoteFetch::FolderRemoteFetch(std::filesystem::path folder, std::string baseUrl)
    : m_folder(std::move(folder)), m_baseUrl(std::move(baseUrl)) {}

std::unique_ptr<RemoteFetchRequest> FolderRemoteFetch::Get(const std::string& url, std::uint64_t startOffset,
                                                           std::uint64_t maxBytes) {
  // Recorded before any check, so requests that fail are listed too.
  m_started.push_back({url, startOffset});
  const std::string prefix = m_baseUrl + "/";
  std::string contents;
  std::string failure;
  std::string relative;
  if (url.compare(0, prefix.size(), prefix) != 0) {
    failure = "HTTP 404";
  } else {
    const std::optional<std::string> decoded = DecodePath(std::string_view(url).substr(prefix.size()));
    if (decoded) relative = *decoded;
    if (!decoded || !ReadWholeFile(m_folder / relative, UINT64_MAX, contents).ok()) failure = "HTTP 404";
  }
  Fault* fault = nullptr;
  if (auto found = Faults.find(relative); found != Faults.end()) fault = &found->second;
  // The order matters: the file's own last byte is flipped before the extra bytes go on, and the
  // start offset below then counts over both.
  if (fault && fault->Tamper && !contents.empty()) contents.back() = static_cast<char>(~contents.back());
  if (fault) contents += fault->Extra;
  std::uint64_t offset = 0;
  if (failure.empty() && startOffset > 0 && !IgnoreStartOffset) {
    // An offset equal to the length fails as well, because no byte is left to send.
    if (startOffset >= contents.size()) {
      failure = "HTTP 416";
    } else {
      offset = startOffset;
      contents.erase(0, startOffset);
    }
  }
  std::uint64_t cutAfter = UINT64_MAX;
  // Each request for the file uses up one cut, even one that has already failed. The cut counts
  // bytes after the start offset, and a body no longer than CutAfterBytes still succeeds.
  if (fault && fault->CutTimes > 0) {
    --fault->CutTimes;
    cutAfter = fault->CutAfterBytes;
  }
  return std::make_unique<FolderRequest>(std::move(contents), offset, cutAfter, fault && fault->Stall, maxBytes,
                                         BytesPerPoll, std::move(failure));
}

}  // namespace VORN::Platform
