/*
 * Gathers the pieces of one zip entry while adding up its size, compressed size and CRC-32, then
 * writes the archive to a file or a string. Those totals are given to libzip in place of a
 * compression pass, so whatever adds a piece must keep them in step with the bytes EntrySource
 * later delivers. During zip_close libzip pulls the Deflate data through EntrySource and pushes
 * the finished archive into TargetFile for Save, or into a memory buffer for ToArchive. Neither
 * uses up the pieces, and both first raise the error of a spool that has failed.
 */
#include "Engine/Simulation/Replay/RecordArchiveWriter.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Engine/Simulation/Replay/PartFileGuard.h"
#include "Engine/Simulation/Replay/ReplayFileLimits.h"

namespace VORN::Engine::Simulation {

namespace {

// The empty final block (fixed Huffman codes) that closes the Deflate stream.
constexpr char FinalBlock[] = {0x03, 0x00};
constexpr char EntryName[] = "record.bytes";

// Discards without writing, so unwinding from an error never produces an archive. After a
// successful zip_close the handle is already freed and must be released from its unique_ptr
// instead.
struct ArchiveCloser {
  void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
};
// Drops one reference; the source itself goes with the last one.
struct SourceCloser {
  void operator()(zip_source_t* source) const noexcept { zip_source_free(source); }
};

// Copies the text before zip_error_fini, since the string belongs to the error. The error is used
// up by the call.
std::string ZipMessage(zip_error_t* error) {
  std::string text = zip_error_strerror(error);
  zip_error_fini(error);
  return text;
}

}  // namespace

// Reads the entry's Deflate data: the pieces in order, then the final block. libzip asks for
// the stat first (the sizes and CRC say the data is compressed already) and then reads it once.
struct RecordArchiveWriter::EntrySource {
  RecordArchiveWriter* writer;
  // Index into m_pieces; equal to its size once only the final block is left.
  std::size_t piece = 0;
  std::size_t offset = 0;  // within a compressed piece, or of the final block
  // Whether the current spool has been rewound for this pass. A spool keeps its own read position,
  // so `offset` plays no part in reading it.
  bool spoolOpen = false;
  zip_error_t error{};

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& self = *static_cast<EntrySource*>(state);
    switch (command) {
      // Starts over from the first piece; clearing spoolOpen makes a spool rewind again even if an
      // earlier pass stopped inside it.
      case ZIP_SOURCE_OPEN:
        self.piece = 0;
        self.offset = 0;
        self.spoolOpen = false;
        return 0;
      case ZIP_SOURCE_READ: return self.Read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) return -1;
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        stat->size = self.writer->m_size;
        // Must equal what Read delivers in all. A record made of one AddBytes of 10 bytes has size
        // 10, a piece of 5 + 10 bytes and so a comp_size of 17 with the final block.
        stat->comp_size = self.writer->m_compressedSize + sizeof FinalBlock;
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->encryption_method = ZIP_EM_NONE;
        stat->crc = self.writer->m_crc;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&self.error, data, length);
      case ZIP_SOURCE_FREE: return 0;
      // No seek or tell is offered, so the entry can only be read front to back.
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&self.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // Fills `out` across piece borders until it is full or the stream ends. It returns 0, the end
  // for libzip, only when the final block has been handed out too.
  zip_int64_t Read(char* out, zip_uint64_t length) {
    auto& pieces = writer->m_pieces;
    zip_uint64_t written = 0;
    while (written < length) {
      if (piece == pieces.size()) {
        // The offset stays at the block's end afterwards, so later calls copy 0 bytes. With room
        // for one byte, the first call gives 0x03, the next 0x00, the one after that nothing.
        const std::size_t n = std::min<std::size_t>(sizeof FinalBlock - offset, length - written);
        std::memcpy(out + written, FinalBlock + offset, n);
        offset += n;
        written += n;
        break;
      }
      if (const auto* bytes = std::get_if<Compressed>(&pieces[piece])) {
        const std::size_t n = std::min<std::size_t>(bytes->Bytes.size() - offset, length - written);
        std::memcpy(out + written, bytes->Bytes.data() + offset, n);
        offset += n;
        written += n;
        // The offset goes back to 0 here because the next piece, or the final block, counts from
        // its own start.
        if (offset == bytes->Bytes.size()) {
          ++piece;
          offset = 0;
        }
        continue;
      }
      DeflateSpool& spool = *std::get<DeflateSpool*>(pieces[piece]);
      // Rewound once per spool, not once per call: a large spool is spread over many calls, and
      // rewinding in each would repeat its beginning.
      if (!spoolOpen) {
        if (!spool.Rewind()) {
          zip_error_set(&error, ZIP_ER_READ, 0);
          return -1;
        }
        spoolOpen = true;
      }
      const std::int64_t got = spool.Read(out + written, length - written);
      if (got < 0) {
        zip_error_set(&error, ZIP_ER_READ, 0);
        return -1;
      }
      written += static_cast<zip_uint64_t>(got);
      // Only a read of 0 bytes ends a spool; a short read just goes round the loop again.
      if (got == 0) {
        ++piece;
        offset = 0;
        spoolOpen = false;
      }
    }
    return static_cast<zip_int64_t>(written);
  }
};

// Each block costs 5 bytes more than its content. 70,000 bytes become blocks of 65,535 and 4,465,
// so 70,010 bytes of compressed data; the second header is 00 71 11 8E EE.
void RecordArchiveWriter::AddBytes(std::string_view bytes) {
  // Stored blocks of at most 65,535 bytes: a header byte (not final, type 0; the stream is at
  // a byte boundary), the length and its complement, the bytes.
  Compressed piece;
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 0xffff);
    const auto length = static_cast<std::uint16_t>(n);
    // The complement is computed as an int, so it is cut back to 16 bits: 3 (0x0003) gives 0xFFFC.
    const auto inverse = static_cast<std::uint16_t>(~length);
    piece.Bytes += '\0';
    piece.Bytes += static_cast<char>(length & 0xff);
    piece.Bytes += static_cast<char>(length >> 8);
    piece.Bytes += static_cast<char>(inverse & 0xff);
    piece.Bytes += static_cast<char>(inverse >> 8);
    piece.Bytes.append(bytes.substr(0, n));
    // The CRC-32 covers the record's own bytes, without the block headers.
    m_crc = static_cast<std::uint32_t>(crc32_z(m_crc, reinterpret_cast<const Bytef*>(bytes.data()), n));
    m_size += n;
    bytes.remove_prefix(n);
  }
  m_compressedSize += piece.Bytes.size();
  if (!piece.Bytes.empty()) m_pieces.emplace_back(std::move(piece));
}

// The result is placed straight after the piece before it, so it must begin and end on a byte
// boundary and hold no block marked final, or the pieces after it would not be decoded.
void RecordArchiveWriter::AddCompressed(std::string_view bytes) {
  if (bytes.empty()) return;
  DeflateSpool::Chunk chunk = DeflateSpool::Compress(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), Level);
  // Joins the sum so far with one computed separately from 0. The length needed is that of the
  // uncompressed bytes; the compressed length would give a wrong CRC-32.
  m_crc = static_cast<std::uint32_t>(crc32_combine64(m_crc, chunk.Crc, static_cast<z_off64_t>(chunk.Size)));
  m_size += chunk.Size;
  m_compressedSize += chunk.Compressed.size();
  m_pieces.emplace_back(Compressed{std::string(chunk.Compressed.begin(), chunk.Compressed.end())});
}

void RecordArchiveWriter::AddSpool(DeflateSpool& spool) {
  // Finish comes before the totals are read. They are added here once, so the spool must not take
  // more data afterwards.
  spool.Finish();
  m_crc = static_cast<std::uint32_t>(crc32_combine64(m_crc, spool.Crc(), static_cast<z_off64_t>(spool.Size())));
  m_size += spool.Size();
  m_compressedSize += spool.CompressedSize();
  // Only the pointer is kept; the data stays in the spool until EntrySource reads it.
  m_pieces.emplace_back(&spool);
}

// AddSpool does not report a failed spool, so this is where it surfaces: the first one in piece
// order is raised.
void RecordArchiveWriter::Check() const {
  for (const Piece& piece : m_pieces) {
    if (const auto* spool = std::get_if<DeflateSpool*>(&piece); spool && !(*spool)->Error().empty()) {
      throw ReplayFileError("Recording the replay failed: " + (*spool)->Error());
    }
  }
}

namespace {

// Adds the entry to `archive` from `source` and closes the archive (which writes it).
void AddEntryAndClose(zip_t* archive, zip_source_t* entry, const std::string& what) {
  // The callers pass the result of zip_source_function unchecked; the reason for a null is held by
  // the archive.
  if (!entry) throw ReplayFileError(what + ": " + zip_strerror(archive));
  if (zip_file_add(archive, EntryName, entry, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
    // The archive owns the source only once zip_file_add succeeds; until then it has to be freed
    // here.
    zip_source_free(entry);
    throw ReplayFileError(what + ": " + zip_strerror(archive));
  }
  // The callbacks do their reading and writing inside this call. On failure the archive stays open
  // and the caller still has to discard it.
  if (zip_close(archive) < 0) throw ReplayFileError(what + ": " + zip_strerror(archive));
}

}  // namespace

namespace {

// The archive's file: written as `path` + ".part" and renamed over `path` once whole, so that a
// failed write leaves no torn file (and no temporary name needs the system's random source); a
// signal that ends the process meanwhile removes the part first.
struct TargetFile {
  std::filesystem::path path;
  std::filesystem::path part;
  // Null except between BEGIN_WRITE and the commit or Discard.
  std::FILE* file = nullptr;
  PartFileGuard guard;
  std::unique_ptr<char[]> buffer;  // of `file`, kept past its closing
  zip_error_t error{};

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& self = *static_cast<TargetFile*>(state);
    switch (command) {
      // ENOENT is how libzip learns that no archive exists yet, as opposed to one that cannot be
      // read.
      case ZIP_SOURCE_STAT:  // a new archive: nothing to read first
        zip_error_set(&self.error, ZIP_ER_READ, ENOENT);
        return -1;
      case ZIP_SOURCE_BEGIN_WRITE:
        // Armed before the file is created, so there is no moment when a signal would leave a part
        // behind.
        self.guard.Arm(self.part);
        self.file = std::fopen(self.part.c_str(), "wb");
        if (!self.file) {
          self.guard.Disarm();
          return self.Fail(ZIP_ER_OPEN);
        }
        // libzip writes the entry a few KB at a time.
        if (!self.buffer) self.buffer = std::make_unique_for_overwrite<char[]>(DeflateSpool::FileBufferBytes);
        // Has to come before the first write to the stream.
        std::setvbuf(self.file, self.buffer.get(), _IOFBF, DeflateSpool::FileBufferBytes);
        return 0;
      case ZIP_SOURCE_WRITE:
        if (std::fwrite(data, 1, length, self.file) != length) return self.Fail(ZIP_ER_WRITE);
        return static_cast<zip_int64_t>(length);
      // libzip returns to the entry's local header after its data, so the part is not written
      // strictly front to back.
      case ZIP_SOURCE_SEEK_WRITE: {
        const auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &self.error);
        if (!args) return -1;
        const int whence = args->whence == SEEK_SET ? SEEK_SET : args->whence == SEEK_CUR ? SEEK_CUR : SEEK_END;
        if (fseeko(self.file, static_cast<off_t>(args->offset), whence) != 0) return self.Fail(ZIP_ER_SEEK);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE: {
        const off_t at = ftello(self.file);
        if (at < 0) return self.Fail(ZIP_ER_TELL);
        return static_cast<zip_int64_t>(at);
      }
      case ZIP_SOURCE_COMMIT_WRITE: {
        // Flush and close are separate steps so that the file is closed even when the flush fails.
        // A write error may show only here, because of the buffer, and must be known before the
        // rename.
        const bool flushed = std::fflush(self.file) == 0;
        const bool closed = std::fclose(self.file) == 0;
        // Keeps a later Discard from closing the file twice.
        self.file = nullptr;
        std::error_code ec;
        if (flushed && closed) std::filesystem::rename(self.part, self.path, ec);
        if (!flushed || !closed || ec) {
          // The old file at `path` is untouched in this branch; only the part goes.
          std::filesystem::remove(self.part, ec);
          self.guard.Disarm();
          return self.Fail(ZIP_ER_WRITE);
        }
        self.guard.Disarm();
        return 0;
      }
      case ZIP_SOURCE_ROLLBACK_WRITE:
        self.Discard();
        return 0;
      case ZIP_SOURCE_REMOVE: {
        std::error_code ec;
        std::filesystem::remove(self.path, ec);
        return 0;
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&self.error, data, length);
      // Nothing to free: the state is a local of Save.
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
                                              ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_REMOVE, -1);
      default:
        zip_error_set(&self.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // Takes errno as it stands, and returns -1 so that a callback case can return it directly.
  zip_int64_t Fail(int code) {
    zip_error_set(&error, code, errno);
    return -1;
  }
  // Drops a half-written file.
  void Discard() {
    // Can run twice, from a rollback and again from Save: a null file is skipped, and removing a
    // missing part raises nothing.
    if (file) std::fclose(file);
    file = nullptr;
    std::error_code ec;
    std::filesystem::remove(part, ec);
    guard.Disarm();
  }
};

}  // namespace

void RecordArchiveWriter::Save(const std::filesystem::path& path) {
  Check();
  const std::string what = "Replay file " + path.generic_string() + " cannot be written";
  TargetFile target;
  target.path = path;
  // Appended to the whole name, so "a.zip" gives "a.zip.part" in the same directory, where a
  // rename can replace the target in one step.
  target.part = std::filesystem::path(path) += ".part";
  zip_error_init(&target.error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&TargetFile::Callback, &target, &error);
  if (!source) throw ReplayFileError(what + ": " + ZipMessage(&error));
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!archive) {
    // A failed open leaves the source with the caller; a successful one hands it to the archive.
    zip_source_free(source);
    zip_error_fini(&target.error);
    throw ReplayFileError(what + ": " + ZipMessage(&error));
  }
  zip_error_fini(&error);
  EntrySource state{this};
  zip_error_init(&state.error);
  try {
    AddEntryAndClose(archive.get(), zip_source_function(archive.get(), &EntrySource::Callback, &state), what);
  } catch (...) {
    // The archive goes first, since discarding it still calls back into `state` and `target`;
    // their errors are released after that.
    archive.reset();
    target.Discard();
    zip_error_fini(&state.error);
    zip_error_fini(&target.error);
    throw;
  }
  // zip_close has freed the archive already; the deleter would free it again.
  archive.release();
  zip_error_fini(&state.error);
  zip_error_fini(&target.error);
  Check();  // a spool that failed to read back
}

std::string RecordArchiveWriter::ToArchive() {
  Check();
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, SourceCloser> target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) throw ReplayFileError("Replay archive: " + ZipMessage(&error));
  // The archive frees its source on close; the extra reference keeps the written bytes.
  zip_source_keep(target.get());
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
  if (!archive) {
    // Gives back the reference added by zip_source_keep. The count went from 1 to 2, drops to 1
    // here, and the unique_ptr drops the last.
    zip_source_free(target.get());
    throw ReplayFileError("Replay archive: " + ZipMessage(&error));
  }
  zip_error_fini(&error);
  EntrySource state{this};
  zip_error_init(&state.error);
  AddEntryAndClose(archive.get(), zip_source_function(archive.get(), &EntrySource::Callback, &state), "Replay archive");
  archive.release();
  zip_error_fini(&state.error);

  zip_stat_t stat;
  zip_stat_init(&stat);
  // Comes after the close, when the written bytes have become the source's content.
  if (zip_source_stat(target.get(), &stat) < 0 || !(stat.valid & ZIP_STAT_SIZE) || zip_source_open(target.get()) < 0) {
    throw ReplayFileError("Replay archive cannot be read back.");
  }
  std::string out(static_cast<std::size_t>(stat.size), '\0');
  const zip_int64_t got = zip_source_read(target.get(), out.data(), out.size());
  zip_source_close(target.get());
  // One read must deliver the whole archive; a short one is raised as an error instead of
  // returning a string with zero bytes at its end.
  if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) throw ReplayFileError("Replay archive cannot be read back.");
  return out;
}

}  // namespace VORN::Engine::Simulation
