// ReelixDeckSubcueEditor.h — the Reelix deck editor: deck options above a list of entries, for a subcue or a deck.
#pragma once

#ifndef Q_MOC_RUN
#include "automation/IAutomationSubscriber.h"
#include "controlpoints/TableAddressSet.h"
#include "db/ReelixDeckData.h"
#include "editors/OrvSubcueEditor.h"
#include "editors/ReelixDeckEntryItem.h"
#include "msgkit/qtsupport/MessageMetaTypes.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "qtsupport/OrvFileDialog.h"
#include "util/SingleAddressSubscriber.h"
#endif

#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

class QAction;
class QCheckBox;
class QMimeData;
class QPushButton;
class QWidget;

namespace msgkit {

class OrvComboBox;
class OrvLineEdit;
class ReplaceDialog;

/// Most rows a deck editor makes through Add and Duplicate.
constexpr int32_t kMaxAddedDeckEntries = 64;

/// Key prefix of a deck's track-information request for one file.
inline constexpr const char* kTrackInfoKeyPrefix = "__tapx_ti_";

/// The deck editor's option widgets (children of the editor). Choose Files and Replace
/// File Names are laid out here and answered by the files layer.
struct DeckOptionWidgets {
  QPushButton* addButton = nullptr;
  QPushButton* chooseFilesButton = nullptr;
  QPushButton* replaceButton = nullptr;
  QPushButton* updateButton = nullptr;
  QPushButton* deleteButton = nullptr;
  OrvLineEdit* playOffsetEdit = nullptr;
  QCheckBox* lockBox = nullptr;
  OrvLineEdit* lockTimeEdit = nullptr;
  QCheckBox* enabledBox = nullptr;
  QCheckBox* anyDeckBox = nullptr;
  OrvLineEdit* keyEdit = nullptr;
  OrvLineEdit* recallPositionEdit = nullptr;
  QWidget* recallPositionWidget = nullptr;
  OrvComboBox* onRecallCombo = nullptr;
  OrvComboBox* onCompleteCombo = nullptr;
  QWidget* targetRow = nullptr;
  OrvLineEdit* unitsEdit = nullptr;
  OrvLineEdit* decksEdit = nullptr;
  OrvLineEdit* channelSelectsEdit = nullptr;
};

/// The editor of playback-deck data: the entries a deck plays, records or generates and
/// the deck options that go with them. Subcue mode (type 3 in a subcue host) shows the
/// Tapx/Deck target row, Update Subcue and the recall position; deck mode (a Reelix
/// window's deck strip) shows Any Deck instead and follows the deck's media control
/// point: each value is loaded, each edit written back. GUI thread only; data of another
/// kind is refused (-1) and the editor left as it was; a full deck refuses more entries
/// (logged).
class ReelixDeckSubcueEditor : public OrvSubcueEditor,
                               public SingleAddressSubscriber,
                               public IAutomationSubscriber,
                               public IReelixDeckEntryOwner {
  Q_OBJECT
 public:
  ReelixDeckSubcueEditor(bool subcueMode, IControlPointValueUpdateGateway* valueGateway,
                         IAutomationUpdateGateway* automationGateway, const Message* subscriberArchive,
                         QWidget* parent);
  ~ReelixDeckSubcueEditor() override;

  [[nodiscard]] int32_t SetSubcueData(const Message& data) override;
  [[nodiscard]] int32_t GetSubcueData(Message& out) override;
  [[nodiscard]] int32_t GetSubcueType() const override { return int32_t(kSubcueKindReelixDeck); }
  [[nodiscard]] int32_t RestoreEditorState(const Message& state) override;
  [[nodiscard]] int32_t SaveEditorState(Message& out) const override;
  [[nodiscard]] bool AcceptsSubcueType(uint32_t code) const override;
  void SetReadOnly(bool readOnly) override;
  void SetSMPTEDisplayFormat(uint32_t format) override;
  [[nodiscard]] int32_t HandleMimeData(const QMimeData* data, bool execute) override;
  [[nodiscard]] bool MatchesTypeCode(uint32_t typeCode) const override;
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

  // Rows.
  [[nodiscard]] QString DeckTimeText(int64_t samples) const override { return TimeText(samples, GetSMPTEDisplayFormat()); }
  [[nodiscard]] int64_t DeckReadTime(const QString& text) const override { return ReadTime(text, GetSMPTEDisplayFormat()); }
  [[nodiscard]] int64_t DeckPlayOffset() const override;
  [[nodiscard]] uint32_t DeckTimeFormat() const override { return GetSMPTEDisplayFormat(); }
  /// No durations are followed in subcue mode: always -1 there.
  [[nodiscard]] int64_t TrackDuration(uint8_t id) const override;
  void DeckEntryChanged() override { EmitDataChanged(); }
  void SwapEntryID(uint8_t currentID, uint8_t newID) override;

  /// Options (`replaceAll`) and entries of `data`; without `replaceAll` the entries are
  /// added, a colliding ID moving to the first free one. 0.
  int32_t LoadDeckData(const ReelixDeckData& data, bool replaceAll, bool setUnitsAndDecks, bool setChannelSelects);
  /// The options and a copy of each of `rows`' entries under its ID; -1 on out of memory.
  [[nodiscard]] int32_t WriteDeckData(ReelixDeckData& data, const std::vector<ReelixDeckEntryItem*>& rows) const;
  [[nodiscard]] static int64_t ReadTime(const QString& text, uint32_t format);
  [[nodiscard]] static QString TimeText(int64_t samples, uint32_t format);

  /// The smallest ID 0 to 126 no row holds; kNoFreeEntryID when all are held.
  [[nodiscard]] uint8_t FirstFreeEntryId() const;
  /// Up to `count` channels from `first` (0 when negative) to 511 no row sends to.
  [[nodiscard]] Queue<int16_t> FindFreeSendChannels(int32_t count, int16_t first) const;
  /// New rows copied from `sources` (one fresh entry when empty), while fewer than 64.
  void InsertEntries(const std::vector<ReelixDeckEntryItem*>& sources);

  [[nodiscard]] std::vector<ReelixDeckEntryItem*> GetRows() const;
  [[nodiscard]] ReelixDeckEntryItem* FindRow(uint8_t id) const;
  [[nodiscard]] bool IsSubcueMode() const { return subcueMode_; }
  /// The items (text, id, checked; id -2 for a separator) column `column`'s menu offers
  /// for the row at `position`.
  struct MenuItem {
    QString text;
    int id;
    bool checked;
  };
  [[nodiscard]] std::vector<MenuItem> GetMenuItems(int column, int position) const;

  /// The option widgets, for the deck strip that embeds a deck-mode editor.
  [[nodiscard]] const DeckOptionWidgets& Widgets() const { return w_; }

  // Entries from files.
  /// Retitles the Choose Files dialog for the mode and the deck shown; nothing without one.
  void UpdateFileDialogTitle();
  /// Chosen files: with `replaceSelected` the selected rows take them in order first;
  /// the rest become new rows.
  void ApplyChosenFiles(QStringList files, bool replaceSelected);
  /// One row per file under the lowest free ID (`lengths` and `channelCounts` one per
  /// file, or null); in deck mode each asks the deck for its track information. Stops
  /// with a log line once the deck is full. The number of rows made.
  int32_t AddEntriesForFiles(const QStringList& files, const int64_t* lengths, const uint8_t* channelCounts);
  /// Refreshes rows, buttons and durations after files were added and reports the change.
  void FilesAdded();
  /// Whether the drop is the support-file table's; when `execute`, its files become rows.
  bool HandleSupportFileDrop(bool execute, const QMimeData* data);
  /// Withdraws every outstanding track-information request and forgets their answers.
  void CancelTrackInfoRequests();
  [[nodiscard]] OrvFileDialog* GetFileDialog() const { return fileDialog_; }
  [[nodiscard]] ReplaceDialog* GetReplaceDialog() const { return replaceDialog_; }
  [[nodiscard]] uint32_t GetPendingTrackInfoCount() const { return pendingTrackInfo_.GetNumItems(); }

  // Control-point side. In deck mode the subscribed address is the deck's media point.
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override;
  void ControlPointValueUpdatesDone() override;
  void KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                           const ControlPointValueSetRef& values) override;
  /// Deck mode: read-only unless the gateway permits action 0 on the deck's address.
  void AccessPoliciesChanged() override;
  /// Deck mode: loads the deck's value (no value or no deck data: an empty deck).
  void RefreshDisplay() override;
  /// Read-only follows the access policies instead; nothing to reload here.
  void EnabledStateChanged() override {}
  void SetSubscribedAddress(const ControlPointAddress& address) override;
  /// The deck's value never goes to linked channel stripes.
  [[nodiscard]] bool AllowsLinkedChanges() const override { return false; }
  /// Subscribes the duration of every row's track (none without an address).
  void UpdateDurationSubscriptions();

  // The editor as a draggable value ("tapxdeck"): deck mode archives the subscriber,
  // subcue mode its deck data. Restoring takes deck data, or (subcue mode) a dragged
  // deck strip's archive; -1 for anything else.
  [[nodiscard]] int32_t SaveToMessage(Message& archive, uint32_t flags) const override;
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t flags) override;
  [[nodiscard]] String GetArchiveKey() const override;
  [[nodiscard]] bool HasAddressText(const String& text) const override;
  /// What a right-button drag of the editor carries (caller owns); null when it cannot be saved.
  [[nodiscard]] QMimeData* CreateValueDragData() const;

 Q_SIGNALS:
  void SelectedTracksChanged(const msgkit::Hashtable<uint8_t, bool>& ids);

 public Q_SLOTS:
  void SetSelectedTrackIDs(const msgkit::Hashtable<uint8_t, bool>& ids, bool emitSelectionChanged = false);
  void EmitDataChanged() override;
  void AddNewItem() override;
  void DuplicateSelectedItems() override;
  void SelectionChanged() override;
  void ShowContextMenu(const msgkit::OrvListItem& item, const QModelIndex& index) override;
  QMimeData* CreateMimeDataFromSelection(const msgkit::OrvListItem* item) override;
  void UpdateButtons();
  void UpdateAllReelixDeckEntries();
  void UpdateMainControls();
  void ChannelSelectsChanged();
  void ContextMenuItemChosen(int column, int position, int id, QAction* action);
  void UpdateSubcue();
  void SearchAndReplaceFileNamesRequester();
  void DoReplace();
  void ChooseFilesRequester();
  void ChooseFilesRequesterAssumeReplace();
  void FilesChosen(const QStringList& files);
  void FilesOperationChosen(int button, const msgkit::MessageRef& message);

 private:
  [[nodiscard]] int32_t AddDroppedFiles(const QMimeData* data);
  void mousePressEvent(QMouseEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void TrackInfoReceived(uint8_t id, const ControlPointAddressSetRef& addresses, const ControlPointValueSetRef& values);
  [[nodiscard]] ControlPointAddress TrackInfoAddress() const;
  [[nodiscard]] ControlPointAddress DurationAddress(uint8_t id) const;
  [[nodiscard]] String UpdateSubcueKey() const;
  void UpdateSubcueAnswered(const ControlPointAddressSetRef& addresses, const ControlPointValueSetRef& values);
  [[nodiscard]] int32_t RestoreDeckValue(const Message& archive, uint32_t flags, int32_t depth);
  void BuildLayout();
  /// Redraws `rows` with their conflict marks (rows of this editor, in the list or not yet).
  void MarkRowConflicts(const std::vector<ReelixDeckEntryItem*>& rows);
  [[nodiscard]] std::vector<ReelixDeckEntryItem*> SelectedRows() const;
  [[nodiscard]] int64_t RecallPositionOf(const QString& text) const;
  [[nodiscard]] int32_t ComboValue(const OrvComboBox* combo, const std::map<int32_t, int32_t>& byIndex,
                                   int32_t none) const;

  bool subcueMode_;
  DeckOptionWidgets w_;
  std::map<int32_t, int32_t> recallIndexByValue_;
  std::map<int32_t, int32_t> recallValueByIndex_;
  std::map<int32_t, int32_t> completeIndexByValue_;
  std::map<int32_t, int32_t> completeValueByIndex_;
  QPointer<OrvFileDialog> fileDialog_;
  bool assumeReplace_ = false;
  Hashtable<String, uint8_t> pendingTrackInfo_;
  Hashtable<uint8_t, ReelixDeckEntryRef> receivedTrackInfo_;
  ReplaceDialog* replaceDialog_ = nullptr;  // a child, made on first use
  TableAddressSet<ControlPointValue> durations_;  // duration address → last value
  bool playOffsetPinned_ = false;  // while rows are redrawn
  int64_t pinnedPlayOffset_ = 0;
  bool durationsChanged_ = false;
};

}  // namespace msgkit
