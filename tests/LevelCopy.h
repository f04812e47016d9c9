#pragma once
// Copies of the sample level that a test changes through the JSON of its files, and the JSON edit
// of one file. Compiled once (LevelCopy.cpp, the vorn_level_copy library): a test that includes
// this parses only the JSON library's declarations for it; its own edits include the library.

#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace VORN::Testing {

// Reads the JSON file `file`, lets `edit` change it and writes it back, indented by two spaces.
// The plain form writes object members sorted by name; the ordered form keeps the file's order.
void EditJsonFile(const std::filesystem::path& file, const std::function<void(nlohmann::json&)>& edit);
void EditOrderedJsonFile(const std::filesystem::path& file, const std::function<void(nlohmann::ordered_json&)>& edit);

// A copy of the sample level in a folder of its own below the system's temporary folder, named
// `name` and the process id (a folder an earlier run left there is replaced); the folder
// goes, with what was written into it, when this does.
struct SampleLevelCopy {
  explicit SampleLevelCopy(const std::string& name);
  ~SampleLevelCopy();
  SampleLevelCopy(const SampleLevelCopy&) = delete;
  SampleLevelCopy& operator=(const SampleLevelCopy&) = delete;

  // Edits the copy's JSON file `file` (its name in the folder) as EditJsonFile does.
  void Edit(const std::string& file, const std::function<void(nlohmann::json&)>& edit) const;

  const std::filesystem::path folder;
};

}  // namespace VORN::Testing
