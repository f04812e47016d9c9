#pragma once
// The stored content patch in the persistent data folder: "patch.dat" (the encoded patch, in the
// format the Lua host's Encode writes) and "patch.dat.sig" beside it (the signature's hex on the
// first line, then the signed manifest). A new patch is written to temporary files first and
// renamed into place only when both are whole, the signature file first: a pair cut by a crash
// between the two renames no longer matches and is refused and deleted at the next launch.

#include <filesystem>
#include <optional>
#include <string>

namespace VORN::BrackMoor::Patch {

class PatchStore {
 public:
  static constexpr const char* FileName = "patch.dat";
  static constexpr const char* SignatureFileName = "patch.dat.sig";

  explicit PatchStore(std::filesystem::path folder);

  struct Stored {
    std::string data;       // "patch.dat" as stored
    std::string manifest;   // empty when the signature file is missing or unreadable
    std::string signature;  // hex
  };
  bool Exists() const;
  // Reads both files, each bounded (a longer file reads as empty).
  Stored Read() const;
  // Replaces both files; nothing when done, else why not (the old pair then stays, or, when only
  // the signature file was replaced, no longer matches and is refused at the next launch).
  std::optional<std::string> Write(const std::string& data, const std::string& manifest, const std::string& signature) const;
  void Remove() const;

  std::filesystem::path DataPath() const { return m_folder / FileName; }
  std::filesystem::path SignaturePath() const { return m_folder / SignatureFileName; }

 private:
  std::filesystem::path m_folder;
};

}  // namespace VORN::BrackMoor::Patch
