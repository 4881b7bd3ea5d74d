// Zeb9CueProjectSessionSupportFiles.cpp — the on-disk mirror of the project's support files and their look-up by name.
#include "cued/Zeb9CueProjectSession.h"

#include "db/OrvSupportFileHeader.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZlibBlockCodec.h"
#include "platform/UniqueDescriptor.h"
#include "util/OrvUtilityFunctions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace msgkit {

namespace {

constexpr int32_t kSupportFileEnabledBit = 4;
// Mirrored files are what the frame engine reads; larger support files are refused.
constexpr uint32_t kMaxMirroredBytes = 256u * 1024u * 1024u;

// The expanded "filedata" of an "sfd" payload; null when missing or damaged.
ByteBufferRef ExpandFileData(const Message* sfd) {
  FlatCountableRef value;
  if (sfd == nullptr || sfd->ReadFlatReference("filedata", 0, value) != 0 || !value) return ByteBufferRef();
  const ByteBufferRef block(value);  // empty when the value is another object
  if (!block) return ByteBufferRef();
  ZlibBlockCodec codec(6);
  codec.SetMaxExpandedBytes(kMaxMirroredBytes);
  return codec.ExpandBlock(*block);
}

// Creates each folder between the support-files folder and the file (existing ones too).
void CreateFoldersOnTheWay(const String& path) {
  const String folder = GetSupportFilesFolder();
  if (folder.Length() > 0) (void)mkdir(folder.Cstr(), 0700);  // exists: fine
  for (int32_t slash = path.IndexOfChar('/', folder.Length()); slash > 0;
       slash = path.IndexOfChar('/', static_cast<uint32_t>(slash) + 1)) {
    (void)mkdir(path.GetRange(0, static_cast<uint32_t>(slash)).Cstr(), 0700);  // failures show at the open
  }
}

// Writes `data` to a fresh file next to `path`, then renames it over `path`: readers see
// the old copy or the new one, and a symlink planted at either name is never followed.
void WriteMirrorFile(const String& path, const ByteBuffer& data) {
  const String temporary = path + ".partial";
  (void)unlink(temporary.Cstr());  // left over from a crash, or absent
  platform::UniqueDescriptor fd(open(temporary.Cstr(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.Get() < 0) {
    (void)WriteLogLine(kLogError, "Error opening support file [%s] for write.\n", path.Cstr());
    return;
  }
  uint32_t written = 0;
  while (written < data.GetNumBytes()) {
    const ssize_t n = write(fd.Get(), data.GetBuffer() + written, data.GetNumBytes() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<uint32_t>(n);
  }
  const bool closed = close(fd.Release()) == 0;
  if (written < data.GetNumBytes() || !closed) {
    (void)WriteLogLine(kLogError, "Error writing to support file [%s] (%li/%lu bytes written)\n", path.Cstr(),
                       static_cast<long>(written), static_cast<unsigned long>(data.GetNumBytes()));
    (void)unlink(temporary.Cstr());
    return;
  }
  if (rename(temporary.Cstr(), path.Cstr()) != 0) {
    (void)WriteLogLine(kLogError, "Error opening support file [%s] for write.\n", path.Cstr());
    (void)unlink(temporary.Cstr());
  }
}

}  // namespace

void Zeb9CueProjectSession::MirrorSupportFile(DataNode& node, bool isBeingRemoved) {
  DataNodeRef sfd;
  OrvSupportFileHeader header;
  // A file without data was never mirrored; one going away (or losing its data) may have been.
  const bool hasData = node.GetChild(String("sfd"), sfd) == 0 && sfd;
  if ((!hasData && !isBeingRemoved) || !node.GetPayload() || header.SetFromMessage(*node.GetPayload()) != 0) return;
  ByteBufferRef data;
  if (hasData && !isBeingRemoved && (GetPermissionBits(node.GetPayload().GetItem()) & kSupportFileEnabledBit) != 0) {
    data = ExpandFileData(sfd->GetPayload().GetItem());
  }
  const String path = GetSupportFileMirrorPath(header.GetName());
  if (path.Length() == 0) return;  // would leave the folder: logged
  if (data) {
    CreateFoldersOnTheWay(path);
    WriteMirrorFile(path, *data);
  } else {
    (void)unlink(path.Cstr());  // absent: nothing to delete
  }
}

void Zeb9CueProjectSession::RemoveRenamedMirror(const MessageRef& oldHeader, const DataNode& node) {
  String oldName;
  String newName;
  if (!oldHeader || oldHeader->ReadString("o_name", 0, oldName) != 0 || !node.GetPayload()) return;
  (void)node.GetPayload()->ReadString("o_name", 0, newName);  // missing: renamed to nothing
  if (oldName == newName) return;
  const String path = GetSupportFileMirrorPath(oldName);
  if (path.Length() > 0) (void)unlink(path.Cstr());  // absent: nothing to delete
}

MessageRef Zeb9CueProjectSession::FindSupportFileData(const char* pattern) const {
  StringMatcher matcher;
  const DataNode* files = FindNodeByPath(ProjectPath() + "/sfiles");
  if (pattern == nullptr || files == nullptr || matcher.CompilePattern(String(pattern), true) != 0) {
    return MessageRef();
  }
  bool found = false;
  String bestName;
  MessageRef best;
  String name;
  DataNode::ChildTable::Iterator it = files->GetChildIterator();
  for (const DataNodeRef* file = it.NextValue(); file != nullptr; file = it.NextValue()) {
    DataNodeRef sfd;
    const Message* header = *file ? (*file)->GetPayload().GetItem() : nullptr;
    if (header == nullptr || (GetPermissionBits(header) & kSupportFileEnabledBit) == 0 ||
        header->ReadString("o_name", 0, name) != 0 || !matcher.MatchesText(name.Cstr()) ||
        (*file)->GetChild(String("sfd"), sfd) != 0 || !sfd) {
      continue;
    }
    // The same name twice: the later file's data, as a table by name would keep.
    if (!found || CompareStrings(&name, &bestName, nullptr) <= 0) {
      found = true;
      best = sfd->GetPayload();
      bestName = name;
    }
  }
  return best;
}

}  // namespace msgkit
