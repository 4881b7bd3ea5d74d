// CueListEntryTableWidget.h — the entries of one cue list with the fields of the cues they play, edited in place.
#pragma once

#include "widgets/OrvTableWidget.h"
#include "windows/cues/TapxChannelPainter.h"

#include <memory>
#include <unordered_map>

namespace msgkit {

class OrvCue;
class OrvCueEntry;

/// Privilege of the cue-list tables beside the cue privileges.
constexpr int32_t kEditCueListsPrivilege = 26;

/// A cell text read as a leading whole number, as the Cue ID and Auto Follow cells take
/// it: -1 when the trimmed text does not start with a digit or the number does not fit
/// in int32.
[[nodiscard]] int32_t ParseLeadingCellNumber(const QString& text);

/// A "sv4v" time code value (hours in bits 25-31, minutes 19-24, seconds 13-18, frames
/// 8-12) as a 30 fps frame count.
[[nodiscard]] int32_t PackedTimeCodeToFrameCount(int32_t packed);

/// The entries of the cue list set by SetCueListID ("default/cuelists/<id>/I<entry>"),
/// in list order, beside a cue table of its own ("default/cues/*") for the cue columns.
/// Edits go to the cue server as undoable commands and show when the server's update
/// comes back; the cue columns show "--" for an entry whose cue is not known. Drops of
/// cues, subcues, subcue data and time code values, and channel drags along column 14.
/// GUI thread only.
class CueListEntryTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  enum Column : int32_t {
    kColumnIndex = 0,
    kColumnTrigger,
    kColumnTime,
    kColumnCueId,
    kColumnCueName,
    kColumnOverlap,
    kColumnAutoFollow,
    kColumnWait,
    kColumnRefs,
    kColumnComment,
    kColumnCreated,
    kColumnModified,
    kColumnEnabled,
    kColumnLocked,
    kColumnChannels,
    kNumColumns
  };
  /// Choice indices of the Time column's list, echoed by the time dialog.
  enum TimeChoice : int32_t { kTimeForward = 0, kTimeBackward = 1, kTimeSet = 2 };

  CueListEntryTableWidget(IAutomationUpdateGateway* automationGateway,
                          IControlPointValueUpdateGateway* controlPointGateway, IAutomationUpdateGateway* hostGateway,
                          bool readOnly, QWidget* parent);
  ~CueListEntryTableWidget() override;

  [[nodiscard]] int32_t GetCueListID() const { return cueListId_; }
  [[nodiscard]] TapxChannelPainter& GetPainter() { return *painter_; }
  /// The cue table's cue of `cueId`; null when not known.
  [[nodiscard]] const OrvCue* FindCue(int32_t cueId) const;
  [[nodiscard]] const OrvCueEntry* GetEntryAtRow(int32_t row) const;
  /// The cue of the entry in `row`; null without entry or cue.
  [[nodiscard]] const OrvCue* GetCueAtRow(int32_t row) const;
  /// The time dialogs opened and not yet answered or closed.
  [[nodiscard]] const std::vector<QPointer<QWidget>>& GetTimeDialogs() const { return timeDialogs_; }

  // OrvTableWidget
  [[nodiscard]] int sizeHintForColumn(int column) const override;
  void GetSubscriptionPath(String& out) const override;
  void GetIndexPath(String& out) const override;
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kColumnCueId; }
  [[nodiscard]] QMenu* CreateContextMenu() override;
  [[nodiscard]] bool AcceptsTypeCode(uint32_t typeCode, const String& sourcePath) override;
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const override;
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnSortable(int32_t column) const override { (void)column; return false; }
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  [[nodiscard]] int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2, const OrvDBObject* object2,
                                     int32_t column, const QString* text) const override;
  [[nodiscard]] bool UsesServerCopy() const override { return false; }
  [[nodiscard]] int32_t GetViewPrivilege(int32_t& index) const override;
  [[nodiscard]] int32_t GetEditPrivilege() const override { return -1; }
  [[nodiscard]] int32_t GetRecallPrivilege() const override { return kRecallCuesPrivilegeId; }
  /// Every selected entry that plays a cue may recall it; entries without one are skipped.
  [[nodiscard]] bool CanRecallSelection(const OrvTableSelection& selection) const override;
  [[nodiscard]] int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const override;
  /// The Time column opens the time dialog in place of applying a key.
  [[nodiscard]] int32_t BeginChoiceApply(int32_t row, int32_t column, const QString& text) override;
  /// A Cue Name key is applied as a Cue ID key.
  void ApplyCellText(int32_t id, int32_t row, int32_t column, const QString& text) override;
  void SetCellText(int32_t row, int32_t column, const QString& text) override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override { return column == kColumnLocked; }
  [[nodiscard]] int32_t PaintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const override;
  void GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                              bool& handled) const override;
  void UpdateMenuItemsState(const OrvTableSelection& selection, const std::vector<QMenu*>& menus) override;
  [[nodiscard]] bool IsDoubleClickActionEnabled() const override { return true; }
  /// The base select bar with "Control Points" appended.
  [[nodiscard]] QWidget* CreateSelectDialog() override;
  /// The Refs column opens the references menu; other cells as in the base.
  void CellContextClick(int32_t row, int32_t column, const QPoint& position) override;
  [[nodiscard]] bool CanDropAtRow(const QDropEvent* event) override;
  [[nodiscard]] bool DropAtRow(const QDropEvent* event) override;
  void DragLeft(QDragLeaveEvent* event) override;
  [[nodiscard]] bool CanAcceptDrag(const QDragMoveEvent* event) const override;
  /// Cues become entries at `row`; subcues and subcue entries one new cue with an entry
  /// there; anything else (the list's own entries) goes to the base.
  void InsertOrReorderItems(int32_t row, const String& sourcePath, const Hashtable<int32_t, MessageRef>& items,
                            bool reorder, bool deep) override;
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;

  // IAutomationSubscriber
  void NodeUpdatesBegin() override;
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;

  /// Channel drag steps, by x relative to column 14. Begin: true when the press hit an
  /// assigned channel of an editable, unlocked cue. Drop: true when "Cueh" was sent.
  bool BeginChannelDrag(int32_t row, int32_t x);
  void SetChannelDragActive(bool active);
  void SetChannelDragHover(int32_t row, int32_t x);
  bool DropChannelAt(int32_t row, int32_t x);
  [[nodiscard]] bool IsChannelDragActive() const { return channelDragActive_; }
  [[nodiscard]] int32_t GetDragEntryId() const { return dragEntryId_; }
  [[nodiscard]] int32_t GetDragChannel() const { return dragChannel_; }
  /// A time code value (frames) dropped above `indicatorRow`: the entry above becomes
  /// time-code-triggered at that time. False when no entry is there or nothing was sent.
  bool DropTimeCodeAt(int32_t indicatorRow, int32_t frames);

  static constexpr int32_t kRecallCuesPrivilegeId = 22;
  static constexpr int32_t kEditCuesPrivilegeId = 25;

 Q_SIGNALS:
  void CueListIDChanged(int32_t id);
  void SelectedCueIDsChanged(const msgkit::OrvTableSelection& cues);
  void ShowCueList(int32_t id);

 public Q_SLOTS:
  bool DoubleClicked(int row, int column, int fromView) override;
  /// "Control Points" asks the server for the matching entries; other choices run the base.
  void DoSelectOperation() override;
  void SetCueListID(int32_t id);
  void SelectedCueEntryIDsChanged(const msgkit::OrvTableSelection& entries);
  /// A time dialog's answer: `choice` is its TimeChoice, `entryId` the pressed row's entry.
  void TimeValueEntered(int option, const QString& text, const msgkit::MessageRef& message, int choice, int entryId);
  void CueReferencesMenuResult(int value1, int value2, int cueListId);

 protected:
  /// A channel drag of this table is taken at once, without the base's drop indicator.
  void dragEnterEvent(QDragEnterEvent* event) override;

 private:
  [[nodiscard]] static int32_t ToStandardColumn(int32_t column);
  [[nodiscard]] static bool IsCueColumn(int32_t column);
  [[nodiscard]] bool CanEditCue(int32_t cueId) const;
  /// Opens the non-modal "Adjust Time Values" dialog for `choice` from `row`.
  void OpenTimeDialog(int32_t row, int32_t choice);
  /// Changes the time of the selected unlocked rows (or the entry's row alone when it
  /// is not selected) in one undo step.
  void AdjustTimes(int32_t entryId, int32_t direction, int32_t amount);
  void StartChannelDrag();
  bool DropSubcueData(const QMimeData* data, int32_t row);
  void UpdateBackground();

  int32_t cueListId_ = -1;
  std::unordered_map<int32_t, std::unique_ptr<OrvCue>> cues_;
  std::vector<int32_t> selectedCueIds_;
  /// Cue id -> the entries marked waiting for that cue's update after a cue edit.
  std::unordered_map<int32_t, std::vector<int32_t>> pendingCueRows_;
  bool cuesChanged_ = false;
  mutable int32_t dragEntryId_ = -1;
  mutable int32_t dragChannel_ = -1;
  bool channelDragActive_ = false;
  mutable int32_t pressX_ = -1;
  int32_t hoverX_ = -1;
  std::vector<QPointer<QWidget>> timeDialogs_;
  IControlPointValueUpdateGateway* controlPointGateway_;
  TapxChannelPainter* painter_;
};

}  // namespace msgkit
