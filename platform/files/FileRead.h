#pragma once
// Reading a whole file that may come from outside, with a bound on its size so that a huge or
// endless file is refused: before reading when its size says so, and during the read when it
// grows or reports no size, so that no more than the bound and one byte is ever held.

#include <cstdint>
#include <filesystem>
#include <string>

namespace VORN::Platform {

enum class FileReadError {
  None,
  NotARegularFile,  // missing, a folder, or something else that is not a plain file
  SizeUnknown,      // the file system could not tell the size (detail: its message)
  TooLarge,         // more bytes than the caller allows
  CannotOpen,       // no permission or another refusal to open (detail: the system's message)
  ReadFailed,       // the read stopped part way (detail: the system's message)
  Link,             // the file, or a folder on the way to it below its root, is a symbolic link
  OutsideRoot,      // the name is absolute or climbs out of its root ("..")
};

struct FileReadResult {
  FileReadError error = FileReadError::None;
  std::string detail;  // the file system's message where it gave one

  bool ok() const { return error == FileReadError::None; }
};

// Reads the whole file at `path` into `contents` when it is a regular file of at most `limit`
// bytes (symbolic links are followed). On failure `contents` is left empty.
FileReadResult ReadWholeFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& contents);

// The same for the file `relative` below the folder `root`, which is how every file that a level,
// a package or a patch brings is read: no symbolic link is followed below `root` (each folder on
// the way and the file itself are opened without following one, so a link cannot point the read
// out of the root, nor be swapped in between a check and the open); `root` itself is followed, as
// the user named it. `relative` must stay below `root`: not absolute, no ".." part ("." and empty
// parts are skipped).
FileReadResult ReadWholeFileBelow(const std::filesystem::path& root, const std::filesystem::path& relative,
                                  std::uintmax_t limit, std::string& contents);

// A short text for a failed read: "a symbolic link", "larger than the bound", ... with the
// system's detail where it gave one.
std::string DescribeFileReadError(const FileReadResult& result);

}  // namespace VORN::Platform
