/*
 * Turns catalogue JSON into checked entries, finds the entries that match requested keys, and
 * reads and builds their assets. A request creates a state shared by the returned handle and a
 * completion closure; Schedule runs that closure at once or queues it, and Pump counts the queue
 * down and runs what is due. A closure whose state was released does nothing. Queued work belongs
 * to the catalogue, so destroying it drops the requests still waiting, and their handles never
 * become done.
 */
#include "platform/assets/AssetCatalog.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <nlohmann/json.hpp>

#include "platform/assets/SafePath.h"
#include "platform/files/FileRead.h"

namespace VORN::Platform {
namespace {

std::string ReadCatalogFile(const std::filesystem::path& path, std::uintmax_t limit) {
  std::string contents;
  const FileReadResult read = ReadWholeFile(path, limit, contents);
  switch (read.error) {
    case FileReadError::None: return contents;
    case FileReadError::NotARegularFile: throw std::runtime_error("no file " + path.string());
    case FileReadError::TooLarge:
      throw std::runtime_error(path.string() + " is larger than " + std::to_string(limit) + " bytes");
    default: throw std::runtime_error("cannot read " + path.string());
  }
}

// True when the resolved path `path` lies strictly below the resolved folder `root`.
bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& root) {
  // Compares whole path parts, not characters. With root /a/assets, /a/assets/x.txt uses up the
  // root and has a part left, so it is below; /a/assets2/x.txt differs at the second name;
  // /a/assets itself has nothing left and is refused.
  auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end() && pathAt != path.end();
}

// Reads `relative` (already checked to be a safe relative path) from inside `folder`. Symbolic
// links are resolved first, and a real path outside the folder is refused, so a link inside the
// folder cannot lead a read out of it; the resolved path is what is read.
std::string ReadInsideFolder(const std::filesystem::path& folder, const std::string& relative, std::uintmax_t limit) {
  // An empty folder means the working directory; canonical would fail on an empty path.
  const std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : folder;
  const std::filesystem::path path = base / relative;
  std::error_code error;
  const std::filesystem::path root = std::filesystem::canonical(base, error);
  if (error) throw std::runtime_error("cannot resolve the asset folder " + base.string() + ": " + error.message());
  const std::filesystem::path real = std::filesystem::canonical(path, error);
  if (error) throw std::runtime_error("no file " + path.string());  // missing, or a dangling link
  if (!IsBelow(real, root)) throw std::runtime_error(path.string() + " leads outside the asset folder");
  return ReadCatalogFile(real, limit);
}

// Hands out a reference to the slot, so callers can both read and replace the pointer.
AssetCatalog*& CurrentSlot() {
  static AssetCatalog* current = nullptr;
  return current;
}

}  // namespace

AssetCatalog::AssetCatalog(std::filesystem::path folder) : m_folder(std::move(folder)) {}
AssetCatalog::~AssetCatalog() {
  // A catalogue destroyed while current clears the slot, so Current falls back to the empty one
  // instead of a dangling pointer.
  if (CurrentSlot() == this) CurrentSlot() = nullptr;
}

std::unique_ptr<AssetCatalog> AssetCatalog::FromFolder(const std::filesystem::path& folder) {
  auto catalog = std::make_unique<AssetCatalog>(folder);
  std::string text;
  try {
    text = ReadInsideFolder(folder, std::string(CatalogFileName), MaxCatalogBytes);
  } catch (const std::exception& e) {
    // Read failures become CatalogError here. AddFromJson stays outside the try because its
    // messages already begin with the catalogue's file name.
    throw CatalogError(std::string(CatalogFileName) + ": " + e.what());
  }
  catalog->AddFromJson(text);
  return catalog;
}

void AssetCatalog::AddFromJson(std::string_view json) {
  const std::string where(CatalogFileName);
  nlohmann::json root = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) throw CatalogError(where + ": not valid JSON");
  if (!root.is_object()) throw CatalogError(where + ": the root must be an object");
  auto assets = root.find("assets");
  if (assets == root.end() || !assets->is_array()) throw CatalogError(where + ": \"assets\" must be an array");
  // Counts the entries already held as well, and refuses before any item is read.
  if (assets->size() + m_entries.size() > MaxEntries) {
    throw CatalogError(where + ": more than " + std::to_string(MaxEntries) + " entries");
  }
  // Collected apart from m_entries, so a throw at a later item loses only this local list.
  std::vector<CatalogEntry> entries;
  for (std::size_t i = 0; i < assets->size(); ++i) {
    const nlohmann::json& item = (*assets)[i];
    const std::string at = where + ": entry " + std::to_string(i) + ": ";
    if (!item.is_object()) throw CatalogError(at + "must be an object");
    CatalogEntry entry;
    auto address = item.find("address");
    if (address == item.end() || !address->is_string()) throw CatalogError(at + "\"address\" must be a string");
    entry.Address = address->get<std::string>();
    auto type = item.find("type");
    if (type == item.end() || !type->is_string()) throw CatalogError(at + "\"type\" must be a string");
    entry.Type = type->get<std::string>();
    if (auto labels = item.find("labels"); labels != item.end()) {
      if (!labels->is_array()) throw CatalogError(at + "\"labels\" must be an array of strings");
      for (const auto& label : *labels) {
        if (!label.is_string()) throw CatalogError(at + "\"labels\" must be an array of strings");
        entry.Labels.push_back(label.get<std::string>());
      }
    }
    if (auto file = item.find("file"); file != item.end()) {
      if (!file->is_string()) throw CatalogError(at + "\"file\" must be a string");
      entry.File = file->get<std::string>();
    }
    entries.push_back(std::move(entry));
  }
  // Every entry is checked before any is added: a refused entry leaves the catalogue as it was.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    try {
      Check(entries[i]);
    } catch (const CatalogError& e) {
      // Adds the position to the reason from Check, for example "catalog.json: entry 2: the
      // address is empty".
      throw CatalogError(where + ": entry " + std::to_string(i) + ": " + e.what());
    }
  }
  // Space is reserved before the first move, so running out of memory here still leaves the
  // catalogue unchanged.
  m_entries.reserve(m_entries.size() + entries.size());
  std::move(entries.begin(), entries.end(), std::back_inserter(m_entries));
}

void AssetCatalog::Check(CatalogEntry& entry) {
  if (entry.Address.empty()) throw CatalogError("the address is empty");
  if (entry.Type.empty()) throw CatalogError("the type is empty");
  // The default is filled in before the path test, so an address that doubles as the file must
  // pass as a path too.
  if (entry.File.empty()) entry.File = entry.Address;
  if (!IsSafeRelativePath(entry.File)) {
    throw CatalogError("the file \"" + entry.File + "\" is not a relative path inside the asset folder");
  }
}

void AssetCatalog::Add(CatalogEntry entry) {
  Check(entry);
  m_entries.push_back(std::move(entry));
}

// Keys form the outer loop, so results follow key order, then entry order. With entries a and b
// both labelled x, the keys "b", "x" give b, then a; b also matches x but is already taken. An
// empty type name lifts the type filter.
LocationList AssetCatalog::Locate(const std::vector<std::string>& keys, std::string_view typeName) const {
  LocationList locations;
  // Marks entries, not addresses: two entries with the same address and different types can both
  // be returned.
  std::vector<bool> taken(m_entries.size(), false);
  for (const std::string& key : keys) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      const CatalogEntry& entry = m_entries[i];
      if (taken[i]) continue;
      bool matches = entry.Address == key ||
                     std::find(entry.Labels.begin(), entry.Labels.end(), key) != entry.Labels.end();
      if (!matches) continue;
      if (!typeName.empty() && !AssetTypes::IsAssignable(entry.Type, typeName)) continue;
      taken[i] = true;
      locations.push_back({entry.Address, entry.Type, entry.File});
    }
  }
  return locations;
}

// With a delay of 0 the work finishes inside the call, so the caller receives a handle that is
// already done. Otherwise the delay is copied into the queue, and a later SetCompletionDelay does
// not affect it.
void AssetCatalog::Schedule(std::function<void()> complete) {
  if (m_completionDelay == 0) {
    complete();
    return;
  }
  m_pending.push_back({m_completionDelay, std::move(complete)});
}

AsyncOperationHandle<LocationList> AssetCatalog::LoadResourceLocationsAsync(std::string_view key) {
  m_requestedKeys.emplace_back(key);
  auto state = NewState<LocationList>();
  std::vector<std::string> keys{std::string(key)};
  // The search runs at completion, not at the request, so entries added in between are found. A
  // key that matches nothing still succeeds, with an empty list.
  Schedule([this, state, keys] {
    if (state->released) return;
    state->result = Locate(keys, {});
    state->status = AsyncOperationStatus::Succeeded;
    state->done = true;
  });
  return AsyncOperationHandle<LocationList>(state);
}

AsyncOperationHandle<LocationList> AssetCatalog::LoadResourceLocationsAsync(const std::vector<std::string>& keys,
                                                                            std::string_view typeName) {
  m_requestedKeys.insert(m_requestedKeys.end(), keys.begin(), keys.end());
  auto state = NewState<LocationList>();
  // The keys and the type name are copied into the closure, because the caller's vector and view
  // may be gone by the time Pump runs it.
  Schedule([this, state, keys, type = std::string(typeName)] {
    if (state->released) return;
    state->result = Locate(keys, type);
    state->status = AsyncOperationStatus::Succeeded;
    state->done = true;
  });
  return AsyncOperationHandle<LocationList>(state);
}

std::string AssetCatalog::ReadFile(const ResourceLocation& location) const {
  // Checked again because a ResourceLocation is a plain struct that a caller can fill in without
  // going through Check.
  if (!IsSafeRelativePath(location.File)) throw std::runtime_error("unsafe asset path " + location.File);
  return ReadInsideFolder(m_folder, location.File, MaxAssetBytes);
}

// Only the first entry with the address counts: if its file cannot be read, the call throws and
// does not try a later entry with the same address.
std::string AssetCatalog::ReadFileNow(std::string_view address) const {
  for (const CatalogEntry& entry : m_entries) {
    if (entry.Address != address) continue;
    try {
      return ReadFile(ResourceLocation{entry.Address, entry.Type, entry.File});
    } catch (const std::exception& error) {
      throw CatalogError(std::string(address) + ": " + error.what());
    }
  }
  throw CatalogError("no asset at the address " + std::string(address));
}

std::shared_ptr<Asset> AssetCatalog::LoadUntyped(const ResourceLocation& location) const {
  // Tested first because Create returns nullptr both for an unknown type and for one without a
  // factory, such as "Object"; it also avoids reading the file of an unknown type.
  if (!AssetTypes::IsKnown(location.ResourceType)) {
    throw std::runtime_error("unknown asset type " + location.ResourceType);
  }
  std::shared_ptr<Asset> asset = AssetTypes::Create(location.ResourceType, ReadFile(location));
  if (!asset) throw std::runtime_error("asset type " + location.ResourceType + " cannot be loaded");
  return asset;
}

void AssetCatalog::Pump() {
  // Completions may start no new operations, but keep the loop safe if one day they do.
  std::vector<Pending> due;
  for (Pending& pending : m_pending) {
    // A delay of 3 counts 2, 1, 0 and completes at the third Pump. Moving the entry out leaves its
    // counter at 0 or below, which is how the erase below finds it.
    if (--pending.remaining <= 0) due.push_back(std::move(pending));
  }
  std::erase_if(m_pending, [](const Pending& pending) { return pending.remaining <= 0; });
  // Runs only after m_pending is settled: a completion that starts an operation appends to that
  // queue without disturbing a loop, and the new one starts counting at the next Pump.
  for (Pending& pending : due) pending.complete();
}

AssetCatalog& AssetCatalog::Current() {
  // One shared fallback, so anything added to it stays there for later callers.
  static AssetCatalog empty;
  AssetCatalog* current = CurrentSlot();
  return current ? *current : empty;
}

// Returns the previous pointer, null if none was set, so the caller can restore it. The slot does
// not own the catalogue.
AssetCatalog* AssetCatalog::SetCurrent(AssetCatalog* catalog) { return std::exchange(CurrentSlot(), catalog); }

}  // namespace VORN::Platform
