// CueLibraryTableWidget.h — the table of every cue of the project, with overlap, reference count and playback channel columns.
#pragma once

#include "widgets/OrvTableWidget.h"
#include "windows/cues/TapxChannelPainter.h"

namespace msgkit {

/// The filter of a "Subcues" selection: cues whose entries hold the subcue ids typed in
/// `pattern` (separated by commas and blanks), compared by `matchMode`; `negate` is
/// flipped for the modes that are the inverse of another. Null for a pattern over 1,024
/// characters or one that does not start with a number.
[[nodiscard]] QueryFilterRef MakeSubcueSelectFilter(const QString& pattern, int32_t matchMode, bool& negate);

/// Privileges of the cue tables.
constexpr int32_t kRecallCuesPrivilege = 22;
constexpr int32_t kEditCuesPrivilege = 25;

/// Mime format of a channel drag along the channel column (no data).
inline constexpr const char* kChannelDragMimeType = "data/x-vnd.quil-sv4-rlchans";

/// The cues ("default/cues/*"). Own columns: 0 ID, 1 Name, 2 Overlap, 3 Refs, 4 Comment,
/// 5 Created, 6 Modified, 7 Enabled, 8 Locked, 9 playback channels; a channel drag
/// along a row moves one assignment within its unit ("Cueh"). GUI thread only.
class CueLibraryTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  enum Column : int32_t {
    kColumnId = 0,
    kColumnName,
    kColumnOverlap,
    kColumnRefs,
    kColumnComment,
    kColumnCreated,
    kColumnModified,
    kColumnEnabled,
    kColumnLocked,
    kColumnChannels,
    kNumColumns
  };

  CueLibraryTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                        QWidget* parent, bool readOnly = false,
                        IControlPointValueUpdateGateway* controlPointGateway = nullptr);
  ~CueLibraryTableWidget() override;

  [[nodiscard]] TapxChannelPainter& GetPainter() { return *painter_; }

  [[nodiscard]] int sizeHintForColumn(int column) const override;
  void GetSubscriptionPath(String& out) const override { out = "default/cues/*"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kColumnName; }
  [[nodiscard]] QMenu* CreateContextMenu() override;
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  /// Subcues and subcue entries become one new cue holding them (named after a single
  /// item); cues go to the base.
  void InsertOrReorderItems(int32_t row, const String& sourcePath, const Hashtable<int32_t, MessageRef>& items,
                            bool reorder, bool deep) override;
  [[nodiscard]] bool CanDropAtRow(const QDropEvent* event) override;
  [[nodiscard]] bool DropAtRow(const QDropEvent* event) override;
  void DragLeft(QDragLeaveEvent* event) override;
  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  [[nodiscard]] int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2, const OrvDBObject* object2,
                                     int32_t column, const QString* text) const override;
  [[nodiscard]] bool UsesServerCopy() const override { return true; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kEditCuesPrivilege; }
  [[nodiscard]] int32_t GetRecallPrivilege() const override { return kRecallCuesPrivilege; }
  [[nodiscard]] int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override { return column == kColumnLocked; }
  void GetReferenceCheckText(String& out) const override { out = "cues"; }
  [[nodiscard]] int32_t PaintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const override;
  [[nodiscard]] bool IsDoubleClickActionEnabled() const override { return true; }
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  /// Each context menu item by its own rule (its action id): New needs a writable table,
  /// Duplicate a selection too, Delete deletable cues, the recalls recallable ones.
  void UpdateMenuItemsState(const OrvTableSelection& selection, const std::vector<QMenu*>& menus) override;
  /// The base select bar with two more "where" choices: "Subcues", "Control Points".
  [[nodiscard]] QWidget* CreateSelectDialog() override;
  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;
  /// The Refs column opens the menu of the cue lists that play the cue; other cells as in the base.
  void CellContextClick(int32_t row, int32_t column, const QPoint& position) override;

  /// Channel drag steps, by x relative to the channel column. Begin: true when the press
  /// hit an assigned channel of an editable, unlocked cue. Drop: true when "Cueh" was sent.
  bool BeginChannelDrag(int32_t row, int32_t x);
  void SetChannelDragActive(bool active);
  void SetChannelDragHover(int32_t row, int32_t x);
  bool DropChannelAt(int32_t row, int32_t x);
  [[nodiscard]] bool IsChannelDragActive() const { return channelDragActive_; }
  [[nodiscard]] int32_t GetDragCueId() const { return dragCueId_; }
  [[nodiscard]] int32_t GetDragChannel() const { return dragChannel_; }

 Q_SIGNALS:
  /// A cue list chosen in a references menu, with its entry that plays the cue (-1: none known).
  void ShowCueList(int32_t cueListId, int32_t cueEntryId);

 public Q_SLOTS:
  bool DoubleClicked(int row, int column, int fromView) override;
  /// The references menu's answer: the chosen cue list and the entry the menu found in it.
  void CueReferencesMenuResult(int value1, int value2, int cueListId);
  /// "Subcues" and "Control Points" ask the server for the matching cues; other
  /// choices run the base operation.
  void DoSelectOperation() override;

 private:
  /// The standard column an own column maps to; -1 for the own ones.
  [[nodiscard]] static int32_t ToStandardColumn(int32_t column);
  void StartChannelDrag();
  /// Dropped subcue data from elsewhere becomes a new cue holding it.
  bool DropSubcueData(const QMimeData* data);

  mutable int32_t dragCueId_ = -1;
  mutable int32_t dragChannel_ = -1;
  bool channelDragActive_ = false;
  mutable int32_t pressX_ = -1;
  int32_t hoverX_ = -1;
  IControlPointValueUpdateGateway* controlPointGateway_;
  TapxChannelPainter* painter_;
};

}  // namespace msgkit
