// Dictionary overlay used when a level's loaded pieces are combined.
#pragma once

#include <utility>
#include <vector>

namespace VORN::Engine::QVBridge {

struct SharedDataExtensions {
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
