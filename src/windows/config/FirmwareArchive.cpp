// FirmwareArchive.cpp — firmware images out of a zip archive, sized from its directory first.
#include "windows/config/FirmwareArchive.h"

#include <minizip/unzip.h>

#include <cctype>
#include <memory>

namespace msgkit {

namespace {

// Room for the name and a terminating zero: the longest name ReadEntryInfo accepts is 4095 bytes.
constexpr uint32_t kFirmwareEntryNameBytes = 4096;
constexpr unsigned long kFirmwareEncryptedFlag = 1;

// unique_ptr calls this only for a non-null handle, so a failed unzOpen is not closed, and each
// early return of ForEachFirmwareImage still closes an opened archive.
struct UnzipCloser {
  void operator()(void* zip) const { (void)unzClose(zip); }
};
using FirmwareZip = std::unique_ptr<void, UnzipCloser>;

bool IsFirmwareEntry(const std::string& name) {
  if (name.size() < 4) return false;
  std::string suffix = name.substr(name.size() - 4);
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char
  // for bytes above 127.
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".csf";
}

// The current entry's header; false when it cannot be read or its name does not fit.
bool ReadEntryInfo(unzFile zip, unz_file_info& info, std::string& name) {
  char buffer[kFirmwareEntryNameBytes];
  if (unzGetCurrentFileInfo(zip, &info, buffer, sizeof(buffer), nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // size_filename is the length the directory states, not the number of bytes copied, so a longer
  // name would otherwise be read past the end of the buffer.
  if (info.size_filename >= sizeof(buffer)) return false;
  name.assign(buffer, info.size_filename);
  return true;
}

// Exactly `size` inflated bytes of the current entry, with a good check sum; empty otherwise.
ByteBufferRef InflateEntry(unzFile zip, uint32_t size) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return ByteBufferRef();
  ByteBufferRef out = ObtainByteBufferFromPool(size);
  if (!out) {
    (void)unzCloseCurrentFile(zip);
    return out;
  }
  uint32_t have = 0;
  bool ok = true;
  // A read may return fewer bytes than asked for, so the loop goes on until `size` is reached.
  // Zero (the data ended early) and a negative error code both mean the entry cannot be filled.
  while (have < size) {
    const int n = unzReadCurrentFile(zip, out->GetBuffer() + have, size - have);
    if (n <= 0) {
      ok = false;
      break;
    }
    have += static_cast<uint32_t>(n);
  }
  uint8_t extra = 0;
  if (ok && unzReadCurrentFile(zip, &extra, 1) != 0) ok = false;  // more than the directory said
  // minizip compares the check sum on closing, and only when the entry was read to its end; the
  // reads above must therefore come first.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;             // check sum
  return ok ? out : ByteBufferRef();
}

}  // namespace

FirmwareArchiveResult ForEachFirmwareImage(const std::string& path, const FirmwareArchiveLimits& limits,
                                           const FirmwareImageSender& send, uint32_t& sent, std::string& error) {
  sent = 0;
  const FirmwareZip zip(unzOpen(path.c_str()));
  if (!zip) return FirmwareArchiveResult::kNotArchive;
  unzFile handle = zip.get();

  // The whole directory first: nothing is inflated from an archive that fails it.
  uint64_t total = 0;
  std::string name;
  for (int at = unzGoToFirstFile(handle); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(handle)) {
    unz_file_info info;
    if (at != UNZ_OK || !ReadEntryInfo(handle, info, name)) {
      error = "its directory is damaged";
      return FirmwareArchiveResult::kRefused;
    }
    if ((info.flag & kFirmwareEncryptedFlag) != 0) {
      error = "entry " + name + " is encrypted";
      return FirmwareArchiveResult::kRefused;
    }
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
      error = "entry " + name + " uses an unsupported compression method";
      return FirmwareArchiveResult::kRefused;
    }
    // The limit holds for each entry, firmware or not. It also keeps the later cast of the size to
    // 32 bits lossless.
    if (info.uncompressed_size > limits.maxEntryBytes) {
      error = "entry " + name + " expands to " + std::to_string(info.uncompressed_size) + " bytes, more than " +
              std::to_string(limits.maxEntryBytes);
      return FirmwareArchiveResult::kRefused;
    }
    // Checked after each addition, so the sum cannot wrap. With the default limits four entries of
    // 15728640 bytes (62914560) pass and a fifth (78643200) exceeds 67108864.
    total += info.uncompressed_size;
    if (total > limits.maxTotalBytes) {
      error = "its entries expand to more than " + std::to_string(limits.maxTotalBytes) + " bytes";
      return FirmwareArchiveResult::kRefused;
    }
  }

  for (int at = unzGoToFirstFile(handle); at != UNZ_END_OF_LIST_OF_FILE; at = unzGoToNextFile(handle)) {
    unz_file_info info;
    if (at != UNZ_OK || !ReadEntryInfo(handle, info, name)) {
      error = "its directory is damaged";
      return FirmwareArchiveResult::kRefused;
    }
    if (!IsFirmwareEntry(name) || name.back() == '/') continue;
    // The reference lives for one pass of the loop, so this function holds at most one image at a
    // time.
    const ByteBufferRef image = InflateEntry(handle, static_cast<uint32_t>(info.uncompressed_size));
    if (!image) {
      error = "entry " + name + " is damaged or larger than its directory says";
      return FirmwareArchiveResult::kRefused;
    }
    // A non-zero answer only leaves the image uncounted and the loop goes on, so kDone can come
    // with `sent` at 0. After a refusal in this pass `sent` still counts the images already taken.
    if (send(name, image) == 0) ++sent;
  }
  return FirmwareArchiveResult::kDone;
}

}  // namespace msgkit
