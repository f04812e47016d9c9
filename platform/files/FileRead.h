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
};

struct FileReadResult {
  FileReadError error = FileReadError::None;
  std::string detail;  // the file system's message where it gave one

  bool ok() const { return error == FileReadError::None; }
};

// Reads the whole file at `path` into `contents` when it is a regular file of at most `limit`
// bytes (symbolic links are followed). On failure `contents` is left empty.
FileReadResult ReadWholeFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& contents);

}  // namespace VORN::Platform
