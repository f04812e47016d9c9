/*
 * Builds a content patch from a folder, signs a manifest of it and shapes the reply, with modes
 * that spoil one step of this for tests. The folder is read again for each patch, so edits show up
 * without a restart. The order matters: collect the files and language, let the hook change them,
 * sign, and after that tamper, compress and serialize. One mutex covers the settings and a whole
 * Handle call, so requests are answered one after another and the hook must not call the setters.
 */
#include "platform/servers/GameServerPatch.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/codec/Streams.h"
#include "platform/assets/PatchManifest.h"
#include "platform/assets/SafePath.h"
#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN::Platform::Servers {
namespace fs = std::filesystem;
namespace {

using vorn::brackmoor::proto::PatchDataRequest;
using vorn::brackmoor::proto::PatchDataResponse;

// A file that cannot be opened yields an empty string, not an error.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PatchFolder {
  std::string version = "1";
  std::string language;
  std::string languageText;
  std::vector<std::pair<std::string, std::string>> files;  // by name, sorted
};

PatchFolder ReadFolder(const fs::path& folder) {
  PatchFolder patch;
  std::string languageFile;
  if (const fs::path meta = folder / "patch.json"; fs::is_regular_file(meta)) {
    // With exceptions off, a malformed patch.json gives a discarded value that is no object, so
    // the defaults stay: version "1" and no language.
    const auto json = nlohmann::json::parse(ReadWhole(meta), nullptr, false);
    if (json.is_object()) {
      if (json.contains("patch_version") && json["patch_version"].is_string()) patch.version = json["patch_version"];
      if (json.contains("language") && json["language"].is_string()) patch.language = json["language"];
      if (json.contains("language_file") && json["language_file"].is_string()) languageFile = json["language_file"];
    }
  }
  if (!patch.language.empty() && !languageFile.empty() && IsSafeRelativePath(languageFile)) {
    patch.languageText = ReadWhole(folder / languageFile);
  }
  std::error_code error;
  // A missing folder or a failing step ends the walk without throwing and leaves the files
  // gathered so far.
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    const std::string name = fs::relative(it->path(), folder).generic_string();
    if (name == "patch.json" || name == languageFile || !IsSafeRelativePath(name)) continue;
    patch.files.emplace_back(name, ReadWhole(it->path()));
  }
  // Directory order is unspecified; sorting fixes the order of the files in the message and which
  // one comes first, the one TamperFile changes.
  std::sort(patch.files.begin(), patch.files.end());
  return patch;
}

}  // namespace

// The second key, used by BadSignature, gets a file beside the first: "patch.pem" leads to
// "patch.other.pem".
PatchServer::PatchServer(const fs::path& keyFile, std::string servedVersion)
    : m_key(SigningKey::Create(keyFile)),
      m_otherKey(SigningKey::Create(fs::path(keyFile).replace_extension(".other.pem"))),
      m_servedVersion(std::move(servedVersion)) {}

PatchServer::~PatchServer() = default;

std::string PatchServer::PublicKeyHex() const { return m_key.PublicKeyHex(); }

void PatchServer::SetFolder(std::optional<fs::path> folder) {
  std::lock_guard lock(m_mutex);
  m_folder = std::move(folder);
}

void PatchServer::SetMode(PatchServeMode mode) {
  std::lock_guard lock(m_mutex);
  m_mode = mode;
}

void PatchServer::SetBeforeSigning(std::function<void(PatchDataResponse&)> hook) {
  std::lock_guard lock(m_mutex);
  m_beforeSigning = std::move(hook);
}

PatchReply PatchServer::Handle(const std::string& requestBody) {
  std::lock_guard lock(m_mutex);
  PatchReply reply;
  if (m_mode == PatchServeMode::Fail) {
    reply.status = 500;
    reply.body = "server error";
    return reply;
  }
  PatchDataRequest ask;
  if (!ask.ParseFromString(requestBody)) {
    reply.status = 400;
    reply.body = "unreadable request";
    return reply;
  }
  PatchDataResponse patch;
  patch.set_client_version(ask.client_version());
  // The early replies carry just the client's version, unsigned and with `cut` false, so Cut and
  // the signature modes do not affect them.
  if (!m_folder || ask.client_version() != m_servedVersion) {
    reply.body = patch.SerializeAsString();
    return reply;
  }
  const PatchFolder folder = ReadFolder(*m_folder);
  // The client already has this patch: nothing new.
  if (ask.has_patch_version() && !ask.patch_version().empty() && ask.patch_version() == folder.version) {
    reply.body = patch.SerializeAsString();
    return reply;
  }
  // Versions are compared for equality, not order: a client that holds "4" is still sent patch
  // "3".
  patch.set_patch_version(folder.version);
  for (const auto& [name, data] : folder.files) {
    auto* file = patch.add_files();
    file->set_name(name);
    file->set_data(data);
  }
  if (!folder.language.empty() && folder.language == ask.language()) {
    patch.set_patch_language(folder.language);
    patch.set_patch_language_file(folder.languageText);
  }
  if (m_beforeSigning) m_beforeSigning(patch);

  // The manifest is made from the uncompressed form, before the gzip step, so plain and gzipped
  // replies are signed alike.
  const std::string manifest = Patch::WriteManifest(Patch::ManifestOf(patch));
  const SigningKey& signer = m_mode == PatchServeMode::BadSignature ? m_otherKey : m_key;
  if (m_mode != PatchServeMode::NoSignature) {
    reply.headers[std::string(Patch::ManifestHeader)] = ToHex(manifest);
    reply.headers[std::string(Patch::SignatureHeader)] = signer.SignHex(manifest);
  }
  if (m_mode == PatchServeMode::TamperFile && patch.files_size() > 0) {
    std::string& data = *patch.mutable_files(0)->mutable_data();
    // Flipping the lowest bit changes the data but not its length; an empty file has no byte to
    // flip and gains one instead.
    if (data.empty()) data = "x"; else data.back() = static_cast<char>(data.back() ^ 0x01);
  }
  if (ask.use_gzip()) {
    // `inner` carries nothing but the files. The language text stays outside and is compressed on
    // its own, unless it is empty.
    PatchDataResponse inner;
    *inner.mutable_files() = std::move(*patch.mutable_files());
    patch.clear_files();
    patch.set_use_gzip(true);
    patch.set_gzip_payload(Codec::Gzip(inner.SerializeAsString()));
    if (!patch.patch_language_file().empty()) patch.set_patch_language_file(Codec::Gzip(patch.patch_language_file()));
    // Reached when the client asked for gzip; for other clients BadGzip gives the normal reply.
    if (m_mode == PatchServeMode::BadGzip) patch.set_gzip_payload("not gzip at all");
  }
  reply.body = patch.SerializeAsString();
  reply.cut = m_mode == PatchServeMode::Cut;
  return reply;
}

}  // namespace VORN::Platform::Servers
