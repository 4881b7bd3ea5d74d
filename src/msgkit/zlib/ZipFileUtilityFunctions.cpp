// ZipFileUtilityFunctions.cpp — Message trees saved as zip archives and loaded back.
#include "msgkit/zlib/ZipFileUtilityFunctions.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/StringTokenizer.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace msgkit {

namespace {

// Turns a tree of Messages into zip entries and back, using minizip for the archive format. Saving
// walks the tree depth first through WriteFolder and passes each raw value to WriteFileEntry;
// loading goes entry by entry through LoadEntry, which rebuilds folders from the parts of the
// entry name. A context struct carries the open archive and the file name for log lines down each
// path. The save goes to a partial file that must be closed before it is renamed, and the load
// drops its whole tree on the first bad entry. The two limits are the only state shared between
// calls.
constexpr uint32_t kNameBufferBytes = 8192;
constexpr uint32_t kFirstReadChunkBytes = 64 * 1024;
constexpr uint32_t kEncryptedFlag = 0x1;  // general purpose bit 0

// CheckEntry reads both limits anew for each entry, so a change made during a load applies from
// the next entry checked.
std::atomic<uint32_t> maxEntryBytes{kDefaultMaxZipEntryBytes};
std::atomic<uint64_t> maxArchiveBytes{kDefaultMaxZipArchiveBytes};

// ---------------------------------------------------------------- writing

// An archive being written; closed (and the result kept) by Close(), else by the destructor.
class ZipWriter {
 public:
  explicit ZipWriter(const char* path) : zip_(zipOpen(path, APPEND_STATUS_CREATE)) {}
  ~ZipWriter() { (void)Close(); }
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  [[nodiscard]] zipFile Handle() const { return zip_; }
  /// zipClose's result: writing the central directory can fail (a full disk).
  [[nodiscard]] int Close() {
    // Covers an archive that never opened and a second call, so the destructor may run after an
    // explicit Close().
    if (zip_ == nullptr) return ZIP_OK;
    const int result = zipClose(zip_, nullptr);
    // zipClose frees the handle even when it reports an error, so it must not be kept for another
    // close.
    zip_ = nullptr;
    return result;
  }

 private:
  zipFile zip_;
};

// Borrowed pointers only: all of them refer to locals or arguments of SaveMessageAsZipArchive,
// which outlive the walk.
struct SaveContext {
  ZipWriter* writer;
  const zip_fileinfo* fileInfo;  // null: entries carry no date
  int method;
  int level;
  const char* fileName;
};

// Fills the entry date from a local-time value broken down without any zone conversion.
// Zip dates start in 1980, so earlier times are stored as 1980-01-01 00:00:00.
bool FillFileInfo(uint64_t localTimeMicros, zip_fileinfo* info) {
  if (localTimeMicros == NeverTime) localTimeMicros = CurrentWallTimeMicros(kTimeZoneLocal);
  // The value already holds local time, so gmtime_r below splits it as if it were UTC; localtime_r
  // would apply the zone offset a second time. The signed cast keeps times before 1970 negative,
  // and they then fall under the 1980 rule.
  const time_t seconds = static_cast<time_t>(static_cast<int64_t>(localTimeMicros) / kSignedMicrosPerSecond);
  struct tm fields;
  if (gmtime_r(&seconds, &fields) == nullptr) return false;
  // A zero dosDate makes minizip take the date from tmz_date, and the attribute fields must not
  // hold stack garbage.
  memset(info, 0, sizeof(*info));
  if (fields.tm_year + 1900 < 1980) {
    // The month stays 0 from the memset, which means January as minizip counts months from 0; the
    // day counts from 1 and has to be set.
    info->tmz_date.tm_year = 1980;
    info->tmz_date.tm_mday = 1;
    return true;
  }
  info->tmz_date.tm_sec = static_cast<uInt>(fields.tm_sec);
  info->tmz_date.tm_min = static_cast<uInt>(fields.tm_min);
  info->tmz_date.tm_hour = static_cast<uInt>(fields.tm_hour);
  info->tmz_date.tm_mday = static_cast<uInt>(fields.tm_mday);
  info->tmz_date.tm_mon = static_cast<uInt>(fields.tm_mon);
  // struct tm counts years from 1900 while minizip is given the full year: 124 becomes 2024. The
  // month is zero-based on both sides and needs no shift.
  info->tmz_date.tm_year = static_cast<uInt>(fields.tm_year + 1900);
  return true;
}

int32_t WriteFileEntry(const SaveContext& context, const String& path, const uint8_t* bytes, uint32_t numBytes) {
  zipFile zip = context.writer->Handle();
  if (zipOpenNewFileInZip2(zip, path.Cstr(), context.fileInfo, nullptr, 0, nullptr, 0, nullptr, context.method,
                           context.level, 0) != ZIP_OK) {
    WriteLogLine(kLogError, "Zip save of [%s]: cannot start entry [%s]\n", context.fileName, path.Cstr());
    return -1;
  }
  // An empty value skips the write and becomes an entry without data, so it still counts as a
  // value when loaded.
  const int written = numBytes > 0 ? zipWriteInFileInZip(zip, bytes, numBytes) : ZIP_OK;
  // Runs even after a failed write, so that the entry is not left open in the archive. Closing
  // also flushes the remaining deflated data, so its result matters as much as that of the write.
  const int closed = zipCloseFileInZip(zip);
  if (written != ZIP_OK || closed != ZIP_OK) {
    WriteLogLine(kLogError, "Zip save of [%s]: cannot write entry [%s] (%u bytes)\n", context.fileName,
                 path.Cstr(), numBytes);
    return -1;
  }
  return 0;
}

// Writes the raw value `index` of field `name`: a byte buffer's bytes as they are (none
// for an empty one), any other flattenable object in its flattened form.
int32_t WriteRawValue(const SaveContext& context, const Message& message, const String& name, uint32_t index,
                      const String& path) {
  FlatCountableRef object;
  if (message.ReadFlatReference(name, index, object) != 0 || !object) return -1;
  // The conversion gives an empty reference when the object is not a byte buffer, which selects
  // the flattening path below. A buffer of zero bytes is still a non-empty reference and is
  // written as it is.
  const ByteBufferRef bytes(object);
  if (bytes) return WriteFileEntry(context, path, bytes->GetBuffer(), bytes->GetNumBytes());
  const ByteBufferRef flat = FlattenToNewBuffer(*object);
  if (!flat) return -1;
  return WriteFileEntry(context, path, flat->GetBuffer(), flat->GetNumBytes());
}

// Recurses once per child Message, with `prefix` as the path so far. No entry is written for a
// folder itself; it exists through the names of the files below it. The first failure ends the
// whole walk, and the caller discards the partial file.
int32_t WriteFolder(const SaveContext& context, const Message& folder, const String& prefix, uint32_t depth) {
  // The root has depth 0, so a file may sit below 64 folders and a 65th is refused. LoadEntry
  // counts the same way, so a tree that passes here also passes its depth check.
  if (depth > kMaxZipFolderDepth) {
    WriteLogLine(kLogError, "Zip save of [%s]: folders nested deeper than %u levels at [%s]\n", context.fileName,
                 kMaxZipFolderDepth, prefix.Cstr());
    return -1;
  }
  MessageFieldIterator names = folder.IterateFieldNames();
  while (const String* name = names.NextName()) {
    uint32_t type = 0;
    uint32_t count = 0;
    if (folder.DescribeField(*name, &type, &count, nullptr) != 0) return -1;
    if (type != kMessageTypeCode && type != kRawTypeCode) continue;
    // An empty name would make "prefix/" or "", which loads back as a folder or not at all.
    if (name->Length() == 0) {
      WriteLogLine(kLogError, "Zip save of [%s]: a field without a name in [%s] cannot be stored\n",
                   context.fileName, prefix.Cstr());
      return -1;
    }
    String path(prefix);
    // The root's prefix is empty and gets no slash, so top-level names stay relative: "a" in the
    // root gives "a", and "b" inside it gives "a/b".
    if (path.Length() > 0 && !path.EndsWithCharacter('/') && path.AppendChar('/') != 0) return -1;
    if (path.AppendString(*name) != 0) return -1;

    // All values of a field share one path. Several raw values become several entries of the same
    // name, which LoadEntry appends to one field again in archive order; several Messages write
    // into the same folder.
    for (uint32_t i = 0; i < count; ++i) {
      if (type == kMessageTypeCode) {
        MessageRef child;
        if (folder.ReadMessage(*name, i, child) != 0 || !child) return -1;
        if (WriteFolder(context, *child, path, depth + 1) != 0) return -1;
      } else if (WriteRawValue(context, folder, *name, i, path) != 0) {
        return -1;
      }
    }
  }
  return 0;
}

// ---------------------------------------------------------------- reading

class UnzipReader {
 public:
  explicit UnzipReader(const char* path) : zip_(unzOpen(path)) {}
  ~UnzipReader() {
    // The entry must be closed before the archive that owns it. This is the path taken when
    // LoadEntry gives up between OpenEntry() and CloseEntry().
    if (fileOpen_) (void)unzCloseCurrentFile(zip_);
    if (zip_ != nullptr) (void)unzClose(zip_);
  }
  UnzipReader(const UnzipReader&) = delete;
  UnzipReader& operator=(const UnzipReader&) = delete;

  [[nodiscard]] unzFile Handle() const { return zip_; }
  [[nodiscard]] bool OpenEntry() {
    fileOpen_ = unzOpenCurrentFile(zip_) == UNZ_OK;
    return fileOpen_;
  }
  /// UNZ_OK, or the error (UNZ_CRCERROR for damaged data) of closing the entry.
  [[nodiscard]] int CloseEntry() {
    // Cleared before the close and whatever its result, so the destructor does not close the same
    // entry again.
    fileOpen_ = false;
    return unzCloseCurrentFile(zip_);
  }

 private:
  unzFile zip_;
  bool fileOpen_ = false;
};

struct LoadContext {
  UnzipReader* reader;
  const char* fileName;
  uint64_t expandedBytes = 0;  // of all entries so far
};

// The Message of folder `name` in `parent`, created empty when absent; null when the
// name holds something else (a file) or memory runs out.
Message* OpenFolder(Message& parent, const String& name) {
  MessageRef existing;
  // Entries "a/x" and "a/y" both land in the one Message of field "a", because the second finds
  // what the first created. The raw pointer outlives `existing` since the parent's field holds its
  // own reference.
  if (parent.ReadMessage(name, 0, existing) == 0 && existing) return existing.GetItem();
  MessageRef created = ObtainMessageFromPool(0);
  if (!created || parent.AppendMessage(name, created) != 0) return nullptr;
  return created.GetItem();  // kept alive by the parent's field
}

// Reads the open entry's `claimedBytes` into a new buffer that grows as data arrives, so
// a size claim never allocates more than the data that backs it. Exactly that many
// bytes must come: fewer or more is a damaged entry.
ByteBufferRef ReadEntryBytes(const LoadContext& context, const char* entryName, uint32_t claimedBytes) {
  ByteBufferRef buffer = ObtainByteBufferFromPool(claimedBytes < kFirstReadChunkBytes ? claimedBytes : kFirstReadChunkBytes);
  if (!buffer) return ByteBufferRef();
  uint32_t got = 0;
  while (got < claimedBytes) {
    // Grows only when the buffer is full. A claim of 200000 bytes goes through 65536, 131072 and
    // then 200000, as the next doubling, 262144, would pass the claim.
    if (got == buffer->GetNumBytes()) {
      // Computed in 64 bits because doubling a buffer of 2 GiB would wrap to 0 in 32 bits.
      const uint64_t doubled = static_cast<uint64_t>(buffer->GetNumBytes()) * 2;
      const uint32_t next = doubled < claimedBytes ? static_cast<uint32_t>(doubled) : claimedBytes;
      if (buffer->Resize(next, true) != 0) return ByteBufferRef();
    }
    const int n = unzReadCurrentFile(context.reader->Handle(), buffer->GetBuffer() + got, buffer->GetNumBytes() - got);
    // 0 means the data ended before the claimed size, a negative value is a minizip or zlib error;
    // the log line shows which.
    if (n <= 0) {
      WriteLogLine(kLogError, "Zip load of [%s]: entry [%s] gave %u of %u bytes (%d)\n", context.fileName, entryName,
                   got, claimedBytes, n);
      return ByteBufferRef();
    }
    got += static_cast<uint32_t>(n);
  }
  // One more read must report the end of the entry. A zero-length entry skips the loop and is
  // still tested here.
  uint8_t extra = 0;
  if (unzReadCurrentFile(context.reader->Handle(), &extra, 1) != 0) {
    WriteLogLine(kLogError, "Zip load of [%s]: entry [%s] holds more than its %u bytes\n", context.fileName, entryName,
                 claimedBytes);
    return ByteBufferRef();
  }
  return buffer;
}

// Checks the entry's header against what we accept before anything is read.
int32_t CheckEntry(LoadContext& context, const char* name, const unz_file_info& info) {
  // A name of 8192 bytes or more would have been cut to fit the buffer. A length that differs from
  // strlen means a zero byte inside the name, where the text used for the path would be shorter
  // than the recorded name.
  if (info.size_filename >= kNameBufferBytes || strlen(name) != info.size_filename) {
    WriteLogLine(kLogError, "Zip load of [%s]: entry name of %lu bytes refused\n", context.fileName,
                 static_cast<unsigned long>(info.size_filename));
    return -1;
  }
  if ((info.flag & kEncryptedFlag) != 0) {
    WriteLogLine(kLogError, "Zip load of [%s]: entry [%s] is encrypted\n", context.fileName, name);
    return -1;
  }
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
    WriteLogLine(kLogError, "Zip load of [%s]: entry [%s] uses unsupported method %lu\n", context.fileName, name,
                 static_cast<unsigned long>(info.compression_method));
    return -1;
  }
  // Each limit is read once, so the value compared is also the one logged even if another thread
  // changes it.
  const uint32_t entryLimit = maxEntryBytes.load();
  const uint64_t archiveLimit = maxArchiveBytes.load();
  // As the limit is a 32-bit value, passing this test also makes the later cast of the size to
  // uint32_t lossless.
  if (info.uncompressed_size > entryLimit) {
    WriteLogLine(kLogError, "Zip load of [%s]: entry [%s] expands to %lu bytes, limit is %u\n", context.fileName, name,
                 static_cast<unsigned long>(info.uncompressed_size), entryLimit);
    return -1;
  }
  // Sums the sizes the headers claim, before anything is inflated; ReadEntryBytes then holds each
  // file to its claim. With the defaults, four entries of 64 MiB reach exactly 256 MiB and pass,
  // and one further byte is refused.
  context.expandedBytes += info.uncompressed_size;
  if (context.expandedBytes > archiveLimit) {
    WriteLogLine(kLogError, "Zip load of [%s]: entries expand to more than %llu bytes\n", context.fileName,
                 static_cast<unsigned long long>(archiveLimit));
    return -1;
  }
  return 0;
}

// Adds the current entry to the tree under `root`.
int32_t LoadEntry(LoadContext& context, Message& root, char* name) {
  unz_file_info info;
  if (unzGetCurrentFileInfo(context.reader->Handle(), &info, name, kNameBufferBytes, nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    WriteLogLine(kLogError, "Zip load of [%s]: unreadable entry header\n", context.fileName);
    return -1;
  }
  // minizip adds no terminator when the name fills the buffer, and CheckEntry calls strlen on it.
  name[kNameBufferBytes - 1] = '\0';
  if (CheckEntry(context, name, info) != 0) return -1;
  if (!context.reader->OpenEntry()) {
    WriteLogLine(kLogError, "Zip load of [%s]: cannot open entry [%s]\n", context.fileName, name);
    return -1;
  }

  const size_t nameLength = strlen(name);
  const bool isFolder = nameLength > 0 && name[nameLength - 1] == '/';
  // For "a/b/c.txt" the parts "a" and "b" become folders and "c.txt" a raw field of "b". For
  // "a/b/" both parts become folders and no data is read.
  StringTokenizer parts(name, "/");
  const char* part = parts.GetNextToken();
  if (part == nullptr && !isFolder) {
    WriteLogLine(kLogError, "Zip load of [%s]: file entry without a name\n", context.fileName);
    return -1;
  }
  Message* folder = &root;
  uint32_t depth = 0;
  while (part != nullptr) {
    // Looks one part ahead, because only the last part of a name without a trailing slash is the
    // file.
    const char* next = parts.GetNextToken();
    if (next == nullptr && !isFolder) {
      const ByteBufferRef bytes = ReadEntryBytes(context, name, static_cast<uint32_t>(info.uncompressed_size));
      if (!bytes || folder->AppendFlatReference(part, bytes) != 0) {
        WriteLogLine(kLogError, "Zip load of [%s]: cannot store file entry [%s]\n", context.fileName, name);
        return -1;
      }
      break;
    }
    if (++depth > kMaxZipFolderDepth) {
      WriteLogLine(kLogError, "Zip load of [%s]: entry [%.200s...] nests deeper than %u folders\n", context.fileName,
                   name, kMaxZipFolderDepth);
      return -1;
    }
    folder = OpenFolder(*folder, part);
    if (folder == nullptr) {
      WriteLogLine(kLogError, "Zip load of [%s]: cannot make folder [%s] of entry [%s]\n", context.fileName, part,
                   name);
      return -1;
    }
    part = next;
  }
  // minizip compares the checksum when the entry is closed, after all its data was read. The value
  // is in the tree by then, so a mismatch must fail the whole load.
  if (context.reader->CloseEntry() != UNZ_OK) {
    WriteLogLine(kLogError, "Zip load of [%s]: entry [%s] is damaged (checksum)\n", context.fileName, name);
    return -1;
  }
  return 0;
}

// True for an archive of no entries: only the end record (and its comment). minizip
// refuses to open one, as it takes an end record at offset 0 for none found, yet an
// empty Message saves as exactly that.
bool IsEmptyArchive(const char* path) {
  constexpr size_t kEndRecordBytes = 22;
  uint8_t record[kEndRecordBytes];
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  const bool read = fread(record, 1, kEndRecordBytes, file) == kEndRecordBytes;
  const bool seeked = fseek(file, 0, SEEK_END) == 0;
  const long size = seeked ? ftell(file) : -1;
  fclose(file);
  if (!read || size < 0) return false;
  // Little-endian 16-bit fields of the end record: the total entry count at offset 10 and the
  // comment length at offset 20.
  const uint32_t entries = record[10] | (record[11] << 8);
  const uint32_t commentBytes = record[20] | (record[21] << 8);
  // The size must match exactly: 22 bytes without a comment, 27 with one of 5 bytes. Anything else
  // remains an unreadable archive for the caller.
  return memcmp(record, "PK\x05\x06", 4) == 0 && entries == 0 &&
         static_cast<uint64_t>(size) == kEndRecordBytes + commentBytes;
}

}  // namespace

int32_t SaveMessageAsZipArchive(const String& fileName, const Message& message, int32_t compressionLevel,
                                uint64_t localTimeMicros) {
  String partial(fileName);
  char suffix[48];
  // With process id 1234, "out.zip" is written as "out.zip.1234.partial". Being in the same
  // directory, it is on the same file system, which rename needs.
  snprintf(suffix, sizeof(suffix), ".%ld.partial", static_cast<long>(getpid()));
  if (partial.AppendChars(suffix) != 0) return -1;

  int32_t result = -1;
  {
    ZipWriter writer(partial.Cstr());
    if (writer.Handle() == nullptr) {
      WriteLogLine(kLogError, "Zip save of [%s]: cannot create [%s]: %s\n", fileName.Cstr(), partial.Cstr(),
                   strerror(errno));
      return -1;
    }
    if (compressionLevel < 0) compressionLevel = 0;
    if (compressionLevel > 9) compressionLevel = 9;
    zip_fileinfo fileInfo;
    const bool haveInfo = FillFileInfo(localTimeMicros, &fileInfo);
    // Level 0 selects method 0 (stored) and other levels Z_DEFLATED, the two methods that
    // CheckEntry accepts.
    const SaveContext context = {&writer, haveInfo ? &fileInfo : nullptr, compressionLevel > 0 ? Z_DEFLATED : 0,
                                 compressionLevel, fileName.Cstr()};
    result = WriteFolder(context, message, String(), 0);
    // Close() comes first in the condition so that it runs even when the walk failed. An error
    // here is logged only if none was reported before. The file must be complete on disk terms
    // before the rename below.
    if (writer.Close() != ZIP_OK && result == 0) {
      WriteLogLine(kLogError, "Zip save of [%s]: cannot finish the archive: %s\n", fileName.Cstr(), strerror(errno));
      result = -1;
    }
  }
  if (result == 0 && rename(partial.Cstr(), fileName.Cstr()) != 0) {
    WriteLogLine(kLogError, "Zip save of [%s]: cannot replace it: %s\n", fileName.Cstr(), strerror(errno));
    result = -1;
  }
  if (result != 0) (void)unlink(partial.Cstr());  // never leave half an archive behind
  return result;
}

MessageRef LoadZipArchiveAsMessage(const String& fileName) {
  // One buffer serves all entries; after a failed step to the next entry it still holds the name
  // of the last one loaded, for the log line.
  std::unique_ptr<char[]> name(NewArray<char>(kNameBufferBytes));
  if (name == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return MessageRef();
  }
  MessageRef root = ObtainMessageFromPool(0);
  if (!root) return MessageRef();
  UnzipReader reader(fileName.Cstr());
  if (reader.Handle() == nullptr) {
    if (IsEmptyArchive(fileName.Cstr())) return root;
    WriteLogLine(kLogError, "Zip load of [%s]: not a readable zip archive\n", fileName.Cstr());
    return MessageRef();
  }
  unz_global_info global;
  if (unzGetGlobalInfo(reader.Handle(), &global) != UNZ_OK) {
    WriteLogLine(kLogError, "Zip load of [%s]: unreadable directory\n", fileName.Cstr());
    return MessageRef();
  }
  // The loop below reads the current entry before it asks for the next, so it needs at least one.
  if (global.number_entry == 0) return root;

  LoadContext context = {&reader, fileName.Cstr()};
  for (;;) {
    // Returning an empty reference releases `root` and everything loaded so far, so callers never
    // see part of an archive.
    if (LoadEntry(context, *root, name.get()) != 0) return MessageRef();
    const int next = unzGoToNextFile(reader.Handle());
    if (next == UNZ_END_OF_LIST_OF_FILE) break;
    if (next != UNZ_OK) {
      WriteLogLine(kLogError, "Zip load of [%s]: damaged directory after entry [%s]\n", fileName.Cstr(), name.get());
      return MessageRef();
    }
  }
  return root;
}

void SetZipArchiveLimits(uint32_t maxEntry, uint64_t maxArchive) {
  maxEntryBytes.store(maxEntry);
  maxArchiveBytes.store(maxArchive);
}

uint32_t MaxZipEntryBytes() { return maxEntryBytes.load(); }

uint64_t MaxZipArchiveBytes() { return maxArchiveBytes.load(); }

}  // namespace msgkit
