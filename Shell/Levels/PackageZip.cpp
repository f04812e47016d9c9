/*
 * Reads chosen entries of a zip archive into memory and writes a new archive to memory, both
 * through libzip and without touching the disk. Reading applies the caller's limits to the
 * archive, the number of entries and the size of each wanted entry, and throws PackageError when
 * one is exceeded. Much of the care goes into ownership: libzip takes over a source when a call
 * succeeds but leaves it with the caller when it fails, so the owning pointers are released just
 * after success.
 */
#include "Shell/Levels/PackageZip.h"

#include <zip.h>

#include <algorithm>
#include <memory>

namespace VORN::BrackMoor::Packages {
namespace {

// Discarding frees the archive without writing it, which suits both a read-only archive and one
// abandoned by an exception halfway through writing.
struct ArchiveCloser {
  void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* entry) const noexcept { zip_fclose(entry); }
};
struct SourceFree {
  void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};

// The text belongs to the error object, so it is copied before the object is finished. `error` is
// spent afterwards.
std::string ZipErrorText(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

std::map<std::string, std::string> ReadZipEntries(std::string_view archive, const std::vector<std::string_view>& names,
                                                  const ZipLimits& limits) {
  if (archive.size() > limits.maxArchiveBytes) {
    throw PackageError("package of " + std::to_string(archive.size()) + " bytes is larger than " +
                       std::to_string(limits.maxArchiveBytes));
  }
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer; it reads straight from `archive`, which must stay
  // alive while the zip is open.
  std::unique_ptr<zip_source_t, SourceFree> source(zip_source_buffer_create(archive.data(), archive.size(), 0, &error));
  if (!source) throw PackageError("package cannot be read: " + ZipErrorText(error));
  std::unique_ptr<zip_t, ArchiveCloser> zip(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!zip) throw PackageError("package is not a zip archive: " + ZipErrorText(error));
  zip_error_fini(&error);
  (void)source.release();  // the archive owns its source now

  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries) {
    throw PackageError("package holds " + std::to_string(count) + " entries, more than " + std::to_string(limits.maxEntries));
  }
  std::map<std::string, std::string> found;
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Raw names are compared byte for byte as stored, with no character set conversion.
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW, &stat) != 0 ||
        (stat.valid & ZIP_STAT_NAME) == 0) {
      throw PackageError("package entry " + std::to_string(index) + " cannot be read");
    }
    const std::string_view name(stat.name);
    // The first entry of a name wins and later duplicates are skipped. A wanted name that is not
    // in the archive is no error here: the result lacks it, and the caller has to look.
    if (std::find(names.begin(), names.end(), name) == names.end() || found.count(std::string(name)) != 0) continue;
    // This refuses early on the declared size; the loop below counts the bytes that really come
    // out.
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > limits.maxEntryBytes) {
      throw PackageError("package entry " + std::string(name) + " is larger than " + std::to_string(limits.maxEntryBytes) + " bytes");
    }
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(index), 0));
    if (!entry) throw PackageError("package entry " + std::string(name) + " cannot be opened");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<zip_uint64_t>(stat.size, limits.maxEntryBytes)));
    char buffer[1 << 16];
    for (;;) {
      const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
      if (got < 0) throw PackageError("package entry " + std::string(name) + " does not inflate");
      if (got == 0) break;
      // Tested before appending, so `bytes` does not grow past the limit. With a limit of 100000,
      // a first chunk of 65536 fits, and a second of 65536 would make 131072 and throws.
      if (bytes.size() + static_cast<std::size_t>(got) > limits.maxEntryBytes) {
        throw PackageError("package entry " + std::string(name) + " inflates past " + std::to_string(limits.maxEntryBytes) + " bytes");
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    found.emplace(std::string(name), std::move(bytes));
  }
  return found;
}

std::string WriteZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceFree> target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) throw PackageError("cannot make a zip archive: " + ZipErrorText(error));
  std::unique_ptr<zip_t, ArchiveCloser> zip(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
  if (!zip) throw PackageError("cannot make a zip archive: " + ZipErrorText(error));
  zip_error_fini(&error);
  // Opening gave the archive the one reference to the source; this adds a second, which `target`
  // gives back at the end.
  zip_source_keep(target.get());  // the bytes stay readable after the archive is closed
  for (const auto& [name, bytes] : entries) {
    // The bytes are not copied. libzip reads them when the archive is closed, so `entries` must
    // stay unchanged until then.
    zip_source_t* data = zip_source_buffer(zip.get(), bytes.data(), bytes.size(), 0);
    if (data == nullptr) throw PackageError("cannot add " + name + " to a zip archive");
    // On success the archive owns `data`; on failure it is still ours to free. A repeated name
    // replaces the earlier entry.
    const zip_int64_t index = zip_file_add(zip.get(), name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(data);
      throw PackageError("cannot add " + name + " to a zip archive");
    }
    zip_set_file_compression(zip.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  }
  // Closing does the compressing and writing. Success frees the archive, so the pointer is
  // released next without discarding; failure leaves it alive, so its error text can be read and
  // the deleter still runs.
  if (zip_close(zip.get()) != 0) throw PackageError(std::string("cannot write a zip archive: ") + zip_strerror(zip.get()));
  (void)zip.release();
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size is known only after the close, and a source must be opened before it can be read.
  if (zip_source_stat(target.get(), &stat) != 0 || zip_source_open(target.get()) != 0) {
    throw PackageError("cannot read back a zip archive");
  }
  std::string archive(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t got = zip_source_read(target.get(), archive.data(), archive.size());
  zip_source_close(target.get());
  // A short read counts as failure, so no cut-off archive is returned.
  if (got < 0 || static_cast<std::size_t>(got) != archive.size()) throw PackageError("cannot read back a zip archive");
  return archive;
}

}  // namespace VORN::BrackMoor::Packages
