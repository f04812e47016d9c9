#include "platform/files/FileRead.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace VORN::Platform {

FileReadResult ReadWholeFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& contents) {
  contents.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {FileReadError::NotARegularFile, {}};
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return {FileReadError::SizeUnknown, ec.message()};
  if (size > limit) return {FileReadError::TooLarge, {}};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {FileReadError::CannotOpen, {}};
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    contents.clear();
    return {FileReadError::ReadFailed, {}};
  }
  return {};
}

}  // namespace VORN::Platform
