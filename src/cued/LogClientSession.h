// LogClientSession.h — the HTML log page: every connection to the HTTP port gets the project log and is closed.
#pragma once

#include "cued/CueSession.h"
#include "db/OrvLogEntry.h"
#include "msgkit/reflector/DataNode.h"
#include "msgkit/reflector/ReflectSessionFactory.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Bytes of request a log client may send before the page goes out; the request is
/// never looked at, so more is only read and thrown away.
constexpr uint32_t kMaxLogClientRequestBytes = 8192;
/// How long a log client may keep its connection open after the page is out.
constexpr uint64_t kLogClientLingerMicros = 2'000'000;

/// Entries a log page shows at most, newest first, and the bytes their lines may take;
/// a line after them counts the older entries left out.
constexpr uint32_t kLogPageMaxEntries = 1000;
constexpr uint32_t kLogPageMaxEntryBytes = 512 * 1024;

/// The HTML text of the project log held by `logNode` (entries newest first; null: no
/// entries): header line stamped with `generatedAtMicros` (wall clock, UTC), one line
/// per entry that restores (within the limits above), then the closing tags. Entry
/// texts, comments and keywords are escaped for HTML. Empty on out of memory.
[[nodiscard]] String BuildLogPageHtml(const DataNode* logNode, uint64_t generatedAtMicros);
/// The entry lines of that page alone.
[[nodiscard]] String BuildLogPageEntries(const DataNode* logNode);
/// One entry's line of the page (with its CR LF).
[[nodiscard]] String FormatLogPageEntry(const OrvLogEntry& entry);
/// `text` with &, <, >, " and ' replaced by their HTML entities.
[[nodiscard]] String EscapeHtml(const String& text);

/// Answers one HTTP connection at once with the project log as an HTML page
/// ("HTTP/1.0 200  OK", content-length of the HTML, then a CR LF it does not count) and
/// closes the connection when the page is written. What the client sends is read and
/// ignored. No project log: closed without a reply. The entry lines are built once per
/// state of the log and shared by every connection of the loop thread, and each
/// connection writes them in chunks as its peer takes them, so a crowd of clients costs
/// neither a page build nor a page copy each. Counted; loop thread only.
class LogClientSession : public CueSession {
 public:
  LogClientSession() = default;

  [[nodiscard]] const char* TypeName() const override { return "Log Client"; }
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void MessageReceivedFromGateway(const MessageRef&, void*) override {}
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef&, void*) override {}
  /// Writes; once everything is out, shuts the sending side and waits (at most
  /// `kLogClientLingerMicros`) for the client to close, reading away what it sends:
  /// closing with its request unread would reset the connection under the page.
  [[nodiscard]] int32_t WriteToGateway(uint32_t maxBytes) override;
  [[nodiscard]] uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;
  [[nodiscard]] bool HasPendingOutput() const override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override;

  /// Queues the page for the log held by `logNode` (null: an empty log); a second page
  /// for the same connection is ignored. -1 on out of memory.
  [[nodiscard]] int32_t WriteLogPage(const DataNode* logNode);

 private:
  [[nodiscard]] int32_t WritePageBytes(uint32_t maxBytes);

  String head_;          // HTTP header and the page's opening HTML
  ByteBufferRef lines_;  // the shared entry lines
  uint64_t sent_ = 0;    // bytes of head, lines and tail written
  bool hasPage_ = false;
  uint64_t lingerUntilMicros_ = 0;  // run time; 0 while the page is still going out
};

/// Makes a `LogClientSession` for every connection the allowed-client rule admits
/// (CuePeerAdmission.h). Null (logged) when memory runs out. Loop thread only.
class LogClientSessionFactory : public ReflectSessionFactory {
 public:
  explicit LogClientSessionFactory(const String& sharedMemoryKey) : sharedMemoryKey_(sharedMemoryKey) {}
  [[nodiscard]] AbstractReflectSession* CreateSession(const String& clientAddressText) override;
  [[nodiscard]] bool IsClientAllowed(uint32_t ip) const override;

 private:
  String sharedMemoryKey_;
};

}  // namespace msgkit
