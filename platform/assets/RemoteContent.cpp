#include "platform/assets/RemoteContent.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <system_error>

#include "platform/assets/AssetCatalog.h"
#include "platform/assets/ContentSignature.h"
#include "platform/files/FileRead.h"

namespace VORN::Platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t HashBytes = 64;
constexpr std::uint64_t SignatureBytes = 128;

template <class T>
void Succeed(Detail::OperationState<T>& state, T value) {
  state.result = std::move(value);
  state.status = AsyncOperationStatus::Succeeded;
  state.done = true;
}

template <class T>
void Fail(Detail::OperationState<T>& state, std::string error) {
  state.result = T{};
  state.error = std::move(error);
  state.status = AsyncOperationStatus::Failed;
  state.done = true;
}

std::runtime_error SystemError(const std::string& what, const fs::path& path) {
  return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// Writes all of `bytes` to `fd` and syncs it to the disk.
void WriteAllAndSync(int fd, std::string_view bytes, const fs::path& path) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw SystemError("cannot write", path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (::fsync(fd) != 0) throw SystemError("cannot sync", path);
}

class FileDescriptor {
 public:
  FileDescriptor(const fs::path& path, int flags) : m_fd(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
    if (m_fd < 0) throw SystemError("cannot open", path);
  }
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const noexcept { return m_fd; }
  void Close(const fs::path& path) {
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) throw SystemError("cannot close", path);
  }

 private:
  int m_fd;
};

void SyncFolder(const fs::path& folder) {
  FileDescriptor fd(folder, O_RDONLY | O_DIRECTORY);
  ::fsync(fd.Get());  // best effort: some file systems refuse to sync folders
}

// Replaces `path` with `bytes`: a temporary file beside it, synced, then renamed over it.
void WriteDurably(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  const fs::path temporary = fs::path(path).concat(".tmp");
  {
    FileDescriptor fd(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    WriteAllAndSync(fd.Get(), bytes, temporary);
    fd.Close(temporary);
  }
  fs::rename(temporary, path);
  SyncFolder(path.parent_path());
}

void AppendDurably(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  FileDescriptor fd(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW);
  WriteAllAndSync(fd.Get(), bytes, path);
  fd.Close(path);
}

// The bytes of a small cache file, or nothing when it is missing, unreadable or too large.
std::optional<std::string> ReadSmall(const fs::path& path, std::uint64_t limit) {
  std::string contents;
  if (!ReadWholeFile(path, limit, contents).ok()) return std::nullopt;
  return contents;
}

// Percent-encodes everything but unreserved characters and '/'.
std::string EncodePath(std::string_view path) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(Digits[c >> 4]);
      out.push_back(Digits[c & 15]);
    }
  }
  return out;
}

}  // namespace

class RemoteContent::Job {
 public:
  virtual ~Job() = default;
  // Advances the job; true once it is over or its operation was released.
  virtual bool Step(RemoteContent& owner) = 0;
};

namespace {

// A job computed at its first step.
template <class T, class Base>
class ValueJob : public Base {
 public:
  ValueJob(std::shared_ptr<Detail::OperationState<T>> state, std::function<T()> compute)
      : m_state(std::move(state)), m_compute(std::move(compute)) {}
  bool Step(RemoteContent&) override {
    if (m_state->released) return true;
    try {
      Succeed(*m_state, m_compute());
    } catch (const std::exception& e) {
      Fail(*m_state, e.what());
    }
    return true;
  }

 private:
  std::shared_ptr<Detail::OperationState<T>> m_state;
  std::function<T()> m_compute;
};

// A job that talks to the host: Advance runs at each pump until it reports the job over; an
// exception fails the operation with its text. A request still running at the end is cancelled.
template <class T, class Base>
class FetchingJob : public Base {
 public:
  explicit FetchingJob(std::shared_ptr<Detail::OperationState<T>> state) : m_state(std::move(state)) {}
  ~FetchingJob() override {
    if (m_request) m_request->Cancel();
  }

  bool Step(RemoteContent& owner) final {
    if (m_state->released) return true;
    try {
      return Advance(owner);
    } catch (const std::exception& e) {
      Fail(*m_state, e.what());
      return true;
    }
  }

 protected:
  virtual bool Advance(RemoteContent& owner) = 0;

  std::shared_ptr<Detail::OperationState<T>> m_state;
  std::unique_ptr<RemoteFetchRequest> m_request;
};

}  // namespace

// Fetches the host's hash and, when it is new, its catalogue and signature, then accepts them.
class RemoteContent::CheckJob : public FetchingJob<std::vector<std::string>, RemoteContent::Job> {
 public:
  using FetchingJob::FetchingJob;

 private:
  static constexpr std::string_view Names[] = {CatalogHashFile, CatalogJsonFile, CatalogSignatureFile};
  static constexpr std::uint64_t Limits[] = {HashBytes, RemoteCatalog::MaxCatalogBytes, SignatureBytes};

  bool Advance(RemoteContent& owner) override {
    if (owner.m_settings.PublicKeyHex.empty()) throw CatalogError("no content public key is configured");
    if (!m_request) {
      if (m_stage == 0) owner.m_pending.reset();  // only what this check accepts may be put in use
      m_request = owner.m_fetch.Get(owner.Url(Names[m_stage]), 0, Limits[m_stage]);
    }
    const RemoteFetchStatus status = m_request->Poll();
    if (status == RemoteFetchStatus::Running) return false;
    const std::string name(Names[m_stage]);
    if (status == RemoteFetchStatus::Failed) throw CatalogError("cannot fetch " + name + ": " + m_request->Error());
    std::string body = m_request->TakeBody();
    if (m_request->BodyOffset() != 0) throw CatalogError("the content host answered " + name + " from an offset");
    if (body.size() > Limits[m_stage]) throw CatalogError(name + " is too large");
    m_request.reset();
    m_bodies[m_stage] = std::move(body);
    if (m_stage == 0) {
      if (!IsSha256Hex(m_bodies[0])) throw CatalogError(name + " is not a lowercase hex SHA-256 digest");
      if (owner.m_catalog && owner.m_catalog->Hash == m_bodies[0]) {
        owner.m_pending.reset();
        Succeed(*m_state, {});
        return true;
      }
    }
    if (++m_stage < std::size(Names)) return false;
    owner.m_pending = owner.Accept(std::move(m_bodies[1]), std::move(m_bodies[0]), std::move(m_bodies[2]));
    Succeed(*m_state, {std::string(MainCatalogLocator)});
    return true;
  }

  std::size_t m_stage = 0;
  std::string m_bodies[3];
};

// Downloads the files of a label into "partial/", checks each and moves it into "content/".
// Up to MaxTransfers files are on the wire at once, and the next file's transfer starts before a
// finished file is written, synced and checked, so the disk work overlaps the network instead of
// stalling it.
class RemoteContent::DownloadJob : public FetchingJob<bool, RemoteContent::Job> {
 public:
  static constexpr std::size_t MaxTransfers = 2;

  DownloadJob(std::shared_ptr<Detail::OperationState<bool>> state, std::vector<RemoteFile> files)
      : FetchingJob(std::move(state)), m_files(std::move(files)) {}
  ~DownloadJob() override {
    for (Transfer& transfer : m_transfers) transfer.request->Cancel();
    UnclaimAll();
  }

 private:
  struct Transfer {
    std::size_t file = 0;
    std::unique_ptr<RemoteFetchRequest> request;
    std::uint64_t start = 0;    // the partial bytes kept before this transfer
    std::uint64_t counted = 0;  // received bytes already added to the running count
    RemoteFetchStatus status = RemoteFetchStatus::Running;
  };

  bool Advance(RemoteContent& owner) override {
    try {
      StartTransfers(owner);
      for (std::size_t i = 0; i < m_transfers.size();) {
        if (!PollTransfer(owner, m_transfers[i])) {
          ++i;
          continue;
        }
        Transfer done = std::move(m_transfers[i]);
        m_transfers.erase(m_transfers.begin() + static_cast<std::ptrdiff_t>(i));
        Unclaim(done.file);
        StartTransfers(owner);  // the next file flows while this one goes to disk
        Complete(owner, done);
      }
      StartTransfers(owner);
    } catch (...) {
      KeepWhatArrived(owner);
      throw;
    }
    if (m_transfers.empty() && m_next == m_files.size()) {
      Succeed(*m_state, true);
      return true;
    }
    return false;
  }

  // Starts transfers for the next files not cached yet, as long as there is room.
  void StartTransfers(RemoteContent& owner) {
    while (m_transfers.size() < MaxTransfers && m_next < m_files.size()) {
      const RemoteFile& file = m_files[m_next];
      if (owner.IsCached(file)) {
        ++m_next;
        continue;
      }
      // Another download fetching the same file: look again at the next pump, when it is cached.
      if (owner.m_inFlight.count(file.Path) != 0) return;
      const std::uint64_t start = owner.PartialBytes(file);
      if (start == 0) fs::remove(owner.PartialPath(file));
      if (start == file.Size) {
        Finish(owner, file, std::nullopt);
        ++m_next;
        continue;
      }
      Transfer transfer;
      transfer.file = m_next;
      transfer.start = start;
      // One byte more than the file may hold lets an oversized answer show as such.
      transfer.request = owner.m_fetch.Get(owner.Url(EncodePath(file.Path)), start, file.Size + 1);
      m_claims = &owner.m_inFlight;
      m_claims->insert(file.Path);
      m_transfers.push_back(std::move(transfer));
      ++m_next;
    }
  }

  // Counts the transfer's new bytes; true once it is over.
  bool PollTransfer(RemoteContent& owner, Transfer& transfer) {
    const RemoteFile& file = m_files[transfer.file];
    transfer.status = transfer.request->Poll();
    const std::uint64_t received = transfer.request->ReceivedBytes();
    if (received > transfer.counted) {
      owner.m_downloadedBytes += received - transfer.counted;
      transfer.counted = received;
    }
    // The host may send the file from its start instead of from the offset asked for.
    const std::uint64_t from = std::min<std::uint64_t>(transfer.request->BodyOffset(), file.Size);
    if (received > file.Size - from) {
      transfer.request->Cancel();
      fs::remove(owner.PartialPath(file));
      throw CatalogError("the content host sent more than the " + std::to_string(file.Size) + " bytes of " + file.Path);
    }
    return transfer.status != RemoteFetchStatus::Running;
  }

  // Writes a finished transfer's bytes after the partial ones, then checks and caches the file.
  void Complete(RemoteContent& owner, Transfer& transfer) {
    const RemoteFile& file = m_files[transfer.file];
    const bool failed = transfer.status == RemoteFetchStatus::Failed;
    const std::uint64_t offset = transfer.request->BodyOffset();
    const std::string body = transfer.request->TakeBody();
    const std::string error = transfer.request->Error();
    transfer.request.reset();
    KeepBody(owner, file, transfer.start, offset, body);
    if (failed) throw CatalogError("cannot download " + file.Path + ": " + error);
    if (offset + body.size() != file.Size) {
      throw CatalogError("the content host sent fewer than the " + std::to_string(file.Size) + " bytes of " + file.Path);
    }
    // A file that arrived whole is hashed from memory rather than read back.
    Finish(owner, file, offset == 0 ? std::optional<std::string>(Sha256Hex(body)) : std::nullopt);
  }

  // Appends `body` (which starts at `offset`) to the file's partial bytes (`start` of them).
  static void KeepBody(RemoteContent& owner, const RemoteFile& file, std::uint64_t start, std::uint64_t offset,
                       const std::string& body) {
    if (offset == 0 && start > 0) {
      fs::remove(owner.PartialPath(file));  // the host sent the file from its start
    } else if (offset != start) {
      fs::remove(owner.PartialPath(file));
      throw CatalogError("the content host answered " + file.Path + " from the wrong offset");
    }
    if (offset + body.size() > file.Size) {
      fs::remove(owner.PartialPath(file));
      throw CatalogError("the content host sent more than the " + std::to_string(file.Size) + " bytes of " + file.Path);
    }
    if (!body.empty()) AppendDurably(owner.PartialPath(file), body);
  }

  // When the download fails, the other files on the wire keep the bytes they got, so that a
  // retry asks only for the rest.
  void KeepWhatArrived(RemoteContent& owner) noexcept {
    for (Transfer& transfer : m_transfers) {
      transfer.request->Cancel();
      try {
        KeepBody(owner, m_files[transfer.file], transfer.start, transfer.request->BodyOffset(),
                 transfer.request->TakeBody());
      } catch (const std::exception&) {
        // Best effort: these bytes are fetched again.
      }
    }
    UnclaimAll();
    m_transfers.clear();
  }

  void Unclaim(std::size_t file) {
    if (m_claims) m_claims->erase(m_files[file].Path);
  }
  void UnclaimAll() {
    for (const Transfer& transfer : m_transfers) Unclaim(transfer.file);
  }

  // Checks the complete partial file (its digest known when it was hashed from memory) and moves
  // it into the cache, or deletes it.
  static void Finish(RemoteContent& owner, const RemoteFile& file, const std::optional<std::string>& knownDigest) {
    const fs::path partial = owner.PartialPath(file);
    const std::optional<std::string> digest = knownDigest ? knownDigest : Sha256HexOfFile(partial, file.Size);
    if (!digest || *digest != file.Sha256 || fs::file_size(partial) != file.Size) {
      fs::remove(partial);
      throw CatalogError(file.Path + " does not match the catalogue's size and SHA-256");
    }
    const fs::path target = owner.ContentPath(file);
    fs::create_directories(target.parent_path());
    fs::rename(partial, target);
    SyncFolder(target.parent_path());
    owner.m_verified[file.Path] = {file.Sha256, file.Size, fs::last_write_time(target)};
  }

  std::vector<RemoteFile> m_files;
  std::size_t m_next = 0;  // the next file to look at
  std::vector<Transfer> m_transfers;
  std::set<std::string, std::less<>>* m_claims = nullptr;  // holds the paths being fetched
};

RemoteContent::RemoteContent(RemoteFetch& fetch, RemoteContentSettings settings)
    : m_fetch(fetch), m_settings(std::move(settings)) {
  SetBaseUrl(std::move(m_settings.BaseUrl));
}

void RemoteContent::SetBaseUrl(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  m_settings.BaseUrl = std::move(url);
}

RemoteContent::~RemoteContent() = default;

AsyncOperationHandle<bool> RemoteContent::InitializeAsync() {
  auto state = NewState<bool>();
  m_jobs.push_back(std::make_unique<ValueJob<bool, Job>>(state, [this] {
    m_catalog.reset();
    const fs::path& folder = m_settings.CacheFolder;
    auto json = ReadSmall(folder / CatalogJsonFile, RemoteCatalog::MaxCatalogBytes);
    auto hash = ReadSmall(folder / CatalogHashFile, HashBytes);
    auto signature = ReadSmall(folder / CatalogSignatureFile, SignatureBytes);
    if (json && hash && signature) {
      try {
        m_catalog = Accept(std::move(*json), std::move(*hash), std::move(*signature));
      } catch (const CatalogError&) {
        // A cached catalogue that fails its checks is not believed; the next check replaces it.
      }
    }
    return true;
  }));
  return AsyncOperationHandle<bool>(state);
}

std::string RemoteContent::LocalHash(std::string_view locator) const {
  if (locator != MainCatalogLocator || !m_catalog) return {};
  return m_catalog->Hash;
}

AsyncOperationHandle<std::vector<std::string>> RemoteContent::CheckForCatalogUpdates() {
  auto state = NewState<std::vector<std::string>>();
  m_jobs.push_back(std::make_unique<CheckJob>(state));
  return AsyncOperationHandle<std::vector<std::string>>(state);
}

AsyncOperationHandle<bool> RemoteContent::UpdateCatalogs(const std::vector<std::string>& locators) {
  auto state = NewState<bool>();
  const bool main = std::find(locators.begin(), locators.end(), MainCatalogLocator) != locators.end();
  m_jobs.push_back(std::make_unique<ValueJob<bool, Job>>(state, [this, main] {
    if (!main || !m_pending) return true;
    // The hash goes last: a catalogue interrupted half-way fails its checks at the next start.
    const fs::path& folder = m_settings.CacheFolder;
    WriteDurably(folder / CatalogJsonFile, m_pending->Json);
    WriteDurably(folder / CatalogSignatureFile, m_pending->Signature);
    WriteDurably(folder / CatalogHashFile, m_pending->Hash);
    m_catalog = std::move(m_pending);
    m_pending.reset();
    return true;
  }));
  return AsyncOperationHandle<bool>(state);
}

std::uint64_t RemoteContent::DownloadSize(std::string_view label) const {
  std::uint64_t total = 0;
  for (const RemoteFile& file : FilesOf(label)) {
    if (!IsCached(file)) total += file.Size - PartialBytes(file);
  }
  return total;
}

AsyncOperationHandle<std::uint64_t> RemoteContent::GetDownloadSizeAsync(std::string_view label) {
  auto state = NewState<std::uint64_t>();
  m_jobs.push_back(std::make_unique<ValueJob<std::uint64_t, Job>>(
      state, [this, label = std::string(label)] { return DownloadSize(label); }));
  return AsyncOperationHandle<std::uint64_t>(state);
}

AsyncOperationHandle<bool> RemoteContent::DownloadDependenciesAsync(std::string_view label) {
  auto state = NewState<bool>();
  m_jobs.push_back(std::make_unique<DownloadJob>(state, FilesOf(label)));
  return AsyncOperationHandle<bool>(state);
}

bool RemoteContent::ClearCache() {
  m_verified.clear();
  std::error_code error;
  bool cleared = true;
  for (std::string_view folder : {ContentFolder, PartialFolder}) {
    fs::remove_all(m_settings.CacheFolder / folder, error);
    cleared = cleared && !error;
  }
  return cleared;
}

bool RemoteContent::DeleteCachedCatalog() {
  std::error_code error;
  bool deleted = true;
  for (std::string_view name : {CatalogJsonFile, CatalogHashFile, CatalogSignatureFile}) {
    fs::remove(m_settings.CacheFolder / name, error);
    deleted = deleted && !error;
  }
  return deleted;
}

std::string RemoteContent::ReadContentFile(std::string_view path) const {
  const RemoteFile* listed = nullptr;
  if (m_catalog) {
    for (const auto& entry : m_catalog->Catalog.Labels) {
      for (const RemoteFile& file : entry.second) {
        if (file.Path == path) listed = &file;
      }
    }
  }
  if (!listed) throw CatalogError("the content catalogue lists no " + std::string(path));
  std::string contents;
  // Read with the catalogue's size as the bound, then check the bytes that were read, so that a
  // file changed after its last check is never handed out.
  if (!ReadWholeFile(ContentPath(*listed), listed->Size, contents).ok() || contents.size() != listed->Size ||
      Sha256Hex(contents) != listed->Sha256) {
    throw CatalogError(std::string(path) + " is not downloaded or does not match the content catalogue");
  }
  return contents;
}

void RemoteContent::Pump() {
  // A job may start another one (never inside Step today); index rather than iterate.
  for (std::size_t i = 0; i < m_jobs.size();) {
    if (m_jobs[i]->Step(*this)) {
      m_jobs.erase(m_jobs.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

RemoteContent::Accepted RemoteContent::Accept(std::string json, std::string hash, std::string signature) const {
  if (!IsSha256Hex(hash)) throw CatalogError("the catalogue hash is not a lowercase hex SHA-256 digest");
  if (Sha256Hex(json) != hash) throw CatalogError("the catalogue does not match its hash");
  if (!VerifyEd25519(json, signature, m_settings.PublicKeyHex)) {
    throw CatalogError("the catalogue's signature does not hold under the content public key");
  }
  RemoteCatalog catalog = RemoteCatalog::Parse(json);
  return {std::move(catalog), std::move(json), std::move(hash), std::move(signature)};
}

std::string RemoteContent::Url(std::string_view relative) const { return m_settings.BaseUrl + "/" + std::string(relative); }

fs::path RemoteContent::ContentPath(const RemoteFile& file) const {
  return m_settings.CacheFolder / ContentFolder / file.Path;
}

fs::path RemoteContent::PartialPath(const RemoteFile& file) const {
  return m_settings.CacheFolder / PartialFolder / file.Path;
}

std::uint64_t RemoteContent::PartialBytes(const RemoteFile& file) const {
  std::error_code error;
  const fs::path path = PartialPath(file);
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return 0;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size > file.Size) return 0;
  return size;
}

bool RemoteContent::IsCached(const RemoteFile& file) const {
  std::error_code error;
  const fs::path path = ContentPath(file);
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size != file.Size) return false;
  const fs::file_time_type written = fs::last_write_time(path, error);
  if (error) return false;
  if (auto known = m_verified.find(file.Path); known != m_verified.end()) {
    const Verified& v = known->second;
    if (v.Sha256 == file.Sha256 && v.Size == size && v.WriteTime == written) return true;
  }
  const std::optional<std::string> digest = Sha256HexOfFile(path, file.Size);
  if (!digest || *digest != file.Sha256) return false;
  m_verified[file.Path] = {file.Sha256, file.Size, written};
  return true;
}

std::vector<RemoteFile> RemoteContent::FilesOf(std::string_view label) const {
  std::vector<RemoteFile> files;
  if (!m_catalog) return files;
  std::set<std::string_view> seen;
  for (const RemoteFile& file : m_catalog->Catalog.Files(label)) {
    if (seen.insert(file.Path).second) files.push_back(file);
  }
  return files;
}

}  // namespace VORN::Platform
