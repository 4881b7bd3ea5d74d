// SysexSubcueEditorTest.cpp — the externals editor with real script templates: controls, values, entries, audition.
#include <Python.h>

#include "editors/SysexSubcueEditor.h"

#include "EditorTestSupport.h"
#include "db/OrvDBObject.h"
#include "db/SysexSubcueData.h"
#include "editors/OrvTactoraPopup.h"
#include "editors/OrvTactoraPopupButton.h"
#include "editors/OrvTemplateChoiceWidgets.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/OrvNumericMenu.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QApplication>
#include <QClipboard>

#include <algorithm>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Every control kind, placed in the ways a template can place them; its probes run any
// sveditor call and log the answer or the error text.
constexpr const char* kLevelBox = R"PY(from sveditor import *
log = []

def CreateGUI():
    AddWidget(type='label', text='Level', name='lvl')
    AddWidget(type='textentry', name='x', label='Gain')
    AddWidget(type='menu', name='m', items='Off=0\nOn=0x10\nBad')
    AddWidget(type='range', name='r', min=0, max=127, displaybias=-64)
    AddWidget(type='label', name='tmp', temporary=1, text='scratch')
    AddWidget(type='separator', name='sep')
    AddWidget(type='gbox', name='g')
    AddWidget(type='stretch', parent='g')
    AddWidget(type='vbox', name='v')
    AddWidget(type='stretch', parent='v')
    AddWidget(type='label', text='a')
    AddWidget(type='label', text='b')
    AddWidget(type='label', name='span', row=[20, 21], col=[1])
    AddWidget(type='label', name='wide', col=[0, 2])
    AddWidget(type='faderselector', name='fs', items='Buttons = 0x300')
    AddWidget(type='state', name='st')

def SetGUIToDefaults():
    SetValue('m', 16)
    SetValue('r', 64)

def GUIUpdated(name):
    log.append(('updated', name))

def GenerateSysex():
    return [0xF0, 0x7D, GetValue('m'), GetValue('r'), 0xF7]

def GenerateHelp():
    return 'Level help'

def SaveUserData():
    return {'m': GetValue('m')}

def MessageBoxItemChosen(title, text, button, index):
    log.append(('box', title, text, button, index))

def Try(code):
    try:
        log.append(('ok', eval(code)))
    except Exception as e:
        log.append(('err', str(e)))
)PY";

// One checkbox drives both the second byte, 0x10 or 0x11, and the warning. Returning empty text
// means that there is nothing to warn about, which lets the audition tests choose the entries that
// ask.
constexpr const char* kWarnBox = R"PY(from sveditor import *

def CreateGUI():
    AddWidget(type='checkbox', name='w')

def SetGUIToDefaults():
    SetValue('w', 0)

def GenerateSysex():
    return [0xF0, 0x10 + GetValue('w'), 0xF7]

def GenerateWarning():
    return 'Loud' if GetValue('w') else ''
)PY";

/// The value gateway that keeps every Message sent to the server.
class SendingValueGateway : public edtest::EditorValueGateway {
 public:
  // Grows with each send and is never emptied by the gateway, so a test that counts messages
  // clears it first.
  std::vector<MessageRef> sent;
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber*) override {
    sent.push_back(message);
    return 0;
  }
};

// Evaluates one expression in __main__ and returns its str() form. The globals are a borrowed
// reference and must not be released, while value and text are new ones and are.
std::string PyEval(const char* expression) {
  PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject* value = PyRun_String(expression, Py_eval_input, globals, globals);
  if (value == nullptr) {
    // A pending exception would otherwise surface in the next, unrelated Python call.
    PyErr_Clear();
    return "<error>";
  }
  PyObject* text = PyObject_Str(value);
  // The UTF-8 pointer belongs to the text object, so its characters are copied into the string
  // before that object is released.
  std::string out = text != nullptr ? PyUnicode_AsUTF8(text) : "<error>";
  Py_XDECREF(text);
  Py_DECREF(value);
  return out;
}

class SysexSubcueEditorTest : public ::testing::Test {
 protected:
  // The folder is filled and announced before the editor is built. An underscore in a file name
  // reads as a space in the template name, so Level_Box.py is "Level Box". Broken.py raises on
  // import and Go.py has no controls, which gives the tests a failing and a bare template.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_FALSE(folder_.Path().empty());
    Write("_support/_version.txt", "4.6.1\n");
    Write("Lights/Level_Box.py", kLevelBox);
    Write("Lights/Warn_Box.py", kWarnBox);
    Write("Lights/Broken.py", "raise RuntimeError('cannot import')\n");
    Write("Relays/Go.py", "def GenerateSysex():\n    return [0xF0, 0xF7]\n");
    SetTemplatesFolderPath(String(folder_.Path().c_str()));
    editor_ = std::make_unique<SysexSubcueEditor>(true, &automation_, &values_, nullptr);
    editor_->resize(900, 700);
  }
  // The editor goes first, while the templates folder it works from is still set; only then is the
  // path cleared.
  void TearDown() override {
    editor_.reset();
    SetTemplatesFolderPath(String());
  }

  void Write(const std::string& relative, const std::string& text) const {
    const std::string path = folder_.Path() + "/" + relative;
    (void)mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    std::ofstream(path) << text;
  }

  // A subcue with one entry per (category, template, py_ values) row.
  struct EntrySpec {
    const char* category;
    const char* name;
    int32_t checked;  // py_w, -1 for none
  };
  // Builds the entries as a saved subcue would hold them and replaces the editor's rows. The
  // warning is stored along with py_w, so an entry can warn at audition without its template
  // having been opened. Tests rely on a lone loaded entry being selected at once.
  void Load(const std::vector<EntrySpec>& specs) {
    SysexSubcueData data;
    for (const EntrySpec& spec : specs) {
      SysexEntryRef entry(new SysexEntry);
      entry->SetType(spec.category);
      entry->SetCommand(spec.name);
      if (spec.checked >= 0) ASSERT_EQ(entry->GetTemplateState().AppendInt32("py_w", spec.checked), 0);
      if (spec.checked > 0) entry->SetWarning("Loud");
      ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
    }
    Message archive;
    ASSERT_EQ(data.SaveToMessage(archive), 0);
    archive.what = kSubcueKindExternals;
    ASSERT_EQ(editor_->SetSubcueData(archive), 0);
  }
  // Clears the old selection first, so exactly the given rows end up selected. Changing the
  // selection also changes which template controls are shown and which entry answers to them.
  void Select(std::initializer_list<int> positions) {
    OrvListWidget* list = editor_->GetListWidget();
    list->clearSelection();
    for (int p : positions) list->topLevelItem(p)->setSelected(true);
  }
  // Runs `code` inside the template's Try and answers the logged outcome.
  std::string Try(const char* code) {
    // Try appends its outcome to the module's log and pop takes the newest record. Don't use this
    // for code that adds controls: GUIUpdated then logs after the call, and pop would return that
    // record instead of the answer.
    Message args;
    EXPECT_EQ(args.AppendString("_argString", code), 0);
    EXPECT_EQ(CallTemplateFunction(*editor_, "Level Box", "Try", args, false), 0);
    return PyEval("__import__('Level_Box').log.pop()");
  }
  std::string LevelLog() { return PyEval("__import__('Level_Box').log"); }
  void ClearLevelLog() { (void)PyEval("__import__('Level_Box').log.clear()"); }
  template <class T = QWidget>
  T* Control(const char* objectName) const {
    return editor_->GetTemplateWidget()->findChild<T*>(QString::fromLatin1(objectName));
  }
  // A box that has been answered may still be a child until its deferred deletion runs, so only a
  // visible one counts as open.
  OrvMessageBox* OpenBox() const {
    for (OrvMessageBox* box : editor_->findChildren<OrvMessageBox*>()) {
      if (box->isVisible()) return box;
    }
    return nullptr;
  }

  // The editor is declared last and so destroyed first, before the gateways and the folder it
  // uses.
  edtest::EditorAutomationGateway automation_;
  SendingValueGateway values_;
  msgkit_test::ScopedTemporaryFolder folder_{"svtemplates-externals"};
  std::unique_ptr<SysexSubcueEditor> editor_;
};

TEST_F(SysexSubcueEditorTest, TemplateControlsArePlacedNamedAndRefusedAsTheTemplateAsks) {
  Load({{"Lights", "Level Box", -1}});
  ASSERT_NE(editor_->GetSingleSelectedItem(), nullptr);
  auto* grid = qobject_cast<QGridLayout*>(editor_->GetTemplateWidget()->layout());
  ASSERT_NE(grid, nullptr);
  // A failed ASSERT leaves only the lambda, not the test, and the four outputs then keep the
  // numbers of the previous control.
  auto cellOf = [&](const char* name, int& row, int& column, int& rows, int& columns) {
    QWidget* w = Control(name);
    ASSERT_NE(w, nullptr) << name;
    grid->getItemPosition(grid->indexOf(w), &row, &column, &rows, &columns);
  };
  int row = 0, column = 0, rows = 0, columns = 0;
  cellOf("py_lvl", row, column, rows, columns);
  const int levelRow = row;
  EXPECT_EQ(column, 0);
  cellOf("py_x", row, column, rows, columns);
  EXPECT_EQ(row, levelRow + 1);  // each control without a row starts a new one at the bottom
  EXPECT_EQ(column, 1);
  auto* gain = Control<QLabel>("labelfor_py_x");
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->text(), QStringLiteral("Gain:"));
  cellOf("labelfor_py_x", row, column, rows, columns);
  EXPECT_EQ(column, 0);
  // The template gave these labels no name; they receive numbered ones, so they can still be
  // found.
  EXPECT_NE(Control("py__auto0"), nullptr);
  EXPECT_NE(Control("py__auto1"), nullptr);
  cellOf("py_span", row, column, rows, columns);
  // Row and column lists give the first and last cell: [20, 21] starts at 20 and spans two rows.
  // For py_wide, [0, 2] starts at column 0 and spans three.
  EXPECT_EQ(std::vector<int>({row, column, rows, columns}), std::vector<int>({20, 1, 2, 1}));
  cellOf("py_wide", row, column, rows, columns);
  EXPECT_EQ(std::vector<int>({column, rows, columns}), std::vector<int>({0, 1, 3}));
  EXPECT_NE(Control("labelfor_py_sep"), nullptr);  // the line runs through the label column
  EXPECT_EQ(Control("py_g")->layout()->count(), 0);  // no stretch in a grid
  EXPECT_EQ(Control("py_v")->layout()->count(), 1);
  EXPECT_EQ(Control("py_v")->layout()->itemAt(0)->spacerItem() != nullptr, true);
  // A state control holds a value for the script without being shown; the table below stores text
  // and a number in it in turn.
  EXPECT_TRUE(Control("py_st")->isHidden());
  EXPECT_FALSE(Control("py_lvl")->isHidden());

  // The calls run in this order on the same controls, so a value set by one row is there for the
  // next. The menu accepts only values among its items, hence the refusal of 5. Frame, port and
  // wait are pulled to their limits instead: 100 becomes 63, 9 becomes 5 and -1 becomes 0.
  const struct {
    const char* code;
    const char* answer;
  } cases[] = {
      {"AddWidget(name='q')", "('err', \"You didn't specify a widget type (e.g. type=textentry)\")"},
      {"AddWidget(type='Dial', name='q')", "('err', 'Unknown widget type dial')"},
      {"AddWidget(type='label', parent='nosuch')", "('err', 'Unknown parent widget nosuch')"},
      {"SetValue('m', 5)", "('err', 'Value type mismatch for widget')"},
      {"GetValue('m')", "('ok', 16)"},
      {"(SetValue('m', 0), GetValue('m'))[1]", "('ok', 0)"},
      {"SetValue('nosuch', 1)", "('err', 'Unknown widget nosuch')"},
      {"SetValue('sep', 1)", "('err', 'Unknown widget sep')"},
      {"HasWidget('sep')", "('ok', 0)"},
      {"HasWidget('nosuch')", "('ok', 0)"},
      {"HasWidget('m')", "('ok', 1)"},
      {"(SetValue('frame', 100), GetValue('frame'))[1]", "('ok', 63)"},
      {"(SetValue('port', 9), GetValue('port'))[1]", "('ok', 5)"},
      {"(SetValue('wait', -1), GetValue('wait'))[1]", "('ok', 0)"},
      {"GetValue('checksum')", "('ok', -999)"},
      {"SetLabel('x', 'New')", "('ok', None)"},
      {"SetLabel('nosuch', 'New')", "('err', 'Unknown label nosuch')"},
      {"(SetValue('st', 'a'), GetValue('st'))[1]", "('ok', 'a')"},
      {"(SetValue('st', 2.5), GetValue('st'))[1]", "('ok', 2.5)"},
      {"GetValue('g')", "('ok', None)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Try(c.code), c.answer);
  }
  EXPECT_EQ(Control<QLabel>("labelfor_py_x")->text(), QStringLiteral("New"));
  auto* menu = Control<OrvTemplateComboBox>("py_m");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->count(), 2);  // "Bad" has no value
}

// Frame, port and wait belong to an entry, not to a control. With two rows selected there is no
// single entry to read, so the name is unknown. A message box asked for in this state is dropped
// without an error, and the preview is hidden, but recall still works.
TEST_F(SysexSubcueEditorTest, PseudoNamesNeedExactlyOneSelectedEntry) {
  Load({{"Lights", "Level Box", -1}, {"Lights", "Level Box", -1}});
  Select({0, 1});
  EXPECT_EQ(editor_->GetSingleSelectedItem(), nullptr);
  EXPECT_EQ(Try("GetValue('frame')"), "('err', 'Unknown widget frame')");
  EXPECT_EQ(Try("ShowMessageBox('OK', text='x')"), "('ok', None)");
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_TRUE(editor_->GetPreview()->isHidden());
  EXPECT_TRUE(editor_->GetRecallButton()->isEnabled());
}

TEST_F(SysexSubcueEditorTest, AnUnrestrictedCallThatAddsControlsIsFollowedByGUIUpdatedNone) {
  Load({{"Lights", "Level Box", -1}});
  // Building the controls may already have logged something, so the log is emptied to leave only
  // this call's records.
  ClearLevelLog();
  Message args;
  ASSERT_EQ(args.AppendString("_argString", "AddWidget(type='label', name='late')"), 0);
  ASSERT_EQ(CallTemplateFunction(*editor_, "Level Box", "Try", args, false), 0);
  EXPECT_EQ(LevelLog(), "[('ok', None), ('updated', None)]");  // after the call, as a call of its own
  ClearLevelLog();
  EXPECT_EQ(Try("GetValue('m')"), "('ok', 16)");  // added nothing
  EXPECT_EQ(LevelLog(), "[]");
  SysexEntry& entry = editor_->GetSingleSelectedItem()->GetEntry();
  // Generating the bytes runs template code in restricted mode. Both the flag and the call depth
  // must be back to their resting state afterwards, or later template calls would still count as
  // nested or restricted.
  ASSERT_EQ(GenerateTemplateSysex(*editor_, entry), 0);  // restricted
  EXPECT_FALSE(editor_->IsRestricted());
  EXPECT_EQ(editor_->GetTemplateCallDepth(), 0u);
  EXPECT_EQ(LevelLog(), "[]");
}

TEST_F(SysexSubcueEditorTest, AMessageBoxAnswerReachesTheTemplateOnlyWhileItsEntryIsSelected) {
  Load({{"Lights", "Level Box", -1}, {"Relays", "Go", -1}});
  EXPECT_EQ(Try("ShowMessageBox('OK', 'Cancel', caption='Q', text='Go?', icon='warn')"), "('ok', None)");
  OrvMessageBox* box = OpenBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  ASSERT_EQ(box->buttons().size(), 2);
  ClearLevelLog();
  // The button is looked up by its text because a message box may lay its buttons out in another
  // order. The index passed to the template follows the order in ShowMessageBox and counts from 1,
  // so Cancel is 2.
  for (QAbstractButton* b : box->buttons()) {
    if (b->text() == QStringLiteral("Cancel")) b->click();
  }
  EXPECT_EQ(LevelLog(), "[('box', 'Q', 'Go?', 'Cancel', 2)]");

  EXPECT_EQ(Try("ShowMessageBox('OK', text='late')"), "('ok', None)");
  box = OpenBox();
  ASSERT_NE(box, nullptr);
  // The box stays open while the selection moves to the other entry. Its answer now belongs to an
  // entry whose controls are no longer shown, so the template must not hear of it.
  Select({1});
  ClearLevelLog();
  box->buttons().front()->click();
  EXPECT_EQ(LevelLog(), "[]");
}

TEST_F(SysexSubcueEditorTest, StoredEntryHoldsFramePortWaitPersistentControlsAndUserData) {
  Load({{"Lights", "Level Box", -1}});
  SysexEntryItem* row = editor_->GetSingleSelectedItem();
  ASSERT_NE(row, nullptr);
  // eval takes a single expression, so the four calls are written as one tuple, which answers with
  // four None values.
  ASSERT_EQ(Try("(SetValue('r', 74), SetValue('frame', 0), SetValue('port', 2), SetValue('wait', 500))"),
            "('ok', (None, None, None, None))");
  // Carries the control values into the entry, together with the generated bytes and the user
  // data; the checks below read them from the entry.
  editor_->EmitDataChanged();
  const Message& gui = row->GetEntry().GetTemplateState();
  int32_t v = 0;
  EXPECT_EQ(gui.ReadInt32("frame", 0, v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(gui.ReadInt32("port", 0, v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(gui.ReadInt32("wait", 0, v), 0);
  EXPECT_EQ(v, 500);
  EXPECT_EQ(gui.ReadInt32("py_m", 0, v), 0);
  EXPECT_EQ(v, 16);
  EXPECT_TRUE(gui.HasField("py_r"));
  EXPECT_TRUE(gui.HasField("py_fs"));
  EXPECT_FALSE(gui.HasField("py_tmp"));  // temporary
  EXPECT_FALSE(gui.HasField("py_g"));    // a container holds no value
  EXPECT_TRUE(gui.HasField("__userData"));
  // Mode 16 and level 74 are the hexadecimal 10 and 4a in the preview, which shows the help text,
  // a blank line and then the bytes.
  const std::vector<uint8_t> expected = {0xF0, 0x7D, 16, 74, 0xF7};
  const Queue<uint8_t>& bytes = row->GetEntry().GetData();
  ASSERT_EQ(bytes.GetNumItems(), expected.size());
  for (uint32_t i = 0; i < bytes.GetNumItems(); ++i) EXPECT_EQ(bytes[i], expected[i]);
  EXPECT_EQ(editor_->GetPreview()->toPlainText(), QStringLiteral("Level help\n\nf0 7d 10 4a f7"));
  EXPECT_FALSE(editor_->GetPreview()->isHidden());

  Message out;
  ASSERT_EQ(editor_->GetSubcueData(out), 0);
  EXPECT_EQ(out.what, kSubcueKindExternals);
  EXPECT_EQ(out.CountFieldItems("ssd_ext"), 1u);
}

TEST_F(SysexSubcueEditorTest, AddTakesTheLastChosenTemplateAndItsRememberedSettings) {
  Load({{"Relays", "Go", -1}});
  // The arguments are column, row and item id. Choosing a type also picks that type's first
  // template, and since this one fails to import, the error label takes the place of the controls.
  editor_->ChooseMenuItem(1, 0, 0);  // Type: "Lights", its first template (Broken)
  EXPECT_EQ(editor_->GetSingleSelectedItem()->GetEntry().GetCommand(), "Broken");
  // The editor is never shown in this test, so isVisible would be false in any case; isVisibleTo
  // asks whether the label would show together with its editor.
  EXPECT_TRUE(editor_->GetErrorLabel()->isVisibleTo(editor_.get()));
  EXPECT_TRUE(editor_->GetTemplateWidget()->isHidden());
  editor_->ChooseMenuItem(2, 0, 1);  // Command: "Level Box"
  EXPECT_FALSE(editor_->GetErrorLabel()->isVisibleTo(editor_.get()));
  EXPECT_EQ(editor_->GetLastCategory(), "Lights");
  EXPECT_EQ(editor_->GetLastTemplate(), "Level Box");
  // Gives the control a value other than the template's default, so the check on the added entry
  // can tell remembered settings from fresh ones.
  ASSERT_EQ(Try("SetValue('r', 10)"), "('ok', None)");
  editor_->EmitDataChanged();

  QSignalSpy changed(editor_.get(), &OrvSubcueEditor::DataChanged);
  editor_->AddNewItem();
  EXPECT_GE(changed.count(), 1);
  ASSERT_EQ(editor_->GetRows().size(), 2u);
  SysexEntryItem* added = editor_->GetSingleSelectedItem();
  // The new entry goes to the end and becomes the only selected one, which is what lets Try
  // address its controls.
  ASSERT_EQ(added, editor_->GetRows()[1]);
  EXPECT_EQ(added->GetEntry().GetType(), "Lights");
  EXPECT_EQ(added->GetEntry().GetCommand(), "Level Box");
  EXPECT_EQ(Try("GetValue('r')"), "('ok', 10)");  // remembered, not the template's 64

  editor_->DuplicateSelectedItems();
  EXPECT_EQ(editor_->GetRows().size(), 3u);
  // Two selected rows give two copies, 3 plus 2 making 5. Two rows are selected afterwards, so
  // there is no single entry and no template controls to address.
  Select({0, 1});
  editor_->DuplicateSelectedItems();
  EXPECT_EQ(editor_->GetRows().size(), 5u);
  EXPECT_EQ(editor_->GetListWidget()->selectedItems().size(), 2);
  EXPECT_EQ(editor_->GetSingleSelectedItem(), nullptr);
}

// One box opens for each entry that warns, the next only after the last is answered. No skips that
// entry, Cancel drops the whole audition, and entries without a warning are taken unasked.
// Answering No then Yes with a silent third entry therefore sends two.
TEST_F(SysexSubcueEditorTest, AuditionAsksAboutEachWarningAndSendsTheEntriesAccepted) {
  const struct {
    const char* name;
    int32_t thirdWarns;        // py_w of the third entry (the first two always warn)
    std::vector<int> answers;  // button codes, one per box, in order
    int sends;                 // ovtG messages
    uint32_t entries;          // entries in the one sent
  } cases[] = {
      {"NoThenYesSendsSecondAndThird", 0, {QMessageBox::No, QMessageBox::Yes}, 1, 2},
      {"CancelSendsNothing", 0, {QMessageBox::Cancel}, 0, 0},
      {"YesThenCancelSendsNothing", 0, {QMessageBox::Yes, QMessageBox::Cancel}, 0, 0},
      {"AllDeclinedSendsNoEntry", 1, {QMessageBox::No, QMessageBox::No, QMessageBox::No}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    values_.sent.clear();
    Load({{"Lights", "Warn Box", 1}, {"Lights", "Warn Box", 1}, {"Lights", "Warn Box", c.thirdWarns}});
    Select({0, 1, 2});
    ASSERT_TRUE(editor_->GetRecallButton()->isEnabled());
    editor_->GetRecallButton()->click();
    for (int answer : c.answers) {
      OrvMessageBox* box = OpenBox();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Warn Box Warning"));
      EXPECT_EQ(box->text(), QStringLiteral("Loud\n\nAre you sure you want to audition this external?"));
      box->button(QMessageBox::StandardButton(answer))->click();
      // No event loop runs between the clicks, so deferred deletions are carried out by hand and
      // the answered box is gone before the next is looked for.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(OpenBox(), nullptr);
    ASSERT_EQ(int(values_.sent.size()), c.sends);
    if (c.sends == 0) continue;
    EXPECT_EQ(values_.sent[0]->what, MakeTypeCode("ovtG"));
    MessageRef ssd;
    ASSERT_EQ(values_.sent[0]->ReadMessage("ssd", 0, ssd), 0);
    EXPECT_EQ(ssd->what, kSysexSubcueDataTypeCode);
    EXPECT_EQ(ssd->CountFieldItems("ssd_ext"), c.entries);
  }
}

// Takes away one condition at a time and gives it back, so each is shown to matter alone: the
// connection, the permission for action 21 and the selection. The button must follow each change
// at once, without a reload.
TEST_F(SysexSubcueEditorTest, RecallNeedsAConnectionASelectionAndTheRecallPrivilege) {
  Load({{"Relays", "Go", -1}});
  EXPECT_TRUE(editor_->GetRecallButton()->isEnabled());
  values_.SetConnected(false);
  EXPECT_FALSE(editor_->GetRecallButton()->isEnabled());
  values_.SetConnected(true);
  automation_.SetPermits([](int32_t action, int32_t) { return action != 21; });
  EXPECT_FALSE(editor_->GetRecallButton()->isEnabled());
  automation_.SetPermits([](int32_t, int32_t) { return true; });
  EXPECT_TRUE(editor_->GetRecallButton()->isEnabled());
  editor_->GetListWidget()->clearSelection();
  EXPECT_FALSE(editor_->GetRecallButton()->isEnabled());
  EXPECT_FALSE(editor_->GetDeleteButton()->isEnabled());
  editor_->SetReadOnly(true);
  EXPECT_FALSE(editor_->GetAddButton()->isEnabled());
  EXPECT_FALSE(editor_->GetTemplateAreaContainer()->isEnabled());
  // Read-only has to hold for the edit commands too, not just for the buttons: each answers -1,
  // and the row count shows that nothing was done.
  EXPECT_EQ(editor_->New(), -1);
  EXPECT_EQ(editor_->Duplicate(), -1);
  EXPECT_EQ(editor_->Delete(false), -1);
  EXPECT_EQ(editor_->EnableItems(), -1);
  EXPECT_EQ(editor_->Paste(), -1);
  EXPECT_EQ(editor_->GetRows().size(), 1u);
}

TEST_F(SysexSubcueEditorTest, RowMenusOfferTheirFixedChoicesAndTheFrameMenuSetsFrames) {
  Load({{"Relays", "Go", -1}});
  SysexEntryItem* row = editor_->GetRows()[0];
  // Frame menu ids are one higher than the stored frame, so 64 gives 63 and 1 gives 0. Choosing 57
  // twice shows that picking the present value again leaves it in place.
  const struct {
    int id;
    uint8_t frame;
  } frames[] = {{64, 63}, {1, 0}, {57, 56}, {57, 56}};
  for (const auto& f : frames) {
    // The menu is opened anew before each choice because opening it is what ties the answer to a
    // row.
    editor_->OpenFrameMenu(0);
    ASSERT_NE(editor_->GetFrameMenu(), nullptr);
    editor_->FrameMenuItemSelected(f.id);
    EXPECT_EQ(row->GetEntry().GetFrame(), f.frame) << f.id;
  }
  // Here the item id is the value itself: milliseconds for the wait, the port number for the port.
  editor_->ChooseMenuItem(4, 0, 2000);
  EXPECT_EQ(row->GetEntry().GetWaitTimeMillis(), 2000u);
  editor_->ChooseMenuItem(5, 0, 4);
  EXPECT_EQ(row->GetEntry().GetPort(), 4);
  editor_->ChooseMenuItem(6, 0, 2);
  EXPECT_EQ(row->GetEntry().GetTrackFromTopMode(), 2);
  EXPECT_TRUE(row->GetEntry().IsTrackFromTopSetByUser());
  // Id 3 is the menu's Reset item, not a mode: it clears the mark that the user made the choice.
  editor_->ChooseMenuItem(6, 0, 3);
  EXPECT_FALSE(row->GetEntry().IsTrackFromTopSetByUser());
  editor_->ChooseMenuItem(8, 0, 0);
  EXPECT_FALSE(row->GetEntry().IsEnabled());
  editor_->ChooseMenuItem(4, 7, 100);  // no such row: nothing
}

// The first constructor argument decides whether entries can be disabled. Without it the last
// column is left out, the two commands answer -1, and the flags offered to the edit menu must
// leave them out as well.
TEST_F(SysexSubcueEditorTest, WithoutDisablingTheListHasEightColumnsAndRefusesEnableAndDisable) {
  SysexSubcueEditor embedded(false, &automation_, &values_, nullptr);
  EXPECT_EQ(embedded.GetListWidget()->columnCount(), 8);
  EXPECT_EQ(editor_->GetListWidget()->columnCount(), 9);
  EXPECT_EQ(embedded.EnableItems(), -1);
  EXPECT_EQ(embedded.DisableItems(), -1);
  uint32_t selected = 0;
  uint32_t marked = 0;
  EXPECT_EQ(embedded.GetEditOperationFlags(selected, marked) & (kEditEnable | kEditDisable), 0u);
  EXPECT_EQ(editor_->GetItemTypeName(true), "Externals");
  EXPECT_EQ(editor_->GetItemTypeName(false), "External");
}

TEST_F(SysexSubcueEditorTest, EditorStateKeepsTheLastTemplateOnlyWithOneEntrySelected) {
  Load({{"Relays", "Go", -1}, {"Relays", "Go", -1}});
  // Row 0 already has this template, so the choice changes nothing; only the next one sets the
  // last template that is saved below.
  editor_->ChooseMenuItem(2, 0, 0);  // the same template: nothing remembered
  editor_->ChooseMenuItem(1, 0, 0);
  Message one;
  ASSERT_EQ(editor_->SaveEditorState(one), 0);
  String text;
  EXPECT_EQ(one.ReadString("sse_lt", 0, text), 0);
  EXPECT_EQ(text, "Lights");
  EXPECT_EQ(one.ReadString("sse_lc", 0, text), 0);
  EXPECT_EQ(text, "Broken");
  // With two rows selected the fields are left out altogether, not written empty, so a restore
  // from that state has nothing to set and the names stay blank.
  Select({0, 1});
  Message two;
  ASSERT_EQ(editor_->SaveEditorState(two), 0);
  EXPECT_FALSE(two.HasField("sse_lt"));
  EXPECT_FALSE(two.HasField("sse_lc"));

  SysexSubcueEditor other(true, &automation_, &values_, nullptr);
  ASSERT_EQ(other.RestoreEditorState(two), 0);
  EXPECT_EQ(other.GetLastTemplate(), "");
  ASSERT_EQ(other.RestoreEditorState(one), 0);
  EXPECT_EQ(other.GetLastCategory(), "Lights");
  EXPECT_EQ(other.GetLastTemplate(), "Broken");
}

TEST_F(SysexSubcueEditorTest, DroppedExternalsAppendAndOtherDataIsRefused) {
  Load({{"Relays", "Go", -1}});
  Select({0});
  std::unique_ptr<QMimeData> drag(editor_->CreateMimeDataFromSelection(nullptr));
  ASSERT_NE(drag, nullptr);
  // The drag also carries plain text, one line for the entry, ended by a line break.
  EXPECT_TRUE(drag->text().endsWith(QLatin1Char('\n')));
  EXPECT_EQ(editor_->HandleMimeData(drag.get(), false), 0);
  EXPECT_EQ(editor_->GetRows().size(), 1u);
  EXPECT_EQ(editor_->HandleMimeData(drag.get(), true), 0);
  EXPECT_EQ(editor_->GetRows().size(), 2u);
  // The selection moves to the entry that arrived, so its controls are the ones shown.
  EXPECT_EQ(editor_->GetSingleSelectedItem(), editor_->GetRows()[1]);

  Message other(MakeTypeCode("dbon"));
  std::unique_ptr<QMimeData> foreign(NewDragMimeData(0, "x", other, QString()));
  EXPECT_EQ(editor_->HandleMimeData(foreign.get(), true), -1);
  Message wrongKind(kSubcueKindMixerSettings);
  EXPECT_EQ(editor_->SetSubcueData(wrongKind), -1);
  EXPECT_EQ(editor_->GetRows().size(), 2u);
}

TEST_F(SysexSubcueEditorTest, SelectorPopupsMarkControlIdsHeldByTwoVisibleSelectorsYellow) {
  Load({{"Lights", "Level Box", -1}});
  Message add;
  // The call is made directly rather than through Try, because adding a control logs a second
  // record after the answer. Both selectors offer the same item, 0x300, which is 768.
  ASSERT_EQ(add.AppendString("_argString", "AddWidget(type='faderselector', name='fs2', items='Buttons = 0x300')"), 0);
  ASSERT_EQ(CallTemplateFunction(*editor_, "Level Box", "Try", add, false), 0);
  ASSERT_EQ(Try("(SetValue('fs', 768), SetValue('fs2', 768))[0]"), "('ok', None)");
  // Counts how many visible selectors hold each control id. The popup colours its regions by these
  // counts, so 2 for id 768 gives the yellow checked below.
  TactoraUsageCounts counts = editor_->CountSelectedControlIDs();
  EXPECT_EQ(counts[768], 2);
  auto* button = Control<OrvTactoraPopupButton>("py_fs");
  ASSERT_NE(button, nullptr);
  button->click();
  ASSERT_NE(button->GetPopup(), nullptr);
  // The colour is compared by loose channel limits, strong red and green with little blue, so a
  // small change of shade doesn't fail the test.
  const QColor twice = button->GetPopup()->GetRegionColor(768);
  EXPECT_GT(twice.red(), 200);  // yellow
  EXPECT_GT(twice.green(), 200);
  EXPECT_LT(twice.blue(), 100);
  button->GetPopup()->hide();
  ASSERT_EQ(Try("SetVisible('fs2', 0)"), "('ok', None)");
  EXPECT_EQ(editor_->CountSelectedControlIDs()[768], 1);  // a hidden selector holds nothing
}

TEST_F(SysexSubcueEditorTest, LateAnswersFindTheirRowByPositionAndSkipGoneRows) {
  Load({{"Relays", "Go", -1}, {"Relays", "Go", -1}});
  // The menu is opened for the second row, which is then removed. The answer looks up that
  // position again, finds nothing there and leaves the remaining row at its default frame.
  editor_->OpenFrameMenu(1);
  Select({1});
  editor_->RemoveSelectedItems();
  ASSERT_EQ(editor_->GetRows().size(), 1u);
  editor_->FrameMenuItemSelected(5);  // its row is gone
  EXPECT_EQ(editor_->GetRows()[0]->GetEntry().GetFrame(), SysexEntry::kFrameAllTargets);

  values_.sent.clear();
  Load({{"Lights", "Warn Box", 1}, {"Lights", "Warn Box", 0}});
  Select({0, 1});
  editor_->GetRecallButton()->click();
  OrvMessageBox* box = OpenBox();
  ASSERT_NE(box, nullptr);
  // The open question is about the first entry; the second doesn't warn and waits its turn by
  // position. Once it is removed, Yes sends the first entry alone.
  Select({1});
  editor_->RemoveSelectedItems();  // the second entry goes while the question is open
  box->button(QMessageBox::Yes)->click();
  ASSERT_EQ(values_.sent.size(), 1u);
  MessageRef ssd;
  ASSERT_EQ(values_.sent[0]->ReadMessage("ssd", 0, ssd), 0);
  EXPECT_EQ(ssd->CountFieldItems("ssd_ext"), 1u);
}

TEST_F(SysexSubcueEditorTest, RowMenusListElevenWaitsFivePortsAndTheCategoriesTicked) {
  Load({{"Lights", "Level Box", -1}});
  OrvListWidget* list = editor_->GetListWidget();
  auto* row = static_cast<OrvListItem*>(list->topLevelItem(0));
  // The ids of the menu a column's context menu opens, "*" marking the ticked ones.
  auto menuOf = [&](int column) {
    // Opens the menu as a click in that column would. Separators are passed over, because they
    // have no id to compare.
    editor_->ShowContextMenu(*row, list->model()->index(0, column));
    std::vector<std::string> ids;
    OrvPopupMenu* menu = nullptr;
    for (OrvPopupMenu* m : editor_->findChildren<OrvPopupMenu*>()) {
      if (m->isVisible()) menu = m;
    }
    if (menu == nullptr) return ids;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      ids.push_back(action->text().toStdString() + "=" + std::to_string(menu->GetIdForAction(action)) +
                    (action->isChecked() ? "*" : ""));
    }
    // Closed before returning, so that the next call finds its own menu as the only visible one.
    menu->close();
    return ids;
  };
  EXPECT_EQ(menuOf(4), (std::vector<std::string>{"0.00s=0*", "0.10s=100", "0.20s=200", "0.30s=300", "0.40s=400",
                                                 "0.50s=500", "1.00s=1000", "2.00s=2000", "3.00s=3000", "4.00s=4000",
                                                 "5.00s=5000"}));
  // Ports are listed in menu order, not by number: A and B (3 and 4) stand before C (2). The tick
  // follows the entry's port, here still 1.
  EXPECT_EQ(menuOf(5), (std::vector<std::string>{"Cubrelay=1*", "A (RS-422)=3", "B (RS-422)=4", "C (RS-232)=2",
                                                 "MIDI=5"}));
  EXPECT_EQ(menuOf(1), (std::vector<std::string>{"Lights=0*", "Relays=1"}));
  EXPECT_EQ(menuOf(2), (std::vector<std::string>{"Broken=0", "Level Box=1*", "Warn Box=2"}));
  EXPECT_EQ(menuOf(6), (std::vector<std::string>{"Yes=0", "No=1*", "Key=2", "Reset=3"}));
  EXPECT_EQ(menuOf(8), (std::vector<std::string>{"Enabled=1*", "Disabled=0"}));
}

// The hook below is a lambda without captures, so what it records has to live outside the test.
std::vector<IClipboardTarget*> editMenuRefreshes;

TEST_F(SysexSubcueEditorTest, PreviewCopiesItsSelectionAndTellsTheEditMenu) {
  SetUpdateEditMenuHook([](QWidget*, IClipboardTarget* target) { editMenuRefreshes.push_back(target); });
  Load({{"Lights", "Level Box", -1}});
  editor_->show();
  editor_->EmitDataChanged();
  SysexTextEdit* preview = editor_->GetPreview();
  uint32_t selected = 0;
  uint32_t marked = 0;
  // Without selected text there is nothing to copy, so no flag is offered and Copy answers -1.
  EXPECT_EQ(preview->GetEditOperationFlags(selected, marked), 0u);
  EXPECT_EQ(preview->Copy(), -1);
  // Emptied here, so that a refresh found below must come from SelectAll and not from loading or
  // showing the editor.
  editMenuRefreshes.clear();
  EXPECT_EQ(preview->SelectAll(), 0);
  EXPECT_EQ(preview->GetEditOperationFlags(selected, marked), kEditCopy);
  // The hook receives the clipboard interface, so the preview pointer is converted to the same
  // type before the two are compared.
  EXPECT_NE(std::find(editMenuRefreshes.begin(), editMenuRefreshes.end(), static_cast<IClipboardTarget*>(preview)),
            editMenuRefreshes.end());
  EXPECT_EQ(preview->Copy(), 0);
  // The copied bytes carry the template's defaults: mode 16 is 10 and level 64 is 40.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Level help\n\nf0 7d 10 40 f7"));
  EXPECT_EQ(preview->Paste(), -1);
  EXPECT_EQ(preview->GetItemTypeName(false), "Sysex Bytes");
  // The hook is global, so it is removed here to keep later tests from filling the list.
  SetUpdateEditMenuHook(nullptr);
}

}  // namespace
}  // namespace msgkit
