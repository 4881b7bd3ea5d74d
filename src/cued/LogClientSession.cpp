// LogClientSession.cpp — the HTML log page: every connection to the HTTP port gets the project log and is closed.
#include "cued/LogClientSession.h"

#include "cued/CuePeerAdmission.h"
#include "msgkit/iogateway/PlainTextMessageIOGateway.h"
#include "msgkit/reflector/NodePathMatcher.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <cinttypes>
#include <cstdio>

namespace msgkit {

namespace {

constexpr const char* kLcLineField = "tl";
// The project node of every project session; its "log" child is the project log.
constexpr const char* kLcProjectNodesPattern = "*/*/svproj";
constexpr uint32_t kLcKeywordColumns = 5;
constexpr uint32_t kLcTimeColumns = 19;
// Bytes read away before closing, at most: a client that keeps sending is cut off.
constexpr uint32_t kLcMaxDrainBytes = 65536;

void AppendPadded(String& out, const String& text, uint32_t columns) {
  (void)out.AppendString(text);
  for (uint32_t n = text.Length(); n < columns; ++n) (void)out.AppendChar(' ');
}

int32_t VisitProjectNode(StorageReflectSession& session, DataNode& node, void* userData) {
  bool* queued = static_cast<bool*>(userData);
  LogClientSession& client = static_cast<LogClientSession&>(session);
  // A project without a log entry yet gets an empty page, not a refused connection.
  if (client.WriteLogPage(node.FindChild(String("log"))) == 0) *queued = true;
  return static_cast<int32_t>(node.GetDepth());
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

String BuildLogPageHtml(const DataNode* logNode, uint64_t generatedAtMicros) {
  String html("<html><body><h1>Quil Corvane Log -- generated at ");
  (void)html.AppendString(FormatTimeString(generatedAtMicros, kTimeTypeUtc));
  (void)html.AppendChars("</h1><hr><pre>");
  const DataNode::IndexQueue* index = logNode != nullptr ? logNode->GetIndex() : nullptr;
  for (uint32_t i = index != nullptr ? index->GetNumItems() : 0; i > 0; --i) {
    const DataNode* child = logNode->FindChild((*index)[i - 1]);
    OrvLogEntry entry;
    if (child == nullptr || !child->GetPayload() || entry.SetFromMessage(*child->GetPayload()) != 0) continue;
    (void)html.AppendString(FormatLogPageEntry(entry));
  }
  if (html.AppendChars("</pre></body></html>\r\n") != 0) return String();
  return html;
}

int32_t LogClientSession::OnAttachedToServer() {
  if (CueSession::OnAttachedToServer() != 0) return -1;
  NodePathMatcher matcher;
  bool queued = false;
  DataNode* root = GetRootNode();
  if (root != nullptr && matcher.AddPathPattern(String(kLcProjectNodesPattern), ConstQueryFilterRef()) == 0) {
    (void)matcher.VisitMatchingNodes(&VisitProjectNode, *this, *root, false, &queued);
  }
  if (!queued) EndSession();  // no project yet: nothing to show
  return 0;
}

int32_t LogClientSession::WriteLogPage(const DataNode* logNode) {
  const String html = BuildLogPageHtml(logNode, CurrentWallTimeMicros(kTimeZoneUtc));
  if (html.Length() == 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  char header[160];
  snprintf(header, sizeof(header),
           "HTTP/1.0 200  OK\r\ncontent-type: text/html\r\nconnection: close\r\ncontent-length: %" PRIu32 "\r\n\r\n",
           html.Length());
  String page(header);
  MessageRef reply = ObtainMessageFromPool(0);
  if (page.AppendString(html) != 0 || !reply || reply->AppendString(kLcLineField, page) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return AddOutgoingMessage(reply);
}

int32_t LogClientSession::WriteToGateway(uint32_t maxBytes) {
  const int32_t written = CueSession::WriteToGateway(maxBytes);
  if (written < 0 || HasPendingOutput()) return written;
  // Closing a socket with unread input resets the connection, and the client may lose
  // the page it has not read yet: read the request away first.
  const int32_t socket = SocketDescriptor();
  uint8_t scratch[2048];
  uint32_t drained = 0;
  for (int32_t got; drained < kLcMaxDrainBytes && (got = ReceiveSocketData(socket, scratch, sizeof(scratch), false)) > 0;) {
    drained += static_cast<uint32_t>(got);
  }
  EndSession();
  return written;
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
