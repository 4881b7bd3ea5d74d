// BCFFDialog.cpp — the frame's power-up instructions, read from and written to "bootscript".
#include "windows/config/BCFFDialog.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace msgkit {

namespace {

constexpr const char* kBootScriptPath = "bootscript";
constexpr int32_t kBootDefaultDelay = 30;
// The start box's items in order, with the "action" each stores.
constexpr int32_t kBootActions[] = {0, 2, 1};
constexpr int32_t kBootNoAutoStart = 1;

int BootItemOfAction(int32_t action) {
  for (int item = 0; item < 3; ++item) {
    if (kBootActions[item] == action) return item;
  }
  return 2;
}

// Negative shows "(None)".
void ShowBootNumber(OrvLineEdit* field, int64_t value) {
  field->setText(value < 0 ? QStringLiteral("(None)") : QString::number(value));
}

// -1 for an empty or bracketed text; otherwise the leading decimal number (0 without one).
int64_t ReadBootNumber(const OrvLineEdit* field) {
  const QByteArray text = field->text().trimmed().toUtf8();
  if (text.isEmpty() || text.startsWith('(')) return -1;
  return std::strtol(text.constData(), nullptr, 10);
}

int32_t ClampBootLong(int64_t value) {
  return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, value)));
}

}  // namespace

BCFFDialog::BCFFDialog(IAutomationUpdateGateway* gateway, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      IAutomationSubscriber(gateway != nullptr ? gateway : GetDefaultAutomationUpdateGateway()) {
  setWindowTitle(tr("Zeb-9 Auto Start"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(5, 5, 5, 5);
  box->setSpacing(3);
  auto line = [this, box](const QString& label, QWidget* control) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (!label.isEmpty()) layout->addWidget(new QLabel(label, row));
    control->setParent(row);
    layout->addWidget(control);
    box->addWidget(row);
    return layout;
  };

  startBox_ = new OrvComboBox(this);
  startBox_->addItem(tr("Auto Start Project in Flash"));
  startBox_->addItem(tr("Special Auto Start - No CPX"));
  startBox_->addItem(tr("Do Not Auto Start"));
  line(tr("On Power Up:"), startBox_);
  delayField_ = new OrvLineEdit(this);
  delayField_->setText(QString::number(kBootDefaultDelay));
  line(tr("Startup Delay (seconds):"), delayField_);
  cueField_ = new OrvLineEdit(this);
  line(tr("Recall Cue ID on Startup:"), cueField_);
  cueListField_ = new OrvLineEdit(this);
  QHBoxLayout* cueListRow = line(tr("Set Cue List ID on Startup:"), cueListField_);
  autoStartBox_ = new QCheckBox(tr("AutoStart"), cueListField_->parentWidget());
  cueListRow->addWidget(autoStartBox_);
  messageField_ = new OrvLineEdit(this);
  messageField_->setText(tr("Zeb-9 BOOT SCRIPT COMPLETED"));
  line(tr("Completion Message:"), messageField_);
  box->addStretch(1);

  auto* buttons = new QWidget(this);
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(8);
  saveButton_ = new QPushButton(tr("Save Settings"), buttons);
  cancelButton_ = new QPushButton(tr("Cancel"), buttons);
  buttonRow->addWidget(saveButton_);
  buttonRow->addWidget(cancelButton_);
  box->addWidget(buttons);

  connect(startBox_, qOverload<int>(&QComboBox::activated), this, &BCFFDialog::UpdateGUI);
  for (OrvLineEdit* field : {delayField_, cueField_, cueListField_}) {
    connect(field, &OrvLineEdit::TextUpdated, this, &BCFFDialog::UpdateGUI);
  }
  connect(saveButton_, &QPushButton::clicked, this, &BCFFDialog::SendBCFF);
  connect(cancelButton_, &QPushButton::clicked, this, &QWidget::hide);

  if (IAutomationUpdateGateway* target = GetGateway()) {
    (void)target->SubscribeToNodes(kBootScriptPath, ConstQueryFilterRef(), this, false);
  }
  UpdateGUI();
}

BCFFDialog::~BCFFDialog() = default;

int32_t BCFFDialog::GetAction() const {
  const int item = startBox_->currentIndex();
  return item >= 0 && item < 3 ? kBootActions[item] : kBootNoAutoStart;
}

void BCFFDialog::NodeDataUpdated(const String& path, const MessageRef& data) {
  if (!data || path != kBootScriptPath) return;
  int32_t action = 0;
  (void)data->ReadInt32("action", action);
  startBox_->setCurrentIndex(BootItemOfAction(action));
  int32_t delay = kBootDefaultDelay;
  (void)data->ReadInt32("startupdelay", delay);
  ShowBootNumber(delayField_, std::max(delay, 0));
  int32_t cue = -1;
  (void)data->ReadInt32("startupcue", cue);
  ShowBootNumber(cueField_, std::max(cue, -1));
  int32_t cueList = -1;
  (void)data->ReadInt32("startupcuelist", cueList);
  ShowBootNumber(cueListField_, std::max(cueList, -1));
  bool autoStart = false;
  (void)data->ReadBool("autostartcuelist", autoStart);
  autoStartBox_->setChecked(autoStart);
  String message;
  (void)data->ReadString("completionmessage", message);
  messageField_->setText(QString::fromUtf8(message.Cstr(), static_cast<qsizetype>(message.Length())));
  UpdateGUI();
}

void BCFFDialog::UpdateGUI() {
  const int64_t delay = ReadBootNumber(delayField_);
  ShowBootNumber(delayField_, delay > 0 ? delay : 0);
  ShowBootNumber(cueField_, ReadBootNumber(cueField_));
  const int64_t cueList = ReadBootNumber(cueListField_);
  ShowBootNumber(cueListField_, cueList);

  const bool starts = GetAction() != kBootNoAutoStart;
  for (OrvLineEdit* field : {delayField_, cueField_, cueListField_, messageField_}) field->setEnabled(starts);
  autoStartBox_->setEnabled(starts && cueList >= 0);
  IAutomationUpdateGateway* gateway = GetGateway();
  saveButton_->setEnabled(gateway != nullptr && gateway->IsConnected());
}

void BCFFDialog::SendBCFF() {
  IAutomationUpdateGateway* gateway = GetGateway();
  if (gateway == nullptr) return;
  const int32_t action = GetAction();
  const MessageRef node = GetMessageFromPool();
  const bool built = node && node->AppendInt32("action", action) == 0 &&
                     node->AppendInt32("startupdelay", ClampBootLong(ReadBootNumber(delayField_))) == 0 &&
                     node->AppendInt32("startupcue", ClampBootLong(ReadBootNumber(cueField_))) == 0 &&
                     node->AppendInt32("startupcuelist", ClampBootLong(ReadBootNumber(cueListField_))) == 0 &&
                     node->AppendBool("autostartcuelist", autoStartBox_->isChecked()) == 0 &&
                     node->AppendString("completionmessage", messageField_->text().toUtf8().constData()) == 0;
  if (built && gateway->SetNodeData(kBootScriptPath, node, 0, nullptr, nullptr) == 0) {
    (void)WriteLogLine(kLogWarning, "%s %s\n", tr("Set boot instructions to").toUtf8().constData(),
                       startBox_->currentText().toUtf8().constData());
  }
  const uint32_t command = action == 0 ? MakeTypeCode("Cue]") : action == 2 ? MakeTypeCode("Cueg") : 0;
  if (command != 0) {
    const MessageRef message = GetMessageFromPool(command);
    if (message) (void)gateway->SendMessageToServer(message, this);
  }
}

}  // namespace msgkit
