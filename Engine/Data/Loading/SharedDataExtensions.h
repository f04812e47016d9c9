#pragma once
// Helpers of the level loader: the dictionary overlay used when a level's loaded sections are
// combined, module keys, safe names and sorted folder listings (defined in ModuleLocation.cpp).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VORN::Engine::QVBridge {

struct SharedDataExtensions {
  // The module name without a package; else package + "://" + module.
  static std::string GetModuleKey(const std::optional<std::string>& package, std::string_view module);

  // Every regular file in `root` and its subfolders whose name matches one of the patterns
  // ("*" matches any run of characters, case matters), each once, as root joined with its path
  // below root. The list is sorted by path (byte order), so the file listed last is the same on
  // every machine. Symbolic links are neither followed nor listed. Empty when `root` is not a
  // folder or there is no pattern.
  static std::vector<std::string> GetFiles(const std::string& root, const std::vector<std::string>& patterns);

  // True when `name` can stand for one folder or file inside its parent: not empty, not "." or
  // "..", no "/", "\\", ":" or NUL. Names from data files, manifests and packages become paths
  // only after this check.
  static bool IsSafeName(std::string_view name) noexcept;
  // The same check; logs the error "Skipped <what> '<name>': not a plain folder or file name."
  // when it fails.
  static bool CheckName(std::string_view what, std::string_view name);

  // "*"-pattern match of a whole file name.
  static bool MatchesPattern(std::string_view name, std::string_view pattern) noexcept;

  // Stores every (key, value) of `source` into `target`, replacing the value of a key `target`
  // already has; nothing happens when `source` is null. For an associative container (one with
  // insert_or_assign); the order is the container's own.
  template <class Map>
  static void Merge(Map& target, const Map* source) {
    if (source == nullptr || source == &target) return;
    for (const auto& [key, value] : *source) target.insert_or_assign(key, value);
  }

  // The same for an insertion-ordered dictionary held as a list of (key, value) pairs: a
  // replaced key keeps its place, a new key is appended in `source`'s order.
  template <class Key, class Value>
  static void Merge(std::vector<std::pair<Key, Value>>& target, const std::vector<std::pair<Key, Value>>* source) {
    if (source == nullptr || source == &target) return;
    for (const auto& [key, value] : *source) {
      auto found = target.begin();
      while (found != target.end() && !(found->first == key)) ++found;
      if (found != target.end()) {
        found->second = value;
      } else {
        target.emplace_back(key, value);
      }
    }
  }
};

}  // namespace VORN::Engine::QVBridge
