// OrvStandardWindowLogNotifier.cpp — the log-alert indicator, its threshold menu, and log lines sent to the cue server's log.
#include "windows/standard/OrvStandardWindow.h"

#include "db/OrvLogEntry.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "windows/standard/BlinkyStatusBarWidget.h"

#include <arpa/inet.h>

namespace msgkit {

namespace {

constexpr uint32_t kLogWindowType = MakeTypeCode("ovw1");
constexpr int32_t kNothingToReport = 4;
constexpr int32_t kLowestAlertLevel = 3;  // warnings

// The source id of a log entry written by the machine at dotted IPv4 `host`; none when
// the text is no such address.
int32_t LogSourceOfHost(const String& host) {
  in_addr address{};
  if (inet_pton(AF_INET, host.Cstr(), &address) != 1) return OrvLogEntry::kNoSource;
  return static_cast<int32_t>(ntohl(address.s_addr));
}

}  // namespace

void OrvStandardWindow::LogLineReceived(qint64 when, int level, const QString& text) {
  ReceiveLogLine(when, level, text.toUtf8().constData());
}

void OrvStandardWindow::ReceiveLogLine(int64_t, int32_t level, const char* line) {
  lastLogLevel_ = level;
  lastLogText_ = QString::fromUtf8(line);
  if (!automationConnected_) return;
  // Levels outside a byte are no log levels; they go in as informational lines.
  const uint8_t severity = level >= 0 && level <= 255 ? static_cast<uint8_t>(level) : OrvLogEntry::kDefaultSeverity;
  const OrvLogEntry entry(severity, String(line), LogSourceOfHost(clientHostText_));
  MessageRef archive = GetMessageFromPool();
  if (!archive || entry.SaveToMessage(*archive) != 0) return;
  (void)automationChain_.SetNodeData(String("log/"), archive, kSetNodeDataFlagInsert, nullptr, nullptr);
}

void OrvStandardWindow::LogNotifierNodeUpdated(const MessageRef& data) {
  int8_t level = kNothingToReport;
  String text;
  if (data) {
    (void)data->ReadInt8("le_sev", level);  // none: nothing to report
    (void)data->ReadString("o_name", text);
  }
  latestLogLevel_ = level;
  logAlert_->SetCustomToolTip(text.Length() > 0 ? QString::fromUtf8(text.Cstr()) : QString());
  UpdateLogNotifier();
}

void OrvStandardWindow::UpdateLogNotifier() {
  logAlert_->SetBlinking(IsLogAlertBlinking(logNotifierThreshold_, latestLogLevel_));
  logAlert_->SetColor(GetLogSeverityColor(latestLogLevel_, false));
}

void OrvStandardWindow::ClearLogNotifier() {
  if (latestLogLevel_ > kLowestAlertLevel) return;
  latestLogLevel_ = kNothingToReport;
  logAlert_->SetCustomToolTip(QString());
  UpdateLogNotifier();
  // Only this machine's entry: the other machines' alerts stay until they are seen there.
  if (clientHostText_.Length() == 0) return;
  IAutomationUpdateGateway* gateway = &automationChain_;
  if (!automationConnected_) gateway = GetDefaultAutomationUpdateGateway();
  (void)gateway->SetNodeData(String("logi/") + clientHostText_, MessageRef(), 0, nullptr, nullptr);
}

void OrvStandardWindow::RespondToLogButtonPress(bool rightButton) {
  if (!rightButton) {
    ClearLogNotifier();
    ShowOrCreateWindowType(static_cast<int>(kLogWindowType));
    return;
  }
  auto* menu = new OrvPopupMenu(true, this);
  menu->setObjectName("LogNotifierThresholdMenu");
  const char* const kItems[] = {QT_TR_NOOP("Never Blink"), QT_TR_NOOP("Blink on Critical Error"),
                                QT_TR_NOOP("Blink on Error"), QT_TR_NOOP("Blink on Warning")};
  for (int id = 0; id < 4; id++) menu->AddItem(tr(kItems[id]), id, true, id == logNotifierThreshold_);
  connect(menu, &OrvPopupMenu::PopupMenuResult, this, &OrvStandardWindow::LogNotifierPopupMenuItemChosen);
  // A dismissed menu answers nothing and would stay a child of the window until it closes.
  connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
  menu->Go(0, 0);
}

void OrvStandardWindow::LogNotifierPopupMenuItemChosen(int, int, int chosenId) {
  if (chosenId < 0 || chosenId == logNotifierThreshold_) return;
  logNotifierThreshold_ = chosenId;
  UpdateLogNotifier();
  (void)SaveGlobalPreferencesToRegistry(true);
}

}  // namespace msgkit
