// LogClientSession.cpp — the HTML log page: every connection to the HTTP port gets the project log and is closed.
#include "cued/LogClientSession.h"

#include "cued/CuePeerAdmission.h"
#include "msgkit/iogateway/PlainTextMessageIOGateway.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <sys/socket.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// The project folder below a project session's node; its "log" child is the project log.
constexpr const char* kLcProjectFolder = "svproj";
constexpr uint32_t kLcKeywordColumns = 5;
constexpr uint32_t kLcTimeColumns = 19;

void AppendPadded(String& out, const String& text, uint32_t columns) {
  (void)out.AppendString(text);
  for (uint32_t n = text.Length(); n < columns; ++n) (void)out.AppendChar(' ');
}

// The page's opening and closing HTML; a CR LF follows the page that its length does not count.
constexpr const char* kLcPageTail = "</pre></body></html>\r\n";
constexpr const char* kLcPageTrailer = "</pre></body></html>\r\n\r\n";
// Bytes handed to the socket per call, so one client's page never holds the loop long.
constexpr uint32_t kLcChunkBytes = 64 * 1024;
// Loopback buffers take about 4 MB for a client that never reads, a whole page: a crowd
// of such clients would hold gigabytes in the kernel, and its TCP memory pressure delays
// every other connection. A small send buffer bounds what each of them holds; a client
// that reads still gets the page in milliseconds.
constexpr int kLcSendBufferBytes = 64 * 1024;

String LogPageHead(uint64_t generatedAtMicros) {
  String head("<html><body><h1>Quil Corvane Log -- generated at ");
  if (head.AppendString(FormatTimeString(generatedAtMicros, kTimeTypeUtc)) != 0 || head.AppendChars("</h1><hr><pre>") != 0) {
    return String();
  }
  return head;
}

// The entry lines of the last page built on this loop thread, kept while its log node
// stays in the same state.
struct SharedPageLines {
  const DataNode* node = nullptr;
  uint64_t stamp = 0;
  ByteBufferRef lines;
};

ByteBufferRef SharedEntryLines(const DataNode* logNode) {
  thread_local SharedPageLines shared;
  const uint64_t stamp = logNode != nullptr ? logNode->GetChangeCount() : 0;
  if (shared.lines && shared.node == logNode && shared.stamp == stamp) return shared.lines;
  const String lines = BuildLogPageEntries(logNode);
  ByteBufferRef buffer = ObtainByteBufferFromPool(lines.Length(), reinterpret_cast<const uint8_t*>(lines.Cstr()));
  if (!buffer) return ByteBufferRef();  // logged
  shared.node = logNode;
  shared.stamp = stamp;
  shared.lines = buffer;
  return buffer;
}

}  // namespace

String EscapeHtml(const String& text) {
  String out;
  for (const char* c = text.Cstr(); *c != '\0'; ++c) {
    switch (*c) {
      case '&': (void)out.AppendChars("&amp;"); break;
      case '<': (void)out.AppendChars("&lt;"); break;
      case '>': (void)out.AppendChars("&gt;"); break;
      case '"': (void)out.AppendChars("&quot;"); break;
      case '\'': (void)out.AppendChars("&#39;"); break;
      default: (void)out.AppendChar(*c); break;
    }
  }
  return out;
}

String FormatLogPageEntry(const OrvLogEntry& entry) {
  const bool bold = entry.GetSeverity() <= kLogWarning;
  String line;
  if (bold) (void)line.AppendChars("<b>");
  (void)line.AppendChars("<i>");
  const String keyword(LogLevelKeyword(entry.GetSeverity()));
  AppendPadded(line, keyword.GetRange(0, keyword.Length() < 4 ? keyword.Length() : 4), kLcKeywordColumns);
  AppendPadded(line, entry.GetCreationTime() != 0 ? FormatTimeString(entry.GetCreationTime(), kTimeTypeLocal) : String(),
               kLcTimeColumns);
  (void)line.AppendChars("</i> ");
  (void)line.AppendString(EscapeHtml(entry.GetName()));
  if (bold) (void)line.AppendChars("</b>");
  if (entry.GetComment().Length() > 0) {
    (void)line.AppendChars("<i>[");
    (void)line.AppendString(EscapeHtml(entry.GetComment()));
    (void)line.AppendChars("]</i>");
  }
  (void)line.AppendChars("\r\n");
  return line;
}

String BuildLogPageEntries(const DataNode* logNode) {
  String lines;
  const DataNode::IndexQueue* index = logNode != nullptr ? logNode->GetIndex() : nullptr;
  uint32_t shown = 0;
  uint32_t i = index != nullptr ? index->GetNumItems() : 0;
  for (; i > 0 && shown < kLogPageMaxEntries && lines.Length() < kLogPageMaxEntryBytes; --i) {
    const DataNode* child = logNode->FindChild((*index)[i - 1]);
    OrvLogEntry entry;
    if (child == nullptr || !child->GetPayload() || entry.SetFromMessage(*child->GetPayload()) != 0) continue;
    (void)lines.AppendString(FormatLogPageEntry(entry));
    ++shown;
  }
  if (i > 0) {
    char text[96];
    snprintf(text, sizeof(text), "<i>... %u older entries not shown</i>\r\n", unsigned(i));
    (void)lines.AppendChars(text);
  }
  return lines;
}

String BuildLogPageHtml(const DataNode* logNode, uint64_t generatedAtMicros) {
  String html(LogPageHead(generatedAtMicros));
  if (html.AppendString(BuildLogPageEntries(logNode)) != 0 || html.AppendChars(kLcPageTail) != 0) return String();
  return html;
}

int32_t LogClientSession::OnAttachedToServer() {
  if (CueSession::OnAttachedToServer() != 0) return -1;
  const int socket = SocketDescriptor();
  if (socket >= 0) (void)setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &kLcSendBufferBytes, sizeof(kLcSendBufferBytes));
  static const String projectFolder(kLcProjectFolder);
  static const String logFolder("log");
  bool queued = false;
  for (uint32_t i = 0; i < GetNumProjectSessions() && !queued; ++i) {
    const CueSession* project = GetProjectSessionAt(i);
    const DataNode* node = project != nullptr ? project->GetSessionNode().GetItem() : nullptr;
    if (node == nullptr || (node = node->FindChild(projectFolder)) == nullptr) continue;
    // A project without a log entry yet gets an empty page, not a refused connection.
    queued = WriteLogPage(node->FindChild(logFolder)) == 0;
  }
  if (!queued) EndSession();  // no project yet: nothing to show
  return 0;
}

int32_t LogClientSession::WriteLogPage(const DataNode* logNode) {
  if (hasPage_) return 0;
  const ByteBufferRef lines = SharedEntryLines(logNode);
  const String opening = LogPageHead(CurrentWallTimeMicros(kTimeZoneUtc));
  if (!lines || opening.Length() == 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  const uint64_t length = uint64_t(opening.Length()) + lines->GetNumBytes() + strlen(kLcPageTail);
  char header[160];
  snprintf(header, sizeof(header),
           "HTTP/1.0 200  OK\r\ncontent-type: text/html\r\nconnection: close\r\ncontent-length: %" PRIu64 "\r\n\r\n",
           length);
  head_ = header;
  if (head_.AppendString(opening) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  lines_ = lines;
  hasPage_ = true;
  RequestIOCheck();
  return 0;
}

bool LogClientSession::HasPendingOutput() const {
  if (hasPage_ && sent_ < uint64_t(head_.Length()) + lines_->GetNumBytes() + strlen(kLcPageTrailer)) return true;
  return CueSession::HasPendingOutput();
}

int32_t LogClientSession::WritePageBytes(uint32_t maxBytes) {
  const struct {
    const uint8_t* bytes;
    uint64_t count;
  } parts[] = {
      {reinterpret_cast<const uint8_t*>(head_.Cstr()), head_.Length()},
      {lines_->GetBuffer(), lines_->GetNumBytes()},
      {reinterpret_cast<const uint8_t*>(kLcPageTrailer), strlen(kLcPageTrailer)},
  };
  int32_t written = 0;
  uint64_t start = 0;
  for (const auto& part : parts) {
    const uint64_t end = start + part.count;
    while (sent_ < end && uint32_t(written) < maxBytes) {
      uint64_t ask = end - sent_;
      if (ask > kLcChunkBytes) ask = kLcChunkBytes;
      if (ask > maxBytes - uint32_t(written)) ask = maxBytes - uint32_t(written);
      const int32_t n = SendSocketData(SocketDescriptor(), part.bytes + (sent_ - start), uint32_t(ask), false);
      if (n < 0) return -1;  // the peer is gone
      if (n == 0) return written;  // the socket is full: on with the next writable event
      sent_ += uint64_t(n);
      written += n;
    }
    if (sent_ < end) return written;
    start = end;
  }
  return written;
}

int32_t LogClientSession::WriteToGateway(uint32_t maxBytes) {
  const int32_t written = hasPage_ ? WritePageBytes(maxBytes) : CueSession::WriteToGateway(maxBytes);
  if (written < 0 || HasPendingOutput() || lingerUntilMicros_ != 0) return written;
  if (!hasPage_) {
    EndSession();
    return written;
  }
  // The request may still be on its way: closing now, with it unread, would reset the
  // connection and the client would lose the end of the page. Say we are done and wait
  // for the client to close (its end of stream ends the session), for a while.
  (void)shutdown(SocketDescriptor(), SHUT_WR);
  lingerUntilMicros_ = CurrentRunTimeMicros() + kLogClientLingerMicros;
  MarkPulseTimeStale();
  return written;
}

uint64_t LogClientSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  const uint64_t inherited = CueSession::NextPulseTime(nowMicros, previousResultMicros);
  if (lingerUntilMicros_ == 0) return inherited;
  return lingerUntilMicros_ < inherited ? lingerUntilMicros_ : inherited;
}

void LogClientSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  CueSession::OnPulse(nowMicros, scheduledMicros);
  if (lingerUntilMicros_ != 0 && nowMicros >= lingerUntilMicros_) EndSession();
}

AbstractMessageIOGateway* LogClientSession::CreateDefaultGateway() {
  PlainTextMessageIOGateway* gateway = NewObject<PlainTextMessageIOGateway>();
  if (gateway == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return nullptr;
  }
  gateway->SetMaxIncomingLineBytes(kMaxLogClientRequestBytes);
  return gateway;
}

AbstractReflectSession* LogClientSessionFactory::CreateSession(const String&) {
  LogClientSession* session = NewObject<LogClientSession>();
  if (session == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return session;
}

bool LogClientSessionFactory::IsClientAllowed(uint32_t ip) const { return IsCuePeerAllowed(sharedMemoryKey_, ip); }

}  // namespace msgkit
