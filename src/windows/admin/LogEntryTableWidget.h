// LogEntryTableWidget.h — the cue server's log ("log/*"), and every entry handed on once as it leaves the table.
#pragma once

#ifndef Q_MOC_RUN
#include "db/OrvLogEntry.h"
#include "msgkit/util/Hashtable.h"
#endif
#include "widgets/OrvTableWidget.h"

#include <cstdint>

namespace msgkit {

/// Privilege to write comments into the log (and to annotate its entries).
constexpr int32_t kAddCommentsToLogPrivilege = 17;
/// Privilege to clear the whole log.
constexpr int32_t kClearLogPrivilege = 18;

/// The entries of the cue server's ordered index "log", coloured by severity. Besides
/// showing them it announces every entry exactly once, in log order, as it leaves: the
/// oldest one when the server drops it, and every row when the log is cleared, the
/// connection is lost or the gateway goes away; a middle removal is never announced.
/// Announcements of one update batch are framed by the batch signals. GUI thread only.
class LogEntryTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  enum Column : int32_t {
    kColumnIndex = 0,
    kColumnTime,
    kColumnSource,
    kColumnLevel,
    kColumnDescription,
    kColumnComment,
    kNumColumns
  };

  LogEntryTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                      bool readOnly, QWidget* parent);

  [[nodiscard]] bool IsLoggingAvailable() const { return loggingAvailable_; }
  /// Entries whose node is gone while their index place is not (yet).
  [[nodiscard]] uint32_t GetNumPendingEntries() const { return pendingEntries_.GetNumItems(); }

  void GetSubscriptionPath(String& out) const override { out = "log/*"; }
  void GetIndexPath(String& out) const override { out = "log"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kColumnComment; }
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  [[nodiscard]] bool UsesServerCopy() const override { return false; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kAddCommentsToLogPrivilege; }
  [[nodiscard]] bool CanDropAtRow(const QDropEvent* event) override;
  [[nodiscard]] bool DropAtRow(const QDropEvent* event) override;
  [[nodiscard]] bool CanAcceptDrag(const QDragMoveEvent* event) const override;

  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] Qt::TextElideMode GetColumnElideMode(int32_t column) const override;
  [[nodiscard]] QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const override;
  /// Time, Source, Level, Description and Comment read back what they show; -1 for the
  /// Index column and for text no entry shows (a Source of "mixerd").
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  /// Only the Comment; while painting every column, so a row the user may annotate is shaded alike.
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  /// Index by log position (a typed number against the shown index), Source with the daemon
  /// codes last, Level as unsigned.
  [[nodiscard]] int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2, const OrvDBObject* object2,
                                     int32_t column, const QString* text) const override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override {
    (void)column;
    return false;
  }
  [[nodiscard]] int32_t GetCellChoices(const OrvTableSelection& objects, int32_t column,
                                       std::vector<std::pair<String, QString>>& choices, int32_t& current,
                                       const QPoint& position) const override;
  void GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                              bool& handled) const override;
  /// The base's operations without Duplicate, Delete, Cut, Paste, Enable and Disable.
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  /// Asks for a comment (AddComment) and creates nothing.
  [[nodiscard]] int32_t New() override;

  void NodeUpdatesBegin() override;
  void NodeDataUpdated(const String& path, const MessageRef& data) override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;
  void GatewayDetached() override;
  void IndexCleared(const String& path) override;
  void IndexEntryRemoved(const String& path, int32_t position, const String& entryId) override;

 Q_SIGNALS:
  void LogEntriesReceivedBatchBeginning();
  void LogEntryReceived(const msgkit::OrvLogEntry& entry);
  void LogEntriesReceivedBatchEnding();
  void LoggingAvailabilityChanged(bool available);
  void AddComment();

 private:
  void EmitLogEntry(int32_t id);
  /// Announces every entry of the log order, first to last, and forgets the pending ones.
  void FlushLogEntries();
  void EndAnnouncedBatch();
  /// Flushes and announces the end of logging; nothing while logging is not available.
  void EndLogging();
  [[nodiscard]] bool IsSortedByIndexAscending() const { return GetSortColumn() == kColumnIndex && IsAscending(); }
  [[nodiscard]] static int32_t ToStandardColumn(int32_t column);

  Hashtable<int32_t, OrvLogEntry> pendingEntries_;
  bool batchAnnounced_ = false;
  bool followEnd_ = false;
  bool loggingAvailable_ = false;
  int32_t updateDepth_ = 0;
};

}  // namespace msgkit
