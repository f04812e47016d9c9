#pragma once
// The asset system stand-in: a folder of asset files described by a JSON catalogue.
//
// catalog.json in the folder:
//   {"assets": [{"address": "Assets/Texts/Intro.txt", "type": "TextAsset",
//                "labels": ["intro"], "file": "texts/intro.txt"}, ...]}
// "labels" and "file" are optional; the file defaults to the address. Files are read from
// inside the folder only: a file path must be relative, without "." or ".." parts, and its real
// path (symbolic links resolved) must lie inside the folder, also for catalog.json. One address
// may appear several times with different types.
//
// A key matches the entries whose address equals it or whose labels include it; a location is
// one matching entry (its internal id is the address). Requests and loads complete at the
// CompletionDelay-th next Pump (0: at once, inside the call); the host pumps the catalogue once
// per frame before the routines. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AsyncOperation.h"

namespace VORN::Platform {

class CatalogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CatalogEntry {
  std::string Address;
  std::string Type;
  std::vector<std::string> Labels;
  std::string File;  // relative to the folder; empty means the address
};

struct ResourceLocation {
  std::string InternalId;    // the address
  std::string ResourceType;  // the asset type name
  std::string File;          // relative to the catalogue's folder
  friend bool operator==(const ResourceLocation&, const ResourceLocation&) = default;
};

using LocationList = std::vector<ResourceLocation>;

class AssetCatalog {
 public:
  static constexpr std::string_view CatalogFileName = "catalog.json";
  static constexpr std::uintmax_t MaxCatalogBytes = 16u << 20;
  static constexpr std::uintmax_t MaxAssetBytes = 256u << 20;
  static constexpr std::size_t MaxEntries = 100000;

  // An empty catalogue rooted at `folder`.
  explicit AssetCatalog(std::filesystem::path folder = {});
  ~AssetCatalog();
  AssetCatalog(const AssetCatalog&) = delete;
  AssetCatalog& operator=(const AssetCatalog&) = delete;

  // Reads folder/catalog.json. Throws CatalogError naming the entry at fault.
  static std::unique_ptr<AssetCatalog> FromFolder(const std::filesystem::path& folder);
  // Adds entries from catalogue JSON text (the format above), all or none: throws CatalogError
  // and adds nothing when any part is refused.
  void AddFromJson(std::string_view json);
  // Adds one entry after the same checks. Throws CatalogError.
  void Add(CatalogEntry entry);

  void SetCompletionDelay(int pumps) noexcept { m_completionDelay = pumps < 0 ? 0 : pumps; }
  int CompletionDelay() const noexcept { return m_completionDelay; }

  // The locations of one key, of any type.
  AsyncOperationHandle<LocationList> LoadResourceLocationsAsync(std::string_view key);
  // The union of the locations of every key (in key order, each location once), restricted to
  // `typeName` and the types derived from it.
  AsyncOperationHandle<LocationList> LoadResourceLocationsAsync(const std::vector<std::string>& keys,
                                                                std::string_view typeName);
  // Loads a location as T (an Asset type). Fails when the file cannot be read, does not parse,
  // or the asset is not a T.
  template <class T>
  AsyncOperationHandle<std::shared_ptr<T>> LoadAssetAsync(const ResourceLocation& location);

  // Completes the operations whose delay is over, in the order they were started.
  void Pump();

  // Operations started and not yet released.
  int ActiveOperationCount() const noexcept { return m_ledger->active.load(std::memory_order_relaxed); }
  // The bytes of the file of the first entry of `address` at once, for readers that cannot
  // wait a frame; throws CatalogError for an address the catalogue lacks or a file that cannot
  // be read (the same checks as a load).
  std::string ReadFileNow(std::string_view address) const;
  // The catalogue's entries, in the order they were added.
  const std::vector<CatalogEntry>& Entries() const noexcept { return m_entries; }
  // Every key asked for by a location request, in order (for tests and diagnostics).
  const std::vector<std::string>& RequestedKeys() const noexcept { return m_requestedKeys; }
  // The internal id of every load started, in order.
  const std::vector<std::string>& StartedLoads() const noexcept { return m_startedLoads; }

  // The catalogue the engine uses: an empty one unless replaced.
  static AssetCatalog& Current();
  static AssetCatalog* SetCurrent(AssetCatalog* catalog);

 private:
  struct Pending {
    int remaining;
    std::function<void()> complete;
  };

  // Completes an entry's file and checks the entry; throws CatalogError.
  static void Check(CatalogEntry& entry);
  LocationList Locate(const std::vector<std::string>& keys, std::string_view typeName) const;
  // Reads a location's file; throws with the reason on failure.
  std::string ReadFile(const ResourceLocation& location) const;
  std::shared_ptr<Asset> LoadUntyped(const ResourceLocation& location) const;
  void Schedule(std::function<void()> complete);

  template <class T>
  std::shared_ptr<Detail::OperationState<T>> NewState() {
    return Detail::NewOperationState<T>(m_ledger);
  }

  std::filesystem::path m_folder;
  std::vector<CatalogEntry> m_entries;
  int m_completionDelay = 1;
  std::vector<Pending> m_pending;
  std::shared_ptr<Detail::OperationLedger> m_ledger = std::make_shared<Detail::OperationLedger>();
  std::vector<std::string> m_requestedKeys;
  std::vector<std::string> m_startedLoads;
};

// Test helper: makes a catalogue current for its lifetime.
class ScopedAssetCatalog {
 public:
  explicit ScopedAssetCatalog(AssetCatalog& catalog) : m_previous(AssetCatalog::SetCurrent(&catalog)) {}
  ~ScopedAssetCatalog() { AssetCatalog::SetCurrent(m_previous); }
  ScopedAssetCatalog(const ScopedAssetCatalog&) = delete;
  ScopedAssetCatalog& operator=(const ScopedAssetCatalog&) = delete;

 private:
  AssetCatalog* m_previous;
};

template <class T>
AsyncOperationHandle<std::shared_ptr<T>> AssetCatalog::LoadAssetAsync(const ResourceLocation& location) {
  auto state = NewState<std::shared_ptr<T>>();
  m_startedLoads.push_back(location.InternalId);
  Schedule([this, state, location] {
    if (state->released) return;
    try {
      std::shared_ptr<Asset> asset = LoadUntyped(location);
      state->result = std::dynamic_pointer_cast<T>(asset);
      if (!state->result) throw std::runtime_error("the asset is not a " + std::string(T::TypeName));
      state->status = AsyncOperationStatus::Succeeded;
    } catch (const std::exception& e) {
      state->result = nullptr;
      state->error = e.what();
      state->status = AsyncOperationStatus::Failed;
    }
    state->done = true;
  });
  return AsyncOperationHandle<std::shared_ptr<T>>(state);
}

}  // namespace VORN::Platform
