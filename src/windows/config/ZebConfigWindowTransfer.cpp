// ZebConfigWindowTransfer.cpp — sending the configuration to the frames, keeping it in step
// with the cue server's copy ("default/config") and putting it into a project being saved.
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageBox.h"
#include "windows/frame/ZebAmbraMigration.h"
#include "windows/frame/ZebConfigProjectSave.h"
#include "windows/frame/ZebConfigValidation.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace msgkit {

namespace {

constexpr const char* kTransferNodePath = "default/config";
constexpr const char* kTransferRetrieveTag = "RetrieveConfig";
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


int32_t ZebConfigWindow::ValidateConfiguration() {
  const QString problems = CollectConfigurationProblems(*this, GetPages());
  if (problems.isEmpty()) return 0;
  QMessageBox box(this);
  SetUpTransferQuestion(box, tr("Mixer Configuration Window Warning"), MakeConfigurationWarningText(problems),
                        tr("Use this Configuration Anyway"), tr("Cancel"));
  return RunModalBox(box) == QMessageBox::Ok ? 0 : -1;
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
  lastSentConfig_ = config;
  UnsetContentsChanged();
  return 0;
}

void ZebConfigWindow::SetConfigSubscribed(bool subscribed) {
  if (subscribed == configSubscribed_) return;
  configSubscribed_ = subscribed;
  CompleteAutomationUpdateGateway& gateway = GetAutomationGateway();
  // The gateway keeps the subscription across reconnections, so a refusal while
  // disconnected is no failure: the subscription goes out once the link is up.
  if (subscribed) {
    (void)gateway.SubscribeToNodes(String(kTransferNodePath), ConstQueryFilterRef(), this, false);
  } else {
    (void)gateway.UnsubscribeFromNodes(String(kTransferNodePath), ConstQueryFilterRef(), this);
  }
}

void ZebConfigWindow::NodeDataUpdated(const String& path, const MessageRef& data) {
  if (!data || !(path == kTransferNodePath)) return;
  retrievePending_ = false;
  MessageRef incoming = DecompressMessage(data);
  if (!incoming) {
    (void)WriteLogLine(kLogError, "The cue server's mixer configuration (%s) could not be expanded; ignored\n", kTransferNodePath);
    return;
  }
  if (lastSentConfig_) {
    // The echo of this window's own send: what the pages showed then, so nothing to ask
    // or adopt, even when they have changed since.
    const bool ownEcho = *lastSentConfig_ == *incoming;
    lastSentConfig_ = MessageRef();
    if (ownEcho) return;
  }
  Message current;
  if (SaveConfig(current, nullptr) != 0 || current == *incoming) return;
  if (ConfirmDiscardLocalChanges(
          tr("Another user has changed the mixer configuration.\nDo you want to edit the updated version?"),
          tr("Yes, Change to New Configuration"), tr("No, Keep the Local Configuration"), incoming) != 0) {
    return;
  }
  (void)ConvertOldStyleAmbraPlugins(*incoming);  // each card without a target is logged
  RestoreConfig(*incoming, true);
}

void ZebConfigWindow::RetrieveFromServer() {
  if (ConfirmDiscardLocalChanges(tr("If I retrieve the frame's config, you will\nlose your local changes.  Is that okay?"),
                                 tr("Yes, do it"), tr("Cancel"), MessageRef()) != 0) {
    return;
  }
  UnsetContentsChanged();
  // Subscribing anew makes the cue server send the node again; the ping's echo comes after it.
  SetConfigSubscribed(false);
  SetConfigSubscribed(true);
  if (GetAutomationGateway().PingServer(String(kTransferRetrieveTag), this) != 0) {
    LogAndShowMessageBox(this, tr("Retrieve Configuration Error"),
                         tr("Couldn't ask for the mixer configuration: %1 is not connected.")
                             .arg(DescribeConnection(kTransferAutomationConnection)),
                         kLogError);
    return;
  }
  retrievePending_ = true;
}

void ZebConfigWindow::PingReplyReceived(const String& tag) {
  if (!retrievePending_ || !(tag == kTransferRetrieveTag)) return;
  retrievePending_ = false;
  ShowMessageBoxNonModal(tr("Retrieve Configuration Error"),
                         tr("The server isn't holding any Mixer Configuration at this time."),
                         QMessageBox::Information, this);
}

int32_t ZebConfigWindow::PrepareProjectForSave(const MessageRef& projectData) {
  if (!projectData) return 0;
  Message current;
  // Without a displayed configuration the project keeps what the cue server gave it.
  if (SaveConfig(current, nullptr) != 0) return 0;
  const auto ask = [this] {
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(tr("Save Project Warning"));
    box.setText(tr("The Mixer Configuration in the Kalvex hardware is different from the\none being displayed in "
                   "this window!  Which Configuration should be saved with the project?"));
    box.setStandardButtons(QMessageBox::Retry | QMessageBox::Ok | QMessageBox::Cancel);
    box.button(QMessageBox::Retry)->setText(tr("Save the Kalvex's version"));
    box.button(QMessageBox::Ok)->setText(tr("Save the displayed version"));
    box.setEscapeButton(QMessageBox::Cancel);
    switch (RunModalBox(box)) {
      case QMessageBox::Ok:
        return ZebProjectConfigChoice::kSaveDisplayed;
      case QMessageBox::Retry:
        return ZebProjectConfigChoice::kSaveStored;
      default:
        return ZebProjectConfigChoice::kCancel;
    }
  };
  bool displayedSaved = false;
  if (PrepareProjectConfig(*projectData, current, ask, displayedSaved) != 0) return -1;
  if (displayedSaved) UnsetContentsChanged();
  return 0;
}

}  // namespace msgkit
