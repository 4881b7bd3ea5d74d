// ProjectNotesWindow.cpp — the project notes window: editor, upload timer, server updates and the saved text.
#include "windows/admin/ProjectNotesWindow.h"

#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

namespace msgkit {
namespace {

constexpr int32_t kNotesEllipsisSymbol = 11;
constexpr int kNotesFirstWaitMillis = 1000;
constexpr int kNotesRetryWaitMillis = 500;

}  // namespace

// --- ProjectNotesTextEdit ---

ProjectNotesTextEdit::ProjectNotesTextEdit(QWidget* parent) : QTextEdit(parent) { setAcceptRichText(false); }

uint32_t ProjectNotesTextEdit::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  (void)selectedItems;
  (void)markedItems;
  const bool selection = textCursor().hasSelection();
  uint32_t flags = kEditSelectAll | kEditSelect;
  if (isReadOnly()) return selection ? flags | kEditCopy : flags;
  if (selection) flags |= kEditDuplicate | kEditDelete | kEditCut | kEditCopy;
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  if (clip != nullptr && clip->hasText()) flags |= kEditPaste;
  return flags;
}

int32_t ProjectNotesTextEdit::Duplicate() {
  QTextCursor cursor = textCursor();
  if (isReadOnly() || !cursor.hasSelection()) return -1;
  const QString text = cursor.selection().toPlainText();
  cursor.setPosition(cursor.selectionEnd());
  cursor.insertText(text);
  return 0;
}

int32_t ProjectNotesTextEdit::Delete(bool force) {
  (void)force;
  QTextCursor cursor = textCursor();
  if (isReadOnly() || !cursor.hasSelection()) return -1;
  cursor.removeSelectedText();
  return 0;
}

int32_t ProjectNotesTextEdit::Cut() {
  if (isReadOnly() || !textCursor().hasSelection()) return -1;
  cut();
  return 0;
}

int32_t ProjectNotesTextEdit::Copy() {
  if (!textCursor().hasSelection()) return -1;
  auto* data = new QMimeData;
  // The selection's plain text: selectedText() would end lines with U+2029.
  data->setText(textCursor().selection().toPlainText());
  return PutMimeDataOnClipboard(data);
}

int32_t ProjectNotesTextEdit::Paste() {
  if (isReadOnly()) return -1;
  paste();
  return 0;
}

int32_t ProjectNotesTextEdit::SelectAll() {
  selectAll();
  return 0;
}

String ProjectNotesTextEdit::GetItemTypeName(bool plural) const {
  (void)plural;
  return String(tr("Text").toUtf8().constData());
}

void ProjectNotesTextEdit::focusInEvent(QFocusEvent* event) {
  QTextEdit::focusInEvent(event);
  UpdateEditMenuSlot(this);
}

// --- ProjectNotesWindow ---

ProjectNotesWindow::ProjectNotesWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 2, 2);
  editor_ = new ProjectNotesTextEdit(GetClientArea());
  editor_->setObjectName(QStringLiteral("notes"));
  content->addWidget(editor_);
  connect(editor_->document(), &QTextDocument::contentsChanged, this, &ProjectNotesWindow::TextChanged);
  connect(editor_, &QTextEdit::selectionChanged, this, &ProjectNotesWindow::SelectedTextChanged);

  const QString ellipsis = GetSymbolText(kNotesEllipsisSymbol, fontMetrics());
  notesMenu_ = new QMenu(this);
  clearAction_ = notesMenu_->addAction(tr("C&lear Notes"), this, &ProjectNotesWindow::ClearNotes);
  notesMenu_->addSeparator();
  notesMenu_->addAction(tr("Save Notes As") + ellipsis, this, &ProjectNotesWindow::SaveNotesAsRequester);
  saveAction_ = notesMenu_->addAction(tr("Save Notes") + ellipsis, this, &ProjectNotesWindow::SaveNotes);
  InsertMenu(tr("&Notes"), notesMenu_);

  // The gateway keeps the subscription across reconnections; while down it goes out later.
  (void)GetAutomationGateway().SubscribeToNodes(String(kProjectNotesPath), ConstQueryFilterRef(), this, false);
  ScheduleUpdateWindowStatus();
}

uint32_t ProjectNotesWindow::GetWindowType() const { return MakeTypeCode("ovwG"); }

bool ProjectNotesWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  if (HandleScrollPagingKey(editor_, event)) return true;
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

bool ProjectNotesWindow::IsEditable() const {
  return IsAutomationConnected() && IsActionPermitted(kEditProjectNotesPrivilege, nullptr);
}

void ProjectNotesWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  const bool editable = IsEditable();
  clearAction_->setEnabled(editable);
  editor_->setReadOnly(!editable);
  if (IsAutomationConnected()) {
    ClearWidgetColors(editor_);
  } else {
    SetWidgetBackgroundColor(editor_, QApplication::palette().color(QPalette::Disabled, QPalette::Window), true);
  }
}

void ProjectNotesWindow::ApplyServerText(const QString& text) {
  applyingServerText_ = true;
  editor_->setPlainText(text);
  applyingServerText_ = false;
  editor_->document()->setModified(false);
  unsent_ = false;
  lastChangeMicros_ = -1;  // nothing of ours is waiting any more; a running timer finds nothing
}

void ProjectNotesWindow::NodeDataUpdated(const String& path, const MessageRef& data) {
  if (!(path == kProjectNotesPath)) return;
  String notes;
  if (data && data->ReadString(String(kProjectNotesField), notes) != 0) return;  // no text: nothing to show
  const QString incoming = data ? QString::fromUtf8(notes.Cstr(), static_cast<int>(notes.Length())) : QString();
  if (!unsent_ || incoming == editor_->toPlainText()) {
    ApplyServerText(incoming);
    return;
  }
  // Someone else changed the notes while this text was still on its way: the local text
  // wins and goes out, and the user learns that the other change was replaced.
  ShowMessageBoxNonModal(tr("Project notes changed elsewhere"),
                         tr("Another client changed the project notes on %1 while your changes were not yet "
                            "sent.\nYour text is kept and will replace theirs.")
                             .arg(DescribeConnection(1)),
                         QMessageBox::Warning, this);
  if (lastChangeMicros_ < 0) {
    lastChangeMicros_ = static_cast<int64_t>(GetRunTime());
    StartUploadTimer(kNotesFirstWaitMillis);
  }
}

void ProjectNotesWindow::StartUploadTimer(int milliseconds) {
  QTimer::singleShot(milliseconds, this, &ProjectNotesWindow::TimerExpired);
}

void ProjectNotesWindow::TextChanged() {
  if (applyingServerText_) return;
  unsent_ = true;
  if (lastChangeMicros_ < 0) StartUploadTimer(kNotesFirstWaitMillis);
  lastChangeMicros_ = static_cast<int64_t>(GetRunTime());
}

void ProjectNotesWindow::TimerExpired() {
  if (lastChangeMicros_ < 0) return;
  if (static_cast<int64_t>(GetRunTime()) - lastChangeMicros_ >= kProjectNotesQuietMicros) {
    lastChangeMicros_ = -1;
    UploadText();
    return;
  }
  StartUploadTimer(kNotesRetryWaitMillis);
}

void ProjectNotesWindow::UploadText() {
  if (!unsent_ || !IsAutomationConnected()) return;
  const QString text = editor_->toPlainText();
  CompleteAutomationUpdateGateway& gateway = GetAutomationGateway();
  gateway.BeginBatch(text.isEmpty() ? tr("Clear Project Notes").toUtf8().constData()
                                    : tr("Modify Project Notes").toUtf8().constData());
  MessageRef notes = GetMessageFromPool(0);
  if (notes && notes->AppendString(String(kProjectNotesField), String(text.toUtf8().constData())) == 0 &&
      gateway.SetNodeData(String(kProjectNotesPath), notes, kSetNodeDataFlagQuiet, nullptr, nullptr) == 0) {
    unsent_ = false;
  }
  (void)gateway.EndBatch();  // a refused batch leaves the text unsent only if SetNodeData failed
}

void ProjectNotesWindow::ClearNotes() {
  editor_->clear();  // counts as a local change
  unsent_ = true;
  UploadText();
}

void ProjectNotesWindow::CommitPendingEdits() {
  OrvStandardWindow::CommitPendingEdits();
  UploadText();
}

int32_t ProjectNotesWindow::SaveUnsentInput(Message& out) const {
  if (!unsent_) return 0;
  return out.AppendString("pnw_unsent", String(editor_->toPlainText().toUtf8().constData()));
}

void ProjectNotesWindow::RestoreUnsentInput(const Message& in) {
  String text;
  if (in.ReadString("pnw_unsent", text) != 0) return;
  editor_->setPlainText(QString::fromUtf8(text.Cstr(), static_cast<int>(text.Length())));  // a local change
}

void ProjectNotesWindow::SelectedTextChanged() { UpdateEditMenuSlot(editor_); }

void ProjectNotesWindow::SaveNotesAsRequester() {
  if (saveDialog_ == nullptr) {
    saveDialog_ = new OrvFileDialog(String("text"), tr("Text") + QStringLiteral(" (*.txt)"), 0, this);
    saveDialog_->setWindowTitle(tr("Save Project Notes Text"));
    saveDialog_->setDefaultSuffix(QStringLiteral("txt"));
    connect(saveDialog_, &OrvFileDialog::FilesSelected, this, &ProjectNotesWindow::SaveNotesAs);
  } else {
    saveDialog_->RereadDir();
  }
  (void)ShowAndRaiseWindow(saveDialog_);
}

void ProjectNotesWindow::SaveNotesAs(const QStringList& files) {
  if (files.isEmpty()) return;
  savePath_ = EnsureFileSuffix(files.first(), QStringLiteral(".txt"));
  SaveNotes();
}

void ProjectNotesWindow::SaveNotes() {
  if (savePath_.isEmpty()) {
    SaveNotesAsRequester();
    return;
  }
  QFile file(savePath_);
  bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  if (written) {
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream << editor_->toPlainText();
    stream.flush();
    written = stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
  }
  if (!written) {
    LogAndShowMessageBox(this, tr("Notes write error"),
                         tr("Error saving Project Notes to: %1").arg(savePath_) + QStringLiteral(" (") +
                             file.errorString() + QLatin1Char(')'),
                         2);
    return;
  }
  // The file's mark only: a change not yet uploaded stays unsent.
  editor_->document()->setModified(false);
  saveAction_->setText(tr("Save Notes to %1").arg(EscapeAmpersands(savePath_.section(QLatin1Char('/'), -1))));
}

}  // namespace msgkit
