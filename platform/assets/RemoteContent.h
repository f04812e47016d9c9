#pragma once
// Remote content: the downloadable part of the asset system (the hot update's client side).
//
// The content host serves, flat under a base URL:
//   <base>/catalog_brack_moor.json  the catalogue (RemoteCatalog.h)
//   <base>/catalog_brack_moor.hash  lowercase hex SHA-256 of the catalogue's exact bytes
//   <base>/catalog_brack_moor.sig   lowercase hex Ed25519 signature of the catalogue's exact bytes
//   <base>/<path>                   each file the catalogue lists
// A catalogue is believed only when its digest matches the hash and its signature holds under
// the deployment's content public key; a file enters the cache only when its size and digest
// match the catalogue. Nothing else is cached or handed out.
//
// The cache folder holds the accepted catalogue (the three files above), "content/<path>" for
// checked files and "partial/<path>" for the bytes of an interrupted download, which a later
// download resumes with a start offset. Every file is written to a temporary file, synced and
// renamed into place, so an interruption leaves either the old or the new file.
//
// Operations are polled: they advance only inside Pump (once per frame, main thread only) and
// follow AsyncOperation.h's rules; releasing a running one cancels its request.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AsyncOperation.h"
#include "platform/assets/RemoteCatalog.h"
#include "platform/assets/RemoteFetch.h"

namespace VORN::Platform {

struct RemoteContentSettings {
  std::string BaseUrl;                // where the content host serves the catalogue
  std::string PublicKeyHex;           // lowercase hex of the raw 32-byte Ed25519 key
  std::filesystem::path CacheFolder;  // below the persistent data folder
};

class RemoteContent {
 public:
  static constexpr std::string_view MainCatalogLocator = "FetchablesMainContentCatalog";
  static constexpr std::string_view CatalogJsonFile = "catalog_brack_moor.json";
  static constexpr std::string_view CatalogHashFile = "catalog_brack_moor.hash";
  static constexpr std::string_view CatalogSignatureFile = "catalog_brack_moor.sig";
  static constexpr std::string_view ContentFolder = "content";
  static constexpr std::string_view PartialFolder = "partial";

  RemoteContent(RemoteFetch& fetch, RemoteContentSettings settings);
  ~RemoteContent();
  RemoteContent(const RemoteContent&) = delete;
  RemoteContent& operator=(const RemoteContent&) = delete;

  // Where the content host serves the catalogue and the files from now on (the game server may
  // name another place than the settings did); trailing "/" dropped. Set before InitializeAsync.
  void SetBaseUrl(std::string url);
  const std::string& BaseUrl() const noexcept { return m_settings.BaseUrl; }

  // Reads the cached catalogue; one whose digest or signature does not hold is ignored. Succeeds
  // also without a cached catalogue (LocalHash is then empty).
  AsyncOperationHandle<bool> InitializeAsync();
  // The hash of the accepted catalogue of `locator` (only MainCatalogLocator is known); empty
  // when there is none.
  std::string LocalHash(std::string_view locator) const;

  // Asks the host for its catalogue hash; when it differs from the local one, fetches and checks
  // the new catalogue and lists MainCatalogLocator. Fails when the host cannot be reached or the
  // catalogue is refused (its error says why).
  AsyncOperationHandle<std::vector<std::string>> CheckForCatalogUpdates();
  // Puts the catalogues that the last check accepted into the cache and into use.
  AsyncOperationHandle<bool> UpdateCatalogs(const std::vector<std::string>& locators);

  // The bytes still to download for `label`: the files not yet cached and valid, less the bytes
  // of interrupted downloads that a download resumes from.
  std::uint64_t DownloadSize(std::string_view label) const;
  AsyncOperationHandle<std::uint64_t> GetDownloadSizeAsync(std::string_view label);
  // Downloads and checks every file of `label` not yet cached; fails at the first file that
  // cannot be fetched or does not match the catalogue, keeping the checked files and the bytes
  // received of the interrupted one.
  AsyncOperationHandle<bool> DownloadDependenciesAsync(std::string_view label);
  // Every body byte received by downloads since this object was made; it only grows.
  std::uint64_t DownloadedBytes() const noexcept { return m_downloadedBytes; }

  // Deletes the downloaded content, finished and partial. False when something stayed.
  bool ClearCache();
  // Deletes the cached catalogue files. False when something stayed.
  bool DeleteCachedCatalog();

  // The bytes of a catalogue file from the cache after checking them against the catalogue;
  // throws CatalogError for a file the catalogue lacks, one not downloaded, or one that changed.
  std::string ReadContentFile(std::string_view path) const;
  // The accepted catalogue, or nullptr.
  const RemoteCatalog* Catalog() const noexcept { return m_catalog ? &m_catalog->Catalog : nullptr; }
  const std::filesystem::path& CacheFolder() const noexcept { return m_settings.CacheFolder; }

  void Pump();
  int ActiveOperationCount() const noexcept { return m_ledger->active.load(std::memory_order_relaxed); }

 private:
  class Job;
  class CheckJob;
  class DownloadJob;
  struct Accepted {
    RemoteCatalog Catalog;
    std::string Json;
    std::string Hash;
    std::string Signature;
  };
  struct Verified {
    std::string Sha256;
    std::uint64_t Size = 0;
    std::filesystem::file_time_type WriteTime;
  };

  template <class T>
  std::shared_ptr<Detail::OperationState<T>> NewState() {
    return Detail::NewOperationState<T>(m_ledger);
  }
  // Checks `json` against its hash and signature and reads it; throws CatalogError.
  Accepted Accept(std::string json, std::string hash, std::string signature) const;
  std::string Url(std::string_view relative) const;
  std::filesystem::path ContentPath(const RemoteFile& file) const;
  std::filesystem::path PartialPath(const RemoteFile& file) const;
  // The bytes of an interrupted download of `file` that can be resumed (0 when none or unusable).
  std::uint64_t PartialBytes(const RemoteFile& file) const;
  bool IsCached(const RemoteFile& file) const;
  // The distinct files of a label.
  std::vector<RemoteFile> FilesOf(std::string_view label) const;

  RemoteFetch& m_fetch;
  RemoteContentSettings m_settings;
  std::optional<Accepted> m_catalog;
  std::optional<Accepted> m_pending;  // accepted by the last check, not yet put in use
  std::uint64_t m_downloadedBytes = 0;
  mutable std::map<std::string, Verified, std::less<>> m_verified;
  std::set<std::string, std::less<>> m_inFlight;  // paths that a download is fetching
  std::vector<std::unique_ptr<Job>> m_jobs;
  std::shared_ptr<Detail::OperationLedger> m_ledger = std::make_shared<Detail::OperationLedger>();
};

}  // namespace VORN::Platform
