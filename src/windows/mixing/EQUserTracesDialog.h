// EQUserTracesDialog.h — the dialog that edits the EQ window's user traces, row by row, with shared choosers.
#pragma once

#ifndef Q_MOC_RUN
#include "msgkit/message/Message.h"
#endif
#include "qtsupport/OrvFileDialog.h"
#include "widgets/OrvColorPane.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <vector>

class QVBoxLayout;

class QPushButton;

namespace msgkit {

class EQUserTraceView;

/// Holds one EQUserTraceView per trace and keeps the traces message ("equt_sub" per
/// row, in row order) that the EQ columns draw; TracesChanged reports each new one. The
/// folder and file choosers (at most one alive) and the colour chooser are made on
/// first use and serve whichever row asked last. GUI thread only.
class EQUserTracesDialog : public QDialog {
  Q_OBJECT

 public:
  explicit EQUserTracesDialog(QWidget* parent = nullptr);
  ~EQUserTracesDialog() override;

  /// At most this many rows; "Add Another Trace" is off at the limit.
  static constexpr size_t kMaxTraceRows = 8;

  /// A row that copies the last one (the first row: enabled, empty paths, no gain).
  EQUserTraceView* AddRow();
  [[nodiscard]] const std::vector<EQUserTraceView*>& GetRows() const { return rows_; }
  /// The rows' descriptions; null only when out of memory.
  [[nodiscard]] const MessageRef& GetTracesMessage() const { return traces_; }
  /// Rebuilds the rows from a traces message (its first kMaxTraceRows traces).
  void SetTracesMessage(const MessageRef& traces);
  [[nodiscard]] QPushButton* GetAddButton() const { return addButton_; }

  [[nodiscard]] OrvFileDialog* GetFolderChooser() const { return folderChooser_; }
  [[nodiscard]] OrvFileDialog* GetFileChooser() const { return fileChooser_; }
  [[nodiscard]] OrvColorPane* GetColorChooser() const { return colorChooser_; }

 Q_SIGNALS:
  /// GetTracesMessage holds the new description.
  void TracesChanged();

 public Q_SLOTS:
  /// Keeps the rows as they are now for Revert and Cancel; the window calls it on showing.
  void SaveState();
  /// Back to the kept rows, reported as a change; nothing without any.
  void RevertState();
  /// Hides the dialog; the changes are already in effect.
  void Accept();
  void Cancel();
  void ShowBrowseDirectoriesRequester();
  void ShowBrowseFilesRequester();
  void ShowColorRequested();
  void ResizeSmaller();
  void CSVDirectorySelected(const QStringList& folders);
  void CSVFileSelected(const QStringList& files);
  void UserSelectedColor(const QColor& color);

 private:
  // A new row that reads `from` (null: the defaults).
  EQUserTraceView* AppendRow(const Message* from);
  void RebuildTracesMessage();
  void RemoveRow(EQUserTraceView* row);

  QVBoxLayout* rowsLayout_;
  QPushButton* addButton_ = nullptr;
  std::vector<EQUserTraceView*> rows_;
  MessageRef traces_;
  MessageRef snapshot_;
  QPointer<OrvFileDialog> folderChooser_;
  QPointer<OrvFileDialog> fileChooser_;
  QPointer<OrvColorPane> colorChooser_;
  QPointer<EQUserTraceView> folderRow_;
  QPointer<EQUserTraceView> fileRow_;
  QPointer<EQUserTraceView> colorRow_;
};

}  // namespace msgkit
