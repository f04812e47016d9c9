/*
 * Turns content patches into manifests, reads and writes the manifest text, and decides whether a
 * patch matches its signed manifest. A compressed reply must go through NormalisePatch first,
 * because ManifestOf and CheckSignedPatch look at the files and language text as they stand in the
 * message. CheckSignedPatch then verifies the signature over the manifest text, parses that text
 * with ReadManifest, builds a second manifest from the patch itself with ManifestOf, and compares
 * the two field by field. The functions share no state.
 */
#include "platform/assets/PatchManifest.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/codec/Streams.h"
#include "platform/assets/ContentSignature.h"
#include "platform/assets/SafePath.h"
#include "vorn/brackmoor/patch_data.pb.h"

namespace VORN::Platform::Patch {
namespace {

using vorn::brackmoor::proto::PatchDataResponse;

// The cast keeps UTF-8 bytes from 0x80 up out of the test; where char is signed they would be
// negative and count as below 0x20.
bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// Empty parts are kept, so "language_sha256\t" gives two parts, the second empty, which is how a
// patch without language text passes the header check. The parts are views into `line` and live
// only as long as its text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      parts.push_back(line.substr(start));
      return parts;
    }
    parts.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::optional<PatchManifest> Fail(std::string* error, std::string reason) {
  if (error != nullptr) *error = std::move(reason);
  return std::nullopt;
}

// The whole text must be digits: empty text, a sign, trailing characters or a value too large for
// the type give false.
bool ParseNumber(std::string_view text, unsigned long long& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && at == end;
}

}  // namespace

// The first differing part decides, and equal versions give false. "2.1" is older than "2.1.1"
// because its missing third part reads as 0, while "1.02" and "1.2" are equal as numbers. An empty
// part is no number and is compared as text, so "" is older than "0".
bool IsOlderVersion(std::string_view a, std::string_view b) {
  const auto split = [](std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
      const std::size_t dot = text.find('.', start);
      parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
      if (dot == std::string_view::npos) return parts;
      start = dot + 1;
    }
  };
  const std::vector<std::string_view> left = split(a);
  const std::vector<std::string_view> right = split(b);
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    const std::string_view l = i < left.size() ? left[i] : std::string_view("0");
    const std::string_view r = i < right.size() ? right[i] : std::string_view("0");
    unsigned long long ln = 0;
    unsigned long long rn = 0;
    if (ParseNumber(l, ln) && ParseNumber(r, rn)) {
      if (ln != rn) return ln < rn;
    } else if (l != r) {
      return l < r;
    }
  }
  return false;
}

PatchManifest ManifestOf(const PatchDataResponse& patch) {
  PatchManifest manifest;
  manifest.clientVersion = patch.client_version();
  manifest.patchVersion = patch.patch_version();
  manifest.language = patch.patch_language();
  if (!patch.patch_language_file().empty()) manifest.languageSha256 = Platform::Sha256Hex(patch.patch_language_file());
  for (const auto& file : patch.files()) {
    manifest.files.push_back({file.name(), file.data().size(), Platform::Sha256Hex(file.data())});
  }
  return manifest;
}

std::string WriteManifest(const PatchManifest& manifest) {
  std::string text;
  text += "client_version\t" + manifest.clientVersion + "\n";
  text += "patch_version\t" + manifest.patchVersion + "\n";
  text += "language\t" + manifest.language + "\n";
  text += "language_sha256\t" + manifest.languageSha256 + "\n";
  // The order of the files is part of the signed text, and CheckSignedPatch compares by position.
  for (const auto& file : manifest.files) {
    text += "file\t" + std::to_string(file.size) + "\t" + file.sha256 + "\t" + file.name + "\n";
  }
  return text;
}

std::optional<PatchManifest> ReadManifest(std::string_view text, std::string* error) {
  if (text.size() > MaxManifestBytes) return Fail(error, "the manifest is longer than " + std::to_string(MaxManifestBytes) + " bytes");
  PatchManifest manifest;
  // The four header records, in this order, then the files.
  static constexpr std::string_view headers[] = {"client_version", "patch_version", "language", "language_sha256"};
  std::size_t record = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Each record, the last included, must end in a line feed, so text cut off within a line is
    // refused.
    if (end == std::string_view::npos) return Fail(error, "the manifest's last line has no line end");
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const auto parts = SplitTabs(line);
    for (const auto part : parts) {
      // Tabs are gone after the split, so this catches the rest, such as the carriage return of a
      // CRLF line end.
      if (HasControlCharacter(part)) return Fail(error, "a manifest value holds a control character");
    }
    if (record < std::size(headers)) {
      if (parts.size() != 2 || parts[0] != headers[record]) {
        return Fail(error, "the manifest's record " + std::to_string(record + 1) + " is not \"" + std::string(headers[record]) + "\"");
      }
      std::string* fields[] = {&manifest.clientVersion, &manifest.patchVersion, &manifest.language, &manifest.languageSha256};
      *fields[record] = std::string(parts[1]);
      ++record;
      continue;
    }
    if (parts.size() != 4 || parts[0] != "file") return Fail(error, "a manifest line after the header is not a file record");
    if (manifest.files.size() == MaxPatchFiles) return Fail(error, "the manifest names more than " + std::to_string(MaxPatchFiles) + " files");
    PatchManifest::File file;
    const std::string_view size = parts[1];
    const auto [end2, code] = std::from_chars(size.data(), size.data() + size.size(), file.size);
    // "12a" stops before the end and a number beyond 64 bits gives an error code, so both are
    // refused.
    if (size.empty() || code != std::errc{} || end2 != size.data() + size.size()) return Fail(error, "a file's size is not a number");
    // One spelling per size, as the writer spells it: a signed manifest has no second text.
    if (size.size() > 1 && size[0] == '0') return Fail(error, "a file's size has a leading zero");
    if (!Platform::IsSha256Hex(parts[2])) return Fail(error, "a file's digest is not 64 lowercase hex digits");
    if (!Platform::IsSafeRelativePath(parts[3])) return Fail(error, "the file name \"" + std::string(parts[3]) + "\" is not a plain relative path");
    file.sha256 = std::string(parts[2]);
    file.name = std::string(parts[3]);
    manifest.files.push_back(std::move(file));
  }
  // Reached with too few records when the text is empty or stops early; each header line advances
  // `record` by one, and file lines are only read once all are in.
  if (record < std::size(headers)) return Fail(error, "the manifest ends before its header records");
  if (!manifest.languageSha256.empty() && !Platform::IsSha256Hex(manifest.languageSha256)) {
    return Fail(error, "the language text's digest is not 64 lowercase hex digits");
  }
  return manifest;
}

// A patch without `use_gzip` is left alone, so a second call changes nothing and returns zeros.
// Both inflations come before the first change to `patch`, so a StreamError leaves it as it was.
// The bound applies to each of the two separately; CheckSignedPatch tests their sum.
std::pair<std::size_t, std::size_t> NormalisePatch(PatchDataResponse& patch) {
  if (!patch.use_gzip()) return {0, 0};
  // Empty input inflates to empty output.
  auto gunzip = [](const std::string& data) { return data.empty() ? std::string() : Codec::Gunzip(data, MaxPatchBytes); };
  const std::string payload = gunzip(patch.gzip_payload());
  const std::string language = gunzip(patch.patch_language_file());
  const std::pair<std::size_t, std::size_t> lengths{payload.size() + language.size(),
                                                    patch.gzip_payload().size() + patch.patch_language_file().size()};
  PatchDataResponse inner;
  // A failed parse can leave some fields filled in, so the message is cleared. The patch then
  // gains no files, and CheckSignedPatch refuses it if the manifest names more files than it
  // holds.
  if (!inner.ParseFromString(payload)) inner.Clear();  // an unreadable message reads as an empty one
  for (auto& file : *inner.mutable_files()) *patch.add_files() = std::move(file);
  patch.set_use_gzip(false);
  patch.set_gzip_payload(std::string());
  patch.set_patch_language_file(language);
  return lengths;
}

// The result reads the other way round from a bool: an empty optional means that the patch holds,
// and a string is the reason that it does not.
std::optional<std::string> CheckSignedPatch(const PatchDataResponse& patch, std::string_view manifestText,
                                            std::string_view signatureHex, std::string_view publicKeyHex) {
  if (manifestText.empty() || signatureHex.empty()) return "the patch carries no signed manifest";
  if (manifestText.size() > MaxManifestBytes) return "the manifest is longer than " + std::to_string(MaxManifestBytes) + " bytes";
  // Verified over the exact bytes received and before any parsing, so ReadManifest here only sees
  // text signed with the key.
  if (!Platform::VerifyEd25519(manifestText, signatureHex, publicKeyHex)) return "the manifest's signature does not verify";
  std::string error;
  const auto manifest = ReadManifest(manifestText, &error);
  if (!manifest) return error;
  // ManifestOf ignores the compressed payload, so files left inside it would escape the comparison
  // below.
  if (patch.use_gzip() || !patch.gzip_payload().empty()) return "the patch is not in normal form";
  if (patch.files_size() > static_cast<int>(MaxPatchFiles)) return "the patch holds more than " + std::to_string(MaxPatchFiles) + " files";
  // Counts, names and sizes are checked before ManifestOf hashes the contents, so oversized
  // patches fail early. Four files of 16 MiB without language text make exactly 64 MiB and pass;
  // one byte more in total does not.
  std::size_t total = patch.patch_language_file().size();
  for (const auto& file : patch.files()) {
    if (!Platform::IsSafeRelativePath(file.name()) || HasControlCharacter(file.name())) {
      return "the file name \"" + file.name() + "\" is not a plain relative path";
    }
    if (file.data().size() > MaxPatchFileBytes) {
      return "the file " + file.name() + " is larger than " + std::to_string(MaxPatchFileBytes) + " bytes";
    }
    total += file.data().size();
  }
  if (total > MaxPatchBytes) return "the patch is larger than " + std::to_string(MaxPatchBytes) + " bytes";
  const PatchManifest actual = ManifestOf(patch);
  if (actual.clientVersion != manifest->clientVersion || actual.patchVersion != manifest->patchVersion ||
      actual.language != manifest->language) {
    return "the patch's versions or language differ from its manifest";
  }
  if (actual.languageSha256 != manifest->languageSha256) return "the language text differs from its manifest";
  if (actual.files.size() != manifest->files.size()) return "the patch's files differ from its manifest";
  // The equal counts tested above keep both indexes in range. The same files in another order fail
  // at the name.
  for (std::size_t i = 0; i < actual.files.size(); ++i) {
    const auto& want = manifest->files[i];
    const auto& got = actual.files[i];
    if (got.name != want.name) return "the patch's files differ from its manifest";
    if (got.size != want.size) return "the file " + got.name + " has " + std::to_string(got.size) + " bytes, not " + std::to_string(want.size);
    if (got.sha256 != want.sha256) return "the file " + got.name + " does not match its SHA-256";
  }
  return std::nullopt;
}

}  // namespace VORN::Platform::Patch
