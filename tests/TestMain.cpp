// The main of every test program: each process saves its settings, replays and other persistent
// files in an empty folder of its own, so that tests running side by side (ctest runs one process
// per test, many at once) never read what another one wrote, nor what the machine's user saved.
// The folder is named to the programs the test starts too (through VORN_DATA_DIR) and removed at
// the end. A test that wants a folder of its own still sets one; a run that names a folder in
// VORN_DATA_DIR keeps it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

int main(int argc, char** argv) {
  std::string folder;
  if (const char* given = std::getenv("VORN_DATA_DIR"); given == nullptr || *given == '\0') {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = ".";
    std::string pattern = (base / "vorn-test-data-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("cannot make the test's data folder");
      return 2;
    }
    folder = pattern;
    setenv("VORN_DATA_DIR", folder.c_str(), 1);
  }
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  return result;
}
