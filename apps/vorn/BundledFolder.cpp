/*
 * Finds folders shipped with the program and loads the HUD's language source from one of them. A
 * search starts at the working directory and falls back to the folders above the executable, so a
 * copy found from the working directory wins. A failed load is reported on standard error and
 * returned as false, not thrown.
 */
#include "apps/vorn/BundledFolder.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>

#include "math/Utilities/LocalizationUtil.h"
#include "platform/files/FileRead.h"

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
      // The parent of a root path is the root itself, so without this test the loop would never
      // end.
      if (folder == folder.parent_path()) break;
    }
  }
  return std::nullopt;
}

namespace {

bool ReadBundledLanguageSource() {
  constexpr std::uintmax_t MaxSourceBytes = 16u << 20;
  const std::optional<fs::path> content = FindBundledFolder(fs::path("content") / "shell");
  const fs::path file = content ? *content / "Localization" / "LanguageSource.template" : fs::path();
  std::string text;
  // The test of content comes first, so no read is attempted with the empty path.
  if (!content || !Platform::ReadWholeFile(file, MaxSourceBytes, text).ok()) {
    std::fprintf(stderr, "vorn play: the bundled language source (content/shell/Localization) was not found: the HUD shows its texts' keys\n");
    return false;
  }
  try {
    LocalizationUtil::KeepLanguageSource(std::move(text));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn play: %s cannot be read: %s\n", file.string().c_str(), error.what());
    return false;
  }
  return true;
}

}  // namespace

// The static is initialised on the first call only, so a failure is remembered too: later calls
// return false without reading or reporting again.
bool LoadBundledLanguageSource() {
  // The source is kept across levels: a second level of the same process finds it there.
  static const bool loaded = ReadBundledLanguageSource();
  return loaded;
}

}  // namespace VORN::App
