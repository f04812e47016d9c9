#include "apps/vorn/BundledFolder.h"

#include <system_error>

namespace VORN::App {

namespace fs = std::filesystem;

std::optional<fs::path> FindBundledFolder(const fs::path& relative) {
  std::error_code error;
  for (fs::path folder = fs::current_path(error); !error && !folder.empty(); folder = folder.parent_path()) {
    if (fs::is_directory(folder / relative, error)) return folder / relative;
    if (folder == folder.parent_path()) break;
  }
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    for (fs::path folder = program.parent_path(); !folder.empty(); folder = folder.parent_path()) {
      if (fs::is_directory(folder / relative, error)) return folder / relative;
      if (folder == folder.parent_path()) break;
    }
  }
  return std::nullopt;
}

}  // namespace VORN::App
