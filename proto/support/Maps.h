#pragma once
// Lookup helpers for map fields. In generated C++ a schema map is the list of its entry messages
// (RepeatedPtrField<XEntry>, each with key() and value()), in insertion order. Every message the
// layer reads holds each key once; these helpers keep it so.
//
// Each call scans the entries (linear time); code that looks up many keys in one map builds its
// own index once.

#include <google/protobuf/repeated_ptr_field.h>

namespace VORN::Proto {

// The entry holding `key`, or null. When a map built in code holds a key twice, the last entry
// is the map's value for it.
template <class Entry, class Key>
const Entry* FindEntry(const google::protobuf::RepeatedPtrField<Entry>& map, const Key& key) {
  for (int i = map.size() - 1; i >= 0; --i) {
    if (map.Get(i).key() == key) return &map.Get(i);
  }
  return nullptr;
}

template <class Entry, class Key>
Entry* FindEntry(google::protobuf::RepeatedPtrField<Entry>& map, const Key& key) {
  for (int i = map.size() - 1; i >= 0; --i) {
    if (map.Get(i).key() == key) return map.Mutable(i);
  }
  return nullptr;
}

// The entry holding `key`: the existing one, which keeps its place, or a new one appended at the
// end with that key. The caller sets its value.
template <class Entry, class Key>
Entry& PutEntry(google::protobuf::RepeatedPtrField<Entry>& map, const Key& key) {
  if (Entry* found = FindEntry(map, key)) return *found;
  Entry* added = map.Add();
  added->set_key(key);
  return *added;
}

// Removes the entries holding `key`, keeping the order of the others. The number removed.
template <class Entry, class Key>
int EraseEntry(google::protobuf::RepeatedPtrField<Entry>& map, const Key& key) {
  int kept = 0;
  for (int i = 0; i < map.size(); ++i) {
    if (map.Get(i).key() == key) continue;
    if (kept != i) map.SwapElements(kept, i);
    ++kept;
  }
  const int removed = map.size() - kept;
  map.DeleteSubrange(kept, removed);
  return removed;
}

}  // namespace VORN::Proto
