#pragma once
// A RemoteFetch that serves the files of a folder under a base URL, for tests and local runs,
// with the faults a real network shows on demand: a body cut after some bytes, a tampered byte,
// a request that never ends, bytes beyond the file's end, a server that ignores the start offset.
// Missing files fail with "HTTP 404". Bodies arrive BytesPerPoll bytes at each Poll.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/RemoteFetch.h"

namespace VORN::Platform {

class FolderRemoteFetch : public RemoteFetch {
 public:
  struct Started {
    std::string Url;
    std::uint64_t StartOffset = 0;
  };
  // Faults of one file, by its path below the folder.
  struct Fault {
    std::uint64_t CutAfterBytes = 0;  // when CutTimes > 0: fail after this many body bytes
    int CutTimes = 0;                 // how many of the next requests are cut
    bool Tamper = false;              // flip the bits of the file's last byte
    bool Stall = false;               // never finish
    std::string Extra = {};           // sent after the file's bytes
  };

  FolderRemoteFetch(std::filesystem::path folder, std::string baseUrl);

  std::unique_ptr<RemoteFetchRequest> Get(const std::string& url, std::uint64_t startOffset,
                                          std::uint64_t maxBytes) override;

  std::uint64_t BytesPerPoll = UINT64_MAX;
  bool IgnoreStartOffset = false;
  std::map<std::string, Fault> Faults;

  const std::vector<Started>& StartedRequests() const noexcept { return m_started; }

 private:
  std::filesystem::path m_folder;
  std::string m_baseUrl;
  std::vector<Started> m_started;
};

}  // namespace VORN::Platform
