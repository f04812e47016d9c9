/*
 * Serves a folder of content files from memory over HTTPS, together with a signed catalogue of
 * them. The constructor works in a fixed order: read and hash the files, build and sign the
 * catalogue, fill the served map, add the route, and start listening last. Request threads then
 * read the map without a lock, so nothing may change it after the start. Only the pending cut
 * changes while serving, and the mutex guards it.
 */
#include "platform/servers/ContentHost.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/servers/Detail/HttpsHost.h"

namespace VORN::Platform::Servers {
namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("content host: cannot read " + path.string());
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("content host: cannot read " + path.string());
  return bytes;
}

// A failed open is not tested on its own: the stream stays failed, so the flush check reports it
// along with write errors.
void WriteWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("content host: cannot write " + path.string());
}

}  // namespace

bool IsSafeContentPath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos) return false;
  // Each part between slashes is tested in turn. For "a//b" the first part is "a"; then start is
  // 2, the next slash is also at 2, and the empty part refuses the path. A trailing slash ends the
  // same way.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

struct ContentHost::State {
  State(const LocalCertificates& certificates, RequestObserver observer) : host(certificates, "content", std::move(observer)) {}

  std::map<std::string, std::string, std::less<>> files;  // served path -> bytes; read-only once listening
  std::string catalogue;
  std::optional<SigningKey> key;
  std::mutex mutex;
  std::optional<std::uint64_t> cutAfter;  // guarded by mutex
  // Declared last, so it is destroyed first: its listener is joined while the members the handler
  // reads still exist, also when the constructor throws halfway.
  Detail::HttpsHost host;
};

ContentHost::ContentHost(const LocalCertificates& certificates, const fs::path& contentFolder, const fs::path& stateFolder,
                         RequestObserver observer)
    : state_(std::make_unique<State>(certificates, std::move(observer))) {
  std::error_code error;
  if (!fs::is_directory(contentFolder, error)) throw std::runtime_error("content host: no folder " + contentFolder.string());
  // Labels and their files in name order, so the catalogue's bytes depend on the content only.
  std::vector<fs::path> labels;
  // Files lying directly in the content folder are neither catalogued nor served; a sub-folder
  // without files still gets an empty list.
  for (const fs::directory_entry& entry : fs::directory_iterator(contentFolder)) {
    if (entry.is_directory()) labels.push_back(entry.path());
  }
  std::sort(labels.begin(), labels.end());
  nlohmann::ordered_json labelTable = nlohmann::ordered_json::object();
  for (const fs::path& label : labels) {
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(label)) {
      if (entry.is_regular_file()) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const fs::path& path : paths) {
      const std::string relative = fs::relative(path, contentFolder).generic_string();
      // The prefix is kept for the generated files. The handler exempts paths that start with it
      // from cuts, so no content file may have it.
      if (!IsSafeContentPath(relative) || relative.rfind("catalog_brack_moor.", 0) == 0) {
        throw std::runtime_error("content host: a catalogue cannot name the file " + relative);
      }
      std::string bytes = ReadWhole(path);
      entries.push_back({{"path", relative}, {"size", bytes.size()}, {"sha256", Sha256Hex(bytes)}});
      state_->files.emplace(relative, std::move(bytes));
    }
    labelTable[label.filename().string()] = std::move(entries);
  }
  nlohmann::ordered_json catalogue = {{"version", 1}, {"labels", std::move(labelTable)}};
  // Serialised once: hash, signature, saved file and served reply all use this exact string, final
  // newline included.
  state_->catalogue = catalogue.dump(2) + "\n";

  fs::create_directories(stateFolder, error);
  state_->key.emplace(SigningKey::Create(stateFolder / "content-signing-key.pem"));
  const std::string hash = Sha256Hex(state_->catalogue);
  const std::string signature = state_->key->SignHex(state_->catalogue);
  WriteWhole(stateFolder / kCatalogueFile, state_->catalogue);
  WriteWhole(stateFolder / kCatalogueHashFile, hash);
  WriteWhole(stateFolder / kCatalogueSignatureFile, signature);
  state_->files.emplace(kCatalogueFile, state_->catalogue);
  state_->files.emplace(kCatalogueHashFile, hash);
  state_->files.emplace(kCatalogueSignatureFile, signature);

  State* state = state_.get();
  state->host.Server().Get(R"(/(.+))", [state](const httplib::Request& request, httplib::Response& response) {
    const std::string& path = request.matches[1].str();
    const auto found = state->files.find(path);
    if (!IsSafeContentPath(path) || found == state->files.end()) {
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    }
    std::optional<std::uint64_t> budget;
    // Catalogue files leave a pending cut in place for the next content file. Reading and clearing
    // it under one lock means only one of several parallel downloads is cut.
    if (path.rfind("catalog_brack_moor.", 0) != 0) {
      std::lock_guard lock(state->mutex);
      budget = std::exchange(state->cutAfter, std::nullopt);
    }
    const std::string* bytes = &found->second;
    // The library answers a range request from this provider with 206 and the asked-for slice.
    auto sent = std::make_shared<std::uint64_t>(0);
    // The provider runs after this handler has returned, so it holds a pointer into the unchanging
    // map and a shared counter. The counter starts at zero for each response, so on a range
    // request the cut counts bytes sent, not the file offset.
    response.set_content_provider(
        bytes->size(), "application/octet-stream",
        [bytes, budget, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          std::size_t chunk = std::min<std::size_t>(length, 64 * 1024);
          if (budget) {
            // With a budget of 100000 and a file of 200000 bytes, the calls send 65536 and then
            // 34464 bytes, and the third ends here. A budget of 0 sends no body bytes.
            if (*sent >= *budget) return false;  // drops the connection mid-file
            chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, *budget - *sent));
          }
          *sent += chunk;
          return sink.write(bytes->data() + offset, chunk);
        });
  });
  state->host.Start();
}

ContentHost::~ContentHost() { state_->host.Stop(); }

std::string ContentHost::BaseUrl() const { return state_->host.BaseUrl(); }

std::string ContentHost::PublicKeyHex() const { return state_->key->PublicKeyHex(); }

const std::string& ContentHost::Catalogue() const { return state_->catalogue; }

void ContentHost::CutNextDownloadAfter(std::uint64_t bytes) {
  std::lock_guard lock(state_->mutex);
  state_->cutAfter = bytes;
}

}  // namespace VORN::Platform::Servers
