// Zeb9CueProjectSessionSupportFiles.cpp — the on-disk mirror of the project's support files and their look-up by name.
#include "cued/Zeb9CueProjectSession.h"

#include "cued/CuePeerAdmission.h"
#include "cued/LemurRebootDetectSession.h"
#include "db/OrvSupportFileHeader.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZlibBlockCodec.h"
#include "platform/UniqueDescriptor.h"
#include "util/OrvUtilityFunctions.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace msgkit {

namespace {

constexpr int32_t kSupportFileEnabledBit = 4;
constexpr int8_t kLemurForget = 0;
constexpr int8_t kLemurKeep = 127;
constexpr uint32_t kLemurShowsCue = 1;
constexpr uint32_t kLemurShowsSubcue = 2;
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
    (void)WriteLogLine(kLogError, "Error opening support file [%s] for write.\n", EscapeLogText(path).Cstr());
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
    (void)WriteLogLine(kLogError, "Error writing to support file [%s] (%li/%lu bytes written)\n",
                       EscapeLogText(path).Cstr(), static_cast<long>(written),
                       static_cast<unsigned long>(data.GetNumBytes()));
    (void)unlink(temporary.Cstr());
    return;
  }
  if (rename(temporary.Cstr(), path.Cstr()) != 0) {
    (void)WriteLogLine(kLogError, "Error opening support file [%s] for write.\n", EscapeLogText(path).Cstr());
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

void Zeb9CueProjectSession::SendSupportFile(const Message& request) {
  int32_t protocol = 0;
  int32_t ip = 0;
  int16_t port = 0;
  String title;
  if (request.ReadInt32("proto", 0, protocol) != 0 || request.ReadInt32("ip", 0, ip) != 0 ||
      request.ReadInt16("port", 0, port) != 0 || request.ReadString("title", 0, title) != 0) {
    return;
  }
  int32_t secondIp = 0;
  int16_t secondPort = 0;
  int8_t lemurKind = kLemurForget;
  int16_t lemurId = 0;
  (void)request.ReadInt32("ip", 1, secondIp);  // absent: none
  (void)request.ReadInt16("port", 2, secondPort);
  (void)request.ReadInt8("lemura", 0, lemurKind);
  (void)request.ReadInt16("lemurid", 0, lemurId);
  const uint32_t address = static_cast<uint32_t>(ip);
  const uint16_t sendPort = static_cast<uint16_t>(port);
  const String dotted = FormatIPAddressString(address);
  // A client may only have files sent to hosts that could be its peers.
  if (!IsCuePeerAllowed(GetSharedMemoryKey(), address)) {
    (void)WriteLogLine(kLogError, "Refusing to send support file [%s] to %s: not an allowed client address\n",
                       EscapeLogText(title).Cstr(), dotted.Cstr());
    return;
  }

  ByteBufferRef data;
  FlatCountableRef inline_;
  if (request.ReadFlatReference("filedata", 0, inline_) == 0 && inline_) {
    data = ByteBufferRef(inline_);
  } else {
    const MessageRef stored = FindSupportFileData(title.Cstr());
    if (stored) {
      data = ExpandFileData(stored.GetItem());
      if (!data) {
        (void)WriteLogLine(kLogError, "Error, couldn't inflate support file [%s]\n", EscapeLogText(title).Cstr());
      }
    } else {
      (void)WriteLogLine(
          kLogError, "Error, couldn't find support file to send (proto=%i ip=%s sendPort=%u fileName=[%s])\n",
          static_cast<int>(protocol), dotted.Cstr(), static_cast<unsigned>(sendPort), EscapeLogText(title).Cstr());
    }
  }
  if (!data) return;

  SendSupportFileSessionRef sender(new (std::nothrow) SendSupportFileSession(
      title, static_cast<uint32_t>(protocol), address, sendPort, data, static_cast<uint32_t>(secondIp),
      static_cast<uint16_t>(secondPort), false));
  if (!sender) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  bool launched = false;
  if (protocol == static_cast<int32_t>(kSupportFileProtocolUdp)) {
    const int32_t socket = OpenUDPSocket();
    if (socket >= 0 && SetSocketBlocking(socket, false) != 0) {
      (void)close(socket);
    } else if (socket >= 0) {
      launched = AddSessionWithSocket(AbstractReflectSessionRef(sender.GetItem()), socket) == 0;  // the socket passes on
    }
  } else {
    launched = AddNewConnectSession(AbstractReflectSessionRef(sender.GetItem()), address, sendPort) == 0;
  }
  if (!launched) {
    (void)WriteLogLine(kLogError, "Error launching SendSupportFileSession (proto=%i ip=%s sendPort=%u fileName=[%s])\n",
                       static_cast<int>(protocol), dotted.Cstr(), static_cast<unsigned>(sendPort),
                       EscapeLogText(title).Cstr());
    return;
  }
  if (protocol != static_cast<int32_t>(kSupportFileProtocolLemur)) return;
  if (lemurKind == kLemurForget) {
    (void)lemurTable_.RemoveEntry(address);  // not held: nothing to forget
  } else if (lemurKind != kLemurKeep &&
             lemurTable_.PutValue(address, (static_cast<uint32_t>(static_cast<uint8_t>(lemurKind)) << 16) |
                                               static_cast<uint16_t>(lemurId)) != 0) {
    return;  // logged by the table
  }
  const AbstractReflectSessionRef found = FindFirstMatchingSession(String("lemurreboot"), ConstQueryFilterRef(), false);
  LemurRebootDetectSession* detector = dynamic_cast<LemurRebootDetectSession*>(found.GetItem());
  if (detector != nullptr) detector->SetLemurWatched(address, lemurTable_.ContainsKey(address), sender);
}

void Zeb9CueProjectSession::HandleLemurOnline(uint32_t address) {
  const String dotted = FormatIPAddressString(address);
  (void)WriteLogLine(kLogInfo, "A Lemur has come online at %s.\n", dotted.Cstr());
  const uint32_t* shown = lemurTable_.GetValuePointer(address);
  if (shown == nullptr) return;
  const uint32_t kind = *shown >> 16;
  const uint32_t id = *shown & 0xFFFF;
  MessageRef recall = ObtainMessageFromPool(MakeTypeCode("CueG"));
  if (!recall) return;  // logged by the pool
  char path[64];
  if (kind == kLemurShowsCue) {
    (void)WriteLogLine(kLogInfo, "Lemur at %s has been restarted, recalling cue #%u\n", dotted.Cstr(), id);
    snprintf(path, sizeof(path), "svproj/default/cues/%u", id);
    if (recall->AppendString("!SnKy", String(path)) != 0) return;
  } else if (kind == kLemurShowsSubcue) {
    (void)WriteLogLine(kLogInfo, "Lemur at %s has been restarted, recalling subcue #%u\n", dotted.Cstr(), id);
    snprintf(path, sizeof(path), "svproj/default/subcues/%u", id);
    if (recall->AppendString("!SnKy", String(path)) != 0) return;
  }
  MessageReceivedFromSession(*this, recall, nullptr);
}

}  // namespace msgkit
