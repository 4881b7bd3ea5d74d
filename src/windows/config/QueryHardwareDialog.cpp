// QueryHardwareDialog.cpp — the frames' hardware reports, collected while the dialog is shown.
#include "windows/config/QueryHardwareDialog.h"

#include "msgkit/util/TypeCodes.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace msgkit {

namespace {

// Inclusive bound: a report for frame 31 is kept and listed as 32, while 32 is dropped.
constexpr int8_t kMaxReportedFrame = 31;
// Room beside the title for the window manager's icon and buttons.
constexpr int kTitleBarAllowancePixels = 120;

}  // namespace

QueryHardwareDialog::QueryHardwareDialog(IAutomationUpdateGateway* gateway, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      IAutomationSubscriber(gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway()) {
  setWindowTitle(tr("Query Zeb-9 Hardware Configuration"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(5, 5, 5, 5);
  box->setSpacing(3);

  auto* listRow = new QHBoxLayout();
  listRow->setContentsMargins(0, 0, 0, 0);
  listRow->setSpacing(8);
  listRow->addWidget(new QLabel(tr("Discovered Frames:"), this));
  frameList_ = new QLabel(this);
  listRow->addWidget(frameList_, 1);
  box->addLayout(listRow);

  auto* buttonRow = new QHBoxLayout();
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(8);
  useButton_ = new QPushButton(tr("Use Hardware Config"), this);
  cancelButton_ = new QPushButton(tr("Cancel"), this);
  buttonRow->addWidget(useButton_);
  buttonRow->addWidget(cancelButton_);
  box->addLayout(buttonRow);

  // The buttons alone make the dialog narrower than its title, which the title bar then cuts.
  setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarAllowancePixels);

  // Signal to signal: the click is passed on as UseConfig and the dialog stays open. Cancel only
  // hides the widget; hideEvent then stops the query.
  connect(useButton_, &QPushButton::clicked, this, &QueryHardwareDialog::UseConfig);
  connect(cancelButton_, &QPushButton::clicked, this, &QWidget::hide);
}

QueryHardwareDialog::~QueryHardwareDialog() = default;

// Best effort: without a gateway or a pooled message nothing is sent, and a failed send is
// discarded, so callers get no sign of it.
void QueryHardwareDialog::SendCommand(uint32_t code) {
  IAutomationUpdateGateway* gateway = GetGateway();
  if (gateway == nullptr) return;
  const MessageRef command = GetMessageFromPool(code);
  if (command) (void)gateway->SendMessageToServer(command, this);
}

void QueryHardwareDialog::StartQuery() {
  // Stopping first puts "Cue_" ahead of "Cue^" even when no query was running. The map is emptied
  // before the request goes out, so no new report can be lost to the clearing.
  StopQuery();
  reports_.clear();
  UpdateFrameList();
  SendCommand(MakeTypeCode("Cue^"));
}

void QueryHardwareDialog::StopQuery() {
  SendCommand(MakeTypeCode("Cue_"));
  UpdateFrameList();
}

void QueryHardwareDialog::HandleFrameReport(const MessageRef& report) {
  int8_t frame = -1;
  if (!report || report->ReadInt8("frame", frame) != 0) return;
  // Checked while still signed: cast to uint8_t, -1 would become key 255.
  if (frame < 0 || frame > kMaxReportedFrame) return;
  reports_[static_cast<uint8_t>(frame)] = report;
  // While hidden, a report is stored but the label is left alone.
  if (!isHidden()) UpdateFrameList();
}

void QueryHardwareDialog::UpdateFrameList() {
  QString text;
  // The map iterates in key order, which gives the ascending list: keys 0 and 4 read "1, 5".
  for (const auto& [frame, report] : reports_) {
    if (!text.isEmpty()) text += QStringLiteral(", ");
    text += QString::number(static_cast<unsigned>(frame) + 1);
  }
  frameList_->setText(text);
}

void QueryHardwareDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, such as restoring a minimised window.
  // Restarting on those would throw away the reports already collected.
  if (!event->spontaneous()) StartQuery();
}

void QueryHardwareDialog::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) StopQuery();
}

}  // namespace msgkit
