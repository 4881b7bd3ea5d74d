// SubcueLibraryWindow.cpp — the subcue library window: type filter, table, editor host, window messages and state.
#include "windows/cues/SubcueLibraryWindow.h"

#include "editors/SubcueEditorWidget.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/util/AllocationFailure.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvSplitter.h"
#include "widgets/OrvChooserWidget.h"
#include "widgets/OrvLineEdit.h"
#include "windows/cues/SubcueLibraryTableWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

namespace msgkit {
namespace {

// Turns the text of the type filter box into a query filter for the subcue table and keeps table,
// editor and saved window state in step with it. TypeFilterChanged is the single path for a
// filter, whether typed, picked or restored: text becomes a pattern, the pattern becomes a filter,
// and both go to the table. Selection changes in the table drive the editor through a signal
// connection. State is written and read back under the keys below, with the filter restored after
// the layouts.
constexpr const char* kSubcueLibraryFilterKey = "stfilter";
// SaveState and RestoreState share these keys, so renaming one makes RestoreState miss that part
// in states saved earlier.
constexpr const char* kSubcueLibraryTableKey = "tablelayout";
constexpr const char* kSubcueLibraryEditorKey = "editorstate";
constexpr const char* kSubcueLibrarySplitterKey = "splittersizes";
constexpr const char* kSubcueTypeTextField = "sc_tstr";
constexpr uint8_t kSimpleWildcardMatchOp = 24;

}  // namespace

// A text that starts with "#" and has a dot is taken as a picked item: "#12. Foo" becomes "Foo"
// and gets no added wildcards, so it does not match "Foobar". Typed text such as "mixer" becomes
// "*mixer*". Both then go through the case-insensitive conversion.
String MakeSubcueTypeFilterPattern(const QString& text, const QString& allTypesText, bool& outBlank) {
  outBlank = false;
  std::string s = text.toUtf8().toStdString();
  bool prefixCut = false;
  if (!s.empty() && s[0] == '#') {
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
      // Skips the dot and the character after it. For "#12." the dot is at 3, so dot + 2 is 5 but
      // the size is 4; substr would throw for a start past the end, and the clamp yields an empty
      // string instead.
      s = s.substr(std::min(s.size(), dot + 2));
      prefixCut = true;
    }
  }
  if (QString::fromUtf8(s.c_str()) == allTypesText) return String();
  // Trimming serves this test only; spaces around other text stay in the pattern. An item prefix
  // with nothing after it also ends up here as blank.
  if (QString::fromUtf8(s.c_str()).trimmed().isEmpty()) {
    outBlank = true;
    return String();
  }
  if (!prefixCut && !ContainsWildcardCharacters(s.c_str())) s = "*" + s + "*";
  String pattern(s.c_str());
  (void)MakePatternCaseInsensitive(pattern);  // unchanged without letters or memory: still a valid pattern
  return pattern;
}

// Matches the type text either as the pattern itself or with a suffix in parentheses: a picked
// "Foo" finds both "Foo" and "Foo (bar)". Each new object goes into a reference before the next
// step that can fail, so an early return releases it.
ConstQueryFilterRef MakeSubcueTypeQueryFilter(const String& pattern) {
  if (pattern.Length() == 0) return ConstQueryFilterRef();
  auto* plain = NewObject<StringQueryFilter>(String(kSubcueTypeTextField), kSimpleWildcardMatchOp, pattern);
  if (plain == nullptr) return ConstQueryFilterRef();
  const ConstQueryFilterRef plainRef(plain);
  String suffixed = pattern;
  // The backslashes make the parentheses literal characters, as unescaped ones would be pattern
  // syntax; the "*" between them accepts whatever the suffix holds.
  if (suffixed.AppendChars(" \\(*\\)") != 0) return ConstQueryFilterRef();
  auto* withSuffix = NewObject<StringQueryFilter>(String(kSubcueTypeTextField), kSimpleWildcardMatchOp, suffixed);
  if (withSuffix == nullptr) return ConstQueryFilterRef();
  const ConstQueryFilterRef suffixRef(withSuffix);
  auto* either = NewObject<AndOrQueryFilter>(plainRef, suffixRef, false);
  if (either == nullptr) return ConstQueryFilterRef();
  return ConstQueryFilterRef(either);
}

SubcueLibraryWindow::SubcueLibraryWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent), allTypesText_(tr("All Subcue Types")) {
  QHBoxLayout* content = NewHBoxLayout(GetClientArea(), 5, 5);
  splitter_ = new OrvSplitter(Qt::Horizontal, GetClientArea());
  content->addWidget(splitter_);

  auto* left = new QWidget(splitter_);
  QVBoxLayout* leftLayout = NewVBoxLayout(left, 0, 0);
  QFrame* panel = NewSunkenPanelFrame(left);
  QHBoxLayout* panelLayout = NewHBoxLayout(panel, 5, 5);
  auto* label = new QLabel(tr("S&how") + ":", panel);
  chooser_ = new OrvChooserWidget("default/stypes/*", &GetAutomationGateway(), nullptr, nullptr, &allTypesText_, panel);
  chooser_->setEditable(true);
  chooser_->SetKeepUnmatchedText(true);
  filterEdit_ = new OrvLineEdit(chooser_);
  chooser_->setLineEdit(filterEdit_);
  // Keeps the combo box from adding typed filter texts to its list of types when Enter is pressed.
  chooser_->setInsertPolicy(QComboBox::NoInsert);
  for (const char* fixed : {QT_TR_NOOP("Externals"), QT_TR_NOOP("Mixer Settings"), QT_TR_NOOP("SyncMap")}) {
    chooser_->AddFixedItem(tr(fixed));
  }
  // The box takes no focus until SetFilterFocus runs after the host connection is made.
  filterEdit_->setFocusPolicy(Qt::NoFocus);
  chooser_->setEditText(allTypesText_);
  // Records the initial label as already applied, so a first commit without a change leaves the
  // table alone.
  lastFilterText_ = allTypesText_;
  // Completion would turn a typed "mixer" into the item "Mixer Settings": the filter is what was typed.
  filterEdit_->setCompleter(nullptr);
  label->setBuddy(chooser_);
  panelLayout->addWidget(label);
  panelLayout->addWidget(chooser_, 1);
  leftLayout->addWidget(panel);

  table_ = new SubcueLibraryTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), &GetMixerGateway(),
                                        &GetHostControlPointGateway(), false, left);
  leftLayout->addWidget(table_);
  table_->InitializeTable();
  splitter_->addWidget(left);

  editorHost_ = new SubcueEditorWidget(GetSMPTEDisplayFormat(), &GetAutomationGateway(), &GetMixerGateway(), splitter_);
  splitter_->addWidget(editorHost_);
  // The editor host has no size of its own before a subcue is shown: share the width.
  splitter_->setSizes({450, 350});

  subcuesMenu_ = table_->CreateContextMenu();
  if (subcuesMenu_ != nullptr) InsertMenu(tr("&Subcues"), subcuesMenu_);

  connect(splitter_, &QSplitter::splitterMoved, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  // One user action may raise both this signal and textActivated below; the comparison with
  // lastFilterText_ makes the second call return at once.
  connect(filterEdit_, &QLineEdit::editingFinished, this, &SubcueLibraryWindow::TypeFilterChanged);
  connect(filterEdit_, &OrvLineEdit::GainedFocus, filterEdit_, &QLineEdit::selectAll);
  connect(chooser_, &QComboBox::textActivated, this, &SubcueLibraryWindow::TypeFilterChanged);
  connect(table_, &OrvTableWidget::AutoSelectedID, this, &SubcueLibraryWindow::AutoSelectedID);
  connect(table_, &SubcueLibraryTableWidget::ShowCue, this, &SubcueLibraryWindow::ShowCueLibraryWindow);
  connect(table_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(table_, &OrvTableWidget::SelectedIDsChanged, editorHost_,
          qOverload<const OrvTableSelection&>(&SubcueEditorWidget::SelectedSubcuesChanged));
  connect(editorHost_, &SubcueEditorWidget::LayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(this, &OrvStandardWindow::SMPTEDisplayFormatChanged, editorHost_, &SubcueEditorWidget::SetSMPTEDisplayFormat);
  ScheduleUpdateWindowStatus();
}

// Child widgets are deleted by the base class destructor, after this body, so both pointers are
// still valid here.
SubcueLibraryWindow::~SubcueLibraryWindow() {
  // The editor host must not follow the table's selection while the table goes.
  disconnect(table_, &OrvTableWidget::SelectedIDsChanged, editorHost_, nullptr);
}

uint32_t SubcueLibraryWindow::GetWindowType() const { return MakeTypeCode("ovw8"); }

// The table gets the first chance at paging keys; an event it handles does not reach the standard
// window.
bool SubcueLibraryWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  if (HandleScrollPagingKey(table_, event)) return true;
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

void SubcueLibraryWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  if (subcuesMenu_ != nullptr) subcuesMenu_->setEnabled(IsAutomationConnected());
}

void SubcueLibraryWindow::ConnectedToHost() {
  OrvStandardWindow::ConnectedToHost();
  // Runs once control is back in the event loop, after the current connection handling. With this
  // window as context, the call is dropped if the window is destroyed first.
  QTimer::singleShot(0, this, &SubcueLibraryWindow::SetFilterFocus);
}

void SubcueLibraryWindow::SetFilterFocus() {
  filterEdit_->setFocusPolicy(Qt::StrongFocus);
  filterEdit_->setFocus(Qt::OtherFocusReason);
}

// Reacts only to the tag "NewItem", which lets the editor tell a subcue just created by the user
// from other automatic selections.
void SubcueLibraryWindow::AutoSelectedID(int32_t id, const String& tag) {
  if (tag == "NewItem" && editorHost_ != nullptr) editorHost_->UserCreatedSubcue(id);
}

void SubcueLibraryWindow::ShowCueLibraryWindow(int32_t cueId) {
  MessageRef show = GetMessageFromPool(MakeTypeCode("ClW0"));
  if (!show || show->AppendInt32(String("cueID"), cueId) != 0) return;
  ShowHideWindowType(3, int(MakeTypeCode("ovw9")), show, true, true);
}

// A "Scl0" message is consumed here even when it has no "subcueID"; in that case the selection
// stays as it is.
void SubcueLibraryWindow::MessageReceivedFromHost(const MessageRef& message) {
  if (message && message->what == MakeTypeCode("Scl0")) {
    int32_t subcueId = -1;
    if (message->ReadInt32(String("subcueID"), subcueId) == 0) (void)table_->SelectAndShowItem(subcueId, true, false);
    return;
  }
  OrvStandardWindow::MessageReceivedFromHost(message);
}

// Applies the current text once per change. Blank text puts the all-types label back and yields a
// null filter, which clears the highlight; a yellow background marks an active filter.
void SubcueLibraryWindow::TypeFilterChanged() {
  const QString text = chooser_->currentText();
  if (text == lastFilterText_) return;
  lastFilterText_ = text;
  bool blank = false;
  const String pattern = MakeSubcueTypeFilterPattern(text, allTypesText_, blank);
  if (blank) chooser_->setEditText(allTypesText_);
  table_->SetTypeFilterPattern(pattern);
  ConstQueryFilterRef filter = MakeSubcueTypeQueryFilter(pattern);
  if (filter) {
    SetWidgetBackgroundColor(filterEdit_, AdjustColorForScheme(QColor(Qt::yellow).lighter(150)), true);
  } else {
    ClearWidgetColors(filterEdit_);
  }
  typeFilter_ = filter;
  ++filterChanges_;
  table_->SetQueryFilter(filter);
  RequestDelayedWindowStateUpload();
  filterEdit_->selectAll();
}

// Stops with -1 at the first part that fails, so the message may then hold only some of the keys.
int32_t SubcueLibraryWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (out.AppendString(String(kSubcueLibraryFilterKey), String(chooser_->currentText().toUtf8().constData())) != 0) {
    return -1;
  }
  MessageRef tableState = ObtainNestedMessageFromPool(out);
  if (!tableState || table_->SaveState(*tableState) != 0 ||
      out.AppendMessage(String(kSubcueLibraryTableKey), tableState) != 0) {
    return -1;
  }
  MessageRef editorState = ObtainNestedMessageFromPool(out);
  if (!editorState || editorHost_->SaveState(*editorState) != 0 ||
      out.AppendMessage(String(kSubcueLibraryEditorKey), editorState) != 0) {
    return -1;
  }
  return splitter_->SaveState(String(kSubcueLibrarySplitterKey), out);
}

// Only a failure of the standard window's state aborts. The splitter, table and editor parts are
// optional, and their results are ignored.
int32_t SubcueLibraryWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  (void)splitter_->RestoreState(String(kSubcueLibrarySplitterKey), state, false);
  MessageRef part;
  if (state.ReadMessage(String(kSubcueLibraryTableKey), part) == 0 && part) (void)table_->RestoreState(*part);
  if (state.ReadMessage(String(kSubcueLibraryEditorKey), part) == 0 && part) (void)editorHost_->RestoreState(*part);
  String filterText;
  // An empty text counts as blank in TypeFilterChanged, so a state without this key ends with the
  // all-types label and no filter.
  if (state.ReadString(String(kSubcueLibraryFilterKey), filterText) != 0) filterText = "";
  chooser_->setEditText(QString::fromUtf8(filterText.Cstr()));
  // Called directly because setting the edit text from code raises neither of the connected
  // signals.
  TypeFilterChanged();
  return 0;
}

}  // namespace msgkit
