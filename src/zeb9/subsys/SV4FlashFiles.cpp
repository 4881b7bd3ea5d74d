// SV4FlashFiles.cpp — SV4SUB's flash files: uploads, downloads, deletes and the command streams it executes.
#include "zeb9/subsys/SV4Subsystem.h"

#include "support/BatchSysexSender.h"
#include "support/Lzrw1a.h"
#include "zebcpxd/MemoryAccounting.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDIParser.h"
#include "zeb9/subsys/PortOutputBudget.h"
#include "zeb9/subsys/SV4SubsystemInternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit::engine {

namespace {

constexpr uint8_t kFlashCmdBeginDownload = 86;
constexpr uint8_t kFlashCmdDownloadBytes = 87;
constexpr uint8_t kFlashCmdDownloadBits = 88;
constexpr uint8_t kFlashCmdEndDownload = 89;
constexpr uint8_t kFlashCmdDeleteBroadcast = 39;
constexpr uint8_t kResendEvenId = 90;
constexpr uint8_t kResendOddId = 53;
constexpr uint32_t kMaxFileBytes = 16777216;
constexpr uint32_t kMaxStreamBytes = 8388608;
// File ids fall into three bands: 0..109 are saved to disk, 110..119 are plain command streams and
// 120..127 are compressed streams. EndFileUpload and ExecuteStream choose by these two bounds.
constexpr int32_t kFirstStreamId = 110;
constexpr int32_t kFirstCompressedId = 120;
constexpr uint32_t kDownloadByteChunk = 480;
// 7 times the byte chunk: each message byte carries the top bits of 7 file bytes, so 3360 file
// bytes also fill 480 message bytes.
constexpr uint32_t kDownloadBitChunk = 3360;
constexpr uint32_t kStreamStepBytes = 256;

// Reads the length lowest byte first: 0, 1, 0, 0 means 256. The caller must have checked that 4
// bytes are there.
uint32_t ReadStreamLength(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

String FlashFileName(int32_t fileId) {
  char name[32];
  snprintf(name, sizeof(name), "sonavo_flash_%d.bin", fileId);
  return String(name);
}

// A folder that exists already, or was made now (mode 0700: the files are the user's own).
bool EnsureFolder(const String& path, bool create) {
  struct stat info;
  if (stat(path.Cstr(), &info) == 0) return S_ISDIR(info.st_mode);
  if (!create) return false;
  // EEXIST covers a folder that another process made between the stat and this call.
  if (mkdir(path.Cstr(), 0700) == 0 || errno == EEXIST) return true;
  LogMessage("&eCouldn't create folder %s: %s", path.Cstr(), strerror(errno));
  return false;
}

String JoinPath(const String& left, const char* right) {
  // An empty left part gets no separator, since a leading slash would turn a relative path into an
  // absolute one.
  const bool separated = left.Length() == 0 || left.EndsWithCharacter('/') || left.EndsWithCharacter('\\');
  return left + (separated ? "" : "/") + right;
}

// Reads a whole flash file of at most kMaxFileBytes into a buffer rounded up to 4 bytes;
// null when it is missing, unreadable or too large.
ByteBufferRef ReadFlashFile(const String& path, uint32_t* size) {
  if (path.Length() == 0) return ByteBufferRef();
  const int fd = open(path.Cstr(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ByteBufferRef();
  ByteBufferRef data;
  struct stat info;
  // The size is checked in 64 bits before it is narrowed to 32. Anything but a regular file is
  // refused.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) <= kMaxFileBytes) {
    const uint32_t n = uint32_t(info.st_size);
    // Rounds up to a multiple of 4: 10 bytes take a buffer of 12, and the 2 spare bytes are zeroed
    // below once the file is in.
    data = ObtainByteBufferFromPool((n + 3) & ~3u);
    uint32_t got = 0;
    while (data && got < n) {
      const ssize_t r = read(fd, data->GetBuffer() + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      // A read of 0 before n bytes means the file became shorter meanwhile; the buffer is then
      // dropped, so a partial file is never returned.
      if (r <= 0) break;
      got += uint32_t(r);
    }
    if (data && got == n) {
      if (data->GetNumBytes() > n) memset(data->GetBuffer() + n, 0, data->GetNumBytes() - n);
      *size = n;
    } else {
      data = ByteBufferRef();
    }
  }
  close(fd);
  return data;
}

bool WriteFlashFile(const String& path, const uint8_t* data, uint32_t size) {
  if (path.Length() == 0) return false;
  // O_NOFOLLOW makes the open fail when the file name itself is a symbolic link. Mode 0600 keeps a
  // new file to its owner.
  const int fd = open(path.Cstr(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  uint32_t written = 0;
  while (written < size) {
    const ssize_t w = write(fd, data + written, size - written);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    written += uint32_t(w);
  }
  const bool closed = close(fd) == 0;
  // The result of close counts as well, since some file systems report a failed write only there.
  return written == size && closed;
}

}  // namespace

// Uploads are checked and downloads are signed off with this one sum, so a change here alters both
// directions of the protocol.
uint32_t ComputeFileChecksum(const uint8_t* data, uint32_t size) { return BatchChecksum(data, size); }

String GetFlashFileDescription(int32_t fileId) {
  switch (fileId) {
    case 0: return "Boot Script";
    case 1: return "Project File";
    case 2: return "HTML ZIP File";
    case 3: return "Unmanaged project data";
    case 4: return "Unmanaged config data";
    default: break;
  }
  if (fileId < kFirstCompressedId) return "Unknown File";
  char text[48];
  snprintf(text, sizeof(text), "Compressed Sysex Stream %u", unsigned(fileId));
  return String(text);
}

namespace {
String configuredFlashFolder;  // set once at start-up, before the engine runs
}  // namespace

void SetFlashFolder(const String& folder) { configuredFlashFolder = folder; }

// Picks the configured folder, else one below HOME or USERPROFILE, else the bare name in the
// working directory. An empty string means the folder is absent or could not be made; the callers
// take that as no file. With create false nothing is made on disk, so reading and deleting leave
// no folders behind.
String GetFlashFilePath(bool create, const char* name) {
  if (configuredFlashFolder.Length() > 0) {
    if (!EnsureFolder(configuredFlashFolder, create)) return String();
    return JoinPath(configuredFlashFolder, name);
  }
  const char* home = getenv("HOME");
  if (home == nullptr || *home == '\0') home = getenv("USERPROFILE");
  if (home == nullptr || *home == '\0') return String(name);
  String folder = JoinPath(String(home), "Sonavo_Settings");
  // Each level is ensured in turn, because mkdir makes just the last part of a path.
  if (!EnsureFolder(folder, create)) return String();
  folder = JoinPath(folder, "Simframe_Flash");
  if (!EnsureFolder(folder, create)) return String();
  return JoinPath(folder, name);
}

// ---- uploads ----

void SV4Subsystem::AccountedFree::operator()(uint8_t* block) const { msgkitFree(block); }

void SV4Subsystem::ReleaseSlot(int32_t fileId) {
  UploadSlot& slot = uploads_[fileId];
  // Takes back exactly what BeginFileUpload added, and has to run before the slot is reset because
  // the size is lost then.
  if (slot.buffer) openUploadBytes_ -= uint64_t(slot.size) + 4;
  slot = UploadSlot();
}

void SV4Subsystem::BeginFileUpload(const MIDISysEx& m) {
  const int32_t id = m.At(6) & 0x7F;
  const uint32_t size = ReadFiveByteValue(m, 7);
  // An upload already open under this id is dropped first, so a restart does not count its bytes
  // twice. It is gone even if the new one is refused below; without a buffer, the later messages
  // for this id are ignored.
  ReleaseSlot(id);
  const String description = GetFlashFileDescription(id);
  if (size > kMaxFileBytes) {
    LogMessage("&eError, sxSV4BeginFileUpload file size is too big!  (%d bytes to store %s)\n", int32_t(size),
               description.Cstr());
    return;
  }
  // The limit covers all open uploads together, each with its 4 spare bytes.
  if (openUploadBytes_ + size + 4 > maxUploadBytes_) {
    LogMessage("&eError, sxSV4BeginFileUpload would hold %llu bytes of open uploads (limit %llu) to store %s\n",
               static_cast<unsigned long long>(openUploadBytes_ + size + 4),
               static_cast<unsigned long long>(maxUploadBytes_), description.Cstr());
    return;
  }
  AccountedBytes buffer(static_cast<uint8_t*>(msgkitAlloc(size_t(size) + 4)));
  if (!buffer) {
    LogMessage("&eError allocating %d bytes to store %s\n", int32_t(size + 4), description.Cstr());
    return;
  }
  // The zeros are needed: parts never sent must read as 0, and FileUploadBits sets top bits
  // without ever clearing one.
  memset(buffer.get(), 0, size_t(size) + 4);
  UploadSlot& slot = uploads_[id];
  slot.buffer = std::move(buffer);
  slot.size = size;
  slot.byteOffset = 0;
  slot.bitOffset = 0;
  openUploadBytes_ += uint64_t(size) + 4;
}

void SV4Subsystem::FileUploadBytes(const MIDISysEx& m) {
  const int32_t id = m.At(6) & 0x7F;
  UploadSlot& slot = uploads_[id];
  if (!slot.buffer) return;
  const uint32_t offset = ReadFiveByteValue(m, 7);
  // An unexpected offset is logged, yet the bytes are stored where the message says. The checksum
  // at the end decides whether the file is whole.
  if (offset != slot.byteOffset) {
    LogMessage("&wWarning, sxSV4FileUploadBytes[%d] offset was %d, expected %d\n", id, int32_t(offset),
               int32_t(slot.byteOffset));
  }
  // 14 is the 12 bytes ahead of the payload plus the 2 of the trailer.
  uint32_t n = m.Length() > 14 ? m.Length() - 14 : 0;
  if (offset >= slot.size) return;  // nothing of it lies inside the file
  // The subtraction cannot wrap, as offset is below the size here. With a size of 1000 and offset
  // 900, a payload of 480 is cut to 100.
  if (n > slot.size - offset) n = slot.size - offset;
  if (n == 0) return;
  // Whole bytes are replaced, top bit included, so the bytes of a region have to arrive before its
  // bits.
  memcpy(slot.buffer.get() + offset, m.Data() + 12, n);
  slot.byteOffset = offset + n;
}

void SV4Subsystem::FileUploadBits(const MIDISysEx& m) {
  const int32_t id = m.At(6) & 0x7F;
  UploadSlot& slot = uploads_[id];
  if (!slot.buffer) return;
  const uint32_t offset = ReadFiveByteValue(m, 7);
  if (offset != slot.bitOffset) {
    LogMessage("&wWarning, sxSV4FileUploadBits[%d] offset was %d, expected %d\n", id, int32_t(offset),
               int32_t(slot.bitOffset));
  }
  const uint32_t bitBytes = m.Length() > 14 ? m.Length() - 14 : 0;
  uint64_t position = offset;
  uint8_t* file = slot.buffer.get();
  for (uint32_t k = 0; k < bitBytes; ++k) {
    const uint8_t bits = m.At(12 + k);
    // Bit j of payload byte k is the top bit of file byte offset + 7k + j. With offset 0, a second
    // payload byte of 5 marks file bytes 7 and 9. The size test drops the unused bits of the last
    // byte.
    for (uint32_t j = 0; j < 7 && position < slot.size; ++j, ++position) {
      if ((bits & (1u << j)) != 0) file[position] |= 0x80;
    }
  }
  slot.bitOffset = uint32_t(position);
}

void SV4Subsystem::ExecuteStream(int32_t fileId, const char* description, uint8_t* data, uint32_t size,
                                 bool* corrupt) {
  (void)corrupt;
  if (size < 4) {
    LogMessage("&eError:  decompression buffer size was too small!  (%s, %d bytes)\n", description, int32_t(size));
    return;
  }
  // A stream begins with its length in 4 bytes. For a compressed one that is the expanded size;
  // for a plain one it is checked against the limit, and the parser is given all bytes after it.
  const uint32_t n = ReadStreamLength(data);
  if (n > kMaxStreamBytes) {
    LogMessage("&eError:  decompression buffer size was too large!  (%s, %d/%d bytes)\n", description, int32_t(size),
               int32_t(n));
    return;
  }
  if (fileId < kFirstCompressedId) {
    if (!ParseBatchSysexData(data + 4, size - 4)) {
      LogMessage("&eError, couldn't parse %d bytes of non-compressed data!\n", int32_t(size - 4));
    }
    return;
  }
  // One byte is asked for when the length is 0, so an empty stream cannot look like a failed
  // allocation.
  const AccountedBytes expanded(static_cast<uint8_t*>(msgkitAlloc(n > 0 ? n : 1)));
  if (!expanded) {
    LogMessage("&eError allocating decompression buffer! (%s, %d/%d bytes)\n", description, int32_t(size), int32_t(n));
    return;
  }
  const int32_t produced = LzrwDecompress(data + 4, size - 4, expanded.get(), n);
  // Any other length means the data did not expand as announced, so none of its commands are run.
  if (produced != int32_t(n)) {
    LogMessage("&eError, lzrw decompression returned wrong number of bytes! (%d vs %d)\n", produced, int32_t(n));
    return;
  }
  if (!ParseBatchSysexData(expanded.get(), n)) {
    LogMessage("&eError, couldn't parse %d bytes of lzrw-decompressed data!\n", int32_t(n));
  }
}

void SV4Subsystem::EndFileUpload(const MIDISysEx& m) {
  const int32_t id = m.At(6) & 0x7F;
  UploadSlot& slot = uploads_[id];
  if (!slot.buffer) return;
  // Gaps or missing parts are logged but do not stop the upload; the checksum below settles it.
  if (slot.byteOffset != slot.size) {
    LogMessage("&wWarning, unexpected sxSV4FileUploadBytes for fileID=%d!  (%d != %d)\n", id, int32_t(slot.byteOffset),
               int32_t(slot.size));
  }
  if (slot.bitOffset != slot.size) {
    LogMessage("&wWarning, unexpected sxSV4FileUploadBits for fileID=%d!  (%d != %d)\n", id, int32_t(slot.bitOffset),
               int32_t(slot.size));
  }
  // The slot is emptied whatever happens next; the buffer lives until this call ends.
  const uint32_t size = slot.size;
  openUploadBytes_ -= uint64_t(size) + 4;
  const AccountedBytes buffer = std::move(slot.buffer);
  slot = UploadSlot();
  const String description = GetFlashFileDescription(id);
  const uint32_t checksum = ComputeFileChecksum(buffer.get(), size);
  const uint32_t expected = ReadFiveByteValue(m, 7);
  bool corrupt = false;
  if (id < kFirstStreamId) {
    bool saved = false;
    if (checksum == expected) {
      saved = WriteFlashFile(GetFlashFilePath(true, FlashFileName(id).Cstr()), buffer.get(), size);
      // A newly saved file 0 is announced with the sender's own device number, which DeleteFile
      // compares so that the sender keeps its copy.
      if (saved && id == 0) {
        MIDISysEx out;
        StartMessage(&out, sv4::kBroadcastDevice, kFlashCmdDeleteBroadcast);
        const uint8_t payload[2] = {0, uint8_t(manager_->OwnDevice() & 0x7F)};
        out.AppendBytes(payload, 2);
        FinishMessage(&out);
        PortSend(sv4::kPortLinkAndSelf, out);
      }
    } else {
      LogMessage("&eChecksum error in compressed flash buffer! (%s, %d bytes, chk=%d, expected=%d)\n",
                 description.Cstr(), int32_t(size), int32_t(checksum), int32_t(expected));
      corrupt = true;
    }
    LogMessage("&%c%s save to disk %s\n", saved ? 'i' : 'c', description.Cstr(), saved ? "SUCCEEDED" : "FAILED");
  } else if (checksum != expected) {
    LogMessage("&eChecksum error in compressed sysex buffer! (%s, %d bytes, chk=%d, expected=%d)\n",
               description.Cstr(), int32_t(size), int32_t(checksum), int32_t(expected));
    corrupt = true;
  } else {
    ExecuteStream(id, description.Cstr(), buffer.get(), size, &corrupt);
  }
  // A checksum mismatch asks for the file again. A failed write to disk does not, as sending the
  // same bytes again would not mend it.
  if (corrupt) SendResendRequest(id);
}

void SV4Subsystem::SendResendRequest(int32_t fileId) {
  MIDISysEx reply;
  // The command itself depends on the parity of the id: 120 is asked for with 90, 121 with 53. The
  // id follows as payload.
  StartMessage(&reply, sv4::kAnswerDevice, (fileId % 2) == 0 ? kResendEvenId : kResendOddId);
  (void)reply.AppendCounted(uint8_t(fileId & 0x7F));
  FinishMessage(&reply);
  SendReply(reply);
}

// Feeds a stream to a parser of its own and dispatches each message as it is completed. The parser
// outlives the steps, so a message may cross a border: 600 bytes go in as 256, 256 and 88. A false
// return means the parser had no room; messages dispatched before that stay in effect.
bool SV4Subsystem::ParseBatchSysexData(const uint8_t* data, uint32_t length) {
  MIDIParser parser("SV4 Batch sysex parser");
  // Read once before the loop, so messages of one stream are all dispatched with the same source
  // port.
  const int32_t source = manager_->LastSourcePort();
  for (uint32_t offset = 0; offset < length; offset += kStreamStepBytes) {
    const uint32_t step = length - offset < kStreamStepBytes ? length - offset : kStreamStepBytes;
    if (!parser.EnsureRoom(0)) return false;
    parser.ParseBytes(data + offset, step, [&](const MIDIMessage& message) {
      // Acknowledgements stay off: the stream's sender waits for none.
      (void)manager_->DispatchMidiMessage(&parser.Sysex(), message.Bytes(), source, kLinkMarkerLocal);
    });
  }
  return true;
}

void SV4Subsystem::DeleteFile(const MIDISysEx& m) {
  const int32_t id = m.At(6) & 0x7F;
  if (m.At(7) == manager_->OwnDevice()) return;  // our own broadcast after saving the boot script
  const String path = GetFlashFilePath(false, FlashFileName(id).Cstr());
  if (path.Length() > 0 && unlink(path.Cstr()) == 0) {
    LogMessage("Deleted %s from disk.\n", GetFlashFileDescription(id).Cstr());
  }
}

// ---- downloads ----

void SV4Subsystem::QueueFileDownload(int32_t fileId) {
  const int32_t id = fileId & 0x7F;
  uint32_t size = 0;
  ByteBufferRef data = ReadFlashFile(GetFlashFilePath(false, FlashFileName(id).Cstr()), &size);
  if (!data) {
    // Files 0 and 2 may be absent without a line in the log.
    if (id != 0 && id != 2) LogMessage("&eError reading %s\n", GetFlashFileDescription(id).Cstr());
    return;
  }
  MIDISysEx out;
  StartMessage(&out, sv4::kAnswerDevice, kFlashCmdBeginDownload);
  (void)out.AppendCounted(uint8_t(id));
  out.AppendValue7Bit(int32_t(size), 5);
  FinishMessage(&out);
  PortSend(sv4::kPortFrameLink, out);
  PortOutputBudget::AddBytes(sv4::kBudgetLink, out.Length() / 8);
  DownloadJob job;
  job.fileId = id;
  job.data = data;
  job.size = size;
  if (downloads_.AppendItem(job) != 0) LogMessage("&eSV4: download of %s dropped (out of memory)", "a flash file");
}

// Sends one message of the first job: its bytes, then the top bits, then the checksum. A file of
// 1000 bytes takes five calls: 480, 480 and 40 bytes, one message with 143 bit bytes, and the end.
// Returns whether jobs remain.
bool SV4Subsystem::SendNextDownloadPiece() {
  if (downloads_.IsEmpty()) return false;
  DownloadJob& job = downloads_[0];
  MIDISysEx out;
  const uint8_t* data = job.data->GetBuffer();
  // The two tests run in this order so that an empty file passes through both phases in one call
  // and goes straight to the end message.
  if (job.phase == 0 && job.offset >= job.size) {
    job.phase = 1;
    job.offset = 0;
  }
  if (job.phase == 1 && job.offset >= job.size) {
    job.phase = 2;
    job.offset = 0;
  }
  if (job.phase == 0) {
    const uint32_t n = job.size - job.offset < kDownloadByteChunk ? job.size - job.offset : kDownloadByteChunk;
    StartMessage(&out, sv4::kAnswerDevice, kFlashCmdDownloadBytes);
    (void)out.AppendCounted(uint8_t(job.fileId));
    out.AppendValue7Bit(int32_t(job.offset), 5);
    out.Append7BitBytes(data + job.offset, int32_t(n));
    job.offset += n;
  } else if (job.phase == 1) {
    const uint32_t n = job.size - job.offset < kDownloadBitChunk ? job.size - job.offset : kDownloadBitChunk;
    StartMessage(&out, sv4::kAnswerDevice, kFlashCmdDownloadBits);
    (void)out.AppendCounted(uint8_t(job.fileId));
    out.AppendValue7Bit(int32_t(job.offset), 5);
    // Rounds up, so a last group of fewer than 7 file bytes still gets its bit byte; the inner
    // test leaves its spare bits 0.
    for (uint32_t k = 0; k < (n + 6) / 7; ++k) {
      uint8_t bits = 0;
      for (uint32_t j = 0; j < 7 && 7 * k + j < n; ++j) {
        if ((data[job.offset + 7 * k + j] & 0x80) != 0) bits |= uint8_t(1u << j);
      }
      (void)out.AppendCounted(bits);
    }
    job.offset += n;
  } else {
    StartMessage(&out, sv4::kAnswerDevice, kFlashCmdEndDownload);
    (void)out.AppendCounted(uint8_t(job.fileId));
    // The sum is taken over the file's full 8-bit bytes, so the receiver can check it only after
    // merging both phases.
    out.AppendValue7Bit(int32_t(ComputeFileChecksum(data, job.size)), 5);
  }
  FinishMessage(&out);
  PortSend(sv4::kPortFrameLink, out);
  PortOutputBudget::AddBytes(sv4::kBudgetLink, out.Length() / 8);
  // Comes last because `job` refers to the queue's first item and must not be used once that is
  // removed.
  if (job.phase == 2) (void)downloads_.RemoveFirstItem();
  return downloads_.HasItems();
}

}  // namespace msgkit::engine
