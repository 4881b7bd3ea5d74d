// FrameStatusPages.cpp — the file web server's pages that talk to the frame link hub: status, small status, send sysex, alerts.
#include "zebcpxd/FrameStatusPages.h"

#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "platform/MonotonicClock.h"
#include "platform/UniqueDescriptor.h"
#include "zebcpxd/WebConnection.h"
#include "zebcpxd/WebPageText.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kLoopbackAddress = 0x7F000001;
// Link command 0 (declare the client type) to every device, client type 1.
constexpr uint8_t kRegistration[] = {0x1F, 0x7E, 0x30, 0x3F, 0x00, 0x01, 0x00, 0x00};
// System class, every device, command 33: the status request.
constexpr uint8_t kStatusRequest[] = {0x1F, 0x7E, 0x00, 0x3F, 0x21};
constexpr uint8_t kReplyHead[] = {0x1F, 0x7E, 0x00, 0x3E};
constexpr uint8_t kStatusReplyCommand = 0x21;
constexpr uint8_t kAlertCommand = 0x01;
constexpr const char* kNoLinkText = "<i>Error, couldn't connect to zebtcpcomd!</i>";

bool IsReply(const uint8_t* message, uint32_t count, uint32_t minCount, uint8_t command) {
  return count >= minCount && memcmp(message, kReplyHead, sizeof(kReplyHead)) == 0 && message[5] == command;
}

uint64_t NowMicros() { return platform::MonotonicMicros(); }

// Sends F0, the bytes, their checksum and F7; with an echo connection also writes them
// there as "F0,XX,...,CK,F7".
int32_t SendFrameSysex(int link, const uint8_t* bytes, uint32_t count, WebConnection* echoTo) {
  uint8_t framed[kMaxPageSysexBytes + 3];
  framed[0] = 0xF0;
  memcpy(framed + 1, bytes, count);
  framed[count + 1] = FrameSysexChecksum(bytes, count);
  framed[count + 2] = 0xF7;
  WebConnection linkWriter(link);
  const int32_t result = linkWriter.Write(framed, count + 3);
  if (echoTo != nullptr) {
    (void)echoTo->WriteText("F0,");
    for (uint32_t i = 0; i <= count; ++i) (void)echoTo->Printf("%02X,", framed[i + 1]);
    (void)echoTo->WriteText("F7");
  }
  return result;
}

int ConnectLink(uint16_t linkPort) {
  return ConnectToAddress(kLoopbackAddress, linkPort, nullptr, nullptr, false, kFrameLinkConnectMicros);
}

}  // namespace

bool LinkMessageCollector::Take(uint8_t b) {
  if (b == 0xF0) {
    inMessage_ = true;
    count_ = 0;
    return false;
  }
  if (!inMessage_) return false;
  if (b == 0xF7) {
    inMessage_ = false;
    return true;
  }
  bytes_[count_++] = b;
  if (count_ < kMaxLinkMessageBytes) return false;
  inMessage_ = false;
  return true;
}

bool WriteStatusReport(WebConnection& browser, const uint8_t* message, uint32_t count, bool small, uint32_t* wanted) {
  if (!IsReply(message, count, 6, kStatusReplyCommand)) return false;
  const uint32_t frame = message[4];
  const uint32_t bit = 1u << (frame % 32);
  if ((*wanted & bit) == 0) return false;
  *wanted &= ~bit;
  const bool simulator = frame == kSimulatorFrameIndex;
  if (small) {
    if (simulator) {
      (void)browser.WriteText("<b>zarudoduvo:</b>");
    } else {
      (void)browser.Printf("<b>Frame %i:</b>", int(frame + 1));
    }
  } else if (simulator) {
    (void)browser.WriteText("<pre><hr><b>Data for zarudoduvo:</b><p>");
  } else {
    (void)browser.Printf("<pre><hr><b>Data for Frame %i:</b><p>", int(frame + 1));
  }
  const uint32_t values = (count - 6) / 2;
  for (uint32_t i = 0; i < values; ++i) {
    if (simulator ? (i >= 2 && i < 13) : i == 13) continue;
    if (small && i > 7) break;
    const uint32_t value = uint32_t(message[6 + 2 * i]) | (uint32_t(message[7 + 2 * i]) << 7);
    char text[64];
    FormatStatusValue(i, value, small, text, sizeof(text));
    if (small) {
      (void)browser.Printf(" %s=%s", StatusValueShortName(i), text);
    } else {
      (void)browser.Printf("   %s = %s\r\n", StatusValueName(i), text);
    }
  }
  (void)browser.WriteText(small ? "<br>" : "</pre>\r\n");
  return true;
}

bool WriteAlertLine(WebConnection& browser, const uint8_t* message, uint32_t count, uint32_t wanted) {
  if (!IsReply(message, count, 7, kAlertCommand)) return false;
  const uint32_t frame = message[4];
  if ((wanted & (1u << (frame % 32))) == 0) return false;
  uint32_t length = message[6];
  if (length > count - 7) length = count - 7;  // never past what arrived
  const time_t now = time(nullptr);
  struct tm local {};
  (void)localtime_r(&now, &local);
  (void)browser.Printf("%02i:%02i:%02i Zeb %d ALERT: ", local.tm_hour, local.tm_min, local.tm_sec, int(frame));
  // The text comes from the link, where any local client may write: it must not become markup.
  char text[256];
  memcpy(text, message + 7, length);
  text[length] = '\0';
  String escaped;
  if (AppendHtmlEscaped(&escaped, text) == 0) (void)browser.WriteText(escaped.Cstr());
  (void)browser.WriteText("\r\n");
  return true;
}

void ServeStatusPage(WebConnection& browser, const char* target, uint16_t linkPort, bool small) {
  const uint64_t deadline = NowMicros() + kStatusWindowMicros;
  String escapedTarget;
  (void)AppendHtmlEscaped(&escapedTarget, target);
  (void)browser.Printf(
      "Content-type: text/html\r\n\r\n<head><title>Zeb-9 System Status</title>\r\n"
      "<meta http-equiv=\"Refresh\" content=\"30;%s\">\r\n</head>\r\n<body>\r\n",
      escapedTarget.Cstr());
  uint32_t wanted = ParseWantedFrames(target);
  if (wanted == kAllFramesWanted) {
    (void)browser.WriteText("<i>Getting status of all frames...</i>");
  } else {
    (void)browser.Printf("<i>Getting status of frame%s</i>", FormatFrameList(wanted).Cstr());
  }
  if (small) (void)browser.WriteText("<br>");

  const platform::UniqueDescriptor link(ConnectLink(linkPort));
  if (!link.IsValid()) {
    (void)browser.WriteText(kNoLinkText);
  } else {
    (void)SendFrameSysex(link.Get(), kRegistration, sizeof(kRegistration), nullptr);
    (void)SendFrameSysex(link.Get(), kStatusRequest, sizeof(kStatusRequest), nullptr);
    LinkMessageCollector collector;
    while (wanted != 0 && !browser.Failed()) {
      const uint64_t now = NowMicros();
      if (now >= deadline) break;
      pollfd entry{link.Get(), POLLIN, 0};
      const int ready = poll(&entry, 1, int((deadline - now + 999) / 1000));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      uint8_t chunk[512];
      const ssize_t got = recv(link.Get(), chunk, sizeof(chunk), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        if (collector.Take(chunk[i])) (void)WriteStatusReport(browser, collector.Bytes(), collector.Count(), small, &wanted);
      }
    }
    (void)browser.WriteText(small ? "<i>End of Report</i>" : "<p><hr><i>End of Report</i>");
  }
  (void)browser.WriteText("</body>\r\n");
}

void ServeAlertsPage(WebConnection& browser, const char* target, uint16_t linkPort) {
  (void)browser.WriteText(
      "Content-type: text/html\r\n\r\n<head><title>Zeb-9 System Alerts</title></head>\r\n<body>\r\n");
  const uint32_t wanted = ParseWantedFrames(target);
  if (wanted == kAllFramesWanted) {
    (void)browser.WriteText("<i>Monitoring alerts from all frames...</i>");
  } else {
    (void)browser.Printf("<p><i>Monitoring alerts from frame%s</i>", FormatFrameList(wanted).Cstr());
  }
  (void)browser.WriteText("<hr>");
  const platform::UniqueDescriptor link(ConnectLink(linkPort));
  if (!link.IsValid()) {
    (void)browser.WriteText(kNoLinkText);
    (void)browser.WriteText("</body>\r\n");
    return;
  }
  (void)SendFrameSysex(link.Get(), kRegistration, sizeof(kRegistration), nullptr);
  (void)browser.WriteText("<pre>");
  LinkMessageCollector collector;
  while (wanted != 0 && !browser.Failed()) {
    pollfd entries[2] = {{link.Get(), POLLIN, 0}, {browser.Fd(), POLLIN, 0}};
    const int ready = poll(entries, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    uint8_t chunk[512];
    if (entries[1].revents != 0) {
      const ssize_t got = recv(browser.Fd(), chunk, sizeof(chunk), 0);
      if (got <= 0 && !(got < 0 && errno == EINTR)) break;  // the browser left
    }
    if (entries[0].revents != 0) {
      const ssize_t got = recv(link.Get(), chunk, sizeof(chunk), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        if (collector.Take(chunk[i])) (void)WriteAlertLine(browser, collector.Bytes(), collector.Count(), wanted);
      }
    }
  }
  (void)browser.WriteText("</pre>");
  (void)browser.WriteText("</body>\r\n");
}

void ServeSendSysexPage(WebConnection& browser, const char* sysexText, uint16_t linkPort) {
  (void)browser.WriteText("Content-type: text/html\r\n\r\n<head><title>Zeb-9 Send Sysex</title>\r\n</head>\r\n<body>\r\n");
  if (sysexText == nullptr) {
    (void)browser.WriteText("<i>Error, no sysex specified!</i></body>\r\n");
    return;
  }
  uint8_t bytes[kMaxPageSysexBytes];
  const uint32_t count = ParseSysexText(sysexText, bytes, sizeof(bytes));
  const platform::UniqueDescriptor link(ConnectLink(linkPort));
  if (!link.IsValid()) {
    (void)browser.WriteText(kNoLinkText);
  } else {
    (void)browser.WriteText("<i>Sent Sysex:</i>&nbsp;<b>");
    (void)SendFrameSysex(link.Get(), bytes, count, &browser);
    (void)browser.WriteText("</b>");
  }
  (void)browser.WriteText("</body>\r\n");
}

}  // namespace msgkit
