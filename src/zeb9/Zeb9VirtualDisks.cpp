// Zeb9VirtualDisks.cpp — the scheduler's virtual playback disks: disk-file cache and media file look-up.
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include "controlpoints/ComponentCodes.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace msgkit {

namespace {

// Caches virtual disk files in memory and resolves deck entries to a display name, a length in
// samples and a channel count. EnsureQuilDiskUpToDate loads a unit's files into virtualDisks_, and
// FindMediaFile then searches that table without touching the file system, so a disk must be
// loaded before its media can be found. FindDiskRecord walks the nested messages that stand for a
// disk's folders and files. The packed unit-and-disk key ties loading and lookup together.
// ForgetVirtualDisks empties the cache and drops the related local values.
constexpr const char* kLastModTimeField = "__lastmodtime__";
// The presence of this field is what makes a sub-message a playable record; FindDiskRecord rejects
// a path that ends on a message without it.
constexpr const char* kSamplesField = ".s";
constexpr const char* kChannelsField = ".c";

// Entry kinds of a deck.
constexpr int32_t kEntryPlayback = 0;
[[maybe_unused]] constexpr int32_t kEntryRecord = 1;  // recording entries resolve nothing
constexpr int32_t kEntryCueRecall = 9;
constexpr int32_t kEntrySubcueRecall = 10;
// Highest valid kind; it sizes kFixedEntryNames and bounds the index into it, so a new kind needs
// both a larger value here and a table slot.
constexpr int32_t kLastEntryKind = 13;

// Names of the entries that name no file, by kind (null: a file or a recall).
constexpr const char* kFixedEntryNames[kLastEntryKind + 1] = {
    nullptr,          nullptr,           "(Voice Detector)", "(Train Speech)", "(Train Music)",
    "(Sine Wave)",    "(Pink Noise)",    "(White Noise)",    "(Square Wave)",  nullptr,
    nullptr,          "(Train Silence)", "(Triangle Wave)",  "(Sawtooth Wave)"};

// Keys hold the unit in the high byte, so ascending order groups disks by unit and then by disk
// number.
int32_t CompareDiskKeys(const uint16_t* a, const uint16_t* b, void*) { return *a < *b ? -1 : (*a > *b ? 1 : 0); }

// The pattern comes from the media path and the text is the literal name, so path elements may
// themselves be patterns.
bool MatchesPattern(std::string_view pattern, const char* text) {
  const StringMatcher matcher(String(pattern.data(), static_cast<uint32_t>(pattern.size())), true);
  return matcher.MatchesText(text);
}

// Takes the next non-empty "/"-separated element off the front of `rest`.
bool TakeElement(std::string_view& rest, std::string_view& element) {
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // An empty string or one made of slashes alone yields no element, and `element` keeps its old
  // value.
  if (rest.empty()) return false;
  const size_t slash = rest.find('/');
  // With no slash left, substr takes the whole remainder. For "/mnt/scsi0" the first call gives
  // "mnt" and leaves "scsi0"; the second gives "scsi0" and leaves nothing.
  element = rest.substr(0, slash);
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  return true;
}

// Reads the whole regular file at `path` (at most `maxBytes`) and unflattens it into
// `out`; `modTime` becomes the modification time of what was read. -1 when it cannot be
// opened or read, is not a regular file, is too large, or does not unflatten.
int32_t ReadDiskFile(const char* path, uint32_t maxBytes, Message& out, int64_t& modTime) {
  // Non-blocking, so a FIFO put in the file's place cannot stall the open.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info;
  int32_t result = -1;
  // Checking the open descriptor rather than the path means the type, size and time belong to the
  // very file that is read.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
      static_cast<uint64_t>(info.st_size) <= maxBytes) {
    modTime = static_cast<int64_t>(info.st_mtime);
    const uint32_t size = static_cast<uint32_t>(info.st_size);
    // An empty file still gets a one-byte buffer; Unflatten is then handed a size of 0 and decides
    // whether that is acceptable.
    uint8_t* bytes = NewArray<uint8_t>(size > 0 ? size : 1);
    if (bytes == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
    } else {
      uint32_t done = 0;
      // read may return fewer bytes than asked, so the loop goes on until `size` is reached. An
      // interrupted call is repeated, while an error or an early end of file leaves done below
      // size and the result at -1.
      while (done < size) {
        const ssize_t got = read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<uint32_t>(got);
      }
      if (done == size && out.Unflatten(bytes, size) == 0) result = 0;
      delete[] bytes;
    }
  }
  close(fd);
  return result;
}

}  // namespace

// Refreshes the cache from the files of one zero-based unit, rereading a file only when its
// modification time differs from the stamp kept in the cached message. Does nothing outside a
// virtual system.
void Zeb9SubscriptionScheduler::EnsureQuilDiskUpToDate(int32_t unitIndex) {
  if (!IsVirtualSystem()) return;
  if (unitIndex < 0 || unitIndex > kMaxVirtualDiskUnitIndex) {
    WriteLogLine(kLogError, "EnsureQuilDiskUpToDate:  unit index %i out of range\n", unitIndex);
    return;
  }
  String folder = virtualDiskFolder_;
  // The executable's folder is tried first and the current folder only if that look-up fails; a
  // configured folder bypasses both.
  if (folder.Length() == 0 && LookupStandardFolder(kFolderExecutable, folder) != 0 &&
      LookupStandardFolder(kFolderCurrent, folder) != 0) {
    WriteLogLine(kLogError, "EnsureQuilDiskUpToDate:  Couldn't find Simframe location!\n");
    return;
  }
  bool added = false;
  for (int32_t disk = 0; disk < kNumVirtualDisks; ++disk) {
    char fileName[64];
    // File names count units from 1 but disks from 0: unit index 2, disk 5 is
    // "tapx-3-scsi-5.quilDisk".
    snprintf(fileName, sizeof(fileName), "tapx-%i-scsi-%i.quilDisk", unitIndex + 1, disk);
    String path = folder;
    if (path.AppendChars(fileName) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
    struct stat info;
    // A missing or unreadable file is skipped, and an entry cached earlier for that disk stays in
    // place.
    if (stat(path.Cstr(), &info) != 0 || access(path.Cstr(), R_OK) != 0) continue;
    // Unit 2, disk 5 gives 2 * 256 + 5 = 517; FindMediaFile gets them back as 517 >> 8 = 2 and 517
    // & 0xFF = 5. Disk numbers must stay below 256 for this to hold.
    const uint16_t key = static_cast<uint16_t>(unitIndex * 256 + disk);
    int64_t modTime = static_cast<int64_t>(info.st_mtime);
    const MessageRef* cached = virtualDisks_.GetValuePointer(key);
    int64_t cachedTime = 0;
    if (cached != nullptr && cached->GetItem() != nullptr && cached->GetItem()->ReadInt64(kLastModTimeField, cachedTime) == 0 &&
        cachedTime == modTime) {
      continue;
    }
    WriteLogLine(kLogInfo, "%s Virtual Reelix disk file [%s]\n", cached != nullptr ? "Re-reading" : "Reading",
                 path.Cstr());
    MessageRef contents = ObtainMessageFromPool();
    if (contents.GetItem() == nullptr) return;  // logged by the pool
    // modTime is overwritten with the time of the opened file, so the stamp fits the bytes read
    // even if the file was replaced after stat. On failure the previous cache entry survives and
    // the next call tries again.
    if (ReadDiskFile(path.Cstr(), maxVirtualDiskFileBytes_, *contents.GetItem(), modTime) != 0) {
      WriteLogLine(kLogError, "Error reading file [%s]!\n", path.Cstr());
      continue;
    }
    (void)contents.GetItem()->DeleteField(kLastModTimeField);  // -1 when the file held none
    // The stamp goes in after any field of that name from the file is removed, so the next
    // comparison reads this time and not one stored on disk.
    if (contents.GetItem()->AppendInt64(kLastModTimeField, modTime) != 0 || virtualDisks_.PutValue(key, contents) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    added = true;
  }
  // Lookup stops at the first match, so sorting makes the lowest-numbered matching disk win,
  // whatever order the files were loaded in.
  if (added) virtualDisks_.SortByKey(CompareDiskKeys);
}

// Matches the first path element against the names of sub-messages and recurses with the
// remainder. For "a/b" it enters a field matching "a", then one matching "b", and succeeds if that
// one has a sample count. A branch that fails is abandoned and the next matching field is tried.
// Returns an empty reference when nothing fits.
MessageRef Zeb9SubscriptionScheduler::FindDiskRecord(const String& path, const Message& disk, String& outName) {
  if (path.Length() == 0) {
    int64_t samples = 0;
    if (disk.ReadInt64(kSamplesField, samples) != 0) return MessageRef();
    // The caller holds the parent, which shares this record.
    MessageRef self(const_cast<Message*>(&disk), false);
    return self;
  }
  const std::string_view view(path.Cstr(), path.Length());
  const size_t slash = view.find('/');
  const std::string_view head = view.substr(0, slash);
  const String tail = slash == std::string_view::npos ? String() : String(view.data() + slash + 1);
  const StringMatcher matcher(String(head.data(), static_cast<uint32_t>(head.size())), true);
  MessageFieldIterator it(disk, kMessageTypeCode, kHashtableIteratorNoRegister);
  for (const String* field = it.NextName(); field != nullptr; field = it.NextName()) {
    if (!matcher.MatchesText(field->Cstr())) continue;
    MessageRef sub;
    if (disk.ReadMessage(*field, sub) != 0 || sub.GetItem() == nullptr) continue;
    MessageRef found = FindDiskRecord(tail, *sub.GetItem(), outName);
    if (found.GetItem() == nullptr) continue;
    // Set only at the level of the last element, so the caller receives the stored field name
    // without its folders, and not the pattern that matched it.
    if (tail.Length() == 0) outName = *field;
    // A record found one level down is that sub-message; deeper ones stay shared with `disk`.
    return tail.Length() == 0 ? sub : found;
  }
  return MessageRef();
}

// Outputs are written only where a value is known: fixed names leave length and channelCount
// alone, and a failed search leaves all three as they were, so the caller must initialise them.
void Zeb9SubscriptionScheduler::FindMediaFile(int32_t unitIndex, int32_t kind, const String& fileName, int64_t& length,
                                              String& name, int32_t& channelCount) const {
  if (kind < 0 || kind > kLastEntryKind) {
    name = "???";
    return;
  }
  if (kFixedEntryNames[kind] != nullptr) {
    name = kFixedEntryNames[kind];
    return;
  }
  if (kind == kEntryCueRecall || kind == kEntrySubcueRecall) {
    length = kRecallEntrySamples;
    long number = 0;
    const char* text = fileName.Cstr();
    while (*text == ' ' || *text == '\t') ++text;
    // from_chars does not accept a leading plus sign, so it is skipped here: " +12" becomes 12.
    if (*text == '+') ++text;
    (void)std::from_chars(text, text + strlen(text), number);  // no number reads as 0
    const char* what = kind == kEntryCueRecall ? "Cue" : "Subcue";
    char recall[64];
    // A negative number marks a recall without a target: "-1" for a cue gives "Recall Cue
    // #(unset)", while "7" gives "Recall Cue #7".
    if (number < 0) {
      snprintf(recall, sizeof(recall), "Recall %s #(unset)", what);
    } else {
      snprintf(recall, sizeof(recall), "Recall %s #%li", what, number);
    }
    name = recall;
    return;
  }
  if (unitIndex < 0 || unitIndex > kMaxVirtualDiskUnitIndex) return;

  // Only kinds 0 and 1 reach this point, since the others have a fixed name or are recalls.
  const int16_t kindComponent = kind == kEntryPlayback ? component::kMedia : component::kRecording;
  const ControlPointValue* pathValue =
      localValues_.GetValuePointer(ControlPointAddress(component::kReelix, kindComponent, component::kPath));
  const char* searchPath = kind == kEntryPlayback ? kDefaultReelixMediaPath : kDefaultReelixRecordingPath;
  // searchPath may now point into the stored value, and `elements` views the same characters, so
  // localValues_ must not change during the search.
  if (pathValue != nullptr && pathValue->GetType() == kValueTypeString) searchPath = pathValue->GetString();

  const bool absolute = fileName.StartsWithChar('/');
  std::string_view elements(absolute ? "" : searchPath);
  bool more = true;
  while (more) {
    String candidate;
    if (absolute) {
      candidate = fileName;
      more = false;
    } else {
      // Elements are tried from left to right. "x:y" takes two passes, and an empty element turns
      // into "/" before the file name is added.
      const size_t colon = elements.find(':');
      const std::string_view element = elements.substr(0, colon);
      more = colon != std::string_view::npos;
      elements = more ? elements.substr(colon + 1) : std::string_view();
      if (candidate.AppendString(String(element.data(), static_cast<uint32_t>(element.size()))) != 0 || (!candidate.EndsWithCharacter('/') && candidate.AppendChar('/') != 0) ||
          candidate.AppendString(fileName) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
    }
    std::string_view rest(candidate.Cstr(), candidate.Length());
    std::string_view first, diskPattern, third;
    // A candidate must have the form /mnt/<disk>/tapxaudio/<path>. "/mnt/scsi2/tapxaudio/a/b"
    // leaves diskPattern "scsi2" and rest "a/b"; other shapes move on to the next search element.
    if (!TakeElement(rest, first) || !TakeElement(rest, diskPattern) || !TakeElement(rest, third)) continue;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty() || !MatchesPattern(first, "mnt") || !MatchesPattern(third, "tapxaudio")) continue;
    const StringMatcher diskMatcher(String(diskPattern.data(), static_cast<uint32_t>(diskPattern.size())), true);
    const String restText(rest.data(), static_cast<uint32_t>(rest.size()));

    auto it = virtualDisks_.MakeIterator();
    const uint16_t* key = nullptr;
    const MessageRef* disk = nullptr;
    while ((key = it.NextKey()) != nullptr) {
      disk = virtualDisks_.GetValuePointer(*key);
      if ((*key >> 8) != unitIndex || disk == nullptr || disk->GetItem() == nullptr) continue;
      char diskName[16];
      snprintf(diskName, sizeof(diskName), "scsi%i", *key & 0xFF);
      if (!diskMatcher.MatchesText(diskName)) continue;
      String foundName;
      const MessageRef record = FindDiskRecord(restText, *disk->GetItem(), foundName);
      if (record.GetItem() == nullptr) continue;
      int64_t samples = 0;
      (void)record.GetItem()->ReadInt64(kSamplesField, samples);  // present: FindDiskRecord checked it
      int8_t channels = 0;
      // A record without a channel field still counts as found, and channelCount keeps the
      // caller's value.
      if (record.GetItem()->ReadInt8(kChannelsField, channels) == 0) channelCount = channels;
      length = samples;
      name = foundName;
      return;
    }
  }
}

// Removing the local values also discards a configured search path, so FindMediaFile falls back to
// its defaults until one is set again.
void Zeb9SubscriptionScheduler::ForgetVirtualDisks() {
  virtualDisks_.Clear();
  Queue<ControlPointAddress> reelix;
  auto it = localValues_.MakeIterator();
  for (const ControlPointAddress* address = it.NextKey(); address != nullptr; address = it.NextKey()) {
    // Addresses are gathered first and removed afterwards, so the table is not altered while it is
    // being iterated. An address that cannot be queued keeps its value.
    if ((*address)[0] == component::kReelix && reelix.AppendItem(*address) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
  }
  for (uint32_t i = 0; i < reelix.GetNumItems(); ++i) (void)localValues_.RemoveEntry(reelix[i]);  // present
}

}  // namespace msgkit
