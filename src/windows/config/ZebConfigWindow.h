// ZebConfigWindow.h — window type 'ovw>': the mixer's frame configuration with its frame list,
// pages, global counts and resources panel.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "windows/config/FirmwareArchive.h"
#endif
#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebConfigGlobals.h"
#include "windows/frame/ZebConfigMessage.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMessageBox;
class QStackedWidget;
class QTimer;

namespace msgkit {

class OrvFileDialog;
class ZebChannelRow;
class ZebConfigDisplay;
class ZebDelaysDialog;
class LoadBalanceDialog;
class ZebFrameListItem;
class ZebLoadPanel;
class QueryHardwareDialog;
class BCFFDialog;

/// The Configuration menu's entries whose work lives elsewhere: each runs the hook set for
/// it, and stays disabled while it has none.
enum class ZebConfigCommand : uint8_t {
  kSendConfig,
  kRetrieveConfig,
  kQueryHardware,
  kLoadBalance,
  kShowDelays,
  kAutoStart,
  kNetworkTest,
  kForceDaemonMigration,
  kCommunicationsFailover,
  kUploadFirmware,
  kUploadHTML,
};
constexpr size_t kNumConfigCommands = 11;

/// Owns the six valid index sets, the 33 frame list lines (frames 1-32, then the system
/// extensions) with their pages, the contents-changed flag and the load refresh. GUI thread only.
class ZebConfigWindow : public OrvStandardWindow, public IZebConfigOwner {
  Q_OBJECT

 public:
  ZebConfigWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~ZebConfigWindow() override;

  [[nodiscard]] uint32_t GetWindowType() const override;
  /// The page base width + 50 by 500, widened to hold the frame list beside a page.
  void GetDefaultSize(QSize& out) const override;
  /// The width a page needs: a controller card's (type 31) with its channel views shown, + 16.
  [[nodiscard]] int GetPageBaseWidth() const { return pageBaseWidth_; }
  /// Adds "zebcw_sr" and "zebcw_sg" (the two panels shown) to the standard state.
  [[nodiscard]] int32_t SaveState(Message& out) const override;
  /// A missing panel key counts as shown.
  [[nodiscard]] int32_t RestoreState(const Message& state, uint32_t& outWindowMode) override;

  [[nodiscard]] ZebIndexSet* GetIndexSet(int32_t kind) override;
  void UpdateDSPLoadEstimates() override;
  void RequestDelayedContentsChangedSet(bool changed) override;
  void ContentsChanged() override;
  [[nodiscard]] QString GetIndexKindName(int32_t kind) const override;
  [[nodiscard]] int32_t GetDSPLoad(int32_t dsp) const override;
  /// Runs the drive setup hook with the frame number (the extensions as 56) and the drive.
  void ShowSetupDriveDialog(int32_t frame, int16_t drive) override;
  void SetDriveSetupHook(std::function<void(int32_t frame, int16_t drive)> hook) { driveSetupHook_ = std::move(hook); }

  /// The whole configuration, with the global counts and every frame entry.
  [[nodiscard]] int32_t SaveConfig(Message& out, Message* sendSide);
  /// Replaces the configuration; the counts only with `restoreGlobals`. The contents-changed
  /// flag reads clear once the events the restore caused have run.
  void RestoreConfig(const Message& config, bool restoreGlobals);

  /// Each DSP ID with the frame index of the page holding its processing card.
  void MapDSPsToFrames(std::map<int32_t, int32_t>& dspToFrame) const;
  /// The input rows and the output rows of every page, in list order.
  void CollectRowsByKind(QList<ZebChannelRow*>& inputs, QList<ZebChannelRow*>& outputs) const;
  /// Every page's execute-on letters, in list order.
  void AppendExecuteOnCodes(String& genes) const;
  /// Gives the rows the DSPs of `genes`; `storeOnly` leaves their widgets as they are.
  void ApplyExecuteOnCodes(const String& genes, bool storeOnly) const;
  [[nodiscard]] bool IsOutputRowDSP(int32_t dsp) const;
  /// True when some row executes on a DSP ID nobody claims.
  [[nodiscard]] bool HasRowsOnMissingDSPs() const;
  /// The high-speed bus channels of every page, primary and other.
  void CountHSBChannels(int32_t& primary, int32_t& other) const;
  /// 0 when every frame's rows run on its own DSPs, up to 1 when each uses every other's.
  [[nodiscard]] float GetInterFrameRatio() const;
  /// Refreshes the resources panel now, rather than from the event loop.
  void UpdateDSPLoadEstimatesAux();
  /// Null until the balancer is first opened.
  [[nodiscard]] LoadBalanceDialog* GetLoadBalanceDialog() const;
  /// Null until the delays are first shown.
  [[nodiscard]] ZebDelaysDialog* GetDelaysDialog() const { return delaysDialog_.get(); }

  /// The pages of the ticked lines, in list order.
  [[nodiscard]] QList<ZebConfigDisplay*> GetPages() const;
  [[nodiscard]] ZebFrameListItem* GetFrameListItem(int32_t index) const;
  [[nodiscard]] QListWidget* GetFrameList() const { return frameList_; }
  [[nodiscard]] QStackedWidget* GetPageStack() const { return pageStack_; }
  [[nodiscard]] ZebLoadPanel* GetLoadPanel() const { return loadPanel_; }
  [[nodiscard]] QFrame* GetResourcesPanel() const { return resourcesPanel_; }
  [[nodiscard]] QFrame* GetGlobalsPanel() const { return globalsPanel_; }
  /// The line edit of a global count.
  [[nodiscard]] QLineEdit* GetGlobalCountField(ZebGlobalCount which) const;
  [[nodiscard]] ZebGlobalCounts GetGlobalCounts() const;
  [[nodiscard]] bool IsContentsChanged() const { return contentsChanged_; }
  [[nodiscard]] QAction* GetShowResourcesAction() const { return showResources_; }
  [[nodiscard]] QAction* GetShowGlobalsAction() const { return showGlobals_; }
  /// Runs once, 100 ms after the first of a burst of card type changes, to refresh the
  /// list texts of the frames that changed.
  [[nodiscard]] QTimer* GetFrameLabelTimer() const { return frameLabelTimer_; }

  /// Runs `hook` when the command's entry is chosen; an empty hook disables the entry.
  void SetCommandHook(ZebConfigCommand command, std::function<void()> hook);
  [[nodiscard]] QAction* GetCommandAction(ZebConfigCommand command) const;
  /// Appends the processing delays table to the report; none: the report ends without it.
  void SetReportDelaysHook(std::function<void(String&)> hook) { reportDelaysHook_ = std::move(hook); }
  [[nodiscard]] QMenu* GetConfigurationMenu() const { return configMenu_; }
  [[nodiscard]] QMenu* GetFrameTemplatesMenu() const { return templatesMenu_; }
  [[nodiscard]] QAction* GetSaveConfigAction() const { return saveConfigAction_; }
  [[nodiscard]] const QString& GetConfigFileName() const { return configFileName_; }
  /// Stores the file name and shows it in the Save entry.
  void SetConfigFileName(const QString& path);

  /// Takes the window's modal questions in place of the operator: gets the box ready to
  /// show and returns the button code chosen (QMessageBox::Ok, ::Cancel, ...). Empty: the
  /// box runs modally.
  using ModalAnswerer = std::function<int(QMessageBox& box)>;
  void SetModalAnswerer(ModalAnswerer answerer) { modalAnswerer_ = std::move(answerer); }
  /// 0 at once without local changes, or when `incoming` equals the displayed configuration;
  /// otherwise asks, `accept` and `reject` captioning the two buttons (reject is the
  /// default). -1 when the operator keeps the local configuration; on accepting the local
  /// changes are forgotten.
  [[nodiscard]] int32_t ConfirmDiscardLocalChanges(const QString& text, const QString& accept,
                                                   const QString& reject, const MessageRef& incoming);

  /// The report: every page's text in list order, a line break, then the delays table.
  virtual void AppendReportText(String& text);

  /// Asks before the unsent changes go; -1 (the window stays) when the operator cancels.
  int Quit() override;

  // Sending to the frames and keeping in step with the cue server's "default/config".
  /// 0 to go on; with problem lines the operator is asked, and declining gives -1.
  [[nodiscard]] int32_t ValidateConfiguration();
  /// Subscribes to (or unsubscribes from) "default/config"; nothing when unchanged.
  void SetConfigSubscribed(bool subscribed);
  [[nodiscard]] bool IsConfigSubscribed() const { return configSubscribed_; }
  [[nodiscard]] bool IsRetrievePending() const { return retrievePending_; }
  /// Another client's "default/config": adopted, after asking when local changes would be lost.
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void PingReplyReceived(const String& tag) override;
  /// Puts the displayed configuration into a project being saved: added when the project
  /// holds none; when the cue server's differs, the operator picks which one is saved, or
  /// cancels the save (-1).
  [[nodiscard]] int32_t PrepareProjectForSave(const MessageRef& projectData) override;
  /// "Cre{" goes to the hardware query dialog while it exists; the rest as usual.
  void MessageReceivedFromAutomation(const MessageRef& message) override;
  /// Null until the first QueryHardware().
  [[nodiscard]] QueryHardwareDialog* GetQueryHardwareDialog() const { return queryDialog_; }
  [[nodiscard]] BCFFDialog* GetBCFFDialog() const { return bcffDialog_; }

  // Firmware images to the frames through the mixer daemon, HTML archives to the cue server.
  /// Sends one firmware image as "ovt6" in a progress operation, asking first when it does
  /// not start with F0 1F: 0 when sent or when the operator declined, -1 when not sent.
  [[nodiscard]] int32_t UploadFirmwareImage(const ByteBufferRef& image, const QString& name);
  /// The limits a firmware archive is checked against before anything in it is inflated.
  void SetFirmwareArchiveLimits(uint32_t maxEntryBytes, uint64_t maxTotalBytes);
  [[nodiscard]] int32_t GetFirmwareOperation() const { return firmwareOperation_; }
  [[nodiscard]] int32_t GetHTMLOperation() const { return htmlOperation_; }
  /// Null until first shown.
  [[nodiscard]] OrvFileDialog* GetFirmwareDialog() const;
  [[nodiscard]] OrvFileDialog* GetHTMLDialog() const;
  void ProgressOperationCompleted(int32_t id, bool completed) override;
  /// Sends the failover command to the frame link daemon of `serverText` ("host[:N]", port
  /// 2980 + 100 x min(N, 100)) without blocking; the outcome is shown in a box.
  void SendFailoverCommand(const String& serverText);

  // Virtual disks the mixer daemon hands over ("ovr7"), saved one at a time.
  /// "ovr7" joins the waiting disks (the oldest is offered first); the rest as usual.
  void MessageReceivedFromMixer(const MessageRef& message) override;
  /// Shows the save requester for the oldest waiting disk; empty: the window's own file dialog.
  void SetVirtualDiskRequesterHook(std::function<void()> hook) { diskRequesterHook_ = std::move(hook); }
  /// Writes a disk to a file; by default SaveVirtualDiskFile.
  using VirtualDiskWriter = std::function<int32_t(const Message& drive, const String& path)>;
  void SetVirtualDiskWriter(VirtualDiskWriter writer) { diskWriter_ = std::move(writer); }
  [[nodiscard]] size_t GetNumWaitingVirtualDisks() const { return waitingDisks_.size(); }

 public Q_SLOTS:
  /// Validates, then sends the servers' side message in "CueP" and sets "default/config";
  /// 0, or -1 when declined, not built or not sent (the flag then stays as it was).
  int SendToFrames();
  /// Asks the cue server for its configuration again; says so when it holds none.
  void RetrieveFromServer();
  /// Makes the hardware query dialog once, then shows and raises it.
  void QueryHardware();
  /// Replaces the configuration with one frame per reported frame, each slot holding a
  /// reported card, then renumbers the channels by type. Always -1.
  int AdoptHardwareConfig();
  /// Makes the auto-start dialog once, centres it on the window and shows and raises it.
  void ShowBCFF();
  /// Warns that uploading firmware silences the system; OK goes on to the file dialog.
  void UploadFirmwareRequester();
  void HandleUploadFirmwareRequesterResult(int answer);
  /// Disables audio processing in the mixer daemon ("ovtL"), then offers the file dialog.
  void ShowFirmwareRequester();
  /// Sends every image of the files in order: plain images, and the ".csf" entries of zip
  /// archives. 0, or -1 with one error box listing each file that failed.
  int UploadFirmware(const QStringList& files);
  void UploadHTMLRequester();
  /// Sends the first file as "Cued" "filedata" to the cue server; 0 when sent or declined.
  int UploadHTML(const QStringList& files);
  /// Asks before the frame link of the server in use fails over to its backup method.
  void ForceCommunicationsFailover();
  void ForceCommunicationsFailoverComplete(int answer);
  /// Offers the address entered last time for moving the server daemons to another card.
  void ForceDaemonMigration();
  /// OK (non-zero): sends the migration command to the entered address; once it is written
  /// the address is remembered and the windows move to it.
  void ForceDaemonMigrationComplete(int answer, const QString& text);
  void ShowSaveVirtualDriveRequester();
  /// Drops the oldest waiting disk and offers the next.
  void CancelSaveQuilDisk();
  /// Saves the oldest waiting disk under the first name (".quilDisk" appended); it is
  /// dropped only when saved, so a failed save is offered again. -1 when nothing was saved.
  int SaveQuilDiskAs(const QStringList& files);
  void UnsetContentsChanged();
  /// Reads the four counts and writes each back clamped.
  void UpdateGlobals();
  void CardTypeChangedInFrame(int32_t frame);

  void OpenConfigRequester();
  /// Opens the first file; -1 (window untouched, the error shown) when it cannot be read
  /// or holds no configuration, or for an empty list.
  int OpenConfig(const QStringList& files);
  /// Reverts to the current file; -1 without one.
  int OpenConfig();
  void SaveConfigAsRequester();
  /// Saves under the first name (".quilMixerConfig" appended); a failure keeps the old name.
  int SaveConfigAs(const QStringList& files);
  /// Saves to the current file, or asks for a name (-1) when there is none.
  int SaveConfig();
  void WriteReportRequester();
  /// Writes the report to the first file (".txt" appended); -1 with the error shown.
  int WriteReport(const QStringList& files);
  /// Applies the template of the sending action to the one selected frame, ticking it first.
  void SetFrameFromTemplate();
  void RenumberAllChannelsByFrame();
  void RenumberAllChannelsByType();
  void UpdateWindowStatus() override;
  /// Makes the real combo boxes of the pages, last first, in slices of at most 50 ms of run
  /// time, each later slice posted to the event loop; nothing once all exist.
  void DoBackgroundComboBoxCreation();
  /// Makes the delays dialog once, recalculates it and shows it.
  void ShowDelaysDialog();
  /// Makes the load balancer once and starts a run.
  void ShowLoadBalanceDialog();

 private:
  void ScheduleBackgroundComboBoxCreation();
  void BuildMenus();
  void BuildConfigurationMenu();
  void UpdateConfigurationMenu();
  void ApplyTemplate(int32_t templateNumber);
  [[nodiscard]] int RunModalBox(QMessageBox& box);
  /// The question of ConfirmDiscardLocalChanges, leaving the contents-changed flag alone.
  [[nodiscard]] int32_t AskToDiscardLocalChanges(const QString& text, const QString& accept, const QString& reject,
                                                 const MessageRef& incoming);
  void BuildCentralWidget();
  /// While busy the wait label stands in for the frames, pages and panels.
  void ShowBusyDisplay(bool busy);
  void SetGlobalCounts(const ZebGlobalCounts& counts);
  void FrameCheckboxChanged(QListWidgetItem* item);
  void FrameSelectionChanged();
  void ShowPage(ZebConfigDisplay* page);
  void SyncListWithItems();
  void UpdateItemText(int32_t index);
  void UpdatePendingFrameLabels();
  void DequeueContentsChanged();
  void RequestDelaysRecalculation();
  [[nodiscard]] std::unique_ptr<ZebConfigDisplay> MakePage(int32_t index);

  // Declared before the lines so that the pages' cards release their indices into live sets.
  std::unique_ptr<ZebIndexSet> indexSets_[kNumIndexKinds];
  std::unique_ptr<ZebDelaysDialog> delaysDialog_;  // a window of its own, no parent
  std::vector<std::unique_ptr<ZebFrameListItem>> items_;
  QListWidget* frameList_ = nullptr;
  QStackedWidget* pageStack_ = nullptr;
  int pageBaseWidth_ = 0;
  int pagedWidth_ = 0;
  QLabel* waitLabel_ = nullptr;
  QWidget* mainContainer_ = nullptr;  // everything but the wait label
  QFrame* resourcesPanel_ = nullptr;
  QFrame* globalsPanel_ = nullptr;
  ZebLoadPanel* loadPanel_ = nullptr;
  QLineEdit* countFields_[4] = {};
  QAction* showResources_ = nullptr;
  QAction* showGlobals_ = nullptr;
  QMenu* configMenu_ = nullptr;
  QMenu* templatesMenu_ = nullptr;
  QAction* saveConfigAction_ = nullptr;
  QAction* commandActions_[kNumConfigCommands] = {};
  std::function<void()> commandHooks_[kNumConfigCommands];
  std::function<void(String&)> reportDelaysHook_;
  std::function<void(int32_t, int16_t)> driveSetupHook_;
  ModalAnswerer modalAnswerer_;
  QString configFileName_;
  QPointer<LoadBalanceDialog> loadBalanceDialog_;
  QPointer<OrvFileDialog> openDialog_;
  QPointer<OrvFileDialog> saveDialog_;
  QPointer<OrvFileDialog> reportDialog_;
  QueryHardwareDialog* queryDialog_ = nullptr;
  BCFFDialog* bcffDialog_ = nullptr;
  QPointer<OrvFileDialog> firmwareDialog_;
  QPointer<OrvFileDialog> htmlDialog_;
  int32_t firmwareOperation_ = -1;
  QString firmwareName_;
  int32_t htmlOperation_ = -1;
  QString htmlName_;
  FirmwareArchiveLimits firmwareLimits_;
  std::deque<MessageRef> waitingDisks_;
  std::function<void()> diskRequesterHook_;
  VirtualDiskWriter diskWriter_;
  QPointer<OrvFileDialog> diskDialog_;
  QTimer* frameLabelTimer_ = nullptr;
  QPointer<ZebConfigDisplay> activePage_;
  std::deque<bool> delayedSets_;
  uint32_t pendingFrameLabels_ = 0;
  int32_t busy_ = 0;
  bool restoreResolves_ = false;
  bool loadUpdatePending_ = false;
  bool comboCreationPending_ = false;
  bool contentsChanged_ = false;
  MessageRef lastSentConfig_;  // until its echo comes back from the cue server
  bool configSubscribed_ = false;
  bool retrievePending_ = false;
};

}  // namespace msgkit
