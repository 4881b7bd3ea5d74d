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

  EQUserTraceView* AddRow();
  [[nodiscard]] const std::vector<EQUserTraceView*>& GetRows() const { return rows_; }
  /// The rows' descriptions; null only when out of memory.
  [[nodiscard]] const MessageRef& GetTracesMessage() const { return traces_; }
  /// Rebuilds the rows from a traces message.
  void SetTracesMessage(const MessageRef& traces);

  [[nodiscard]] OrvFileDialog* GetFolderChooser() const { return folderChooser_; }
  [[nodiscard]] OrvFileDialog* GetFileChooser() const { return fileChooser_; }
  [[nodiscard]] OrvColorPane* GetColorChooser() const { return colorChooser_; }

 Q_SIGNALS:
  /// GetTracesMessage holds the new description.
  void TracesChanged();

 public Q_SLOTS:
  void ShowBrowseDirectoriesRequester();
  void ShowBrowseFilesRequester();
  void ShowColorRequested();
  void ResizeSmaller();
  void CSVDirectorySelected(const QStringList& folders);
  void CSVFileSelected(const QStringList& files);
  void UserSelectedColor(const QColor& color);

 private:
  void RebuildTracesMessage();
  void RemoveRow(EQUserTraceView* row);

  QVBoxLayout* rowsLayout_;
  std::vector<EQUserTraceView*> rows_;
  MessageRef traces_;
  QPointer<OrvFileDialog> folderChooser_;
  QPointer<OrvFileDialog> fileChooser_;
  QPointer<OrvColorPane> colorChooser_;
  QPointer<EQUserTraceView> folderRow_;
  QPointer<EQUserTraceView> fileRow_;
  QPointer<EQUserTraceView> colorRow_;
};

}  // namespace msgkit
