// ChatEntryTableWidget.h — the chat lines of the project ("chat/*"), with their sender, source address and time.
#pragma once

#include "widgets/OrvTableWidget.h"

#include <QPointer>

namespace msgkit {

class OrvStandardWindow;

/// Privilege to write chat lines (and to clear the chat).
constexpr int32_t kChatWithOtherUsersPrivilege = 15;

/// The entries of the cue server's ordered index "chat". Columns: 0 Index (position + 1),
/// 1 Created, 2 Source IP, 3 Name, 4 Comment. Lines from this machine's address are drawn
/// green. While sorted by Index ascending with the last row in view, each burst of new
/// lines scrolls to the newest one. GUI thread only.
class ChatEntryTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  enum Column : int32_t { kColumnIndex = 0, kColumnCreated, kColumnSourceIP, kColumnName, kColumnComment, kNumColumns };

  ChatEntryTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                       bool readOnly, QWidget* parent);

  /// The window whose own address marks this machine's lines; null: no line is green.
  void SetChatWindow(OrvStandardWindow* window);
  [[nodiscard]] bool IsAutoScrollPending() const { return autoScrollPending_; }
  /// Scrolls made by the auto-scroll since construction.
  [[nodiscard]] uint64_t GetAutoScrollCount() const { return autoScrollCount_; }

  void GetSubscriptionPath(String& out) const override { out = "chat/*"; }
  void GetIndexPath(String& out) const override { out = "chat"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kColumnComment; }
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  [[nodiscard]] bool UsesServerCopy() const override { return false; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kChatWithOtherUsersPrivilege; }

  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const override;
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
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
  /// The base's operations without New, Duplicate, Delete, Cut, Paste, Enable and Disable.
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;

  void NodeUpdatesBegin() override;
  void NodeUpdatesDone() override;
  void GatewayConnectionChanged() override;

 private:
  [[nodiscard]] bool IsSortedByIndexAscending() const { return GetSortColumn() == kColumnIndex && IsAscending(); }
  [[nodiscard]] bool IsLastRowInView() const;
  [[nodiscard]] static int32_t ToStandardColumn(int32_t column);

  OrvStandardWindow* chatWindow_ = nullptr;  // valid while chatWindowGuard_ is
  QPointer<QObject> chatWindowGuard_;
  bool autoScrollPending_ = false;
  uint64_t autoScrollCount_ = 0;
};

}  // namespace msgkit
