#include "platform/files/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  int Get() const { return m_fd; }

 private:
  int m_fd;
};

// Reads the whole of the opened `file`, checked to be a regular file of at most `limit` bytes.
FileReadResult ReadOpened(int file, std::uintmax_t limit, std::string& contents) {
  struct stat status {};
  if (::fstat(file, &status) != 0) return {FileReadError::SizeUnknown, std::generic_category().message(errno)};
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
    const ssize_t got = ::read(file, buffer, want);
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

FileReadResult OpenFailure(int error) {
  if (error == ENOENT || error == ENOTDIR) return {FileReadError::NotARegularFile, {}};
  return {FileReadError::CannotOpen, std::generic_category().message(error)};
}

// Opened without blocking so that a named pipe or a device put in the file's place is refused
// by ReadOpened instead of waiting for a writer; what is checked is the file that was opened.
constexpr int FileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

}  // namespace

FileReadResult ReadWholeFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& contents) {
  contents.clear();
  const FileDescriptor file(::open(path.c_str(), FileFlags));
  if (file.Get() < 0) return OpenFailure(errno);
  return ReadOpened(file.Get(), limit, contents);
}

FileReadResult ReadWholeFileBelow(const std::filesystem::path& root, const std::filesystem::path& relative,
                                  std::uintmax_t limit, std::string& contents) {
  contents.clear();
  if (relative.is_absolute() || relative.has_root_name()) return {FileReadError::OutsideRoot, {}};
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == "..") return {FileReadError::OutsideRoot, {}};
    parts.push_back(name);
  }
  if (parts.empty()) return {FileReadError::NotARegularFile, {}};
  FileDescriptor folder(::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY));
  if (folder.Get() < 0) return OpenFailure(errno);
  // Each folder on the way, then the file, opened relative to the one before it without
  // following a link: a link there fails with ELOOP (or ENOTDIR for a link to a file where a
  // folder is asked for, told apart by looking at the entry itself).
  const auto failure = [](int dir, const std::string& name, int error) -> FileReadResult {
    struct stat entry {};
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(entry.st_mode)) {
      return {FileReadError::Link, {}};
    }
    return OpenFailure(error);
  };
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(folder.Get(), parts[i].c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW);
    if (next < 0) return failure(folder.Get(), parts[i], errno);
    folder = FileDescriptor(next);
  }
  const FileDescriptor file(::openat(folder.Get(), parts.back().c_str(), FileFlags | O_NOFOLLOW));
  if (file.Get() < 0) return failure(folder.Get(), parts.back(), errno);
  return ReadOpened(file.Get(), limit, contents);
}

std::string DescribeFileReadError(const FileReadResult& result) {
  const auto with = [&result](std::string text) { return result.detail.empty() ? text : text + ": " + result.detail; };
  switch (result.error) {
    case FileReadError::None: return "read";
    case FileReadError::NotARegularFile: return "not a regular file";
    case FileReadError::SizeUnknown: return with("its size is unknown");
    case FileReadError::TooLarge: return "larger than the bound";
    case FileReadError::CannotOpen: return with("cannot open the file");
    case FileReadError::ReadFailed: return with("reading failed");
    case FileReadError::Link: return "a symbolic link, which is not followed";
    case FileReadError::OutsideRoot: return "the name leaves its folder";
  }
  return "unknown failure";
}

}  // namespace VORN::Platform
