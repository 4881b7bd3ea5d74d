// ZebConfigWindowTransfer.cpp — sending the configuration to the frames.
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/frame/ZebConfigValidation.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace msgkit {

namespace {

constexpr const char* kTransferNodePath = "default/config";
constexpr uint32_t kTransferPassOnCode = MakeTypeCode("CueP");
constexpr uint32_t kTransferSideCode = MakeTypeCode("ovtD");
// The cue server keeps the configuration compressed; level 6 is its own default.
constexpr int32_t kTransferNodeCompression = 6;
constexpr int32_t kTransferAutomationConnection = 1;

// A warning with an accepting OK and a rejecting Cancel that is also the default, so that
// Return and Escape both keep what the operator has.
void SetUpTransferQuestion(QMessageBox& box, const QString& title, const QString& text, const QString& acceptCaption,
                           const QString& rejectCaption) {
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(title);
  box.setText(text);
  box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  box.button(QMessageBox::Ok)->setText(acceptCaption);
  box.button(QMessageBox::Cancel)->setText(rejectCaption);
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
}

}  // namespace

int ZebConfigWindow::AskQuestion(QMessageBox& box) { return questionAnswerer_ ? questionAnswerer_(box) : box.exec(); }

int32_t ZebConfigWindow::ValidateConfiguration() {
  const QString problems = CollectConfigurationProblems(*this, GetPages());
  if (problems.isEmpty()) return 0;
  QMessageBox box(this);
  SetUpTransferQuestion(box, tr("Mixer Configuration Window Warning"), MakeConfigurationWarningText(problems),
                        tr("Use this Configuration Anyway"), tr("Cancel"));
  return AskQuestion(box) == QMessageBox::Ok ? 0 : -1;
}

int ZebConfigWindow::SendToFrames() {
  if (ValidateConfiguration() != 0) return -1;
  MessageRef side = ObtainMessageFromPool(kTransferSideCode);
  MessageRef passOn = ObtainMessageFromPool(kTransferPassOnCode);
  MessageRef config = ObtainMessageFromPool(0);
  if (!side || !passOn || !config) return -1;  // logged by the pool
  // The pages add their entries for the servers to `side` while they write the configuration.
  if (passOn->AppendMessage("msgs", side) != 0 || SaveConfig(*config, side.GetItem()) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't build the mixer configuration to send\n");
    return -1;
  }
  CompleteAutomationUpdateGateway& gateway = GetAutomationGateway();
  if (gateway.SendMessageToServer(passOn, static_cast<IAutomationSubscriber*>(this)) != 0) {
    LogAndShowMessageBox(this, tr("Send Configuration Error"),
                         tr("Couldn't send the mixer configuration: %1 is not connected.")
                             .arg(DescribeConnection(kTransferAutomationConnection)),
                         kLogError);
    return -1;
  }
  const MessageRef packed = CompressMessage(config, kTransferNodeCompression, true);
  if (!packed || gateway.SetNodeData(String(kTransferNodePath), packed, 0, nullptr, nullptr) != 0) {
    LogAndShowMessageBox(this, tr("Send Configuration Error"),
                         tr("Couldn't store the mixer configuration on %1.")
                             .arg(DescribeConnection(kTransferAutomationConnection)),
                         kLogError);
    return -1;
  }
  UnsetContentsChanged();
  return 0;
}

}  // namespace msgkit
