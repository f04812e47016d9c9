#pragma once
// The generic catalog: an id-indexed, name-keyed table of run-time records built from one
// string-keyed definition map of the merged DataFile.
//
// Ownership: the catalog owns its records; the pointers that the queries return stay valid for
// the catalog's life (pruning drops the catalog's hold on a record but never moves another).
// Records point into the DataFile they were loaded from, which must outlive the catalog.
//
// Ids: the definition names are numbered 1..n in culture order (CultureCompare); slot 0 is the
// "no record" slot (null unless a catalog keeps a default record there). Name keys are compared
// exactly (byte for byte, case-sensitive); only the id order is culture-aware. A name given
// several times in one map is one definition with the last value (the map rule).
//
// Every record type names itself for the query messages through a static `FullTypeName`.

#include <google/protobuf/repeated_ptr_field.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Engine/Data/Catalogs/DataReference.h"
#include "Engine/Data/Catalogs/NameIndex.h"
#include "Engine/Data/CultureCompare.h"
#include "Engine/Data/SortedNames.h"

namespace vorn::engine::proto {
class DataFile;
}

namespace VORN::Engine::Data {

struct CatalogSet;

namespace Detail {
void LogInvalidId(std::int64_t id, std::string_view typeName);
void LogInvalidName(std::string_view name, std::string_view typeName);
}  // namespace Detail

// One definition of a map, by name: both refer into the map's entry, which outlives the list.
template <class TProto>
struct NamedDefinition {
  const std::string& name;
  const TProto* proto = nullptr;
};

// The definitions of a map field in id order: one per distinct key (the last entry of a key
// holds its value), sorted by culture order.
template <class TProto>
std::vector<NamedDefinition<TProto>> SortDefinitions(std::vector<NamedDefinition<TProto>> definitions);

// The entries of a map field, in map order.
template <class Entry>
auto MapDefinitions(const google::protobuf::RepeatedPtrField<Entry>& map) {
  using Value = std::remove_cvref_t<decltype(std::declval<const Entry&>().value())>;
  std::vector<NamedDefinition<Value>> definitions;
  definitions.reserve(static_cast<size_t>(map.size()));
  for (const Entry& entry : map) definitions.push_back({entry.key(), &entry.value()});
  return definitions;
}

template <class Entry>
auto DefinitionsInIdOrder(const google::protobuf::RepeatedPtrField<Entry>& map) {
  return SortDefinitions(MapDefinitions(map));
}

// Sorts names into id order (culture order; duplicates kept).
std::vector<std::string> SortNames(std::vector<std::string> names);

// Ids 1..k for distinct names in id order: the numbering of secondary name lists (families).
std::map<std::string, std::int32_t, std::less<>> NumberNames(const std::set<std::string, std::less<>>& names);

template <class T>
class GameData {
 public:
  using Record = T;

  GameData() { DataList.push_back(nullptr); }
  virtual ~GameData() = default;
  GameData(const GameData&) = delete;
  GameData& operator=(const GameData&) = delete;

  // Called once with the merged data, before any catalog's Validate.
  virtual void Load(const vorn::engine::proto::DataFile& proto) = 0;
  // Resolves references through the other catalogs; logs every problem; false when any.
  virtual bool Validate(const CatalogSet& sharedData) = 0;
  // With `includesDefault` the whole list (slot 0 and pruned nulls included), else slots 1..n.
  virtual std::vector<T*> GetCopyAsList(bool includesDefault) const {
    std::vector<T*> list;
    list.reserve(DataList.size());
    for (size_t i = includesDefault ? 0 : 1; i < DataList.size(); ++i) list.push_back(DataList[i].get());
    return list;
  }

  // ---- Queries ----
  bool Exists(std::string_view name) const {
    auto it = DataDic.find(name);
    return it != DataDic.end() && it->second != nullptr;
  }
  bool IsNameValid(std::string_view name) const { return DataDic.find(name) != DataDic.end(); }
  bool Exists(std::int32_t id) const { return id > 0 && id < Count() && DataList[static_cast<size_t>(id)] != nullptr; }
  // Null for id 0 and pruned ids; logs and gives null for an id outside 0..n.
  T* Get(std::int32_t id) const {
    if (id < 0 || id >= Count()) {
      Detail::LogInvalidId(id, T::FullTypeName);
      return nullptr;
    }
    return id == 0 ? nullptr : DataList[static_cast<size_t>(id)].get();
  }
  // Null for a pruned name; logs and gives null for a name that is not a key.
  T* Get(std::string_view name) const {
    auto it = DataDic.find(name);
    if (it == DataDic.end()) {
      Detail::LogInvalidName(name, T::FullTypeName);
      return nullptr;
    }
    return it->second.get();
  }
  // True when `name` is a key; `val` is then its record (null when pruned).
  bool TryGet(std::string_view name, T*& val) const {
    auto it = DataDic.find(name);
    if (it == DataDic.end()) return false;
    val = it->second.get();
    return true;
  }
  // The live record of `name`: null when the name is not a key or its record was pruned. Logs
  // nothing, for callers that report a missing record in their own words or not at all.
  T* Find(std::string_view name) const {
    auto it = DataDic.find(name);
    return it == DataDic.end() ? nullptr : it->second.get();
  }
  // The live record of `id`: null for id 0, for a pruned id and for an id outside 0..n. Logs
  // nothing.
  T* Find(std::int32_t id) const { return Exists(id) ? DataList[static_cast<size_t>(id)].get() : nullptr; }
  // The id of the live record of `name`, else 0. Logs nothing.
  std::int32_t FindId(std::string_view name) const {
    const T* record = Find(name);
    return record == nullptr ? 0 : RecordId(*record);
  }
  // Entries of DataList, slot 0 included (n+1).
  std::int32_t Count() const { return static_cast<std::int32_t>(DataList.size()); }

 protected:
  // Drops the records whose names are not in `usedData`; their names stay keys, no id moves.
  void PruneUnused(const SortedNames& usedData) {
    // The used names mark their records through the name index, one hash lookup each; only a
    // record left unmarked is looked up in the set, so the result is the set lookup's alone.
    std::vector<char> marked(DataList.size(), 0);
    for (const std::string_view name : usedData) {
      const auto it = DataDic.find(name);
      if (it == DataDic.end() || it->second == nullptr) continue;
      const std::int32_t id = RecordId(*it->second);
      if (id > 0 && static_cast<size_t>(id) < DataList.size() && DataList[static_cast<size_t>(id)] == it->second) {
        marked[static_cast<size_t>(id)] = 1;
      }
    }
    for (size_t i = 1; i < DataList.size(); ++i) {
      const std::shared_ptr<T>& record = DataList[i];
      if (record == nullptr || marked[i] != 0) continue;
      const std::string& name = RecordName(*record);
      if (usedData.count(name) != 0) continue;
      if (auto it = DataDic.find(name); it != DataDic.end() && it->second == record) it->second = nullptr;
      DataList[i] = nullptr;
    }
  }
  static std::int32_t RecordId(const T& record) {
    if constexpr (requires { record.ActorId; }) {
      return record.ActorId;
    } else if constexpr (requires { record.EffectId; }) {
      return record.EffectId;
    } else {
      return record.Id;
    }
  }
  static const std::string& RecordName(const T& record) {
    if constexpr (requires { record.ActorName; }) {
      return record.ActorName;
    } else {
      return record.Name;
    }
  }
  // New containers with `slotZero` in slot 0, with room for `records` records (the definitions
  // of the map, an upper bound): neither then grows while the records are appended.
  void ResetContainers(std::shared_ptr<T> slotZero = nullptr, int records = 0) {
    DataList.clear();
    DataDic.clear();
    const size_t room = records > 0 ? static_cast<size_t>(records) : 0;
    DataList.reserve(room + 1);
    DataDic.reserve(room);
    DataList.push_back(std::move(slotZero));
  }
  void Append(const std::string& name, std::shared_ptr<T> record) {
    DataDic[name] = record;
    DataList.push_back(std::move(record));
  }

  std::vector<std::shared_ptr<T>> DataList;                      // by id; slot 0 first
  // By exact name. Its iteration order (insertion order) is not used: every order comes from
  // DataList or an explicit sort.
  NameIndex<std::shared_ptr<T>> DataDic;
};

// The id of the live record of `name` in `catalog`; 0 without a catalog, for an empty name and
// for a name that is not a key or whose record was pruned. Logs nothing.
template <class Catalog>
std::int32_t LiveRecordId(const Catalog* catalog, std::string_view name) {
  return catalog == nullptr || name.empty() ? 0 : catalog->FindId(name);
}

// Record base of the catalogs that need no hand-written loading.
template <class TProto>
class GameDataItemTemplate : public DataReferenceErrorContext {
 public:
  GameDataItemTemplate(std::int32_t id, std::string name, const TProto& proto)
      : Id(id), Name(std::move(name)), Proto(&proto) {}

  // The definition's short type name, a blank, and the name in double quotes.
  std::string DebugName() const final { return TProto::descriptor()->name() + " \"" + Name + "\""; }
  virtual bool Validate(const CatalogSet& /*sharedData*/) { return true; }

  std::int32_t Id;
  std::string Name;
  const TProto* Proto;  // owned by the merged DataFile
};

template <class TProto, class TItem>
class GameDataTemplate : public GameData<TItem> {
 public:
  void Load(const vorn::engine::proto::DataFile& proto) final {
    std::vector<NamedDefinition<TProto>> definitions = SortDefinitions(GetProtoDictionary(proto));
    this->ResetContainers(nullptr, static_cast<int>(definitions.size()));
    std::int32_t id = 1;
    for (NamedDefinition<TProto>& definition : definitions) {
      auto record = NewItem(id++, definition.name, *definition.proto);
      this->Append(definition.name, std::move(record));
    }
    PostLoad();
  }
  // Every record's Validate in id order, also after a failure.
  bool Validate(const CatalogSet& sharedData) final {
    bool ok = true;
    for (size_t i = 1; i < this->DataList.size(); ++i) {
      if (this->DataList[i] != nullptr && !this->DataList[i]->Validate(sharedData)) ok = false;
    }
    return ok;
  }

  // Unchecked: the caller knows the id or name to be valid.
  TItem& operator[](std::int32_t id) const { return *this->DataList[static_cast<size_t>(id)]; }
  TItem& operator[](std::string_view name) const { return *this->DataDic.find(name)->second; }

 protected:
  // The definitions of the map this catalog is built from, in map order.
  virtual std::vector<NamedDefinition<TProto>> GetProtoDictionary(const vorn::engine::proto::DataFile& proto) const = 0;
  virtual std::shared_ptr<TItem> NewItem(std::int32_t id, const std::string& name, const TProto& proto) const = 0;
  virtual void PostLoad() {}
};

// ---- Implementation ----

template <class TProto>
std::vector<NamedDefinition<TProto>> SortDefinitions(std::vector<NamedDefinition<TProto>> definitions) {
  // The culture order is total and stable: the entries of one name come out side by side, in
  // map order, and the last of them holds the name's value.
  std::vector<std::string_view> names;
  names.reserve(definitions.size());
  for (const NamedDefinition<TProto>& definition : definitions) names.push_back(definition.name);
  const std::vector<size_t> order = CultureOrder(names);
  std::vector<NamedDefinition<TProto>> sorted;
  sorted.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + 1 < order.size() && names[order[i + 1]] == names[order[i]]) continue;
    sorted.push_back(std::move(definitions[order[i]]));
  }
  return sorted;
}

}  // namespace VORN::Engine::Data
