// OrvSubcueEditorTest.cpp — the factory, type names, a fresh editor's state, GUI state, read-only edits and drags.
#include "editors/OrvSubcueEditor.h"

#include "editors/HeldDataSubcueEditor.h"
#include "editors/script/TemplateEngine.h"
#include "msgkit/util/LogCallback.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>

#include <memory>

namespace msgkit {
namespace {

// Tests subcue editors without a cue server: most come from the factory, the rest are two small
// subclasses that expose a list or record drop offers. SetUp fetches the application first,
// because the clipboard and every widget depend on it. The clipboard is shared by all tests in the
// process, so it is emptied before each one. Editors made without a parent are held by a
// unique_ptr or live on the stack, and only the factory test hands them to the fixture's parent
// widget.
class OrvSubcueEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    QApplication::clipboard()->clear();
    parent = std::make_unique<QWidget>();
  }
  // Owns the editors that the factory test creates under it; resetting it deletes them.
  std::unique_ptr<QWidget> parent;
};

// The rows cover both sides of the limit: 3 is the last type made, while 4 and the largest
// uint32_t give a null editor but still have the name "Unknown".
TEST_F(OrvSubcueEditorTest, FactoryMakesTypesZeroToThreeAndNamesEveryType) {
  struct Row {
    uint32_t type;
    bool made;
    const char* name;
  } rows[] = {{0, true, "Mixer Settings"}, {1, true, "Externals"}, {2, true, "SyncMap"},
              {3, true, "Reelix Deck"},    {4, false, "Unknown"},  {0xFFFFFFFFu, false, "Unknown"}};
  // The externals editor starts the script engine, which reads its templates folder.
  SetTemplatesFolderPath(String(SONAVO_SOURCE_DIR "/tests/editors/script/templates"));
  // Must exist before the first factory call, so that even a trace line logged for an unknown type
  // is caught.
  msgkit_test::LogCapture log(kLogTrace);
  for (const Row& row : rows) {
    OrvSubcueEditor* editor = CreateSubcueEditor(row.type, nullptr, nullptr, parent.get());
    EXPECT_EQ(editor != nullptr, row.made) << row.type;
    if (editor != nullptr) {
      EXPECT_EQ(editor->GetSubcueType(), int32_t(row.type));
      EXPECT_EQ(editor->parent(), parent.get());
    }
    EXPECT_EQ(GetSubcueEditorTypeName(row.type), QString::fromLatin1(row.name)) << row.type;
  }
  // gtest evaluates the streamed text only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(log.lines.empty()) << log.lines.front();
  // Deletes the editors while the templates folder is still set; the path is cleared only
  // afterwards.
  parent.reset();
  SetTemplatesFolderPath(String());
}

TEST_F(OrvSubcueEditorTest, FreshEditorIsUnsetWritableAndTakesDrops) {
  std::unique_ptr<OrvSubcueEditor> editor(CreateSubcueEditor(2, nullptr, nullptr, nullptr));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetSubcueID(), -1);
  EXPECT_EQ(editor->GetSMPTEDisplayFormat(), 5u);
  EXPECT_FALSE(editor->IsReadOnly());
  EXPECT_TRUE(editor->acceptDrops());
}

// Matching is wider than accepting: type 0 matches "dbon" but does not accept it, whereas type 3
// accepts "dbow" as well as 3.
TEST_F(OrvSubcueEditorTest, AcceptsItsOwnTypeAndDataTypeCode) {
  struct Row {
    uint32_t type;
    uint32_t code;
    bool accepted;
    bool matches;
  } rows[] = {
      {0, 0, true, true},   {0, MakeTypeCode("dbon"), false, true}, {0, 1, false, false},
      {1, MakeTypeCode("dbou"), false, true}, {2, MakeTypeCode("dbov"), false, true},
      {3, 3, true, true},   {3, MakeTypeCode("dbow"), true, true},  {3, MakeTypeCode("dbon"), false, false},
  };
  for (const Row& row : rows) {
    std::unique_ptr<OrvSubcueEditor> editor(CreateSubcueEditor(row.type, nullptr, nullptr, nullptr));
    EXPECT_EQ(editor->AcceptsSubcueType(row.code), row.accepted) << row.type << " " << row.code;
    EXPECT_EQ(editor->MatchesTypeCode(row.code), row.matches) << row.type << " " << row.code;
    // The message carries a code and no fields, so the result of SetSubcueData depends on the code
    // alone.
    Message data(row.code);
    EXPECT_EQ(editor->SetSubcueData(data), row.accepted ? 0 : -1);
  }
}

TEST_F(OrvSubcueEditorTest, GuiStateCarriesTheSizeAndNeedsBothValues) {
  std::unique_ptr<OrvSubcueEditor> a(CreateSubcueEditor(0, nullptr, nullptr, nullptr));
  std::unique_ptr<OrvSubcueEditor> b(CreateSubcueEditor(0, nullptr, nullptr, nullptr));
  a->resize(721, 523);  // above the mixer-settings editor's smallest size
  // Differs from a's size, so reaching 721 by 523 later must come from the restored state.
  b->resize(650, 460);
  Message state;
  ASSERT_EQ(a->SaveEditorState(state), 0);
  EXPECT_EQ(state.CountFieldItems("sce_size"), 2u);
  QSignalSpy layout(b.get(), &OrvSubcueEditor::LayoutChanged);
  // Qt holds back the resize event of a hidden widget, so b has to be visible for the restored
  // size to be announced.
  b->show();
  ASSERT_EQ(b->RestoreEditorState(state), 0);
  EXPECT_EQ(b->size(), QSize(721, 523));
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return layout.count() > 0; })) << "a resize announces the layout";

  // Holds a width without a height. Restoring it still returns 0, but the width of 10 must not be
  // applied.
  Message widthOnly;
  ASSERT_EQ(widthOnly.AppendInt32("sce_size", 10), 0);
  EXPECT_EQ(b->RestoreEditorState(widthOnly), 0);
  EXPECT_EQ(b->size(), QSize(721, 523)) << "one value changes nothing";
}

TEST_F(OrvSubcueEditorTest, ReadOnlyRefusesEveryEdit) {
  // A kind that keeps the base's edit operations (the externals editor selects what it adds).
  std::unique_ptr<OrvSubcueEditor> editor(CreateSubcueEditor(2, nullptr, nullptr, nullptr));
  Message payload(MakeTypeCode("dbou"));
  // With a usable payload on the clipboard, the refused Paste below is due to the read-only state
  // and not to missing data.
  ASSERT_EQ(PutMimeDataOnClipboard(NewDragMimeData(1, "x", payload, QStringLiteral("x"))), 0);
  editor->SetReadOnly(true);
  EXPECT_EQ(editor->New(), -1);
  EXPECT_EQ(editor->Duplicate(), -1);
  EXPECT_EQ(editor->Delete(false), -1);
  EXPECT_EQ(editor->EnableItems(), -1);
  EXPECT_EQ(editor->DisableItems(), -1);
  EXPECT_EQ(editor->Paste(), -1);
  editor->SetReadOnly(false);
  EXPECT_EQ(editor->New(), 0);
  EXPECT_EQ(editor->EnableItems(), 0);
  EXPECT_EQ(editor->Copy(), -1) << "no drag data without a selection";
  QApplication::clipboard()->clear();
  EXPECT_EQ(editor->Paste(), -1) << "empty clipboard";
}

/// An editor with a list of rows, as the kinds' editors have.
class ListedEditor : public HeldDataSubcueEditor {
 public:
  ListedEditor() : HeldDataSubcueEditor(0, nullptr) {
    const QString labels[] = {QStringLiteral(""), QStringLiteral("Entry")};
    list = new OrvListWidget(true, 2, labels, nullptr, this, this);
    // Connects the list to the base class; the read-only state, SelectAll and Delete reach the
    // rows through it.
    SetListWidget(list);
    for (int i = 0; i < 3; ++i) (void)new OrvListItem(list);
  }
  // Not owned through this pointer: the list is a Qt child of the editor and is deleted with it.
  OrvListWidget* list;
};

TEST_F(OrvSubcueEditorTest, EditsReachTheListAndItsChangesComeBack) {
  ListedEditor editor;
  EXPECT_TRUE(editor.RefusesDragFrom(editor.list));
  // The viewport is a child of the list, so refusal has to cover nested widgets and not just the
  // registered one.
  EXPECT_TRUE(editor.RefusesDragFrom(editor.list->viewport()));
  editor.SetReadOnly(true);
  EXPECT_TRUE(editor.list->IsReadOnly());
  editor.SetReadOnly(false);
  EXPECT_FALSE(editor.list->IsReadOnly());

  QSignalSpy changed(&editor, &OrvSubcueEditor::DataChanged);
  EXPECT_EQ(editor.SelectAll(), 0);
  EXPECT_EQ(editor.list->selectedItems().size(), 3);
  uint32_t selected = 0, marked = 0;
  EXPECT_NE(editor.GetEditOperationFlags(selected, marked), 0u);
  EXPECT_EQ(selected, 3u);
  // All three rows are still selected here, so the failed Delete is caused by the lock and not by
  // an empty selection.
  editor.SetReadOnly(true);
  EXPECT_EQ(editor.Delete(false), -1);
  EXPECT_EQ(editor.list->topLevelItemCount(), 3) << "read-only keeps the entries";
  editor.SetReadOnly(false);
  EXPECT_EQ(editor.Delete(false), 0);
  EXPECT_EQ(editor.list->topLevelItemCount(), 0);
  // The spy has watched since before SelectAll, so selecting and the refused Delete emit nothing,
  // and removing three rows emits one signal.
  EXPECT_EQ(changed.count(), 1) << "the list's change is the editor's";
}

/// An editor that records what it was offered.
class OfferRecordingEditor : public HeldDataSubcueEditor {
 public:
  using HeldDataSubcueEditor::HeldDataSubcueEditor;
  // Records the execute flag and reports success without touching any data: false asks whether the
  // data would be taken, true takes it.
  int32_t HandleMimeData(const QMimeData*, bool execute) override {
    offers.push_back(execute);
    return 0;
  }
  std::vector<bool> offers;
};

TEST_F(OrvSubcueEditorTest, DragsFromItselfAreRefusedAndOthersOffered) {
  OfferRecordingEditor editor(0, nullptr);
  OfferRecordingEditor other(0, nullptr);
  EXPECT_TRUE(editor.RefusesDragFrom(&editor));
  EXPECT_FALSE(editor.RefusesDragFrom(&other));
  EXPECT_FALSE(editor.RefusesDragFrom(nullptr)) << "from another program";

  QMimeData data;
  data.setText(QStringLiteral("x"));
  for (const bool readOnly : {false, true}) {
    editor.offers.clear();
    editor.SetReadOnly(readOnly);
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand so that an accepted event afterwards was accepted while being handled.
    enter.setAccepted(false);
    QApplication::sendEvent(&editor, &enter);
    EXPECT_EQ(enter.isAccepted(), !readOnly);
    // The parentheses matter: (1, false) builds one element that is false, whereas braces would
    // build two.
    EXPECT_EQ(editor.offers, readOnly ? std::vector<bool>() : std::vector<bool>(1, false)) << "enter only asks";
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(&editor, &drop);
    EXPECT_EQ(drop.isAccepted(), !readOnly);
    // The list is not cleared between the two events, so the enter's false still stands before the
    // drop's true.
    EXPECT_EQ(editor.offers, readOnly ? std::vector<bool>() : (std::vector<bool>{false, true})) << "a drop executes";
  }
}

}  // namespace
}  // namespace msgkit
