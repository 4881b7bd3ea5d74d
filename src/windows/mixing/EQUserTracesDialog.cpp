// EQUserTracesDialog.cpp — the dialog that edits the EQ window's user traces, row by row, with shared choosers.
#include "windows/mixing/EQUserTracesDialog.h"

#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvColorPane.h"
#include "windows/mixing/EQUserTraceView.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace msgkit {

namespace {

constexpr int kChooseFolderMode = 4;
constexpr int kChooseExistingFileMode = 1;

}  // namespace

EQUserTracesDialog::EQUserTracesDialog(QWidget* parent) : QDialog(parent), traces_(GetMessageFromPool()) {
  setWindowTitle(tr("User CSV Traces"));
  auto* layout = new QVBoxLayout(this);
  rowsLayout_ = new QVBoxLayout();
  layout->addLayout(rowsLayout_);
  auto* add = new QPushButton(tr("Add Trace"), this);
  layout->addWidget(add);
  connect(add, &QPushButton::clicked, this, [this] { (void)AddRow(); });
}

EQUserTracesDialog::~EQUserTracesDialog() = default;

EQUserTraceView* EQUserTracesDialog::AddRow() {
  auto* row = new EQUserTraceView(this);
  rowsLayout_->addWidget(row);
  rows_.push_back(row);
  connect(row, &EQUserTraceView::StateChanged, this, &EQUserTracesDialog::RebuildTracesMessage);
  connect(row, &EQUserTraceView::DeleteRequested, this, [this, row] { RemoveRow(row); });
  connect(row, &EQUserTraceView::ShowBrowseDirectoriesRequester, this,
          &EQUserTracesDialog::ShowBrowseDirectoriesRequester);
  connect(row, &EQUserTraceView::ShowBrowseFilesRequester, this, &EQUserTracesDialog::ShowBrowseFilesRequester);
  connect(row, &EQUserTraceView::ShowColorRequested, this, &EQUserTracesDialog::ShowColorRequested);
  RebuildTracesMessage();
  return row;
}

void EQUserTracesDialog::RemoveRow(EQUserTraceView* row) {
  rows_.erase(std::remove(rows_.begin(), rows_.end(), row), rows_.end());
  row->hide();
  row->deleteLater();  // its own signal is being handled
  RebuildTracesMessage();
  ResizeSmaller();
}

void EQUserTracesDialog::SetTracesMessage(const MessageRef& traces) {
  for (EQUserTraceView* row : rows_) row->deleteLater();
  rows_.clear();
  MessageRef sub;
  for (uint32_t i = 0; traces && traces->ReadMessage("equt_sub", i, sub) == 0; ++i) {
    EQUserTraceView* row = AddRow();
    if (sub) row->RestoreState(*sub);
  }
  RebuildTracesMessage();
}

void EQUserTracesDialog::RebuildTracesMessage() {
  MessageRef traces = GetMessageFromPool();
  if (!traces) return;
  for (EQUserTraceView* row : rows_) {
    MessageRef sub = GetMessageFromPool();
    if (!sub || row->SaveState(*sub) != 0 || traces->AppendMessage("equt_sub", sub) != 0) return;
  }
  traces_ = traces;
  Q_EMIT TracesChanged();
}

void EQUserTracesDialog::ShowBrowseDirectoriesRequester() {
  if (fileChooser_) delete fileChooser_.data();
  if (folderChooser_) {
    folderChooser_->RereadDir();
  } else {
    folderChooser_ = new OrvFileDialog(String("csv"), QString(), kChooseFolderMode, this);
    folderChooser_->setWindowTitle(tr("Choose Directory to look for CSV files in"));
    connect(folderChooser_, &OrvFileDialog::FilesSelected, this, &EQUserTracesDialog::CSVDirectorySelected);
  }
  folderRow_ = qobject_cast<EQUserTraceView*>(sender());
  if (folderRow_) (void)ShowAndRaiseWindow(folderChooser_);
}

void EQUserTracesDialog::ShowBrowseFilesRequester() {
  if (folderChooser_) delete folderChooser_.data();
  if (fileChooser_) {
    fileChooser_->RereadDir();
  } else {
    fileChooser_ = new OrvFileDialog(String("csv"), tr("CSV Files") + QStringLiteral(" (*.csv)"),
                                     kChooseExistingFileMode, this);
    fileChooser_->setWindowTitle(tr("Choose a CSV file"));
    connect(fileChooser_, &OrvFileDialog::FilesSelected, this, &EQUserTracesDialog::CSVFileSelected);
  }
  fileRow_ = qobject_cast<EQUserTraceView*>(sender());
  if (fileRow_) (void)ShowAndRaiseWindow(fileChooser_);
}

void EQUserTracesDialog::ShowColorRequested() {
  auto* row = qobject_cast<EQUserTraceView*>(sender());
  if (row == nullptr) return;
  if (!colorChooser_) {
    colorChooser_ = new OrvColorPane(true, QStringLiteral("TRACE"), Qt::magenta, this);
    colorChooser_->setWindowTitle(tr("Choose User Data Line Color"));
    colorChooser_->setMaximumHeight(colorChooser_->sizeHint().height());
    connect(colorChooser_, &OrvColorPane::ColorChanged, this, &EQUserTracesDialog::UserSelectedColor);
  }
  colorRow_ = row;
  colorChooser_->SetColor(row->GetColor());
  colorChooser_->SaveColor();
  colorChooser_->move(row->mapToGlobal(QPoint(0, row->height())));
  (void)ShowAndRaiseWindow(colorChooser_);
}

void EQUserTracesDialog::ResizeSmaller() { setMaximumHeight(minimumSizeHint().height()); }

void EQUserTracesDialog::CSVDirectorySelected(const QStringList& folders) {
  if (folderRow_ && !folders.isEmpty()) folderRow_->SetDirectory(folders.first());
}

void EQUserTracesDialog::CSVFileSelected(const QStringList& files) {
  if (fileRow_ && !files.isEmpty()) fileRow_->SetFile(files.first());
}

void EQUserTracesDialog::UserSelectedColor(const QColor& color) {
  if (!colorRow_) return;
  colorRow_->SetColor(color);
  RebuildTracesMessage();
}

}  // namespace msgkit
