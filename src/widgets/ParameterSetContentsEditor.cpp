// ParameterSetContentsEditor.cpp — pattern lines, the predefined-pattern menu, set drops and the list's clipboard operations.
#include "widgets/ParameterSetContentsEditor.h"

#include "controlpoints/LabelAddressTemplateTable.h"
#include "db/OrvDBObject.h"
#include "db/OrvParameterSet.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace msgkit {
namespace {

// Edits address patterns as lines of text, where the line text is the only store: GetPatterns
// parses the lines anew whenever patterns are needed. User actions change the lines and then
// report the whole set through ContentsChanged, while SetContents fills the list silently. The
// list widget handles the Edit menu and passes the work to its editor; copy, paste and drops carry
// the patterns as an OrvParameterSet message. updateDepth_ is raised while code changes lines, so
// that ItemRenamed reacts only to other edits.
QString ToQ(const String& text) { return QString::fromUtf8(text.Cstr(), qsizetype(text.Length())); }
String FromQ(const QString& text) { return String(text.toUtf8().constData()); }

// A pattern as a line shows it: display order, "*" for wildcards, one-based indices.
QString PatternLineText(const IndexedBlockAddressSet& pattern) {
  // If ordering fails, the line falls back to the pattern's own component order.
  IndexedBlockAddressSet ordered;
  if (pattern.GetCanonicalOrder(ordered) != 0) return ToQ(pattern.ToString(true, true));
  return ToQ(ordered.ToString(true, true));
}

// The control-point set carried by the program's drag data, or null when the data is
// foreign, empty or of another kind.
MessageRef ParameterSetPayload(const QMimeData* mimeData, bool forDrop) {
  if (mimeData == nullptr) return MessageRef();
  const DragPayload payload(forDrop, mimeData);
  if (!payload.HasBytes() || payload.GetPayloadSize() <= 0) return MessageRef();
  MessageRef message;
  int32_t modifiers = 0;
  // The type is checked only after GetMessage has succeeded, since the reference may be null
  // otherwise.
  if (payload.GetMessage(message, modifiers) != 0 || message->what != kOrvParameterSetTypeCode) return MessageRef();
  return message;
}

// The frame's predefined patterns: those whose indices count channels of a kind with
// user labels (Input, Output, Aux, VGroup, Bus), in table order.
std::vector<IndexedBlockAddressSet> PredefinedPatterns() {
  std::vector<IndexedBlockAddressSet> out;
  const LabelAddressTemplateTable& table = GetLabelAddressTemplateTable();
  for (const auto* entry = table.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
    out.push_back(entry->GetKey());
  }
  return out;
}

}  // namespace

ParameterSetContentsListWidget::ParameterSetContentsListWidget(ParameterSetContentsEditor* editor, QWidget* parent)
    : QListWidget(parent), editor_(editor) {}

// Tells the Edit menu what is possible now. A read-only editor keeps only selecting and copying.
// The selection size is added to the caller's count, not assigned.
uint32_t ParameterSetContentsListWidget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  (void)markedItems;
  const bool readOnly = editor_->IsReadOnly();
  // Qualified because the parameter selectedItems hides the inherited method of that name.
  const int selected = int(QListWidget::selectedItems().size());
  uint32_t flags = readOnly ? 0 : kEditNew;
  if (count() > 0) flags |= kEditSelectAll | kEditSelect;
  if (selected > 0) {
    flags |= kEditCopy;
    if (!readOnly) flags |= kEditDuplicate | kEditDelete | kEditCut;
    selectedItems += uint32_t(selected);
  }
  // Offered only if the clipboard really decodes to a control-point set; plain text does not
  // count.
  if (!readOnly && ParameterSetPayload(QApplication::clipboard()->mimeData(), false)) flags |= kEditPaste;
  return flags;
}

// With lines selected this appends copies of them, exactly like Duplicate; the default pattern
// comes only when nothing is selected.
int32_t ParameterSetContentsListWidget::New() {
  editor_->AddNewSets();
  return 0;
}

int32_t ParameterSetContentsListWidget::Duplicate() {
  editor_->AddNewSets();
  return 0;
}

int32_t ParameterSetContentsListWidget::Delete(bool force) {
  (void)force;  // patterns are referenced by nothing
  editor_->RemoveSelectedSets();
  return 0;
}

// Puts the selected patterns on the clipboard both as a set message, which Paste reads, and as
// plain text. Selected lines that cannot be parsed are missing from both.
int32_t ParameterSetContentsListWidget::Copy() {
  OrvParameterSet set;
  set.GetContents() = editor_->GetPatterns(true);
  MessageRef archive = ObtainMessageFromPool(kOrvParameterSetTypeCode);
  if (!archive || set.SaveToMessage(*archive) != 0) return -1;
  if (SetDragDescription(*archive, FromQ(tr("Address Pattern")), FromQ(tr("Address Patterns"))) != 0) return -1;
  QMimeData* mime = NewDragMimeData(0, String("ParameterSet"), *archive, editor_->GetPatternsText(true));
  if (mime == nullptr) return -1;
  return PutMimeDataOnClipboard(mime);
}

int32_t ParameterSetContentsListWidget::Paste() {
  const MessageRef archive = ParameterSetPayload(QApplication::clipboard()->mimeData(), false);
  if (!archive) return -1;
  OrvParameterSet set;
  if (set.SetFromMessage(*archive) != 0) return -1;
  (void)editor_->AppendPatterns(set.GetContents(), false);
  return 0;
}

int32_t ParameterSetContentsListWidget::SelectAll() {
  selectAll();
  return 0;
}

String ParameterSetContentsListWidget::GetItemTypeName(bool plural) const {
  return FromQ(plural ? tr("Address Patterns") : tr("Address Pattern"));
}

// A click on a line asks the editor for the pattern menu; a click on empty space gets the default
// handling.
void ParameterSetContentsListWidget::contextMenuEvent(QContextMenuEvent* event) {
  QListWidgetItem* hit = itemAt(event->pos());
  if (hit == nullptr) {
    QListWidget::contextMenuEvent(event);
    return;
  }
  Q_EMIT ContextMenuRequested(row(hit), *hit);
  event->accept();
}

// Makes this list the Edit menu's target as soon as it gains focus.
void ParameterSetContentsListWidget::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  UpdateEditMenuSlot(this);
}

ParameterSetContentsEditor::ParameterSetContentsEditor(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* buttons = new QWidget(this);
  auto* buttonLayout = new QVBoxLayout(buttons);
  buttonLayout->setContentsMargins(0, 0, 0, 0);
  buttonLayout->setSpacing(2);
  addButton_ = new QPushButton(tr("Add Pattern"), buttons);
  deleteButton_ = new QPushButton(tr("Delete Selected Patterns"), buttons);
  buttonLayout->addWidget(addButton_);
  buttonLayout->addWidget(deleteButton_);
  layout->addWidget(buttons);
  list_ = new ParameterSetContentsListWidget(this, this);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(list_, 1);

  connect(addButton_, &QPushButton::clicked, this, &ParameterSetContentsEditor::AddNewSets);
  connect(deleteButton_, &QPushButton::clicked, this, &ParameterSetContentsEditor::RemoveSelectedSets);
  connect(list_, &QListWidget::itemSelectionChanged, this, &ParameterSetContentsEditor::UpdateStatus);
  connect(list_, &QListWidget::itemChanged, this, &ParameterSetContentsEditor::ItemRenamed);
  connect(list_, &ParameterSetContentsListWidget::ContextMenuRequested, this,
          &ParameterSetContentsEditor::ShowContextMenu);
  // Must come after the list and both buttons exist, because it uses all three.
  UpdateStatus();
}

// The item joins the list before its flags are set, so setFlags already emits itemChanged. Callers
// raise updateDepth_ first, or ItemRenamed would take the new line for a user's edit.
QListWidgetItem* ParameterSetContentsEditor::AppendLine(const QString& text) {
  auto* item = new QListWidgetItem(text, list_);
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  return item;
}

void ParameterSetContentsEditor::SetContents(const Queue<IndexedBlockAddressSet>& patterns) {
  ++updateDepth_;
  list_->clear();
  for (uint32_t i = 0; i < patterns.GetNumItems(); ++i) AppendLine(PatternLineText(patterns[i]));
  UpdateStatus();
  --updateDepth_;
}

void ParameterSetContentsEditor::SetReadOnly(bool readOnly) {
  if (readOnly == readOnly_) return;
  readOnly_ = readOnly;
  UpdateStatus();
}

// Brings buttons, drops and the Edit menu in line with the read-only state and the selection. Runs
// on each selection change, and the methods that add or remove lines call it too.
void ParameterSetContentsEditor::UpdateStatus() {
  list_->setEnabled(!readOnly_);
  addButton_->setEnabled(!readOnly_);
  deleteButton_->setEnabled(!readOnly_ && !list_->selectedItems().isEmpty());
  setAcceptDrops(!readOnly_);
  UpdateEditMenuSlot(list_);
}

// Parses the lines in list order, skipping those that give no pattern, so the result can be
// shorter than the list and its indices need not match rows.
Queue<IndexedBlockAddressSet> ParameterSetContentsEditor::GetPatterns(bool selectedOnly) const {
  Queue<IndexedBlockAddressSet> out;
  for (int i = 0; i < list_->count(); ++i) {
    const QListWidgetItem* item = list_->item(i);
    if (selectedOnly && !item->isSelected()) continue;
    IndexedBlockAddressSet read;
    if (read.SetFromString(FromQ(item->text()), true) != 0 || read.GetNumComponents() == 0) continue;
    // Wildcards break a pair: "Input * 3" must not fold into one component.
    if (read.FoldAdjacentIndexComponents(false) != 0) continue;
    IndexedBlockAddressSet ordered;
    // Names first gives equal patterns one form, which AppendPatterns relies on when it looks for
    // duplicates.
    if (read.GetNamesFirst(ordered) != 0 || out.AppendItem(ordered) != 0) continue;  // out of memory, logged
  }
  return out;
}

QString ParameterSetContentsEditor::GetPatternsText(bool selectedOnly) const {
  const Queue<IndexedBlockAddressSet> patterns = GetPatterns(selectedOnly);
  QStringList lines;
  for (uint32_t i = 0; i < patterns.GetNumItems(); ++i) lines << PatternLineText(patterns[i]);
  return lines.join(QLatin1Char('\n'));
}

void ParameterSetContentsEditor::ContentsChanged() { Q_EMIT UserChangedContents(GetPatterns(false)); }

// Appends copies of the selected lines, or one default pattern when none is selected. With five
// lines, two of them selected, the list grows to seven.
void ParameterSetContentsEditor::AddNewSets() {
  // The texts are gathered before anything is appended, so the loop sees only the old lines.
  std::vector<QString> texts;
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->isSelected()) texts.push_back(list_->item(i)->text());
  }
  if (texts.empty()) {
    IndexedBlockAddressSet fresh;
    if (fresh.SetFromString(String("Input Level *"), true) != 0) return;
    texts.push_back(PatternLineText(fresh));
  }
  ++updateDepth_;  // a new line is no rename
  for (const QString& text : texts) list_->scrollToItem(AppendLine(text));
  --updateDepth_;
  UpdateStatus();
  ContentsChanged();
}

void ParameterSetContentsEditor::RemoveSelectedSets() {
  // A copy of the selection, so the loop is not disturbed as each deleted item takes itself out of
  // the list.
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  for (QListWidgetItem* item : selected) delete item;
  UpdateStatus();
  ContentsChanged();
}

// Replaces the typed text by the normalized form of what was parsed. The line stays even if
// nothing could be read; GetPatterns decides whether it is reported.
void ParameterSetContentsEditor::ItemRenamed(QListWidgetItem* item) {
  if (updateDepth_ > 0 || item == nullptr) return;
  IndexedBlockAddressSet read;
  (void)read.SetFromString(FromQ(item->text()), true);  // what could be read of it, maybe nothing
  // The setText below emits itemChanged again; without the raised depth this method would call
  // itself.
  ++updateDepth_;
  item->setText(ToQ(read.ToString(true, true)));
  --updateDepth_;
  // Comes last because a receiver may answer with SetContents, which deletes every item, this one
  // included.
  ContentsChanged();
}

void ParameterSetContentsEditor::ShowContextMenu(int row, QListWidgetItem& item) {
  (void)item;
  // Built on first use and then kept, with one submenu for each leading name. Later calls only
  // open it for another row.
  if (patternMenu_ == nullptr) {
    patternMenu_ = new OrvPopupMenu(false, this);
    connect(patternMenu_, &OrvPopupMenu::PopupMenuResult, this, &ParameterSetContentsEditor::PatternChosen);
    std::vector<std::pair<int16_t, OrvPopupMenu*>> submenus;
    int id = -1;
    for (const IndexedBlockAddressSet& pattern : PredefinedPatterns()) {
      IndexedBlockAddressSet ordered;
      if (pattern.GetCanonicalOrder(ordered) != 0 || ordered.GetNumComponents() == 0) continue;
      const IndexRangeSet& first = ordered.GetComponents()[0];
      // Patterns that begin with an index are not offered.
      if (first.IsEmpty() || first.GetRanges()[0].GetFirst() >= 0) continue;
      const int16_t name = first.GetRanges()[0].GetFirst();
      OrvPopupMenu* submenu = nullptr;
      // Reuses the submenu of a name already met, so patterns sharing a first name end up together
      // even if the table does not list them side by side.
      for (const auto& [known, menu] : submenus) {
        if (known == name) submenu = menu;
      }
      if (submenu == nullptr) {
        submenu = new OrvPopupMenu(false, patternMenu_);
        connect(submenu, &OrvPopupMenu::PopupMenuResult, this, &ParameterSetContentsEditor::PatternChosen);
        (void)patternMenu_->InsertSubmenu(ToQ(first.ToString(true, true)), submenu);
        submenus.emplace_back(name, submenu);
      }
      (void)submenu->AddItem(ToQ(ordered.ToString(true, true)), id--);
    }
  }
  // The row goes along with the menu, and PatternChosen uses it to find the line to change.
  patternMenu_->Go(0, row, -1);
}

void ParameterSetContentsEditor::PatternChosen(int value1, int row, int id, QAction* action) {
  (void)value1;
  (void)id;
  QListWidgetItem* item = list_->item(row);
  // The list may have shrunk while the menu was open; item() returns null for a row that no longer
  // exists.
  if (item == nullptr || action == nullptr || patternMenu_ == nullptr) return;
  item->setText(action->text());  // ItemRenamed normalizes and reports it
  // If the line already had this text, setText emits nothing and this is the only report;
  // otherwise it follows the one from ItemRenamed.
  ContentsChanged();
}

bool ParameterSetContentsEditor::AppendPatterns(const Queue<IndexedBlockAddressSet>& patterns, bool skipKnown) {
  Queue<IndexedBlockAddressSet> current = GetPatterns(false);
  bool added = false;
  // Counts an unsigned index down safely: three patterns give 2, 1, 0, and an empty queue never
  // enters the loop.
  for (uint32_t i = patterns.GetNumItems(); i-- > 0;) {
    // Compared in the form the lines report, so "Input 1 Level" matches "Input Level 1".
    IndexedBlockAddressSet pattern;
    if (patterns[i].GetNamesFirst(pattern) != 0) break;  // out of memory, logged
    // The search covers patterns added in this call too. With A listed and B, A, B given, the last
    // B is added, then A and the first B are skipped, leaving A, B.
    if (skipKnown && current.LastIndexOfItem(pattern) >= 0) continue;
    if (current.AppendItem(pattern) != 0) break;
    added = true;
  }
  if (!added) return false;
  // Rebuilds all lines from the parsed patterns, so the selection is lost. SetContents is silent,
  // hence the explicit report after it.
  SetContents(current);
  ContentsChanged();
  return true;
}

void ParameterSetContentsEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (!readOnly_ && ParameterSetPayload(event->mimeData(), true)) event->acceptProposedAction();
}

void ParameterSetContentsEditor::dragMoveEvent(QDragMoveEvent* event) {
  if (!readOnly_ && ParameterSetPayload(event->mimeData(), true)) event->acceptProposedAction();
}

// Gathers the patterns of all dragged sets first, so that the owner gets one report for the whole
// drop. Unlike Paste, it skips patterns already listed.
void ParameterSetContentsEditor::dropEvent(QDropEvent* event) {
  const MessageRef drag = readOnly_ ? MessageRef() : ParameterSetPayload(event->mimeData(), true);
  if (!drag) return;
  Hashtable<int32_t, MessageRef> objects;
  if (GetDraggedObjects(*drag, objects) == 0) {
    Queue<IndexedBlockAddressSet> dropped;
    for (const auto* entry = objects.GetFirstEntry(); entry != nullptr; entry = entry->GetNextEntry()) {
      OrvParameterSet set;
      // A set that cannot be read is passed over; the others are still added.
      if (set.SetFromMessage(*entry->GetValue()) != 0) continue;
      for (uint32_t i = 0; i < set.GetContents().GetNumItems(); ++i) (void)dropped.AppendItem(set.GetContents()[i]);
    }
    (void)AppendPatterns(dropped, true);
  }
  event->acceptProposedAction();
}

}  // namespace msgkit
