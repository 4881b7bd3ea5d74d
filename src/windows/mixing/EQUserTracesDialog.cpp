// EQUserTracesDialog.cpp — the dialog that edits the EQ window's user traces, row by row, with shared choosers.
#include "windows/mixing/EQUserTracesDialog.h"

#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvColorPane.h"
#include "windows/mixing/EQUserTraceView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace msgkit {

namespace {

// Keeps a list of trace rows and one message that describes them all. A row's StateChanged leads
// to RebuildTracesMessage, which saves every row afresh, replaces the message and emits
// TracesChanged, so edits take effect at once. Cancel therefore has to undo them, by rebuilding
// the rows from the snapshot that SaveState took earlier. The choosers are shared: each remembers
// the row that last asked for it, and its result goes to that row.
constexpr int kChooseFolderMode = 4;
constexpr int kChooseExistingFileMode = 1;

}  // namespace

EQUserTracesDialog::EQUserTracesDialog(QWidget* parent) : QDialog(parent), traces_(GetMessageFromPool()) {
  setWindowTitle(tr("User CSV Trace Settings"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(3, 3, 3, 3);
  auto* help = new QLabel(tr("Select .CSV file(s) to display in the EQ graph.\nInsert %CHAN% into the file name to "
                             "specify different files for each channel.\nSee the Sonavo manual for more information."),
                          this);
  help->setAlignment(Qt::AlignCenter);
  layout->addWidget(help);
  rowsLayout_ = new QVBoxLayout();
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->addSpacing(5);
  layout->addLayout(rowsLayout_);
  layout->addStretch();
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(5, 5, 5, 5);
  addButton_ = new QPushButton(tr("Add Another Trace"), this);
  buttons->addWidget(addButton_);
  buttons->addStretch(10);
  auto* accept = new QPushButton(tr("Accept"), this);
  auto* revert = new QPushButton(tr("Revert"), this);
  auto* cancel = new QPushButton(tr("Cancel"), this);
  buttons->addWidget(accept);
  buttons->addWidget(revert);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(addButton_, &QPushButton::clicked, this, [this] { (void)AddRow(); });
  connect(accept, &QPushButton::clicked, this, &EQUserTracesDialog::Accept);
  connect(revert, &QPushButton::clicked, this, &EQUserTracesDialog::RevertState);
  connect(cancel, &QPushButton::clicked, this, &EQUserTracesDialog::Cancel);
}

EQUserTracesDialog::~EQUserTracesDialog() = default;

// Builds the snapshot in a local message and stores it only when complete. With no rows it is an
// empty message, not a null one, so reverting to it removes all rows.
void EQUserTracesDialog::SaveState() {
  MessageRef snapshot = GetMessageFromPool();
  for (EQUserTraceView* row : rows_) {
    MessageRef sub = GetMessageFromPool();
    if (!snapshot || !sub || row->SaveState(*sub) != 0 || snapshot->AppendMessage("equt_sub", sub) != 0) {
      // Drops any older snapshot too, so that a revert does nothing rather than restoring a
      // partial or outdated list.
      snapshot_ = MessageRef();
      return;
    }
  }
  snapshot_ = snapshot;
}

void EQUserTracesDialog::RevertState() {
  if (snapshot_) SetTracesMessage(snapshot_);  // rebuilding the traces reports the change
}

void EQUserTracesDialog::Accept() { hide(); }

void EQUserTracesDialog::Cancel() {
  RevertState();
  hide();
}

EQUserTraceView* EQUserTracesDialog::AddRow() {
  // A new row starts as a copy of the last one.
  MessageRef last = rows_.empty() ? MessageRef() : GetMessageFromPool();
  // If the copy fails, the new row starts with the defaults, because AppendRow then gets a null
  // pointer.
  if (last && rows_.back()->SaveState(*last) != 0) last = MessageRef();
  return AppendRow(last.GetItem());
}

EQUserTraceView* EQUserTracesDialog::AppendRow(const Message* from) {
  auto* row = new EQUserTraceView(this);
  // Restored before the signals are connected, so a half-filled row does not rebuild the message;
  // the call at the end does it once.
  if (from != nullptr) row->RestoreState(*from);
  rowsLayout_->addWidget(row);
  rows_.push_back(row);
  connect(row, &EQUserTraceView::StateChanged, this, &EQUserTracesDialog::RebuildTracesMessage);
  connect(row, &EQUserTraceView::DeleteRequested, this, [this, row] { RemoveRow(row); });
  connect(row, &EQUserTraceView::ShowBrowseDirectoriesRequester, this,
          &EQUserTracesDialog::ShowBrowseDirectoriesRequester);
  connect(row, &EQUserTraceView::ShowBrowseFilesRequester, this, &EQUserTracesDialog::ShowBrowseFilesRequester);
  connect(row, &EQUserTraceView::ShowColorRequested, this, &EQUserTracesDialog::ShowColorRequested);
  // On adding the eighth row, 8 < 8 is false and the button goes off; RemoveRow turns it on again.
  addButton_->setEnabled(rows_.size() < kMaxTraceRows);
  RebuildTracesMessage();
  return row;
}

void EQUserTracesDialog::RemoveRow(EQUserTraceView* row) {
  // Leaves the list before the rebuild, so the new message no longer contains it, although the
  // widget lives on until the event loop deletes it.
  rows_.erase(std::remove(rows_.begin(), rows_.end(), row), rows_.end());
  addButton_->setEnabled(rows_.size() < kMaxTraceRows);
  row->hide();
  row->deleteLater();  // its own signal is being handled
  RebuildTracesMessage();
  ResizeSmaller();
}

void EQUserTracesDialog::SetTracesMessage(const MessageRef& traces) {
  const size_t before = rows_.size();
  // Old rows are hidden now and deleted later, since this may run while one of their signals is
  // being handled.
  for (EQUserTraceView* row : rows_) {
    row->hide();
    row->deleteLater();
  }
  rows_.clear();
  MessageRef sub;
  for (uint32_t i = 0; i < kMaxTraceRows && traces && traces->ReadMessage("equt_sub", i, sub) == 0; ++i) {
    (void)AppendRow(sub.GetItem());  // fields it lacks keep a new row's defaults
  }
  // Needed for an empty or null message, where no AppendRow call runs to update the button or the
  // traces message.
  addButton_->setEnabled(rows_.size() < kMaxTraceRows);
  RebuildTracesMessage();
  // Shrinks only when rows were lost, such as going from 5 to 2, and waits until control is back
  // in the event loop.
  if (rows_.size() < before) QTimer::singleShot(0, this, &EQUserTracesDialog::ResizeSmaller);
}

// Works on a new message and swaps it in at the end: if a row cannot be saved, the previous
// message stays and no signal is sent.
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
  // Deleting the other chooser also clears its QPointer, so the next file request makes a new one.
  if (fileChooser_) delete fileChooser_.data();
  if (folderChooser_) {
    folderChooser_->RereadDir();
  } else {
    folderChooser_ = new OrvFileDialog(String("csv"), QString(), kChooseFolderMode, this);
    folderChooser_->setWindowTitle(tr("Choose Directory to look for CSV files in"));
    connect(folderChooser_, &OrvFileDialog::FilesSelected, this, &EQUserTracesDialog::CSVDirectorySelected);
  }
  // The sender is the row whose signal arrived. Called directly, there is none, and the chooser is
  // not shown.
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
  // Set before SetColor below, so a ColorChanged raised by that call would reach this row and not
  // the one served before.
  colorRow_ = row;
  colorChooser_->SetColor(row->GetColor());
  colorChooser_->SaveColor();
  // Places the pane at the row's lower left corner, in screen coordinates.
  colorChooser_->move(row->mapToGlobal(QPoint(0, row->height())));
  (void)ShowAndRaiseWindow(colorChooser_);
}

void EQUserTracesDialog::ResizeSmaller() { setMaximumHeight(minimumSizeHint().height()); }

void EQUserTracesDialog::CSVDirectorySelected(const QStringList& folders) {
  // The row pointer is a QPointer, so it is null if the row was deleted while the chooser stayed
  // open.
  if (folderRow_ && !folders.isEmpty()) folderRow_->SetDirectory(folders.first());
}

void EQUserTracesDialog::CSVFileSelected(const QStringList& files) {
  if (!fileRow_ || files.isEmpty()) return;
  // The chosen path fills both fields: the folder before its last "/", the name after it.
  const QString& path = files.first();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // "/data/eq/a.csv" gives "/data/eq" and "a.csv". For "/a.csv" the folder is empty, and the
  // graph's loader puts the "/" back when it joins the two.
  fileRow_->SetDirectory(slash < 0 ? QString() : path.left(slash));
  fileRow_->SetFile(slash < 0 ? path : path.mid(slash + 1));
}

void EQUserTracesDialog::UserSelectedColor(const QColor& color) {
  if (!colorRow_) return;
  colorRow_->SetColor(color);
  // The row's SetColor emits no signal, so the message is rebuilt here.
  RebuildTracesMessage();
}

}  // namespace msgkit
