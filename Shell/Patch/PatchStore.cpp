/*
 * Keeps an encoded patch and its signed manifest as a pair of files, read under size limits and
 * replaced through temporary files. Nothing here decodes the data or checks the signature: a
 * failed read just gives empty strings, which the caller has to judge. A failed write comes back
 * as a message.
 */
#include "Shell/Patch/PatchStore.h"

#include <fstream>
#include <system_error>

#include "platform/assets/PatchManifest.h"

namespace VORN::BrackMoor::Patch {
namespace fs = std::filesystem;
namespace {

std::string ReadBounded(const fs::path& path, std::uintmax_t limit) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (error || size > limit) return {};
  std::ifstream in(path, std::ios::binary);
  std::string data(static_cast<std::size_t>(size), '\0');
  if (!in.read(data.data(), static_cast<std::streamsize>(data.size()))) return {};
  return data;
}

bool WriteWhole(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // Closing flushes the buffer, so an error such as a full disk shows in the stream state tested
  // next.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

PatchStore::PatchStore(fs::path folder) : m_folder(std::move(folder)) {}

bool PatchStore::Exists() const {
  std::error_code error;
  return fs::is_regular_file(DataPath(), error);
}

PatchStore::Stored PatchStore::Read() const {
  Stored stored;
  // The encoded patch is at most a few bytes longer than the patch itself.
  stored.data = ReadBounded(DataPath(), Platform::Patch::MaxReplyBytes + (std::uintmax_t{1} << 20));
  const std::string signed_ = ReadBounded(SignaturePath(), Platform::Patch::MaxManifestBytes + 256);
  // Only the first line break splits: "ab12\nx\ny" gives the signature "ab12" and the manifest
  // "x\ny". Without one, both stay empty.
  if (const std::size_t line = signed_.find('\n'); line != std::string::npos) {
    stored.signature = signed_.substr(0, line);
    stored.manifest = signed_.substr(line + 1);
  }
  return stored;
}

std::optional<std::string> PatchStore::Write(const std::string& data, const std::string& manifest,
                                             const std::string& signature) const {
  std::error_code error;
  // A failure here is not tested; it surfaces as a failed write below.
  fs::create_directories(m_folder, error);
  const fs::path dataTemp = m_folder / (std::string(FileName) + ".tmp");
  const fs::path signatureTemp = m_folder / (std::string(SignatureFileName) + ".tmp");
  if (!WriteWhole(dataTemp, data) || !WriteWhole(signatureTemp, signature + "\n" + manifest)) {
    fs::remove(dataTemp, error);
    fs::remove(signatureTemp, error);
    return "cannot write " + dataTemp.string();
  }
  fs::rename(signatureTemp, SignaturePath(), error);
  if (!error) fs::rename(dataTemp, DataPath(), error);
  if (error) {
    // The removals set their own code, so the rename's error survives for the message.
    std::error_code ignored;
    fs::remove(dataTemp, ignored);
    fs::remove(signatureTemp, ignored);
    return "cannot replace " + DataPath().string() + ": " + error.message();
  }
  return std::nullopt;
}

void PatchStore::Remove() const {
  std::error_code error;
  fs::remove(DataPath(), error);
  fs::remove(SignaturePath(), error);
}

}  // namespace VORN::BrackMoor::Patch
