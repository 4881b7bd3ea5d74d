// ZebConfigWindowHardware.cpp — taking the configuration the frames report themselves.
#include "windows/config/BCFFDialog.h"
#include "windows/config/QueryHardwareDialog.h"
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "windows/frame/ZebFrameListItem.h"

#include <QRect>

#include <map>

namespace msgkit {

namespace {

constexpr uint32_t kHardwareReportWhat = MakeTypeCode("Cre{");

// A frame entry holding one slot per reported card; an empty entry without a report.
MessageRef MakeReportedFrame(const MessageRef& report) {
  MessageRef frame = GetMessageFromPool();
  if (!frame || !report) return frame;
  const MessageRef state = GetMessageFromPool();
  if (!state) return MessageRef();
  MessageRef card;
  for (uint32_t i = 0; report->ReadMessage("card", i, card) == 0; ++i) {
    const MessageRef slot = GetMessageFromPool();
    if (!slot || slot->AppendMessage("card", card) != 0 || state->AppendMessage("slot", slot) != 0) return MessageRef();
  }
  if (frame->AppendBool("enabled", true) != 0 || frame->AppendMessage("state", state) != 0) return MessageRef();
  return frame;
}

}  // namespace

void ZebConfigWindow::QueryHardware() {
  if (queryDialog_ == nullptr) {
    queryDialog_ = new QueryHardwareDialog(&GetAutomationGateway(), this, Qt::Dialog);
    connect(queryDialog_, &QueryHardwareDialog::UseConfig, this, &ZebConfigWindow::AdoptHardwareConfig);
  }
  queryDialog_->show();
  queryDialog_->raise();
}

int ZebConfigWindow::AdoptHardwareConfig() {
  if (queryDialog_ == nullptr) return -1;
  queryDialog_->hide();
  RestoreConfig(Message(), false);
  const MessageRef config = GetMessageFromPool();
  if (!config) return -1;
  const std::map<uint8_t, MessageRef>& reports = queryDialog_->GetFrameReports();
  for (int32_t i = 0; i < static_cast<int32_t>(items_.size()); ++i) {
    const auto it = i <= 0xFF ? reports.find(static_cast<uint8_t>(i)) : reports.end();
    const MessageRef frame = MakeReportedFrame(it != reports.end() ? it->second : MessageRef());
    if (!frame || config->AppendMessage("frame", frame) != 0) return -1;
  }
  RestoreConfig(*config, false);
  RenumberAllChannelsByType();
  return -1;
}

void ZebConfigWindow::ShowBCFF() {
  if (bcffDialog_ == nullptr) bcffDialog_ = new BCFFDialog(&GetAutomationGateway(), this, Qt::Dialog);
  QRect frame(QPoint(), bcffDialog_->sizeHint());
  frame.moveCenter(mapToGlobal(rect().center()));
  bcffDialog_->move(frame.topLeft());
  bcffDialog_->show();
  bcffDialog_->raise();
}

void ZebConfigWindow::MessageReceivedFromAutomation(const MessageRef& message) {
  if (message && message->what == kHardwareReportWhat) {
    if (queryDialog_ != nullptr) queryDialog_->HandleFrameReport(message);
    return;
  }
  OrvStandardWindow::MessageReceivedFromAutomation(message);
}

}  // namespace msgkit
