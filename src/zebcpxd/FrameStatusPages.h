// FrameStatusPages.h — the file web server's pages that talk to the frame link hub: status, small status, send sysex, alerts.
#pragma once

#include <cstdint>

namespace msgkit {

class WebConnection;

/// How long a page waits for the hub to accept its connection.
constexpr uint64_t kFrameLinkConnectMicros = 5'000'000;
/// How long the status pages collect replies.
constexpr uint64_t kStatusWindowMicros = 5'000'000;
/// The longest message collected from the link.
constexpr uint32_t kMaxLinkMessageBytes = 1024;

/// Collects link bytes into messages: F0 starts one, F7 ends it (not stored), and a
/// message ends by itself at 1024 bytes.
class LinkMessageCollector {
 public:
  /// Takes one byte; true when it completed a message, then in `Bytes()`/`Count()`.
  bool Take(uint8_t b);
  [[nodiscard]] const uint8_t* Bytes() const { return bytes_; }
  [[nodiscard]] uint32_t Count() const { return count_; }

 private:
  uint8_t bytes_[kMaxLinkMessageBytes] = {};
  uint32_t count_ = 0;
  bool inMessage_ = false;
};

/// Writes the report of one status reply (`message`, collected without F0 and F7) on the
/// status page (`small` false) or the small page, when it is a status reply whose frame
/// is among `*wanted`; that frame's bit is then cleared. True when it was written.
bool WriteStatusReport(WebConnection& browser, const uint8_t* message, uint32_t count, bool small, uint32_t* wanted);

/// Writes the alert line of `message` when it is an alert of a frame among `wanted`;
/// the alert text is escaped. True when it was written.
bool WriteAlertLine(WebConnection& browser, const uint8_t* message, uint32_t count, uint32_t wanted);

/// The pages. Each writes its headers and body after the server's status line; the
/// link is TCP to 127.0.0.1:`linkPort`.
void ServeStatusPage(WebConnection& browser, const char* target, uint16_t linkPort, bool small);
void ServeAlertsPage(WebConnection& browser, const char* target, uint16_t linkPort);
/// Sends the sysex typed in `sysexText` (see `ParseSysexText`) and echoes it; null
/// writes the no-sysex error instead.
void ServeSendSysexPage(WebConnection& browser, const char* sysexText, uint16_t linkPort);

}  // namespace msgkit
