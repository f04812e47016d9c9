#pragma once
// Fixtures for tests that run against the loopback stand-ins: a scratch folder, a content
// folder of known bytes, and a wait for a web request polled as the main thread would.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/http/WebRequest.h"
#include "platform/servers/LocalServices.h"

namespace VORN::Testing {

// A fresh temporary folder, removed with its contents at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    root_ = std::filesystem::temp_directory_path() / ("vorn_servers_" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::filesystem::path operator/(const std::string& relative) const { return root_ / relative; }
  const std::filesystem::path& Root() const { return root_; }
  void Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path root_;
};

// `size` bytes of every value, the same for the same seed.
inline std::string PatternBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

// Options for the stand-ins with their state and content folders, nothing observed.
inline Platform::Servers::LocalServicesOptions ServicesIn(const std::filesystem::path& state,
                                                          const std::filesystem::path& content) {
  Platform::Servers::LocalServicesOptions options;
  options.stateFolder = state;
  options.contentFolder = content;
  return options;
}

// Polls until the request ends, as a frame loop would; fails the test after `limit`.
inline Platform::Http::WebResponse WaitFor(const std::shared_ptr<Platform::Http::WebRequest>& request,
                                          std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(request->IsDone()) << "the request did not end";
  return request->Response();
}

}  // namespace VORN::Testing
