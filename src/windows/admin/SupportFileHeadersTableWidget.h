// SupportFileHeadersTableWidget.h — the table of the project's support files ("default/sfiles/*"): import, export, duplicate names.
#pragma once

#include "qtsupport/OrvFileDialog.h"
#include "widgets/OrvTableWidget.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace msgkit {

/// Privilege to edit support files.
constexpr int32_t kEditSupportFilesPrivilege = 32;
/// Largest file an import reads unless the settings say otherwise.
constexpr uint64_t kDefaultMaxSupportImportBytes = 16u * 1024 * 1024;
/// Settings entry of the import limit (int64 "maxbytes").
constexpr const char* kSupportImportLimitKey = "supportfile_import";
/// Shown of a failed import at most; more end in "[...]".
constexpr int32_t kMaxListedFailedImports = 10;

/// Support files: 0 ID, 1 Name, 2 File Size, 3 Comment, 4 Created, 5 Modified, 6 Enabled,
/// 7 Locked. Imports read local files whole, each packed as one independent block under
/// the header's "sfd" child; exports write the selected files into one local folder. Rows
/// whose names are not unique are drawn light red (a darker red in the dark scheme, fixed
/// at construction). GUI thread only.
class SupportFileHeadersTableWidget : public OrvTableWidget {
  Q_OBJECT
 public:
  enum Column : int32_t {
    kColumnId = 0,
    kColumnName,
    kColumnFileSize,
    kColumnComment,
    kColumnCreated,
    kColumnModified,
    kColumnEnabled,
    kColumnLocked,
    kNumColumns
  };
  /// Context menu item ids beside the base table's.
  static constexpr int kMenuImport = 0;
  static constexpr int kMenuExport = 555;
  static constexpr int kMenuDuplicate = 1;
  static constexpr int kMenuDelete = 2;

  SupportFileHeadersTableWidget(IAutomationUpdateGateway* automationGateway, IAutomationUpdateGateway* hostGateway,
                                bool readOnly, QWidget* parent);
  ~SupportFileHeadersTableWidget() override;

  [[nodiscard]] const QColor& GetDuplicateNameColor() const { return duplicateColor_; }
  /// "/"-terminated folder of the last export request; empty before the first.
  [[nodiscard]] const QString& GetExportFolder() const { return exportFolder_; }
  [[nodiscard]] bool HasDuplicateName(int32_t id) const { return duplicateIds_.count(id) > 0; }
  [[nodiscard]] OrvFileDialog* GetImportDialog() const { return importDialog_; }
  [[nodiscard]] OrvFileDialog* GetExportDialog() const { return exportDialog_; }
  /// Files above this many bytes are refused by an import (read from the settings at start).
  [[nodiscard]] uint64_t GetMaxImportBytes() const { return maxImportBytes_; }
  void SetMaxImportBytes(uint64_t bytes) { maxImportBytes_ = bytes; }
  /// Ids of the current objects in the order the table first received them.
  [[nodiscard]] std::vector<int32_t> GetIdsInReceivedOrder() const;

  void GetSubscriptionPath(String& out) const override { out = "default/sfiles/*"; }
  [[nodiscard]] int32_t GetAutoEditColumn() const override { return kColumnName; }
  [[nodiscard]] OrvDBObject* CreateObject() const override;
  /// A copy carries the "sfd" content with the header.
  [[nodiscard]] bool UsesServerCopy() const override { return true; }
  [[nodiscard]] int32_t GetEditPrivilege() const override { return kEditSupportFilesPrivilege; }
  [[nodiscard]] QMenu* CreateContextMenu() override;
  /// What the base table takes, or files dragged in from elsewhere.
  [[nodiscard]] bool CanDropAtRow(const QDropEvent* event) override;
  /// The base table first; else dropped local files are imported.
  [[nodiscard]] bool DropAtRow(const QDropEvent* event) override;

  void GetColumnTitle(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsColumnVisibleByDefault(int32_t column) const override;
  void GetCellText(QString& out, int32_t column, int32_t id, const OrvDBObject* object) const override;
  [[nodiscard]] Qt::Alignment GetColumnAlignment(int32_t column) const override;
  [[nodiscard]] QHeaderView::ResizeMode GetColumnResizeMode(int32_t column) const override;
  /// File Size takes the text's leading decimal number (0 without one).
  [[nodiscard]] int32_t SetCellFromText(int32_t column, OrvDBObject& object, const QString& text) const override;
  void GetColumnSizingText(QString& out, int32_t column) const override;
  [[nodiscard]] bool IsCellEditable(int32_t row, int32_t column) const override;
  /// File Size compares as unsigned numbers.
  [[nodiscard]] int32_t CompareItems(int32_t id1, const OrvDBObject* object1, int32_t id2, const OrvDBObject* object2,
                                     int32_t column, const QString* text) const override;
  [[nodiscard]] bool IsLockedColumn(int32_t column) const override { return column == kColumnLocked; }
  void GetCellBackgroundColor(QColor& out, const QModelIndex& index, const OrvDBObject* object,
                              bool& handled) const override;

  /// An "export" tree is written into the export folder; others go to the base table.
  void NodeTreeReceived(const String& treeId, const MessageRef& tree) override;
  /// Rebuilds the duplicate-name marks, then the base table's end of batch.
  void NodeUpdatesDone() override;
  /// Each menu item by its action id: Import needs a writable table, Duplicate a selection
  /// too, Delete deletable files, Export a selection.
  void UpdateMenuItemsState(const OrvTableSelection& selection, const std::vector<QMenu*>& menus) override;

 public Q_SLOTS:
  /// Opens the import dialog.
  void NewItemRequested() override;
  void ExportItemRequested();
  void ImportFilesChosen(const QStringList& paths);
  void ExportDirectoryChosen(const QStringList& folders);
  void UpdateControlMenu();

 protected:
  void ObjectUpdated(int32_t id, const OrvDBObject* object) override;
  void ObjectRemoved(int32_t id, const OrvDBObject* object) override;

 private:
  [[nodiscard]] static int32_t ToStandardColumn(int32_t column);
  [[nodiscard]] int32_t FindIdByName(const String& name) const;
  /// 0 when the file's header and content were sent.
  [[nodiscard]] int32_t ImportOneFile(const String& name, uint32_t size, const MessageRef& content);
  /// 0 when `bytes` ended up under `path` (through a temporary file in its folder).
  [[nodiscard]] static int32_t WriteFileAtomically(const QString& path, const uint8_t* bytes, uint32_t numBytes);
  void RepaintRowOf(int32_t id);

  QPointer<OrvFileDialog> importDialog_;
  QPointer<OrvFileDialog> exportDialog_;
  QColor duplicateColor_;
  QString exportFolder_;
  std::unordered_set<int32_t> duplicateIds_;
  std::vector<int32_t> receivedOrder_;
  std::unordered_set<int32_t> received_;
  uint64_t maxImportBytes_ = kDefaultMaxSupportImportBytes;
};

}  // namespace msgkit
