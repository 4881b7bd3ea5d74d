// ZebConfigWindow.h — window type 'ovw>': the mixer's frame configuration with its frame list,
// pages, global counts and resources panel.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif
#include "windows/frame/IZebConfigOwner.h"
#include "windows/frame/ZebConfigGlobals.h"
#include "windows/frame/ZebConfigMessage.h"
#include "windows/frame/ZebIndexSet.h"
#include "windows/standard/OrvStandardWindow.h"

#include <QList>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QFrame;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QStackedWidget;

namespace msgkit {

class ZebConfigDisplay;
class ZebFrameListItem;
class ZebLoadPanel;

/// Owns the six valid index sets, the 33 frame list lines (frames 1-32, then the system
/// extensions) with their pages, the contents-changed flag and the load refresh. GUI thread only.
class ZebConfigWindow : public OrvStandardWindow, public IZebConfigOwner {
  Q_OBJECT

 public:
  ZebConfigWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent = nullptr);
  ~ZebConfigWindow() override;

  [[nodiscard]] uint32_t GetWindowType() const override;
  /// The page base width + 50 by 500.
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

  /// The whole configuration, with the global counts and every frame entry.
  [[nodiscard]] int32_t SaveConfig(Message& out, Message* sendSide);
  /// Replaces the configuration; the counts only with `restoreGlobals`. The contents-changed
  /// flag reads clear once the events the restore caused have run.
  void RestoreConfig(const Message& config, bool restoreGlobals);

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

  // Sending to the frames and keeping in step with the cue server's "default/config".
  /// Takes the window's modal questions in place of the operator: gets the box ready to
  /// show and returns the button code chosen (QMessageBox::Ok, ::Cancel, ...). Empty: the
  /// box runs modally.
  using ModalAnswerer = std::function<int(QMessageBox& box)>;
  void SetModalAnswerer(ModalAnswerer answerer) { modalAnswerer_ = std::move(answerer); }
  /// 0 to go on; with problem lines the operator is asked, and declining gives -1.
  [[nodiscard]] int32_t ValidateConfiguration();
  /// 0 at once without local changes, or when `incoming` equals the displayed configuration;
  /// otherwise asks, `accept` and `reject` captioning the two buttons (reject is the
  /// default). -1 when the operator keeps the local configuration; on accepting the local
  /// changes are forgotten.
  [[nodiscard]] int32_t ConfirmDiscardLocalChanges(const QString& text, const QString& accept,
                                                   const QString& reject, const MessageRef& incoming);
  /// Subscribes to (or unsubscribes from) "default/config"; nothing when unchanged.
  void SetConfigSubscribed(bool subscribed);
  [[nodiscard]] bool IsConfigSubscribed() const { return configSubscribed_; }
  [[nodiscard]] bool IsRetrievePending() const { return retrievePending_; }
  /// Another client's "default/config": adopted, after asking when local changes would be lost.
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void PingReplyReceived(const String& tag) override;

 public Q_SLOTS:
  /// Validates, then sends the servers' side message in "CueP" and sets "default/config";
  /// 0, or -1 when declined, not built or not sent (the flag then stays as it was).
  int SendToFrames();
  /// Asks the cue server for its configuration again; says so when it holds none.
  void RetrieveFromServer();
  void UnsetContentsChanged();
  /// Reads the four counts and writes each back clamped.
  void UpdateGlobals();
  void CardTypeChangedInFrame(int32_t frame);

 private:
  void BuildMenus();
  void BuildCentralWidget();
  void SetGlobalCounts(const ZebGlobalCounts& counts);
  void FrameCheckboxChanged(QListWidgetItem* item);
  void FrameSelectionChanged();
  void ShowPage(ZebConfigDisplay* page);
  void SyncListWithItems();
  void UpdateItemText(int32_t index);
  void UpdatePendingFrameLabels();
  void UpdateDSPLoadEstimatesAux();
  void DequeueContentsChanged();
  [[nodiscard]] std::unique_ptr<ZebConfigDisplay> MakePage(int32_t index);
  [[nodiscard]] int RunModalBox(QMessageBox& box);

  // Declared before the lines so that the pages' cards release their indices into live sets.
  std::unique_ptr<ZebIndexSet> indexSets_[kNumIndexKinds];
  std::vector<std::unique_ptr<ZebFrameListItem>> items_;
  QListWidget* frameList_ = nullptr;
  QStackedWidget* pageStack_ = nullptr;
  int pageBaseWidth_ = 0;
  QFrame* resourcesPanel_ = nullptr;
  QFrame* globalsPanel_ = nullptr;
  ZebLoadPanel* loadPanel_ = nullptr;
  QLineEdit* countFields_[4] = {};
  QAction* showResources_ = nullptr;
  QAction* showGlobals_ = nullptr;
  QPointer<ZebConfigDisplay> activePage_;
  std::deque<bool> delayedSets_;
  uint32_t pendingFrameLabels_ = 0;
  int32_t busy_ = 0;
  bool restoreResolves_ = false;
  bool loadUpdatePending_ = false;
  bool contentsChanged_ = false;
  ModalAnswerer modalAnswerer_;
  MessageRef lastSentConfig_;  // until its echo comes back from the cue server
  bool configSubscribed_ = false;
  bool retrievePending_ = false;
};

}  // namespace msgkit
