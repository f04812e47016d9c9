/*
 * Edits go through one template that parses a whole file, applies the callback and writes the
 * result over the original; a level copy is made on construction, edited by file name and removed
 * on destruction.
 */
#include "tests/LevelCopy.h"

#include <fstream>
#include <system_error>

#include <unistd.h>

#include <nlohmann/json.hpp>

namespace VORN::Testing {

namespace {

template <class Json>
void EditFile(const std::filesystem::path& file, const std::function<void(Json&)>& edit) {
  std::ifstream in(file);
  Json json = Json::parse(in);
  in.close();
  edit(json);
  // Opening for output truncates the file, so this comes last: an exception from parsing or from
  // edit leaves the old content in place.
  std::ofstream(file) << json.dump(2);
}

}  // namespace

void EditJsonFile(const std::filesystem::path& file, const std::function<void(nlohmann::json&)>& edit) {
  EditFile(file, edit);
}

void EditOrderedJsonFile(const std::filesystem::path& file, const std::function<void(nlohmann::ordered_json&)>& edit) {
  EditFile(file, edit);
}

SampleLevelCopy::SampleLevelCopy(const std::string& name)
    : folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
  std::filesystem::remove_all(folder);
  std::filesystem::copy(std::filesystem::path(VORN_SAMPLE_LEVELS) / "sample", folder,
                        std::filesystem::copy_options::recursive);
}

SampleLevelCopy::~SampleLevelCopy() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(folder, ignored);
}

void SampleLevelCopy::Edit(const std::string& file, const std::function<void(nlohmann::json&)>& edit) const {
  EditJsonFile(folder / file, edit);
}

}  // namespace VORN::Testing
