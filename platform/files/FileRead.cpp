#include "platform/files/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace VORN::Platform {
namespace {

// Closes the descriptor when the read ends, whichever way.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

FileReadResult ReadWholeFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& contents) {
  contents.clear();
  // Opened without blocking so that a named pipe or a device put in the file's place is refused
  // below instead of waiting for a writer; what is checked is the file that was opened.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {FileReadError::NotARegularFile, {}};
    return {FileReadError::CannotOpen, std::generic_category().message(errno)};
  }
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return {FileReadError::SizeUnknown, std::generic_category().message(errno)};
  if (!S_ISREG(status.st_mode)) return {FileReadError::NotARegularFile, {}};
  if (status.st_size < 0) return {FileReadError::SizeUnknown, {}};
  if (static_cast<std::uintmax_t>(status.st_size) > limit) return {FileReadError::TooLarge, {}};

  // The size is only what the file held when asked: it may grow while it is read, and some
  // files (under /proc) report none at all. So the read itself stops one byte past the limit.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const std::uintmax_t left = limit - bytes.size();  // bytes.size() <= limit here
    const std::size_t want = left < sizeof buffer ? static_cast<std::size_t>(left) + 1 : sizeof buffer;
    const ssize_t got = ::read(file.Get(), buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {FileReadError::ReadFailed, std::generic_category().message(errno)};
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > limit) return {FileReadError::TooLarge, {}};
  }
  contents = std::move(bytes);
  return {};
}

}  // namespace VORN::Platform
